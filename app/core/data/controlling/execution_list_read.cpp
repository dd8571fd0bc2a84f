/*
 * Reads an execution list's entries for one project and kind, then adds the extra data that only
 * invoices or change orders need, leaving the other containers empty.
 */
#include "core/data/controlling/execution_list_read.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"

ExecutionListRead ExecutionListRead::read(ZarnDatabase& database, const QString& projectId, const QString& kind)
{
    ExecutionListRead read;
    read.entries = CostControllingRepository(database).avaExecutionEntries(projectId, kind);
    ControllingWorkflowRepository workflow(database);
    if (kind == u"invoice")
        read.approvals = workflow.invoiceApprovalsForProject(projectId);
    // Both sides of a link go into one set, so a change counts as linked whichever side it stands
    // on.
    if (kind == u"change")
        for (const ZarnRow& link : workflow.damageLinks(projectId)) {
            read.linkedChangeIds.insert(link.text(QStringLiteral("claim_change_id")));
            read.linkedChangeIds.insert(link.text(QStringLiteral("charge_change_id")));
        }
    return read;
}
