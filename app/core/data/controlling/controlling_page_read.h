#pragma once

#include "core/ava/controlling_lifecycle.h"
#include "core/ava/controlling_row.h"
#include "core/ava/controlling_totals.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <vector>

class ZarnDatabase;

// What one reload of the controlling page reads, in this order: the cost rows of the system
// (with the search text and the row limit), the project's controlling snapshots and its
// lifecycle figures. One database job; the caller runs it on the database worker.
struct ControllingPageRead {
    using Facts = ControllingLifecycleFacts;

    ControllingRows rows;
    // The overview's figures of each of `rows`, read with them.
    std::vector<ControllingTotals::StoredFigures> figures;
    ZarnRows snapshots;
    Facts facts;

    static ControllingPageRead load(ZarnDatabase& database, int limit, const QString& projectId, const QString& system,
                                    const QString& search);
};
