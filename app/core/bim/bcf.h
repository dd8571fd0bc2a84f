#pragma once

#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class SafeZipArchive;

// A perspective view of an issue exchange viewpoint; vectors are x, y, z.
struct BcfCamera {
    std::array<double, 3> viewPoint{0, 0, 0};
    std::array<double, 3> direction{0, 0, 0};
    std::array<double, 3> upVector{0, 0, 0};
    double fieldOfView = 45; // degrees
};

// What a viewpoint shows: every component, or none, except the listed ones; the hints leave spaces,
// their boundaries and openings as the viewer has them when unset.
struct BcfVisibility {
    bool defaultVisibility = true;
    QStringList exceptions; // IFC GUIDs shown the other way
    std::optional<bool> spacesVisible;
    std::optional<bool> spaceBoundariesVisible;
    std::optional<bool> openingsVisible;

    bool isDefault() const
    {
        return defaultVisibility && exceptions.isEmpty() && !spacesVisible && !spaceBoundariesVisible &&
               !openingsVisible;
    }
};

// Components shown in one colour: "RRGGBB" or, with transparency first, "AARRGGBB", upper case.
struct BcfColoring {
    QString color;
    QStringList components; // IFC GUIDs
};

struct BcfComment {
    QString guid;
    QString author;
    ZarnDateTime date;
    QString text;
};

// One topic of an issue exchange archive, with its one viewpoint and snapshot.
struct BcfTopic {
    QString guid; // also the name of the topic's folder
    QString title;
    QString description;
    QString topicType = QStringLiteral("Issue");
    QString topicStatus = QStringLiteral("Open");
    QString priority;
    QString creationAuthor;
    ZarnDateTime creationDate;
    std::optional<ZarnDateTime> modifiedDate;
    std::optional<ZarnDateTime> dueDate;
    QString assignedTo;
    QStringList labels;
    QList<BcfComment> comments;
    QStringList selection; // IFC GUIDs
    BcfVisibility visibility;
    QList<BcfColoring> coloring;
    std::optional<BcfCamera> camera;
    std::optional<QByteArray> snapshot; // PNG
    std::optional<QString> viewpointGuid;
    QString referenceLink;

    // A selection, a visibility other than all shown, colours, a camera or a snapshot: the topic gets a
    // viewpoint file.
    bool hasViewpoint() const
    {
        return !selection.isEmpty() || !visibility.isDefault() || !coloring.isEmpty() || camera.has_value() ||
               snapshot.has_value();
    }
};

// Issue exchange archives (BCF 2.1): the topic header, comments, one viewpoint with its selected,
// shown and coloured components and perspective camera, and the snapshot. Everything else of an archive is ignored.
class Bcf {
public:
    // The topics in the order of their markup entries' names. The archive's limits and damage
    // throw ZarnError; a topic whose markup cannot be read is skipped.
    static QList<BcfTopic> read(const QByteArray& archive);
    static QList<BcfTopic> read(SafeZipArchive& archive);
    // The archive file, read from the disk as its entries are needed.
    static QList<BcfTopic> readFile(const QString& path);

    // The archive's bytes; an empty IFC file name leaves out every markup's header, an empty
    // project name the project file.
    static QByteArray write(const QList<BcfTopic>& topics, const QString& ifcFileName, const QString& projectName);

    // A random (version 4) UUID in lower case, 8-4-4-4-12.
    static QString newGuid();
    // Whether the text has the 8-4-4-4-12 hexadecimal form the archive's GUIDs need.
    static bool isGuid(const QString& text);

private:
    // UTC, seconds, "Z", no fraction.
    static QString date(const ZarnDateTime& time);
    // Six decimals, trailing zeros dropped down to one ("2.0", "-0.25").
    static QString n(double value);
};
