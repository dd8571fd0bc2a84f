#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <optional>

// Document times: local wall-clock text without a zone, milliseconds always and microseconds when
// they are not zero ("2026-03-05T13:07:00.000", "2026-03-05T13:07:00.000250").
namespace DocumentStamp {
QString of(const ZarnDateTime& local);
QString now();
// Reads the stored form with 0 to 6 fraction digits as a local time; nullopt for anything else.
std::optional<ZarnDateTime> parse(const QString& text);
} // namespace DocumentStamp

// One stored file version of a document; replaced as a whole, never changed.
struct DocumentRevision {
    QString id;
    qint64 version = 1;
    QString fileName;
    QString localPath;
    qint64 sizeBytes = 0;
    QString createdAt;

    bool operator==(const DocumentRevision&) const = default;

    ordered_json toJson() const;
    // Throws ZarnError on a missing id or a value of the wrong type.
    static DocumentRevision fromJson(const ordered_json& json);
};

// One document of a project with its revisions (oldest first, the last is the current one).
struct ManagedDocument {
    QString id;
    QString projectId;
    QString folderId;
    QString title;
    QString status = QStringLiteral("Aktuell");
    QString description;
    std::optional<QString> buildingId;
    std::optional<QString> levelId;
    std::optional<QString> roomId;
    std::optional<QString> planId;
    QString createdAt;
    QString modifiedAt;
    QString createdBy;
    bool isFavorite = false;
    std::optional<QString> deletedAt;
    QString accessLevel = QStringLiteral("Bearbeiten");
    QList<DocumentRevision> revisions;

    ManagedDocument() = default;
    // Created and modified now.
    ManagedDocument(QString id, QString projectId, QString folderId, QString title, QList<DocumentRevision> revisions);

    bool operator==(const ManagedDocument&) const = default;

    // The last revision, or null without any.
    const DocumentRevision* currentRevision() const;
    bool inTrash() const { return deletedAt.has_value(); }

    ordered_json toJson() const;
    // Missing or null keys give the defaults (times: now); a missing id or project id, a value of
    // the wrong type or a revision that is no object throws ZarnError.
    static ManagedDocument fromJson(const ordered_json& json);
};

// One folder of a project's document tree.
struct DocumentFolder {
    QString id;
    QString projectId;
    std::optional<QString> parentId;
    QString name;
    bool isSystem = false;
    qint64 sortOrder = 0;

    bool operator==(const DocumentFolder&) const = default;

    ordered_json toJson() const;
    static DocumentFolder fromJson(const ordered_json& json);
};

// A plan of the plan manager as the document manager shows it; built fresh, never stored.
struct DocumentPlanReference {
    QString planId;
    QString number;
    QString title;
    QString buildingId;
    QString levelId;
    QString building;
    QString floor;
    QString revision;
    std::optional<QString> localPath;

    bool operator==(const DocumentPlanReference&) const = default;
};

namespace DocumentRecords {
// A list of stored documents or folders; the first bad entry throws its reader's error.
QList<ManagedDocument> documentsFromJson(const QList<ordered_json>& list);
QList<DocumentFolder> foldersFromJson(const QList<ordered_json>& list);
} // namespace DocumentRecords
