#pragma once

// What the user chose for one export of a plan with its markups; asked anew each time.
struct PlanExportOptions {
    bool markups = true;
    bool measurements = true;
    bool rooms = true;
    bool projectObjects = true;
    int dpi = 200;

    static constexpr int resolutions[] = {150, 200, 300};
    bool operator==(const PlanExportOptions&) const = default;
};
