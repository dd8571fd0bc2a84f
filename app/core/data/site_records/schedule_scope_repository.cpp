/*
 * Stores which LV positions, rooms and levels a schedule task covers as rows of zarn_entity_links
 * and reads them back as labelled options, counts and context. setScope writes the links; removal
 * only stamps deleted_at, so scopeOf and summaries read just the rows where it is null. contextFor
 * turns items into quantities and open issues, reaching the issues through planRoomsOf, and
 * summaries reuses it to count issues. upgradeSchema has to come before all of these, because
 * their queries name the columns it adds.
 */
#include "core/data/site_records/schedule_scope_repository.h"

#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema_builders.h"
#include "core/domain/id_factory.h"
#include "core/domain/project_issue.h"
#include "core/util/zarn_clock.h"

#include <QHashFunctions>
#include <QSet>
#include <utility>

namespace {

// Both arrays run in the declaration order of ScheduleScopeKind, as code() indexes the texts by
// enum value and the parser pairs the arrays by position. The texts are stored in target_type, so
// renaming one would make the readers skip existing links.
const char* const kindCodes[] = {"lv_node", "room", "level"};
constexpr ScheduleScopeKind kinds[] = {ScheduleScopeKind::lvNode, ScheduleScopeKind::room, ScheduleScopeKind::level};

// Together these mark the rows of the link table that are schedule scopes. Each query here filters
// on them, so a changed text would leave stored scopes unfound.
const QString linksTable = QStringLiteral("zarn_entity_links");
const QString taskSource = QStringLiteral("schedule_task");
const QString scopeRelation = QStringLiteral("schedule_scope");

using Target = std::pair<QString, QString>; // target type, target id

// Joins the texts that are not empty.
QString joinPresent(const QStringList& parts, const QString& separator)
{
    // Filtering first avoids a stray separator: an empty number and "Bad" joined by a space give
    // "Bad", not " Bad".
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(separator);
}

// The number an issue of that stored kind shows; an unknown kind counts as a task.
QString issueNumber(const QString& kind, qint64 number)
{
    // The comparison is exact and case-sensitive, so "defect" is a defect while "Defect" falls
    // through to task.
    const ProjectIssueKind issueKind = kind == QLatin1String("defect") ? ProjectIssueKind::defect
                                       : kind == QLatin1String("rfi")  ? ProjectIssueKind::rfi
                                                                       : ProjectIssueKind::task;
    return issueDisplayId(issueKind, number);
}

// Keeps the order of the items and any repeated ids; planRoomsOf removes the repeats after
// merging.
QStringList idsOfKind(const QList<ScheduleScopeItem>& items, ScheduleScopeKind kind)
{
    QStringList ids;
    for (const ScheduleScopeItem& item : items) {
        if (item.kind == kind)
            ids.append(item.id);
    }
    return ids;
}

} // namespace

QString code(ScheduleScopeKind kind)
{
    // The enum value is the index: room is 1 and gives "room". A new kind needs its text in the
    // array first, or this reads past the end.
    return QLatin1String(kindCodes[static_cast<int>(kind)]);
}

std::optional<ScheduleScopeKind> parseScheduleScopeKind(const QString& code)
{
    // The bound is the length of both arrays and has to grow with them. "level" matches at i = 2
    // and returns kinds[2].
    for (int i = 0; i < 3; ++i) {
        if (code == QLatin1String(kindCodes[i]))
            return kinds[i];
    }
    return std::nullopt;
}

// Hashes exactly the fields operator== compares. scopeOf relies on this to find a fully labelled
// option in a set of items that carry only kind and id.
size_t qHash(const ScheduleScopeItem& item, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(item.kind), item.id);
}

ScheduleScopeRepository::ScheduleScopeRepository() : m_database(&ZarnDatabase::instance()) {}

// Only the address is kept, so the database must outlive the repository.
ScheduleScopeRepository::ScheduleScopeRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& ScheduleScopeRepository::db()
{
    return m_database->database();
}

void ScheduleScopeRepository::upgradeSchema(ZarnExecutor& tx)
{
    // Both columns are nullable and have no default, so links from before the upgrade get a null
    // deleted_at and count as live.
    ZarnSchema::addMissingColumns(tx, QStringLiteral("zarn_entity_links"),
                                  {
                                      {QStringLiteral("updated_at"), QStringLiteral("TEXT")},
                                      {QStringLiteral("deleted_at"), QStringLiteral("TEXT")},
                                  },
                                  true);
}

// Nodes are tied to the project only through their tender, hence the join. Nodes of another type
// than 'position' are left out, and scopeOf inherits the order given here.
QList<ScheduleScopeItem> ScheduleScopeRepository::lvOptions(const QString& projectId)
{
    QList<ScheduleScopeItem> options;
    db().forEach(QStringLiteral("SELECT n.id, n.position_no, n.short_text, t.tender_code, t.title "
                                "FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = n.tender_id "
                                "WHERE t.project_id = ? AND n.node_type = 'position' "
                                "ORDER BY t.tender_code, n.sort_order, n.position_no"),
                 {projectId}, [&](const ZarnRowView& row) {
                     // Position 01.020 with the short text "Estrich" becomes "Pos. 01.020 ·
                     // Estrich"; with an empty short text it stays "Pos. 01.020".
                     QString label = QStringLiteral("Pos. ") + row.text(1);
                     if (const QString shortText = row.text(2); !shortText.isEmpty())
                         label += QStringLiteral(" · ") + shortText;
                     options.append({ScheduleScopeKind::lvNode, row.text(0), label,
                                     joinPresent({row.text(3), row.text(4)}, QStringLiteral(" · "))});
                 });
    return options;
}

QList<ScheduleScopeItem> ScheduleScopeRepository::placeOptions(const QString& projectId)
{
    QList<ScheduleScopeItem> options;
    // Levels get their own query so that they come before all rooms instead of being mixed in by
    // building.
    db().forEach(QStringLiteral("SELECT l.id, l.name, b.name FROM levels l JOIN buildings b ON b.id = l.building_id "
                                "WHERE b.project_id = ? ORDER BY b.sort_order, l.sort_order"),
                 {projectId}, [&](const ZarnRowView& row) {
                     options.append({ScheduleScopeKind::level, row.text(0), QStringLiteral("Geschoss ") + row.text(1),
                                     row.text(2)});
                 });
    // The inner joins drop a room whose level or building row is missing, so it can be neither
    // offered here nor returned by scopeOf.
    db().forEach(QStringLiteral("SELECT r.id, r.number, r.name, b.name, l.name FROM rooms r "
                                "JOIN levels l ON l.id = r.level_id JOIN buildings b ON b.id = r.building_id "
                                "WHERE r.project_id = ? ORDER BY b.sort_order, l.sort_order, r.sort_order, r.number"),
                 {projectId}, [&](const ZarnRowView& row) {
                     options.append({ScheduleScopeKind::room, row.text(0),
                                     joinPresent({row.text(1), row.text(2)}, QStringLiteral(" ")),
                                     row.text(3) + QStringLiteral(" · ") + row.text(4)});
                 });
    return options;
}

// Compares the wanted targets with the stored rows and writes only the differences. With A live
// and B removed in the table, asking for B and C inserts C, revives B and stamps A as deleted.
// Links that are already live and still wanted are not touched, so their updated_at stays, and an
// empty list removes the whole scope.
void ScheduleScopeRepository::setScope(const QString& projectId, const QString& taskId,
                                       const QList<ScheduleScopeItem>& items)
{
    // The list keeps the caller's order for the inserts, the set answers lookups. Repeated items
    // collapse here; otherwise the second would be inserted again and break the uniqueness of the
    // link table.
    QList<Target> wanted;
    QSet<Target> wantedSet;
    for (const ScheduleScopeItem& item : items) {
        const Target target{code(item.kind), item.id};
        if (!wantedSet.contains(target)) {
            wantedSet.insert(target);
            wanted.append(target);
        }
    }

    db().transaction([&](ZarnExecutor& tx) {
        struct Stored {
            QString id;
            bool removed = false;
        };
        QHash<Target, Stored> stored;
        // Removed rows are read on purpose, without a deleted_at filter. Left out, a removed link
        // would look new and its insert would clash with the row still stored.
        tx.forEach(QStringLiteral("SELECT id, target_type, target_id, deleted_at FROM zarn_entity_links "
                                  "WHERE project_id = ? AND source_type = ? AND source_id = ? AND relation_type = ?"),
                   {projectId, taskSource, taskId, scopeRelation}, [&](const ZarnRowView& row) {
                       stored.insert({row.text(1), row.text(2)}, Stored{row.text(0), !row.isNull(3)});
                   });

        // One stamp serves the whole call, so all rows changed together carry the same time.
        const QString stamp = ZarnClock::nowUtc().toIso8601();
        for (const Target& target : wanted) {
            const auto found = stored.constFind(target);
            if (found == stored.constEnd()) {
                tx.insert(linksTable, {{QStringLiteral("id"), ZarnIdFactory::create(QStringLiteral("link"))},
                                       {QStringLiteral("project_id"), projectId},
                                       {QStringLiteral("source_type"), taskSource},
                                       {QStringLiteral("source_id"), taskId},
                                       {QStringLiteral("target_type"), target.first},
                                       {QStringLiteral("target_id"), target.second},
                                       {QStringLiteral("relation_type"), scopeRelation},
                                       {QStringLiteral("created_at"), stamp},
                                       {QStringLiteral("updated_at"), stamp}});
            } else if (found->removed) {
                // Clearing deleted_at makes the link visible to the readers again; the row keeps
                // its id and created_at.
                tx.update(linksTable,
                          {{QStringLiteral("deleted_at"), QVariant()}, {QStringLiteral("updated_at"), stamp}},
                          QStringLiteral("id = ?"), {found->id});
            }
        }
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            // Rows removed earlier are skipped so that they keep their first deletion time.
            if (it->removed || wantedSet.contains(it.key()))
                continue;
            tx.update(linksTable, {{QStringLiteral("deleted_at"), stamp}, {QStringLiteral("updated_at"), stamp}},
                      QStringLiteral("id = ?"), {it->id});
        }
    });
}

QList<ScheduleScopeItem> ScheduleScopeRepository::scopeOf(const QString& projectId, const QString& taskId)
{
    // A link row holds no label, so the links are gathered as bare items and then matched against
    // the option lists.
    QSet<ScheduleScopeItem> linked;
    db().forEach(QStringLiteral("SELECT target_type, target_id FROM zarn_entity_links WHERE project_id = ? AND "
                                "source_type = ? AND source_id = ? AND relation_type = ? AND deleted_at IS NULL"),
                 {projectId, taskSource, taskId, scopeRelation}, [&](const ZarnRowView& row) {
                     if (const std::optional<ScheduleScopeKind> kind = parseScheduleScopeKind(row.text(0)))
                         linked.insert({*kind, row.text(1), {}, {}});
                 });
    if (linked.isEmpty())
        return {};
    QList<ScheduleScopeItem> scope;
    // Walking the options rather than the links gives labels and a fixed order: positions, levels,
    // rooms. A link whose target is no longer among the project's options drops out.
    for (const ScheduleScopeItem& option : lvOptions(projectId) + placeOptions(projectId)) {
        if (linked.contains(option))
            scope.append(option);
    }
    return scope;
}

// Reads all live links of the project in one query and groups them by task in memory. The issue
// count then takes further queries for each task that has places.
QHash<QString, ScheduleScopeSummary> ScheduleScopeRepository::summaries(const QString& projectId)
{
    QStringList taskOrder;
    QHash<QString, QList<ScheduleScopeItem>> itemsByTask;
    db().forEach(QStringLiteral("SELECT source_id, target_type, target_id FROM zarn_entity_links WHERE project_id = ? "
                                "AND source_type = ? AND relation_type = ? AND deleted_at IS NULL"),
                 {projectId, taskSource, scopeRelation}, [&](const ZarnRowView& row) {
                     // Leaving before the task is entered means that a task with only unknown
                     // kinds gets no summary.
                     const std::optional<ScheduleScopeKind> kind = parseScheduleScopeKind(row.text(1));
                     if (!kind)
                         return;
                     const QString taskId = row.text(0);
                     auto found = itemsByTask.find(taskId);
                     if (found == itemsByTask.end()) {
                         taskOrder.append(taskId);
                         found = itemsByTask.insert(taskId, {});
                     }
                     found->append({*kind, row.text(2), {}, {}});
                 });

    QHash<QString, ScheduleScopeSummary> result;
    for (const QString& taskId : taskOrder) {
        ScheduleScopeSummary summary;
        QList<ScheduleScopeItem> places;
        // Links are counted without checking that their target still exists, so the counts can
        // exceed the number of items scopeOf returns. Two positions, a level and a room give
        // lvCount 2 and placeCount 2.
        for (const ScheduleScopeItem& item : itemsByTask.value(taskId)) {
            if (item.kind == ScheduleScopeKind::lvNode) {
                ++summary.lvCount;
            } else {
                ++summary.placeCount;
                places.append(item);
            }
        }
        // Only the places are passed, which spares the quantity queries. An issue located in
        // several of the task's places counts once.
        summary.openIssueCount = static_cast<int>(contextFor(projectId, places).issues.size());
        result.insert(taskId, summary);
    }
    return result;
}

// Quantities follow the order of the items and take over their labels, so callers that show them
// should pass labelled items such as those from scopeOf. Rooms and levels add only issues.
ScheduleScopeContext ScheduleScopeRepository::contextFor(const QString& projectId,
                                                         const QList<ScheduleScopeItem>& items)
{
    ScheduleScopeContext context;
    for (const ScheduleScopeItem& item : items) {
        if (item.kind != ScheduleScopeKind::lvNode)
            continue;
        ScheduleScopeQuantity quantity;
        quantity.label = item.label;
        db().forEach(QStringLiteral("SELECT quantity, unit FROM ava_lv_nodes WHERE id = ? LIMIT 1"), {item.id},
                     [&](const ZarnRowView& row) {
                         // A null quantity stays unset, which keeps "none given" apart from a
                         // tendered quantity of 0.
                         if (!row.isNull(0))
                             quantity.lvQuantity = row.real(0);
                         quantity.unit = row.text(1);
                     });
        // An aggregate without GROUP BY yields a row even when nothing matches, and COALESCE turns
        // its null sum into 0. Measurements of 12.5 and 7.5 give a total of 20 and a count of 2.
        db().forEach(QStringLiteral("SELECT COALESCE(SUM(value), 0), COUNT(*) FROM quantity_items "
                                    "WHERE lv_node_id = ? AND deleted_at IS NULL"),
                     {item.id}, [&](const ZarnRowView& row) {
                         quantity.measuredTotal = row.real(0);
                         quantity.measurementCount = static_cast<int>(row.int64(1));
                     });
        // Appended even when the position was not found, so each position among the items has its
        // entry.
        context.quantities.append(quantity);
    }

    // Without plan rooms no issue can match, so the issue query is skipped and the quantities are
    // returned alone.
    const QStringList planRooms = planRoomsOf(projectId, items);
    if (planRooms.isEmpty())
        return context;
    // The plan rooms belong to the project, so the issues need no project filter.
    db().forEach(QStringLiteral("SELECT DISTINCT i.kind, i.sequence_number, i.title, c.name FROM project_issues i "
                                "JOIN project_issue_locations l ON l.issue_id = i.id "
                                "LEFT JOIN companies c ON c.id = i.company_id "
                                "WHERE i.deleted_at IS NULL AND i.status NOT IN ('done', 'closed') "
                                "AND l.room_id IN (%1) ORDER BY i.kind, i.sequence_number")
                     .arg(WorkspaceTables::placeholders(planRooms.size())),
                 WorkspaceTables::idArgs(planRooms), [&](const ZarnRowView& row) {
                     // DISTINCT folds the repeated rows of an issue located in several of these
                     // rooms, and the left join keeps issues that have no company.
                     context.issues.append({issueNumber(row.text(0), row.int64(1)), row.text(2), row.text(3)});
                 });
    return context;
}

// Issue locations point to plan rooms, not to rooms. The path is therefore levels to their rooms,
// joined with the rooms named directly, and from there to the plan rooms.
QStringList ScheduleScopeRepository::planRoomsOf(const QString& projectId, const QList<ScheduleScopeItem>& items)
{
    QStringList roomIds = idsOfKind(items, ScheduleScopeKind::room);
    const QStringList levelIds = idsOfKind(items, ScheduleScopeKind::level);
    if (!levelIds.isEmpty()) {
        // The arguments are bound by position: the project id belongs to the first placeholder,
        // the level ids to those in the list.
        db().forEach(QStringLiteral("SELECT id FROM rooms WHERE project_id = ? AND level_id IN (%1)")
                         .arg(WorkspaceTables::placeholders(levelIds.size())),
                     QVariantList{projectId} + WorkspaceTables::idArgs(levelIds),
                     [&](const ZarnRowView& row) { roomIds.append(row.text(0)); });
    }
    // A room chosen both by itself and through its level would otherwise be bound twice.
    roomIds.removeDuplicates();
    if (roomIds.isEmpty())
        return {};
    QStringList planRooms;
    // A room may have several live plan rooms; all of them are taken.
    db().forEach(QStringLiteral("SELECT id FROM plan_rooms WHERE project_id = ? AND deleted_at IS NULL "
                                "AND room_id IN (%1)")
                     .arg(WorkspaceTables::placeholders(roomIds.size())),
                 QVariantList{projectId} + WorkspaceTables::idArgs(roomIds),
                 [&](const ZarnRowView& row) { planRooms.append(row.text(0)); });
    return planRooms;
}
