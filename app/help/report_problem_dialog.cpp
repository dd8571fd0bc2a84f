/*
 * Shows a dialog in which the user describes a problem, attaches files and either sends the report
 * through the cloud or gets a ZIP file to mail. One dialog moves through three views: the form,
 * then the created package or the sent message, each swapped in by the same method. The members
 * hold what the user entered and how far the work is, and the widgets are redrawn from them.
 * Reading, packing and sending run as tasks on copies of the input. Their callbacks first test
 * whether the dialog still exists, then change the members and redraw or switch the view.
 */
#include "help/report_problem_dialog.h"

#include "core/cloud/cloud_client.h"
#include "core/data/workspace/current_user.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/help/support_package.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/file_opener.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_fit.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#ifdef Q_OS_WIN
#include <QProcess>
#endif

namespace {

// Lower-case endings without a dot, offered in the file picker. The list is static, so the
// returned reference stays valid.
const QStringList& reportExtensions()
{
    static const QStringList extensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("mp4"),
                                        QStringLiteral("mov"),  QStringLiteral("webm"), QStringLiteral("zip"),
                                        QStringLiteral("txt"),  QStringLiteral("pdf")};
    return extensions;
}

// The text to show for a failed task: the message of a ZarnError, otherwise what() read as UTF-8,
// otherwise a fixed phrase. The pointer must hold an exception, since rethrowing a null one is
// undefined.
QString reportMessageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZarnError& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
}

// Both ways of making a package write here: for a data directory D:/Data that is D:/Data/Support.
QString reportFolderOf(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("Support"));
}

// Without a running log there is no folder, and the package is made with an empty value.
std::optional<QString> reportLogFolder()
{
    if (const ErrorLog* log = ErrorLog::current())
        return log->directory();
    return std::nullopt;
}

QLabel* reportText(const QString& text, const QString& name, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (muted)
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    return label;
}

// Reads the picked files whole; a file past the size limit only as far as the check needs.
QList<SupportAnhang> reportReadFiles(const QStringList& paths)
{
    QList<SupportAnhang> read;
    for (const QString& path : paths) {
        // The first file that cannot be read ends the whole batch with its name in the message;
        // files read before it are dropped with the list.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("„%1“: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        // The one extra byte tells "at the limit" from "over it": a file of exactly maxBytes
        // yields maxBytes, a larger one maxBytes + 1. Such a cut-off content must not be kept, so
        // the caller runs the check before it takes the files over.
        QByteArray bytes = file.read(SupportSender::maxBytes + 1);
        // A failed read returns few or no bytes, which would otherwise look like a short or empty
        // file.
        if (file.error() != QFileDevice::NoError)
            throw ZarnError(QStringLiteral("„%1“: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        read.append(SupportAnhang{QFileInfo(path).fileName(), std::move(bytes)});
    }
    return read;
}

} // namespace

// Whether the report can go out directly is decided once, here; the form's buttons and the rules
// for cancelling follow that value for the life of the dialog.
ReportProblemDialog::ReportProblemDialog(const QString& page, QWidget* parent)
    : QDialog(parent), m_page(page), m_direkt(direkt()), m_supportEmail(SupportPackage::builtInEmail())
{
    ZarnDialogFit::install();
    setObjectName(QStringLiteral("support.dialog"));
    setWindowTitle(QStringLiteral("Problem melden"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(std::min(520, ZarnDialogFit::available(this).width()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    // Icon and title stay empty here, because setView fills them for each view.
    m_headIcon = new QLabel(this);
    m_headTitle = new QLabel(this);
    m_headTitle->setObjectName(QStringLiteral("support.title"));
    m_headTitle->setFont(zarnFont(17, 700));
    head->addWidget(m_headIcon);
    head->addWidget(m_headTitle, 1);
    column->addLayout(head);

    auto* body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_scroll = ZarnForm::scrollingForm(body, this);
    column->addWidget(m_scroll, 1);
    m_buttonRow = new QWidget(this);
    column->addWidget(m_buttonRow);

    // Needs the body, the scroll area and the button row made above. The prefill comes after it,
    // as it writes into the contact field.
    buildForm();
    prefill();
}

// Direct sending needs both a configured client and a session; the session is not asked for
// without the configuration.
bool ReportProblemDialog::direkt()
{
    CloudClient& client = CloudClient::instance();
    return client.isConfigured() && client.session().has_value();
}

// Decimal units with a comma. Below a million the size is rounded up to whole KB, so 1 byte shows
// as 1 KB and 1500 bytes as 2 KB. From there on it is rounded to one decimal: 1250000 gives 12.5,
// rounded to 13, and so 1,3 MB.
QString ReportProblemDialog::groesse(qint64 bytes)
{
    if (bytes < 1000000)
        return QString::number((bytes + 999) / 1000) + QStringLiteral(" KB");
    const double millions = std::round(double(bytes) / 100000.0) / 10.0;
    return QString::number(millions, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" MB");
}

QString ReportProblemDialog::descriptionText() const
{
    // While the form is shown the field has the text; in the later views the copy that setView
    // saved takes its place. The mail draft depends on that.
    return m_beschreibung ? m_beschreibung->toPlainText() : m_beschreibungText;
}

QString ReportProblemDialog::contactText() const
{
    return m_kontakt ? m_kontakt->text() : m_kontaktText;
}

// Replaces the content, the heading and the buttons. The caller passes a new view and adds its
// buttons to the row's fresh layout afterwards; showView has to come last.
void ReportProblemDialog::setView(QWidget* view, const QString& icon, const QColor& iconColor, const QString& title)
{
    // The typed texts are saved before the pointers are cleared and the fields are deleted. One
    // test covers both fields, since buildForm makes them together.
    if (m_beschreibung) {
        m_beschreibungText = m_beschreibung->toPlainText();
        m_kontaktText = m_kontakt->text();
    }
    m_beschreibung = nullptr;
    m_kontakt = nullptr;
    // Clearing these tells refresh and renderAttachments that the form is gone, so a late callback
    // does not reach deleted widgets.
    m_attach = m_paket = m_send = m_create = m_cancel = nullptr;
    m_chips = nullptr;
    m_hint = m_progress = m_error = nullptr;
    m_logs = nullptr;
    // Gone from sight at once; deleted once the current event is over.
    if (m_view) {
        // Null only on the first call, from the constructor.
        m_view->hide();
        m_view->setParent(nullptr);
        m_view->deleteLater();
    }
    m_view = view;
    m_body->addWidget(view);
    m_headIcon->setPixmap(ZarnIcons::pixmap(icon, 24, iconColor, devicePixelRatioF()));
    m_headTitle->setText(title);
    // A widget holds only one layout, so the old one must go before the new one is set. Deleting
    // it leaves the buttons alive, which is why they are removed one by one.
    delete m_buttonRow->layout();
    for (QWidget* old : m_buttonRow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Without a parent the old buttons are no longer found by showView, which would otherwise
        // show them again.
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first and pushes the buttons added later to the right.
    row->addStretch();
}

void ReportProblemDialog::showView()
{
    // Made after their parents were shown: shown here, so the height below counts them.
    m_view->show();
    for (QWidget* button : m_buttonRow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        button->show();
    fit();
}

// setView has to run before any field is made, since it clears the member pointers that are set
// below.
void ReportProblemDialog::buildForm()
{
    auto* view = new QWidget;
    auto* form = new QVBoxLayout(view);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    setView(view, QStringLiteral("support_agent"), zarn().accent.toQColor(), QStringLiteral("Problem melden"));

    form->addWidget(reportText(
        QStringLiteral("Was haben Sie getan, und was ist passiert? Je genauer, desto schneller können wir helfen."),
        QStringLiteral("support.lead"), view, true));

    m_beschreibung = new QPlainTextEdit(view);
    m_beschreibung->setObjectName(QStringLiteral("support.description"));
    m_beschreibung->setPlaceholderText(
        QStringLiteral("z. B. Beim Öffnen des Plans GR-E0 in Haus C bleibt die Anzeige weiß."));
    // Tab moves on to the next field instead of inserting a tab character.
    m_beschreibung->setTabChangesFocus(true);
    // The field grows with the font between four and eight lines: a line spacing of 18 gives 88 to
    // 160 pixels.
    const int line = m_beschreibung->fontMetrics().lineSpacing();
    m_beschreibung->setMinimumHeight(4 * line + 16);
    m_beschreibung->setMaximumHeight(8 * line + 16);
    m_beschreibung->setPlainText(m_beschreibungText);
    form->addWidget(ZarnForm::labelled(QStringLiteral("Beschreibung"), m_beschreibung, view));

    m_kontakt = ZarnForm::lineField(QStringLiteral("support.contact"), m_kontaktText, QString(), view);
    form->addWidget(ZarnForm::labelled(QStringLiteral("Name / Telefon für Rückfragen (freiwillig)"), m_kontakt, view));

    auto* attachRow = new QHBoxLayout;
    auto* attachTitle = new QLabel(QStringLiteral("Fotos oder Videos"), view);
    attachTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    attachRow->addWidget(attachTitle);
    attachRow->addStretch();
    m_attach = ZarnForm::button(QStringLiteral("support.attach"), QStringLiteral("Anhängen"), QStringLiteral("text"),
                                QStringLiteral("attach_file"), view);
    connect(m_attach, &QPushButton::clicked, this, [this] { anhaengen(); });
    attachRow->addWidget(m_attach);
    form->addLayout(attachRow);

    m_hint = reportText(QStringLiteral("Ein Foto, Bildschirmfoto oder kurzes Video zeigt das Problem oft am "
                                       "schnellsten (je Datei bis 100 MB)."),
                        QStringLiteral("support.hint"), view, true);
    form->addWidget(m_hint);
    m_chips = new QVBoxLayout;
    m_chips->setSpacing(6);
    form->addLayout(m_chips);

    m_logs = new QCheckBox(QStringLiteral("Fehlerprotokoll anhängen"), view);
    m_logs->setObjectName(QStringLiteral("support.logs"));
    // Set before the signal is connected, so restoring the choice does not count as a click. The
    // choice lives in the member, which the tasks copy.
    m_logs->setChecked(m_mitProtokoll);
    connect(m_logs, &QCheckBox::toggled, this, [this](bool on) { m_mitProtokoll = on; });
    form->addWidget(m_logs);
    auto* logsSubtitle =
        reportText(QStringLiteral("Technische Meldungen von heute und gestern – keine Pläne, Fotos oder Projektdaten."),
                   QStringLiteral("support.logs.subtitle"), view, true);
    // Indents the explanation so that it stands under the text of the box, not under the box
    // itself.
    logsSubtitle->setContentsMargins(26, 0, 0, 0);
    form->addWidget(logsSubtitle);

    if (!m_direkt)
        form->addWidget(reportText(QStringLiteral("Tipp: Mit Cloud-Anmeldung (Administration › Konto & Team) wird die "
                                                  "Meldung samt Fotos und Videos direkt an uns gesendet."),
                                   QStringLiteral("support.tip"), view, true));
    // Progress and error start empty; the refresh below hides them until there is something to
    // show.
    m_progress = reportText(QString(), QStringLiteral("support.progress"), view, true);
    form->addWidget(m_progress);
    m_error = reportText(QString(), QStringLiteral("support.error"), view);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().danger)));
    form->addWidget(m_error);
    form->addStretch();

    // setView has just put a QHBoxLayout on the row, which is what the cast relies on.
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    m_cancel = ZarnForm::button(QStringLiteral("support.cancel"), QStringLiteral("Abbrechen"), QStringLiteral("text"),
                                QString(), m_buttonRow);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    // With direct sending the package is the second choice beside the send button; without it,
    // making the package is the only action. The main action is the default button, so Enter
    // triggers it.
    if (m_direkt) {
        m_paket = ZarnForm::button(QStringLiteral("support.paket"), QStringLiteral("Support-Paket"),
                                   QStringLiteral("outlined"), QString(), m_buttonRow);
        connect(m_paket, &QPushButton::clicked, this, [this] { create(); });
        row->addWidget(m_paket);
        m_send = ZarnForm::button(QStringLiteral("support.send"), QStringLiteral("An ZARNOVA senden"),
                                  QStringLiteral("filled"), QStringLiteral("send"), m_buttonRow);
        connect(m_send, &QPushButton::clicked, this, [this] { senden(); });
        m_send->setDefault(true);
        row->addWidget(m_send);
    } else {
        m_create = ZarnForm::button(QStringLiteral("support.create"), QStringLiteral("Support-Paket erstellen"),
                                    QStringLiteral("filled"), QStringLiteral("archive"), m_buttonRow);
        connect(m_create, &QPushButton::clicked, this, [this] { create(); });
        m_create->setDefault(true);
        row->addWidget(m_create);
    }
    // Attachments first, then the state of the buttons, then the showing, which measures the
    // finished content.
    renderAttachments();
    refresh();
    showView();
    m_beschreibung->setFocus();
}

// m_datei has to be set before this runs, because the path is read only once, here.
void ReportProblemDialog::buildPackageView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    setView(view, QStringLiteral("support_agent"), zarn().accent.toQColor(), QStringLiteral("Support-Paket erstellt"));

    column->addWidget(reportText(QStringLiteral("Die ZIP-Datei liegt im Datenordner unter „Support“:"),
                                 QStringLiteral("support.where"), view));
    auto* path = new QLabel(QDir::toNativeSeparators(m_datei.value_or(QString())), view);
    path->setObjectName(QStringLiteral("support.path"));
    path->setWordWrap(true);
    // The path can be selected and copied with mouse or keyboard.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = zarnFont(12.5, 400);
    // Consolas comes first; where it is not installed the system's fixed font follows, and the
    // style hint covers the rest.
    mono.setFamilies({QStringLiteral("Consolas"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    mono.setStyleHint(QFont::Monospace);
    path->setFont(mono);
    path->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px; padding: 8px;")
                            .arg(css(zarn().surfaceAlt), css(zarn().border)));
    column->addWidget(path);
    column->addWidget(
        reportText(QStringLiteral("1. „E-Mail an den Support“ öffnet einen fertigen Entwurf an den ZARNOVA-Support.\n"
                                  "2. Die ZIP-Datei an die E-Mail anhängen und senden."),
                   QStringLiteral("support.steps"), view));
    column->addStretch();

    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    auto* close = ZarnForm::button(QStringLiteral("support.close"), QStringLiteral("Schließen"), QStringLiteral("text"),
                                   QString(), m_buttonRow);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    auto* folder = ZarnForm::button(QStringLiteral("support.folder"), QStringLiteral("Ordner öffnen"),
                                    QStringLiteral("outlined"), QStringLiteral("folder_open"), m_buttonRow);
    connect(folder, &QPushButton::clicked, this, [this] { openFolder(); });
    row->addWidget(folder);
    auto* mail = ZarnForm::button(QStringLiteral("support.mail"), QStringLiteral("E-Mail an den Support"),
                                  QStringLiteral("filled"), QStringLiteral("mail"), m_buttonRow);
    // The local button hides the method of the same name, so the call needs this->.
    connect(mail, &QPushButton::clicked, this, [this] { this->mail(); });
    mail->setDefault(true);
    row->addWidget(mail);
    showView();
    mail->setFocus();
}

// Expects m_gesendetAnhaenge to be set. The text names the attachments only if there were some: 0
// adds nothing, 1 adds ", mit 1 Anhang" and 3 adds ", mit 3 Anhängen".
void ReportProblemDialog::buildSentView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    setView(view, QStringLiteral("check_circle"), zarn().accent.toQColor(), QStringLiteral("Meldung gesendet"));
    QString text = QStringLiteral("Danke! Deine Meldung ist beim ZARNOVA-Support angekommen");
    if (m_gesendetAnhaenge > 0)
        text += QStringLiteral(", mit %1 %2")
                    .arg(m_gesendetAnhaenge)
                    .arg(m_gesendetAnhaenge == 1 ? QStringLiteral("Anhang") : QStringLiteral("Anhängen"));
    text += QStringLiteral(". Wir melden uns so bald wie möglich per E-Mail oder Telefon.");
    column->addWidget(reportText(text, QStringLiteral("support.sent"), view));
    column->addStretch();
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    auto* close = ZarnForm::button(QStringLiteral("support.close"), QStringLiteral("Schließen"),
                                   QStringLiteral("filled"), QString(), m_buttonRow);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    close->setDefault(true);
    row->addWidget(close);
    showView();
    close->setFocus();
}

// Builds the chips anew from m_anhaenge. It has to run after each change of the list, since the
// buttons remember positions in it.
void ReportProblemDialog::renderAttachments()
{
    // Outside the form there is no place for chips; a file read that ends late then changes only
    // the list.
    if (!m_chips)
        return;
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        // deleteLater, because a click on a remove button leads here while that button is still
        // sending its signal.
        if (QWidget* chip = item->widget())
            chip->deleteLater();
        delete item;
    }
    // The hint stands in for the list and goes as soon as something is attached.
    m_hint->setVisible(m_anhaenge.isEmpty());
    for (qsizetype i = 0; i < m_anhaenge.size(); ++i) {
        const SupportAnhang& anhang = m_anhaenge[i];
        auto* chip = new QFrame(m_view);
        chip->setObjectName(QStringLiteral("support.anhang.") + anhang.name);
        chip->setProperty("zarnChip", true);
        chip->setStyleSheet(QStringLiteral("QFrame[zarnChip=\"true\"] { background: %1; border: 1px solid %2; "
                                           "border-radius: 14px; }")
                                .arg(css(zarn().surfaceAlt), css(zarn().border)));
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(10, 2, 4, 2);
        const QString typ = anhang.typ();
        // The icon follows the first part of the type: a video/ type gets the camera, an image/
        // type the picture, and the rest a document.
        const QString icon = typ.startsWith(QLatin1String("video/"))   ? QStringLiteral("videocam")
                             : typ.startsWith(QLatin1String("image/")) ? QStringLiteral("image")
                                                                       : QStringLiteral("description");
        auto* symbol = new QLabel(chip);
        symbol->setPixmap(ZarnIcons::pixmap(icon, 18, zarn().accent.toQColor(), devicePixelRatioF()));
        line->addWidget(symbol);
        auto* label =
            new QLabel(anhang.name + QStringLiteral(" (") + groesse(anhang.bytes.size()) + QLatin1Char(')'), chip);
        label->setObjectName(chip->objectName() + QStringLiteral(".label"));
        label->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        line->addWidget(label, 1);
        auto* remove = new QToolButton(chip);
        // refresh finds these buttons by the ending ".remove", so the two have to agree.
        remove->setObjectName(chip->objectName() + QStringLiteral(".remove"));
        remove->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()));
        remove->setToolTip(QStringLiteral("Entfernen"));
        remove->setAutoRaise(true);
        remove->setEnabled(!m_busy);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // A second click can still arrive from an old chip waiting for its deletion; its
            // position may then lie past the end of the shortened list.
            if (m_busy || i >= m_anhaenge.size())
                return;
            m_anhaenge.removeAt(i);
            renderAttachments();
        });
        line->addWidget(remove);
        m_chips->addWidget(chip);
        // A widget added to a parent that is already visible stays hidden until it is shown, and
        // the height measured below would miss it.
        chip->show();
    }
    fit();
}

// Brings the widgets in line with m_busy, m_fortschritt and m_fehler. Widgets of a view that is
// not shown are null and are skipped, so it can be called in each state.
void ReportProblemDialog::refresh()
{
    if (m_attach)
        m_attach->setEnabled(!m_busy);
    for (QPushButton* button : {m_paket, m_send, m_create})
        if (button)
            button->setEnabled(!m_busy);
    // Cancel is locked only when direct sending is possible and work is running; without direct
    // sending it stays usable while a package is made.
    if (m_cancel)
        m_cancel->setEnabled(!m_direkt || !m_busy);
    const QColor ink = ZarnThemeContext::instance().theme().components.filledButtonText.toQColor();
    if (m_send)
        m_send->setIcon(ZarnIcons::icon(m_busy ? QStringLiteral("hourglass_top") : QStringLiteral("send"), 18, ink));
    if (m_create)
        m_create->setIcon(
            ZarnIcons::icon(m_busy ? QStringLiteral("hourglass_top") : QStringLiteral("archive"), 18, ink));
    // m_chips is set only while the form is shown, and m_view is the form then.
    if (m_chips)
        for (QToolButton* remove : m_view->findChildren<QToolButton*>())
            if (remove->objectName().endsWith(QLatin1String(".remove")))
                remove->setEnabled(!m_busy);
    if (m_progress) {
        m_progress->setText(m_fortschritt);
        // Old progress text may still be in the member after the work has ended, so being busy is
        // tested too.
        m_progress->setVisible(m_busy && !m_fortschritt.isEmpty());
    }
    if (m_error) {
        m_error->setText(m_fehler.value_or(QString()));
        m_error->setVisible(m_fehler.has_value());
    }
    fit();
}

void ReportProblemDialog::fit()
{
    // The frame's own measure: the scrolled content at the dialog's width.
    ZarnDialogFrame frame;
    frame.dialog = this;
    frame.body = m_scroll;
    // The same width as the upper limit in the constructor.
    frame.width = 520;
    frame.fit();
}

// An empty value takes an earlier message away. Callers that end a task clear m_busy first, so
// that this refresh also unlocks the buttons.
void ReportProblemDialog::showFailure(const std::optional<QString>& text)
{
    m_fehler = text;
    refresh();
}

// Loads the user's name and the stored support address after the form is up, so the dialog does
// not wait for the database.
void ReportProblemDialog::prefill()
{
    ZarnAsync::run(
        this,
        [] {
            WorkspaceRepository repository(ZarnDatabase::instance());
            return std::make_pair(CurrentUser::load(&repository),
                                  repository.read(SupportPackage::emailSetting).trimmed());
        },
        [this](const std::pair<QString, QString>& found) {
            // Something already typed is kept. If the form has been replaced by now, the name goes
            // into the saved text instead, again only if that is empty.
            if (m_kontakt && m_kontakt->text().isEmpty())
                m_kontakt->setText(found.first);
            else if (!m_kontakt && m_kontaktText.isEmpty())
                m_kontaktText = found.first;
            // A setting without an @, such as an empty one, leaves the built-in address in place.
            if (found.second.contains(QLatin1Char('@')))
                m_supportEmail = found.second;
        },
        [](std::exception_ptr error) {
            // The prefill is only a convenience, so a failure is logged and the form stays usable
            // with empty fields.
            ErrorLog::info(QStringLiteral("Problem melden: Vorbelegung nicht geladen: ") + ErrorLog::describe(error));
        });
}

void ReportProblemDialog::anhaengen()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Fotos oder Videos anhängen");
    request.allowedExtensions = reportExtensions();
    request.fileType = QStringLiteral("Fotos, Videos und Dokumente");
    request.parent = this;
    const std::optional<QStringList> picked = FileDialogService::instance()->pickFiles(request);
    // A cancelled picker changes nothing, and an earlier error message stays as well.
    if (!picked || picked->isEmpty())
        return;
    // The dialog deletes itself on closing, perhaps while the files are being read; the guard is
    // null then.
    QPointer<ReportProblemDialog> guard(this);
    ZarnTask::run(
        this, [paths = *picked] { return reportReadFiles(paths); },
        [guard](const QList<SupportAnhang>& read) {
            if (!guard)
                return;
            // Old and new files are checked together, so a limit on the whole can take effect. The
            // new ones are taken all or not at all, and a good result clears the earlier message.
            const std::optional<QString> problem = SupportSender::pruefen(guard->m_anhaenge + read);
            guard->m_fehler = problem;
            if (!problem)
                guard->m_anhaenge += read;
            guard->renderAttachments();
            guard->refresh();
        },
        [guard](std::exception_ptr error) {
            if (guard)
                guard->showFailure(QStringLiteral("Datei konnte nicht gelesen werden: ") + reportMessageOf(error));
        });
}

// Makes the ZIP file as a task and then shows where it lies. On failure the form stays as it was,
// with the reason below it.
void ReportProblemDialog::create()
{
    // Keeps a second click from starting another package; the flag is cleared in both callbacks.
    if (m_busy)
        return;
    m_busy = true;
    m_fehler.reset();
    refresh();
    const QString dataDirectory = ZarnDatabase::instance().dataDirectory();
    QPointer<ReportProblemDialog> guard(this);
    ZarnTask::run(
        this,
        [contact = contactText(), description = descriptionText(), logs = m_mitProtokoll, logFolder = reportLogFolder(),
         dataDirectory, page = m_page] {
            return SupportPackage::create(contact, dataDirectory, description, logs, logFolder,
                                          reportFolderOf(dataDirectory), page);
        },
        [guard](const QString& path) {
            // Logged before the guard is tested, because the file exists even if the dialog has
            // been closed.
            ErrorLog::info(QStringLiteral("Support-Paket erstellt: ") + path);
            if (!guard)
                return;
            guard->m_busy = false;
            // Set before the view is built, which shows this path; openFolder and mail use it as
            // well.
            guard->m_datei = path;
            guard->buildPackageView();
        },
        [guard](std::exception_ptr error) {
            if (!guard)
                return;
            guard->m_busy = false;
            guard->showFailure(QStringLiteral("Support-Paket konnte nicht erstellt werden: ") + reportMessageOf(error));
        });
}

// Sends the description, the attachments and, if wanted, a fresh package with the log. Success
// leads to the closing view; on failure the form keeps its input for another try.
void ReportProblemDialog::senden()
{
    if (m_busy)
        return;
    const QString description = descriptionText();
    // Blanks alone do not count as a description, but one attachment is enough without any text.
    // Tested before m_busy is set, so the form stays usable.
    if (description.trimmed().isEmpty() && m_anhaenge.isEmpty()) {
        showFailure(QStringLiteral("Bitte beschreibe kurz, was passiert ist, oder hänge ein Foto oder Video an."));
        return;
    }
    m_busy = true;
    m_fehler.reset();
    // Progress left from a failed try would otherwise show up again at once.
    m_fortschritt.clear();
    refresh();
    const QString dataDirectory = ZarnDatabase::instance().dataDirectory();
    // Counted before the task adds the package, so the closing text names only the user's own
    // files.
    const int attached = int(m_anhaenge.size());
    QPointer<ReportProblemDialog> guard(this);
    ZarnTask::run(
        this,
        [anhaenge = m_anhaenge, description, contact = contactText(), logs = m_mitProtokoll,
         logFolder = reportLogFolder(), dataDirectory, page = m_page, guard](const ZarnTask::Token& token) mutable {
            if (logs) {
                try {
                    const QString path = SupportPackage::create(contact, dataDirectory, description, true, logFolder,
                                                                reportFolderOf(dataDirectory), page);
                    // The package is written to the support folder first and then read back whole,
                    // to travel as one more attachment.
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly))
                        throw ZarnError(file.errorString());
                    anhaenge.append(SupportAnhang{QStringLiteral("support-paket.zip"), file.readAll()});
                } catch (...) {
                    // A failed package does not stop the report; it goes out without the log, and
                    // the reason is noted.
                    ErrorLog::info(QStringLiteral("Support-Paket für die Meldung nicht erstellt: ") +
                                   ErrorLog::describe(std::current_exception()));
                }
            }
            SupportSender sender(CloudClient::instance());
            return sender.senden(
                anhaenge, description,
                [token, guard](int done, int total) {
                    // The sender reports from inside the task, so the update is handed over
                    // through the token. The guard is tested when the update is delivered, as the
                    // dialog may have closed in between.
                    token.deliver([guard, done, total] {
                        if (!guard)
                            return;
                        guard->m_fortschritt = QStringLiteral("%1 von %2 Dateien hochgeladen").arg(done).arg(total);
                        guard->refresh();
                    });
                },
                contact, page);
        },
        [guard, attached](const QString& answer) {
            ErrorLog::info(QStringLiteral("Support-Meldung gesendet: ") + answer);
            if (!guard)
                return;
            guard->m_busy = false;
            guard->m_gesendet = answer;
            // Both values are set before the view that reads the count is built.
            guard->m_gesendetAnhaenge = attached;
            guard->buildSentView();
        },
        [guard](std::exception_ptr error) {
            if (guard) {
                // Unlocks the form for each kind of failure, before the exception is sorted by
                // type below.
                guard->m_busy = false;
                guard->refresh();
            }
            try {
                std::rethrow_exception(error);
            } catch (const CloudException& failure) {
                if (guard)
                    guard->showFailure(failure.status() == 404
                                           ? QStringLiteral("Direktes Senden ist noch nicht eingerichtet. Bitte "
                                                            "„Support-Paket“ verwenden und per E-Mail schicken.")
                                           : QStringLiteral("Senden hat nicht geklappt: ") + failure.message());
            } catch (...) {
                // Errors that are not from the cloud go to the error log as uncaught ones.
                ErrorLog::reportUncaught(std::current_exception());
            }
        });
}

void ReportProblemDialog::openFolder()
{
    if (!m_datei)
        return;
#ifdef Q_OS_WIN
    // One argument, no command shell.
    if (!QProcess::startDetached(QStringLiteral("explorer.exe"),
                                 {QStringLiteral("/select,") + QDir::toNativeSeparators(*m_datei)}))
        ErrorLog::error(QStringLiteral("Support-Ordner nicht geöffnet: explorer.exe startet nicht"));
#else
    ReportFiles::reveal(*m_datei);
#endif
}

void ReportProblemDialog::mail()
{
    if (!m_datei)
        return;
    // The form is gone by now, so the description comes from the text saved when the view changed.
    const QString address = SupportPackage::mailto(descriptionText(), m_page, m_supportEmail, *m_datei);
    QString error;
    if (!FileOpener::tryOpenLink(address, &error))
        ErrorLog::error(QStringLiteral("E-Mail an den Support nicht geöffnet: ") + error);
}

// Blocks until the dialog is closed. The dialog then deletes itself, so the pointer must not be
// used after exec. Without a widget it opens with no parent.
void showReportProblemDialog(QWidget* over, const QString& page)
{
    auto* dialog = new ReportProblemDialog(page, over ? over->window() : nullptr);
    dialog->fit();
    dialog->exec();
}
