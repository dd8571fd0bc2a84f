#pragma once

#include "core/ava/lv_structure.h"

#include <algorithm>
#include <vector>

// The tree of an LV by row index, placed as LvStructure::normalize places it; for the room's
// own passes that need no ids (a row map lookup per column is most of their time).
struct LvTreeNode {
    int parent = -1;
    int level = 0;
    bool heading = false;
};

// The walk over rows given by what it reads of them: `isHeading(index)` and, for a heading,
// `headingLevel(index)` as LvStructure reads them from a row. `step(index, node)` is called for
// each row in order with its place; returning false ends the walk there.
template <class IsHeading, class HeadingLevel, class Step>
void lvTreeWalkBy(int count, int maxHeadingLevels, IsHeading&& isHeading, HeadingLevel&& headingLevel, Step&& step)
{
    // With no level allowed a heading would have no place: the top level is always there.
    const int deepest = std::max(1, maxHeadingLevels) - 1;
    std::vector<int> open;
    for (int i = 0; i < count; ++i) {
        LvTreeNode node;
        if (isHeading(i)) {
            const int level = std::min({headingLevel(i), int(open.size()), deepest});
            open.resize(size_t(level));
            node = {level == 0 ? -1 : open.back(), level, true};
            open.push_back(i);
        } else {
            node = {open.empty() ? -1 : open.back(), int(open.size()), false};
        }
        if (!step(i, node))
            return;
    }
}

// `step(index, row, node)` is called for each row in order with its place; returning false ends the
// walk there.
template <class Step> void lvTreeWalk(const ZarnRows& rows, int maxHeadingLevels, Step&& step)
{
    lvTreeWalkBy(
        int(rows.size()), maxHeadingLevels, [&](int i) { return LvStructure::isHeading(rows[i]); },
        [&](int i) { return LvStructure::headingLevel(rows[i]); },
        [&](int i, const LvTreeNode& node) { return step(i, rows[i], node); });
}

// The placements of rows by their ids and their places in the tree, as LvStructure::normalize gives them.
QList<LvPlacement> lvPlacements(const QList<QString>& ids, const std::vector<LvTreeNode>& tree);

// `visit(index, row)` is called for each row in order while its map is at hand.
template <class Visit> std::vector<LvTreeNode> lvTree(const ZarnRows& rows, int maxHeadingLevels, Visit&& visit)
{
    std::vector<LvTreeNode> nodes;
    nodes.reserve(size_t(rows.size()));
    lvTreeWalk(rows, maxHeadingLevels, [&](int i, const ZarnRow& row, const LvTreeNode& node) {
        visit(i, row);
        nodes.push_back(node);
        return true;
    });
    return nodes;
}
