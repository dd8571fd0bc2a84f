#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/util/zarn_task.h"

class IfcStepFile;

// What the system keeps of a model's structure: project, site, buildings, storeys with their
// spaces, the building elements with their properties, and the elements per type.

struct IfcBuildingInfo {
    QString name;
    QString longName;
};

struct IfcSpaceInfo {
    QString guid;
    QString number; // the space's Name, which holds the room number
    QString name;   // its LongName
    QString storeyGuid;
    std::optional<double> area;   // in the file's area unit
    std::optional<double> volume; // in the file's volume unit
};

struct IfcStoreyInfo {
    QString guid;
    QString name;
    QString longName;
    std::optional<double> elevation; // metres
    QList<IfcSpaceInfo> spaces;      // by number, in code-unit order
    int elementCount = 0;
    // The name, and " · " and the long name when that says something else ("EG · Erdgeschoss").
    QString label() const;
};

// Property key ("Pset_WallCommon.FireRating") to formatted value, in insertion order.
using IfcProperties = std::vector<std::pair<QString, QString>>;

struct IfcElementInfo {
    QString guid;
    QString ifcType; // readable ("IfcWall")
    QString name;
    QString tag;
    QString objectType;
    QString storeyGuid;       // empty when no storey was found
    QString material;         // empty when none
    IfcProperties properties; // at most 60
};

struct IfcModelSummary {
    QString schema;
    QString application;
    QString project;
    QString site;
    double lengthUnit = 1.0; // metres per model length unit
    QList<IfcBuildingInfo> buildings;
    QList<IfcStoreyInfo> storeys; // by elevation
    QList<IfcElementInfo> elements;
    std::vector<std::pair<QString, int>> typeCounts; // largest count first
    int spaceCount() const;
};

// The model's length unit (metres per unit) and plane angle unit (radians per unit), read once
// for the model reader and the tessellation alike. When the project's UnitsInContext names a unit
// assignment, only the units it lists count.
struct IfcModelUnits {
    double length = 1.0;
    double planeAngle = 1.0;
};
IfcModelUnits ifcModelUnits(IfcStepFile& file);

class IfcModelReader {
public:
    // Parses the bytes and builds the summary; fails only with the parser's two format errors.
    static IfcModelSummary read(const QByteArray& bytes);
    // The summary of a parsed file; the token's progress counts the elements, a cancelled token
    // ends the read with a ZarnError. Empties the file's argument cache at the end.
    static IfcModelSummary read(IfcStepFile& file, const ZarnTask::Token& token = {});
    // Reads, indexes and summarises the file on a worker with progress (bytes indexed, then
    // elements) and cancel; the summary or the German message of a failure (a missing file, no
    // IFC file) comes back on the receiver's thread. With a label the read is timed in the error
    // log under it, also when it fails.
    static ZarnTask::Handle readFile(const QString& path, QObject* receiver,
                                     std::function<void(IfcModelSummary)> onResult,
                                     std::function<void(const QString& message)> onError, QString tempoLabel = {});

    // The readable type name of an upper-case entity name ("IFCWALL" gives "IfcWall").
    static QString pretty(const QString& upperName);
    // The formatted number of a property: three decimals at most, halves away from zero, a
    // point, never "-0".
    static QString formatNumber(double value);
};
