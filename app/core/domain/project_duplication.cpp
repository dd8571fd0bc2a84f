/*
 * Builds the records of a project copy in memory and leaves the workspace untouched. A Duplicator
 * makes the project first, then the structures, plans, folders and documents; this order is needed
 * because the earlier steps fill maps from old to new ids that the later ones read. A reference
 * whose target was not copied is dropped, except that a document without a copied folder goes to a
 * main folder of the new project.
 */
#include "core/domain/project_duplication.h"

#include "core/domain/project_number.h"
#include "core/domain/system_document_folders.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace ProjectDuplication {

namespace {

using ZarnJson::readString;

// The ids of one copy: kind + "-" + stamp + "-" + a counter shared by every kind, so the ids
// show the order in which the records were made.
class Duplicator {
public:
    Duplicator(const ProjectInfo& source, const Workspace& workspace, qint64 stamp, const QString& now)
        : m_source(source), m_workspace(workspace), m_stamp(QString::number(stamp)), m_now(now)
    {
    }

    // Meant to run once per object, since the counter and the id maps are not reset.
    Copy run()
    {
        Copy copy;
        copy.project = m_source;
        // Takes counter value 0, so the first building of the first structure gets 1.
        copy.project.id = nextId(QStringLiteral("project"));
        copy.project.number = copyNumber(m_source.number, m_workspace.projects);
        copy.project.name = m_source.name + QStringLiteral(" – Kopie");
        // The record began as a full copy of the source, so the path of the source's image has to
        // be removed.
        copy.project.imagePath.clear();
        // The copy methods below stamp this id on their records, so it must be set before the
        // first of them runs.
        m_newProjectId = copy.project.id;

        for (const ProjectStructure& structure : m_workspace.projectStructures)
            if (structure.projectId == m_source.id) {
                copy.projectStructures.append(copyStructure(structure));
                copy.buildingCount += int(structure.buildings.size());
            }
        for (const ProjectPlan& plan : m_workspace.plans)
            if (plan.projectId == m_source.id)
                copy.plans.append(copyPlan(plan));
        // Sorting comes after copying, so a tie in sortOrder is settled by the new plan ids,
        // compared as text. These ids differ within one copy, which fixes the order even though
        // std::sort is not stable.
        std::sort(copy.plans.begin(), copy.plans.end(), [](const ProjectPlan& a, const ProjectPlan& b) {
            return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.planId < b.planId;
        });
        // Needs the building and level maps for folder parents, and fills the folder map that the
        // documents need next.
        copy.documentFolders = copyFolders();
        for (const ordered_json& document : m_workspace.documents)
            if (document.is_object() && readString(document, "projectId") == m_source.id && !inTrash(document))
                copy.documents.append(copyDocument(document));
        return copy;
    }

private:
    QString nextId(const QString& kind)
    {
        // With stamp 500, a project made first is "project-500-0" and a building made right after
        // it "building-500-1".
        return kind + QLatin1Char('-') + m_stamp + QLatin1Char('-') + QString::number(m_counter++);
    }

    // Gives the new id for an old one. A missing id and an id that is not in the map both give no
    // value, so the old id is not passed on into the copy.
    static std::optional<QString> mapped(const QHash<QString, QString>& map, const std::optional<QString>& id)
    {
        if (!id)
            return std::nullopt;
        const auto found = map.constFind(*id);
        return found == map.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

    ProjectStructure copyStructure(const ProjectStructure& source)
    {
        ProjectStructure structure(m_newProjectId);
        for (const BuildingInfo& building : source.buildings) {
            BuildingInfo buildingCopy(nextId(QStringLiteral("building")), building.code, building.name);
            // Remembered for the plans, folders and documents, which still name the old building.
            m_buildings.insert(building.id, buildingCopy.id);
            for (const LevelInfo& level : building.levels) {
                LevelInfo levelCopy(nextId(QStringLiteral("level")), level.code, level.name);
                m_levels.insert(level.id, levelCopy.id);
                for (const RoomInfo& room : level.rooms) {
                    // Measured values and finishes belong to the original rooms.
                    RoomInfo roomCopy;
                    roomCopy.id = nextId(QStringLiteral("room"));
                    roomCopy.number = room.number;
                    roomCopy.name = room.name;
                    roomCopy.usage = room.usage;
                    m_rooms.insert(room.id, roomCopy.id);
                    levelCopy.rooms.append(roomCopy);
                }
                // Appended only when its rooms are complete, because the list stores its own copy
                // of the level; the building below waits for its levels for the same reason.
                buildingCopy.levels.append(levelCopy);
            }
            structure.buildings.append(buildingCopy);
        }
        return structure;
    }

    ProjectPlan copyPlan(const ProjectPlan& source)
    {
        ProjectPlan plan;
        plan.projectId = m_newProjectId;
        plan.planId = nextId(QStringLiteral("plan"));
        m_plans.insert(source.planId, plan.planId);
        plan.number = source.number;
        plan.title = source.title;
        plan.discipline = source.discipline;
        // Building and floor are carried over as they stand; only the two ids below are
        // translated, and they become empty when the source structure had no such building or
        // level.
        plan.building = source.building;
        plan.floor = source.floor;
        plan.buildingId = mapped(m_buildings, source.buildingId);
        plan.levelId = mapped(m_levels, source.levelId);
        plan.sortOrder = source.sortOrder;
        // The revisions keep their files: copies point to the same PDFs.
        for (PlanRevision revision : source.revisions) {
            // The loop variable is a copy, so the source revision keeps its id.
            revision.id = nextId(QStringLiteral("revision"));
            plan.revisions.append(revision);
        }
        return plan;
    }

    QList<ordered_json> copyFolders()
    {
        QList<ordered_json> folders;
        // Entry i is the old parent of folders[i]. Both lists must grow together, after the same
        // skip, for the second loop to pair them by position.
        QList<std::optional<QString>> sourceParents;
        for (const ordered_json& folder : m_workspace.documentFolders) {
            // System folders are skipped and get no entry in m_folders; copiedFolderId derives
            // their new ids from the id pattern instead.
            if (!folder.is_object() || readString(folder, "projectId") != m_source.id ||
                ZarnJson::readBool(folder, "isSystem"))
                continue;
            const QString id = nextId(QStringLiteral("folder"));
            m_folders.insert(readString(folder, "id"), id);
            sourceParents.append(ZarnJson::readOptString(folder, "parentId"));
            // The parent passed here is still the old one and is replaced in the second loop.
            folders.append(SystemDocumentFolders::folder(id, m_newProjectId, sourceParents.last(),
                                                         readString(folder, "name"), false,
                                                         ZarnJson::readInt(folder, "sortOrder")));
        }
        // Parents only once every copied folder has its id: a child may come before its parent.
        for (qsizetype i = 0; i < folders.size(); ++i)
            folders[i]["parentId"] = ZarnJson::orNull(copiedFolderId(sourceParents[i]));
        return folders;
    }

    // Translates a folder id in three steps: a copied folder through the map, a system folder by
    // swapping the project id, a building or level folder by swapping the id after its prefix. Any
    // other id gives no value, which leaves a folder without a parent and sends a document to the
    // main folder.
    std::optional<QString> copiedFolderId(const std::optional<QString>& id) const
    {
        if (!id)
            return std::nullopt;
        if (const auto found = m_folders.constFind(*id); found != m_folders.constEnd())
            return *found;
        // The workspace save makes the system folders of the copy with ids of the same pattern.
        const QString systemPrefix = QStringLiteral("system:") + m_source.id + QLatin1Char(':');
        // For source "p1" and copy "project-500-0", "system:p1:3" becomes
        // "system:project-500-0:3". The colon that ends the prefix keeps "system:p10:3" from
        // matching.
        if (id->startsWith(systemPrefix))
            return QStringLiteral("system:") + m_newProjectId + QLatin1Char(':') + id->mid(systemPrefix.size());
        // If building "b1" was copied as "building-500-1", "plan-building:b1" becomes
        // "plan-building:building-500-1"; if it was not copied, the result is empty.
        for (const auto& [prefix, map] : {std::pair{QStringLiteral("plan-building:"), &m_buildings},
                                          std::pair{QStringLiteral("plan-level:"), &m_levels}})
            if (id->startsWith(prefix)) {
                const std::optional<QString> target = mapped(*map, id->mid(prefix.size()));
                return target ? std::optional<QString>(prefix + *target) : std::nullopt;
            }
        return std::nullopt;
    }

    // A missing or null "deletedAt" means the document is live; any other value counts as deleted.
    static bool inTrash(const ordered_json& document)
    {
        const auto deleted = document.find("deletedAt");
        return deleted != document.end() && !deleted->is_null();
    }

    // Starts from an empty object, so only the keys written here reach the copy; a new document
    // field has to be added here to be duplicated. The favourite mark is reset, and both document
    // times become the time of the copy.
    ordered_json copyDocument(const ordered_json& source)
    {
        using ZarnJson::str;
        ordered_json json = ordered_json::object();
        json["id"] = str(nextId(QStringLiteral("document")));
        json["projectId"] = str(m_newProjectId);
        // Requires the folder map to be complete, or a document in a copied folder would land in
        // the main folder.
        json["folderId"] = str(copiedFolderId(ZarnJson::readOptString(source, "folderId"))
                                   .value_or(SystemDocumentFolders::mainFolderId(m_newProjectId, 1)));
        json["title"] = str(readString(source, "title"));
        json["status"] = str(readString(source, "status", QStringLiteral("Aktuell")));
        json["description"] = str(readString(source, "description"));
        json["buildingId"] = ZarnJson::orNull(mapped(m_buildings, ZarnJson::readOptString(source, "buildingId")));
        json["levelId"] = ZarnJson::orNull(mapped(m_levels, ZarnJson::readOptString(source, "levelId")));
        json["roomId"] = ZarnJson::orNull(mapped(m_rooms, ZarnJson::readOptString(source, "roomId")));
        json["planId"] = ZarnJson::orNull(mapped(m_plans, ZarnJson::readOptString(source, "planId")));
        json["createdAt"] = str(m_now);
        json["modifiedAt"] = str(m_now);
        json["createdBy"] = str(readString(source, "createdBy"));
        json["isFavorite"] = false;
        json["deletedAt"] = nullptr;
        json["accessLevel"] = str(readString(source, "accessLevel", QStringLiteral("Bearbeiten")));
        // The revisions keep their stored files: the copy shares them.
        ordered_json revisions = ordered_json::array();
        for (const ordered_json& revision : ZarnJson::readArray(source, "revisions")) {
            if (!revision.is_object())
                continue;
            // Only the id is new; version, file and creation time stay those of the source
            // revision.
            ordered_json copy = ordered_json::object();
            copy["id"] = str(nextId(QStringLiteral("docrev")));
            copy["version"] = ZarnJson::readInt(revision, "version", 1);
            copy["fileName"] = str(readString(revision, "fileName"));
            copy["localPath"] = str(readString(revision, "localPath"));
            copy["sizeBytes"] = ZarnJson::readInt(revision, "sizeBytes");
            copy["createdAt"] = str(readString(revision, "createdAt"));
            revisions.push_back(std::move(copy));
        }
        json["revisions"] = std::move(revisions);
        return json;
    }

    // Source and workspace are held by reference and must outlive the object; duplicate() ensures
    // this by using it within a single expression.
    const ProjectInfo& m_source;
    const Workspace& m_workspace;
    const QString m_stamp;
    const QString m_now;
    QString m_newProjectId;
    qint64 m_counter = 0;
    // Old id to new id. The first three are filled by copyStructure, the others by copyPlan and
    // copyFolders.
    QHash<QString, QString> m_buildings;
    QHash<QString, QString> m_levels;
    QHash<QString, QString> m_rooms;
    QHash<QString, QString> m_plans;
    QHash<QString, QString> m_folders;
};

} // namespace

// The suffix is added to whatever number comes in, so copying "P7-KOPIE" starts the search at
// "P7-KOPIE-KOPIE".
QString copyNumber(const QString& number, const QList<ProjectInfo>& projects)
{
    return ProjectNumber::firstFree(number + QStringLiteral("-KOPIE"), projects);
}

// Each call starts with a new counter and empty maps, so two calls with the same stamp would
// produce the same ids, beginning with the project's. Callers need a different stamp for each
// copy.
Copy duplicate(const ProjectInfo& source, const Workspace& workspace, qint64 stamp, const QString& now)
{
    return Duplicator(source, workspace, stamp, now).run();
}

// Names only buildings and plans; copied folders and documents are not counted in the message.
QString report(const Copy& copy)
{
    return copy.project.name + QStringLiteral(" vollständig dupliziert: ") + QString::number(copy.buildingCount) +
           QStringLiteral(" Gebäude/Objekte und ") + QString::number(copy.plans.size()) + QStringLiteral(" Pläne.");
}

} // namespace ProjectDuplication
