#pragma once

#include "core/standards/performance_book.h"

#include <QString>
#include <optional>

// Turns one file into a performance book. Reads the program's own JSON books; the other formats
// are recognised by their endings and answered until their readers exist.
class PerformanceBookImporter {
public:
    // The reader is chosen by the file name's ending (".xml" by its content); country is the
    // fallback for formats that do not fix one. Never throws: every failure is the result's error.
    static PerformanceBookImportResult importFile(ProjectCountry country, const QString& path);

    // A ZARNOVA JSON book; throws ZarnError on invalid JSON or a value of the wrong type.
    static PerformanceBookImportResult fromJson(const QString& text, const QString& fileName,
                                                ProjectCountry fallbackCountry);

    // "AT", "DE", "CH", "LI" in any case and with blanks around it; anything else none.
    static std::optional<ProjectCountry> countryFromText(const QString& text);
    // The part of the path after the last backslash, in its own case.
    static QString fileNameOf(const QString& path);

    // The canonical form the standards readers give a unit: m², m³ and Stk. for their spellings,
    // anything else trimmed.
    static QString normalizeUnit(const QString& unit);
    // The catalogue rule a unit stands for (length, area, volume, count); none for the others.
    static std::optional<QString> measurementRuleFromUnit(const QString& unit);

    static const QString unsupportedFormatMessage;
};
