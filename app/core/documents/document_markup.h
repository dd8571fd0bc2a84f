#pragma once

#include "core/documents/document_records.h"
#include "core/documents/document_workspace_record.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <optional>

// One markup drawn on a document revision. Points are fractions (0 to 1) of the drawing area:
// on a PDF of the page's rectangle, elsewhere of the whole preview area.
struct DocumentMarkup {
    QString id;
    QString projectId;
    QString documentId;
    QString revisionId;
    QString type = QStringLiteral("rectangle");
    qint64 pageNumber = 1;
    QList<QPointF> points;
    quint32 colorValue = 0xFFD94A4A;
    std::optional<QString> recordId;
    QString label;

    bool operator==(const DocumentMarkup&) const = default;

    bool isPin() const;

    // The ten keys in their fixed order; the colour as unsigned ARGB, points in shortest digits.
    ordered_json toJson() const;
    // Missing or null keys give the defaults; numbers are cut toward zero. A missing id or a value
    // of another JSON kind throws ZarnError.
    static DocumentMarkup fromJson(const ordered_json& json);
};

namespace DocumentMarkups {

inline constexpr quint32 taskColor = 0xFF0875D1;
inline constexpr quint32 defectColor = 0xFFD94A4A;
inline constexpr quint32 rfiColor = 0xFFE5A323;
inline constexpr quint32 defaultColor = 0xFFD94A4A;
inline constexpr quint32 completedColor = 0xFF36A269;

// Pins have their type's colour; everything else the active markup colour.
quint32 colorFor(const QString& type, quint32 activeColor);

// The markups of the document's current revision, in list order; none without a revision.
QList<DocumentMarkup> visibleMarkups(const QList<DocumentMarkup>& markups, const ManagedDocument& document);

// Ids of the records whose status is "Erledigt" or "Geschlossen".
QSet<QString> completedRecordIds(const QList<DocumentWorkspaceRecord>& records);

// The whole list read from its array; the first bad element throws ZarnError.
QList<DocumentMarkup> fromJsonList(const QList<ordered_json>& entries);
QList<ordered_json> toJsonList(const QList<DocumentMarkup>& markups);
// The file's text of the list, as DocumentWorkspaceFiles::encode gives it for toJsonList, written
// straight from the markups: a save of many markups builds no JSON values.
QByteArray encodeList(const QList<DocumentMarkup>& markups);

} // namespace DocumentMarkups
