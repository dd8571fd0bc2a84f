// The project start checklist of a project as the dashboard card reads it.
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/site_records/project_start_repository.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// The status is loaded once and the step list, count, completion and next step are all taken from
// it, so they describe the same state. Only the hidden mark is asked of the repository separately.
ordered_json checklist(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("project-done")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    ProjectStartRepository repository;
    // The company step as the card judges it: the stored profile names a firm.
    const bool companyDone = CompanyProfileRepository().load().hasCompany();
    // Whether the project step is done comes from the caller: without --project-done it counts as
    // false, whatever is stored.
    const ProjectStartStatus status =
        repository.load(projectId, companyDone, args.flag(QStringLiteral("project-done")));
    ordered_json steps = ordered_json::array();
    // The detail is null when the status holds none for a step, which keeps a missing detail apart
    // from an empty one.
    for (ProjectStartStep step : allProjectStartSteps())
        steps.push_back({{"step", str(name(step))},
                         {"title", str(title(step))},
                         {"done", status.isDone(step)},
                         {"detail", status.details.contains(step) ? str(status.details.value(step)) : ordered_json()}});
    const std::optional<ProjectStartStep> next = status.next();
    // With no step left to name, "next" is null rather than an empty text.
    return {{"project", str(projectId)},
            {"hidden", repository.isHidden(projectId)},
            {"doneCount", status.doneCount()},
            {"complete", status.complete()},
            {"next", next ? str(name(*next)) : ordered_json()},
            {"steps", steps}};
}

} // namespace

QList<ZarnToolCommand> probeProjectStartCommands()
{
    return {
        {QStringLiteral("checklist"), QStringLiteral("checklist --project <id> [--project-done]"),
         QStringLiteral("the project start checklist of a project"), checklist},
    };
}
