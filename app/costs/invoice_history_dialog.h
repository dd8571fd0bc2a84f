#pragma once

#include "core/ava/invoice_history.h"

#include <functional>
#include <optional>

class QWidget;

// "Revisionshistorie": the four sections of an invoice's history in one scrolling list, each
// headed by its count, with a divider between them; "Stornieren" on a booking above 0 closes the
// dialog and hands that booking to `closed`, "Schließen" or dismissing hands none. Opens
// window-modal over `parent`.
void showInvoiceHistoryDialog(QWidget* parent, const QList<InvoiceHistorySection>& sections,
                              std::function<void(std::optional<ZarnRow> reverse)> closed);
