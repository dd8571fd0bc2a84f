/*
 * Gathers what the project core knows about one measurement or one plan room and turns it into
 * display text. forMeasurement needs a single joined query, while forRoom finds the room first and
 * then uses its stored id and room-book id to look up quantities, other plans and issues. Both
 * share the row helpers, which read columns by alias, so the SELECT lists and the helpers have to
 * change together. An unknown id gives an empty CoreLinks, for which inCore() is false.
 */
#include "core/data/unified_core/core_links_repository.h"

#include "core/data/zarn_database.h"

namespace {

// Expects the query to name quantity_items q and ava_lv_nodes n. The join on n should be a LEFT
// JOIN, or quantities without a position would drop out.
const QString quantityColumns =
    QStringLiteral("q.id, q.name, q.source_type, q.value, q.unit, q.lv_position_no, q.lv_node_id, "
                   "n.position_no AS ava_position_no, n.short_text AS ava_short_text");

// A status other than the five tested here is shown as "Offen", in line with issuesInRoom, which
// counts everything but done and closed as open.
QString statusLabelOf(const QString& status)
{
    if (status == QLatin1String("inProgress"))
        return QStringLiteral("In Bearbeitung");
    if (status == QLatin1String("review"))
        return QStringLiteral("Zur Prüfung");
    if (status == QLatin1String("waiting"))
        return QStringLiteral("Wartet");
    if (status == QLatin1String("done"))
        return QStringLiteral("Erledigt");
    if (status == QLatin1String("closed"))
        return QStringLiteral("Geschlossen");
    return QStringLiteral("Offen");
}

// Works for both main queries because they use the same four aliases. Plan and revision come from
// LEFT JOINs, so the texts can be missing.
void setPlanFields(CoreLinks& links, const ZarnRow& row)
{
    links.planNumber = row.optText(QStringLiteral("plan_number"));
    links.planTitle = row.optText(QStringLiteral("plan_title"));
    links.revision = row.optText(QStringLiteral("revision"));
    // NULL when no revision row was joined; the plan is then not marked as current.
    const QVariant current = row.value(QStringLiteral("is_current"));
    links.isCurrent = !current.isNull() && current.toLongLong() == 1;
}

} // namespace

CoreLinksRepository::CoreLinksRepository() : m_database(&ZarnDatabase::instance()) {}

CoreLinksRepository::CoreLinksRepository(ZarnDatabase& database) : m_database(&database) {}

// Joins the parts that are not blank: "12" and "Küche" give "12 · Küche", a blank number gives
// just "Küche", and two blanks give an empty string without a separator.
QString CoreLinksRepository::label(const QVariant& a, const QVariant& b)
{
    QStringList parts;
    for (const QVariant& value : {a, b}) {
        const QString part = ZarnValue::text(value).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

// Tells "no room-book room" (nullopt) from a linked room whose labels are all blank (empty
// string). With number 1.04, name Büro, building Haus A and level EG the result is "1.04 · Büro ·
// Haus A · EG".
std::optional<QString> CoreLinksRepository::raumbuch(const ZarnRow& row)
{
    if (row.value(QStringLiteral("room_id")).isNull())
        return std::nullopt;
    QStringList parts;
    for (const QString& part :
         {label(row.value(QStringLiteral("raumbuch_number")), row.value(QStringLiteral("raumbuch_name"))),
          label(row.value(QStringLiteral("building_name")), row.value(QStringLiteral("level_name")))}) {
        // Skips a pair that is blank as a whole, so that no separator is left at the start or end.
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

// Reads a row selected with quantityColumns, for a measurement as well as for a room.
CoreQuantityLink CoreLinksRepository::quantity(const ZarnRow& row)
{
    CoreQuantityLink link;
    link.name = row.text(QStringLiteral("name"));
    const QVariant value = row.value(QStringLiteral("value"));
    // A NULL or a text in the value column leaves link.value unset, so that a missing quantity is
    // not shown as 0.
    if (isSqlNumber(value))
        link.value = value.toDouble();
    link.unit = row.text(QStringLiteral("unit"));
    const QVariant avaNumber = row.value(QStringLiteral("ava_position_no"));
    // The number of the joined position wins over the one stored with the quantity, which only
    // serves when the join finds none.
    link.positionNumber = !avaNumber.isNull() ? avaNumber.toString() : row.text(QStringLiteral("lv_position_no"));
    link.avaShortText = row.text(QStringLiteral("ava_short_text"));
    // Goes by the stored id and not by the joined row, so it does not depend on the position
    // having a number or text.
    link.linked = !row.value(QStringLiteral("lv_node_id")).isNull();
    return link;
}

// Finds the one undeleted quantity whose source is this measurement and reads everything else from
// its joins. Issues and other plans are not looked up here and stay empty.
CoreLinks CoreLinksRepository::forMeasurement(const QString& projectId, const QString& measurementId)
{
    const ZarnRows rows = m_database->database().rawQuery(
        QStringLiteral("SELECT ") + quantityColumns +
            QStringLiteral(", p.number AS plan_number, p.title AS plan_title, r.revision AS revision, r.is_current AS "
                           "is_current, pr.number AS room_number, pr.name AS room_name, q.room_id AS room_id, "
                           "rm.number AS raumbuch_number, rm.name AS raumbuch_name, lv.name AS level_name, "
                           "b.name AS building_name "
                           "FROM quantity_items q "
                           "LEFT JOIN ava_lv_nodes n ON n.id = q.lv_node_id "
                           "LEFT JOIN plans p ON p.id = q.plan_id "
                           "LEFT JOIN plan_revisions r ON r.id = q.revision_id "
                           "LEFT JOIN plan_rooms pr ON pr.id = q.plan_room_id "
                           "LEFT JOIN rooms rm ON rm.id = q.room_id "
                           "LEFT JOIN levels lv ON lv.id = rm.level_id "
                           "LEFT JOIN buildings b ON b.id = rm.building_id "
                           "WHERE q.project_id = ? AND q.source_type = 'measurement' AND q.source_id = ? AND "
                           "q.deleted_at IS NULL LIMIT 1"),
        {projectId, measurementId});
    if (rows.isEmpty())
        return {};
    const ZarnRow& row = rows.first();
    CoreLinks links;
    setPlanFields(links, row);
    const QVariant roomNumber = row.value(QStringLiteral("room_number"));
    const QVariant roomName = row.value(QStringLiteral("room_name"));
    // Both are NULL when no plan room was joined, and roomLabel then stays unset. A room whose
    // number and name are merely blank gets the placeholder, so that it is still seen as a room.
    if (!roomNumber.isNull() || !roomName.isNull()) {
        const QString text = label(roomNumber, roomName);
        links.roomLabel = text.isEmpty() ? QStringLiteral("Raum ohne Nummer") : text;
    }
    links.raumbuch = raumbuch(row);
    links.quantities = {quantity(row)};
    return links;
}

// For project p1 and room r7 the first query accepts the row ids "r7" and "p1::r7". The later
// queries depend on the row it returns.
CoreLinks CoreLinksRepository::forRoom(const QString& projectId, const QString& planRoomId)
{
    ZarnExecutor& db = m_database->database();
    const ZarnRows rows = db.rawQuery(
        QStringLiteral("SELECT pr.id AS id, pr.number AS number, pr.name AS name, pr.room_id AS room_id, "
                       "p.number AS plan_number, p.title AS plan_title, r.revision AS revision, r.is_current AS "
                       "is_current, rm.number AS raumbuch_number, rm.name AS raumbuch_name, lv.name AS level_name, "
                       "b.name AS building_name "
                       "FROM plan_rooms pr "
                       "LEFT JOIN plans p ON p.id = pr.plan_id "
                       "LEFT JOIN plan_revisions r ON r.id = pr.revision_id "
                       "LEFT JOIN rooms rm ON rm.id = pr.room_id "
                       "LEFT JOIN levels lv ON lv.id = rm.level_id "
                       "LEFT JOIN buildings b ON b.id = rm.building_id "
                       "WHERE pr.project_id = ? AND pr.deleted_at IS NULL AND (pr.id = ? OR pr.id = ?) LIMIT 1"),
        {projectId, planRoomId, projectId + QStringLiteral("::") + planRoomId});
    if (rows.isEmpty())
        return {};
    const ZarnRow& row = rows.first();
    // The id as stored, which may be the scoped one. Quantities and issues refer to this id, so
    // planRoomId must not be used in its place below.
    const QString roomRowId = row.text(QStringLiteral("id"));
    const std::optional<QString> raumbuchId = row.optText(QStringLiteral("room_id"));

    CoreLinks links;
    setPlanFields(links, row);
    // Set even when the text is empty, so inCore() is true for every room that was found.
    links.roomLabel = label(row.value(QStringLiteral("number")), row.value(QStringLiteral("name")));
    links.raumbuch = raumbuch(row);

    // Takes quantities of all source types in this room, sorted by type and then name.
    for (const ZarnRow& q : db.rawQuery(QStringLiteral("SELECT ") + quantityColumns +
                                            QStringLiteral(" FROM quantity_items q LEFT JOIN ava_lv_nodes n ON n.id = "
                                                           "q.lv_node_id WHERE q.plan_room_id = ? AND q.deleted_at IS "
                                                           "NULL ORDER BY q.source_type, q.name"),
                                        {roomRowId}))
        links.quantities.append(quantity(q));

    // Without a room-book room there is nothing that ties this room to rooms on other plans.
    if (raumbuchId) {
        // Looks for other plan rooms with the same room-book room. DISTINCT folds several rooms on
        // one plan and revision into one entry, and a room without a revision still counts.
        const ZarnRows plans = db.rawQuery(
            QStringLiteral("SELECT DISTINCT p.number AS plan_number, r.revision AS revision FROM plan_rooms pr "
                           "JOIN plans p ON p.id = pr.plan_id LEFT JOIN plan_revisions r ON r.id = pr.revision_id "
                           "WHERE pr.room_id = ? AND pr.id <> ? AND pr.deleted_at IS NULL ORDER BY p.number"),
            {*raumbuchId, roomRowId});
        for (const ZarnRow& plan : plans) {
            QString text = plan.text(QStringLiteral("plan_number"));
            const QVariant revision = plan.value(QStringLiteral("revision"));
            // Gives "A-101 · Rev C", or just "A-101" without a revision.
            if (!revision.isNull())
                text += QStringLiteral(" · Rev ") + revision.toString();
            links.otherPlans << text;
        }
    }
    links.issues = issuesInRoom(db, roomRowId, raumbuchId);
    return links;
}

// Finds issues placed in this plan room or in another undeleted plan room of the same room-book
// room. DISTINCT is needed because an issue with two matching locations would otherwise be listed
// twice.
QList<CoreIssueLink> CoreLinksRepository::issuesInRoom(ZarnExecutor& db, const QString& planRoomRowId,
                                                       const std::optional<QString>& raumbuchRoomId)
{
    // A NULL room-book id matches no plan room in the second branch.
    const ZarnRows rows = db.rawQuery(
        QStringLiteral("SELECT DISTINCT i.id, i.kind, i.sequence_number, i.title, i.status, c.name AS company_name "
                       "FROM project_issue_locations l JOIN project_issues i ON i.id = l.issue_id "
                       "LEFT JOIN companies c ON c.id = i.company_id "
                       "WHERE i.deleted_at IS NULL AND (l.room_id = ? OR l.room_id IN (SELECT pr.id FROM plan_rooms pr "
                       "WHERE pr.deleted_at IS NULL AND pr.room_id = ?)) "
                       "ORDER BY i.kind, i.sequence_number"),
        {planRoomRowId, raumbuchRoomId ? QVariant(*raumbuchRoomId) : QVariant()});
    QList<CoreIssueLink> links;
    for (const ZarnRow& row : rows) {
        // Only "defect" and "rfi" have their own prefix; other kinds get "A".
        const QString kind = row.text(QStringLiteral("kind"));
        const QString prefix = kind == QLatin1String("defect") ? QStringLiteral("M")
                               : kind == QLatin1String("rfi")  ? QStringLiteral("RFI")
                                                               : QStringLiteral("A");
        // Padded to four digits: 12 becomes "M-0012" for a defect, a missing number "M-0000", and
        // 12345 keeps its five digits.
        const QVariant number = row.value(QStringLiteral("sequence_number"));
        const QString status = row.text(QStringLiteral("status"));
        links.append(
            {prefix + QLatin1Char('-') +
                 QString::number(number.isNull() ? 0 : number.toLongLong()).rightJustified(4, QLatin1Char('0')),
             row.text(QStringLiteral("title")), statusLabelOf(status),
             status != QLatin1String("done") && status != QLatin1String("closed"),
             row.text(QStringLiteral("company_name"))});
    }
    return links;
}
