#pragma once

#include "core/documents/document_records.h"

#include <QObject>
#include <optional>

// Hands a document that arrives from outside (the main window sends it to the detached window)
// to the open preview workspace. Holds one pending document; a newer one replaces it.
class DocumentWorkspaceController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Holds the document as pending and notifies, also for the same document again.
    void offer(const ManagedDocument& document);
    // The pending document, cleared here; none when nothing is pending.
    std::optional<ManagedDocument> takePendingDocument();
    bool hasPending() const { return m_pending.has_value(); }

signals:
    void changed();

private:
    std::optional<ManagedDocument> m_pending;
};
