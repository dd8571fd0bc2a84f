// The workspace the main window loads (APPDATA): changed as the shell changes it, through its save
// to the database and to workspace_v1.json.
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/workspace/workspace_document.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/workspace/workspace_models.h"
#include "shell/plans/shell_plans.h"
#include "shell/zarnova_shell.h"

#include <QFileInfo>
#include <algorithm>

namespace {

using ZarnJson::str;

// The active project as the shell picks it: the one of activeProjectId, else the first.
const ProjectInfo& activeProject(const ShellWorkspace& workspace)
{
    // The fallback calls first(), so the workspace must have at least one project.
    // loadProbeWorkspace sees to that by returning the samples in place of an empty list.
    const auto found = std::find_if(workspace.projects.begin(), workspace.projects.end(),
                                    [&](const ProjectInfo& p) { return p.id == workspace.activeProjectId; });
    return found == workspace.projects.end() ? workspace.projects.first() : *found;
}

// Applies the pairs to the workspace in memory and returns what was set. A bad pair throws even
// after earlier ones were applied, but workspace() stores only after this returns, so either all
// the pairs are saved or none.
ordered_json setPdf(ShellWorkspace& workspace, const QStringList& pairs)
{
    if (pairs.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mindestens eine Zuordnung <Plan-Nr.>[:<Revision>]=<PDF> angeben."));
    const ProjectInfo project = activeProject(workspace);
    ordered_json set = ordered_json::array();
    for (const QString& pair : pairs) {
        // Splits at the first equals sign, so the path may contain more of them: "A-101:B=x=y.pdf"
        // gives the target "A-101:B" and the PDF "x=y.pdf". Without a sign the index is -1, left()
        // returns the whole word, and the empty PDF is refused below.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString target = pair.left(equals);
        const QString number = target.section(QLatin1Char(':'), 0, 0).trimmed();
        // Everything after the first colon is the revision, so "A-101:B:2" means revision "B:2" of
        // plan "A-101". No colon means the current revision, while a colon with nothing after it
        // is refused below as an empty name.
        const std::optional<QString> revisionName = target.contains(QLatin1Char(':'))
                                                        ? std::optional(target.section(QLatin1Char(':'), 1).trimmed())
                                                        : std::nullopt;
        const QString pdf = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        if (number.isEmpty() || pdf.isEmpty() || (revisionName && revisionName->isEmpty()))
            throw ZarnError(QStringLiteral("„%1“ ist keine Zuordnung <Plan-Nr.>[:<Revision>]=<PDF>.").arg(pair));
        // Plan numbers are unique in a project regardless of case.
        const auto plan = std::find_if(workspace.plans.begin(), workspace.plans.end(), [&](const ProjectPlan& p) {
            return p.projectId == project.id && p.number.trimmed().compare(number, Qt::CaseInsensitive) == 0;
        });
        if (plan == workspace.plans.end())
            throw ZarnError(
                QStringLiteral("Im Projekt %1 gibt es keinen Plan mit der Nummer „%2“.").arg(project.number, number));
        // The default when no revision is named. A plan without a current revision is refused
        // here, even if the pair names one.
        int index = ShellPlans::currentRevisionIndex(*plan);
        if (index < 0)
            throw ZarnError(QStringLiteral("Der Plan %1 hat keine Revision.").arg(plan->number));
        if (revisionName) {
            // Revision names are compared like plan numbers, trimmed and regardless of case, so
            // "b" finds "B".
            const auto named = std::find_if(plan->revisions.begin(), plan->revisions.end(), [&](const PlanRevision& r) {
                return r.revision.trimmed().compare(*revisionName, Qt::CaseInsensitive) == 0;
            });
            if (named == plan->revisions.end())
                throw ZarnError(
                    QStringLiteral("Der Plan %1 hat keine Revision „%2“.").arg(plan->number, *revisionName));
            // The iterator's distance from the start is the index, so named and current revisions
            // continue on the same path.
            index = int(named - plan->revisions.begin());
        }
        // A reference into the workspace, not a copy: the assignments below change the plan that
        // is stored later.
        PlanRevision& revision = plan->revisions[index];
        // A relative path is resolved against the current directory before it is stored. The file
        // need not exist: the path is set all the same, and "exists" in the output tells whether a
        // file is there.
        const QFileInfo file(pdf);
        revision.localPath = file.absoluteFilePath();
        revision.fileName = file.fileName();
        set.push_back({{"number", str(plan->number)},
                       {"planId", str(plan->planId)},
                       {"revision", str(revision.revision)},
                       {"localPath", str(*revision.localPath)},
                       {"fileName", str(revision.fileName)},
                       {"exists", file.isFile()}});
    }
    return set;
}

// Loads the workspace, changes it in memory and stores it, in that order. An exception in the
// first two steps leaves the stored workspace as it was.
ordered_json workspace(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    const QString command = args.positional(0, QStringLiteral("<set-pdf>"));
    if (command != QLatin1String("set-pdf"))
        throw ZarnError(QStringLiteral("Unbekannter Befehl: workspace %1").arg(command));
    // The same path is used for loading and storing, and is reported in the result.
    const QString file = ZarnovaShellState::workspaceFile();
    ShellWorkspace stored = loadProbeWorkspace(file);
    // The first positional word is the command itself, so the pairs start at the second.
    const ordered_json set = setPdf(stored, args.positional().mid(1));
    storeProbeWorkspace(stored, file);
    return {{"project", str(activeProject(stored).id)}, {"workspaceFile", str(file)}, {"set", set}};
}

} // namespace

// Gives the stored workspace or, if there is none with projects, the sample projects and plans.
// The result therefore has a project to work on, as activeProject requires.
ShellWorkspace loadProbeWorkspace(const QString& file)
{
    const ShellLoadResult loaded = WorkspaceDocument::loadWorkspaceData(ZarnDatabase::instance(), file);
    // A failed read must not fall through to the samples: workspace() would then write them over
    // the data that could not be read.
    if (loaded.outcome == ShellLoadResult::Outcome::failed)
        throw ZarnError(QStringLiteral("Der gespeicherte Arbeitsbereich lässt sich nicht lesen: ") + loaded.error);
    // A workspace that loads but has no projects is treated like one that was never stored.
    if (loaded.outcome == ShellLoadResult::Outcome::loaded && !loaded.workspace.projects.isEmpty())
        return loaded.workspace;
    ShellWorkspace sample;
    sample.projects = WorkspaceModels::sampleProjects();
    sample.plans = WorkspaceModels::samplePlans();
    sample.activeProjectId = sample.projects.first().id;
    return sample;
}

// Throws for an unknown id instead of falling back to the first project as activeProject does. The
// reference points into the workspace passed in, so that workspace must outlive it.
const ProjectInfo& probeProject(const ShellWorkspace& workspace, const QString& projectId)
{
    const auto found = std::find_if(workspace.projects.begin(), workspace.projects.end(),
                                    [&](const ProjectInfo& p) { return p.id == projectId; });
    if (found == workspace.projects.end())
        throw ZarnError(QStringLiteral("Es gibt kein Projekt mit der Kennung „%1“.").arg(projectId));
    return *found;
}

// Copies projects, plans and structures and leaves the state's other fields alone. The active
// project is the id passed in, not the workspace's own activeProjectId, and it is not checked
// here.
void fillProbeState(ZarnovaShellState& state, const ShellWorkspace& workspace, const QString& projectId)
{
    state.projects = workspace.projects;
    state.plans = workspace.plans;
    state.projectStructures = workspace.projectStructures;
    state.activeProjectId = projectId;
}

// Saves to the database and the file in one call and turns either error into an exception. The
// envelope's time comes from ZarnClock. The database error is checked first, so if both fail only
// that one is reported; a file error alone means that the database reported none.
void storeProbeWorkspace(const ShellWorkspace& workspace, const QString& file)
{
    const WorkspaceDocument::ShellSaveResult saved = WorkspaceDocument::saveWorkspaceNow(
        ZarnDatabase::instance(), WorkspaceDocument::buildEnvelope(workspace, ZarnClock::nowLocal().toIso8601()), file);
    if (saved.databaseError)
        throw ZarnError(QStringLiteral("Der Arbeitsbereich wurde nicht in der Datenbank gespeichert: ") +
                        *saved.databaseError);
    if (saved.fileError)
        throw ZarnError(QStringLiteral("Die Datei des Arbeitsbereichs wurde nicht geschrieben: ") + *saved.fileError);
}

QList<ZarnToolCommand> probeWorkspaceCommands()
{
    return {
        {QStringLiteral("workspace"), QStringLiteral("workspace set-pdf <Plan-Nr.>[:<Revision>]=<PDF> …"),
         QStringLiteral("hinterlegt die PDF der aktuellen (oder der genannten) Revision von Plänen des aktiven "
                        "Projekts"),
         workspace},
    };
}
