/*
 * Creates a project from a folder in two dialogs: the first reads the folder and lets the user
 * correct the proposed values, the second follows the log of the run that does the work.
 * ProjectFromFolderDialog keeps the last reading in m_content, and refresh() derives visibility,
 * texts and height from it. Once the dialog is accepted, its request goes to
 * createProjectFromFolder, which connects the progress dialog before it starts the run. The run
 * reaches the workspace and the shell's views through ShellFolderHost, whose guard turns a
 * vanished shell into an exception.
 */
#include "shell/projects/shell_project_folder.h"

#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_projects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using ZarnForm::choiceField;
using ZarnForm::formRow;
using ZarnForm::labelled;
using ZarnForm::lineField;

namespace {

constexpr int folderDialogWidth = 720;
// follow() derives the wrapping width of the log from this value and the 24 px side margins of the
// progress dialog, so a change to either belongs in both places.
constexpr int progressWidth = 560;
constexpr int logHeight = 420;

// The shell as the run sees it.
class ShellFolderHost : public ProjectFromFolderHost {
public:
    explicit ShellFolderHost(ShellContext& context) : m_context(context) {}
    ZarnWorkspace& workspace() override { return guarded().workspace(); }
    void addActiveProject(const ProjectInfo& project) override
    {
        ShellContext& context = guarded();
        // Adding, activating and switching share one redraw. The project goes in first, so the id
        // made active names a project the workspace already holds.
        context.redraw([&] {
            context.workspace().addProject(project);
            context.workspace().setActiveProject(project.id);
            // The plans room closes its embedded viewer as on any switch.
            ShellProjects::projectSwitched(context);
        });
    }
    void showToday() override
    {
        ShellContext& context = guarded();
        context.redraw([&] { context.goToModule(0); });
    }

private:
    // Host calls fetch the shell here each time and keep no reference between calls. A shell that
    // has gone ends the call with an exception instead of a null access.
    ShellContext& guarded()
    {
        // The run is owned by the shell's lifetime, so this holds while it runs.
        if (!m_context)
            throw std::logic_error("the shell has gone");
        return *m_context;
    }
    ShellGuard m_context;
};

QWidget* dialogParentOf(const ShellContext& context, QWidget* parent)
{
    // A given widget stands for its top-level window; without one the shell names the parent.
    return parent ? parent->window() : context.dialogParent();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ProjectFromFolderDialog

const QList<std::pair<QString, QString>>& ProjectFromFolderDialog::countries()
{
    // The code travels as item data of the country box and ends up in the request, the label is
    // only shown. "LI" comes first and is also the initial m_country, so the box and the member
    // agree before any folder has been read.
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("LI"), QStringLiteral("Liechtenstein · SIA")},
        {QStringLiteral("CH"), QStringLiteral("Schweiz · SIA")},
        {QStringLiteral("AT"), QStringLiteral("Österreich · ÖNORM")},
        {QStringLiteral("DE"), QStringLiteral("Deutschland · VOB")},
    };
    return list;
}

const QStringList& ProjectFromFolderDialog::phases()
{
    // The texts serve as values too: request() passes on the chosen one as it stands, and
    // buildForm() looks up its default by the exact wording.
    static const QStringList list = {QStringLiteral("Ausführungsplanung"), QStringLiteral("Ausschreibung"),
                                     QStringLiteral("Ausführung / Bau")};
    return list;
}

ProjectFromFolderDialog::ProjectFromFolderDialog(ShellContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("pf.dialog"));
    setWindowTitle(QStringLiteral("Projekt aus Ordner anlegen"));
    const QColor accent = zarn().accent.toQColor();
    setWindowIcon(ZarnIcons::icon(QStringLiteral("folder_open"), 22, accent));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    m_head = ZarnForm::dialogHead(ZarnIcons::pixmap(QStringLiteral("folder_open"), 24, accent, devicePixelRatioF()),
                                  windowTitle(), this);
    column->addLayout(m_head);
    // buildForm() runs before m_scroll and m_create are set, so nothing in it may call refresh(),
    // which uses both.
    m_scroll = ZarnForm::scrollingForm(buildForm(), this);
    column->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    m_buttons = buttons;
    buttons->addStretch();
    QPushButton* cancel =
        ZarnForm::button(QStringLiteral("pf.cancel"), QStringLiteral("Abbrechen"), QStringLiteral("text"), {}, this);
    buttons->addWidget(cancel);
    m_create = ZarnForm::button(QStringLiteral("pf.create"), QStringLiteral("Projekt anlegen"),
                                QStringLiteral("filled"), QStringLiteral("check"), this);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &ProjectFromFolderDialog::submit);

    setFixedWidth(folderDialogWidth);
    // Comes last because refresh() touches the head, the form and the buttons. With no reading yet
    // it hides the fields and the busy bar and disables "Projekt anlegen".
    refresh();
}

QWidget* ProjectFromFolderDialog::buildForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);

    auto* intro = new QLabel(
        QStringLiteral("ZARNOVA liest den Projektordner mit allen Unterordnern: Pläne (PDF), IFC-Modelle, "
                       "DWG/DXF. Häuser und Geschosse kommen aus den Plancodes, Ort und Land aus dem Modell."),
        form);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    column->addWidget(intro);

    m_path = lineField(QStringLiteral("pf.path"), {}, {}, form);
    m_choose = ZarnForm::button(QStringLiteral("pf.choose"), QStringLiteral("Wählen …"), QStringLiteral("outlined"),
                                QStringLiteral("folder_open"), form);
    m_scan = ZarnForm::button(QStringLiteral("pf.scan"), QStringLiteral("Lesen"), QStringLiteral("outlined"),
                              QStringLiteral("search"), form);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(8);
    pathRow->addWidget(labelled(QStringLiteral("Projektordner"), m_path, form), 1);
    pathRow->addWidget(m_choose, 0, Qt::AlignBottom);
    pathRow->addWidget(m_scan, 0, Qt::AlignBottom);
    column->addLayout(pathRow);
    connect(m_choose, &QPushButton::clicked, this, &ProjectFromFolderDialog::chooseFolder);
    connect(m_scan, &QPushButton::clicked, this, &ProjectFromFolderDialog::readFolder);

    m_progress = new QProgressBar(form);
    m_progress->setObjectName(QStringLiteral("pf.reading"));
    // An empty range makes Qt show a moving bar without a percentage; the reading gives this
    // dialog no progress to show.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    column->addWidget(m_progress);

    // What depends on a reading sits inside this one widget, so refresh() shows or hides it all
    // with a single call.
    m_fields = new QWidget(form);
    auto* fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    m_summary = new QLabel(m_fields);
    m_summary->setObjectName(QStringLiteral("pf.summary"));
    m_summary->setWordWrap(true);
    m_summary->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(css(zarn().text)));
    fields->addWidget(m_summary);

    m_number = lineField(QStringLiteral("pf.number"), {}, {}, m_fields);
    m_name = lineField(QStringLiteral("pf.name"), {}, {}, m_fields);
    fields->addLayout(formRow({{labelled(QStringLiteral("Projektnummer"), m_number, m_fields), 1},
                               {labelled(QStringLiteral("Projektname"), m_name, m_fields), 2}}));

    m_location = lineField(QStringLiteral("pf.location"), {}, {}, m_fields);
    m_countryBox = new QComboBox(m_fields);
    m_countryBox->setObjectName(QStringLiteral("pf.country"));
    for (const auto& [code, label] : countries())
        m_countryBox->addItem(label, code);
    fields->addLayout(formRow({{labelled(QStringLiteral("Ort"), m_location, m_fields), 2},
                               {labelled(QStringLiteral("Land / Norm"), m_countryBox, m_fields), 1}}));
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex. The member
    // therefore follows the user here, while setCountry() has to set both itself.
    connect(m_countryBox, &QComboBox::activated, this,
            [this](int index) { m_country = m_countryBox->itemData(index).toString(); });

    m_client = lineField(QStringLiteral("pf.client"), {}, {}, m_fields);
    m_manager = lineField(QStringLiteral("pf.manager"), m_context->userName(), {}, m_fields);
    // The default is found by its text, index 2 in the present list. Rewording the entry in
    // phases() without this line would make indexOf return -1.
    m_phase = choiceField(QStringLiteral("pf.phase"), phases(),
                          int(phases().indexOf(QStringLiteral("Ausführung / Bau"))), m_fields);
    fields->addLayout(formRow({{labelled(QStringLiteral("Bauherr"), m_client, m_fields), 1},
                               {labelled(QStringLiteral("Projektleitung"), m_manager, m_fields), 1},
                               {labelled(QStringLiteral("Phase"), m_phase, m_fields), 1}}));

    // Both check boxes stay without text here, because refresh() writes labels that carry the
    // counts of the current reading.
    m_plans = new QCheckBox(m_fields);
    m_plans->setObjectName(QStringLiteral("pf.plans"));
    m_plans->setChecked(true);
    fields->addWidget(m_plans);
    m_models = new QCheckBox(m_fields);
    m_models->setObjectName(QStringLiteral("pf.models"));
    m_models->setChecked(true);
    fields->addWidget(m_models);
    m_modelNames = new QLabel(m_fields);
    m_modelNames->setObjectName(QStringLiteral("pf.modelNames"));
    m_modelNames->setWordWrap(true);
    m_modelNames->setStyleSheet(QStringLiteral("color: %1; margin-left: 26px;").arg(css(zarn().textMuted)));
    // Room for about three lines, so a folder with many models cannot push the form apart. With a
    // line spacing of 16 px the limit is 50 px, and further names are cut off.
    m_modelNames->setMaximumHeight(m_modelNames->fontMetrics().lineSpacing() * 3 + 2);
    fields->addWidget(m_modelNames);
    column->addWidget(m_fields);

    // Placed outside m_fields, so a refused folder can be explained before the first successful
    // reading.
    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("pf.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().danger)));
    column->addWidget(m_error);
    column->addStretch();
    return form;
}

// Brings every widget in line with m_reading, m_content and the error text, then fits the height.
// It keeps no state of its own and can be called after any change; callers set the members first.
void ProjectFromFolderDialog::refresh()
{
    m_scan->setEnabled(!m_reading);
    m_progress->setVisible(m_reading);
    m_fields->setVisible(m_content.has_value());
    m_create->setEnabled(m_content.has_value());
    m_error->setVisible(!m_error->text().isEmpty());
    if (m_content) {
        const ProjectFolderContent& content = *m_content;
        // The count in the check box and the names below it come from this same list, so they
        // cannot disagree.
        const std::vector<FolderModel> newest = content.newestModels();
        m_summary->setText(ProjectFolderProposal::summary(content));
        m_plans->setText(QStringLiteral("Pläne übernehmen (%1 PDF; Plancode, Revision, Haus und Geschoss werden "
                                        "erkannt)")
                             .arg(content.pdfCount));
        m_models->setText(
            QStringLiteral("IFC-Modelle übernehmen – neuester Stand je Haus und Fachbereich (%1)").arg(newest.size()));
        QStringList names;
        for (const FolderModel& model : newest)
            names << model.fileName();
        m_modelNames->setText(names.join(QStringLiteral(" · ")));
        m_modelNames->setVisible(!names.isEmpty());
    }
    // As tall as the form, as far as the window allows; beyond that the form scrolls.
    m_scroll->widget()->adjustSize();
    const QMargins margins = layout()->contentsMargins();
    // Height of all that surrounds the form: the outer margins, the two gaps between the three
    // rows, the head and the buttons. With margins of 20 and 16 and a spacing of 14 that is 64 px
    // plus head and buttons.
    const int chrome = margins.top() + margins.bottom() + 2 * layout()->spacing() + m_head->sizeHint().height() +
                       m_buttons->sizeHint().height();
    const int wanted = m_scroll->widget()->sizeHint().height() + chrome + 8;
    // The dialog stays 40 px lower than its parent's window but is never asked to be under 220 px.
    // If 638 px are wanted and the window is 600 px high, it becomes 560 px and the form scrolls;
    // a 200 px window would still give 220 px.
    const int available = parentWidget() ? parentWidget()->window()->height() - 40 : 900;
    resize(folderDialogWidth, std::max(220, std::min(wanted, available)));
}

void ProjectFromFolderDialog::setError(const QString& text)
{
    m_error->setText(text);
    refresh();
}

void ProjectFromFolderDialog::setCountry(const QString& code)
{
    // The member is set directly because moving the box by code does not emit activated. Items are
    // matched by their code, so the labels can change freely.
    m_country = code;
    for (int i = 0; i < m_countryBox->count(); ++i)
        if (m_countryBox->itemData(i).toString() == code)
            m_countryBox->setCurrentIndex(i);
}

void ProjectFromFolderDialog::chooseFolder()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Projektordner wählen");
    request.parent = this;
    // The dialog may be deleted while the folder chooser is open, so the guard is tested before
    // any member is touched. Cancelling and an empty path both leave the form as it was.
    const QPointer<ProjectFromFolderDialog> guard(this);
    const std::optional<QString> chosen = FileDialogService::instance()->getDirectoryPath(request);
    if (!guard || !chosen || chosen->isEmpty())
        return;
    // readFolder() takes its path from the field, so the field has to be filled first.
    m_path->setText(*chosen);
    readFolder();
}

void ProjectFromFolderDialog::readFolder()
{
    // One reading at a time: a second one would share m_reading, and whichever ended first would
    // clear it for both.
    if (m_reading)
        return;
    const QString path = m_path->text().trimmed();
    // A path refused here never sets m_reading, so the message appears at once and the button
    // stays usable.
    if (const std::optional<QString> refused = ProjectFolderProposal::folderRefusal(path)) {
        setError(*refused);
        return;
    }
    // Set before refresh(), which turns it into a disabled button and a visible bar. Both
    // callbacks clear it before they refresh again; otherwise the button would stay locked.
    m_reading = true;
    m_error->clear();
    refresh();
    // The current entries go along with the path, and showReading() later replaces them with the
    // values that come back. Whatever is typed into these four fields during the reading is
    // overwritten.
    const ProjectFolderFields fields{m_number->text(), m_name->text(), m_location->text(), m_country};
    // The dialog receives: once it has closed, the result is dropped.
    ProjectFolderProposal::read(
        path, fields, this,
        [this](const ProjectFolderReading& reading) {
            m_reading = false;
            showReading(reading);
        },
        [this](const QString& message) {
            // An earlier reading in m_content survives a failure, so its fields stay visible under
            // the message.
            m_reading = false;
            setError(message);
        });
}

void ProjectFromFolderDialog::showReading(const ProjectFolderReading& reading)
{
    // Number, name, place and country are replaced together with the content they belong to.
    // Client, manager and phase are not part of a reading and keep what the user entered.
    m_content = reading.content;
    m_number->setText(reading.fields.number);
    m_name->setText(reading.fields.name);
    m_location->setText(reading.fields.location);
    // The run uses the country shown.
    setCountry(reading.fields.country);
    refresh();
}

ProjectFromFolderRequest ProjectFromFolderDialog::request() const
{
    // Built from the widgets at the moment of the call, so edits made after the reading count.
    // Text fields lose blanks at both ends, and the content stays at its default if no folder was
    // read.
    ProjectFromFolderRequest request;
    request.number = m_number->text().trimmed();
    request.name = m_name->text().trimmed();
    request.location = m_location->text().trimmed();
    request.client = m_client->text().trimmed();
    request.projectManager = m_manager->text().trimmed();
    request.country = m_country;
    request.phase = m_phase->currentText();
    request.takePlans = m_plans->isChecked();
    request.takeModels = m_models->isChecked();
    if (m_content)
        request.content = *m_content;
    return request;
}

void ProjectFromFolderDialog::submit()
{
    // The shell can go away while the dialog is open, and the check below needs its workspace.
    if (!m_context || !m_content)
        return;
    // Checked against the workspace as it is now, not as it was when the folder was read. A
    // refusal shows its text and keeps the dialog open with all entries.
    if (const std::optional<QString> refused =
            ProjectFromFolderRun::refusal(m_context->workspace(), m_number->text(), m_name->text())) {
        setError(*refused);
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------------------------
// ProjectFromFolderProgress

ProjectFromFolderProgress::ProjectFromFolderProgress(ProjectFromFolderRun* run, QWidget* parent)
    : QDialog(parent), m_run(run)
{
    setObjectName(QStringLiteral("pf.progress"));
    setWindowTitle(run->request().number + QStringLiteral(" · ") + run->request().name);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a close button the dialog offers no way out that reject() would only ignore.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addLayout(ZarnForm::dialogHead(
        ZarnIcons::pixmap(QStringLiteral("folder_open"), 24, zarn().accent.toQColor(), devicePixelRatioF()),
        windowTitle(), this));

    m_log = new QLabel;
    m_log->setObjectName(QStringLiteral("pf.log"));
    m_log->setWordWrap(true);
    m_log->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scroll = ZarnForm::scrollingForm(m_log, this);
    m_scroll->setMaximumHeight(logHeight);
    column->addWidget(m_scroll, 1);
    // Whenever the log grows, its newest line comes into view.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { m_scroll->verticalScrollBar()->setValue(maximum); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("pf.busy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(120);
    buttons->addWidget(m_busy);
    m_done = ZarnForm::button(QStringLiteral("pf.done"), QStringLiteral("Fertig"), QStringLiteral("filled"),
                              QStringLiteral("check"), this);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    setFixedWidth(progressWidth);
    connect(run, &ProjectFromFolderRun::changed, this, &ProjectFromFolderProgress::follow);
    // Shows the state the run already has; later states arrive through the signal connected above.
    follow();
}

void ProjectFromFolderProgress::reject()
{
    // Escape and a click outside do nothing while the run goes on.
    if (!m_run || m_run->done())
        QDialog::reject();
}

void ProjectFromFolderProgress::follow()
{
    const bool done = !m_run || m_run->done();
    if (m_run) {
        m_log->setText(m_run->log().join(QLatin1Char('\n')));
        // The log area grows with its lines up to its height, then scrolls.
        const int lines = m_log->heightForWidth(progressWidth - 24 - 24 - 16) + 4;
        m_scroll->setMinimumHeight(std::min(logHeight, std::max(lines, 80)));
        adjustSize();
    }
    m_busy->setVisible(!done);
    m_done->setVisible(done);
    // Once it is the default button, Enter closes the dialog.
    if (done)
        m_done->setDefault(true);
}

// ---------------------------------------------------------------------------------------------
// ShellProjectFolder

void ShellProjectFolder::showProjectFromFolderDialog(ShellContext& context, QWidget* parent)
{
    auto* dialog = new ProjectFromFolderDialog(context, dialogParentOf(context, parent));
    const ShellGuard guard(context);
    // The dialog is also the receiver, so the connection ends with it. Its fields can still be
    // read here, because WA_DeleteOnClose deletes it only later through the event loop.
    QObject::connect(dialog, &QDialog::accepted, dialog, [guard, dialog] {
        if (!guard || !guard->shown())
            return;
        createProjectFromFolder(*guard, dialog->request());
    });
    dialog->open();
}

ProjectFromFolderRun* ShellProjectFolder::startRun(ShellContext& context, const ProjectFromFolderRequest& request,
                                                   QObject* parent)
{
    // No dialog follows this run and nothing here deletes it, so it lives as long as its owner. It
    // has already started on return: signals emitted during start() are over before the caller can
    // connect.
    auto* run = new ProjectFromFolderRun(std::make_shared<ShellFolderHost>(context), request,
                                         parent ? parent : context.lifetime());
    run->start();
    return run;
}

ProjectFromFolderRun* ShellProjectFolder::createProjectFromFolder(ShellContext& context,
                                                                  const ProjectFromFolderRequest& request)
{
    auto* run = new ProjectFromFolderRun(std::make_shared<ShellFolderHost>(context), request, context.lifetime());
    auto* progress = new ProjectFromFolderProgress(run, context.dialogParent());
    // The run ends with its dialog, which closes only once the run is done.
    QObject::connect(progress, &QObject::destroyed, run, [run] {
        if (run->done())
            run->deleteLater();
        else
            QObject::connect(run, &ProjectFromFolderRun::changed, run, [run] {
                // deleteLater, because this is called from the run's own signal and the object
                // must outlast the emit.
                if (run->done())
                    run->deleteLater();
            });
    });
    progress->open();
    // Started only now that the progress dialog is connected, so it sees the changes from the
    // first one on.
    run->start();
    return run;
}
