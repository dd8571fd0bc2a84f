#pragma once

#include "costs/ava_test_support.h"
#include "costs/controlling/invoice_details_editor.h"

#include <QStringList>
#include <QWidget>
#include <memory>

// A host that opens the real review editor over its window, as the page's widget host does, and
// keeps the ids it was opened for.
class EditorHost : public ScriptedAvaHost {
public:
    explicit EditorHost(QWidget* window) : EditorHost(std::make_shared<AvaHostLog>(), window) {}
    EditorHost(std::shared_ptr<AvaHostLog> log, QWidget* window) : ScriptedAvaHost(std::move(log)), m_window(window) {}

    QStringList edited;
    void editInvoiceDetails(const InvoiceDetailsRequest& request, std::function<void(bool)> closed) override
    {
        edited << request.invoiceId;
        InvoiceDetailsEditor::edit(m_window, request, std::move(closed));
    }

private:
    QWidget* m_window;
};
