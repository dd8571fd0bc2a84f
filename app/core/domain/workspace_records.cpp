/*
 * Reads and writes the workspace records as JSON: projects, plans with their revisions, and the
 * tree of buildings, levels and rooms. Each reader first makes sure it has an object, then demands
 * the ids and fills other fields with defaults. Nested lists are read and written through two
 * templates that call the element type's own fromJson and toJson, so a tree is walked from the top
 * down. Nothing is caught here, so an error deep in a tree ends the reading of the whole record.
 */
#include "core/domain/workspace_records.h"

#include "core/domain/project_standard_profile.h"

#include "core/util/zarn_error.h"

using ZarnJson::Mode;
using ZarnJson::str;

namespace {

// Called first in each fromJson, so a bare text or number in place of a record gives this message
// before any key is looked up.
void requireObject(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Ein Eintrag des Arbeitsbereichs ist kein JSON-Objekt."));
}

// Fixes the record mode for the text fields of all records here, so they treat absent and wrongly
// typed values alike. Without a fallback argument the default is an empty text.
QString text(const ordered_json& json, const char* key, const QString& fallback = {})
{
    return ZarnJson::readString(json, key, fallback, Mode::record);
}

// Integers only: a fraction is a wrong type here, not something to truncate.
qint64 integer(const ordered_json& json, const char* key, qint64 fallback)
{
    return ZarnJson::readWholeInt(json, key, fallback, Mode::record);
}

// Works for any type with a static fromJson and keeps the array's order. If one item throws, no
// partial list is returned.
template <class T> QList<T> list(const ordered_json& json, const char* key)
{
    QList<T> result;
    const ordered_json items = ZarnJson::readArray(json, key, Mode::record);
    for (const ordered_json& item : items)
        result.append(T::fromJson(item));
    return result;
}

// Starts as an explicit array because a default-constructed JSON value is null: an empty list must
// be written as [] and not as null.
template <class T> ordered_json listJson(const QList<T>& items)
{
    ordered_json out = ordered_json::array();
    for (const T& item : items)
        out.push_back(item.toJson());
    return out;
}

// Derives a phase for a project stored without one, whose status text may itself name a phase.
// "Ausführung" becomes "Ausführung / Bau", "Vergabe" stays as it is, and "Aktiv" names no phase
// and gives "Planung".
QString phaseFromStatus(const QString& rawStatus)
{
    if (rawStatus == QStringLiteral("Ausführung"))
        return QStringLiteral("Ausführung / Bau");
    if (rawStatus == QStringLiteral("Abgeschlossen"))
        return rawStatus;
    if (projectPhases().contains(rawStatus))
        return rawStatus;
    return QStringLiteral("Planung");
}

} // namespace

// phaseFromStatus compares stored texts with this list, so rewording an entry changes which stored
// statuses are recognised as phases.
const QStringList& projectPhases()
{
    static const QStringList phases = {
        QStringLiteral("Entwurf"),
        QStringLiteral("Vorprojekt"),
        QStringLiteral("Planung"),
        QStringLiteral("Bewilligung / Genehmigung"),
        QStringLiteral("Ausführungsplanung"),
        QStringLiteral("Ausschreibung"),
        QStringLiteral("Vergabe"),
        QStringLiteral("Ausführung / Bau"),
        QStringLiteral("Abnahme"),
        QStringLiteral("Übergabe"),
        QStringLiteral("Gewährleistung"),
        QStringLiteral("Abgeschlossen"),
    };
    return phases;
}

// ProjectInfo::fromJson accepts only these texts as a status and replaces others with "Aktiv".
// Removing an entry therefore changes how projects stored with it are read.
const QStringList& projectStatuses()
{
    static const QStringList statuses = {
        QStringLiteral("Aktiv"),       QStringLiteral("In Vorbereitung"), QStringLiteral("Pausiert"),
        QStringLiteral("Gespeichert"), QStringLiteral("Zurückgestellt"),  QStringLiteral("Archiviert"),
    };
    return statuses;
}

ProjectInfo ProjectInfo::fromJson(const ordered_json& json)
{
    requireObject(json);
    ProjectInfo p;
    p.id = ZarnJson::requireString(json, "id", ZarnJson::Blank::allowed);
    p.number = text(json, "number");
    p.name = text(json, "name");
    p.location = text(json, "location");
    p.client = text(json, "client");
    p.type = text(json, "type", QStringLiteral("Neubau"));
    // The unchecked status is held apart because the phase may have to be derived from it before
    // it is normalised. With status "Ausführung" and no phase, the result is phase "Ausführung /
    // Bau" and status "Aktiv"; using the normalised status would give "Planung".
    const QString rawStatus = text(json, "status", QStringLiteral("Aktiv"));
    const QString rawPhase = text(json, "phase");
    // A phase that is present is taken over unchanged, even if projectPhases() does not list it.
    p.phase = rawPhase.isEmpty() ? phaseFromStatus(rawStatus) : rawPhase;
    p.status = projectStatuses().contains(rawStatus) ? rawStatus : QStringLiteral("Aktiv");
    p.projectManager = text(json, "projectManager");
    p.startDate = text(json, "startDate");
    p.endDate = text(json, "endDate");
    p.description = text(json, "description");
    p.imagePath = text(json, "imagePath");
    p.colorValue = integer(json, "colorValue", defaultColor);
    p.countryProfile = text(json, "countryProfile", QStringLiteral("LI"));
    p.classificationSystem = text(json, "classificationSystem", QStringLiteral("BKP"));
    p.librarySystem = text(json, "librarySystem", QStringLiteral("NPK"));
    p.exchangeFormat = text(json, "exchangeFormat", QStringLiteral("CRBX_IFA18"));
    // Has to follow the reading of countryProfile, which is passed along with the stored currency
    // text.
    p.currency = UnifiedCore::ProjectStandardProfile::currencyOf(text(json, "currency"), p.countryProfile);
    return p;
}

ordered_json ProjectInfo::toJson() const
{
    // ordered_json keeps insertion order, so the order of these lines is the order of the keys in
    // the output.
    ordered_json j = ordered_json::object();
    j["id"] = str(id);
    j["number"] = str(number);
    j["name"] = str(name);
    j["location"] = str(location);
    j["client"] = str(client);
    j["type"] = str(type);
    j["phase"] = str(phase);
    j["status"] = str(status);
    j["projectManager"] = str(projectManager);
    j["startDate"] = str(startDate);
    j["endDate"] = str(endDate);
    j["description"] = str(description);
    j["imagePath"] = str(imagePath);
    j["colorValue"] = colorValue;
    j["countryProfile"] = str(countryProfile);
    j["classificationSystem"] = str(classificationSystem);
    j["librarySystem"] = str(librarySystem);
    j["exchangeFormat"] = str(exchangeFormat);
    j["currency"] = str(currency);
    return j;
}

PlanRevision PlanRevision::fromJson(const ordered_json& json)
{
    requireObject(json);
    PlanRevision r;
    r.id = ZarnJson::requireString(json, "id", ZarnJson::Blank::allowed);
    r.revision = text(json, "revision");
    r.date = text(json, "date");
    r.status = text(json, "status", QStringLiteral("Archiv"));
    r.isCurrent = ZarnJson::readBool(json, "isCurrent", false, Mode::record);
    // Kept optional so that a revision without a path differs from one with an empty path; toJson
    // writes the missing one as null.
    r.localPath = ZarnJson::readOptString(json, "localPath", Mode::record);
    r.fileName = text(json, "fileName");
    return r;
}

ordered_json PlanRevision::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = str(id);
    j["revision"] = str(revision);
    j["date"] = str(date);
    j["status"] = str(status);
    j["isCurrent"] = isCurrent;
    j["localPath"] = ZarnJson::orNull(localPath);
    j["fileName"] = str(fileName);
    return j;
}

ProjectPlan ProjectPlan::fromJson(const ordered_json& json)
{
    requireObject(json);
    ProjectPlan p;
    // A plan needs both ids, its own and its project's; if either is missing, reading fails.
    p.projectId = ZarnJson::requireString(json, "projectId", ZarnJson::Blank::allowed);
    p.planId = ZarnJson::requireString(json, "planId", ZarnJson::Blank::allowed);
    p.number = text(json, "number");
    p.title = text(json, "title");
    p.discipline = text(json, "discipline");
    p.planType = text(json, "planType", QStringLiteral("Grundriss"));
    p.planStatus = text(json, "planStatus", QStringLiteral("In Bearbeitung"));
    p.description = text(json, "description");
    p.building = text(json, "building");
    p.floor = text(json, "floor");
    // These ids may be absent, in which case the plan has only the building and floor texts. They
    // are not checked against a ProjectStructure here.
    p.buildingId = ZarnJson::readOptString(json, "buildingId", Mode::record);
    p.levelId = ZarnJson::readOptString(json, "levelId", Mode::record);
    p.sortOrder = integer(json, "sortOrder", 0);
    p.revisions = list<PlanRevision>(json, "revisions");
    return p;
}

ordered_json ProjectPlan::toJson() const
{
    ordered_json j = ordered_json::object();
    j["projectId"] = str(projectId);
    j["planId"] = str(planId);
    j["number"] = str(number);
    j["title"] = str(title);
    j["discipline"] = str(discipline);
    j["planType"] = str(planType);
    j["planStatus"] = str(planStatus);
    j["description"] = str(description);
    j["building"] = str(building);
    j["floor"] = str(floor);
    // Unset ids are written as null and keep their keys, unlike the optional values of a room,
    // which are left out.
    j["buildingId"] = ZarnJson::orNull(buildingId);
    j["levelId"] = ZarnJson::orNull(levelId);
    j["sortOrder"] = sortOrder;
    j["revisions"] = listJson(revisions);
    return j;
}

RoomInfo RoomInfo::fromJson(const ordered_json& json)
{
    requireObject(json);
    RoomInfo r;
    r.id = ZarnJson::requireString(json, "id", ZarnJson::Blank::allowed);
    r.number = text(json, "number");
    r.name = text(json, "name");
    r.usage = text(json, "usage");
    // An unset area or height stays distinct from a measured 0.
    r.area = ZarnJson::readOptNumber(json, "area", Mode::record);
    r.height = ZarnJson::readOptNumber(json, "height", Mode::record);
    r.wall = text(json, "wall");
    r.ceiling = text(json, "ceiling");
    r.floor = text(json, "floor");
    return r;
}

ordered_json RoomInfo::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = str(id);
    j["number"] = str(number);
    j["name"] = str(name);
    j["usage"] = str(usage);
    // The test is on the optional and not on the number, so an area of 0 is still written. Unset
    // numbers and empty finish texts leave their keys out, and reading restores them as unset or
    // empty.
    if (area)
        j["area"] = *area;
    if (height)
        j["height"] = *height;
    if (!wall.isEmpty())
        j["wall"] = str(wall);
    if (!ceiling.isEmpty())
        j["ceiling"] = str(ceiling);
    if (!floor.isEmpty())
        j["floor"] = str(floor);
    return j;
}

// Parameters and members share their names: inside the parentheses the name means the parameter,
// outside it the member. Taking them by value and moving them on lets a caller hand over a
// temporary room list without copying it.
LevelInfo::LevelInfo(QString id, QString code, QString name, QList<RoomInfo> rooms)
    : id(std::move(id)), code(std::move(code)), name(std::move(name)), rooms(std::move(rooms))
{
}

LevelInfo LevelInfo::fromJson(const ordered_json& json)
{
    requireObject(json);
    LevelInfo l;
    l.id = ZarnJson::requireString(json, "id", ZarnJson::Blank::allowed);
    l.code = text(json, "code");
    l.name = text(json, "name");
    l.rooms = list<RoomInfo>(json, "rooms");
    return l;
}

ordered_json LevelInfo::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = str(id);
    j["code"] = str(code);
    j["name"] = str(name);
    // Written even without rooms, as an empty array, so a level has this key in each case.
    j["rooms"] = listJson(rooms);
    return j;
}

BuildingInfo::BuildingInfo(QString id, QString code, QString name, QList<LevelInfo> levels)
    : id(std::move(id)), code(std::move(code)), name(std::move(name)), levels(std::move(levels))
{
}

BuildingInfo BuildingInfo::fromJson(const ordered_json& json)
{
    requireObject(json);
    BuildingInfo b;
    b.id = ZarnJson::requireString(json, "id", ZarnJson::Blank::allowed);
    b.code = text(json, "code");
    b.name = text(json, "name");
    // Each level reads its own rooms in turn, so this one call loads everything below the
    // building.
    b.levels = list<LevelInfo>(json, "levels");
    return b;
}

ordered_json BuildingInfo::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = str(id);
    j["code"] = str(code);
    j["name"] = str(name);
    j["levels"] = listJson(levels);
    return j;
}

ProjectStructure::ProjectStructure(QString projectId, QList<BuildingInfo> buildings)
    : projectId(std::move(projectId)), buildings(std::move(buildings))
{
}

ProjectStructure ProjectStructure::fromJson(const ordered_json& json)
{
    requireObject(json);
    ProjectStructure s;
    // The structure has no id of its own. It is tied to its project by this value, so reading
    // fails without it.
    s.projectId = ZarnJson::requireString(json, "projectId", ZarnJson::Blank::allowed);
    s.buildings = list<BuildingInfo>(json, "buildings");
    return s;
}

ordered_json ProjectStructure::toJson() const
{
    ordered_json j = ordered_json::object();
    j["projectId"] = str(projectId);
    // Writes the whole tree in list order. That order carries meaning, since buildings and levels
    // hold no sort field of their own.
    j["buildings"] = listJson(buildings);
    return j;
}
