/*
 * Forwards the execution lists' requests to the dialogs that do the work, each over the host's
 * parent widget. The callbacks are moved on, so the outcome reaches the page straight from the
 * dialog and not through this host.
 */
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/controlling_widget_host.h"
#include "costs/controlling/cost_position_picker.h"
#include "costs/controlling/notices_dialog.h"

void ControllingWidgetHost::approveInvoice(const InvoiceApprovalRequest& request,
                                           std::function<void(bool decided)> closed)
{
    showInvoiceApprovalDialog(m_parent, request, std::move(closed));
}

void ControllingWidgetHost::allocateDamage(const DamageProject& project, DamageCostPicker picker,
                                           std::function<void(bool attempted)> done)
{
    // The message callback receives an error flag as its second argument, which is ignored here:
    // errors and successes appear alike and for the same time.
    showDamageAllocationDialog(
        m_parent, project, std::move(picker),
        // A copy: the messages may come after the page and its host are gone.
        [snack = m_snack](const QString& text, bool) {
            if (snack)
                snack(text, ControllingPageState::snackMilliseconds);
        },
        std::move(done));
}

void ControllingWidgetHost::showNotices(const QString& projectId)
{
    showNoticesDialog(m_parent, projectId);
}

void ControllingWidgetHost::pickCostPosition(const ControllingRows& candidates,
                                             std::function<void(std::optional<ControllingRow>)> picked)
{
    CostPositionPicker::open(m_parent, candidates, std::move(picked));
}
