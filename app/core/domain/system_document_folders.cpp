/*
 * Derives each project's folder tree from a fixed table plus its buildings and levels, and swaps
 * the derived folders into a stored list. Ids are built from the project id and table positions,
 * or from the ids of the structure's entries, so generating again yields the same ids while those
 * stay unchanged. The update first drops the marked folders and then appends a fresh tree per
 * project.
 */
#include "core/domain/system_document_folders.h"

#include <array>

namespace SystemDocumentFolders {

namespace {

// The name is a UTF-8 literal and has to be decoded with fromUtf8, since it holds umlauts; the
// children are QStrings already.
struct MainFolder {
    const char* name;
    QStringList children;
};

// Positions matter: a row's place gives the main folder's number and a child's place the last part
// of its id. Inserting in the middle would shift the ids after it, and references by id would then
// point at other folders. Appending a row also means raising the array size of 11.
const std::array<MainFolder, 11>& mainFolders()
{
    static const std::array<MainFolder, 11> folders = {{
        {"01 Projektgrundlagen",
         {QStringLiteral("Verträge"), QStringLiteral("Bewilligungen"), QStringLiteral("Grundstück"),
          QStringLiteral("Korrespondenz")}},
        {"02 Planung",
         {QStringLiteral("Architektur"), QStringLiteral("Tragwerk"), QStringLiteral("Elektro"),
          QStringLiteral("Heizung"), QStringLiteral("Lüftung"), QStringLiteral("Sanitär"),
          QStringLiteral("Brandschutz"), QStringLiteral("Umgebung")}},
        {"03 Pläne", {}},
        {"04 Ausschreibung und Vergabe",
         {QStringLiteral("Leistungsverzeichnisse"), QStringLiteral("Unternehmerangebote"),
          QStringLiteral("Preisspiegel"), QStringLiteral("Vergaben")}},
        {"05 Ausführung",
         {QStringLiteral("Protokolle"), QStringLiteral("Baustellenrapporte"), QStringLiteral("Freigaben"),
          QStringLiteral("Materialnachweise"), QStringLiteral("Werkstattplanung")}},
        {"06 Aufgaben, Mängel und RFI", {QStringLiteral("Aufgaben"), QStringLiteral("Mängel"), QStringLiteral("RFI")}},
        {"07 Fotos und Medien",
         {QStringLiteral("Baustellenfotos"), QStringLiteral("Dokumentationsfotos"),
          QStringLiteral("Drohnenaufnahmen")}},
        {"08 Kosten",
         {QStringLiteral("Kalkulation"), QStringLiteral("Verträge"), QStringLiteral("Nachträge"),
          QStringLiteral("Rechnungen"), QStringLiteral("Kostenkontrolle")}},
        {"09 Termine",
         {QStringLiteral("Bauzeitenpläne"), QStringLiteral("Terminlisten"), QStringLiteral("Meilensteine")}},
        {"10 BIM",
         {QStringLiteral("IFC-Modelle"), QStringLiteral("Koordinationsmodelle"), QStringLiteral("Prüfberichte")}},
        {"11 Abnahme und Abschluss",
         {QStringLiteral("Abnahmen"), QStringLiteral("Revisionsunterlagen"), QStringLiteral("Betriebsunterlagen"),
          QStringLiteral("Übergabe"), QStringLiteral("Gewährleistung")}},
    }};
    return folders;
}

// Only the JSON boolean true counts. An entry that is no object, lacks the flag or holds the text
// "true" is treated as the user's own, so sync keeps it.
bool isSystemFolder(const ordered_json& folder)
{
    if (!folder.is_object())
        return false;
    const auto flag = folder.find("isSystem");
    return flag != folder.end() && *flag == true;
}

} // namespace

ordered_json folder(const QString& id, const QString& projectId, const std::optional<QString>& parentId,
                    const QString& name, bool isSystem, qint64 sortOrder)
{
    ordered_json json = ordered_json::object();
    json["id"] = id.toStdString();
    json["projectId"] = projectId.toStdString();
    // A top-level folder gets an explicit null, so the key is present in both cases.
    json["parentId"] = parentId ? ordered_json(parentId->toStdString()) : ordered_json(nullptr);
    json["name"] = name.toStdString();
    json["isSystem"] = isSystem;
    json["sortOrder"] = sortOrder;
    return json;
}

// Project "p1" and number 3 give "system:p1:03".
QString mainFolderId(const QString& projectId, int number)
{
    return QStringLiteral("system:") + projectId + QLatin1Char(':') +
           QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QList<ordered_json> forProject(const QString& projectId, const ProjectStructure* structure)
{
    QList<ordered_json> result;
    for (int index = 0; index < int(mainFolders().size()); ++index) {
        const int number = index + 1;
        const MainFolder& main = mainFolders()[index];
        const QString mainId = mainFolderId(projectId, number);
        result.append(folder(mainId, projectId, std::nullopt, QString::fromUtf8(main.name), true, number * 100));
        // Ids count from 1 but sort orders from 0: "Bewilligungen", the second child of folder 01
        // in project "p1", gets the id "system:p1:01:2" and sort order 1.
        for (int k = 0; k < main.children.size(); ++k)
            result.append(folder(mainId + QLatin1Char(':') + QString::number(k + 1), projectId, mainId,
                                 main.children.at(k), true, k));
    }
    if (!structure)
        return result;
    // 3 is the number of "03 Pläne". That row has no children in the table, so the buildings' sort
    // orders, which start at 0, meet no others under this parent.
    const QString plansId = mainFolderId(projectId, 3);
    for (int b = 0; b < structure->buildings.size(); ++b) {
        const BuildingInfo& building = structure->buildings.at(b);
        // The id comes from the building and not its position, so renaming or moving a building
        // changes its folder's name or sort order but keeps the id.
        const QString buildingId = QStringLiteral("plan-building:") + building.id;
        result.append(folder(buildingId, projectId, plansId, building.name, true, b));
        for (int l = 0; l < building.levels.size(); ++l) {
            const LevelInfo& level = building.levels.at(l);
            result.append(folder(QStringLiteral("plan-level:") + level.id, projectId, buildingId, level.name, true, l));
        }
    }
    return result;
}

void sync(QList<ordered_json>& folders, const QList<ProjectInfo>& projects, const QList<ProjectStructure>& structures)
{
    // Must come before the appending, or each run would add a second set. Folders of projects no
    // longer in the list disappear here as well.
    folders.removeIf(isSystemFolder);
    for (const ProjectInfo& project : projects) {
        const ProjectStructure* structure = nullptr;
        // The first structure with the project's id wins. Without a match the pointer stays null
        // and the project gets the table's folders alone.
        for (const ProjectStructure& candidate : structures)
            if (candidate.projectId == project.id) {
                structure = &candidate;
                break;
            }
        folders.append(forProject(project.id, structure));
    }
}

} // namespace SystemDocumentFolders
