#pragma once

#include "core/ava/lv_structure.h"

#include <algorithm>
#include <optional>
#include <vector>

// The tree of an LV by row index, placed as LvStructure::normalize places it; for the room's
// own passes that need no ids (a row map lookup per column is most of their time).
struct LvTreeNode {
    int parent = -1;
    int level = 0;
    bool heading = false;
};

// The walk over `count` rows given by `headingLevel(index)`: the row's heading level as
// LvStructure::headingLevel reads it, nothing for a position; `step(index, node)` as below.
template <class Level, class Step> void lvTreeWalkOf(int count, int maxHeadingLevels, Level&& headingLevel, Step&& step)
{
    // With no level allowed a heading would have no place: the top level is always there.
    const int deepest = std::max(1, maxHeadingLevels) - 1;
    std::vector<int> open;
    for (int i = 0; i < count; ++i) {
        LvTreeNode node;
        if (const std::optional<int> stored = headingLevel(i)) {
            const int level = std::min({*stored, int(open.size()), deepest});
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
    lvTreeWalkOf(
        int(rows.size()), maxHeadingLevels,
        [&](int i) {
            const ZarnRow& row = rows[i];
            return LvStructure::isHeading(row) ? std::optional<int>(LvStructure::headingLevel(row)) : std::nullopt;
        },
        [&](int i, const LvTreeNode& node) { return step(i, rows[i], node); });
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
