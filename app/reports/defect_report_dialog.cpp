/*
 * Asks for the content of a defects report and has its PDF made, either as one file or as one file
 * per firm. The form is built first and the firms are loaded into it in the background; create()
 * then turns the widgets' state into a run input and starts the run as a task. A finished run
 * closes the dialog with a message, except that a single report meant for a free location first
 * passes through the save dialog. Failures and cancelled file dialogs lead back to the form with
 * its entries kept. m_busy and m_company are the shared state: updateForm() derives from them what
 * can be seen and used, so it must run after either changes.
 */
#include "reports/defect_report_dialog.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/platform/file_dialog_service.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "reports/report_busy_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString pdfIcon = QStringLiteral("picture_as_pdf");
constexpr int minIntroLines = 2;
constexpr int maxIntroLines = 5;
// The form scrolls beyond this height, so the dialog fits a small screen.
constexpr int maxFormHeight = 500;

QCheckBox* checkRow(const QString& name, const QString& text, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

// Sets no colour: restyle() names each of these lines, so a new one has to be added there to be
// muted and to follow the theme.
QLabel* mutedLine(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// A chosen location as a path; a file address becomes its local path.
QString localPath(const QString& chosen)
{
    return chosen.startsWith(QLatin1String("file:")) ? QUrl(chosen).toLocalFile() : chosen;
}

} // namespace

// m_issues is made from m_setup, so m_setup must stay declared before it in the class; members are
// initialised in the order of their declaration, not of this list.
DefectReportDialog::DefectReportDialog(ReportProject project, ReportMessages messages, DefectReportDialogSetup setup,
                                       QWidget* parent)
    : QDialog(parent), m_project(std::move(project)), m_messages(std::move(messages)), m_setup(std::move(setup)),
      m_issues(m_setup.repository ? *m_setup.repository : ProjectIssueRepository())
{
    setObjectName(QStringLiteral("defects.dialog"));
    setWindowTitle(QStringLiteral("Mängelbericht"));
    setWindowIcon(ZarnIcons::icon(pdfIcon, 22, zarn().accent.toQColor()));
    // Must come before restyle() and loadCompanies(), which both use the widgets made here.
    buildUi();
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &DefectReportDialog::restyle);
    loadCompanies();
}

void DefectReportDialog::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addLayout(ZarnForm::dialogHead(
        ZarnIcons::pixmap(pdfIcon, 24, zarn().accent.toQColor(), devicePixelRatioF()), windowTitle(), this, &m_title));
    // dialogHead() has filled m_title through the pointer passed to it, so the label can be used
    // only from here on.
    m_title->setObjectName(QStringLiteral("defects.title"));

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("defects.form"));
    form->setFixedWidth(contentWidth);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    m_projectLine =
        mutedLine(QStringLiteral("defects.project"), m_project.number + QStringLiteral(" · ") + m_project.name, form);
    rows->addWidget(m_projectLine);
    rows->addSpacing(8);

    m_companyLabel = ZarnForm::fieldLabel(QStringLiteral("Firma"), form);
    rows->addWidget(m_companyLabel);
    m_companyChoice = new QComboBox(form);
    m_companyChoice->setObjectName(QStringLiteral("defects.company"));
    m_companyLabel->setBuddy(m_companyChoice);
    // The empty data stands for no particular firm. This entry must stay the first one, because
    // showCompanies() keeps index 0 and unknown firms fall back to it.
    m_companyChoice->addItem(QStringLiteral("Alle Firmen"), QString());
    // Connected only after the first entry is in: adding it moves the index from -1 to 0, and that
    // signal would run setCompany() while the widgets it changes do not exist yet.
    connect(m_companyChoice, &QComboBox::currentIndexChanged, this,
            [this](int index) { setCompany(m_companyChoice->itemData(index).toString()); });
    rows->addWidget(m_companyChoice);
    rows->addSpacing(6);

    // The box exists only when entries were selected, so updateForm() and options() test the
    // pointer before using it.
    if (!m_setup.selectedIssueIds.isEmpty()) {
        m_onlySelected = checkRow(
            QStringLiteral("defects.onlySelected"),
            QStringLiteral("Nur die %1 ausgewählten Einträge").arg(m_setup.selectedIssueIds.size()), true, form);
        rows->addWidget(m_onlySelected, 0, Qt::AlignLeft);
    }
    m_perFirm = checkRow(QStringLiteral("defects.perFirm"), QStringLiteral("Je Firma eine eigene Datei"), false, form);
    // The tick decides whether the confirmation field is offered and whether the create button
    // speaks of one PDF or several.
    connect(m_perFirm, &QCheckBox::toggled, this, &DefectReportDialog::updateForm);
    rows->addWidget(m_perFirm, 0, Qt::AlignLeft);
    m_perFirmHint = mutedLine(QStringLiteral("defects.perFirm.hint"),
                              QStringLiteral("Zum Verschicken: jede Firma bekommt nur ihre Mängel."), form);
    m_perFirmHint->setContentsMargins(26, 0, 0, 4);
    rows->addWidget(m_perFirmHint);
    m_tasks =
        checkRow(QStringLiteral("defects.tasks"), QStringLiteral("Aufgaben einbeziehen"), m_setup.includeTasks, form);
    rows->addWidget(m_tasks, 0, Qt::AlignLeft);
    m_done = checkRow(QStringLiteral("defects.done"), QStringLiteral("Erledigte einbeziehen"), false, form);
    rows->addWidget(m_done, 0, Qt::AlignLeft);

    rows->addSpacing(6);
    m_divider = new QWidget(form);
    m_divider->setFixedHeight(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    rows->addWidget(m_divider);
    rows->addSpacing(6);

    m_excerpts =
        checkRow(QStringLiteral("defects.excerpts"), QStringLiteral("Planausschnitt mit Markierung"), true, form);
    rows->addWidget(m_excerpts, 0, Qt::AlignLeft);
    m_photos = checkRow(QStringLiteral("defects.photos"), QStringLiteral("Fotos (bis 6 je Mangel)"), true, form);
    rows->addWidget(m_photos, 0, Qt::AlignLeft);
    m_history = checkRow(QStringLiteral("defects.history"), QStringLiteral("Verlauf / Kommentare"), true, form);
    rows->addWidget(m_history, 0, Qt::AlignLeft);
    auto* confirmationRow = new QHBoxLayout;
    confirmationRow->setSpacing(10);
    m_confirmation = checkRow(QStringLiteral("defects.confirmation"),
                              QStringLiteral("Feld „Behebung bestätigt“ für die Firma"), true, form);
    confirmationRow->addWidget(m_confirmation);
    m_confirmationHint =
        mutedLine(QStringLiteral("defects.confirmation.hint"), QStringLiteral("Nur bei einer Firma"), form);
    // Kept on one line, as it stands beside its check box and not below it.
    m_confirmationHint->setWordWrap(false);
    confirmationRow->addWidget(m_confirmationHint);
    confirmationRow->addStretch(1);
    rows->addLayout(confirmationRow);

    rows->addSpacing(10);
    m_introLabel = ZarnForm::fieldLabel(QStringLiteral("Einleitung (optional)"), form);
    rows->addWidget(m_introLabel);
    m_intro = new QPlainTextEdit(form);
    m_intro->setObjectName(QStringLiteral("defects.intro"));
    m_intro->setPlaceholderText(QStringLiteral("z. B. Anschreiben an die Firma"));
    m_introLabel->setBuddy(m_intro);
    // Two to five lines high, growing with the text; beyond five it scrolls.
    const auto fitIntro = [this] {
        // The document of a plain text edit gives its height in lines, not pixels, hence the clamp
        // to line counts: 1 line counts as 2, and 9 count as 5.
        const int lines = std::clamp(int(m_intro->document()->size().height()), minIntroLines, maxIntroLines);
        const int margins = int(2 * m_intro->document()->documentMargin()) + 2 * m_intro->frameWidth();
        // With 3 lines, a line spacing of 17, a document margin of 4 and a frame of 1 this gives
        // 51 + 10 + 4 = 65.
        m_intro->setFixedHeight(lines * m_intro->fontMetrics().lineSpacing() + margins + 4);
    };
    connect(m_intro->document(), &QTextDocument::contentsChanged, this, fitIntro);
    // Nothing has changed in the document yet, so the first height has to be set by hand.
    fitIntro();
    rows->addWidget(m_intro);

    m_busyRow = new QWidget(form);
    auto* busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 6, 0, 0);
    busy->setSpacing(8);
    m_spinner = new ReportSpinner(m_busyRow);
    busy->addWidget(m_spinner);
    m_progress = mutedLine(QStringLiteral("defects.progress"), QString(), m_busyRow);
    busy->addWidget(m_progress, 1);
    // Hidden before the form is measured below, so the row does not count towards the minimum
    // height.
    m_busyRow->hide();
    rows->addWidget(m_busyRow);

    rows->addSpacing(6);
    m_stand = mutedLine(QStringLiteral("defects.stand"),
                        QStringLiteral("Stand ") + ZarnFormat::date(ZarnClock::nowLocal()), form);
    rows->addWidget(m_stand);

    QScrollArea* scroll = ZarnForm::scrollingForm(form, this);
    scroll->setObjectName(QStringLiteral("defects.scroll"));
    scroll->setFixedWidth(contentWidth + 2);
    // A form 430 high is shown whole; one of 620 gets a minimum of 500 and scrolls when the dialog
    // is no taller.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), maxFormHeight));
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = ZarnForm::button(QStringLiteral("defects.cancel"), QStringLiteral("Abbrechen"), QStringLiteral("text"),
                                {}, this);
    // Goes to the override of reject(), which ignores the click while a run goes on.
    connect(m_cancel, &QPushButton::clicked, this, &DefectReportDialog::reject);
    buttons->addWidget(m_cancel);
    m_saveAs = ZarnForm::button(QStringLiteral("defects.saveAs"), QStringLiteral("Speichern unter …"),
                                QStringLiteral("outlined"), {}, this);
    // Both buttons share create(); false means that the user picks the place, true that the files
    // go into the project.
    connect(m_saveAs, &QPushButton::clicked, this, [this] { create(false); });
    buttons->addWidget(m_saveAs);
    m_create = ZarnForm::button(QStringLiteral("defects.create"), QStringLiteral("PDF erstellen"),
                                QStringLiteral("filled"), pdfIcon, this);
    m_create->setToolTip(QStringLiteral("Im ZARNOVA-Datenordner unter Berichte ablegen und gleich öffnen"));
    connect(m_create, &QPushButton::clicked, this, [this] { create(true); });
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    // Last, because it touches nearly all the widgets made above.
    updateForm();
}

void DefectReportDialog::restyle()
{
    // The colours are written into the style sheets as text and do not change by themselves, so
    // everything is set anew on each change of theme.
    const ZarnThemeTokens& t = zarn();
    const QString muted = QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted));
    for (QLabel* label : {m_projectLine, m_perFirmHint, m_confirmationHint, m_progress})
        label->setStyleSheet(muted);
    m_stand->setStyleSheet(muted + QStringLiteral(" font-size: 11px;"));
    // The head and the captions follow a change of appearance while the dialog is open.
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(css(t.text)));
    for (QLabel* caption : {m_companyLabel, m_introLabel})
        caption->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(css(t.textMuted)));
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(t.border)));
}

void DefectReportDialog::loadCompanies()
{
    const QString projectId = m_project.id;
    // The work gets copies of the repository and the project id and so reads no member of the
    // dialog; the callbacks alone touch its state.
    ZarnAsync::run(
        this, [issues = m_issues, projectId]() mutable { return DefectReportCompanies::of(issues.list(projectId)); },
        [this](DefectReportCompanies companies) {
            m_companies = std::move(companies);
            showCompanies();
            // Set before the signal, so that a directly called receiver already finds the load
            // finished. The failure path keeps the same order, and companiesReady() comes in both
            // cases.
            m_companiesLoaded = true;
            emit companiesReady();
        },
        [this](std::exception_ptr error) {
            // The list stays at "Alle Firmen"; the failure goes where uncaught ones go.
            ErrorLog::reportUncaught(error);
            m_companiesLoaded = true;
            emit companiesReady();
        });
}

void DefectReportDialog::showCompanies()
{
    // Removing and adding entries can move the current index; without the blocker that would call
    // setCompany() and could change the firm, the introduction and the ticks.
    const QSignalBlocker quiet(m_companyChoice);
    while (m_companyChoice->count() > 1)
        m_companyChoice->removeItem(1);
    const QFontMetrics metrics(m_companyChoice->font());
    const int room = contentWidth - 48;
    for (const QString& firm : m_companies.names) {
        // arg() works on the literal alone, before the name is put in front, so a name that
        // contains "%1" stays as it is. A firm "A" with 3 open entries reads "A · 3 offen".
        const QString text = firm + QStringLiteral(" · %1 offen").arg(m_companies.openCounts.value(firm));
        // Only the shown text is shortened. The full name is kept as data, so choosing a firm does
        // not depend on the elided text, and the tooltip shows the whole line.
        m_companyChoice->addItem(metrics.elidedText(text, Qt::ElideRight, room), firm);
        m_companyChoice->setItemData(m_companyChoice->count() - 1, text, Qt::ToolTipRole);
    }
    // findData() gives -1 for a firm that is not in the list; max() turns that into 0, the entry
    // "Alle Firmen".
    m_companyChoice->setCurrentIndex(std::max(0, m_companyChoice->findData(m_company)));
}

void DefectReportDialog::setCompany(const QString& firm)
{
    m_company = firm;
    {
        // Needed when the firm is set from code: moving the index would otherwise emit the signal
        // and enter this method a second time.
        const QSignalBlocker quiet(m_companyChoice);
        m_companyChoice->setCurrentIndex(std::max(0, m_companyChoice->findData(firm)));
    }
    if (!firm.isEmpty()) {
        // One chosen firm already means one file. The tick is taken out, so going back to "Alle
        // Firmen" starts with a single report again.
        m_perFirm->setChecked(false);
        // Fills in the standard text only where nothing but blanks stands, so an introduction
        // already typed survives a change of firm.
        if (m_intro->toPlainText().trimmed().isEmpty())
            m_intro->setPlainText(DefectReportRun::defaultIntroduction());
    }
    updateForm();
}

void DefectReportDialog::updateForm()
{
    // Three cases follow from here. A chosen firm hides the choice of separate files and allows
    // the confirmation field; all firms with separate files allow it too and change the button to
    // "PDFs erstellen"; all firms in one file disable it and show the hint beside it.
    const bool firm = !m_company.isEmpty();
    // A chosen firm outweighs the tick, so a hidden box has no effect.
    const bool perFirm = !firm && m_perFirm->isChecked();
    m_perFirm->setVisible(!firm);
    m_perFirmHint->setVisible(!firm);
    const bool confirmable = firm || perFirm;
    m_confirmationHint->setVisible(!confirmable);
    m_companyChoice->setEnabled(!m_busy);
    // The list can hold a null m_onlySelected, which the test in the loop skips.
    for (QCheckBox* box : {m_onlySelected, m_perFirm, m_tasks, m_done, m_excerpts, m_photos, m_history})
        if (box)
            box->setEnabled(!m_busy);
    m_confirmation->setEnabled(!m_busy && confirmable);
    m_intro->setEnabled(!m_busy);
    for (QPushButton* button : {m_cancel, m_saveAs, m_create})
        button->setEnabled(!m_busy);
    m_create->setText(perFirm ? QStringLiteral("PDFs erstellen") : QStringLiteral("PDF erstellen"));
}

// A firm passed in goes before the one chosen in the form; create() uses this to make one set of
// options per firm. With neither, company keeps its default.
DefectReportOptions DefectReportDialog::options(const std::optional<QString>& firm) const
{
    DefectReportOptions options;
    options.includeTasks = m_tasks->isChecked();
    options.includeDone = m_done->isChecked();
    if (firm)
        options.company = *firm;
    else if (!m_company.isEmpty())
        options.company = m_company;
    // Without the box or its tick onlyIssueIds is left at its default, and the selection plays no
    // part.
    if (m_onlySelected && m_onlySelected->isChecked())
        options.onlyIssueIds = m_setup.selectedIssueIds;
    options.planExcerpts = m_excerpts->isChecked();
    options.photos = m_photos->isChecked();
    options.history = m_history->isChecked();
    options.confirmation = m_confirmation->isChecked();
    options.introText = m_intro->toPlainText();
    return options;
}

QString DefectReportDialog::progress() const
{
    // closeWith() ends the busy state without clearing the label, so its text counts only while
    // m_busy is set.
    return m_busy ? m_progress->text() : QString();
}

void DefectReportDialog::setBusy(bool busy, const QString& progress)
{
    // Set before updateForm(), which reads it to enable or disable the form.
    m_busy = busy;
    m_progress->setText(progress);
    m_busyRow->setVisible(busy);
    updateForm();
}

// The cancel button, the Escape key and closing the window all end up here, so this one test
// covers them.
void DefectReportDialog::reject()
{
    // While a run goes on the dialog stays: its result would have nowhere to go.
    if (!m_busy)
        QDialog::reject();
}

// Fills in what all kinds of run share; create() must still add the reports and the target, and
// perFirm and the folder where they apply.
DefectReportRun DefectReportDialog::runInput() const
{
    DefectReportRun input;
    input.projectId = m_project.id;
    input.location = m_project.location;
    input.name = m_project.name;
    input.number = m_project.number;
    // Read anew for each run and not taken from the "Stand" line, which was written when the form
    // was built.
    input.time = ZarnClock::nowLocal();
    return input;
}

void DefectReportDialog::create(bool toProject)
{
    if (m_busy)
        return;
    // Set before any file dialog opens, so the form cannot start a second run or be cancelled
    // behind it. Each way out from here must end the busy state again.
    setBusy(true, QStringLiteral("Bericht wird erstellt …"));
    DefectReportRun::startCacheTrim();
    DefectReportRun input = runInput();
    if (!m_perFirm->isChecked() || !m_company.isEmpty()) {
        input.reports = {options()};
        // For a free location the PDF comes back as bytes, and saveAs() asks for the file name
        // only after the run. Separate files need their folder before the run instead.
        input.target = toProject ? DefectReportRun::Target::project : DefectReportRun::Target::bytes;
        startRun(std::move(input));
        return;
    }
    input.perFirm = true;
    if (toProject) {
        input.target = DefectReportRun::Target::project;
    } else {
        FileDialogRequest request;
        request.title = QStringLiteral("Ordner für die Mängelberichte wählen");
        request.parent = this;
        const std::optional<QString> folder = FileDialogService::instance()->getDirectoryPath(request);
        // No run has started, yet runEnded() is still sent, so whoever waits for the end of
        // create() is not left waiting.
        if (!folder) {
            setBusy(false);
            emit runEnded();
            return;
        }
        input.target = DefectReportRun::Target::folder;
        input.folder = localPath(*folder);
    }
    // The firms come from the loaded list, and the tick for done entries has a say in which of
    // them get a file. No match leaves the reports empty, which finishRun() answers with a message
    // of its own.
    for (const QString& firm : m_companies.withFiles(m_done->isChecked())) {
        DefectReportOptions firmOptions = options(firm);
        // setCompany() fills in the standard text for a single chosen firm only; here each firm's
        // report gets it if the field is blank.
        if (firmOptions.introText.trimmed().isEmpty())
            firmOptions.introText = DefectReportRun::defaultIntroduction();
        input.reports << firmOptions;
    }
    startRun(std::move(input));
}

void DefectReportDialog::startRun(DefectReportRun input)
{
    ZarnTask::run(
        this,
        [input, issues = m_issues](const ZarnTask::Token& token) mutable {
            // The reporter holds the token by reference, so it must not be called after this
            // function has returned.
            return DefectReportRun::run(input, issues, [&token](const QString& text) { token.progress(0, 0, text); });
        },
        [this, input](DefectReportRun::Result result) { finishRun(input, result); },
        [this](std::exception_ptr error) { fail(error); })
        .onProgress([this](const ZarnTask::Progress& progress) {
            // Ignores text that arrives after the busy state has ended, and empty text, which
            // would wipe the last line shown.
            if (m_busy && !progress.text.isEmpty())
                m_progress->setText(progress.text);
        });
}

void DefectReportDialog::finishRun(const DefectReportRun& input, const DefectReportRun::Result& result)
{
    // Tested first, because such a run has no file yet: the dialog stays busy until the bytes are
    // written or the user cancels.
    if (input.target == DefectReportRun::Target::bytes) {
        saveAs(result);
        return;
    }
    if (!input.perFirm) {
        // Relies on a single run into the project delivering a file; first() must not be called on
        // an empty list.
        const ReportRunFile& file = result.files.first();
        closeWith(QStringLiteral("Mängelbericht im Projekt abgelegt: ") + file.fileName, QStringLiteral("Öffnen"),
                  file.path);
        return;
    }
    if (result.files.isEmpty()) {
        closeWith(QStringLiteral("Keine Firma mit offenen Einträgen."), {}, {});
        return;
    }
    // With 3 files the message reads "3 Mängelberichte gespeichert.", and its button opens the
    // common folder, as there is no single file to show.
    closeWith(QStringLiteral("%1 Mängelberichte gespeichert.").arg(result.files.size()),
              QStringLiteral("Ordner öffnen"), result.folder);
}

void DefectReportDialog::saveAs(const DefectReportRun::Result& result)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Mängelbericht speichern");
    request.fileName = result.fileName;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.fileType = QStringLiteral("PDF-Dateien");
    request.parent = this;
    const std::optional<QString> chosen = FileDialogService::instance()->saveFile(request);
    // Cancelling drops the finished PDF. The form stays open, and another try makes the report
    // again.
    if (!chosen) {
        setBusy(false);
        emit runEnded();
        return;
    }
    const QString path = localPath(*chosen);
    // Always the new bytes: the save dialog has asked before replacing a file there.
    ZarnTask::run(
        this, [path, pdf = result.pdf] { ReportFiles::writeBytes(path, pdf); },
        [this, path] {
            closeWith(QStringLiteral("Mängelbericht gespeichert: ") + QFileInfo(path).fileName(),
                      QStringLiteral("Öffnen"), path);
        },
        [this](std::exception_ptr error) { fail(error); });
}

void DefectReportDialog::fail(std::exception_ptr error)
{
    // The form can be used again before the message appears and runEnded() is sent, so a receiver
    // may start the next run at once.
    setBusy(false);
    m_messages.show(QStringLiteral("Mängelbericht konnte nicht erstellt werden: ") + ZarnFailure::message(error));
    emit runEnded();
}

void DefectReportDialog::closeWith(const QString& text, const QString& actionLabel, const QString& path)
{
    // Taken before closing: the dialog may be gone once it has closed.
    const ReportMessages messages = m_messages;
    m_busy = false;
    accept();
    // An empty label means that there is nothing to open. The action holds a copy of the path and
    // not the dialog, which may be gone by the time the button is pressed.
    if (actionLabel.isEmpty())
        messages.show(text);
    else
        messages.showAction(text, ReportMessages::standardMilliseconds, actionLabel,
                            [path] { ReportFiles::open(path); });
}

// The returned pointer is good only until the dialog closes, because it then deletes itself;
// callers that keep it need to watch for that.
DefectReportDialog* showDefectReportDialog(QWidget* parent, const ReportProject& project, ReportMessages messages,
                                           DefectReportDialogSetup setup, std::function<void()> closed)
{
    auto* dialog = new DefectReportDialog(project, std::move(messages), std::move(setup), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished() comes after accept() as well as reject(), so the callback runs however the dialog
    // ends. It may be empty.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    dialog->adjustSize();
    // open() shows the dialog window-modal and returns at once, unlike exec(), so the caller gets
    // the pointer while the form is still in use.
    dialog->open();
    return dialog;
}
