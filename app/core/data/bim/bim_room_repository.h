#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class ZarnDatabase;
struct IfcMeshSpace;

// A project room as the model workspace shows it.
struct BimRoomRef {
    QString roomId;
    QString number;
    QString name;
    QString levelName;
    QString buildingName;
    QString source = QStringLiteral("manual"); // "manual" or "ifc_space"

    // Number and name, blanks and a repeated name dropped, joined with " · ".
    QString label() const;
    // Label, level and building, blanks dropped, joined with " · ".
    QString fullLabel() const;
};

// What an automatic assignment did.
struct BimRoomAutoResult {
    qint64 assigned = 0;    // links made or moved
    qint64 spaces = 0;      // distinct spaces holding an element
    qint64 withoutRoom = 0; // of those, spaces with no project room
    qint64 kept = 0;        // elements in a usable space whose link was made by hand
};

// An element of the mesh metadata as the automatic assignment sees it.
struct BimRoomElement {
    QString guid;
    QString type;                        // as the metadata gives it, '' when missing
    std::optional<QList<double>> center; // x, y, z in model metres; none when missing

    // From a metadata element's "g", "t" and "p".
    static BimRoomElement fromMeta(const QJsonObject& element);
};

// Element GUID to space GUID, in the order the elements came.
using BimElementSpaces = QList<std::pair<QString, QString>>;

// The "in_room" links of model elements to project rooms in zarn_entity_links: one row per
// element and room, removed by marking it, at most one live link per element.
class BimRoomRepository {
public:
    BimRoomRepository();
    explicit BimRoomRepository(ZarnDatabase& database);

    // Element GUID to the room of its live link; links to a room that is gone are left out.
    QMap<QString, BimRoomRef> roomsOfModel(const QString& projectId, const QString& modelId);
    // Every room of the project, by building, level and room order.
    QList<BimRoomRef> projectRooms(const QString& projectId);
    // Moves the elements to the room in one transaction: their live links are marked removed,
    // the row for this room is revived or written.
    void assign(const QString& projectId, const QString& modelId, const QStringList& guids, const QString& roomId,
                const QString& source = QStringLiteral("manual"));
    // Marks the elements' live links removed, in one transaction.
    void unassign(const QString& projectId, const QString& modelId, const QSet<QString>& guids);
    // Space GUID to room id for the model's spaces linked to a project room.
    QMap<QString, QString> spaceRooms(const QString& modelId);
    // Element GUID to the GUID of the space holding its centre, in element order; walls, slabs
    // and other enclosing parts, and elements without a full centre, are skipped.
    static BimElementSpaces spacesOfElements(const std::vector<IfcMeshSpace>& spaces,
                                             const QList<BimRoomElement>& elements);
    // Links the elements to the rooms of their spaces in input order, one transaction per room;
    // links made by hand stay, links already right are not counted.
    BimRoomAutoResult autoAssign(const QString& projectId, const QString& modelId,
                                 const BimElementSpaces& elementSpaces);

    static QString sourceId(const QString& modelId, const QString& guid);

private:
    ZarnDatabase* m_database;
};
