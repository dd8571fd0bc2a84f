/*
 * Ties schedule tasks to model elements and reads both back for the 4D view. link and unlink
 * maintain the direct rows in zarn_entity_links, while links joins these with the pairs that
 * follow from take-offs at the positions in a task's scope. The lists from tasks and links are
 * what statesOn takes to work out a day. Elements are named by model id, colon and GUID in the
 * link rows, and by GUID alone in the results.
 */
#include "core/data/bim/bim_schedule_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema_builders.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"

#include <QSet>

namespace {

// Here the task is the source and the element the target, the reverse of the room links in the
// same table.
const QString linkTable = QStringLiteral("zarn_entity_links");
const QString taskSource = QStringLiteral("schedule_task");
const QString elementTarget = QStringLiteral("bim_element");
const QString builds = QStringLiteral("builds");

// Must give the same form that quantity_items holds in source_id for "bim" rows, as links cuts
// both apart with one prefix.
QString elementId(const QString& modelId, const QString& guid)
{
    return modelId + QLatin1Char(':') + guid;
}

std::optional<ZarnDateTime> taskDay(const std::optional<QString>& text)
{
    // Blank text counts as no date, the same as NULL, and is not handed to the parser.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return ZarnDateTime::parse(text->trimmed());
}

} // namespace

BimScheduleRepository::BimScheduleRepository() : m_database(&ZarnDatabase::instance()) {}

BimScheduleRepository::BimScheduleRepository(ZarnDatabase& database) : m_database(&database) {}

qint64 BimScheduleRepository::link(const QStringList& guids, const QString& modelId, const QString& projectId,
                                   const QString& taskId)
{
    return m_database->database().transaction([&](ZarnExecutor& tx) {
        const QString now = ZarnClock::nowUtc().toIso8601();
        qint64 count = 0;
        // A repeated GUID would find its row live from the first pass and be skipped anyway; the
        // set saves that query.
        QSet<QString> seen;
        for (const QString& guid : guids) {
            if (seen.contains(guid))
                continue;
            seen.insert(guid);
            const QString target = elementId(modelId, guid);
            std::optional<QString> id;
            bool deleted = false;
            // Asks for removed rows too, since one of those is to be revived rather than doubled.
            tx.forEach(QStringLiteral("SELECT id, deleted_at FROM zarn_entity_links WHERE project_id = ? AND "
                                      "source_type = ? AND source_id = ? AND target_type = ? AND target_id = ? AND "
                                      "relation_type = ? LIMIT 1"),
                       {projectId, taskSource, taskId, elementTarget, target, builds}, [&](const ZarnRowView& r) {
                           id = r.text(0);
                           deleted = !r.isNull(1);
                       });
            // A live link keeps even its updated_at. With one GUID live, one removed and one new,
            // the call returns 2.
            if (id && !deleted)
                continue;
            if (id) {
                // Clearing deleted_at is enough to revive the link; its id, created_at and
                // metadata stay.
                tx.update(linkTable, {{QStringLiteral("deleted_at"), QVariant()}, {QStringLiteral("updated_at"), now}},
                          QStringLiteral("id = ?"), {*id});
            } else {
                tx.insert(linkTable, {{QStringLiteral("id"), ZarnIdFactory::create(QStringLiteral("link"))},
                                      {QStringLiteral("project_id"), projectId},
                                      {QStringLiteral("source_type"), taskSource},
                                      {QStringLiteral("source_id"), taskId},
                                      {QStringLiteral("target_type"), elementTarget},
                                      {QStringLiteral("target_id"), target},
                                      {QStringLiteral("relation_type"), builds},
                                      {QStringLiteral("metadata_json"), QStringLiteral("{}")},
                                      {QStringLiteral("created_at"), now},
                                      {QStringLiteral("updated_at"), now}});
            }
            ++count;
        }
        return count;
    });
}

qint64 BimScheduleRepository::unlink(const QStringList& guids, const QString& modelId, const QString& projectId,
                                     const QString& taskId)
{
    return m_database->database().transaction([&](ZarnExecutor& tx) {
        const QString now = ZarnClock::nowUtc().toIso8601();
        qint64 count = 0;
        // Only live rows match, so a GUID given twice counts once: the first update has already
        // marked its row. Elements without a direct link add 0.
        for (const QString& guid : guids)
            count += tx.update(linkTable, {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
                               QStringLiteral("project_id = ? AND source_type = ? AND source_id = ? AND "
                                              "target_type = ? AND target_id = ? AND relation_type = ? AND "
                                              "deleted_at IS NULL"),
                               {projectId, taskSource, taskId, elementTarget, elementId(modelId, guid), builds});
        return count;
    });
}

QList<BimTaskLink> BimScheduleRepository::links(const QString& projectId, const QString& modelId)
{
    // The colon ends the model id, so "m1" does not take in the elements of "m10".
    const QString prefix = modelId + QLatin1Char(':');
    const int prefixLength = int(prefix.size());
    QList<BimTaskLink> links;
    QSet<QString> seen;
    const auto add = [&](const QString& taskId, const QString& elementRef, bool direct) {
        // The prefix is compared in SQL by length; this keeps an odd collation from letting one by.
        if (!elementRef.startsWith(prefix))
            return;
        const QString guid = elementRef.mid(prefixLength);
        // The key holds task and GUID together, so an element may appear under several tasks, but
        // once under each.
        if (seen.contains(taskId + u'|' + guid))
            return;
        seen.insert(taskId + u'|' + guid);
        links.append({guid, taskId, direct});
    };
    // Two reads feed the one list. The first takes the direct rows; the second goes from a task's
    // "schedule_scope" row to an lv_node and on to the live "bim" quantity items there. A task
    // scoped to a node with items "m1:a" and "m1:b" thus gets a and b, marked as not direct.
    ZarnConnection& db = m_database->database();
    // Has to run before the scope query: the first sighting of a pair wins, so the reverse order
    // would report a direct link as one through the scope. It also means that a pair removed by
    // unlink can still be listed through the scope.
    db.forEach(QStringLiteral("SELECT source_id, target_id FROM zarn_entity_links WHERE project_id = ? AND "
                              "source_type = ? AND target_type = ? AND relation_type = ? AND deleted_at IS NULL AND "
                              "substr(target_id, 1, ?) = ? ORDER BY rowid"),
               {projectId, taskSource, elementTarget, builds, prefixLength, prefix},
               [&](const ZarnRowView& r) { add(r.text(0), r.text(1), true); });
    // Pairs seen twice are dropped by the key above; the order is the rows' own.
    db.forEach(QStringLiteral("SELECT l.source_id, q.source_id FROM zarn_entity_links l "
                              "JOIN quantity_items q ON q.lv_node_id = l.target_id "
                              "WHERE l.project_id = ? AND l.source_type = ? AND l.target_type = 'lv_node' AND "
                              "l.relation_type = 'schedule_scope' AND l.deleted_at IS NULL AND "
                              "q.source_type = 'bim' AND q.deleted_at IS NULL AND substr(q.source_id, 1, ?) = ? "
                              "ORDER BY l.rowid, q.rowid"),
               {projectId, taskSource, prefixLength, prefix},
               [&](const ZarnRowView& r) { add(r.text(0), r.text(1), false); });
    return links;
}

QList<BimTask> BimScheduleRepository::tasks(const QString& projectId)
{
    ZarnConnection& db = m_database->database();
    // The table may lack deleted_at, and naming a missing column would make the query fail.
    // Without it, all rows of the project are read.
    const bool markable = ZarnSchema::tableColumns(db, QStringLiteral("schedule_tasks")).contains("deleted_at");
    QList<BimTask> tasks;
    db.forEach(QStringLiteral("SELECT id, code, title, trade, start_date, end_date, actual_start, actual_end, "
                              "progress, status FROM schedule_tasks WHERE project_id = ?") +
                   (markable ? QStringLiteral(" AND deleted_at IS NULL") : QString()) +
                   QStringLiteral(" ORDER BY start_date, sort_order, code"),
               {projectId}, [&](const ZarnRowView& r) {
                   const std::optional<ZarnDateTime> start = taskDay(r.optText(4));
                   const std::optional<ZarnDateTime> end = taskDay(r.optText(5));
                   // Leaves the callback for this row only; reading goes on with the next. Both
                   // dates are needed because BimTask is filled with plain values for them, unlike
                   // the actual dates.
                   if (!start || !end)
                       return;
                   BimTask task;
                   task.id = r.text(0);
                   task.code = r.optText(1).value_or(QString());
                   task.title = r.optText(2).value_or(QString());
                   task.trade = r.optText(3).value_or(QString());
                   task.startDate = *start;
                   task.endDate = *end;
                   // The actual dates may stay empty, so a task that has not begun or ended is
                   // still listed.
                   task.actualStart = taskDay(r.optText(6));
                   task.actualEnd = taskDay(r.optText(7));
                   // Missing progress reads as 0 and a missing status as "planned", so a bare row
                   // looks like a task not yet started.
                   task.progress = r.optReal(8).value_or(0);
                   task.status = r.optText(9).value_or(QStringLiteral("planned"));
                   tasks.append(std::move(task));
               });
    return tasks;
}
