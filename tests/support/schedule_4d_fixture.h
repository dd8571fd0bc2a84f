/*
 * Inserts database rows for tests of the 4D side: tasks, LV positions, the scope that links them
 * and model take-offs, by default in project p1. The node ids tie the parts together: positions()
 * creates one node per id, scope() links a task to those ids and takeOff() hangs a model element
 * on one of them. The scope goes through its repository, the other rows straight into the tables
 * of the shared database instance.
 */
#pragma once

#include "core/data/site_records/schedule_scope_repository.h"
#include "support/database_fixture.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Schedule tasks, their scope and model take-offs of project p1, as the 4D side reads them.
namespace Schedule4dFixture {

inline void task(const QString& id, const QString& code, const QString& title, const QVariant& start,
                 const QVariant& end, const QVariantMap& more = {})
{
    QVariantMap values{{"id", id},        {"project_id", "p1"}, {"code", code}, {"title", title}, {"start_date", start},
                       {"end_date", end}, {"sort_order", 0}};
    // Inserting replaces an existing key, so `more` can add columns as well as override the
    // defaults above, such as sort_order 0.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        values.insert(it.key(), it.value());
    ZarnTestDatabase::insertRow(ZarnDatabase::instance().database(), "schedule_tasks", values);
}

// A tender with the LV positions `nodes`.
inline void positions(const QStringList& nodes)
{
    ZarnConnection& db = ZarnDatabase::instance().database();
    // The tender refers to this snapshot and the nodes refer to the tender, so the rows go in from
    // parent to child.
    ZarnTestDatabase::insertRow(db, "calculation_snapshots",
                                {{"id", "snap-4d"}, {"project_id", "p1"}, {"revision_code", "4d"}, {"revision_no", 1}});
    ZarnTestDatabase::insertRow(
        db, "ava_tenders",
        {{"id", "t-4d"}, {"project_id", "p1"}, {"source_snapshot_id", "snap-4d"}, {"tender_code", "4d"}});
    // Counted up before use, so the nodes get sort_order 1, 2, 3 in list order.
    int sort = 0;
    for (const QString& node : nodes)
        ZarnTestDatabase::insertRow(db, "ava_lv_nodes",
                                    {{"id", node},
                                     {"tender_id", "t-4d"},
                                     {"node_type", "position"},
                                     {"position_no", node},
                                     {"sort_order", ++sort}});
}

inline void scope(const QString& taskId, const QStringList& nodes)
{
    QList<ScheduleScopeItem> items;
    for (const QString& node : nodes)
        items.append({ScheduleScopeKind::lvNode, node, node, {}});
    ScheduleScopeRepository().setScope("p1", taskId, items);
}

// A take-off of the element "<model>:<guid>" at the position; removed when `deleted`.
inline void takeOff(const QString& node, const QString& model, const QString& guid, bool deleted = false)
{
    // The id contains the node, so one element can be taken off at several positions: node n1,
    // model m and guid g give bimq:n1:m:g with the source m:g.
    ZarnTestDatabase::insertRow(ZarnDatabase::instance().database(), "quantity_items",
                                {{"id", "bimq:" + node + ":" + model + ":" + guid},
                                 {"project_id", "p1"},
                                 {"lv_node_id", node},
                                 {"source_type", "bim"},
                                 {"source_id", model + ":" + guid},
                                 {"value", 1.0},
                                 {"deleted_at", deleted ? QVariant("2024-01-02T00:00:00Z") : QVariant()}});
}

} // namespace Schedule4dFixture
