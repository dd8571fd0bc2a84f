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
    std::optional<BcfCamera> camera;
    std::optional<QByteArray> snapshot; // PNG
    std::optional<QString> viewpointGuid;
    QString referenceLink;

    // A selection, a camera or a snapshot: the topic gets a viewpoint file.
    bool hasViewpoint() const { return !selection.isEmpty() || camera.has_value() || snapshot.has_value(); }
};

// Issue exchange archives (BCF 2.1): the topic header, comments, one viewpoint with its selected
// components and perspective camera, and the snapshot. Everything else of an archive is ignored.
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
