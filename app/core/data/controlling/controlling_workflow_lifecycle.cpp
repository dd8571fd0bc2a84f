// How far a project's controlling has come and its closing: the lifecycle facts, the open points
// against closing and the closing snapshot.
#include "core/data/controlling/controlling_workflow_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <array>
#include <utility>

namespace {

// Each fact's query, in the order of the facts; the project id is the only parameter.
const std::array<std::pair<const char*, const char*>, 14> factQueries{{
    {"calculation", "SELECT SUM(cost_calculation) FROM project_cost_control WHERE project_id = ?"},
    {"budget", "SELECT SUM(budget) FROM project_cost_control WHERE project_id = ?"},
    {"budget_revisions", "SELECT COUNT(*) FROM project_budget_revisions WHERE project_id = ?"},
    {"tenders", "SELECT COUNT(*) FROM ava_tenders WHERE project_id = ?"},
    {"awards", "SELECT COUNT(*) FROM ava_awards a JOIN ava_tenders t ON t.id = a.tender_id WHERE t.project_id = ?"},
    {"contracts", "SELECT COUNT(*) FROM ava_contracts WHERE project_id = ?"},
    {"changes_open",
     "SELECT COUNT(*) FROM ava_change_orders WHERE project_id = ? AND status NOT IN ('approved', 'rejected')"},
    {"dayworks_open",
     "SELECT COUNT(*) FROM ava_dayworks WHERE project_id = ? AND status NOT IN ('approved', 'rejected')"},
    {"invoices", "SELECT COUNT(*) FROM ava_invoices WHERE project_id = ? AND status <> 'cancelled'"},
    {"invoices_open", "SELECT COUNT(*) FROM ava_invoices WHERE project_id = ? AND status NOT IN ('paid', 'cancelled')"},
    {"final_invoices", "SELECT COUNT(DISTINCT contract_id) FROM ava_invoices WHERE project_id = ? "
                       "AND invoice_type = 'Schlussrechnung' AND status <> 'cancelled'"},
    {"transfers_open",
     "SELECT COUNT(*) FROM controlling_budget_transfers WHERE project_id = ? AND status = 'requested'"},
    {"notices_draft", "SELECT COUNT(*) FROM controlling_notices WHERE project_id = ? AND status = 'draft'"},
    {"closed", "SELECT COUNT(*) FROM project_controlling_snapshots WHERE project_id = ? AND title LIKE 'Abschluss%'"},
}};

} // namespace

// Runs the queries of factQueries one by one and files each figure under its key. A new fact
// therefore needs only an entry in that table, as long as its query takes the project id as its
// one parameter and puts the figure in the first column.
ControllingLifecycleFacts ControllingWorkflowRepository::lifecycleFacts(const QString& projectId)
{
    // One query after the other outside a transaction: the figures may mix states when the data
    // change meanwhile, and no writer waits for them.
    ZarnConnection& connection = m_database.database();
    ControllingLifecycleFacts facts;
    for (const auto& [key, sql] : factQueries) {
        // Stays 0 if the figure is NULL, as a SUM over no rows is, so a project without cost rows
        // has a budget of 0.
        double value = 0;
        bool first = true;
        connection.forEach(QString::fromUtf8(sql), {projectId}, [&](const ZarnRowView& row) {
            // Only the first row counts; a NULL there is not replaced by a later row.
            if (first && !row.isNull(0))
                value = row.real(0);
            first = false;
        });
        facts.set(QString::fromUtf8(key), value);
    }
    return facts;
}

// Reads the facts afresh on each call and leaves it to ControllingLifecycle to say which of them
// stand against closing.
QStringList ControllingWorkflowRepository::closingBlockers(const QString& projectId)
{
    return ControllingLifecycle::closingBlockers(lifecycleFacts(projectId));
}

// Closes by storing a snapshot under the closing title; no other record is changed here. Open
// points refuse the closing unless overrideBlockers is set.
QString ControllingWorkflowRepository::closeControlling(const QString& projectId, const ControllingActor& actor,
                                                        bool overrideBlockers, const QString& note)
{
    // Determined even with an override, because the closing note receives the open points as well.
    const QStringList blockers = closingBlockers(projectId);
    if (!blockers.isEmpty() && !overrideBlockers)
        throw ZarnError(ControllingLifecycle::closingRefusal(blockers));
    // The "closed" fact counts snapshots whose title begins with 'Abschluss'. snapshotTitle has to
    // begin with that word, or lifecycleFacts would not see the project as closed.
    return m_costs.createControllingSnapshot(ZarnClock::nowLocal(),
                                             ControllingLifecycle::closingNote(actor.name, blockers, note), projectId,
                                             ControllingLifecycle::snapshotTitle);
}
