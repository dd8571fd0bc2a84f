#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>
#include <vector>

// The kinds of markup drawn over a drawing, stored by name; the order is the panel's icon index.
enum class CadMarkupKind { cloud, arrow, rect, line, pen, text };

namespace CadMarkupKinds {
inline constexpr std::array<CadMarkupKind, 6> all = {CadMarkupKind::cloud, CadMarkupKind::arrow, CadMarkupKind::rect,
                                                     CadMarkupKind::line,  CadMarkupKind::pen,   CadMarkupKind::text};
QString name(CadMarkupKind kind);
// "Wolke", "Pfeil", "Rechteck", "Linie", "Freihand", "Text".
QString label(CadMarkupKind kind);
// The kind of that stored name, `line` for any other text.
CadMarkupKind fromName(const QString& name);
} // namespace CadMarkupKinds

// One markup over a drawing; never changed in place. Points are x0, y0, x1, y1, … in the
// drawing file's own coordinates (the scene's plus its origin shift).
struct CadMarkup {
    static constexpr quint32 defaultColor = 0xFFE5484D;

    QString id;
    QString projectId;
    QString fileKey;
    QString fileName;
    CadMarkupKind kind = CadMarkupKind::line;
    quint32 color = defaultColor;
    std::vector<double> points;
    QString text;
    QString author;
    // Local time; now when made without one.
    ZarnDateTime createdAt;

    CadMarkup(QString id, QString projectId, QString fileKey, QString fileName, CadMarkupKind kind, quint32 color,
              std::vector<double> points, QString text, QString author,
              std::optional<ZarnDateTime> createdAt = std::nullopt);

    // "cadm-" and a stamp that no other markup of this process gets.
    static QString newId();

    CadMarkup copyWith(quint32 newColor) const;
    // Column to value, `updated_at` the time of the call; without `deleted_at`.
    QVariantMap toRow() const;
    // Throws ZarnError for a row without id or with points that are not a list of numbers.
    static CadMarkup fromRow(const QVariantMap& row);
};
