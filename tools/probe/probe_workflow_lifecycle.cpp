// The controlling lifecycle of a project: its facts, the open points against closing and the
// closing as the acting person (USERNAME/USER, "user.display_name"), with the closing panel's
// checks, without its window.
#include "probe_workflow_lifecycle.h"

#include "probe_values.h"
#include "zarn_tool.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <cmath>

namespace {

using ZarnJson::str;

ordered_json textsJson(const QStringList& texts)
{
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(str(text));
    return list;
}

} // namespace

ordered_json probeFactsJson(const ControllingLifecycleFacts& facts)
{
    ordered_json object = ordered_json::object();
    for (const auto& [key, value] : facts.entries()) {
        // Whole values are written as integers: 12.0 becomes 12, while 12.5 stays a fraction. The
        // limit 9e15 lies just below 2^53, up to which a double holds each whole number exactly,
        // and keeps the cast within qint64. Infinity fails the limit and NaN the comparison, so
        // neither is cast.
        if (value == std::floor(value) && std::abs(value) < 9e15)
            object[key.toStdString()] = static_cast<qint64>(value);
        else
            object[key.toStdString()] = value;
    }
    return object;
}

bool probeIsLifecycleVerb(const QString& verb)
{
    return verb == u"facts" || verb == u"blockers" || verb == u"close";
}

// facts returns early with the figures alone. blockers and close both read the open points, and
// close then goes on to write.
ordered_json probeLifecycleWorkflow(const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments.mid(1), {QStringLiteral("project"), QStringLiteral("note")});
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    ordered_json result = {{"project", str(project)}};
    if (verb == u"facts") {
        result["facts"] = probeFactsJson(repository.lifecycleFacts(project));
        return result;
    }
    // Read before the closing. After a close, the result therefore lists the points that were open
    // when it was decided, not those left afterwards.
    const QStringList blockers = repository.closingBlockers(project);
    if (verb == u"close") {
        // The panel's check first: open points need a reason.
        const QString note = args.option(QStringLiteral("note")).value_or(QString());
        // The refusal is thrown before the repository is called, so a refused closing writes
        // nothing.
        const QString refusal = ControllingLifecycle::closingReasonRefusal(blockers, note);
        if (!refusal.isEmpty())
            throw ZarnError(refusal);
        const ControllingActor actor = ControllingActor::current();
        // The third argument is true when points are still open, which tells the repository that
        // the closing goes ahead in spite of them.
        const QString id = repository.closeControlling(project, actor, !blockers.isEmpty(), note);
        // The snapshot is read back by its new id, so the output shows the stored row and its
        // checksum.
        const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT snapshot_code, title, cutoff_date, note, checksum FROM "
                           "project_controlling_snapshots WHERE id = ?"),
            {id});
        ordered_json snapshot = {{"id", str(id)}};
        if (!rows.isEmpty())
            for (auto it = rows.front().cbegin(); it != rows.front().cend(); ++it)
                snapshot[it.key().toStdString()] = ZarnTool::variantJson(it.value());
        result["actor"] = str(actor.name);
        result["snapshot"] = snapshot;
        // Queried again after the closing, so these are the facts as they stand now.
        result["facts"] = probeFactsJson(repository.lifecycleFacts(project));
    }
    result["blockers"] = textsJson(blockers);
    return result;
}
