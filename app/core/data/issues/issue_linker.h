#pragma once

#include "core/data/zarn_executor.h"
#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

// Links issues to the records of the project core (company, trade, LV node, plan room).
class IssueLinker {
public:
    // Adds the link columns of the issue table and their indexes; nothing happens while
    // the issue table is missing. Safe to run again.
    static void upgradeSchema(ZarnExecutor& tx);

    // Company, trade and LV node of the issue row, and the plan room of each plan location.
    static void link(ZarnExecutor& db, const QString& issueId);
    // Every issue of every project; one issue's failure does not stop the others.
    static void linkAll(ZarnExecutor& db);

private:
    static std::optional<QString> lvNodeFor(ZarnExecutor& db, const QString& projectId, const ordered_json& payload);
};
