#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>

// One task, defect, RFI or comment of a document revision, as the records file holds it. Only
// `projectNumber` and `coreIssueId` change after creation (the sync to the project issues sets
// them); the issue store writes its values into the file from outside.
struct DocumentWorkspaceRecord {
    QString id;
    QString projectId;
    QString documentId;
    QString revisionId;
    QString type = QStringLiteral("Notiz");
    QString title;
    QString status = QStringLiteral("Offen");
    QString responsible;
    QString company;
    QString trade;
    // As typed (day.month.year by convention); year-month-day after the issue store wrote it.
    QString dueDate;
    QString resolvedAt;
    QString completedAt;
    QStringList attachmentPaths;
    QString note;
    QString createdAt;
    qint64 projectNumber = 0;
    QString coreIssueId;

    bool operator==(const DocumentWorkspaceRecord&) const = default;

    // The 18 keys in their fixed order.
    ordered_json toJson() const;
    // Missing or null keys give the defaults, a fractional number is cut; a missing or non-text
    // id, a text key with another value, a non-list of paths or a non-number throw ZarnError.
    // Paths that are not text are dropped.
    static DocumentWorkspaceRecord fromJson(const ordered_json& json);
};

// What goes with a record's type; anything but the three issue types is shown as a comment.
namespace DocumentRecordTypes {

inline constexpr quint32 commentColor = 0xFF5B6573;

// "task" → "Aufgabe", "defect" → "Mangel", any other tool "RFI".
QString typeForTool(const QString& tool);
// "Aufgaben", "Mängel", "RFI", "Kommentare".
QString dockSection(const QString& type);
// "A", "M", "RFI" (also for comments, which never get a number).
QString numberPrefix(const QString& type);
quint32 color(const QString& type);
// "Behebung bis", "Antwort bis", otherwise "Erledigung bis".
QString dueDateLabel(const QString& type);
// The pin tool of a type: "task", "defect", "rfi", or empty.
QString pinTool(const QString& type);

} // namespace DocumentRecordTypes

namespace DocumentWorkspaceRecords {
// Every element read; the first bad one throws ZarnError.
QList<DocumentWorkspaceRecord> fromJsonList(const QList<ordered_json>& entries);
} // namespace DocumentWorkspaceRecords
