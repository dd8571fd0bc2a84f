/*
 * Drives an update from the first check to the start of the installer, and shows its state in one
 * bar. Timers trigger checks, a check fills m_offered, and the user's consent leads through
 * backup, download and install, each step starting the next from its callback. m_running is set
 * for that whole chain and blocks further checks and a second start. The visible widgets are
 * derived from m_offered, m_putOffBuild, m_running, m_status and m_progress in rebuild, so code
 * that changes one of these must have rebuild run afterwards. Errors along the chain end in fail,
 * which brings the offer back.
 */
#include "core/update/update_banner.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_theme_context.h"
#include "core/update/app_update_installer_io.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoreApplication>

UpdateBanner::UpdateBanner(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    // startUpdate calls this hook without testing it, so an empty one is replaced here.
    if (!m_options.beforeUpdate)
        m_options.beforeUpdate = backupBeforeUpdate();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("update.banner"));
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setProperty("zarnRole", QStringLiteral("updateBar"));
    outer->addWidget(m_bar);

    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    m_icon = new QLabel(m_bar);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(18, 18));
    row->addWidget(m_icon);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    m_text = new QLabel(m_bar);
    m_statusLabel = new QLabel(m_bar);
    m_progressBar = new QProgressBar(m_bar);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(3);
    middle->addWidget(m_text);
    middle->addWidget(m_statusLabel);
    middle->addWidget(m_progressBar);
    row->addLayout(middle, 1);

    m_later = new QPushButton(QStringLiteral("Später"), m_bar);
    m_later->setObjectName(QStringLiteral("update.later"));
    m_later->setFlat(true);
    m_later->setProperty("zarnRole", QStringLiteral("later"));
    m_now = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Jetzt aktualisieren"), m_bar);
    m_now->setObjectName(QStringLiteral("update.now"));
    m_now->setProperty("zarnRole", QStringLiteral("now"));
    row->addWidget(m_later);
    row->addWidget(m_now);

    connect(m_later, &QPushButton::clicked, this, [this] {
        // Only this build is put off, and only in memory: a different build shows the bar again,
        // and so does the same build after a restart of the program.
        if (m_offered)
            m_putOffBuild = m_offered->build;
        rebuild();
    });
    connect(m_now, &QPushButton::clicked, this, &UpdateBanner::confirm);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &UpdateBanner::applyColours);
    // The signal reports only later theme changes, so the first colours are set by hand. Both
    // calls use the child widgets and must stay behind their creation; rebuild then hides the bar,
    // as nothing is offered yet.
    applyColours();
    rebuild();
}

UpdateBanner::~UpdateBanner() = default;

UpdateBanner::BeforeUpdate UpdateBanner::backupBeforeUpdate()
{
    // The task is bound to the application object and not to a banner, so the callback given as
    // `done` must itself cope with a banner that is gone; startUpdate does this with a QPointer.
    return [](Done done) {
        auto* context = QCoreApplication::instance();
        ZarnAsync::run(
            context,
            [] { WorkspaceRepository(ZarnDatabase::instance()).backupDatabase(QStringLiteral("before_update")); },
            [done] { done(nullptr); }, [done](std::exception_ptr error) { done(error); });
    };
}

void UpdateBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; without the flag every one would add
    // another pair of timers.
    if (m_started)
        return;
    m_started = true;
    m_firstTimer = new QTimer(this);
    m_firstTimer->setSingleShot(true);
    // A coarse timer may fire 5 % early; the first check is meant to come after the delay.
    m_firstTimer->setTimerType(Qt::PreciseTimer);
    connect(m_firstTimer, &QTimer::timeout, this, &UpdateBanner::check);
    m_firstTimer->start(m_options.initialDelay);
    m_periodicTimer = new QTimer(this);
    connect(m_periodicTimer, &QTimer::timeout, this, &UpdateBanner::check);
    // Both timers start together, so with the defaults the checks come 8 seconds after the first
    // show and then 3 hours (10800 * 1000 ms) after that show, not after the first check.
    m_periodicTimer->start(m_options.period);
}

void UpdateBanner::check()
{
    if (m_running)
        return;
    if (m_options.server) {
        checkServer(m_options.server());
        return;
    }
    ZarnAsync::run(
        this, [] { return WorkspaceRepository(ZarnDatabase::instance()).read(AppUpdateChecker::serverSetting); },
        [this](QString server) { checkServer(server); },
        [](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Update-Prüfung"), error); });
}

void UpdateBanner::checkServer(const QString& server)
{
    const QUrl manifest = AppUpdateChecker::windowsSource(server);
    // m_running is tested again because the setting is read asynchronously and an update may have
    // begun since check(). Going on could delete the checker that is downloading.
    if (manifest.isEmpty() || m_running)
        return;
    // The checker is kept while the address stays the same; a changed server setting takes effect
    // at the next check by replacing it.
    if (!m_checker || m_checker->manifestUrl() != manifest) {
        delete m_checker;
        m_checker = new AppUpdateChecker(manifest, this);
        m_checker->setLimits(m_options.limits);
    }
    QPointer<UpdateBanner> self(this);
    m_checker->check([self](std::optional<UpdateInfo> info) {
        // An empty result leaves an earlier offer standing, so a check that finds nothing does not
        // take the bar away.
        if (!self || !info)
            return;
        // Offers are told apart by build number alone; the same build found again changes nothing
        // on screen.
        if (!self->m_offered || self->m_offered->build != info->build) {
            self->m_offered = std::move(info);
            self->rebuild();
        }
    });
}

// Shows the notes and asks for consent. The dialog is opened without blocking, so the answer
// arrives later through finished, where the state is tested again before the update starts.
void UpdateBanner::confirm()
{
    if (!m_offered || m_running)
        return;
    const UpdateInfo info = *m_offered;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Auf ") + info.label() + QStringLiteral(" aktualisieren?"));
    auto* layout = new QVBoxLayout(dialog);
    if (!info.notes.isEmpty()) {
        auto* heading = new QLabel(QStringLiteral("Neu in dieser Version:"), dialog);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        // At most the first eight notes are shown, to limit the dialog's height, and the "**"
        // marks are cut out: "**Neu:** Suche" becomes "Neu: Suche".
        for (const QString& note : info.notes.mid(0, 8)) {
            auto* line = new QLabel(QStringLiteral("• ") + QString(note).remove(QStringLiteral("**")), dialog);
            line->setWordWrap(true);
            layout->addWidget(line);
        }
    }
    auto* text = new QLabel(QStringLiteral("Deine Daten werden vorher gesichert. ZARNOVA schliesst sich kurz und "
                                           "startet mit der neuen Version wieder."),
                            dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* no = new QPushButton(QStringLiteral("Später"), dialog);
    auto* yes = new QPushButton(QStringLiteral("Jetzt aktualisieren"), dialog);
    yes->setObjectName(QStringLiteral("update.confirm"));
    yes->setDefault(true);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog is a child of the banner: when the banner goes away, so does the answer.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && m_offered && !m_running)
            startUpdate();
    });
    dialog->open();
}

void UpdateBanner::startUpdate()
{
    m_running = true;
    m_progress.reset();
    setStatus(QStringLiteral("Daten werden gesichert …"));
    QPointer<UpdateBanner> self(this);
    // Shared by the callback and the catch block so that the first outcome counts: a second call
    // of `done`, or an exception thrown after it, is ignored. The hook may answer at once or much
    // later, hence the shared ownership.
    auto prepared = std::make_shared<bool>(false);
    try {
        m_options.beforeUpdate([self, prepared](std::exception_ptr error) {
            if (*prepared || !self)
                return;
            *prepared = true;
            if (error)
                self->fail(error);
            else
                self->download();
        });
    } catch (...) {
        // A hook that throws before calling `done` is treated like one that reported an error.
        if (!*prepared) {
            *prepared = true;
            fail(std::current_exception());
        }
    }
}

void UpdateBanner::download()
{
    setStatus(QStringLiteral("Neue Version wird geladen …"));
    QPointer<UpdateBanner> self(this);
    m_checker->download(
        *m_offered,
        [self](std::optional<double> progress) {
            if (!self)
                return;
            // An empty value means the amount is not known, and rebuild then shows a busy bar.
            self->m_progress = progress;
            self->rebuild();
        },
        [self](QByteArray bytes, std::exception_ptr error) {
            if (!self)
                return;
            if (error) {
                self->fail(error);
                return;
            }
            self->setStatus(QStringLiteral("Wird eingespielt, ZARNOVA startet gleich neu …"));
            // Let the status show before the file is written.
            QTimer::singleShot(0, self, [self, bytes = std::move(bytes)] {
                if (self)
                    self->install(bytes);
            });
        });
}

// On success nothing resets m_running, so the status stays visible and checks stay blocked until
// the launcher ends the program. Errors, including the one raised on systems other than Windows,
// go to fail.
void UpdateBanner::install(const QByteArray& bytes)
{
    try {
        InstallerLauncher& launcher = m_options.launcher ? *m_options.launcher : InstallerLauncher::system();
        AppUpdateInstaller::install(*m_offered, bytes, launcher);
    } catch (...) {
        fail(std::current_exception());
    }
}

// Ends the chain after an error. m_offered is kept and m_running is cleared before rebuild, so the
// bar returns with both buttons and the user can try again.
void UpdateBanner::fail(std::exception_ptr error)
{
    const QString text = ZarnFailure::message(error);
    ZarnFailure::report(QStringLiteral("Update"), text);
    m_running = false;
    m_status.clear();
    m_progress.reset();
    rebuild();
    emit snackMessage(QStringLiteral("Update nicht möglich: ") + text);
}

void UpdateBanner::setStatus(const QString& text)
{
    m_status = text;
    rebuild();
}

void UpdateBanner::rebuild()
{
    // A running update is shown in any case. Otherwise an empty m_putOffBuild differs from every
    // build, so the offer shows; with 220300 put off, an offer of 220300 stays hidden and 220400
    // appears.
    const bool visible = m_offered && (m_running || m_offered->build != m_putOffBuild);
    // The inner bar is hidden, not the banner itself: the outer layout has no margins, so the
    // height falls to zero while the banner can still receive the show event that starts the
    // timers.
    m_bar->setVisible(visible);
    if (!visible) {
        updateGeometry();
        return;
    }
    m_text->setVisible(!m_running);
    m_text->setText(QStringLiteral("Neue Version ") + m_offered->label() + QStringLiteral(" verfügbar."));
    m_statusLabel->setVisible(m_running);
    m_statusLabel->setText(m_status);
    m_progressBar->setVisible(m_running);
    if (m_progress) {
        m_progressBar->setRange(0, 1000);
        // A share of 0 to 1 is mapped to whole thousandths, rounded to the nearest: 0.4237 gives
        // 424.
        m_progressBar->setValue(int(*m_progress * 1000.0 + 0.5));
    } else {
        // An equal minimum and maximum of 0 makes QProgressBar show a moving busy indicator, as
        // during the backup.
        m_progressBar->setRange(0, 0);
    }
    m_later->setVisible(!m_running);
    m_now->setVisible(!m_running);
    updateGeometry();
}

void UpdateBanner::applyColours()
{
    const ZarnThemeTokens& t = zarn();
    const ZarnComponentTheme& c = ZarnThemeContext::instance().theme().components;
    // The sheet is set on the bar and also applies to its children. The selectors rely on the
    // zarnRole values set in the constructor, and the colours fill %1 to %8 in the order of the
    // arguments.
    m_bar->setStyleSheet(
        QStringLiteral("*[zarnRole=\"updateBar\"] { background: %1; border-bottom: 1px solid %2; }"
                       "QLabel { color: %3; background: transparent; }"
                       "QPushButton[zarnRole=\"later\"] { color: %4; border: none; padding: 4px 10px; }"
                       "QPushButton[zarnRole=\"now\"] { background: %5; color: %6; border: none; border-radius: 4px;"
                       " padding: 5px 12px; font-weight: 600; }"
                       "QProgressBar { background: %7; border: none; } QProgressBar::chunk { background: %8; }")
            .arg(css(t.accentSoft), css(t.border), css(t.text), css(c.textButtonText), css(c.filledButtonFill),
                 css(c.filledButtonText), css(t.surfaceAlt), css(t.accent)));
}
