/*
 * Merges a building proposal read from a model into the project structure, and holds the user's
 * choices about that proposal until it is confirmed. BimStructureChoice keeps its own copy of the
 * proposal and records just the typed abbreviation and the levels taken out; confirmed() turns
 * these into a reduced proposal of the kind mergeStructure accepts. mergeStructure then walks
 * building, levels and rooms from the top down, finding each by normalized key or appending it,
 * and collects the links from the model's records to the project's ids. The caller's structure is
 * edited in place, in memory.
 */
#include "core/bim/bim_structure.h"

#include "core/domain/id_factory.h"
#include "core/domain/workspace_records.h"
#include "core/plans/plan_file_name.h"

#include <algorithm>

namespace {

// Joins the prefix and a unique number, so a level gets an id of the form "level-" plus digits.
QString newStructureId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros());
}

// The keys must already be normalized, because just the code and name of the candidate are
// normalized here. A hit on either one is enough.
bool anyKey(const QStringList& keys, const QString& code, const QString& name)
{
    return keys.contains(PlanFileName::normalizeName(code)) || keys.contains(PlanFileName::normalizeName(name));
}

// The first storey id is what stands for a level in the set of unticked levels. A level without
// storeys is known by the empty string, so all such levels share one tick.
QString firstStoreyOf(const BimLevelProposal& level)
{
    return level.storeyIds.isEmpty() ? QString() : level.storeyIds.first();
}

} // namespace

BimStructureResult mergeStructure(ProjectStructure& structure, const BimStructureProposal& proposal)
{
    BimStructureResult result;
    int newLevels = 0;
    int newRooms = 0;
    bool houseCreated = false;

    // An empty code becomes "Gesamt", and an empty name then takes over the code, so a proposal
    // without any building still lands in one building that a second merge finds again.
    const QString code = proposal.buildingCode.isEmpty() ? QStringLiteral("Gesamt") : proposal.buildingCode;
    const QString name = proposal.buildingName.isEmpty() ? code : proposal.buildingName;
    // The third key lets code "A" find a building that carries "Haus A" as its name, even when the
    // proposal brings a different building name.
    const QStringList buildingKeys{PlanFileName::normalizeName(code), PlanFileName::normalizeName(name),
                                   PlanFileName::normalizeName(QStringLiteral("Haus ") + code)};
    auto building = std::find_if(structure.buildings.begin(), structure.buildings.end(),
                                 [&](const BuildingInfo& b) { return anyKey(buildingKeys, b.code, b.name); });
    if (building == structure.buildings.end()) {
        // Appending may move the list's storage, so the iterator is taken anew from the end. It
        // stays valid below because the loops append to the building's levels and their rooms, not
        // to the list of buildings.
        structure.buildings.append(BuildingInfo(newStructureId("building"), code, name));
        building = structure.buildings.end() - 1;
        houseCreated = true;
    }

    for (const BimLevelProposal& proposed : proposal.levels) {
        const QStringList levelKeys{PlanFileName::normalizeName(proposed.code),
                                    PlanFileName::normalizeName(proposed.name)};
        // The search also sees levels appended earlier in this loop, so two proposed levels with
        // the same key end up in one project level.
        auto level = std::find_if(building->levels.begin(), building->levels.end(),
                                  [&](const LevelInfo& l) { return anyKey(levelKeys, l.code, l.name); });
        if (level == building->levels.end()) {
            building->levels.append(LevelInfo(newStructureId("level"), proposed.code, proposed.name));
            level = building->levels.end() - 1;
            ++newLevels;
        }
        // Several storeys of the model may form one level; each of them gets its own link to the
        // same level id.
        for (const QString& storeyId : proposed.storeyIds)
            result.levelIds.insert(storeyId, level->id);
        for (const BimRoomProposal& space : proposed.rooms) {
            const QString number = space.number.trimmed();
            // The number identifies a room, and the name stands in where the number is blank. A
            // space with number " 1.01 " is looked up and stored as "1.01"; one without a number
            // but named "Flur" becomes a room numbered "Flur".
            const QString key = number.isEmpty() ? space.name : number;
            const QString roomKey = PlanFileName::normalizeName(key);
            // Rooms are compared by number within this level alone, so the same number on another
            // level is a different room.
            auto room = std::find_if(level->rooms.begin(), level->rooms.end(), [&](const RoomInfo& r) {
                return PlanFileName::normalizeName(r.number) == roomKey;
            });
            if (room == level->rooms.end()) {
                RoomInfo added;
                added.id = newStructureId("room");
                added.number = key;
                added.name = space.name.isEmpty() ? key : space.name;
                level->rooms.append(added);
                room = level->rooms.end() - 1;
                ++newRooms;
            }
            // Existing and new rooms are both linked. Two spaces with the same number point to one
            // room: the first may create it, the second then finds it.
            result.roomIds.insert(space.spaceId, room->id);
        }
    }

    QStringList parts;
    if (houseCreated)
        parts << QStringLiteral("Haus „") + building->name + QStringLiteral("“ angelegt");
    parts << QString::number(newLevels) + QStringLiteral(" Geschoss") +
                 (newLevels == 1 ? QString() : QStringLiteral("e")) + QStringLiteral(" neu");
    parts << QString::number(newRooms) + QStringLiteral(" Räume neu");
    // Linked means found rather than added: with 3 proposed levels of which 1 is new, the text
    // says "1 Geschoss neu" and "2 Geschosse".
    parts << QString::number(proposal.levels.size() - newLevels) + QStringLiteral(" Geschosse und ") +
                 QString::number(result.roomIds.size() - newRooms) + QStringLiteral(" Räume verknüpft");
    result.message = QStringLiteral("Projektstruktur: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    return result;
}

// --- BimStructureChoice

BimStructureChoice::BimStructureChoice(BimStructureProposal proposal)
    : m_proposal(std::move(proposal)), m_building(m_proposal.buildingCode)
{
}

bool BimStructureChoice::isTicked(const BimLevelProposal& level) const
{
    // Just the exceptions are stored, so an empty set means that every level is ticked.
    return !m_unticked.contains(firstStoreyOf(level));
}

void BimStructureChoice::setTicked(const QString& firstStoreyId, bool ticked)
{
    if (ticked)
        m_unticked.remove(firstStoreyId);
    else
        m_unticked.insert(firstStoreyId);
}

bool BimStructureChoice::canConfirm() const
{
    // A proposal without levels cannot be confirmed either, since any_of over an empty list is
    // false.
    return std::any_of(m_proposal.levels.cbegin(), m_proposal.levels.cend(),
                       [this](const BimLevelProposal& level) { return isTicked(level); });
}

bool BimStructureChoice::hasRooms() const
{
    return std::any_of(m_proposal.levels.cbegin(), m_proposal.levels.cend(),
                       [](const BimLevelProposal& level) { return !level.rooms.isEmpty(); });
}

QString BimStructureChoice::levelTitle(const BimLevelProposal& level)
{
    // A single storey needs no count; a level "EG" made of two storeys reads "EG (2
    // IFC-Geschosse)".
    if (level.storeyIds.size() < 2)
        return level.name;
    return level.name + QStringLiteral(" (") + QString::number(level.storeyIds.size()) +
           QStringLiteral(" IFC-Geschosse)");
}

QString BimStructureChoice::levelSubtitle(const BimLevelProposal& level)
{
    return level.rooms.isEmpty() ? QStringLiteral("keine Räume im Modell")
                                 : QString::number(level.rooms.size()) + QStringLiteral(" Räume");
}

QString BimStructureChoice::buildingNameFor(const QString& abbreviation)
{
    if (abbreviation.isEmpty())
        return {};
    // "A" becomes "Haus A" and "A1" becomes "Haus A1", while "Nord" is taken as a full name.
    return abbreviation.size() > 2 ? abbreviation : QStringLiteral("Haus ") + abbreviation;
}

BimStructureProposal BimStructureChoice::confirmed() const
{
    BimStructureProposal result;
    result.modelId = m_proposal.modelId;
    // The name is built from the cleaned code, not taken from the original proposal: typing " b "
    // gives code "B" and name "Haus B". Blank input leaves both empty, which mergeStructure turns
    // into "Gesamt".
    result.buildingCode = m_building.trimmed().toUpper();
    result.buildingName = buildingNameFor(result.buildingCode);
    for (const BimLevelProposal& level : m_proposal.levels)
        if (isTicked(level))
            result.levels.append(level);
    return result;
}
