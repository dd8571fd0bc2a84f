/*
 * Collects the data for one invoice's review and writes the edited review back, using a
 * CostControllingRepository built for each call on the shared database. The result of read() feeds
 * InvoiceEditorState::open(), and what the state returns from saveArguments() comes back to
 * save().
 */
#include "core/data/controlling/invoice_editor_store.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"

#include <algorithm>

std::optional<InvoiceEditorSource> InvoiceEditorStore::read(const QString& invoiceId, const QString& projectId)
{
    CostControllingRepository costs(m_database);
    std::optional<ZarnRow> invoice = costs.avaInvoiceAccounting(invoiceId);
    if (!invoice)
        return std::nullopt;
    InvoiceEditorSource source;
    source.invoice = std::move(*invoice);
    source.documents = costs.avaInvoiceDocuments(invoiceId);
    source.chain = costs.avaInvoiceChainContext(invoiceId);
    const ZarnRows audit = costs.avaInvoiceAudit(invoiceId);
    // The search stops at the first matching event; an empty audit list gives false.
    source.reviewSaved = std::any_of(audit.begin(), audit.end(), [](const ZarnRow& event) {
        return event.text(QStringLiteral("event_type")) == u"accounting_updated";
    });
    if (const auto profile = UnifiedCoreRepository(m_database).loadProjectProfile(projectId))
        source.countryCode = profile->countryCode();
    source.templates = costs.avaInvoiceDeductionTemplates(projectId);
    return source;
}

void InvoiceEditorStore::save(const QString& projectId, const InvoiceEditorSave& save)
{
    CostControllingRepository costs(m_database);
    // The executor argument goes unused because costs was built on the same m_database whose
    // transaction is open here.
    m_database.database().transaction([&](ZarnExecutor&) {
        costs.updateAvaInvoiceAccounting(save.invoiceId, save.accounting);
        // The templates come from the very deductions stored one line earlier, so review and
        // templates agree.
        if (save.asStandard)
            costs.saveAvaInvoiceDeductionTemplates(projectId, save.accounting.deductions);
    });
}
