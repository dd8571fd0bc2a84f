#pragma once

#include <QString>
#include <functional>

class QWidget;

// The invoice the approval dialog is opened for; the title suffix is the invoice code, " · " and
// the bidder's name, the detail line the invoice's title (with its amount on the controlling page).
struct InvoiceApprovalRequest {
    QString invoiceId;
    QString projectId;
    QString detail;
    QString titleSuffix;
};

// Loads the invoice's approval state and the acting person, then opens the approval dialog over
// `context`; its reads and decisions go through a ControllingWorkflowRepository made in each
// database job; `closed(true)` once at least one decision was recorded while it was open. Nothing
// opens (and `closed(false)` is not called) when the context is gone before the load ends.
void showInvoiceApprovalDialog(QWidget* context, const InvoiceApprovalRequest& request,
                               std::function<void(bool decided)> closed);
