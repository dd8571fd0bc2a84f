#pragma once

#include <QString>
#include <optional>

// One trade offered to the rough schedule.
struct RoughTrade {
    QString code;
    QString name;
    QString company;
    // Where the trade was found, when it says more than its code.
    std::optional<QString> sourceLabel;

    bool operator==(const RoughTrade&) const = default;
};
