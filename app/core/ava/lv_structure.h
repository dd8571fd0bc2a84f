#pragma once

#include "core/data/zarn_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class OzMask;

// The place of one LV node row in the tree of its LV, as `LvStructure::normalize` computes it.
struct LvPlacement {
    QString id;
    std::optional<QString> parentId;
    int hierarchyLevel = 0;
    // "title" (heading on level 0), "subtitle" or "position".
    QString nodeType;
    int sortOrder = 0;

    bool operator==(const LvPlacement&) const = default;
};

// A new LV node row before it is inserted.
struct LvDraft {
    bool heading = false;
    // Heading level relative to the place of insertion (0 = title); 0 for positions.
    int hierarchyLevel = 0;
    QString positionNo;
    QString shortText;
    QString longText;
    std::optional<double> quantity;
    QString unit;
    std::optional<double> calculationUnitPrice;
    // Further columns of the row; they override the draft's own.
    QVariantMap extra;

    // The row's columns: node type, number, texts, quantity, unit, price and level (headings
    // without quantity, unit and price), then `extra`.
    ZarnRow toNode() const;
};

// The tree of an LV, derived from its node rows in LV order (sort order, then id). Every
// operation reads only id, node type, level and (numbering) number, and never changes the rows.
class LvStructure {
public:
    // A row whose node type is missing or anything but "position".
    static bool isHeading(const ZarnRow& row);
    // The stored level truncated to 0 … 3; without a numeric level a title is 0, any other row 1.
    static int headingLevel(const ZarnRow& row);
    // One placement per row; a limit below 1 counts as 1.
    static QList<LvPlacement> normalize(const ZarnRows& rows, int maxHeadingLevels = 4);
    // Heading levels in use (deepest heading placement + 1); 0 without headings.
    static int depth(const ZarnRows& rows);
    // The index just behind the block of the row at index; an index outside is returned as it is.
    static int blockEnd(const ZarnRows& rows, int index);
    // Indices of the headings enclosing the row at index, outermost first, the row itself last
    // when it is a heading.
    static QList<int> headingChain(const ZarnRows& rows, int index);
    // Where new rows go: a position when headingLevel is nothing, else a heading of that level.
    static int insertIndex(const ZarnRows& rows, std::optional<int> selected,
                           std::optional<int> headingLevel = std::nullopt);
    // The new row order with the block swapped with its neighbouring sibling block (direction < 0
    // up, else down); nothing when there is no such sibling.
    static std::optional<ZarnRows> moveBlock(const ZarnRows& rows, int index, int direction);
    // Row id -> new level of every heading in the block; nothing when the shift is not possible.
    static std::optional<QHash<QString, int>> shiftLevel(const ZarnRows& rows, int index, int delta, int maxLevels);

    // Row id -> its number under the mask, for every row.
    static QHash<QString, QString> renumber(const ZarnRows& rows, const OzMask& mask);
    // A free number for the row at index, leaving the others as they are; "" for an index outside.
    static QString suggestOz(const ZarnRows& rows, int index, const OzMask& mask);
};
