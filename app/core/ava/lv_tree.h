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

// `step(index, row, node)` is called for each row in order with its place; returning false ends the
// walk there.
template <class Step> void lvTreeWalk(const ZarnRows& rows, int maxHeadingLevels, Step&& step)
{
    // With no level allowed a heading would have no place: the top level is always there.
    const int deepest = std::max(1, maxHeadingLevels) - 1;
    std::vector<int> open;
    for (int i = 0; i < int(rows.size()); ++i) {
        const ZarnRow& row = rows[i];
        LvTreeNode node;
        if (LvStructure::isHeading(row)) {
            const int level = std::min({LvStructure::headingLevel(row), int(open.size()), deepest});
            open.resize(size_t(level));
            node = {level == 0 ? -1 : open.back(), level, true};
            open.push_back(i);
        } else {
            node = {open.empty() ? -1 : open.back(), int(open.size()), false};
        }
        if (!step(i, row, node))
            return;
    }
}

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
