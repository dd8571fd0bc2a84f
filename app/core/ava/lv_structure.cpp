/*
 * Reads the outline of an LV from a flat list of rows and works out where blocks end, where new
 * rows go and how a block moves or changes level. A heading's block runs to the next heading of
 * the same or a higher rank, and moving, shifting and inserting headings all build on that.
 * Indices refer to the list passed in, so they must be determined again after a move. The input
 * stays untouched, and results come back as new lists, indices or level maps.
 */
#include "core/ava/lv_structure.h"

#include "core/ava/lv_tree.h"

#include "core/util/zarn_text.h"

#include <algorithm>
#include <cmath>

namespace {

const QString lvIdKey = QStringLiteral("id");
const QString lvNodeTypeKey = QStringLiteral("node_type");
const QString lvLevelKey = QStringLiteral("hierarchy_level");

// The row's value in place (a row map copies its values out): every operation reads a few
// columns of each of thousands of rows.
const QVariant* lvCell(const ZarnRow& row, const QString& key)
{
    // Missing, invalid and null values all come back as nullptr. The pointer refers into the row
    // itself, so it holds only while the row lives and is not changed.
    const auto it = row.constFind(key);
    return it == row.constEnd() || !it->isValid() || it->isNull() ? nullptr : &*it;
}

QString lvRowId(const ZarnRow& row)
{
    const QVariant* id = lvCell(row, lvIdKey);
    return id ? ZarnValue::text(*id) : QString();
}

bool lvTypeIs(const ZarnRow& row, QStringView type)
{
    const QVariant* value = lvCell(row, lvNodeTypeKey);
    if (!value)
        return false;
    // The usual case compares the stored string in place without a copy; other types take the
    // slower way through a text conversion.
    if (value->typeId() == QMetaType::QString)
        return *static_cast<const QString*>(value->constData()) == type;
    return ZarnValue::text(*value) == type;
}

// The stored level as a number; nothing for null, for text that is no number and for NaN.
std::optional<double> storedLevel(const QVariant* value)
{
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QString && value->typeId() != QMetaType::QByteArray) {
        const double number = ZarnValue::real(*value);
        return std::isnan(number) ? std::nullopt : std::optional<double>(number);
    }
    bool ok = false;
    // Text levels are trimmed first, so " 2 " counts as 2.
    const double number = ZarnText::trim(value->toString()).toDouble(&ok);
    if (!ok || std::isnan(number))
        return std::nullopt;
    return number;
}

} // namespace

bool LvStructure::isHeading(const ZarnRow& row)
{
    return !lvTypeIs(row, u"position");
}

int LvStructure::headingLevel(const ZarnRow& row)
{
    const std::optional<double> level = storedLevel(lvCell(row, lvLevelKey));
    if (!level)
        return lvTypeIs(row, u"title") ? 0 : 1;
    // Clamped before the cast, so that a huge or infinite value still fits an int: 2.9 gives 2, -1
    // gives 0 and 7 gives 3.
    return int(std::clamp(std::trunc(*level), 0.0, 3.0));
}

// ids and tree run in parallel: entry i of both is the same row, and a node's parent is an index
// into them, negative for a row without a parent.
QList<LvPlacement> lvPlacements(const QList<QString>& ids, const std::vector<LvTreeNode>& tree)
{
    QList<LvPlacement> placements;
    placements.reserve(qsizetype(tree.size()));
    const QString position = QStringLiteral("position");
    const QString title = QStringLiteral("title");
    const QString subtitle = QStringLiteral("subtitle");
    for (int i = 0; i < int(tree.size()); ++i) {
        const LvTreeNode& node = tree[size_t(i)];
        const std::optional<QString> parent = node.parent < 0 ? std::nullopt : std::optional<QString>(ids[node.parent]);
        const QString& type = !node.heading ? position : node.level == 0 ? title : subtitle;
        // Sort orders are 10, 20, 30 and so on in list order.
        placements.append({ids[i], parent, node.level, type, 10 * (i + 1)});
    }
    return placements;
}

QList<LvPlacement> LvStructure::normalize(const ZarnRows& rows, int maxHeadingLevels)
{
    QList<QString> ids;
    ids.reserve(rows.size());
    // The ids are gathered in the callback of the tree's own pass over the rows, so they line up
    // with its nodes.
    const std::vector<LvTreeNode> tree =
        lvTree(rows, maxHeadingLevels, [&](int, const ZarnRow& row) { ids.append(lvRowId(row)); });
    return lvPlacements(ids, tree);
}

int LvStructure::depth(const ZarnRows& rows)
{
    int result = 0;
    for (const LvPlacement& placement : normalize(rows))
        if (placement.nodeType != u"position")
            result = std::max(result, placement.hierarchyLevel + 1);
    return result;
}

int LvStructure::blockEnd(const ZarnRows& rows, int index)
{
    const int count = int(rows.size());
    if (index < 0 || index >= count)
        return index;
    if (!isHeading(rows[index]))
        return index + 1;
    const int level = headingLevel(rows[index]);
    // With the rows heading 0, heading 1, position, heading 1, position, the block at index 1 ends
    // at 3 and the one at index 0 ends at 5.
    for (int i = index + 1; i < count; ++i)
        if (isHeading(rows[i]) && headingLevel(rows[i]) <= level)
            return i;
    return count;
}

QList<int> LvStructure::headingChain(const ZarnRows& rows, int index)
{
    QList<int> chain;
    const int last = std::min(index, int(rows.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        if (!isHeading(rows[i]))
            continue;
        // Cuts off headings of the same or a deeper level before this one joins. The clamp keeps a
        // skipped level (0 followed by 2) from growing the list, which would fill it with index 0
        // entries.
        chain.resize(std::clamp(headingLevel(rows[i]), 0, int(chain.size())));
        chain.append(i);
    }
    return chain;
}

int LvStructure::insertIndex(const ZarnRows& rows, std::optional<int> selected, std::optional<int> headingLevel)
{
    const int count = int(rows.size());
    if (selected && *selected >= 0 && *selected < count) {
        const int at = *selected;
        const bool onHeading = isHeading(rows[at]);
        if (!headingLevel) {
            if (!onHeading)
                return at + 1;
            // Behind the positions right under the heading, before its first sub-heading.
            for (int i = at + 1; i < count; ++i)
                if (isHeading(rows[i]))
                    return i;
            return count;
        }
        // A heading goes before the selected position, so that position and those after it come
        // under the new heading.
        if (!onHeading)
            return at;
        const QList<int> chain = headingChain(rows, at);
        const int level = std::max(0, *headingLevel);
        // With title, subtitle and sub-subtitle enclosing the selection, a new level 1 heading
        // goes behind the whole subtitle block. A level deeper than the chain goes to the end of
        // the selected heading's block instead.
        if (level < chain.size())
            return blockEnd(rows, chain[level]);
        return blockEnd(rows, at);
    }
    // Without a usable selection, the first heading of a list of bare positions goes to the top
    // and takes them all in.
    if (headingLevel && std::none_of(rows.cbegin(), rows.cend(), [](const ZarnRow& row) { return isHeading(row); }))
        return 0;
    return count;
}

std::optional<ZarnRows> LvStructure::moveBlock(const ZarnRows& rows, int index, int direction)
{
    const int count = int(rows.size());
    if (index < 0 || index >= count)
        return std::nullopt;
    const int end = blockEnd(rows, index);
    const int length = end - index;
    const bool heading = isHeading(rows[index]);
    const int level = heading ? headingLevel(rows[index]) : 0;
    int point = 0;
    if (direction < 0) {
        if (index == 0)
            return std::nullopt;
        if (heading) {
            int sibling = index - 1;
            // Skips positions and deeper headings, which belong to blocks in between, up to the
            // nearest heading of the same or a higher rank.
            while (sibling >= 0 && !(isHeading(rows[sibling]) && headingLevel(rows[sibling]) <= level))
                --sibling;
            // None, or the parent: the block is its parent's first child.
            if (sibling < 0 || headingLevel(rows[sibling]) < level)
                return std::nullopt;
            point = sibling;
        } else {
            // Positions swap only with a position directly beside them and so never leave their
            // heading.
            if (isHeading(rows[index - 1]))
                return std::nullopt;
            point = index - 1;
        }
    } else {
        if (end >= count)
            return std::nullopt;
        if (heading ? !isHeading(rows[end]) || headingLevel(rows[end]) < level : isHeading(rows[end]))
            return std::nullopt;
        // The point counts in the list without the moved block, hence the subtraction: a block at
        // 2 to 4 whose neighbour ends before 7 goes in at 7 - 3 = 4. Moving up needs none, as the
        // point lies before the gap.
        point = blockEnd(rows, end) - length;
    }
    ZarnRows rest;
    rest.reserve(count);
    rest.append(rows.mid(0, index));
    rest.append(rows.mid(end));
    ZarnRows result;
    result.reserve(count);
    result.append(rest.mid(0, point));
    result.append(rows.mid(index, length));
    result.append(rest.mid(point));
    return result;
}

std::optional<QHash<QString, int>> LvStructure::shiftLevel(const ZarnRows& rows, int index, int delta, int maxLevels)
{
    if (index < 0 || index >= rows.size() || !isHeading(rows[index]))
        return std::nullopt;
    const int level = headingLevel(rows[index]);
    // Checking the block's own heading is enough, because the other headings in its block are
    // deeper and stay above 0 too.
    if (level + delta < 0)
        return std::nullopt;
    if (delta > 0) {
        // Only under a preceding sibling, which becomes the parent.
        int sibling = index - 1;
        while (sibling >= 0 && !(isHeading(rows[sibling]) && headingLevel(rows[sibling]) <= level))
            --sibling;
        if (sibling < 0 || headingLevel(rows[sibling]) != level)
            return std::nullopt;
    }
    QHash<QString, int> levels;
    const int end = blockEnd(rows, index);
    for (int i = index; i < end; ++i) {
        if (!isHeading(rows[i]))
            continue;
        const int shifted = headingLevel(rows[i]) + delta;
        // One heading too deep refuses the whole shift: with maxLevels 3, a block with levels 1
        // and 2 cannot go down by 1, since 2 + 1 exceeds 2.
        if (shifted > maxLevels - 1)
            return std::nullopt;
        levels.insert(lvRowId(rows[i]), shifted);
    }
    return levels;
}

ZarnRow LvDraft::toNode() const
{
    ZarnRow row;
    row.insert(QStringLiteral("node_type"),
               heading ? (hierarchyLevel != 0 ? QStringLiteral("subtitle") : QStringLiteral("title"))
                       : QStringLiteral("position"));
    row.insert(QStringLiteral("position_no"), positionNo);
    row.insert(QStringLiteral("short_text"), shortText);
    row.insert(QStringLiteral("long_text"), longText);
    row.insert(QStringLiteral("quantity"), heading || !quantity ? QVariant() : QVariant(*quantity));
    row.insert(QStringLiteral("unit"), heading ? QString() : unit);
    row.insert(QStringLiteral("calculation_unit_price"),
               heading || !calculationUnitPrice ? QVariant() : QVariant(*calculationUnitPrice));
    row.insert(QStringLiteral("hierarchy_level"), qint64(hierarchyLevel));
    // Comes last so that these values replace the ones set above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}
