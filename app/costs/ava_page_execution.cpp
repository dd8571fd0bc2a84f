// The AVA page state's execution stages: the entry lists with their approval map and damage
// link set, the status menu's choice for change orders and dayworks, and new entries.
#include "core/ava/ava_page_rules.h"
#include "core/ava/execution_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/execution_list_read.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "costs/ava_execution_entry_dialog.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_state.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// A new entry and, for an invoice, how recording its document went.
struct ExecutionCreated {
    // Set as soon as the entry is stored, so it is valid even when documentFailure is set; the
    // page opens the invoice's editor with it.
    QString id;
    // Null when there was no document or it was recorded. Otherwise the exception is carried to
    // the page as a value, because throwing it would make the stored entry look like a failure.
    std::exception_ptr documentFailure;
};

} // namespace

// Reads one kind's entries on the worker and passes them to `loaded`, but only while this state
// lives and its reload counter is the one the read began with. An outdated result is dropped
// without calling `loaded`.
void AvaPageState::executionEntries(QObject* receiver, const QString& kind, std::function<void(ZarnRows)> loaded,
                                    std::function<void(std::exception_ptr)> failed)
{
    const QPointer<AvaPageState> self(this);
    // Only the wrapped failure callback is taken from here. The success side gets a whole
    // ExecutionListRead instead of rows, so it makes the check itself.
    CurrentRows current = whileCurrent({}, std::move(failed));
    ZarnAsync::run(
        receiver,
        [projectId = m_project.id, kind] { return ExecutionListRead::read(ZarnDatabase::instance(), projectId, kind); },
        [self, kind, counter = m_reloadCounter, loaded = std::move(loaded)](ExecutionListRead read) {
            // The counter was copied when the read began. If it was 7 then and a deletion has
            // raised it to 8 meanwhile, these rows predate the deletion and must not reach the
            // page.
            if (!self || self->m_reloadCounter != counter)
                return;
            // Comes before `loaded`, so whoever draws the rows already finds the approvals and
            // links read with them.
            self->takeExecutionState(kind, read.approvals, read.linkedChangeIds);
            loaded(std::move(read.entries));
        },
        std::move(current.failed));
}

// Like executionEntries, with the same check for outdated results, but the lines are also built on
// the worker. `today` comes from the caller, so everything in one list is judged against the same
// date.
void AvaPageState::executionLines(QObject* receiver, const QString& kind, const QDate& today,
                                  std::function<void(std::vector<AvaPageRules::ExecutionLine>)> loaded,
                                  std::function<void(std::exception_ptr)> failed)
{
    // The lines alone are not enough for the page: it also takes over the approvals and links, so
    // the read travels with them.
    struct Built {
        ExecutionListRead read;
        std::vector<AvaPageRules::ExecutionLine> lines;
    };
    const QPointer<AvaPageState> self(this);
    CurrentRows current = whileCurrent({}, std::move(failed));
    ZarnAsync::run(
        receiver,
        [projectId = m_project.id, kind, today] {
            Built built;
            built.read = ExecutionListRead::read(ZarnDatabase::instance(), projectId, kind);
            // Built on the worker from its own copies; the page takes the maps they were built with.
            built.lines = AvaPageRules::executionLines(kind, built.read.entries, built.read.approvals,
                                                       built.read.linkedChangeIds, today);
            return built;
        },
        [self, kind, counter = m_reloadCounter, loaded = std::move(loaded)](Built built) {
            if (!self || self->m_reloadCounter != counter)
                return;
            self->takeExecutionState(kind, built.read.approvals, built.read.linkedChangeIds);
            loaded(std::move(built.lines));
        },
        std::move(current.failed));
}

// Each kind replaces only its own part: loading invoices leaves the damage links alone, loading
// change orders leaves the approvals alone, and another kind touches neither.
void AvaPageState::takeExecutionState(const QString& kind, const QMap<QString, InvoiceApprovalState>& approvals,
                                      const QSet<QString>& links)
{
    // Replaced together with the entries they belong to.
    if (kind == u"invoice")
        m_approvalStates = approvals;
    if (kind == u"change")
        m_damageLinkedChangeIds = links;
}

void AvaPageState::changeExecutionStatus(const QString& kind, const ZarnRow& row, const QString& status)
{
    // Compares with the effective status rather than the stored text, so choosing the status that
    // already applies writes nothing and raises no reload.
    if (ExecutionStatus::effective(kind, row.text(QStringLiteral("status"))) == status)
        return;
    // Everything except change orders and dayworks takes the invoice path, which is not told the
    // kind. A further kind with a plain status update has to be named in this condition.
    if (kind != u"change" && kind != u"daywork") {
        changeInvoiceStatus(row, status);
        return;
    }
    const QPointer<AvaPageState> guard(this);
    ZarnAsync::run(
        this,
        [kind, id = row.text(QStringLiteral("id")), status] {
            CostControllingRepository(ZarnDatabase::instance()).updateAvaExecutionStatus(kind, id, status);
        },
        [guard] { guard->raiseReload(); },
        [guard](std::exception_ptr error) { guard->reportFailure(QStringLiteral("Status ändern"), error); });
}

// Loads the project's contracts, asks for the entry over them and passes the answer to
// saveExecutionEntry. Nothing is stored before the dialog is answered.
void AvaPageState::createExecutionEntry(const QString& kind, const QString& label)
{
    const QPointer<AvaPageState> guard(this);
    ZarnAsync::run(
        this,
        [projectId = m_project.id] {
            return CostControllingRepository(ZarnDatabase::instance()).avaContracts(projectId);
        },
        [guard, kind, label](ZarnRows contracts) {
            // Fetched only after the read, since the host may have gone while the worker was busy.
            AvaPageHost* host = guard->host();
            if (!host)
                return;
            // An entry is stored under a contract id, so without a contract there is nothing to
            // choose and the dialog is not opened.
            if (contracts.isEmpty()) {
                host->snackFor(QStringLiteral("Zuerst muss ein Auftrag vorhanden sein."), 4000);
                return;
            }
            // The dialog picks its cost item through this callback, starting with an empty search.
            // It is guarded because the dialog can outlive the state.
            ExecutionEntryRequest request{kind, label, std::move(contracts), [guard](auto picked) {
                                              if (guard)
                                                  guard->pickMasterCostItem({}, std::move(picked));
                                          }};
            host->askExecutionEntry(request, [guard, kind, label](std::optional<ExecutionEntryInput> input) {
                if (input && guard)
                    guard->saveExecutionEntry(kind, label, *input);
            });
        },
        [guard](std::exception_ptr error) { guard->reportFailure(QStringLiteral("Eintrag anlegen"), error); });
}

void AvaPageState::saveExecutionEntry(const QString& kind, const QString& label, const ExecutionEntryInput& input)
{
    const QString zarnId = input.costItem.text(QStringLiteral("zarn_id"));
    const std::optional<double> amount = ZarnFormat::parseNumber(input.amountText);
    // Without a cost item id or a readable amount the method ends silently; callers get no message
    // and no reload.
    if (zarnId.isEmpty() || !amount)
        return;
    const bool invoice = kind == u"invoice";
    AvaExecutionEntryOptions options;
    // Start status by kind: an invoice begins as "received", any other entry as "open". Number and
    // dates are filled for invoices only.
    options.status = invoice ? QStringLiteral("received") : QStringLiteral("open");
    if (invoice) {
        options.invoiceNo = input.invoiceNo.trimmed();
        options.invoiceDate = input.invoiceDate;
        options.dueDate = input.dueDate;
    }
    const QString title = AvaPageRules::executionEntryTitle(input.title, label);
    // A document counts only for an invoice with a path that is not empty; a path given for a
    // daywork, for example, is ignored.
    const std::optional<QString> document =
        invoice && input.documentPath && !input.documentPath->isEmpty() ? input.documentPath : std::nullopt;
    const QPointer<AvaPageState> guard(this);
    ZarnAsync::run(
        this,
        [contractId = input.contractId, zarnId, kind, projectId = m_project.id, title, value = *amount, options,
         document] {
            CostControllingRepository costs(ZarnDatabase::instance());
            ExecutionCreated created;
            // Must come before the document, which is recorded under the new entry's id.
            created.id = costs.createAvaExecutionEntry(contractId, zarnId, kind, projectId, title, value, options);
            if (document) {
                // An exception escaping from here would end in the failure handler as "Eintrag
                // anlegen", and the reload and the invoice editor would be skipped although the
                // entry exists.
                try {
                    costs.addAvaInvoiceDocument(QFileInfo(*document).fileName(), *document, created.id);
                } catch (...) {
                    // The entry stays; the page reports the document apart.
                    created.documentFailure = std::current_exception();
                }
            }
            return created;
        },
        [guard, invoice](const ExecutionCreated& created) {
            if (created.documentFailure)
                ZarnFailure::report(QStringLiteral("Dokument hinzufügen"), created.documentFailure,
                                    [guard](const QString& text) {
                                        if (guard->host())
                                            guard->host()->errorSnack(text);
                                    });
            // Raised even when the document failed, because the entry is new in the list either
            // way.
            guard->raiseReload();
            if (invoice)
                guard->editInvoiceDetails(created.id);
        },
        [guard](std::exception_ptr error) { guard->reportFailure(QStringLiteral("Eintrag anlegen"), error); });
}
