// Plan import: single PDFs through the dialog "Plan importieren", and whole folder trees through
// the folder scan and the plan import dialog. The PDFs stay where they are; each revision keeps
// the file's path and name.
#include "shell/plans/shell_plans.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_format.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/plan_import_dialog.h"
#include "shell/plans/shell_plan_dialogs_internal.h"
#include "shell/shell_context.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <memory>

using namespace ShellPlanDialogs;

namespace {

// These are the entries of the "Gewerk" field, in this order. A discipline from the file name is
// looked up here with indexOf, so only an exact spelling is preselected; the first entry stands in
// for one that is not found.
const QStringList importDisciplines = {
    QStringLiteral("Architektur"), QStringLiteral("Tragwerk"), QStringLiteral("Elektro"),     QStringLiteral("Sanitär"),
    QStringLiteral("Heizung"),     QStringLiteral("Lüftung"),  QStringLiteral("Haustechnik"), QStringLiteral("Fassade"),
    QStringLiteral("Ausbau"),      QStringLiteral("Umgebung"), QStringLiteral("Sonstige")};

// One constant serves showSnack and both hideSnack calls of the folder scan, so the text that is
// taken down stays the same as the text that was put up.
const QString readingFolder = QStringLiteral("Planordner wird gelesen …");

// The parser answers "0" when it finds no revision; a name that speaks of one (also inside a
// word, as in "Windfang") keeps it, others start at "A".
QString startingRevision(const PlanFileInfo& info, const QString& fileName)
{
    // A revision other than "0" was really read from the name and wins over the word search below.
    if (info.revision != QLatin1String("0"))
        return info.revision;
    // Each hit gives the same result, so the order of the words does not matter. "Plan_Rev0.pdf"
    // contains REV and keeps "0"; "Grundriss.pdf" contains none of the four and goes on to "A".
    for (const char* word : {"REV", "INDEX", "IDX", "IND"})
        if (fileName.contains(QLatin1String(word), Qt::CaseInsensitive))
            return info.revision;
    return QStringLiteral("A");
}

// The level of the building that the file name names ("EG" when it names none), else the
// building's first level.
std::optional<QString> levelMatching(const BuildingInfo* building, const PlanFileInfo& info)
{
    // Without a building or without levels there is nothing to preselect. The empty result makes
    // showChoices show the note row and makes missing() ask for "Geschoss".
    if (!building || building->levels.isEmpty())
        return std::nullopt;
    // Both sides of the comparison go through normalizeName, so differences in spelling that it
    // evens out do not prevent a match.
    const QString target = PlanFileName::normalizeName(info.level.isEmpty() ? QStringLiteral("EG") : info.level);
    // Code and name count equally and the first level that fits wins. If the file name says "3.OG"
    // and the building has just "UG" and "EG", the loop finds nothing and the caller gets "UG",
    // the first in the list.
    for (const LevelInfo& level : building->levels)
        if (PlanFileName::normalizeName(level.code) == target || PlanFileName::normalizeName(level.name) == target)
            return level.id;
    return building->levels.first().id;
}

// The result points into the given structure and is valid only as long as that structure lives. A
// caller that passes the temporary from PdfImport::structure() must use the pointer within the
// same expression. An empty or unknown id gives null.
const BuildingInfo* buildingIn(const ProjectStructure& structure, const std::optional<QString>& id)
{
    for (const BuildingInfo& building : structure.buildings)
        if (id && building.id == *id)
            return &building;
    return nullptr;
}

// What the dialog "Plan importieren" of one file holds while it is open.
struct PdfImport {
    // The dialog can outlast the shell, so this guard is tested before the shell is used in
    // structure() and in the handlers that run when a dialog finishes.
    ShellGuard shell;
    // Set when the dialog opens, so the import stays with that project even if another one becomes
    // active while the dialog is open.
    QString projectId;
    QString fileName;
    QString filePath;
    // Parsed once from the file name. It supplies the proposed field values, the level to look for
    // after each change of building, and the plan type, which has no field in the dialog.
    PlanFileInfo info;
    // This id and levelId hold the actual choice; the two combo boxes are refilled from them by
    // showChoices. Code that changes the choice sets the ids first and then calls showChoices.
    std::optional<QString> buildingId;
    std::optional<QString> levelId;

    ZarnDialogFrame frame;
    QLineEdit* number = nullptr;
    QLineEdit* revision = nullptr;
    QLineEdit* title = nullptr;
    QLineEdit* date = nullptr;
    QComboBox* discipline = nullptr;
    QComboBox* building = nullptr;
    QComboBox* level = nullptr;
    QWidget* noteRow = nullptr;
    QLabel* note = nullptr;
    // Set by the confirm button once missing() has found nothing. The finished handler reads it to
    // tell an import from a cancelled dialog.
    bool accepted = false;

    // Read live: "Geschoss anlegen" adds to it while the dialog is open.
    ProjectStructure structure() const
    {
        // With the shell gone an empty structure is returned, so callers can go through the
        // buildings without a check of their own.
        return shell ? shell->workspace().structureFor(projectId) : ProjectStructure(projectId);
    }

    // Rebuilds both combo boxes from the current structure and the two ids, then sets the note. It
    // runs at the start, after each choice and after addStructure, so it must not change the ids
    // itself.
    void showChoices() const
    {
        // A local copy is needed because the building pointer used for the levels below points
        // into it.
        const ProjectStructure s = structure();
        {
            // Clearing and filling a combo box moves its current index. Unblocked, the first
            // addItem would select entry 0, and the change handler would overwrite buildingId and
            // call this method again in the middle of the refill.
            const QSignalBlocker block(building);
            building->clear();
            for (const BuildingInfo& b : s.buildings)
                building->addItem(b.name, b.id);
            // findData gives -1 for an id that is not in the list, which leaves the box without a
            // selection, just as for an empty id.
            building->setCurrentIndex(buildingId ? building->findData(*buildingId) : -1);
        }
        {
            // The same block as above, here to keep the refill from overwriting levelId.
            const QSignalBlocker block(level);
            level->clear();
            // Just the levels of the chosen building are offered; without a building the box stays
            // empty.
            if (const BuildingInfo* chosen = buildingIn(s, buildingId))
                for (const LevelInfo& l : chosen->levels)
                    level->addItem(l.name, l.id);
            level->setCurrentIndex(levelId ? level->findData(*levelId) : -1);
        }
        note->setText(s.buildings.isEmpty() ? QStringLiteral("Das Projekt hat noch kein Haus und kein Geschoss.")
                                            : QStringLiteral("Für dieses Haus gibt es noch kein Geschoss."));
        // A building with levels always gets one preselected by levelMatching, so the row with
        // "Geschoss anlegen" appears when there is no building or the chosen one has no level.
        noteRow->setVisible(!levelId);
    }

    // "Bitte noch ausfüllen: …" for what is missing, or nothing.
    QString missing() const
    {
        // Text fields count as missing when they hold nothing but spaces. With an empty title and
        // no level the result is "Bitte noch ausfüllen: Bezeichnung, Geschoss." Date and
        // discipline are not checked, so an import can go ahead with an empty date.
        QStringList items;
        if (number->text().trimmed().isEmpty())
            items << QStringLiteral("Plan-Nr.");
        if (title->text().trimmed().isEmpty())
            items << QStringLiteral("Bezeichnung");
        if (revision->text().trimmed().isEmpty())
            items << QStringLiteral("Revision");
        if (!buildingId)
            items << QStringLiteral("Gebäude / Objekt");
        if (!levelId)
            items << QStringLiteral("Geschoss");
        if (items.isEmpty())
            return {};
        return QStringLiteral("Bitte noch ausfüllen: ") + items.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
};

// The colour is written into the style sheet as text when the label is made. The object name is
// the key by which the label can be found later.
QLabel* muted(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
    return label;
}

// The small dialog of "Geschoss anlegen": a first building "Gebäude" when the project has none,
// then the typed level, both chosen and saved at once (they stay when the import is cancelled).
void addStructure(const std::shared_ptr<PdfImport>& import)
{
    // Decides the title and the explaining text of this dialog. Whether a building is really added
    // is tested again when the dialog finishes.
    const bool noBuilding = import->structure().buildings.isEmpty();
    const ZarnDialogFrame d = ZarnDialogFrame::make(
        import->frame.dialog, QStringLiteral("plan.import.newLevel.dialog"), QStringLiteral("add"),
        zarn().accent.toQColor(),
        noBuilding ? QStringLiteral("Haus und Geschoss anlegen") : QStringLiteral("Geschoss anlegen"), 420);
    if (noBuilding)
        d.addText(QStringLiteral("Das Projekt hat noch kein Haus. Es wird „Gebäude“ angelegt, umbenennen geht später "
                                 "unter Struktur."),
                  QStringLiteral("plan.import.newLevel.text"), QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    QLineEdit* name = ZarnForm::lineField(QStringLiteral("plan.import.newLevel.name"),
                                          import->info.level.isEmpty() ? QStringLiteral("EG") : import->info.level,
                                          QStringLiteral("z. B. EG, 1.OG, DG"), d.dialog);
    d.content->addWidget(ZarnForm::labelled(QStringLiteral("Geschoss"), name, d.dialog));
    QPushButton* create = addCancelAndMain(d, QStringLiteral("plan.import.newLevel"), QStringLiteral("Anlegen"),
                                           QStringLiteral("plan.import.newLevel.create"), QStringLiteral("add"));
    // Carries the typed name from the button to the finished handler. It stays empty when the
    // dialog is closed any other way, so an empty string means that nothing is to be created.
    auto entered = std::make_shared<QString>();
    // A name of nothing but spaces is trimmed to an empty one. The dialog then closes, but the
    // handler below treats it like a cancel.
    QObject::connect(create, &QPushButton::clicked, d.dialog, [d, name, entered] {
        *entered = name->text().trimmed();
        d.dialog->accept();
    });
    // The dialog of the import is the context object, so the connection ends with it and the
    // handler does not touch fields that have gone.
    QObject::connect(d.dialog, &QDialog::finished, import->frame.dialog, [import, entered] {
        if (entered->isEmpty() || !import->shell || !import->shell->shown())
            return;
        ShellContext& context = *import->shell;
        // This is a copy. The changes below take effect in the workspace with setStructure.
        ProjectStructure structure = import->structure();
        std::optional<QString> buildingId = import->buildingId;
        // Also true when buildingId holds an id that the structure no longer contains, so the
        // level always has a building to go into.
        if (!buildingIn(structure, buildingId)) {
            const QString id = QStringLiteral("building-") + QString::number(ZarnIdFactory::uniqueMicros());
            structure.buildings.append(BuildingInfo(id, QStringLiteral("Gebäude"), QStringLiteral("Gebäude")));
            buildingId = id;
        }
        const QString id = QStringLiteral("level-") + QString::number(ZarnIdFactory::uniqueMicros());
        // A building appended just above is found here by its new id as well, so both cases share
        // this loop. The typed name serves as code and as name of the level, which lets
        // levelMatching find it by either.
        for (BuildingInfo& building : structure.buildings)
            if (building.id == *buildingId)
                building.levels.append(LevelInfo(id, *entered, *entered));
        // Has to come before showChoices, which reads the structure from the workspace again. In
        // the other order the new ids would not be found and both boxes would show no selection.
        context.workspace().setStructure(structure);
        import->buildingId = buildingId;
        import->levelId = id;
        import->frame.showError({});
        import->showChoices();
        context.workspace().save();
    });
    // The text is selected after opening, so typing replaces the proposed level at once.
    d.open();
    name->setFocus();
    name->selectAll();
}

// Stores the decision and tells it after the save; a rule the workspace applies is told instead.
void store(ShellContext& context, const PlanPdfDecision& decision, const Done& done)
{
    // Filled by apply and shown after the save. If apply throws, the failure is reported, nothing
    // is saved here, and done is still passed to finish so that a series of files goes on.
    QString message;
    try {
        message = PlanImport::apply(context.workspace(), decision);
    } catch (...) {
        ZarnFailure::report(QStringLiteral("Plan importieren"), std::current_exception(), context.failureSink());
        finish(done);
        return;
    }
    saveThenTell(context, message, done);
}

// After the dialog said yes: a new plan, or after asking a new revision of the plan of that number.
void decide(const std::shared_ptr<PdfImport>& import, const Done& done)
{
    // The finished handler of the import dialog has tested the guard just before this call, so it
    // can be dereferenced here without another test.
    ShellContext& context = *import->shell;
    PlanPdfImport values;
    values.projectId = import->projectId;
    values.fileName = import->fileName;
    values.filePath = import->filePath;
    // The values are read from the widgets themselves. This function therefore has to run while
    // the dialog still exists, straight from its finished handler.
    values.number = import->number->text();
    values.title = import->title->text();
    values.revision = import->revision->text();
    values.date = import->date->text();
    values.discipline = import->discipline->currentText();
    values.planType = import->info.planType;
    values.buildingId = import->buildingId;
    values.levelId = import->levelId;
    const PlanPdfDecision decision = PlanImport::decide(context.workspace(), values);
    // A refusal and a new plan end here. A new revision leaves the switch, because the user has to
    // agree before the current revision of an existing plan is replaced.
    switch (decision.outcome) {
    case PlanPdfDecision::Outcome::refused:
        context.showSnack(decision.message);
        finish(done);
        return;
    case PlanPdfDecision::Outcome::newPlan:
        store(context, decision, done);
        return;
    case PlanPdfDecision::Outcome::newRevision:
        break;
    }

    // A reference into the local decision, good for building the text below. The finished handler
    // can run after this function has returned, so it captures a copy of the decision instead.
    const QString& number = decision.plan.number;
    const ZarnDialogFrame d = planDialog(context, QStringLiteral("plan.import.newRevision"),
                                         QStringLiteral("Neue Revision erkannt"), QStringLiteral("upload_file"), 520);
    d.addText(number + QStringLiteral(" ist im Projekt bereits vorhanden.\n\nSoll ") + import->fileName +
                  QStringLiteral(" als Revision ") + decision.revision.revision +
                  QStringLiteral(" angelegt und zur aktuellen Revision gemacht werden?"),
              QStringLiteral("plan.import.newRevision.text"));
    QPushButton* create =
        addCancelAndMain(d, QStringLiteral("plan.import.newRevision"), QStringLiteral("Neue Revision anlegen"),
                         QStringLiteral("plan.import.newRevision.create"), QStringLiteral("add"));
    // Starts as false and is set by the main button alone, so closing the dialog in any other way
    // means no.
    auto confirmed = std::make_shared<bool>(false);
    QObject::connect(create, &QPushButton::clicked, d.dialog, [d, confirmed] {
        *confirmed = true;
        d.dialog->accept();
    });
    const ShellGuard guard(context);
    // The plan is looked up again because it may have been removed while the question was open. In
    // that case, as after a no, nothing is stored and done goes to finish.
    QObject::connect(d.dialog, &QDialog::finished, d.dialog, [guard, confirmed, decision, done] {
        if (!*confirmed || !guard || !guard->shown() ||
            !ShellPlans::findPlan(*guard, decision.plan.projectId, decision.plan.planId)) {
            finish(done);
            return;
        }
        store(*guard, decision, done);
    });
    d.open();
}

// Imports the picked files from `index` on, each after the one before has ended.
void importFrom(const ShellGuard& guard, const QStringList& paths, qsizetype index, const Done& done)
{
    // Blank entries are skipped in the loop rather than by another call. With the paths "",
    // "a.pdf" and index 0, the index moves to 1 and "a.pdf" is imported.
    while (index < paths.size() && paths.at(index).trimmed().isEmpty())
        ++index;
    // The one end of the series: the list is used up, or the shell has gone or is no longer shown.
    // An empty list ends here at once, so done is also reached when no file was picked.
    if (index >= paths.size() || !guard || !guard->shown()) {
        finish(done);
        return;
    }
    const QString path = paths.at(index);
    // The callback carries copies of the list and the guard, since the import goes on after this
    // function has returned. A cancelled file leads to the callback as well, so cancelling one
    // dialog skips that file and not the rest.
    ShellPlans::importPlanPdf(*guard, QFileInfo(path).fileName(), path,
                              [guard, paths, index, done] { importFrom(guard, paths, index + 1, done); });
}

} // namespace

void ShellPlans::showPlanUploadDialog(ShellContext& context, std::function<void()> done)
{
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.fileType = QStringLiteral("PDF-Dateien");
    request.parent = context.dialogParent();
    // Taken before the picker opens, so that importFrom can tell afterwards whether the shell is
    // still there.
    const ShellGuard guard(context);
    const std::optional<QStringList> picked = FileDialogService::instance()->pickFiles(request);
    // A pick without a local path is passed over.
    importFrom(guard, picked.value_or(QStringList()), 0, done);
}

void ShellPlans::importPlanPdf(ShellContext& context, const QString& fileName, const QString& filePath,
                               std::function<void()> done)
{
    // Shared because the dialog opens without waiting: this function returns while the handlers
    // still need the state.
    auto import = std::make_shared<PdfImport>();
    import->shell = ShellGuard(context);
    import->projectId = context.workspace().activeProjectId();
    import->fileName = fileName;
    import->filePath = filePath;
    import->info = PlanFileName::parse(fileName);
    // The first building is proposed together with its matching level. A project without buildings
    // leaves both ids empty, and the note row offers to create them.
    const ProjectStructure structure = structureOf(context, import->projectId);
    if (!structure.buildings.isEmpty()) {
        import->buildingId = structure.buildings.first().id;
        import->levelId = levelMatching(&structure.buildings.first(), import->info);
    }

    const ZarnDialogFrame d = planDialog(context, QStringLiteral("plan.import"), QStringLiteral("Plan importieren"),
                                         QStringLiteral("upload_file"), 640);
    import->frame = d;
    d.addText(fileName, QStringLiteral("plan.import.file"),
              QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));

    import->number = ZarnForm::lineField(QStringLiteral("plan.import.number"), import->info.number, {}, d.dialog);
    import->revision = ZarnForm::lineField(QStringLiteral("plan.import.revision"),
                                           startingRevision(import->info, fileName), {}, d.dialog);
    d.content->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Plan-Nr. *"), import->number, d.dialog), 2},
                           {ZarnForm::labelled(QStringLiteral("Revision / Index *"), import->revision, d.dialog), 1}}));
    import->title = ZarnForm::lineField(QStringLiteral("plan.import.title"), import->info.title, {}, d.dialog);
    d.content->addWidget(ZarnForm::labelled(QStringLiteral("Planbezeichnung *"), import->title, d.dialog));

    // indexOf gives -1 for a discipline that is not in the list, which becomes entry 0,
    // "Architektur". The field thus always has a selection, which is why missing() does not ask
    // for it.
    const qsizetype known = importDisciplines.indexOf(import->info.discipline);
    import->discipline = ZarnForm::choiceField(QStringLiteral("plan.import.discipline"), importDisciplines,
                                               known < 0 ? 0 : int(known), d.dialog);
    import->building = ZarnForm::choiceField(QStringLiteral("plan.import.building"), {}, -1, d.dialog);
    import->level = ZarnForm::choiceField(QStringLiteral("plan.import.level"), {}, -1, d.dialog);
    for (QComboBox* combo : {import->building, import->level}) {
        // Long names are cut with an ellipsis instead of widening the dialog.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
    }
    d.content->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Gewerk"), import->discipline, d.dialog), 1},
                           {ZarnForm::labelled(QStringLiteral("Gebäude / Objekt *"), import->building, d.dialog), 1},
                           {ZarnForm::labelled(QStringLiteral("Geschoss *"), import->level, d.dialog), 1}}));

    import->noteRow = new QWidget(d.dialog);
    auto* noteLine = new QHBoxLayout(import->noteRow);
    noteLine->setContentsMargins(0, 0, 0, 0);
    import->note = muted({}, QStringLiteral("plan.import.levelNote"), import->noteRow);
    noteLine->addWidget(import->note, 1);
    QPushButton* addLevel = ZarnForm::button(QStringLiteral("plan.import.addLevel"), QStringLiteral("Geschoss anlegen"),
                                             QStringLiteral("text"), QStringLiteral("add"), import->noteRow);
    noteLine->addWidget(addLevel);
    d.content->addWidget(import->noteRow);

    import->date =
        ZarnForm::lineField(QStringLiteral("plan.import.date"), ZarnFormat::date(ZarnClock::nowLocal()), {}, d.dialog);
    d.content->addWidget(ZarnForm::labelled(QStringLiteral("Plandatum / Stand"), import->date, d.dialog));
    d.content->addWidget(muted(QStringLiteral("ZARNOVA prüft über die Plan-Nr., ob bereits ein Plan im aktiven Projekt "
                                              "vorhanden ist. In diesem Fall wird die PDF als neue Revision angelegt."),
                               QStringLiteral("plan.import.hint"), d.dialog));
    QPushButton* confirm = addCancelAndMain(d, QStringLiteral("plan.import"), QStringLiteral("Importieren"),
                                            QStringLiteral("plan.import.confirm"), QStringLiteral("upload_file"));
    import->showChoices();

    // The shared state is held by the dialog's connections and goes with the dialog.
    QObject::connect(import->building, &QComboBox::currentIndexChanged, d.dialog, [import] {
        import->buildingId = chosenId(import->building);
        import->levelId = levelMatching(buildingIn(import->structure(), import->buildingId), import->info);
        import->showChoices();
    });
    // Picking a level changes levelId alone. The handler for the building, in contrast, works out
    // the level anew, so that levelId does not keep pointing to a level of the building chosen
    // before.
    QObject::connect(import->level, &QComboBox::currentIndexChanged, d.dialog, [import] {
        import->levelId = chosenId(import->level);
        import->showChoices();
    });
    QObject::connect(addLevel, &QPushButton::clicked, d.dialog, [import] { addStructure(import); });
    // showError is called before the test, so an empty result also clears the message of an
    // earlier try. With something missing the dialog stays open and keeps its input.
    QObject::connect(confirm, &QPushButton::clicked, d.dialog, [import] {
        const QString error = import->missing();
        import->frame.showError(error);
        if (!error.isEmpty())
            return;
        import->accepted = true;
        import->frame.dialog->accept();
    });
    // finished comes after accepting and after cancelling alike, so each way out passes done on
    // exactly once: to finish here, or to decide.
    QObject::connect(d.dialog, &QDialog::finished, d.dialog, [import, done] {
        if (!import->accepted || !import->shell || !import->shell->shown()) {
            finish(done);
            return;
        }
        decide(import, done);
    });
    d.open();
    import->number->setFocus();
}

// Changes the workspace without saving here; importPlanFolder follows it with saveThenTell.
PlanImportCounts ShellPlans::applyPlanImport(ShellContext& context, const QString& projectId,
                                             const std::vector<PlanImportCandidate>& candidates, bool createStructure)
{
    return PlanImport::apply(context.workspace(), projectId, candidates, createStructure);
}

void ShellPlans::importPlanFolder(ShellContext& context, const std::optional<QString>& root, std::function<void()> done)
{
    const ShellGuard guard(context);
    std::optional<QString> folder = root;
    // A given root skips the picker. A cancelled picker leaves the folder empty, which ends the
    // import below.
    if (!folder) {
        FileDialogRequest request;
        request.title = QStringLiteral("Planordner wählen (mit Unterordnern)");
        request.parent = context.dialogParent();
        folder = FileDialogService::instance()->getDirectoryPath(request);
    }
    // The guard is tested again because the shell may have gone while the picker was open.
    if (!folder || folder->trimmed().isEmpty() || !guard || !guard->shown()) {
        finish(done);
        return;
    }

    // Fixed now: a project switch while the scan runs does not move the import elsewhere.
    const QString projectId = context.workspace().activeProjectId();
    // Collected before the task starts, so that the scan works on copies of the path and the known
    // revisions and does not need the workspace.
    const PlanFolderScan::ExistingPlanRevisions known =
        PlanImport::existingRevisions(context.workspace().plans(), projectId);

    context.showSnack(readingFolder, 30000);
    // Shared because the result handler reads it after this function has returned. The time logged
    // runs from here to the start of that handler, not just over the scan itself.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const QString path = *folder;
    // The two handlers are for success and failure. Both take down the reading message first and
    // pass done on, whatever the outcome.
    ZarnTask::run(
        context.lifetime(), [path, known] { return PlanFolderScan::scan(path, known); },
        [guard, path, projectId, timer, done](std::vector<PlanImportCandidate> candidates) mutable {
            ShellContext& s = *guard;
            s.hideSnack(readingFolder);
            ErrorLog::info(QStringLiteral("Planimport: %1 PDFs in %2 ms gelesen (%3)")
                               .arg(candidates.size())
                               .arg(timer->elapsed())
                               .arg(path));
            // The reading message is already gone and the log entry written at this point; a shell
            // that is not shown gets no dialog.
            if (!s.shown()) {
                finish(done);
                return;
            }
            if (candidates.empty()) {
                s.showSnack(QStringLiteral("In diesem Ordner wurden keine PDF-Pläne gefunden."));
                finish(done);
                return;
            }
            const std::optional<PlanImportSelection> chosen = showPlanImportDialog(s.dialogParent(), candidates, path);
            // The guard is tested again because the shell may have gone while the dialog was open.
            // From here on the code uses the guard and no longer the reference taken at the start.
            if (!chosen || !guard || !guard->shown()) {
                finish(done);
                return;
            }
            // Takes the candidates as the dialog returned them, not the scanned list, and the
            // project fixed before the scan.
            const PlanImportCounts counts =
                applyPlanImport(*guard, projectId, chosen->candidates, chosen->createStructure);
            const QString message = QStringLiteral("%1 Pläne und %2 neue Revisionen importiert.")
                                        .arg(counts.newPlans)
                                        .arg(counts.newRevisions);
            ErrorLog::info(QStringLiteral("Planimport: %1 neue Pläne, %2 neue Revisionen")
                               .arg(counts.newPlans)
                               .arg(counts.newRevisions));
            saveThenTell(*guard, message, done);
        },
        [guard, done](std::exception_ptr error) {
            // A failed scan leaves the workspace as it was, so there is nothing to save and just
            // the error is shown.
            guard->hideSnack(readingFolder);
            if (guard->shown())
                guard->showSnack(QStringLiteral("Ordner konnte nicht gelesen werden: ") + ZarnFailure::message(error));
            finish(done);
        });
}
