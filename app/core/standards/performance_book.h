#pragma once

#include "core/format/zarn_json.h"
#include "core/standards/construction_standards.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <optional>
#include <vector>

// The reader that made a book; `unknown` for stored books whose format name is not recognised.
enum class PerformanceBookFormat { zarnJson, csv, gaebXml, a2063, crbx, unknown };

namespace PerformanceBookFormatX {
QString name(PerformanceBookFormat format);
// "PerformanceBookFormat.zarnJson".
QString logText(PerformanceBookFormat format);
} // namespace PerformanceBookFormatX

struct PerformanceBookPosition {
    QString id;
    QString code;
    QString shortText;
    QString longText; // "" when the file has none or it equals the short text
    QString unit = QStringLiteral("m²");
    QString chapterCode;
    QString chapterTitle;
    std::optional<QString> tradeId;
    std::optional<QString> serviceDefinitionId;
    std::optional<QString> measurementRuleId;
    std::optional<double> sourceQuantity;
    std::optional<double> sourceUnitPrice;
    std::optional<double> sourceTotalPrice;

    ordered_json toJson() const;
    // Missing or null keys take their defaults; a value of another type throws ZarnError.
    static PerformanceBookPosition fromJson(const ordered_json& value);

    bool operator==(const PerformanceBookPosition&) const = default;
};

// A catalogue of standard service positions imported from a file.
struct PerformanceBook {
    QString id; // "book_" and a stamp
    QString title = QStringLiteral("Leistungsbuch");
    QString version;
    ProjectCountry country = ProjectCountry::austria;
    PerformanceBookFormat format = PerformanceBookFormat::unknown;
    QString sourceFileName;
    ZarnDateTime importedAt; // local time
    std::optional<QString> exchangePhase;
    std::vector<PerformanceBookPosition> positions;

    // "book_" and a fresh stamp.
    static QString newId();

    ordered_json toJson() const;
    // Missing or null keys take their defaults (a new id, now, ...); names that match no country
    // or format give austria and unknown; a value of another type throws ZarnError. Nothing is
    // trimmed.
    static PerformanceBook fromJson(const ordered_json& value);

    bool operator==(const PerformanceBook&) const = default;
};

// Exactly one of book and error is set.
struct PerformanceBookImportResult {
    std::optional<PerformanceBook> book;
    std::optional<QString> error;
    std::optional<QString> info; // a summary of a successful import, when the reader gives one

    static PerformanceBookImportResult failure(const QString& message);
    static PerformanceBookImportResult success(PerformanceBook book, std::optional<QString> info = std::nullopt);

    // The line a caller shows: the error, else the info, else the count of positions and the title.
    QString message() const;
};
