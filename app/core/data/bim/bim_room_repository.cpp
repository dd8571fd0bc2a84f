/*
 * Keeps the links between model elements and project rooms as rows of zarn_entity_links, and works
 * out such links from element centres. For the automatic path, elements read by fromMeta go
 * through spacesOfElements, whose pairs of element and space GUID are the input of autoAssign.
 * That method looks up the room of each space, compares it with the live links and hands what is
 * left to assign, room by room. Removing a link only fills deleted_at, so assign can bring the
 * same row back later.
 */
#include "core/data/bim/bim_room_repository.h"

#include "core/bim/ifc_mesh.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>

namespace {

// Writers and readers below share these four values. The schedule links lie in the same table with
// "bim_element" as target type, so a query has to name type and relation to stay among the room
// links.
const QString roomLinkTable = QStringLiteral("zarn_entity_links");
const QString elementSource = QStringLiteral("bim_element");
const QString roomTarget = QStringLiteral("room");
const QString inRoom = QStringLiteral("in_room");

// Enclosing and structural parts stand in a space's outline, not in the room.
const QSet<QString>& enclosingTypes()
{
    // Compared as whole upper-case names, so a type not listed here, such as IFCDOOR, still gets a
    // room.
    static const QSet<QString> types{
        QStringLiteral("IFCWALL"),        QStringLiteral("IFCWALLSTANDARDCASE"),
        QStringLiteral("IFCCURTAINWALL"), QStringLiteral("IFCSLAB"),
        QStringLiteral("IFCROOF"),        QStringLiteral("IFCFOOTING"),
        QStringLiteral("IFCPILE"),        QStringLiteral("IFCPLATE"),
        QStringLiteral("IFCMEMBER"),
    };
    return types;
}

QString joinTrimmed(const QStringList& parts, bool dropRepeats)
{
    // Trimming only decides whether a part is blank; a kept part goes in with its own spaces. With
    // dropRepeats, "101" and "101" give "101".
    QStringList kept;
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty() || (dropRepeats && kept.contains(part)))
            continue;
        kept.append(part);
    }
    return kept.join(QStringLiteral(" · "));
}

// The "source" of a link's metadata; anything unreadable counts as made by hand.
QString linkSource(const std::optional<QString>& metadata)
{
    // Absent metadata is read as "{}", which has no source and so ends as "manual". Because
    // autoAssign leaves manual links alone, a doubtful row keeps its room instead of being moved.
    const std::optional<ordered_json> parsed = ZarnJson::tryParse(metadata.value_or(QStringLiteral("{}")).toUtf8());
    if (!parsed || !parsed->is_object() || !parsed->contains("source") || (*parsed)["source"].is_null())
        return QStringLiteral("manual");
    return ZarnJson::textForm((*parsed)["source"]);
}

QString sourceMetadata(const QString& source)
{
    ordered_json metadata = ordered_json::object();
    // The key must stay the one linkSource reads, or links made by autoAssign would come back as
    // manual and no longer follow their space.
    metadata["source"] = ZarnJson::toStd(source);
    return ZarnJson::writeString(metadata);
}

} // namespace

QString BimRoomRef::label() const
{
    return joinTrimmed({number, name}, true);
}

QString BimRoomRef::fullLabel() const
{
    // Repeats are kept here, as a level and a building may share a name. Number "101", name
    // "Büro", level "EG" and building "Haus A" give "101 · Büro · EG · Haus A".
    return joinTrimmed({label(), levelName, buildingName}, false);
}

BimRoomElement BimRoomElement::fromMeta(const QJsonObject& element)
{
    BimRoomElement record;
    record.guid = element.value(QStringLiteral("g")).toString();
    record.type = element.value(QStringLiteral("t")).toString();
    const QJsonValue center = element.value(QStringLiteral("p"));
    // Without an array the centre stays unset. An array is taken at whatever length it has, with 0
    // for an entry that is not a number; spacesOfElements checks the length.
    if (center.isArray()) {
        QList<double> numbers;
        for (const QJsonValue& value : center.toArray())
            numbers.append(value.toDouble());
        record.center = numbers;
    }
    return record;
}

BimRoomRepository::BimRoomRepository() : m_database(&ZarnDatabase::instance()) {}

BimRoomRepository::BimRoomRepository(ZarnDatabase& database) : m_database(&database) {}

QString BimRoomRepository::sourceId(const QString& modelId, const QString& guid)
{
    // roomsOfModel cuts this form apart again by the length of the model part, so both must change
    // together, and stored rows with them.
    return modelId + QLatin1Char(':') + guid;
}

QMap<QString, BimRoomRef> BimRoomRepository::roomsOfModel(const QString& projectId, const QString& modelId)
{
    // The colon belongs to the prefix: without it, model "m1" would also pick up the elements of
    // "m10".
    const QString prefix = modelId + QLatin1Char(':');
    QMap<QString, BimRoomRef> rooms;
    // A prefix compare, not LIKE: a model id may hold "%" or "_".
    m_database->database().forEach(
        QStringLiteral("SELECT l.source_id, l.metadata_json, r.id, r.number, r.name, lv.name, b.name "
                       "FROM zarn_entity_links l JOIN rooms r ON r.id = l.target_id "
                       "LEFT JOIN levels lv ON lv.id = r.level_id LEFT JOIN buildings b ON b.id = r.building_id "
                       "WHERE l.project_id = ? AND l.source_type = ? AND l.target_type = ? AND l.relation_type = ? "
                       "AND l.deleted_at IS NULL AND substr(l.source_id, 1, ?) = ? ORDER BY l.source_id"),
        {projectId, elementSource, roomTarget, inRoom, prefix.size(), prefix}, [&](const ZarnRowView& row) {
            // The columns follow the SELECT: 0 and 1 come from the link, 2 to 4 from the room, 5
            // and 6 from level and building. Those two are outer joins, so a room without a level
            // or building is still listed.
            BimRoomRef ref;
            ref.roomId = row.text(2);
            ref.number = row.text(3);
            ref.name = row.text(4);
            ref.levelName = row.text(5);
            ref.buildingName = row.text(6);
            ref.source = linkSource(row.optText(1));
            // For prefix "m1:" the source id "m1:abc" becomes the key "abc". The map holds one
            // room per GUID, which relies on assign leaving one live link.
            rooms.insert(row.text(0).mid(prefix.size()), ref);
        });
    return rooms;
}

QList<BimRoomRef> BimRoomRepository::projectRooms(const QString& projectId)
{
    QList<BimRoomRef> rooms;
    m_database->database().forEach(
        QStringLiteral("SELECT r.id, r.number, r.name, lv.name, b.name FROM rooms r "
                       "LEFT JOIN levels lv ON lv.id = r.level_id LEFT JOIN buildings b ON b.id = r.building_id "
                       "WHERE r.project_id = ? ORDER BY b.sort_order, b.name, lv.sort_order, r.sort_order, r.number"),
        {projectId}, [&](const ZarnRowView& row) {
            // No link is read here; "manual" merely fills the field.
            rooms.append({row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), QStringLiteral("manual")});
        });
    return rooms;
}

void BimRoomRepository::assign(const QString& projectId, const QString& modelId, const QStringList& guids,
                               const QString& roomId, const QString& source)
{
    const QString metadata = sourceMetadata(source);
    m_database->database().transaction([&](ZarnExecutor& tx) {
        const QString now = ZarnClock::nowUtc().toIso8601();
        for (const QString& guid : guids) {
            const QString element = sourceId(modelId, guid);
            // Takes the element out of its present room, even if that is the target room. This
            // must come before the revival below, since the other way round it would remove the
            // link just revived.
            tx.update(roomLinkTable, {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
                      QStringLiteral("project_id = ? AND source_type = ? AND source_id = ? AND relation_type = ? "
                                     "AND deleted_at IS NULL"),
                      {projectId, elementSource, element, inRoom});
            // Has no condition on deleted_at, because a row for this room is marked removed by
            // now. The new metadata replaces the old, so a link first made from a space turns
            // manual when the user assigns it by hand.
            const int revived =
                tx.update(roomLinkTable,
                          {{QStringLiteral("deleted_at"), QVariant()},
                           {QStringLiteral("metadata_json"), metadata},
                           {QStringLiteral("updated_at"), now}},
                          QStringLiteral("project_id = ? AND source_type = ? AND source_id = ? AND target_type = ? "
                                         "AND target_id = ? AND relation_type = ?"),
                          {projectId, elementSource, element, roomTarget, roomId, inRoom});
            // The count tells whether this element ever had a row for this room; inserting as well
            // would leave two live rows. A GUID listed twice just goes through removal and revival
            // again.
            if (revived > 0)
                continue;
            tx.insert(roomLinkTable, {{QStringLiteral("id"), ZarnIdFactory::create(QStringLiteral("link"))},
                                      {QStringLiteral("project_id"), projectId},
                                      {QStringLiteral("source_type"), elementSource},
                                      {QStringLiteral("source_id"), element},
                                      {QStringLiteral("target_type"), roomTarget},
                                      {QStringLiteral("target_id"), roomId},
                                      {QStringLiteral("relation_type"), inRoom},
                                      {QStringLiteral("metadata_json"), metadata},
                                      {QStringLiteral("created_at"), now},
                                      {QStringLiteral("updated_at"), now}});
        }
    });
}

void BimRoomRepository::unassign(const QString& projectId, const QString& modelId, const QSet<QString>& guids)
{
    m_database->database().transaction([&](ZarnExecutor& tx) {
        const QString now = ZarnClock::nowUtc().toIso8601();
        for (const QString& guid : guids) {
            // Room and metadata stay in the row. An element without a live link matches nothing
            // and is passed over.
            tx.update(roomLinkTable, {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
                      QStringLiteral("project_id = ? AND source_type = ? AND source_id = ? AND relation_type = ? "
                                     "AND deleted_at IS NULL"),
                      {projectId, elementSource, sourceId(modelId, guid), inRoom});
        }
    });
}

QMap<QString, QString> BimRoomRepository::spaceRooms(const QString& modelId)
{
    QMap<QString, QString> rooms;
    // The comparison with '' also leaves out NULL, as SQL does not count a comparison with NULL as
    // true.
    m_database->database().forEach(
        QStringLiteral("SELECT guid, room_id FROM bim_spaces WHERE model_id = ? AND room_id <> ''"), {modelId},
        [&](const ZarnRowView& row) { rooms.insert(row.text(0), row.text(1)); });
    return rooms;
}

BimElementSpaces BimRoomRepository::spacesOfElements(const std::vector<IfcMeshSpace>& spaces,
                                                     const QList<BimRoomElement>& elements)
{
    BimElementSpaces found;
    if (spaces.empty())
        return found;
    for (const BimRoomElement& element : elements) {
        if (!element.center || element.center->size() < 3)
            continue;
        // The metadata gives the type in its own letter case, while the set holds upper case.
        if (enclosingTypes().contains(element.type.toUpper()))
            continue;
        const QList<double>& c = *element.center;
        // An element whose centre lies in no space yields no pair, so autoAssign does not see it
        // and leaves its link as it is.
        if (const IfcMeshSpace* space = IfcMeshSpace::at(spaces, c[0], c[1], c[2]))
            found.append({element.guid, space->guid});
    }
    return found;
}

BimRoomAutoResult BimRoomRepository::autoAssign(const QString& projectId, const QString& modelId,
                                                const BimElementSpaces& elementSpaces)
{
    // Both maps are read before the first write, so the choices below rest on the links as they
    // were at the start.
    const QMap<QString, QString> roomOfSpace = spaceRooms(modelId);
    const QMap<QString, BimRoomRef> current = roomsOfModel(projectId, modelId);

    BimRoomAutoResult result;
    QList<std::pair<QString, QStringList>> batches; // room id, its elements in first-seen order
    QSet<QString> usedSpaces;
    QSet<QString> seen;
    for (const auto& [guid, spaceGuid] : elementSpaces) {
        // The first pair of an element decides; a later one neither moves it nor counts its space.
        if (seen.contains(guid))
            continue;
        seen.insert(guid);
        // Noted before the room lookup, so that a space without a room still counts in spaces and
        // can be found for withoutRoom.
        usedSpaces.insert(spaceGuid);
        const auto room = roomOfSpace.constFind(spaceGuid);
        if (room == roomOfSpace.constEnd())
            continue;
        const auto link = current.constFind(guid);
        if (link != current.constEnd()) {
            // Counts as kept even if the manual link already points to the room of the space.
            if (link->source == u"manual") {
                ++result.kept;
                continue;
            }
            if (link->roomId == *room)
                continue;
        }
        // A list searched in order, not a map, keeps the rooms in the order they first turned up.
        auto batch = std::find_if(batches.begin(), batches.end(), [&](const auto& b) { return b.first == *room; });
        if (batch == batches.end())
            batches.append({*room, {guid}});
        else
            batch->second.append(guid);
    }
    // Say a and b lie in a space with a room, c in one without, and a was linked by hand: kept is
    // 1, assigned 1, spaces 2 and withoutRoom 1.
    for (const auto& [roomId, guids] : batches) {
        assign(projectId, modelId, guids, roomId, QStringLiteral("ifc_space"));
        result.assigned += guids.size();
    }
    result.spaces = usedSpaces.size();
    for (const QString& space : usedSpaces) {
        if (!roomOfSpace.contains(space))
            ++result.withoutRoom;
    }
    return result;
}
