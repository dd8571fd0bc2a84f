/*
 * Merges the rooms found by stamps and traced outlines into the JSON of a plan viewer state, and
 * withdraws them again. A merge looks up the plan's key regardless of case and slash direction,
 * copies that plan's rooms and indexes them by number; a numbered stamp then either appends a
 * proposed room or fills gaps in the existing one. The list of imported numbers is the memory
 * between runs: a number listed there without a room is skipped. Merging and removing both work on
 * local copies and assign to the state last, so a ZarnError thrown on the way leaves the document
 * unchanged.
 */
#include "core/plans/plan_room_import.h"

#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/plan_json.h"
#include "core/plan/zarn_room.h"
#include "core/plans/plan_room_contours.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr const char* roomsKey = "roomsByPlan";
constexpr const char* stampsKey = "importedStampRoomsByPlan";

// The sentence reads "ist keine", so expected has to be a feminine German noun such as "Liste" or
// "Zuordnung".
[[noreturn]] void wrongKind(const QString& what, const QString& expected)
{
    throw ZarnError(QStringLiteral("Der Planviewer-Zustand ist beschädigt: %1 ist keine %2.").arg(what, expected));
}

// The member as a map: absent or null is an empty one.
ordered_json mapAt(const ordered_json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return ordered_json::object();
    if (!found->is_object())
        wrongKind(QStringLiteral("„%1“").arg(QLatin1String(key)), QStringLiteral("Zuordnung"));
    return *found;
}

// The member as a map without a copy: absent or null is an empty one.
const ordered_json& mapIn(const ordered_json& object, const char* key)
{
    // Static, because the returned reference has to outlive the call. The other return refers into
    // object itself and holds only until that document is changed.
    static const ordered_json empty = ordered_json::object();
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return empty;
    if (!found->is_object())
        wrongKind(QStringLiteral("„%1“").arg(QLatin1String(key)), QStringLiteral("Zuordnung"));
    return *found;
}

// The member as a list: absent or null is an empty one.
ordered_json listAt(const ordered_json& object, const std::string& key, const QString& what)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return ordered_json::array();
    if (!found->is_array())
        wrongKind(what, QStringLiteral("Liste"));
    return *found;
}

// For comparison only, never stored: "C:/Plans/EG.pdf" and "c:\plans\eg.pdf" both become
// "c:\plans\eg.pdf".
QString lowerKey(const QString& path)
{
    return path.toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// FNV-1a over the UTF-16 code units; ids need it stable, nothing more.
quint32 hash32(const QString& text)
{
    // Unsigned 32-bit arithmetic wraps on overflow, which the algorithm relies on; a wider type
    // would give other ids.
    quint32 hash = 0x811c9dc5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x01000193u;
    }
    return hash;
}

// Has to normalise exactly as merge does with a stamp's number, or rooms would not be found again:
// " E.01 " and "e.01" are the same room.
QString roomNumberOf(const ordered_json& room)
{
    return ZarnJson::readString(room, "number").trimmed().toLower();
}

// Matches part of the word in either case, so a "Dachfenster" counts as a window too. One hit is
// enough to keep merge from adding the traced windows.
bool hasWindow(const ordered_json& room)
{
    for (const ordered_json& opening : listAt(room, "openings", QStringLiteral("„openings“ eines Raums")))
        if (ZarnJson::readString(opening, "kind").toLower().contains(QStringLiteral("fenster")))
            return true;
    return false;
}

QList<RoomOpening> windowsOf(const PlanRoomContours& contours, const PlanRoomContourEntry& entry)
{
    QList<RoomOpening> openings;
    // The index appended to this prefix keeps the ids apart within one room: number "1.02" gives
    // "win-1-02-0", "win-1-02-1" and so on.
    const QString prefix = QStringLiteral("win-") + PlanRoomImport::slug(entry.stamp.number) + QLatin1Char('-');
    for (qsizetype i = 0; i < entry.windows.size(); ++i) {
        const PlanWindowGap& gap = entry.windows[i];
        RoomOpening opening;
        opening.id = prefix + QString::number(i);
        opening.kind = QStringLiteral("Fenster");
        // Rounded to whole centimetres: 1.2367 becomes 123.67, then 124, then 1.24.
        opening.widthMeters = std::round(gap.widthMeters * 100) / 100;
        opening.heightMeters = 1.5;
        opening.sillHeightMeters = 0.9;
        opening.count = 1;
        opening.remark = QStringLiteral("Aus dem Grundriss erkannt – Höhe und Brüstung prüfen");
        // Gaps come in page points while room boundaries are stored in document coordinates. With
        // the default offset of 8, 8 a gap starting at 100, 50 is stored as 108, 58.
        opening.boundaryStart = gap.start + contours.offset;
        opening.boundaryEnd = gap.end + contours.offset;
        openings.append(opening);
    }
    return openings;
}

QString stampRawText(const PlanRoomStamp& stamp, const QString& number)
{
    QStringList lines{stamp.name, QStringLiteral("Nr: ") + number,
                      QStringLiteral("NGF ") + ZarnFormat::number(stamp.area, 2) + QStringLiteral(" m²")};
    if (stamp.clearHeight)
        lines << QStringLiteral("l.Rh ") + ZarnFormat::number(*stamp.clearHeight, 2) + QStringLiteral(" m");
    if (!stamp.wallFinish.isEmpty())
        lines << QStringLiteral("W: ") + stamp.wallFinish;
    if (!stamp.ceilingFinish.isEmpty())
        lines << QStringLiteral("D: ") + stamp.ceilingFinish;
    if (!stamp.floorFinish.isEmpty())
        lines << QStringLiteral("B: ") + stamp.floorFinish;
    // The other lines carry a label, so this drops just the name line when the stamp has no name.
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.join(QLatin1Char('\n'));
}

// The outline has to be in document coordinates already, since it is stored as it comes. With an
// outline, area and perimeter are measured from it at the contours' scale and the windows are
// attached; without one, the declared area stands in, the perimeter is 0 and the windows are left
// out.
ZarnRoom newRoom(const PlanRoomContours& contours, const PlanRoomContourEntry& entry, const QString& id,
                 const QString& planKey, const QString& planRevision, const std::optional<QList<QPointF>>& outline)
{
    const PlanRoomStamp& stamp = entry.stamp;
    ZarnRoom room;
    room.id = id;
    room.planPath = planKey;
    room.planRevision = planRevision;
    room.createdAt = ZarnClock::nowLocal();
    room.captureSource = RoomCaptureSource::ai;
    room.reviewStatus = RoomReviewStatus::proposed;
    room.number = stamp.number.trimmed();
    room.name = stamp.name;
    room.declaredAreaSquareMeters = stamp.area;
    room.heightMeters = stamp.clearHeight;
    room.wallFinish = stamp.wallFinish;
    room.ceilingFinish = stamp.ceilingFinish;
    room.floorFinish = stamp.floorFinish;
    if (outline) {
        room.boundary = *outline;
        room.areaSquareMeters = PlanGeometry::polygonAreaSquareMeters(*outline, contours.scale);
        room.perimeterMeters = PlanGeometry::polygonPerimeterMeters(*outline, contours.scale);
        room.openings = windowsOf(contours, entry);
        room.recognitionConfidence = 0.9;
    } else {
        room.areaSquareMeters = stamp.area;
        room.perimeterMeters = 0;
        room.recognitionConfidence = 0.7;
    }
    if (stamp.box)
        room.stampPosition = QPointF(stamp.box->centreX(), stamp.box->centreY()) + contours.offset;
    room.stampRawText = stampRawText(stamp, room.number);
    return room;
}

// The plan's rooms (objects only) under key, and whether the map held the key at all.
ordered_json roomsOf(const ordered_json& rooms, const std::optional<std::string>& key)
{
    // Entries that are not objects are left behind here. Both callers write the result back, so
    // such entries disappear from the stored list.
    ordered_json kept = ordered_json::array();
    if (!key)
        return kept;
    for (const ordered_json& room : listAt(rooms, *key, QStringLiteral("Die Raumliste eines Plans")))
        if (room.is_object())
            kept.push_back(room);
    return kept;
}

} // namespace

// Umlauts count as separators as well, and a run at the start or end also leaves its "-": "1.OG /
// 03" gives "1-og-03", "Büro" gives "b-ro".
QString PlanRoomImport::slug(const QString& text)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('-');
            inRun = true;
        }
    }
    return out;
}

// Base 36 keeps the 32-bit hash to at most seven characters. Only case is folded in the plan key,
// so a different slash direction gives a different id; merge therefore passes the key as stored.
QString PlanRoomImport::roomId(const QString& number, const QString& planKey)
{
    return QStringLiteral("stamp-") + slug(number) + QLatin1Char('-') + QString::number(hash32(planKey.toLower()), 36);
}

std::optional<std::string> PlanRoomImport::keyIn(const ordered_json& map, const QString& path)
{
    const QString wanted = lowerKey(path);
    for (auto it = map.begin(); it != map.end(); ++it)
        if (lowerKey(QString::fromStdString(it.key())) == wanted)
            return it.key();
    return std::nullopt;
}

PlanRoomImportCounts PlanRoomImport::merge(ordered_json& state, const PlanRoomContours& contours,
                                           const QString& planRevision)
{
    PlanRoomImportCounts counts;
    if (contours.rooms.isEmpty())
        return counts;
    if (!state.is_object())
        wrongKind(QStringLiteral("Der Zustand"), QStringLiteral("Zuordnung"));
    // A project's state holds every plan's rooms: only this plan's lists are copied.
    const ordered_json& roomsMap = mapIn(state, roomsKey);
    const ordered_json& stampsMap = mapIn(state, stampsKey);

    std::optional<std::string> roomsEntry = keyIn(roomsMap, contours.path);
    const std::optional<std::string> stampsEntry = keyIn(stampsMap, contours.path);
    // A spelling already stored wins over the incoming path, the rooms map first, so the plan does
    // not get a second room list for the same file.
    const std::string planKey = roomsEntry ? *roomsEntry : stampsEntry ? *stampsEntry : contours.path.toStdString();
    const QString planKeyText = QString::fromStdString(planKey);

    ordered_json rooms = roomsOf(roomsMap, roomsEntry);
    QStringList known;
    if (stampsEntry)
        for (const ordered_json& number :
             listAt(stampsMap, *stampsEntry, QStringLiteral("Die Stempelnummern eines Plans")))
            if (number.is_string())
                known << QString::fromStdString(number.get<std::string>()).toLower();
    // Maps a normalised number to its index in rooms. If several rooms share a number, the last
    // one is the one that gets updated. Rooms without a number are not indexed, but their ids
    // still count as taken.
    std::map<QString, std::size_t> byNumber;
    QSet<QString> takenIds;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const QString number = roomNumberOf(rooms[i]);
        if (!number.isEmpty())
            byNumber[number] = i;
        takenIds.insert(ZarnJson::readString(rooms[i], "id"));
    }

    for (const PlanRoomContourEntry& entry : contours.rooms) {
        const QString number = entry.stamp.number.trimmed();
        if (number.isEmpty())
            continue;
        const QString n = number.toLower();
        const std::optional<QList<QPointF>> outline = contours.documentContour(entry);
        const auto existing = byNumber.find(n);
        // The room lookup comes before the check of known numbers: a number imported earlier whose
        // room still exists must reach the update below.
        if (existing == byNumber.end()) {
            if (known.contains(n))
                continue; // deleted by the user after an earlier import
            // Numbers that differ only in their separators share a slug; ids must stay unique.
            const QString base = roomId(number, planKeyText);
            QString id = base;
            // "0.01" and "0-01" both have the slug "0-01"; the second room gets the same id with
            // "-2" appended.
            for (int suffix = 2; takenIds.contains(id); ++suffix)
                id = base + QLatin1Char('-') + QString::number(suffix);
            takenIds.insert(id);
            rooms.push_back(newRoom(contours, entry, id, planKeyText, planRevision, outline).toJson());
            // A further stamp with the same number in this run now finds the new room and can
            // supply a missing outline instead of creating a duplicate.
            byNumber[n] = rooms.size() - 1;
            known << n;
            ++counts.added;
            if (outline) {
                ++counts.contoured;
                counts.windows += int(entry.windows.size());
            }
            continue;
        }
        ordered_json& room = rooms[existing->second];
        qsizetype corners = qsizetype(listAt(room, "boundary", QStringLiteral("„boundary“ eines Raums")).size());
        // Fewer than three corners enclose no area, so such a boundary counts as missing. Anything
        // larger stays untouched, together with its area and perimeter.
        if (outline && corners < 3) {
            room["boundary"] = PlanJson::pointsToJson(*outline);
            room["areaSquareMeters"] = PlanGeometry::polygonAreaSquareMeters(*outline, contours.scale);
            room["perimeterMeters"] = PlanGeometry::polygonPerimeterMeters(*outline, contours.scale);
            // Updated so that the window step below also accepts a room that has only just
            // received its outline.
            corners = outline->size();
            ++counts.contoured;
        }
        if (!entry.windows.isEmpty() && corners > 2 && !hasWindow(room)) {
            // Starts from the existing openings, so doors and other entries stay and the windows
            // go behind them.
            ordered_json openings = listAt(room, "openings", QStringLiteral("„openings“ eines Raums"));
            for (const RoomOpening& opening : windowsOf(contours, entry))
                openings.push_back(opening.toJson());
            room["openings"] = std::move(openings);
            counts.windows += int(entry.windows.size());
        }
        // Rooms that were there before the import are recorded as well; if one is deleted later,
        // the next merge does not bring it back.
        if (!known.contains(n))
            known << n;
    }

    // Sorting makes the stored list independent of the order of the stamps.
    std::sort(known.begin(), known.end());
    known.removeDuplicates();
    ordered_json numbers = ordered_json::array();
    for (const QString& number : known)
        numbers.push_back(ZarnJson::str(number));
    for (const auto& [key, list] : {std::pair{roomsKey, &rooms}, std::pair{stampsKey, &numbers}}) {
        ordered_json& map = state[key];
        // Other kinds were rejected at the start, so this replaces only the null of a missing or
        // empty member. The maps' entries for other plans are kept.
        if (!map.is_object())
            map = ordered_json::object();
        map[planKey] = std::move(*list);
    }
    return counts;
}

int PlanRoomImport::remove(ordered_json& state, const QString& path)
{
    if (!state.is_object())
        wrongKind(QStringLiteral("Der Zustand"), QStringLiteral("Zuordnung"));
    ordered_json roomsMap = mapAt(state, roomsKey);
    ordered_json stampsMap = mapAt(state, stampsKey);
    int removed = 0;
    if (const std::optional<std::string> key = keyIn(roomsMap, path)) {
        ordered_json kept = ordered_json::array();
        for (const ordered_json& room : roomsOf(roomsMap, key)) {
            const auto id = room.find("id");
            // A room goes only if its id has the prefix given by roomId and its status is not
            // confirmed. Rooms with another id, or without a text id, stay whatever their status.
            const bool stays = id == room.end() || !id->is_string() || !id->get<std::string>().starts_with("stamp-") ||
                               ZarnJson::readString(room, "reviewStatus") == QStringLiteral("confirmed");
            if (stays)
                kept.push_back(room);
            else
                ++removed;
        }
        // The plan keeps its key even if the list is now empty.
        roomsMap[*key] = std::move(kept);
    }
    // With the numbers forgotten, a later merge can propose the rooms again, including those the
    // user had deleted.
    if (const std::optional<std::string> key = keyIn(stampsMap, path))
        stampsMap.erase(*key);
    // A state without this member does not gain one, while a member that was null becomes an empty
    // map.
    if (state.contains(roomsKey) || !roomsMap.empty())
        state[roomsKey] = std::move(roomsMap);
    if (state.contains(stampsKey) || !stampsMap.empty())
        state[stampsKey] = std::move(stampsMap);
    return removed;
}
