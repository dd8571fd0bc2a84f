#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One trade offered to the rough schedule: from the project's contractors or the plan folders.
struct RoughTrade {
    QString code; // may be empty; a BKP-like code such as 211.1
    QString name;
    QString company; // may be empty
    // The trade's full designation where it came from a directory entry.
    std::optional<QString> source;

    // "211.1 Baumeister", or the name alone without a code.
    QString label() const { return code.isEmpty() ? name : code + QLatin1Char(' ') + name; }
    // The source when there is one, else the label.
    QString tradeName() const { return source ? *source : label(); }

    bool operator==(const RoughTrade&) const = default;
};

// What the plans offer the rough schedule: the buildings that carry several plans and the trades
// named by the plan folders.
struct RoughPlanSource {
    QStringList buildings;
    QList<RoughTrade> trades;
};
