/*
 * Connects the page with the time view and the dialogs for time and billing: a dialog runs
 * modally, and what it yields is stored through the page's state.
 */
#include "core/util/zarn_clock.h"
#include "fees/fee_bill_dialog.h"
#include "fees/fee_page.h"
#include "fees/fee_time_view.h"

#include <QPointer>

QWidget* FeePage::timeView()
{
    auto* view = new FeeTimeView(m_state, m_content);
    connect(view, &FeeTimeView::addRequested, this, &FeePage::addTime);
    return view;
}

void FeePage::addTime(const FeeAgreement& agreement)
{
    if (!m_shown)
        return;
    FeeTimeDialog dialog(agreement, m_state.userName(), ZarnClock::today(), this);
    dialog.exec();
    if (const std::optional<FeeTimeEntry> entry = dialog.entry())
        m_state.addTime(agreement.id, *entry);
}

void FeePage::billAgreement(const FeeAgreement& agreement)
{
    // The answer comes later, and exec() runs an event loop of its own. The page can be gone after
    // either, so self is tested twice.
    const QPointer<FeePage> self(this);
    m_state.bill(agreement, [self, agreement](const ZarnRows& invoices) {
        if (!self)
            return;
        FeeBillDialog dialog(agreement, invoices, self->m_state.invoices(), self);
        if (dialog.exec() != QDialog::Accepted || !self)
            return;
        self->m_state.createInvoice(agreement.id, dialog.finalInvoice(), dialog.preview().progress);
    });
}
