/*
 * Shows the state of the database backups and starts backing up, mirroring and scheduling a
 * restore. load() reads a snapshot, present() stores it, and rebuild() throws the old body away
 * and builds a new one from m_snapshot, m_encryption and m_busy, so widgets are not updated in
 * place. Longer actions go through run(), which marks the page busy, reports the result text and
 * loads again; a restore or its withdrawal reads a fresh snapshot in the same step. m_loading,
 * m_busy and m_choosing hold back a second backup or mirror, and settled() tells that an attempt
 * has ended.
 */
#include "settings/backup_page.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/file_opener.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_status.h"
#include "core/ui/zarn_table.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString mirrorFolderName = QStringLiteral("ZARNOVA-Sicherung");

// Like the other helpers here that return a widget, it gives back a label without a parent; the
// layout it is added to must hand it to the card or page, or nobody deletes it.
QLabel* sectionLabel(const QString& text)
{
    auto* label = new QLabel(text.toUpper());
    QFont font = zarnFont(10.5, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

QLabel* textLabel(const QString& name, const QString& text, double size, int weight, const ZarnColor& ink,
                  bool wrap = true)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(wrap);
    label->setFont(zarnFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(ink)));
    return label;
}

ZarnStatusChip* statusChip(const QString& name, const QString& text, ZarnTone tone)
{
    auto* chip = new ZarnStatusChip(text, tone, false);
    chip->setObjectName(name);
    chip->setAccessibleName(text);
    return chip;
}

// old ends in the warning below the switch, as would a value outside the enum.
ZarnTone freshnessTone(BackupFreshness freshness)
{
    switch (freshness) {
    case BackupFreshness::none:
        return ZarnTone::critical;
    case BackupFreshness::current:
        return ZarnTone::success;
    case BackupFreshness::old:
        break;
    }
    return ZarnTone::warning;
}

// An empty state means the drive check has not answered yet; it gets the same neutral tone as
// unknown, so nothing looks alarming before there is a result.
ZarnTone encryptionTone(const std::optional<DriveEncryptionState>& state)
{
    if (!state)
        return ZarnTone::neutral;
    switch (*state) {
    case DriveEncryptionState::on:
        return ZarnTone::success;
    case DriveEncryptionState::off:
        return ZarnTone::critical;
    case DriveEncryptionState::inProgress:
    case DriveEncryptionState::suspended:
        return ZarnTone::warning;
    case DriveEncryptionState::unknown:
        break;
    }
    return ZarnTone::neutral;
}

QFont logFont()
{
    QFont font = zarnFont(11.5, 400);
    // "Consolas" where Windows has it, the system's fixed face elsewhere.
    font.setFamilies({QStringLiteral("Consolas"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    return font;
}

void openFolder(const QString& path)
{
    // A failure goes to the debug channel only.
    FileOpener::open(path);
}

QHBoxLayout* row(int spacing = 10)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

} // namespace

// ---- card

BackupCard::BackupCard(const QString& name, int preferredWidth, QWidget* parent)
    : QFrame(parent), m_preferred(preferredWidth), m_room(preferredWidth)
{
    setObjectName(name);
    const ZarnThemeTokens& t = zarn();
    // The id in the selector limits the border to the card: QLabel is a QFrame too and would
    // otherwise get one. A dot would start a class selector, so backup.lastCard is written as
    // backup\.lastCard.
    setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(QString(name).replace(QLatin1Char('.'), QStringLiteral("\\.")), css(t.surface), css(t.border)));
    // Wrapped labels grow taller as the card narrows, so the layout has to ask for the height at a
    // given width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes the width the page can offer, with a floor of 200: a card that prefers 360 hints 360 in a
// room of 900, 300 in a room of 300 and 200 in a room of 150. updateGeometry() makes the parent
// layout ask for the new hint; an unchanged room skips that work.
void BackupCard::setRoom(int width)
{
    const int room = std::max(200, width);
    if (room == m_room)
        return;
    m_room = room;
    updateGeometry();
}

// The height belongs to the width actually hinted, so a 520 card in a room of 400 is measured with
// its text wrapped at 400. Without a layout the height is 0.
QSize BackupCard::sizeHint() const
{
    const int width = std::min(m_preferred, m_room);
    const int height = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                       : layout()                                ? layout()->totalSizeHint().height()
                                                                 : 0;
    return {width, height};
}

// Lets a layout squeeze the card to 200, the same floor as in setRoom(), however wide its content
// would like to be.
QSize BackupCard::minimumSizeHint() const
{
    return {std::min(m_preferred, 200), 0};
}

// ---- page

BackupPage::BackupPage(BackupPageInputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("backup.page"));
    // Index 0 is the waiting view with an endless bar, index 1 the holder of the body; present()
    // switches to 1, and the page does not go back to 0.
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* circle = new QProgressBar;
    circle->setObjectName(QStringLiteral("backup.loading"));
    circle->setRange(0, 0);
    circle->setTextVisible(false);
    circle->setFixedSize(160, 4);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(circle, 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_stack->addWidget(waiting);
    auto* holder = new QWidget;
    m_holder = new QVBoxLayout(holder);
    m_holder->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(holder);
    m_stack->setCurrentIndex(0);
    load();
}

// Reads the snapshot, shows it, then asks for the drive's encryption state, which brings a second
// rebuild(). m_loading and the stack stay untouched here, so a reload after an action leaves the
// old body visible until the new snapshot is there.
void BackupPage::load()
{
    ZarnAsync::run(
        this,
        [] {
            // Made inside the work, so the page and the work share no service object.
            BackupService service;
            return BackupPageSnapshot::read(service);
        },
        [this](const BackupPageSnapshot& snapshot) {
            present(snapshot);
            // The previous answer stays until the new one comes.
            DriveEncryption::check(this, ZarnDatabase::instance().dataDirectory(), [this](DriveEncryptionState state) {
                m_encryption = state;
                rebuild();
            });
        },
        [this](std::exception_ptr error) { failed(ErrorLog::describe(error)); });
}

// m_loading has to be cleared before rebuild(), which returns at once while it is set. loaded()
// comes last, when the widgets for the snapshot exist. restore() and withdraw() enter here too
// with a snapshot of their own, keeping the last encryption answer.
void BackupPage::present(const BackupPageSnapshot& snapshot)
{
    m_snapshot = snapshot;
    m_loading = false;
    m_stack->setCurrentIndex(1);
    rebuild();
    emit loaded();
}

void BackupPage::failed(const QString& message)
{
    ErrorLog::info(QStringLiteral("Sicherungsseite: ") + message);
    if (m_inputs.failure)
        m_inputs.failure(QStringLiteral("Nicht möglich: ") + message);
}

// Runs an action that returns the text to show and throws to report failure. The page may be gone
// by the time it ends, so the action must carry its own values and not touch the page. The bar and
// the disabled buttons come from rebuild(), which reads m_busy and m_busyText, so both are set
// first.
void BackupPage::run(const QString& busyText, std::function<QString()> action)
{
    m_busy = true;
    m_busyText = busyText;
    rebuild();
    QPointer<BackupPage> page(this);
    // A copy, since the handlers are still called with the result after the page is gone.
    const BackupPageInputs inputs = m_inputs;
    // Both outcomes end here. m_busy is cleared before rebuild() so the buttons come back enabled,
    // first with the old snapshot; load() then fetches the new one. settled() does not wait for
    // that answer.
    auto finish = [page] {
        if (!page)
            return;
        page->m_busy = false;
        page->m_busyText.clear();
        page->rebuild();
        page->load();
        emit page->settled();
    };
    // The application receives the result: a closed page lets the action finish.
    ZarnTask::run(
        QCoreApplication::instance(), [action = std::move(action)] { return action(); },
        [inputs, finish](const QString& text) {
            if (inputs.notice)
                inputs.notice(text, 5000);
            finish();
        },
        [inputs, finish](std::exception_ptr error) {
            const QString message = ErrorLog::describe(error);
            ErrorLog::info(QStringLiteral("Sicherung: ") + message);
            if (inputs.failure)
                inputs.failure(QStringLiteral("Nicht möglich: ") + message);
            finish();
        });
}

void BackupPage::backupNow()
{
    // Calls while an action or the first load runs are dropped without settled().
    if (m_busy || m_loading)
        return;
    const bool mirrors = !m_snapshot.secondLocation.isEmpty();
    run(QStringLiteral("Sicherung wird erstellt …"), [mirrors] {
        BackupService service;
        // false means there was no database to copy; the exception takes run() to its failure
        // branch and skips the mirror.
        if (!service.backupNow())
            throw ZarnError(QStringLiteral("Es gibt noch keine Datenbank, die gesichert werden könnte."));
        std::optional<MirrorResult> mirrored;
        if (mirrors)
            mirrored = service.mirrorToSecondLocation();
        return BackupPageRules::backupNowResult(mirrored);
    });
}

void BackupPage::mirror()
{
    if (m_busy || m_loading)
        return;
    run(QStringLiteral("Abgleich läuft …"), [] {
        BackupService service;
        return BackupPageRules::mirrorResult(service.mirrorToSecondLocation());
    });
}

// Works in two steps: first the folder is stored, then run() does the first mirror. If that mirror
// fails, the folder stays chosen, and the load() at the end of run() shows it.
void BackupPage::chooseSecond()
{
    // m_choosing covers the time in which the folder is being stored and m_busy is not yet set.
    if (m_busy || m_loading || m_choosing)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Zweiten Sicherungsort wählen (z. B. OneDrive, USB-Laufwerk)");
    request.initialDirectory = m_snapshot.secondLocation;
    request.parent = this;
    const std::optional<QString> chosen = FileDialogService::instance()->getDirectoryPath(request);
    // A cancelled dialog and a blank path count the same. The trimmed text is used for this test
    // alone; the folder is stored as chosen.
    if (!chosen || chosen->trimmed().isEmpty()) {
        emit settled();
        return;
    }
    m_choosing = true;
    ZarnAsync::run(
        this, [folder = *chosen] { BackupService().setSecondLocation(folder); },
        [this] {
            m_choosing = false;
            // run() sends settled() itself, so this branch does not.
            run(QStringLiteral("Erster Abgleich läuft – das kann bei vielen Plänen einige Minuten dauern …"), [] {
                BackupService service;
                return BackupPageRules::firstMirrorResult(service.mirrorToSecondLocation());
            });
        },
        [this](std::exception_ptr error) {
            m_choosing = false;
            failed(ErrorLog::describe(error));
            emit settled();
        });
}

// Restores nothing yet: once the question is confirmed, the file is scheduled for the next start
// and the fresh snapshot is shown. What follows the answer happens in the finished handler, not
// after frame.open().
void BackupPage::restore(const BackupEntry& entry)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("backup.restoreDialog"), QStringLiteral("settings_backup_restore"),
                              zarn().accent.toQColor(), QStringLiteral("Sicherung wiederherstellen?"), 520);
    frame.addText(BackupPageRules::restoreQuestion(entry), QStringLiteral("backup.restoreDialog.text"));
    QPushButton* no = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("backup.restoreDialog.cancel"),
                                      QStringLiteral("text"));
    QPushButton* yes = frame.addButton(QStringLiteral("Beim nächsten Start wiederherstellen"),
                                       QStringLiteral("backup.restoreDialog.confirm"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    // finished also comes when the dialog is closed with Escape, so that ends in settled() as
    // well. The file is copied, as entry need not live until the answer.
    connect(dialog, &QDialog::finished, this, [this, file = entry.file](int result) {
        if (result != QDialog::Accepted) {
            emit settled();
            return;
        }
        ZarnAsync::run(
            this,
            [file] {
                BackupService service;
                service.scheduleRestore(file);
                return BackupPageSnapshot::read(service);
            },
            [this](const BackupPageSnapshot& snapshot) {
                present(snapshot);
                if (m_inputs.notice)
                    m_inputs.notice(QStringLiteral("Vorgemerkt – bitte ZARNOVA schließen und neu starten."), 4000);
                emit settled();
            },
            [this](std::exception_ptr error) {
                failed(ErrorLog::describe(error));
                emit settled();
            });
    });
    frame.open();
}

void BackupPage::withdraw()
{
    ZarnAsync::run(
        this,
        [] {
            BackupService service;
            service.cancelRestore();
            return BackupPageSnapshot::read(service);
        },
        [this](const BackupPageSnapshot& snapshot) {
            present(snapshot);
            emit settled();
        },
        [this](std::exception_ptr error) {
            failed(ErrorLog::describe(error));
            emit settled();
        });
}

// Replaces the whole body with one built from the current fields. While m_loading is set there is
// no snapshot to show, and the waiting view stays.
void BackupPage::rebuild()
{
    if (m_loading)
        return;
    if (m_body) {
        m_holder->removeWidget(m_body);
        // The pressed button may still be on the stack: its body goes once control is back.
        m_body->hide();
        // Detached at once, so a search through the page's children finds the new body alone,
        // though the old one is deleted later.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // These point into the old body, and fitCards() must not reach them any more.
    m_cards.clear();
    m_body = buildBody();
    m_holder->addWidget(m_body);
    // At once, not on the layout's next turn: what was pressed and read refers to the new body.
    m_body->show();
    // New cards start with their preferred width as room, so the page's real width has to be
    // applied now, not at the next resize.
    fitCards();
}

// Lays out the page from top to bottom: header, busy bar, pending restore, three cards, backup
// list and log. The buttons for backing up, mirroring, choosing a place and restoring are built
// disabled while m_busy is set; those that open a folder stay usable.
QWidget* BackupPage::buildBody()
{
    const ZarnThemeTokens& t = zarn();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("backup.body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(14);

    auto* openBackups = ZarnForm::button(QStringLiteral("backup.openFolder"), QStringLiteral("Ordner öffnen"),
                                         QStringLiteral("outlined"), QStringLiteral("folder_open"), nullptr);
    connect(openBackups, &QPushButton::clicked, this, [] { openFolder(ZarnDatabase::instance().backupDirectory()); });
    auto* now = ZarnForm::button(QStringLiteral("backup.now"), QStringLiteral("Jetzt sichern"),
                                 QStringLiteral("filled"), QStringLiteral("save"), nullptr);
    now->setEnabled(!m_busy);
    connect(now, &QPushButton::clicked, this, &BackupPage::backupNow);
    column->addWidget(
        new ZarnPageHeader(QStringLiteral("Sicherung"),
                           QStringLiteral("Datenbank wird beim Start und alle 30 Minuten bei Änderungen gesichert"),
                           ZarnIcons::icon(QStringLiteral("backup"), 20, t.accent.toQColor()), {openBackups, now}));

    if (m_busy) {
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("backup.busy"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        column->addWidget(bar);
        column->addWidget(textLabel(QStringLiteral("backup.busyText"), m_busyText, 11.5, 400, t.textMuted));
    }
    if (m_snapshot.pendingRestore)
        column->addWidget(buildPending());

    // The builders return QWidget, and the cast gives null for anything but a BackupCard.
    // fitCards() calls each entry without a test, so the three builders must keep returning cards.
    auto* last = qobject_cast<BackupCard*>(buildLastBackup());
    auto* second = qobject_cast<BackupCard*>(buildSecondLocation());
    auto* encryption = qobject_cast<BackupCard*>(buildEncryption());
    m_cards = {last, second, encryption};
    column->addWidget(new ZarnWrapRow({last, second, encryption}, 12, false));

    column->addSpacing(6);
    column->addWidget(sectionLabel(QStringLiteral("Sicherungen")));
    column->addWidget(buildList());

    column->addSpacing(6);
    const ErrorLog* log = ErrorLog::current();
    const QStringList tail = log ? log->tail() : QStringList();
    auto* logRow = row();
    QLabel* heading = sectionLabel(BackupPageRules::logHeading(tail));
    heading->setObjectName(QStringLiteral("backup.logHeading"));
    logRow->addWidget(heading, 1, Qt::AlignVCenter);
    if (log) {
        auto* logFolder = ZarnForm::button(QStringLiteral("backup.logFolder"), QStringLiteral("Protokoll-Ordner"),
                                           QStringLiteral("text"), QStringLiteral("folder_open"), nullptr);
        connect(logFolder, &QPushButton::clicked, this, [directory = log->directory()] { openFolder(directory); });
        logRow->addWidget(logFolder, 0, Qt::AlignVCenter);
    }
    column->addLayout(logRow);
    column->addWidget(buildLog());
    column->addStretch(1);
    return body;
}

QWidget* BackupPage::buildPending()
{
    const ZarnThemeTokens& t = zarn();
    // Preferring 100000 asks for far more than the page has, so the card fills the row. It is not
    // in m_cards, so setRoom() is not called for it and the column sets its width.
    auto* card = new BackupCard(QStringLiteral("backup.pending"), 100000);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 10, 10, 10);
    line->setSpacing(12);
    line->addWidget(statusChip(QStringLiteral("backup.pendingChip"), QStringLiteral("Vorgemerkt"), ZarnTone::warning),
                    0, Qt::AlignVCenter);
    auto* text = new ZarnElidedLabel(QStringLiteral("Wiederherstellung beim nächsten Start: ") +
                                     BackupPageRules::fileNameOf(*m_snapshot.pendingRestore));
    text->setObjectName(QStringLiteral("backup.pendingText"));
    text->setFont(zarnFont(12.5, 500));
    text->setInk(t.text.toQColor());
    line->addWidget(text, 1, Qt::AlignVCenter);
    auto* cancel = ZarnForm::button(QStringLiteral("backup.cancelRestore"), QStringLiteral("Vormerkung aufheben"),
                                    QStringLiteral("text"), QString(), nullptr);
    connect(cancel, &QPushButton::clicked, this, &BackupPage::withdraw);
    line->addWidget(cancel, 0, Qt::AlignVCenter);
    return card;
}

QWidget* BackupPage::buildLastBackup()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new BackupCard(QStringLiteral("backup.lastCard"), 360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(sectionLabel(QStringLiteral("Letzte Sicherung")));
    // Judged against the clock at the time of building, so the chip changes with the next
    // rebuild() and not by itself. Label and tone both come from this one value and so belong
    // together.
    const BackupFreshness freshness =
        BackupPageRules::freshness(m_snapshot.backups, ZarnClock::nowLocal().toQDateTime());
    auto* line = row();
    line->addWidget(statusChip(QStringLiteral("backup.freshness"), BackupPageRules::freshnessLabel(freshness),
                               freshnessTone(freshness)),
                    0, Qt::AlignVCenter);
    line->addWidget(textLabel(QStringLiteral("backup.newest"), BackupPageRules::newestTime(m_snapshot.backups), 12.5,
                              600, t.text, false),
                    1, Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(textLabel(QStringLiteral("backup.detail"), BackupPageRules::detailLine(m_snapshot.backups), 11.5,
                                400, t.textMuted));
    column->addStretch(1);
    return card;
}

// An empty location decides the whole card: a warning text and one button to choose a place. With
// a location there are the path, the last mirror and two more buttons, for mirroring now and
// opening the folder.
QWidget* BackupPage::buildSecondLocation()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new BackupCard(QStringLiteral("backup.secondCard"), 520);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(sectionLabel(QStringLiteral("Zweiter Sicherungsort")));
    const QString location = m_snapshot.secondLocation;
    if (location.isEmpty()) {
        column->addWidget(textLabel(QStringLiteral("backup.location"),
                                    QStringLiteral("Noch nicht eingerichtet – empfohlen: OneDrive-Ordner, USB-Laufwerk "
                                                   "oder Netzlaufwerk."),
                                    12.5, 500, ZarnToneColor::color(ZarnTone::warning)));
    } else {
        // A long path without blanks is cut rather than widening the page.
        auto* path = new ZarnElidedLabel(location);
        path->setObjectName(QStringLiteral("backup.location"));
        path->setFont(zarnFont(12.5, 600));
        path->setInk(t.text.toQColor());
        path->setToolTip(location);
        column->addWidget(path);
        column->addWidget(textLabel(QStringLiteral("backup.mirrorLine"),
                                    BackupPageRules::mirrorLine(m_snapshot.lastMirror), 11.5, 400, t.textMuted));
    }
    QList<QWidget*> buttons;
    auto* choose =
        ZarnForm::button(QStringLiteral("backup.chooseSecond"),
                         location.isEmpty() ? QStringLiteral("Ort wählen …") : QStringLiteral("Ort ändern …"),
                         QStringLiteral("outlined"), QStringLiteral("drive_folder_upload"), nullptr);
    choose->setEnabled(!m_busy);
    connect(choose, &QPushButton::clicked, this, &BackupPage::chooseSecond);
    buttons.append(choose);
    if (!location.isEmpty()) {
        auto* sync = ZarnForm::button(QStringLiteral("backup.mirror"), QStringLiteral("Jetzt abgleichen"),
                                      QStringLiteral("outlined"), QStringLiteral("sync"), nullptr);
        sync->setEnabled(!m_busy);
        connect(sync, &QPushButton::clicked, this, &BackupPage::mirror);
        auto* open = ZarnForm::button(QStringLiteral("backup.openSecond"), QStringLiteral("Öffnen"),
                                      QStringLiteral("text"), QString(), nullptr);
        connect(open, &QPushButton::clicked, this,
                [location] { openFolder(ZarnPath::join(location, mirrorFolderName)); });
        buttons.append(sync);
        buttons.append(open);
    }
    column->addWidget(new ZarnWrapRow(buttons, 8, false));
    column->addStretch(1);
    return card;
}

// Chip, tone and hint all take m_encryption, which is empty until load()'s drive check answers;
// the rebuild() after that fills in the result. The drive named is the one that holds the data
// directory, the same directory that is checked.
QWidget* BackupPage::buildEncryption()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new BackupCard(QStringLiteral("backup.encryptionCard"), 420);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(sectionLabel(QStringLiteral("Verschlüsselung der Daten")));
    auto* line = row();
    line->addWidget(statusChip(QStringLiteral("backup.encryption"), BackupPageRules::encryptionLabel(m_encryption),
                               encryptionTone(m_encryption)),
                    0, Qt::AlignVCenter);
    line->addWidget(
        textLabel(QStringLiteral("backup.drive"),
                  QStringLiteral("Laufwerk ") + BackupPageRules::driveLabel(ZarnDatabase::instance().dataDirectory()),
                  12.5, 600, t.text, false),
        1, Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(textLabel(QStringLiteral("backup.encryptionHint"), BackupPageRules::encryptionHint(m_encryption),
                                11.5, 400, t.textMuted));
    column->addStretch(1);
    return card;
}

// Shows the first entries of the snapshot, in its order, up to shownRows, and a closing line below
// them when olderLine() gives a text.
QWidget* BackupPage::buildList()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("backup.list"));
    card->setStyleSheet(QStringLiteral("QFrame#backup\\.list { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(css(t.surface), css(t.border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 8, 8, 8);
    column->setSpacing(0);
    const QList<BackupEntry>& backups = m_snapshot.backups;
    if (backups.isEmpty()) {
        column->setContentsMargins(16, 14, 16, 14);
        column->addWidget(textLabel(QStringLiteral("backup.empty"), QStringLiteral("Noch keine Sicherung vorhanden."),
                                    12.5, 400, t.textMuted));
        return card;
    }
    QFont figures = zarnFont(12.5, 500);
    const qsizetype shown = std::min<qsizetype>(backups.size(), BackupPageRules::shownRows);
    for (qsizetype i = 0; i < shown; ++i) {
        const BackupEntry& entry = backups.at(i);
        const QString fileName = QFileInfo(entry.file).fileName();
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("backup.row.") + fileName);
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 2, 0, 2);
        cells->setSpacing(12);
        QLabel* time = textLabel(QString(), BackupPageRules::rowTime(entry), 12.5, 500, t.text, false);
        time->setFont(figures);
        // Each row has its own layout, so the fixed width is what lines the times up from row to
        // row.
        time->setFixedWidth(150);
        cells->addWidget(time);
        // The reason gives way first on a narrow page.
        auto* reason = new ZarnElidedLabel(entry.label());
        reason->setFont(zarnFont(12.5, 400));
        reason->setInk(t.textMuted.toQColor());
        // Between 60 and 170 wide; beyond that the stretch after the size takes the room and keeps
        // the button at the right edge.
        reason->setMaximumWidth(170);
        reason->setMinimumWidth(60);
        reason->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        cells->addWidget(reason, 1);
        QLabel* size = ZarnTable::number(BackupPageRules::size(entry.size), 80, {.color = t.textMuted});
        cells->addWidget(size);
        cells->addStretch(1);
        auto* restoreButton =
            ZarnForm::button(QStringLiteral("backup.restore.") + fileName, QStringLiteral("Wiederherstellen …"),
                             QStringLiteral("text"), QString(), nullptr);
        restoreButton->setEnabled(!m_busy);
        // entry is copied into the handler: the reference points into m_snapshot, which present()
        // overwrites.
        connect(restoreButton, &QPushButton::clicked, this, [this, entry] { restore(entry); });
        cells->addWidget(restoreButton);
        column->addWidget(line);
    }
    const QString older = BackupPageRules::olderLine(int(backups.size()));
    if (!older.isEmpty())
        column->addWidget(textLabel(QStringLiteral("backup.older"), older, 11.5, 400, t.textMuted));
    return card;
}

// Shows the log's tail as one label, so text can be selected across lines. A missing log and an
// empty tail both give the line for no entries.
QWidget* BackupPage::buildLog()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("backup.logCard"));
    card->setStyleSheet(QStringLiteral("QFrame#backup\\.logCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(css(t.surface), css(t.border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    const ErrorLog* log = ErrorLog::current();
    const QStringList tail = log ? log->tail() : QStringList();
    if (tail.isEmpty()) {
        column->addWidget(
            textLabel(QStringLiteral("backup.log"), QStringLiteral("Keine Einträge."), 12.5, 400, t.textMuted));
        return card;
    }
    // The label reads rich text, so a less-than sign in an entry has to become &lt; or what
    // follows could be taken for a tag.
    QStringList lines;
    for (const QString& line : tail)
        lines.append(line.toHtmlEscaped());
    auto* text = new QLabel;
    text->setObjectName(QStringLiteral("backup.log"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(logFont());
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    text->setProperty("lines", tail);
    // The card's width comes from the page; a long word in a line never widens it.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // pre-wrap keeps runs of blanks within an entry, which rich text would otherwise fold into
    // one.
    text->setText(QStringLiteral("<div style=\"line-height: 140%; white-space: pre-wrap;\">") +
                  lines.join(QStringLiteral("<br>")) + QStringLiteral("</div>"));
    column->addWidget(text);
    return card;
}

// Before the first snapshot m_cards is empty, and this does nothing beyond the base class.
void BackupPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCards();
}

// Gives each card in m_cards the width between the page's margins. With a room of 400, the cards
// preferring 360, 520 and 420 hint 360, 400 and 400.
void BackupPage::fitCards()
{
    const int room = width() - 2 * margin;
    for (BackupCard* card : m_cards)
        card->setRoom(room);
}
