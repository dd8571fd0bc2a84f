#pragma once

#include "core/ava/controlling_row.h"
#include "core/data/zarn_row.h"

#include <QString>

// The reserve of a project's controlling as stored and as moved by approved transfers: the
// reserve set by the user, what approved transfers took out of it and what they brought back.
struct ReserveStatus {
    double reserve = 0;
    double released = 0;
    double returned = 0;

    // Released − returned: what has left the reserve for good.
    double movedOut() const;
    // Reserve − released + returned.
    double available() const;
};

// One cost position offered for choice: its key, display code and title, and its net budget.
struct CostPositionOption {
    QString zarnId;
    QString displayCode;
    QString displayTitle;
    double budget = 0;

    // Display code, " · ", display title.
    QString label() const;
    // From a controlling row: its id, display code and title and its budget.
    static CostPositionOption fromRow(const ControllingRow& row);
    // From a row of the master cost items: `zarn_id`, `display_code`, `display_title`, `budget`
    // (missing texts empty, a missing budget 0).
    static CostPositionOption fromRow(const ZarnRow& row);
};
