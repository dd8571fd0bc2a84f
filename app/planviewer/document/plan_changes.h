#pragma once

#include <QFlags>
#include <QtGlobal>

// What a change touched, so each view repaints only what it shows.
enum class PlanChange : quint32 {
    view = 1u << 0, // zoom, scroll, active plan, availability, split view
    selection = 1u << 1,
    measurements = 1u << 2,
    markups = 1u << 3,
    rooms = 1u << 4,
    projectObjects = 1u << 5,
    calibration = 1u << 6, // calibration, scale and scale regions
    tabs = 1u << 7,
    tool = 1u << 8, // tool, mode and drawing style
    saveState = 1u << 9,
    drawing = 1u << 10, // work in progress: points placed, the pointer's live position
    loaded = 1u << 11,
    panels = 1u << 12, // the side panels' own state: sidebar tab, searches, presets
    // The change detection's run and its regions: only the revision comparison shows them.
    revisions = 1u << 13,
    all = 0xFFFFFFFFu,
};
Q_DECLARE_FLAGS(PlanChanges, PlanChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(PlanChanges)
