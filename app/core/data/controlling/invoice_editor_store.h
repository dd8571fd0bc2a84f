#pragma once

#include "core/data/controlling/invoice_editor_state.h"

#include <QString>
#include <optional>

class ZarnDatabase;

// The reads and the save of the invoice review editor; plain synchronous calls for the
// database worker.
class InvoiceEditorStore {
public:
    explicit InvoiceEditorStore(ZarnDatabase& database) : m_database(database) {}

    // The invoice row, its documents and chain context, the project's country and deduction
    // templates and whether the review was ever saved; none when the invoice is missing.
    std::optional<InvoiceEditorSource> read(const QString& invoiceId, const QString& projectId);
    // The review and, when asked, the project's templates in one transaction: a refusal of
    // either stores nothing.
    void save(const QString& projectId, const InvoiceEditorSave& save);

private:
    ZarnDatabase& m_database;
};
