#pragma once

#include "core/plan/lv_position.h"

#include <QHash>
#include <QString>

class PlanStateDocument;

// The quantity of one LV position: measured (measurements and room links) and manual corrections,
// both in the position's unit.
struct LvQuantityResult {
    double measured = 0;
    double adjustments = 0;
    QString unit;

    double total() const { return measured + adjustments; }
    bool operator==(const LvQuantityResult&) const = default;
};

// Sums what points to LV positions. A measurement counts with its displayed two-decimal value,
// a room link only while its room assignment exists, and nothing whose unit text differs.
class LvQuantityResults {
public:
    static LvQuantityResult of(const PlanStateDocument& document, const LvPosition& position);
    // Every position of the document, keyed by id, in one pass over the measurements (the LV list).
    static QHash<QString, LvQuantityResult> all(const PlanStateDocument& document);

private:
    // unitById names the positions wanted.
    static QHash<QString, LvQuantityResult> compute(const PlanStateDocument& document,
                                                    const QHash<QString, QString>& unitById);
};
