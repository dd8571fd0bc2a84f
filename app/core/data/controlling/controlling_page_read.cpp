/*
 * Gathers the controlling page's data through two repositories on one database. The figures are
 * computed from the rows, so the rows must be read first; limit, system and search narrow the rows
 * but not the snapshots or facts.
 */
#include "core/data/controlling/controlling_page_read.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"

ControllingPageRead ControllingPageRead::load(ZarnDatabase& database, int limit, const QString& projectId,
                                              const QString& system, const QString& search)
{
    CostControllingRepository repository(database);
    ControllingPageRead read;
    read.rows = repository.controllingRows(limit, projectId, system, search);
    read.figures = ControllingTotals::storedFigures(read.rows);
    read.snapshots = repository.controllingSnapshots(projectId);
    read.facts = ControllingWorkflowRepository(database).lifecycleFacts(projectId);
    return read;
}
