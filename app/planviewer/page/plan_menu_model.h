#pragma once

#include <QString>
#include <functional>
#include <vector>

// One line of a drop-down menu of the menu row: a separator ("-"), or a label with the key hint
// written into it and what choosing it runs. An entry without an operation is shown disabled.
struct PlanMenuEntry {
    QString label;
    std::function<void()> run;

    bool separator() const { return label == QLatin1String("-"); }
    bool enabled() const { return !separator() && bool(run); }
};

// One title of the menu row and its entries in order.
struct PlanMenu {
    QString title;
    std::vector<PlanMenuEntry> entries;

    // The first entry with the label; null for none.
    const PlanMenuEntry* entry(const QString& label) const
    {
        for (const PlanMenuEntry& e : entries)
            if (e.label == label)
                return &e;
        return nullptr;
    }
};
