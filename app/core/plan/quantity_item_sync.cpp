/*
 * Brings a project's quantity_items rows in line with the plan viewer's state: measurements, room
 * quantities assigned to LV positions and manual adjustments become rows. syncQuantityItems first
 * has a QuantityRun read its lookups (plan rooms, LV positions and nodes, revisions, row owners),
 * then describes each entry as a Source and passes it to write(), which resolves the references
 * and stores the row. The lookups must be complete before the first write, and markGone() comes
 * last because it works with the ids gathered by all the writes.
 */
#include "core/plan/quantity_item_sync.h"

#include "core/domain/project_issue.h"
#include "core/plan/plan_geometry.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// An absent or unreadable number gives an empty QVariant instead of 0, so an unknown quantity
// stays distinct from a measured zero.
QVariant numberAt(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return QVariant();
    const std::optional<double> number = PlanRoomSync::toDouble(*it);
    return number ? QVariant(*number) : QVariant();
}

std::optional<QPointF> pointOf(const ordered_json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto dx = value.find("dx");
    const auto dy = value.find("dy");
    // Both coordinates must be JSON numbers. Half a point counts as no point, so a missing one is
    // never taken as 0.
    if (dx == value.end() || dy == value.end() || !dx->is_number() || !dy->is_number())
        return std::nullopt;
    return QPointF(dx->get<double>(), dy->get<double>());
}

std::optional<QPointF> pointAt(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : pointOf(*it);
}

// A missing or null text value reads as empty.
bool hasValue(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// Being in the map is what marks a plan room as live; the room_id held here may itself be null.
struct LivePlanRoom {
    QVariant roomId;
};

// The unit is a reference, so it must name a string that outlives the spec, such as the statics in
// measureOf.
struct MeasureSpec {
    const char* field;
    const QString& unit; // one string for all rows, so their unit is converted once per statement
};

std::optional<MeasureSpec> measureOf(const QString& kind)
{
    static const QString metres = QStringLiteral("m");
    static const QString squareMetres = QStringLiteral("m²");
    static const QString each = QStringLiteral("Stk");
    if (kind == QLatin1String("length"))
        return MeasureSpec{"lengthMeters", metres};
    if (kind == QLatin1String("area"))
        return MeasureSpec{"areaSquareMeters", squareMetres};
    if (kind == QLatin1String("perimeter"))
        return MeasureSpec{"perimeterMeters", metres};
    if (kind == QLatin1String("count"))
        return MeasureSpec{"count", each};
    // For any other kind the measurement is still written, but without value and unit.
    return std::nullopt;
}

QString metricName(const QString& metric)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("floorArea"), QStringLiteral("Bodenfläche")},
        {QStringLiteral("perimeter"), QStringLiteral("Raumumfang")},
        {QStringLiteral("ceilingArea"), QStringLiteral("Deckenfläche")},
        {QStringLiteral("grossSkirting"), QStringLiteral("Sockellänge brutto")},
        {QStringLiteral("netSkirting"), QStringLiteral("Sockellänge netto")},
        {QStringLiteral("volume"), QStringLiteral("Raumvolumen")},
        {QStringLiteral("grossWallArea"), QStringLiteral("Brutto-Wandfläche")},
        {QStringLiteral("netWallArea"), QStringLiteral("Netto-Wandfläche")},
    };
    return names.value(metric, metric);
}

// A link's key part: a missing or null value reads as "null", as the plan viewer forms the key.
QString linkKeyPart(const ordered_json& link, const char* key)
{
    return hasValue(link, key) ? ZarnJson::readText(link, key) : QStringLiteral("null");
}

struct LvMatch {
    QVariant nodeId;
    QString number;
    QString reference;
};

// write() lists its values by position, so a column added or moved here needs the same change
// there.
const QStringList& itemColumns()
{
    static const QStringList columns{QStringLiteral("id"),
                                     QStringLiteral("project_id"),
                                     QStringLiteral("plan_id"),
                                     QStringLiteral("revision_id"),
                                     QStringLiteral("plan_room_id"),
                                     QStringLiteral("room_id"),
                                     QStringLiteral("lv_node_id"),
                                     QStringLiteral("source_type"),
                                     QStringLiteral("source_id"),
                                     QStringLiteral("kind"),
                                     QStringLiteral("name"),
                                     QStringLiteral("value"),
                                     QStringLiteral("unit"),
                                     QStringLiteral("plan_path"),
                                     QStringLiteral("plan_revision"),
                                     QStringLiteral("lv_position_ref"),
                                     QStringLiteral("lv_position_no"),
                                     QStringLiteral("comment"),
                                     QStringLiteral("created_at"),
                                     QStringLiteral("updated_at"),
                                     QStringLiteral("deleted_at")};
    return columns;
}

// Everything one run reads once and every row looks up.
class QuantityRun {
public:
    // The executor and the resolver are held by reference and must outlive the run; the project id
    // and timestamp are copied.
    QuantityRun(ZarnExecutor& tx, const QString& projectId, const PlanRoomSync::PlanResolver& resolve,
                const QString& timestamp)
        : m_tx(tx), m_projectId(projectId), m_resolve(resolve), m_timestamp(timestamp)
    {
    }

    void readPlanRooms()
    {
        m_tx.forEach(QStringLiteral("SELECT id, room_id, boundary_json, plan_path FROM plan_rooms WHERE project_id = ? "
                                    "AND deleted_at IS NULL"),
                     {m_projectId}, [&](const ZarnRowView& row) { readPlanRoom(row); });
    }

    void readPlanRoom(const ZarnRowView& row)
    {
        const QString id = row.text(0);
        m_livePlanRooms.insert(id, LivePlanRoom{row.value(1)});
        // A scoped id is cut after its first "::", so "p1::r7" is found under "r7"; an id without
        // "::" is found under itself. The state names rooms by the short form.
        const qsizetype scope = id.indexOf(QStringLiteral("::"));
        m_shortIds.insert(scope < 0 ? id : id.mid(scope + 2), id);
        m_outlines.add(PlanRoomSync::pathKey(row.text(3)), id, row.optText(2));
    }

    void readLvPositions(const ordered_json& state)
    {
        for (const ordered_json& position : PlanRoomSync::listAt(state, "lvPositions")) {
            if (position.is_object() && hasValue(position, "id"))
                m_lvPositions.insert(ZarnJson::readText(position, "id"), position);
        }
        m_tx.forEach(
            QStringLiteral("SELECT n.id, n.position_no, n.unit FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = "
                           "n.tender_id WHERE t.project_id = ? AND n.node_type = 'position'"),
            {m_projectId}, [&](const ZarnRowView& node) {
                const QString id = node.text(0);
                // lvMatch builds its key the same way, and the two must stay alike: number " 01.A
                // " with unit "m2" gives "01.a|m²".
                const QString key =
                    node.text(1).trimmed().toLower() + QLatin1Char('|') + QuantityItemSync::unitKey(node.text(2));
                // The query spans all tenders of the project, so one number and unit can collect
                // several nodes.
                m_lvNodes[key].append(id);
                m_lvNodeIds.insert(id);
            });
    }

    void readPlanRevisions(const ordered_json& state)
    {
        for (const ordered_json& record : PlanRoomSync::listAt(state, "planRecords")) {
            if (record.is_object())
                m_revisionByKey.insert(PlanRoomSync::pathKey(ZarnJson::readText(record, "path")),
                                       ZarnJson::readText(record, "revision"));
        }
    }

    void readOwners()
    {
        // The query has no project filter: ids are formed against the owners of all rows in the
        // table, those of other projects included.
        m_owners = WorkspaceTables::ownerMap(m_tx, QStringLiteral("SELECT id, project_id FROM quantity_items"));
        // Needs m_owners filled by the line before. write() and markGone() dereference m_stored,
        // so neither may run before this method.
        m_stored.emplace(m_tx, QStringLiteral("quantity_items"), m_projectId, m_owners, itemColumns());
    }

    // The first outline of the plan that holds the point, in the order the rooms were read.
    std::optional<QString> planRoomAt(const QString& planPath, const QPointF& point)
    {
        return m_outlines.roomAt(factsOf(planPath).key, point);
    }

    // Takes the short id and returns the full one, "r7" to "p1::r7"; none if no live plan room has
    // it.
    std::optional<QString> shortId(const QString& roomId) const
    {
        const auto it = m_shortIds.constFind(roomId);
        return it == m_shortIds.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    LvMatch lvFor(const ordered_json* reference)
    {
        LvMatch match;
        match.reference = reference ? ZarnJson::textForm(*reference) : QString();
        if (match.reference.isEmpty())
            return match;
        // Many rows name the same position one after the other.
        if (m_lastLv && m_lastLv->reference == match.reference)
            return *m_lastLv;
        // Remembering one match by its reference text is enough, because the LV lookups don't
        // change once the writes begin.
        m_lastLv = lvMatch(std::move(match));
        return *m_lastLv;
    }

    // Resolves a reference in steps and keeps what it has on the way. A position absent from the
    // state leaves just the reference text; a known one adds its number; then the node comes from
    // the position's avaNodeId or, failing that, from number and unit.
    LvMatch lvMatch(LvMatch match) const
    {
        const auto position = m_lvPositions.constFind(match.reference);
        if (position == m_lvPositions.constEnd())
            return match;
        match.number = ZarnJson::readText(*position, "number").trimmed();
        const QString avaNodeId = ZarnJson::readText(*position, "avaNodeId");
        // The set holds the position nodes of this project alone, so an id that is deleted or
        // belongs elsewhere falls through to the search by number and unit.
        if (!avaNodeId.isEmpty() && m_lvNodeIds.contains(avaNodeId)) {
            match.nodeId = avaNodeId;
            return match;
        }
        const QStringList candidates =
            m_lvNodes.value(match.number.toLower() + QLatin1Char('|') +
                            QuantityItemSync::unitKey(ZarnJson::readText(*position, "unit")));
        // The node is set only on a unique hit. If two tenders both have "01.a|m²", it stays empty
        // instead of being picked by chance.
        if (candidates.size() == 1)
            match.nodeId = candidates.first();
        return match;
    }

    // One row before its references are resolved. Without planRevision the plan's recorded
    // revision is used, and without createdAt the run's timestamp. lvRef points into the state
    // document, which must stay alive and unchanged until write() returns.
    struct Source {
        QString rawId;
        QString sourceType;
        QString sourceId;
        QString kind;
        QString name;
        QVariant value;
        QString unit;
        QString planPath;
        std::optional<QString> planRevision;
        std::optional<QString> planRoomId;
        const ordered_json* lvRef = nullptr;
        std::optional<QString> createdAt;
        QString comment;
    };

    void write(const Source& s)
    {
        const QString id = WorkspaceTables::stableScopedId(s.rawId, m_projectId, m_owners, m_used);
        // This reference and the next point into the cached m_facts, so factsOf must not be called
        // with another path while they are in use.
        const PathFacts& facts = factsOf(s.planPath);
        const PlanRoomSync::PlanResolution& plan = facts.plan;
        const LvMatch lv = lvFor(s.lvRef);
        QVariant planRoomId;
        QVariant roomId;
        // A room that is no longer live leaves both room columns empty, but the row is still
        // written.
        if (s.planRoomId) {
            const auto live = m_livePlanRooms.constFind(*s.planRoomId);
            if (live != m_livePlanRooms.constEnd()) {
                planRoomId = *s.planRoomId;
                roomId = live->roomId;
            }
        }
        // A revision that is present but empty counts as given and isn't replaced by the plan's.
        const QString planRevision = s.planRevision ? *s.planRevision : facts.revision;
        const QString createdAt = s.createdAt ? *s.createdAt : m_timestamp;
        // In the order of itemColumns().
        m_stored->upsertIfChanged({id,
                                   m_projectId,
                                   ZarnValue::orNull(plan.planId),
                                   ZarnValue::orNull(plan.revisionId),
                                   planRoomId,
                                   roomId,
                                   lv.nodeId,
                                   s.sourceType,
                                   s.sourceId,
                                   s.kind,
                                   s.name,
                                   s.value,
                                   s.unit,
                                   s.planPath,
                                   planRevision,
                                   lv.reference,
                                   lv.number,
                                   s.comment,
                                   createdAt,
                                   m_timestamp,
                                   QVariant()},
                                  {QStringLiteral("created_at")});
    }

    void markGone(const ordered_json& state)
    {
        // Rows still held back must reach the table before markDeleted works on it.
        m_stored->flush();
        PlanRoomSync::markDeleted(m_tx, QStringLiteral("quantity_items"), m_owners, m_used, m_projectId, m_timestamp,
                                  PlanRoomSync::statePlanKeys(state));
    }

private:
    // What a row takes from its plan path. Rows come plan by plan: the last path's are kept.
    struct PathFacts {
        QString path;
        QString key;
        PlanRoomSync::PlanResolution plan;
        QString revision;
    };

    const PathFacts& factsOf(const QString& path)
    {
        // The cache compares the raw path, so the resolver is called again only when the path text
        // changes. Two spellings of one path are resolved separately, though they may share a key
        // and so a revision.
        if (!m_facts || m_facts->path != path) {
            const QString key = PlanRoomSync::pathKey(path);
            m_facts = PathFacts{path, key, m_resolve(path), m_revisionByKey.value(key)};
        }
        return *m_facts;
    }

    ZarnExecutor& m_tx;
    const QString m_projectId;
    const PlanRoomSync::PlanResolver& m_resolve;
    const QString m_timestamp;

    QHash<QString, LivePlanRoom> m_livePlanRooms;
    // Short id -> full plan room id.
    QHash<QString, QString> m_shortIds;
    PlanRoomOutlines m_outlines;
    QHash<QString, ordered_json> m_lvPositions;
    // More than one node under a key means the match is ambiguous.
    QHash<QString, QStringList> m_lvNodes; // number|unit key -> node ids
    QSet<QString> m_lvNodeIds;
    QHash<QString, QString> m_revisionByKey;
    WorkspaceTables::OwnerMap m_owners;
    WorkspaceTables::IdSet m_used;
    std::optional<PlanRoomSync::StoredRows> m_stored;
    std::optional<PathFacts> m_facts;
    std::optional<LvMatch> m_lastLv;
};

// The pointer leads into the given object and lives no longer than it. A missing key gives null,
// whereas a stored JSON null gives a valid pointer to that null.
const ordered_json* valueAt(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> textIfPresent(const ordered_json& object, const char* key)
{
    return hasValue(object, key) ? std::optional<QString>(ZarnJson::readText(object, key)) : std::nullopt;
}

// Calls `each` with the plan key's path and every object element of the lists of a "…ByPlan" object.
template <class F> void forEachOnPlan(const ordered_json& state, const char* key, F&& each)
{
    const auto byPlan = state.find(key);
    // A missing or wrongly typed object counts as having no entries; lists of the wrong type are
    // skipped one by one below.
    if (byPlan == state.end() || !byPlan->is_object())
        return;
    for (auto entry = byPlan->begin(); entry != byPlan->end(); ++entry) {
        if (!entry.value().is_array())
            continue;
        const QString planKey = ZarnJson::toQString(entry.key());
        for (const ordered_json& element : entry.value()) {
            if (element.is_object())
                each(planKey, element);
        }
    }
}

QString planPathOf(const ordered_json& source, const QString& entryKey)
{
    // An element's own path wins over the key it is filed under.
    return hasValue(source, "planPath") ? ZarnJson::readText(source, "planPath") : entryKey;
}

} // namespace

// Makes unit spellings comparable for matching; rows keep their own unit text. Case and all blanks
// go first, then known synonyms are merged: " M 2 " becomes "m2" and then "m²", "lfm" becomes "m".
// Any other unit comes back lower-cased and without blanks.
QString QuantityItemSync::unitKey(const QString& unit)
{
    QString cleaned;
    for (const QChar c : unit.trimmed().toLower()) {
        if (!c.isSpace())
            cleaned.append(c);
    }
    if (cleaned == QLatin1String("m2") || cleaned == QLatin1String("qm"))
        return QStringLiteral("m²");
    if (cleaned == QLatin1String("m3"))
        return QStringLiteral("m³");
    // "stück" can't be a QLatin1String like the others: its "ü" takes two bytes in UTF-8 source,
    // which would be read as two characters.
    if (cleaned == QLatin1String("st") || cleaned == QLatin1String("stk") || cleaned == QStringLiteral("stück") ||
        cleaned == QLatin1String("pce"))
        return QStringLiteral("stk");
    if (cleaned == QLatin1String("lfm") || cleaned == QLatin1String("lm"))
        return QStringLiteral("m");
    return cleaned;
}

// Picks the point that decides which room a measurement lies in: its position if it has one, else
// the middle between start and end, else the mean of its points. That mean is of the corners, not
// the centre of the area: (0,0), (4,0), (4,2) give about (2.67, 0.67).
std::optional<QPointF> QuantityItemSync::centroid(const ordered_json& measurement)
{
    if (std::optional<QPointF> position = pointAt(measurement, "position"))
        return position;
    const std::optional<QPointF> start = pointAt(measurement, "start");
    const std::optional<QPointF> end = pointAt(measurement, "end");
    if (start && end)
        return QPointF((start->x() + end->x()) / 2, (start->y() + end->y()) / 2);
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (const ordered_json& element : PlanRoomSync::listAt(measurement, "points")) {
        // Unreadable points are left out of the sum and the count alike, so they don't pull the
        // mean towards zero.
        if (std::optional<QPointF> point = pointOf(element)) {
            sumX += point->x();
            sumY += point->y();
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return QPointF(sumX / count, sumY / count);
}

bool QuantityItemSync::insidePolygon(const QPointF& point, const QList<QPointF>& polygon)
{
    return PlanGeometry::pointInPolygon(point, polygon);
}

void QuantityItemSync::syncQuantityItems(ZarnExecutor& tx, const QString& projectId, const ordered_json& state,
                                         const PlanRoomSync::PlanResolver& resolve, const QString& timestamp)
{
    QuantityRun run(tx, projectId, resolve, timestamp);
    run.readPlanRooms();
    run.readLvPositions(state);
    run.readPlanRevisions(state);
    run.readOwners();

    // Kind, name and plan mostly repeat from one measurement to the next: equal texts share the
    // string before, so a batch converts them once.
    QString lastKind, lastName, lastPath;
    const auto repeated = [](QString text, QString& last) {
        if (text != last)
            last = std::move(text);
        return last;
    };
    forEachOnPlan(state, "measurementsByPlan", [&](const QString& entryKey, const ordered_json& m) {
        const QString id = ZarnJson::readText(m, "id");
        // The row id is built from this id, so an entry without one can't be recognised on the
        // next run and is skipped.
        if (id.isEmpty())
            return;
        QuantityRun::Source s;
        // The prefix keeps the three sources apart: measurement 7 and adjustment 7 become "m:7"
        // and "a:7".
        s.rawId = QStringLiteral("m:") + id;
        s.sourceType = QStringLiteral("measurement");
        s.sourceId = id;
        s.kind = repeated(ZarnJson::readText(m, "kind"), lastKind);
        s.name = repeated(ZarnJson::readText(m, "quantityName"), lastName);
        if (const std::optional<MeasureSpec> measure = measureOf(s.kind)) {
            s.value = numberAt(m, measure->field);
            s.unit = measure->unit;
        }
        s.planPath = repeated(planPathOf(m, entryKey), lastPath);
        if (const std::optional<QPointF> centre = centroid(m))
            s.planRoomId = run.planRoomAt(s.planPath, *centre);
        s.lvRef = valueAt(m, "lvPositionId");
        s.createdAt = textIfPresent(m, "createdAt");
        s.comment = ZarnJson::readText(m, "comment");
        run.write(s);
    });

    // Both this map and the links below hold pointers into the state, which stays unchanged during
    // the run.
    QHash<QString, const ordered_json*> rooms;
    forEachOnPlan(state, "roomsByPlan", [&](const QString&, const ordered_json& room) {
        if (hasValue(room, "id"))
            rooms.insert(ZarnJson::readText(room, "id"), &room);
    });

    // The newest link per source and LV position; on equal times the later one in the list.
    QHash<QString, const ordered_json*> links;
    for (const ordered_json& link : PlanRoomSync::listAt(state, "quantitySourceLinks")) {
        if (!link.is_object())
            continue;
        // For rooms, sourceId already has the form room|metric, so the key becomes
        // "r7|floorArea|lv1", the form the lookup below builds.
        const QString key = linkKeyPart(link, "sourceId") + QLatin1Char('|') + linkKeyPart(link, "lvPositionId");
        const auto held = links.constFind(key);
        // The times are compared as text, which gives the order in time only if they all share one
        // ISO form. A link without createdAt reads as empty and loses to a dated one.
        if (held != links.constEnd() && ZarnJson::readText(link, "createdAt") < ZarnJson::readText(**held, "createdAt"))
            continue;
        links.insert(key, &link);
    }

    for (const ordered_json& assignment : PlanRoomSync::listAt(state, "roomLvAssignments")) {
        if (!assignment.is_object())
            continue;
        const QString roomId = ZarnJson::readText(assignment, "roomId");
        const QString metric = ZarnJson::readText(assignment, "metric");
        const QString lvPositionId = ZarnJson::readText(assignment, "lvPositionId");
        const auto roomIt = rooms.constFind(roomId);
        // An assignment whose room has left the state, or that names no metric, gives no row.
        if (roomIt == rooms.constEnd() || metric.isEmpty())
            continue;
        const ordered_json& room = **roomIt;
        QuantityRun::Source s;
        // The LV position is part of the id, so one room quantity assigned to two positions makes
        // two rows, such as "r:r7:floorArea:lv1" and "r:r7:floorArea:lv2".
        s.rawId = QStringLiteral("r:") + roomId + QLatin1Char(':') + metric + QLatin1Char(':') + lvPositionId;
        s.sourceType = QStringLiteral("room");
        s.sourceId = roomId + QLatin1Char('|') + metric;
        s.kind = metric;
        s.name = metricName(metric);
        const auto link = links.constFind(roomId + QLatin1Char('|') + metric + QLatin1Char('|') + lvPositionId);
        // A link decides value and unit even where the room has its own figure. Without one, only
        // floor area and perimeter can be taken from the room; other metrics are written with no
        // value.
        if (link != links.constEnd()) {
            s.value = numberAt(**link, "value");
            s.unit = ZarnJson::readText(**link, "unit");
        } else if (metric == QLatin1String("floorArea")) {
            s.value = numberAt(room, "areaSquareMeters");
            s.unit = QStringLiteral("m²");
        } else if (metric == QLatin1String("perimeter")) {
            s.value = numberAt(room, "perimeterMeters");
            s.unit = QStringLiteral("m");
        }
        s.planPath = ZarnJson::readText(room, "planPath");
        s.planRevision = textIfPresent(room, "planRevision");
        s.planRoomId = run.shortId(roomId);
        s.lvRef = valueAt(assignment, "lvPositionId");
        s.createdAt = textIfPresent(assignment, "createdAt");
        run.write(s);
    }

    forEachOnPlan(state, "adjustmentsByPlan", [&](const QString& entryKey, const ordered_json& a) {
        const QString id = ZarnJson::readText(a, "id");
        if (id.isEmpty())
            return;
        QuantityRun::Source s;
        s.rawId = QStringLiteral("a:") + id;
        s.sourceType = QStringLiteral("adjustment");
        s.sourceId = id;
        s.kind = QStringLiteral("adjustment");
        s.name = ZarnJson::readText(a, "name");
        s.value = numberAt(a, "value");
        s.unit = ZarnJson::readText(a, "unit");
        s.planPath = planPathOf(a, entryKey);
        s.lvRef = valueAt(a, "lvPositionId");
        s.createdAt = textIfPresent(a, "createdAt");
        s.comment = ZarnJson::readText(a, "reason");
        run.write(s);
    });

    // Must follow all three passes, or rows not yet written would count as gone.
    run.markGone(state);
}
