/*
 * Collects the data of one execution list. The entries are read for any kind, approvals only for
 * invoices and damage links only for change orders; what the kind does not need keeps its default
 * value.
 */
#include "core/data/controlling/controlling_execution_read.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"

namespace ControllingExecutionRead {

ControllingExecution::Data load(ZarnDatabase& database, const QString& projectId, const QString& kind)
{
    ControllingExecution::Data data;
    data.entries = CostControllingRepository(database).avaExecutionListEntries(projectId, kind);
    ControllingWorkflowRepository workflow(database);
    if (kind == ControllingExecution::invoice)
        data.approvals = workflow.invoiceApprovalsForProject(projectId);
    if (kind == ControllingExecution::change)
        data.linked = ControllingExecution::linkedIds(workflow.damageLinks(projectId));
    return data;
}

} // namespace ControllingExecutionRead
