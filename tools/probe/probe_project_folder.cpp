// A project from a folder over the stored workspace (APPDATA): the dialog's reading and checks,
// then the run as the shell starts it, saved as the shell saves.
#include "probe_project_folder.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_async.h"
#include "core/format/zarn_json.h"
#include "core/projects/project_from_folder.h"
#include "core/util/zarn_error.h"
#include "modules.h"
#include "shell/projects/shell_project_folder.h"
#include "shell/zarnova_shell.h"

#include <QEventLoop>

namespace {

using ZarnJson::str;

// Makes the asynchronous reading look like a plain call: it starts the read, turns a local event
// loop until one of the two callbacks quits it, then returns the result or throws the message. The
// callbacks must arrive once the loop runs, as a quit() before exec() has no effect.
ProjectFolderReading readFolder(const QString& root, const ProjectFolderFields& fields)
{
    std::optional<ProjectFolderReading> reading;
    std::optional<QString> failure;
    QEventLoop loop;
    ProjectFolderProposal::read(
        root, fields, &loop,
        [&](ProjectFolderReading result) {
            reading = std::move(result);
            loop.quit();
        },
        [&](const QString& message) {
            failure = message;
            loop.quit();
        });
    loop.exec();
    if (failure)
        throw ZarnError(*failure);
    // Both callbacks set their value before quitting, so once no failure is found the reading is
    // there.
    return *reading;
}

// Goes the way of the dialog in two stages. First the folder is read and a proposal made from it
// and the typed fields; then, unless --propose-only is given, the fields become a request, the
// shell's run is started and waited for, and its log, models and plans are added to the answer.
ordered_json fromFolder(const ZarnToolArgs& args)
{
    const QString root = args.positional(1, QStringLiteral("<Ordner>"));
    // Tested before the workspace is loaded, so an unsuitable folder costs no further work.
    if (const std::optional<QString> refused = ProjectFolderProposal::folderRefusal(root))
        throw ZarnError(*refused);
    const auto text = [&](const char* name) { return args.option(QString::fromLatin1(name)).value_or(QString()); };

    const QString file = ZarnovaShellState::workspaceFile();
    const ShellWorkspace stored = loadProbeWorkspace(file);
    ZarnovaShellState state{ShellModules::standard()};
    fillProbeState(state, stored, stored.activeProjectId);

    // Number, name and place typed before the reading stay; the country chosen after it wins.
    ProjectFolderFields typed{text("number"), text("name"), text("location")};
    const ProjectFolderReading reading = readFolder(root, typed);
    ProjectFolderFields fields = reading.fields;
    // Case and spaces are forgiven, so " ch " becomes "CH", but the code must be one the dialog
    // offers. The error quotes the text as it was typed.
    if (const std::optional<QString> country = args.option(QStringLiteral("country"))) {
        const QString code = country->trimmed().toUpper();
        const auto& offered = ProjectFromFolderDialog::countries();
        if (std::none_of(offered.begin(), offered.end(), [&](const auto& entry) { return entry.first == code; }))
            throw ZarnError(QStringLiteral("--country erwartet LI, CH, AT oder DE, nicht „%1“.").arg(*country));
        fields.country = code;
    }
    ordered_json newest = ordered_json::array();
    for (const FolderModel& model : reading.content.newestModels())
        newest.push_back(str(model.fileName()));
    // "log" and "projectId" are set to an empty array and null so that --propose-only answers with
    // the same keys. A full run overwrites them below, and they keep their place in the ordered
    // object.
    ordered_json result = {
        {"summary", str(ProjectFolderProposal::summary(reading.content))},
        {"proposal",
         {{"number", str(fields.number)},
          {"name", str(fields.name)},
          {"location", str(fields.location)},
          {"country", str(fields.country)},
          {"newest", newest}}},
        {"log", ordered_json::array()},
        {"projectId", nullptr},
    };
    // Leaves before the number and name are checked, so a proposal can be seen even when a run
    // with it would be refused.
    if (args.flag(QStringLiteral("propose-only")))
        return result;

    // Checks the final fields, whether typed or proposed from the folder, against the projects in
    // the state before anything is started.
    if (const std::optional<QString> refused =
            ProjectFromFolderRun::refusal(state.workspace(), fields.number, fields.name))
        throw ZarnError(*refused);
    ProjectFromFolderRequest request;
    request.number = fields.number.trimmed();
    request.name = fields.name.trimmed();
    request.location = fields.location.trimmed();
    request.client = text("client").trimmed();
    // The current user stands in as manager only when --manager is not given.
    request.projectManager = args.option(QStringLiteral("manager")).value_or(state.userName()).trimmed();
    request.country = fields.country;
    // Unlike the country, the phase is compared exactly, with no trimming or change of case.
    // Without the option the request keeps its own default.
    if (const std::optional<QString> phase = args.option(QStringLiteral("phase"))) {
        if (!ProjectFromFolderDialog::phases().contains(*phase))
            throw ZarnError(QStringLiteral("--phase erwartet „%1“, nicht „%2“.")
                                .arg(ProjectFromFolderDialog::phases().join(QStringLiteral("“, „")), *phase));
        request.phase = *phase;
    }
    // Both switches are negative, so plans and models are taken unless the caller opts out.
    request.takePlans = !args.flag(QStringLiteral("no-plans"));
    request.takeModels = !args.flag(QStringLiteral("no-models"));
    request.content = reading.content;

    QEventLoop loop;
    ProjectFromFolderRun* run = ShellProjectFolder::startRun(state, request, &loop);
    QObject::connect(run, &ProjectFromFolderRun::changed, &loop, [run, &loop] {
        if (run->done())
            loop.quit();
    });
    // The run may already be done when startRun() returns, before the connection above existed.
    // Entering the loop then would wait for a signal that has already gone by.
    if (!run->done())
        loop.exec();
    // Work still queued in the background is let finish before the results are read below.
    ZarnAsync::waitForIdle();

    ordered_json log = ordered_json::array();
    for (const QString& line : run->log())
        log.push_back(str(line));
    result["log"] = log;
    // A run that ended without a project gives null here, and the models and plans are then left
    // out altogether.
    result["projectId"] = run->projectId().isEmpty() ? ordered_json(nullptr) : ordered_json(str(run->projectId()));
    result["activeModule"] = state.activeModule();
    result["backup"] = run->backupFile() ? ordered_json(str(*run->backupFile())) : ordered_json(nullptr);
    if (!run->projectId().isEmpty()) {
        ordered_json models = ordered_json::array();
        // Models are read back from their repository, while the plans below come from the
        // workspace held in the state.
        for (const BimModelRecord& model : BimRepository().models(run->projectId()))
            models.push_back({{"name", str(model.fileName())},
                              {"building", str(model.building)},
                              {"discipline", str(model.discipline)}});
        result["models"] = models;
        ordered_json plans = ordered_json::array();
        // The workspace holds the plans of all projects, so they are narrowed to the new one.
        for (const ProjectPlan& plan : state.workspace().plans())
            if (plan.projectId == run->projectId())
                plans.push_back({{"number", str(plan.number)}, {"revisions", plan.revisions.size()}});
        result["plans"] = plans;
    }
    result["workspaceFile"] = str(file);
    return result;
}

} // namespace

// Position 0 is the word "from-folder" itself, which is why fromFolder() takes the folder from
// position 1.
ordered_json probeProjectFromFolder(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("number"), QStringLiteral("name"), QStringLiteral("location"), QStringLiteral("client"),
         QStringLiteral("manager"), QStringLiteral("country"), QStringLiteral("phase")},
        {QStringLiteral("no-plans"), QStringLiteral("no-models"), QStringLiteral("propose-only")});
    return fromFolder(args);
}
