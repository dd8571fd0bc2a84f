// Plan import: file names, plan and project folder scans, places and project names, the import
// dialog on a scanned folder, and a folder imported into the stored workspace.
#include "probe_theme.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/plans/plan_folder_scan.h"
#include "core/plans/plan_import.h"
#include "core/projects/project_folder_scan.h"
#include "core/theme/zarn_theme.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_error.h"
#include "shell/plans/plan_import_dialog.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <iterator>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// Shared by the candidate output and parse-name, so a name parsed alone and a name met in a scan
// print the same keys and can be compared directly.
ordered_json infoJson(const PlanFileInfo& info)
{
    return {{"number", str(info.number)},         {"title", str(info.title)},       {"revision", str(info.revision)},
            {"discipline", str(info.discipline)}, {"planType", str(info.planType)}, {"house", str(info.house)},
            {"level", str(info.level)},           {"status", str(info.status)}};
}

// These words are part of the printed JSON, so changing one changes the output for whoever reads
// it. The switch has no default, which lets compilers warn when a new action has no case; the
// empty string is reached only by a value without one.
const char* actionName(PlanImportAction action)
{
    switch (action) {
    case PlanImportAction::newPlan:
        return "newPlan";
    case PlanImportAction::newRevision:
        return "newRevision";
    case PlanImportAction::existing:
        return "existing";
    case PlanImportAction::duplicate:
        return "duplicate";
    case PlanImportAction::unreadable:
        return "unreadable";
    }
    return "";
}

ordered_json candidateJson(const PlanImportCandidate& c)
{
    // The time is printed in UTC, so the same file gives the same text in every time zone. An
    // empty problem becomes null, which sets "no problem" apart from a message.
    return {{"path", str(c.path)},
            {"fileName", str(c.fileName)},
            {"folder", str(c.folder)},
            {"info", infoJson(c.info)},
            {"modified", str(c.modified.toUTC().toString(Qt::ISODate))},
            {"size", c.size},
            {"action", actionName(c.action)},
            {"selected", c.selected},
            {"problem", c.problem.isEmpty() ? ordered_json(nullptr) : str(c.problem)}};
}

// "--known 'K 200:A,B;X 1:0'": the project's plan numbers with their revision labels.
PlanFolderScan::ExistingRevisions knownPlans(const std::optional<QString>& option)
{
    // Worked through on 'K 200:A,B;X 1:0': the split at ';' gives two plans, stored as "k 200"
    // with the labels A and B, and "x 1" with the label 0. Without the option the map stays empty
    // and every plan is unknown.
    QHash<QString, QStringList> plans;
    for (const QString& plan : option.value_or(QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = plan.indexOf(QLatin1Char(':'));
        // Keys are trimmed and put in lower case, so the scan must ask with keys in that form. An
        // entry without a colon is taken whole as the number and gets an empty label list: "X 1"
        // is a known plan with no revisions. If a number is given twice, the later entry replaces
        // the earlier one.
        plans.insert(plan.left(colon < 0 ? plan.size() : colon).trimmed().toLower(),
                     colon < 0 ? QStringList() : plan.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    // The map is captured by value because the returned function outlives this call. No value
    // means the plan is unknown, while an empty list means it is known without revisions; the two
    // must not be merged.
    return [plans](const QString& key) -> std::optional<QStringList> {
        const auto it = plans.constFind(key);
        return it == plans.constEnd() ? std::nullopt : std::optional<QStringList>(*it);
    };
}

// Parses the name as text only; nothing here opens a file, so the name need not belong to one.
// Without --folder the parser gets an empty folder text.
ordered_json parseName(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("folder")});
    const QString name = args.positional(0, QStringLiteral("<name>"));
    const QString folder = args.option(QStringLiteral("folder")).value_or(QString());
    return {{"name", str(name)}, {"folder", str(folder)}, {"info", infoJson(PlanFileName::parse(name, folder))}};
}

// Lists what a scan proposes and changes nothing. Known plans come from --known alone and not from
// the stored workspace, unlike in importFolder, so cases can be tried without a project.
ordered_json scanFolder(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("known")});
    const QString root = args.positional(0, QStringLiteral("<dir>"));
    ordered_json list = ordered_json::array();
    for (const PlanImportCandidate& c : PlanFolderScan::scan(root, knownPlans(args.option(QStringLiteral("known")))))
        list.push_back(candidateJson(c));
    return {{"root", str(root)}, {"count", list.size()}, {"candidates", list}};
}

// Used for both the full model list and the newest models, so an entry can be found again in the
// other list by its path or key.
ordered_json modelJson(const FolderModel& m)
{
    return {{"path", str(m.path)},
            {"fileName", str(m.fileName())},
            {"building", str(m.building)},
            {"discipline", str(m.discipline)},
            {"date", str(m.date.toString(Qt::ISODate))},
            {"datedByName", m.datedByName},
            {"size", m.size},
            {"key", str(m.key())}};
}

ordered_json scanProject(const QStringList& arguments)
{
    const QString root = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<dir>"));
    const ProjectFolderContent content = ProjectFolderScan::scan(root);
    ordered_json models = ordered_json::array();
    for (const FolderModel& m : content.models)
        models.push_back(modelJson(m));
    // The newest models and the buildings are derived from the content already scanned, so the
    // folder is walked by one scan call and all lists describe the same state.
    ordered_json newest = ordered_json::array();
    for (const FolderModel& m : content.newestModels())
        newest.push_back(modelJson(m));
    ordered_json buildings = ordered_json::array();
    for (const QString& b : content.buildings())
        buildings.push_back(str(b));
    // Name and place are taken from the last part of the path only: "/data/Haus A" gives "Haus A".
    // With a slash at the end QFileInfo returns an empty name, so the folder has to be given
    // without one.
    const QString folderName = QFileInfo(root).fileName();
    const std::optional<FolderLocation> place = ProjectFolderScan::location(folderName);
    return {{"root", str(content.root)},
            {"pdfCount", content.pdfCount},
            {"dwgCount", content.dwgCount},
            {"dxfCount", content.dxfCount},
            {"models", models},
            {"buildings", buildings},
            {"newestModels", newest},
            {"projectName", str(ProjectFolderScan::projectName(folderName))},
            {"location", place ? ordered_json(str(place->label())) : ordered_json(nullptr)}};
}

// A text in which no place is found is a normal answer with a null location, not an error.
ordered_json location(const QStringList& arguments)
{
    const QString text = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<text>"));
    const std::optional<FolderLocation> found = ProjectFolderScan::location(text);
    if (!found)
        return {{"text", str(text)}, {"location", nullptr}};
    return {
        {"text", str(text)},
        {"location", {{"place", str(found->place)}, {"country", str(found->country)}, {"label", str(found->label())}}}};
}

// Applies the same projectName rule as scan-project, but to any text, so a folder name can be
// tried without the folder.
ordered_json projectName(const QStringList& arguments)
{
    const QString text = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<text>"));
    return {{"text", str(text)}, {"projectName", str(ProjectFolderScan::projectName(text))}};
}

// Shows the dialog on the scan and prints what was chosen; with --grab the dialog is saved as a
// PNG once it is drawn and then closed unanswered.
ordered_json importDialog(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("known"), QStringLiteral("grab"), QStringLiteral("width")},
                            {QStringLiteral("dark")});
    const QString root = args.positional(0, QStringLiteral("<dir>"));
    // Widgets need a QApplication. The cast also fails for a plain QCoreApplication, so the
    // command stops with a message here, before Qt would abort on the first widget.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw ZarnError(QStringLiteral("Der Dialog braucht eine Anwendung mit Fenstern."));
    // The theme is set before the dialog exists, so the dialog is built with the chosen colours
    // from the start.
    probeApplyTheme(args.flag(QStringLiteral("dark")));
    std::vector<PlanImportCandidate> candidates =
        PlanFolderScan::scan(root, knownPlans(args.option(QStringLiteral("known"))));
    if (const std::optional<QString> grab = args.option(QStringLiteral("grab"))) {
        const int width = args.option(QStringLiteral("width")).value_or(QStringLiteral("1240")).toInt();
        // The timer has to be set before the dialog is opened, because the call below returns only
        // with the answer. It fires 400 ms later inside the dialog's own event handling. The
        // lambda copies path and width, so it does not depend on this block still being alive.
        QTimer::singleShot(400, [grab, width] {
            // The dialog is created inside showPlanImportDialog and not handed out, so it is
            // looked for among the top-level windows. The type and visibility checks keep other
            // windows out of the picture.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<PlanImportDialog*>(w); dialog && dialog->isVisible()) {
                    // Only the width is set; the height stays as the dialog chose it. Without
                    // --width it is 1240, and a text that is no number becomes 0 through toInt,
                    // leaving the dialog's own minimum to decide.
                    dialog->resize(width, dialog->height());
                    // Lets the events caused by the new width be handled before the picture is
                    // taken, so the grab shows the settled layout.
                    QCoreApplication::processEvents();
                    dialog->grab().save(*grab);
                    dialog->reject();
                }
        });
    }
    const std::optional<PlanImportSelection> chosen = showPlanImportDialog(nullptr, candidates, root);
    // A dialog closed without an answer gives a null selection. That differs from a confirmed
    // dialog with nothing chosen, which prints a count of 0 and an empty list.
    if (!chosen)
        return {{"root", str(root)}, {"selection", nullptr}};
    ordered_json list = ordered_json::array();
    for (const PlanImportCandidate& c : chosen->candidates)
        list.push_back(candidateJson(c));
    return {
        {"root", str(root)},
        {"selection", {{"createStructure", chosen->createStructure}, {"count", list.size()}, {"candidates", list}}}};
}

// Lists the revisions in the order the plan holds them, older ones included, so the output shows
// which one is marked as current after an import.
ordered_json revisionsJson(const ProjectPlan& plan)
{
    ordered_json list = ordered_json::array();
    for (const PlanRevision& r : plan.revisions)
        list.push_back({{"id", str(r.id)},
                        {"revision", str(r.revision)},
                        {"date", str(r.date)},
                        {"status", str(r.status)},
                        {"isCurrent", r.isCurrent},
                        {"fileName", str(r.fileName)}});
    return list;
}

// The folder import without its dialogs: the scan's proposal is taken as it stands, applied to the
// stored workspace and saved as the shell saves.
ordered_json importFolder(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("no-structure")});
    const QString root = args.positional(0, QStringLiteral("<dir>"));
    // The project has to be named; there is no fallback to an active one, since this command
    // writes into the stored workspace.
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QString file = ZarnovaShellState::workspaceFile();
    ShellWorkspace workspace = loadProbeWorkspace(file);
    probeProject(workspace, projectId);

    std::vector<PlanImportCandidate> found;
    // The scan error is passed on with a German lead-in that says which step failed. This happens
    // before anything is applied or stored, so a folder that can't be read leaves the workspace
    // file as it was.
    try {
        // The revisions to compare with come from the project's own plans in the workspace, in
        // place of the --known list of scan-folder.
        found = PlanFolderScan::scan(root, PlanImport::existingRevisions(workspace.plans, projectId));
    } catch (const ZarnError& error) {
        throw ZarnError(QStringLiteral("Ordner konnte nicht gelesen werden: ") + error.message());
    }
    std::vector<PlanImportCandidate> chosen;
    // Keeps the candidates the scan itself marked as selected, in scan order. found stays whole,
    // because its size is reported next to the number chosen.
    std::copy_if(found.begin(), found.end(), std::back_inserter(chosen),
                 [](const PlanImportCandidate& c) { return c.selected; });
    // The flag is negated: structure is created unless --no-structure is given. apply works on the
    // loaded workspace's plans and structures, so both changes exist only in memory until the
    // store call that follows.
    const PlanImportCounts counts = PlanImport::apply(workspace.plans, workspace.projectStructures, projectId, chosen,
                                                      !args.flag(QStringLiteral("no-structure")));
    storeProbeWorkspace(workspace, file);

    // Plans are matched by planCode on both sides and not by the raw number, so the spelling in
    // the file name and the one in the workspace are compared in the same form. The set also folds
    // several revisions of one plan into one entry.
    QSet<QString> imported;
    for (const PlanImportCandidate& c : chosen)
        imported.insert(PlanImport::planCode(c.info.number));
    // Reports the whole plan as it stands after the import, with revisions that were there before,
    // and not just what this run added.
    ordered_json plans = ordered_json::array();
    for (const ProjectPlan& plan : workspace.plans)
        if (plan.projectId == projectId && imported.contains(PlanImport::planCode(plan.number)))
            plans.push_back({{"number", str(plan.number)},
                             {"planId", str(plan.planId)},
                             {"title", str(plan.title)},
                             {"planStatus", str(plan.planStatus)},
                             {"building", str(plan.building)},
                             {"floor", str(plan.floor)},
                             {"revisions", revisionsJson(plan)}});
    // Lists all buildings stored for the project, whether or not this import created them; with
    // --no-structure it therefore shows what was already there.
    ordered_json buildings = ordered_json::array();
    for (const ProjectStructure& structure : workspace.projectStructures)
        if (structure.projectId == projectId)
            for (const BuildingInfo& building : structure.buildings) {
                ordered_json levels = ordered_json::array();
                for (const LevelInfo& level : building.levels)
                    levels.push_back(str(level.name));
                buildings.push_back({{"name", str(building.name)}, {"levels", levels}});
            }
    // The text depends on found and not on chosen: a folder whose PDFs were all left unselected
    // still gets the sentence with the counts. Three new plans and one new revision give "3 Pläne
    // und 1 neue Revisionen importiert."
    const QString snack = found.empty() ? QStringLiteral("In diesem Ordner wurden keine PDF-Pläne gefunden.")
                                        : QStringLiteral("%1 Pläne und %2 neue Revisionen importiert.")
                                              .arg(counts.newPlans)
                                              .arg(counts.newRevisions);
    return {{"project", str(projectId)},   {"root", str(root)},
            {"found", found.size()},       {"chosen", chosen.size()},
            {"newPlans", counts.newPlans}, {"newRevisions", counts.newRevisions},
            {"snack", str(snack)},         {"plans", plans},
            {"buildings", buildings},      {"workspaceFile", str(file)}};
}

} // namespace

QList<ZarnToolCommand> probePlanImportCommands()
{
    // The functions are entered directly as handlers, so each must keep the signature that takes
    // the argument list and returns the JSON to print.
    return {
        {QStringLiteral("parse-name"), QStringLiteral("parse-name <name> [--folder <Ordner>]"),
         QStringLiteral("was ein Plandateiname sagt"), parseName},
        {QStringLiteral("scan-folder"), QStringLiteral("scan-folder <dir> [--known 'Nr:A,B;Nr2:0']"),
         QStringLiteral("die Importkandidaten eines Planordners"), scanFolder},
        {QStringLiteral("scan-project"), QStringLiteral("scan-project <dir>"),
         QStringLiteral("Zeichnungen und Modelle eines Projektordners"), scanProject},
        {QStringLiteral("location"), QStringLiteral("location <text>"), QStringLiteral("Ort und Land aus einem Text"),
         location},
        {QStringLiteral("project-name"), QStringLiteral("project-name <text>"),
         QStringLiteral("der Projektname aus einem Ordnernamen"), projectName},
        {QStringLiteral("import-dialog"),
         QStringLiteral("import-dialog <dir> [--known …] [--dark] [--grab <png> [--width <px>]]"),
         QStringLiteral("zeigt den Importdialog und gibt die Auswahl aus"), importDialog},
        {QStringLiteral("import-folder"), QStringLiteral("import-folder --project <id> [--no-structure] <dir>"),
         QStringLiteral("importiert die vorgeschlagenen PDFs eines Planordners in ein Projekt des Arbeitsbereichs"),
         importFolder},
    };
}
