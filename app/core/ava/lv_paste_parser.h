#pragma once

#include "core/ava/lv_structure.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class OzMask;

// LV structure from pasted text or spreadsheet rows (columns OZ · Kurztext · Menge · EH · EP):
// rows and cells, a header row skipped, ordinal numbers, quantities, units and unit prices read,
// headings told from positions and their levels repaired. Without ordinal numbers the outline
// comes from the indentation. Static and pure.
class LvPasteParser {
public:
    // Rows of cell texts: tab separated when any line has a tab, else semicolon separated when
    // every non-blank line has one, else one cell per line. Empty lines stay as rows.
    static QList<QStringList> splitText(const QString& text);
    // A number with "," or "." as the decimal mark and blanks, apostrophes or "’" grouping;
    // nothing when the text is none.
    static std::optional<double> number(const QString& text);
    // One draft per row that holds an ordinal number or a text; `outlineLevels` (one per row)
    // replaces the indentation.
    static QList<LvDraft> parseRows(const QList<QStringList>& rows, const OzMask& mask,
                                    const std::optional<QList<int>>& outlineLevels = std::nullopt);
    static QList<LvDraft> parseText(const QString& text, const OzMask& mask);

    // Headings at most one level below the one before and within the mask; text lines indented
    // deeper than the mask allows become text positions.
    static void _fixLevels(QList<LvDraft>& drafts, const OzMask& mask);
};
