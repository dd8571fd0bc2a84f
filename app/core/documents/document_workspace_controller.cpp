/*
 * Holds one document for pickup: offer() stores and signals, takePendingDocument() hands it out
 * once.
 */
#include "core/documents/document_workspace_controller.h"

void DocumentWorkspaceController::offer(const ManagedDocument& document)
{
    m_pending = document;
    emit changed();
}

std::optional<ManagedDocument> DocumentWorkspaceController::takePendingDocument()
{
    std::optional<ManagedDocument> taken = std::move(m_pending);
    // A moved-from optional still holds a value, so without this hasPending() would stay true.
    m_pending.reset();
    return taken;
}
