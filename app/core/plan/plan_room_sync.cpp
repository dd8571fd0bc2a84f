/*
 * Derives the plan_rooms rows of a project from its JSON plan state and gives the project's issue
 * locations the plan room they lie in. syncPlanRooms() drives the work: it resolves paths to plans
 * and revisions, compares each room of the state with the stored rows and writes the differences,
 * marks vanished rooms as deleted, relinks locations on plans whose contours changed and hands
 * over to the quantity item sync. Plans are matched by pathKey(), not by the raw path, throughout.
 * The lookup of a room by point goes through PlanRoomOutlines, which collects contours per plan
 * and searches them with a grid.
 */
#include "core/plan/plan_room_sync.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/project_issue.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/quantity_item_sync.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace {

// SQLite limits the number of values bound to one statement, so lists of ids are cut into pieces
// of this size: 1200 ids give statements with 500, 500 and 200.
constexpr qsizetype idBatch = 500;

// A missing key, a null and a value of another type all end as SQL null; the text "12.5" is not
// converted to a number.
QVariant numberOrNull(const ordered_json& room, const char* key)
{
    const auto it = room.find(key);
    if (it == room.end())
        return QVariant();
    const std::optional<double> number = PlanRoomSync::toDouble(*it);
    return number ? QVariant(*number) : QVariant();
}

// Numbers compare by value whether stored as integer or real; null equals only null.
bool sameValue(const QVariant& stored, const QVariant& wanted)
{
    // Nulls are settled first because the text form of a null variant is empty, and the last
    // comparison could then take null and an empty text for equal.
    if (stored.isNull() || wanted.isNull())
        return stored.isNull() && wanted.isNull();
    const bool storedNumber = isSqlNumber(stored);
    const bool wantedNumber = isSqlNumber(wanted);
    // A number and a text differ even when they look alike: 5 equals 5.0, but not "5", so a value
    // stored with the other type is written again.
    if (storedNumber || wantedNumber)
        return storedNumber && wantedNumber && stored.toDouble() == wanted.toDouble();
    return stored.toString() == wanted.toString();
}

// Table names go into the statement text, so only the derived tables are accepted.
const QString& derivedTable(const QString& table)
{
    if (table != QLatin1String("plan_rooms") && table != QLatin1String("quantity_items"))
        throw ZarnError(QStringLiteral("Die Tabelle „%1“ wird nicht aus dem Planzustand abgeleitet.").arg(table));
    return table;
}

// A room's contour: at least three usable {dx, dy} points, else none.
std::optional<QList<QPointF>> readBoundary(const std::optional<QString>& stored)
{
    // A missing text is read as an empty list and then ends at the test for three points, like a
    // contour that is too short.
    const QString text = stored ? *stored : QStringLiteral("[]");
    const std::optional<ordered_json> decoded = ZarnJson::tryParse(text.toUtf8());
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QList<QPointF> points;
    for (const ordered_json& point : *decoded) {
        if (!point.is_object())
            continue;
        const auto dx = point.find("dx");
        const auto dy = point.find("dy");
        // Unusable points are skipped one by one without giving up the contour: of four entries
        // one may lack dy, and the other three still form a triangle.
        if (dx == point.end() || dy == point.end() || !dx->is_number() || !dy->is_number())
            continue;
        points.append(QPointF(dx->get<double>(), dy->get<double>()));
    }
    if (points.size() < 3)
        return std::nullopt;
    return points;
}

} // namespace

void PlanRoomOutlines::add(const QString& planKey, const QString& planRoomId,
                           const std::optional<QString>& boundaryJson)
{
    // Without a usable contour nothing is added, so roomAt() cannot return this room, though its
    // row exists.
    if (std::optional<QList<QPointF>> points = readBoundary(boundaryJson))
        add(planKey, planRoomId, std::move(*points));
}

void PlanRoomOutlines::add(const QString& planKey, const QString& planRoomId, QList<QPointF> points)
{
    if (points.size() < 3)
        return;
    // The limits start at the first point, not at zero, or the box would reach to the origin. The
    // points (2, 1), (6, 1) and (6, 4) give left 2, right 6, top 1 and bottom 4.
    double left = points.first().x(), right = left;
    double top = points.first().y(), bottom = top;
    for (const QPointF& p : std::as_const(points)) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // QRectF keeps a width, so its right edge can round below the largest x: widen the box until
    // it covers every point, so that the grid never hides an outline the crossing test accepts.
    QRectF bounds(QPointF(left, top), QPointF(right, bottom));
    // Each step raises the width by one representable value. The cap of 64 ends the loop even when
    // so small a step does not move the rounded right edge.
    for (int step = 0; step < 64 && bounds.right() < right; ++step)
        bounds.setWidth(std::nextafter(bounds.width(), std::numeric_limits<double>::infinity()));
    for (int step = 0; step < 64 && bounds.bottom() < bottom; ++step)
        bounds.setHeight(std::nextafter(bounds.height(), std::numeric_limits<double>::infinity()));
    Plan& plan = m_plans[planKey];
    // The first outline sets the area and later ones extend it. It only serves to choose the cell
    // size, so it has to cover all outlines before the grid is built.
    plan.area = plan.outlines.isEmpty() ? bounds : plan.area.united(bounds);
    plan.outlines.append({planRoomId, std::move(points), bounds});
    // The cell size and the stored indices belong to the outlines known so far, so the grid is
    // dropped and the next roomAt() builds it anew. Adding many rooms in a row therefore builds no
    // grid in between.
    plan.grid.reset();
}

// Finds the room in two steps: the grid names the outlines whose boxes come into question, and the
// polygon test decides among them. The grid is built on the first lookup after an add, so this
// method writes to the plan's entry although it is const; calls on one object must not run at the
// same time in several threads.
std::optional<QString> PlanRoomOutlines::roomAt(const QString& planKey, const QPointF& point) const
{
    const auto found = m_plans.find(planKey);
    if (found == m_plans.end())
        return std::nullopt;
    Plan& plan = *found;
    if (!plan.grid) {
        plan.grid.emplace(PlanSpatialGrid::cellSizeFor(plan.area, plan.outlines.size()));
        // The grid stores positions in plan.outlines, so that list must not be reordered while the
        // grid exists.
        for (qsizetype i = 0; i < plan.outlines.size(); ++i)
            plan.grid->insert(int(i), plan.outlines[i].bounds);
    }
    // Ascending indices: where outlines overlap, the one added first wins.
    for (const int i : plan.grid->at(point)) {
        const Outline& outline = plan.outlines[i];
        if (PlanGeometry::pointInPolygon(point, outline.points))
            return outline.planRoomId;
    }
    return std::nullopt;
}

void PlanRoomSync::reportFailure(const char* lead, const QString& projectId, const std::exception& error)
{
    // A ZarnError carries its message as a QString; for other exceptions what() is read as UTF-8.
    // The project id follows the lead without a separator, so the lead has to end with a space.
    const auto* zarn = dynamic_cast<const ZarnError*>(&error);
    const QString text = zarn ? zarn->message() : QString::fromUtf8(error.what());
    ErrorLog::info(QString::fromUtf8(lead) + projectId + QStringLiteral(": ") + text);
}

std::optional<double> PlanRoomSync::toDouble(const ordered_json& value)
{
    // Integers pass as well, 12 becoming 12.0, but a text is never parsed.
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

const ordered_json& PlanRoomSync::listAt(const ordered_json& parent, const char* key)
{
    // The result is a reference, so the empty list must outlive the call and is static. A list
    // found refers into the parent, which has to stay alive and unchanged while the caller walks
    // through it. Missing and null count as empty, whereas a value of another type throws.
    static const ordered_json empty = ordered_json::array();
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw ZarnError(QStringLiteral("Der Wert „%1“ im Planzustand ist keine Liste.").arg(QLatin1String(key)));
    return *it;
}

// Collects the plans the state speaks about, which decides what markDeleted() may remove. A plan
// counts through its record or as a key in an object whose name ends in "ByPlan", even with
// nothing listed: roomsByPlan with "a.pdf" and an empty list lets the stored rooms of a.pdf be
// deleted, while a plan named nowhere keeps them.
QSet<QString> PlanRoomSync::statePlanKeys(const ordered_json& state)
{
    QSet<QString> keys;
    if (!state.is_object())
        return keys;
    for (const ordered_json& record : listAt(state, "planRecords")) {
        if (!record.is_object())
            continue;
        const QString path = ZarnJson::readText(record, "path");
        if (!path.isEmpty())
            keys.insert(pathKey(path));
    }
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!it.value().is_object() || !QString::fromStdString(it.key()).endsWith(QLatin1String("ByPlan")))
            continue;
        for (auto plan = it.value().begin(); plan != it.value().end(); ++plan)
            keys.insert(pathKey(ZarnJson::toQString(plan.key())));
    }
    return keys;
}

// Builds a lookup from a plan path to its plan and revision. The revision stored with that local
// path comes first; failing that, the state's plan record names a revision, whose plan is then
// looked up. For example, a path no revision holds but whose record names revision R7 of plan P2
// gives P2 and R7.
PlanRoomSync::PlanResolver PlanRoomSync::planResolver(ZarnExecutor& tx, const QString& projectId,
                                                      const ordered_json& state)
{
    QHash<QString, QString> planOfRevision;
    QHash<QString, PlanResolution> byPath;
    tx.forEach(QStringLiteral("SELECT r.id, r.plan_id, r.local_path FROM plan_revisions r JOIN plans p ON p.id = "
                              "r.plan_id WHERE p.project_id = ?"),
               {projectId}, [&](const ZarnRowView& row) {
                   const QString revisionId = row.text(0);
                   const QString planId = row.text(1);
                   planOfRevision.insert(revisionId, planId);
                   const QString localPath = row.text(2);
                   // A revision without a local path is still kept in planOfRevision, where a plan
                   // record can reach it through its id.
                   if (!localPath.isEmpty())
                       byPath.insert(pathKey(localPath), PlanResolution{planId, revisionId});
               });
    QHash<QString, QString> recordRevision;
    for (const ordered_json& record : listAt(state, "planRecords")) {
        if (!record.is_object())
            continue;
        const QString path = ZarnJson::readText(record, "path");
        const QString revisionId = ZarnJson::readText(record, "revisionId");
        if (!path.isEmpty() && !revisionId.isEmpty())
            recordRevision.insert(pathKey(path), revisionId);
    }
    // The maps are moved into the returned function, so it stays usable without the executor or
    // the state.
    return [byPath = std::move(byPath), recordRevision = std::move(recordRevision),
            planOfRevision = std::move(planOfRevision)](const QString& planPath) -> PlanResolution {
        const QString key = pathKey(planPath);
        const auto direct = byPath.constFind(key);
        if (direct != byPath.constEnd())
            return *direct;
        const auto record = recordRevision.constFind(key);
        if (record != recordRevision.constEnd()) {
            // Only revisions of this project's plans are in the map, so a record that names
            // another project's revision resolves to nothing.
            const auto plan = planOfRevision.constFind(*record);
            if (plan != planOfRevision.constEnd())
                return PlanResolution{*plan, *record};
        }
        // Both ids stay none, and syncPlanRooms() stores the room with null for plan and revision.
        return {};
    };
}

// Looks the row up by id alone, whatever its project and whether or not it is marked deleted, and
// costs one query per call; StoredRows spares that for rows of its own project.
void PlanRoomSync::upsertIfChanged(ZarnExecutor& tx, const QString& table, const QVariantMap& row,
                                   const QStringList& ignored)
{
    const ZarnRows stored =
        tx.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(derivedTable(table)),
                    {row.value(QStringLiteral("id"))});
    writeIfChanged(tx, table, row, ignored, stored.isEmpty() ? nullptr : &stored.first());
}

namespace {

// Updates the columns of `row` whose stored value (storedValue(column)) differs.
template <class StoredValue>
void updateChanged(ZarnExecutor& tx, const QString& table, const QVariantMap& row, const QStringList& ignored,
                   StoredValue&& storedValue)
{
    QVariantMap changed;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        // The new updated_at would differ on nearly each run and turn each comparison into a
        // write. It is left out here and joins the update below only when another column changed:
        // a new name alone writes name and updated_at.
        if (it.key() == QLatin1String("id") || it.key() == QLatin1String("updated_at") || ignored.contains(it.key()))
            continue;
        // A wanted null counts as a change too, so a deleted room whose id turns up in the state
        // again gets its deleted_at cleared.
        if (!sameValue(storedValue(it.key()), it.value()))
            changed.insert(it.key(), it.value());
    }
    if (changed.isEmpty())
        return;
    if (row.contains(QStringLiteral("updated_at")))
        changed.insert(QStringLiteral("updated_at"), row.value(QStringLiteral("updated_at")));
    tx.update(table, changed, QStringLiteral("id = ?"), {row.value(QStringLiteral("id"))});
}

} // namespace

// The ignored columns matter only for an update; without a stored row the full row is inserted,
// those columns included.
void PlanRoomSync::writeIfChanged(ZarnExecutor& tx, const QString& table, const QVariantMap& row,
                                  const QStringList& ignored, const ZarnRow* stored)
{
    // Called for its check alone, since the name goes on to the statements as it is.
    derivedTable(table);
    if (!stored) {
        tx.insert(table, row);
        return;
    }
    updateChanged(tx, table, row, ignored, [&](const QString& column) { return stored->value(column); });
}

// Reads the project's rows once, deleted ones included, so that later comparisons need no query
// per row. The values stay as read: writes made through this object do not refresh them, so an id
// should be passed only once per instance.
PlanRoomSync::StoredRows::StoredRows(ZarnExecutor& tx, const QString& table, const QString& projectId,
                                     const WorkspaceTables::OwnerMap& owners, const QStringList& columns)
    : m_tx(tx), m_table(derivedTable(table)), m_owners(owners), m_order(columns),
      m_idAt(columns.indexOf(QStringLiteral("id"))), m_inserts(tx, m_table, columns)
{
    if (m_idAt < 0)
        throw ZarnError(QStringLiteral("Die Zeilen für „%1“ haben keine Spalte „id“.").arg(table));
    // Values in select order, the column names once: a row map each would cost more than the rows.
    int idColumn = -1;
    tx.forEach(QStringLiteral("SELECT * FROM %1 WHERE project_id = ?").arg(table), {projectId},
               [&](const ZarnRowView& row) {
                   // The positions of the columns are taken from the first row and hold for the
                   // rest. A project without rows leaves the map empty, which does no harm as
                   // there is nothing to compare then.
                   if (idColumn < 0) {
                       const ZarnRow first = row.toRow();
                       for (auto it = first.constBegin(); it != first.constEnd(); ++it)
                           m_columns.insert(it.key(), row.indexOf(it.key().toUtf8().constData()));
                       idColumn = m_columns.value(QStringLiteral("id"));
                   }
                   QVariantList values;
                   values.reserve(row.columnCount());
                   for (int i = 0; i < row.columnCount(); ++i)
                       values.append(row.value(i));
                   m_rows.insert(row.text(idColumn), std::move(values));
               });
}

// Takes one row as values in the order of the constructor's columns. An id unknown to both the
// project's rows and the owner map joins the batch of inserts, and only then is the result true.
// An id found among the rows is compared in memory. An id that has an owner but is not among the
// rows goes through the single query instead.
bool PlanRoomSync::StoredRows::upsertIfChanged(QVariantList values, const QStringList& ignored)
{
    const QString id = ZarnValue::text(values.at(m_idAt));
    const auto known = m_rows.constFind(id);
    if (known == m_rows.constEnd() && !m_owners.contains(id)) {
        m_inserts.addValues(std::move(values));
        return true;
    }
    // The waiting inserts go out first, so the writes reach the table in the order of the calls.
    m_inserts.flush();
    QVariantMap row;
    for (qsizetype i = 0; i < m_order.size(); ++i)
        row.insert(m_order[i], values[i]);
    if (known != m_rows.constEnd())
        updateChanged(m_tx, m_table, row, ignored, [&](const QString& column) {
            const auto index = m_columns.constFind(column);
            return index == m_columns.constEnd() ? QVariant() : known->value(*index);
        });
    else
        PlanRoomSync::upsertIfChanged(m_tx, m_table, row, ignored);
    return false;
}

// Marks rows instead of removing them. A row is hit when it belongs to the project, was not used
// in this run, lies on a plan the state mentions and is not marked yet.
void PlanRoomSync::markDeleted(ZarnExecutor& tx, const QString& table, const WorkspaceTables::OwnerMap& owners,
                               const WorkspaceTables::IdSet& used, const QString& projectId, const QString& timestamp,
                               const QSet<QString>& planKeys)
{
    derivedTable(table);
    QStringList candidates;
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
        if (it.value() == projectId && !used.contains(it.key()))
            candidates.append(it.key());
    }
    QStringList gone;
    // The ids are gathered completely before the first update, so no row is changed while a select
    // on the same table is still being read.
    for (qsizetype start = 0; start < candidates.size(); start += idBatch) {
        const QStringList batch = candidates.mid(start, idBatch);
        tx.forEach(QStringLiteral("SELECT id, plan_path FROM %1 WHERE id IN (%2)")
                       .arg(table, WorkspaceTables::placeholders(batch.size())),
                   WorkspaceTables::idArgs(batch), [&](const ZarnRowView& row) {
                       // Rows on plans the state does not mention at all stay as they are.
                       if (planKeys.contains(pathKey(row.text(1))))
                           gone.append(row.text(0));
                   });
    }
    for (qsizetype start = 0; start < gone.size(); start += idBatch) {
        const QStringList batch = gone.mid(start, idBatch);
        // The two times stand for deleted_at and updated_at and have to precede the ids, following
        // the order of the placeholders.
        QVariantList args{timestamp, timestamp};
        args.append(WorkspaceTables::idArgs(batch));
        // The owner map also lists rows deleted earlier; the test for null keeps their first
        // deletion time.
        tx.execute(
            QStringLiteral("UPDATE %1 SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL AND id IN (%2)")
                .arg(table, WorkspaceTables::placeholders(batch.size())),
            args);
    }
}

// Brings the stored rooms in line with the state. The order matters: what is stored is read before
// anything is written, new rows are flushed before they are queried, and deletions come before
// relinking, because that must see only the rooms that remain.
void PlanRoomSync::syncPlanRooms(ZarnExecutor& tx, const QString& projectId, const ordered_json& state)
{
    if (tx.rawQuery(QStringLiteral("SELECT id FROM projects WHERE id = ? LIMIT 1"), {projectId}).isEmpty())
        return;
    // Also reads the list of plan records, so a state in which that is no list throws here, before
    // the first write.
    const PlanResolver resolve = planResolver(tx, projectId, state);

    // Keyed by the trimmed number in lower case, so " A.01 " and "a.01" meet. The value is a list
    // because several rooms can share a number.
    QHash<QString, QStringList> roomsByNumber;
    tx.forEach(QStringLiteral("SELECT id, number FROM rooms WHERE project_id = ?"), {projectId},
               [&](const ZarnRowView& row) {
                   const QString number = row.text(1).trimmed().toLower();
                   if (!number.isEmpty())
                       roomsByNumber[number].append(row.text(0));
               });

    // Covers all projects and deleted rows too: an id may already be held by another project,
    // which the rows read for this project alone would not show.
    const WorkspaceTables::OwnerMap owners =
        WorkspaceTables::ownerMap(tx, QStringLiteral("SELECT id, project_id FROM plan_rooms"));
    WorkspaceTables::IdSet used;
    // One time for the entire run, shared by inserts, updates, deletions and the quantity items.
    const QString timestamp = ZarnClock::nowUtc().toIso8601();
    static const QStringList columns{QStringLiteral("id"),
                                     QStringLiteral("project_id"),
                                     QStringLiteral("plan_id"),
                                     QStringLiteral("revision_id"),
                                     QStringLiteral("room_id"),
                                     QStringLiteral("plan_path"),
                                     QStringLiteral("plan_revision"),
                                     QStringLiteral("number"),
                                     QStringLiteral("name"),
                                     QStringLiteral("level"),
                                     QStringLiteral("area_m2"),
                                     QStringLiteral("perimeter_m"),
                                     QStringLiteral("height_m"),
                                     QStringLiteral("declared_area_m2"),
                                     QStringLiteral("boundary_json"),
                                     QStringLiteral("capture_source"),
                                     QStringLiteral("review_status"),
                                     QStringLiteral("created_at"),
                                     QStringLiteral("updated_at"),
                                     QStringLiteral("deleted_at")};
    StoredRows stored(tx, QStringLiteral("plan_rooms"), projectId, owners, columns);

    const QString emptyBoundary = QStringLiteral("[]");
    // The contours as they were before this run. A deleted room counts as having none, so its
    // return with a contour is seen as a change and its plan is relinked.
    QHash<QString, QString> storedBoundaries;
    tx.forEach(QStringLiteral("SELECT id, boundary_json, deleted_at FROM plan_rooms WHERE project_id = ?"), {projectId},
               [&](const ZarnRowView& row) {
                   const bool deleted = !row.isNull(2);
                   storedBoundaries.insert(row.text(0), deleted || row.isNull(1) ? emptyBoundary : row.text(1));
               });

    QSet<QString> changedKeys;
    const auto roomsByPlan = state.find("roomsByPlan");
    if (roomsByPlan != state.end() && roomsByPlan->is_object()) {
        for (auto entry = roomsByPlan->begin(); entry != roomsByPlan->end(); ++entry) {
            if (!entry.value().is_array())
                continue;
            for (const ordered_json& room : entry.value()) {
                if (!room.is_object())
                    continue;
                const QString rawId = ZarnJson::readText(room, "id");
                if (rawId.isEmpty())
                    continue;
                const QString id = WorkspaceTables::stableScopedId(rawId, projectId, owners, used);
                QString planPath = ZarnJson::readText(room, "planPath");
                // A room without its own path lies on the plan under whose key it is listed.
                if (!room.contains("planPath") || room["planPath"].is_null())
                    planPath = ZarnJson::toQString(entry.key());
                const PlanResolution plan = resolve(planPath);

                const auto boundaryIt = room.find("boundary");
                const QString boundary = boundaryIt == room.end() || boundaryIt->is_null()
                                             ? emptyBoundary
                                             : ZarnJson::writeString(*boundaryIt);
                // A new room is compared with the empty contour, so it marks its plan as changed
                // only if it has a boundary. A run that merely alters names or areas relinks
                // nothing.
                if (boundary != storedBoundaries.value(id, emptyBoundary))
                    changedKeys.insert(pathKey(planPath));

                const QString number = ZarnJson::readText(room, "number").trimmed();
                const QStringList candidates = roomsByNumber.value(number.toLower());
                // The link is made only when the number is unique: with two rooms numbered "101"
                // the column stays null. A room without a number finds no candidates either, as
                // empty numbers were not collected.
                const QVariant linkedRoom = candidates.size() == 1 ? QVariant(candidates.first()) : QVariant();
                const auto orNull = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
                const QString createdAt = ZarnJson::readText(room, "createdAt");

                // In the order of `columns`.
                const bool inserted = stored.upsertIfChanged({id,
                                                              projectId,
                                                              orNull(plan.planId),
                                                              orNull(plan.revisionId),
                                                              linkedRoom,
                                                              planPath,
                                                              ZarnJson::readText(room, "planRevision"),
                                                              number,
                                                              ZarnJson::readText(room, "name"),
                                                              ZarnJson::readText(room, "level"),
                                                              numberOrNull(room, "areaSquareMeters"),
                                                              numberOrNull(room, "perimeterMeters"),
                                                              numberOrNull(room, "heightMeters"),
                                                              numberOrNull(room, "declaredAreaSquareMeters"),
                                                              boundary,
                                                              ZarnJson::readText(room, "captureSource"),
                                                              ZarnJson::readText(room, "reviewStatus"),
                                                              createdAt.isEmpty() ? timestamp : createdAt,
                                                              timestamp,
                                                              QVariant()},
                                                             {QStringLiteral("created_at"), QStringLiteral("room_id")});
                // A link once stored is never replaced or cleared here; a row just inserted holds it.
                if (!linkedRoom.isNull() && !inserted) {
                    // The comparison above ignores room_id, so an existing row gets its link only
                    // here, and only while the column is null.
                    tx.execute(QStringLiteral("UPDATE plan_rooms SET room_id = ?, updated_at = ? WHERE id = ? AND "
                                              "room_id IS NULL"),
                               {linkedRoom, timestamp, id});
                }
            }
        }
    }

    // Relinking queries plan_rooms, so inserts still waiting would be missing among the outlines.
    stored.flush();

    // Rooms that dropped out of the state were not met above. If they had a contour, their plan is
    // added too, so that points inside them can lose the link or move to another room.
    for (auto it = storedBoundaries.constBegin(); it != storedBoundaries.constEnd(); ++it) {
        if (used.contains(it.key()) || it.value() == emptyBoundary)
            continue;
        const ZarnRows rows =
            tx.rawQuery(QStringLiteral("SELECT plan_path FROM plan_rooms WHERE id = ? LIMIT 1"), {it.key()});
        if (!rows.isEmpty())
            changedKeys.insert(pathKey(rows.first().text(QStringLiteral("plan_path"))));
    }

    // planRoomOutlines() skips deleted rows, so the vanished rooms have to be marked before the
    // locations are matched again.
    markDeleted(tx, QStringLiteral("plan_rooms"), owners, used, projectId, timestamp, statePlanKeys(state));
    relinkPlanRooms(tx, projectId, changedKeys);
    QuantityItemSync::syncQuantityItems(tx, projectId, state, resolve, timestamp);
}

QString PlanRoomSync::pathKey(const QString& path)
{
    return ZarnDatabase::pathKey(path);
}

bool PlanRoomSync::insidePolygon(const QList<QPointF>& points, double x, double y)
{
    // The same test roomAt() applies, so a single check and a lookup agree on points near an edge.
    return PlanGeometry::pointInPolygon(QPointF(x, y), points);
}

// Path keys are formed in code, not in SQL, so all undeleted rooms of the project are read and
// those on other plans dropped here.
PlanRoomOutlines PlanRoomSync::planRoomOutlines(ZarnExecutor& db, const QString& projectId,
                                                const QSet<QString>& pathKeys)
{
    PlanRoomOutlines outlines;
    if (pathKeys.isEmpty())
        return outlines;
    db.forEach(QStringLiteral("SELECT id, plan_path, boundary_json FROM plan_rooms WHERE project_id = ? AND "
                              "deleted_at IS NULL"),
               {projectId}, [&](const ZarnRowView& room) {
                   const QString key = pathKey(room.text(1));
                   if (pathKeys.contains(key))
                       outlines.add(key, room.text(0), room.optText(2));
               });
    return outlines;
}

// Collects the plan's outlines anew on each call, which suits a single point; for many points,
// build the outlines once and ask them repeatedly, as relinkLocations() does.
std::optional<QString> PlanRoomSync::planRoomAt(ZarnExecutor& db, const QString& projectId, const QString& planPath,
                                                double x, double y)
{
    const QString key = pathKey(planPath);
    if (key.isEmpty())
        return std::nullopt;
    return planRoomOutlines(db, projectId, {key}).roomAt(key, QPointF(x, y));
}

namespace {

// Gives each plan location the statement lists (id, plan_path, x, y, room_id) the room it now
// lies in, among the rooms on the plans of `pathKeys` (none: on the plans of the listed points);
// returns the number of locations whose room changed.
int relinkLocations(ZarnExecutor& db, const QString& projectId, const QString& locationsSql, const QVariantList& args,
                    const QSet<QString>* pathKeys)
{
    // Read in full first: the updates below must not run under the open statement.
    struct Location {
        // The row as stored, with the path already turned into its key; roomId is the present
        // link, against which the newly found room is compared.
        QString id;
        QString key;
        double x;
        double y;
        std::optional<QString> roomId;
    };
    std::vector<Location> locations;
    QSet<QString> listedKeys;
    db.forEach(locationsSql, args, [&](const ZarnRowView& row) {
        QString key = PlanRoomSync::pathKey(row.text(1));
        // A location without numeric coordinates, or on a plan that was not asked for, is left out
        // and keeps the room it has.
        if ((pathKeys && !pathKeys->contains(key)) || !isSqlNumber(row.value(2)) || !isSqlNumber(row.value(3)))
            return;
        // A point without a plan path lies in no room.
        if (!key.isEmpty())
            listedKeys.insert(key);
        // The key is moved away here, so the set above must have taken its copy before.
        locations.push_back({row.text(0), std::move(key), row.real(2), row.real(3), row.optText(4)});
    });
    if (locations.empty())
        return 0;
    // The plans' rooms once for all of the points.
    const PlanRoomOutlines outlines = PlanRoomSync::planRoomOutlines(db, projectId, pathKeys ? *pathKeys : listedKeys);
    int changed = 0;
    for (const Location& location : locations) {
        const std::optional<QString> room = outlines.roomAt(location.key, QPointF(location.x, location.y));
        // No room against no room is equal and writes nothing. A point that has left its room
        // differs from the stored id and gets null.
        if (room != location.roomId) {
            db.update(QStringLiteral("project_issue_locations"),
                      {{QStringLiteral("room_id"), room ? QVariant(*room) : QVariant()}}, QStringLiteral("id = ?"),
                      {location.id});
            ++changed;
        }
    }
    return changed;
}

} // namespace

int PlanRoomSync::relinkPlanRooms(ZarnExecutor& db, const QString& projectId, const QSet<QString>& pathKeys)
{
    // No changed contour means no location can have got another room, so the query is spared.
    if (pathKeys.isEmpty())
        return 0;
    return relinkLocations(
        db, projectId,
        QStringLiteral("SELECT l.id, l.plan_path, l.x, l.y, l.room_id FROM project_issue_locations l JOIN "
                       "project_issues i ON i.id = l.issue_id WHERE i.project_id = ? AND l.source_type = 'plan'"),
        {projectId}, &pathKeys);
}

int PlanRoomSync::relinkIssue(ZarnExecutor& db, const QString& projectId, const QString& issueId)
{
    // Without a set of keys the plans come from the issue's own points, so a point is matched even
    // if no contour has changed.
    return relinkLocations(db, projectId,
                           QStringLiteral("SELECT id, plan_path, x, y, room_id FROM project_issue_locations WHERE "
                                          "issue_id = ? AND source_type = 'plan'"),
                           {issueId}, nullptr);
}

// Derives the rooms of all stored plan states, one project after the other. A failure is logged
// and the loop goes on, so one unreadable state does not keep the others from being synced.
void PlanRoomSync::backfillPlanRooms(ZarnExecutor& tx)
{
    // The table of states may not exist in a database; querying it regardless would throw outside
    // the try block and end the backfill.
    if (tx.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = "
                                   "'planviewer_states'"))
            .isEmpty())
        return;
    const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT project_id, state_json FROM planviewer_states"));
    for (const ZarnRow& row : rows) {
        const QString projectId = row.text(QStringLiteral("project_id"));
        try {
            const ordered_json state = ZarnJson::parse(row.text(QStringLiteral("state_json")));
            // Text that does not parse throws and is reported, whereas valid JSON that is no
            // object is passed over silently.
            if (state.is_object())
                syncPlanRooms(tx, projectId, state);
        } catch (const std::exception& error) {
            reportFailure("ZARNOVA plan room backfill skipped ", projectId, error);
        }
    }
}
