// Schedule tasks at model elements in the program's database (APPDATA): direct links, the links
// through the tasks' scope, the tasks as the 4D side reads them and the elements' states on a day.
#include "zarn_tool.h"

#include "core/data/bim/bim_schedule_repository.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// An unset day becomes a default-constructed ordered_json, which is JSON null. The key therefore
// stays in the task object, and a reader can tell "not started yet" from a field that was never
// written.
ordered_json dayJson(const std::optional<ZarnDateTime>& day)
{
    return day ? ordered_json(str(day->toIso8601())) : ordered_json();
}

// Planned start and end are plain values and are written directly, while the two actual dates are
// optional and go through dayJson. Starting from ordered_json::array() matters: with no tasks the
// result is [] and not null.
ordered_json tasksJson(const QList<BimTask>& tasks)
{
    ordered_json list = ordered_json::array();
    for (const BimTask& task : tasks)
        list.push_back({{"id", str(task.id)},
                        {"code", str(task.code)},
                        {"label", str(task.label())},
                        {"trade", str(task.trade)},
                        {"start", str(task.startDate.toIso8601())},
                        {"end", str(task.endDate.toIso8601())},
                        {"actualStart", dayJson(task.actualStart)},
                        {"actualEnd", dayJson(task.actualEnd)},
                        {"progress", task.progress},
                        {"status", str(task.status)}});
    return list;
}

// The first word picks the action and the rest is parsed with one shared option set, so every verb
// accepts the same four names. Which of them are demanded depends on how far the branches below
// get.
ordered_json fourD(const QStringList& words)
{
    const QString verb = words.value(0);
    const ZarnToolArgs args = ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("model"),
                                                                 QStringLiteral("task"), QStringLiteral("day")});
    const QString project = args.requireOption(QStringLiteral("project"));
    BimScheduleRepository repo;
    // Tasks belong to the project as a whole, so this verb is answered before --model is asked
    // for. All verbs after it need a model.
    if (verb == u"tasks")
        return {{"tasks", tasksJson(repo.tasks(project))}};
    const QString model = args.requireOption(QStringLiteral("model"));
    // Both directions take the same inputs: GUIDs as positional words and the task by option. The
    // empty list is refused first, so the repository is not called without elements.
    if (verb == u"link" || verb == u"unlink") {
        const QStringList guids = args.positional();
        if (guids.isEmpty())
            throw ZarnError(QStringLiteral("Bitte mindestens eine Bauteil-GUID angeben."));
        const QString task = args.requireOption(QStringLiteral("task"));
        return {{"count",
                 verb == u"link" ? repo.link(guids, model, project, task) : repo.unlink(guids, model, project, task)}};
    }
    // The direct flag separates links set on the element itself from those that come through a
    // task's scope.
    if (verb == u"links") {
        ordered_json list = ordered_json::array();
        for (const BimTaskLink& link : repo.links(project, model))
            list.push_back({{"taskId", str(link.taskId)}, {"guid", str(link.guid)}, {"direct", link.direct}});
        return {{"links", list}};
    }
    // The states are worked out from the same tasks and links that the other two reading verbs
    // print, so those outputs explain a surprising state.
    if (verb == u"states") {
        const QString dayText = args.requireOption(QStringLiteral("day"));
        const std::optional<ZarnDateTime> day = ZarnDateTime::parse(dayText);
        if (!day)
            throw ZarnError(QStringLiteral("--day ist kein Datum (JJJJ-MM-TT): %1").arg(dayText));
        // The result is keyed by GUID and starts as an object, so a day without any states prints
        // {} and not null.
        ordered_json states = ordered_json::object();
        for (const auto& [guid, state] :
             BimScheduleRepository::statesOn(*day, repo.tasks(project), repo.links(project, model)))
            states[ZarnJson::toStd(guid)] = str(Bim4dStateText::name(state));
        return states;
    }
    // Reached for an unknown verb and also for a missing one, because value(0) on an empty list
    // yields an empty string.
    throw ZarnError(QStringLiteral("Unbekannte Aktion „4d %1“: link, unlink, links, tasks oder states.").arg(verb));
}

} // namespace

ordered_json probeBim4d(const QStringList& words)
{
    return fourD(words);
}
