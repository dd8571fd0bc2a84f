// The AVA page state's follow-up actions on an invoice: cancellation, credit note, correction
// invoice, document versions, revision history, payment reversal, the audit protocol and the
// status change with its payment dialogs.
#include "core/ava/ava_page_rules.h"
#include "core/ava/invoice_approval.h"
#include "core/ava/invoice_history.h"
#include "core/ava/invoice_status.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/reports/invoice_audit_pdf.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_state.h"
#include "costs/controlling/invoice_details_editor.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// A refusal of the store as its sentence alone on the red of failures, while the page is shown.
void showInvoiceRefusal(const QPointer<AvaPageState>& state, std::exception_ptr error)
{
    // The error can arrive after the page state was destroyed or while it has no host; in both
    // cases the message is dropped.
    if (state && state->host())
        state->host()->errorSnack(ZarnFailure::message(error));
}

// Asks the follow-up dialog; `go` runs with the input once it was confirmed while the page is
// still shown.
void askFollowUp(AvaPageState* state, const InvoiceFollowUpRequest& request,
                 std::function<void(AvaPageState*, const InvoiceFollowUpInput&)> go)
{
    // Without a host there is nowhere to ask, so the action ends here and nothing is written.
    if (!state->host())
        return;
    // The dialog's callback holds a QPointer, not the bare pointer, because the page state may be
    // gone by the time the user answers. An empty input means the dialog was not confirmed. The
    // host is tested again since it can have changed while the dialog was open.
    state->host()->askInvoiceFollowUp(
        request, [self = QPointer<AvaPageState>(state), go = std::move(go)](std::optional<InvoiceFollowUpInput> input) {
            if (input && self && self->host())
                go(self.data(), *input);
        });
}

// What follows a write that the audit protocol records: after success the protocol is written
// without opening it, then the counter rises; a refusal is shown.
struct ProtocolAfterWrite {
    // Runs after the write succeeded; storeInvoiceStatus replaces it for changes that need no
    // protocol.
    std::function<void()> done;
    std::function<void(std::exception_ptr)> failed;
};

// Chains the steps after a write: generateInvoiceProtocol runs first, and its `then` raises the
// reload. As `then` is called after a failed protocol too, the lists are still refreshed when the
// write succeeded but the PDF did not.
ProtocolAfterWrite protocolAfterWrite(AvaPageState* self, const QString& invoiceId)
{
    const QPointer<AvaPageState> guard(self);
    return {[guard, invoiceId] { guard->generateInvoiceProtocol(invoiceId, false, [guard] { guard->raiseReload(); }); },
            [guard](std::exception_ptr error) { showInvoiceRefusal(guard, error); }};
}

} // namespace

// Reads nothing but "id" from the row, so a row holding only that field is enough;
// invoiceFollowUpActions relies on this here and for the credit note and the correction.
// changeInvoiceStatus also ends up here for the cancelled status.
void AvaPageState::cancelInvoice(const ZarnRow& invoice)
{
    const QString invoiceId = invoice.text(QStringLiteral("id"));
    askFollowUp(this, {InvoiceFollowUp::cancellation, {}},
                [invoiceId](AvaPageState* self, const InvoiceFollowUpInput& input) {
                    const ProtocolAfterWrite after = protocolAfterWrite(self, invoiceId);
                    // The work function captures copies of the id and the reason and never the
                    // page state, because it runs on a worker; the page is touched again only in
                    // the two callbacks.
                    ZarnAsync::run(
                        self,
                        [invoiceId, reason = input.reason] {
                            CostControllingRepository(ZarnDatabase::instance()).cancelAvaInvoice(invoiceId, reason);
                        },
                        after.done, after.failed);
                });
}

void AvaPageState::createInvoiceCreditNote(const ZarnRow& invoice)
{
    const QString invoiceId = invoice.text(QStringLiteral("id"));
    askFollowUp(this, {InvoiceFollowUp::creditNote, {}},
                [invoiceId](AvaPageState* self, const InvoiceFollowUpInput& input) {
                    // Text that is no number counts as 0, which the store refuses.
                    const double amount = ZarnFormat::parseNumber(input.amountText).value_or(0.0);
                    const ProtocolAfterWrite after = protocolAfterWrite(self, invoiceId);
                    ZarnAsync::run(
                        self,
                        [invoiceId, input, amount] {
                            // The order is date, number, invoice id, reason, amount. Several of
                            // these are plain text, so a swapped pair may still compile.
                            CostControllingRepository(ZarnDatabase::instance())
                                .createAvaInvoiceCreditNote(input.date, input.number, invoiceId, input.reason, amount);
                        },
                        after.done, after.failed);
                });
}

// Unlike cancellation and credit note, this writes no protocol. The store returns the id of the
// correction, and the editor is opened on that id instead of on the invoice it started from.
void AvaPageState::createInvoiceCorrection(const ZarnRow& invoice)
{
    const QString invoiceId = invoice.text(QStringLiteral("id"));
    askFollowUp(this, {InvoiceFollowUp::correction, {}},
                [invoiceId](AvaPageState* self, const InvoiceFollowUpInput& input) {
                    const QPointer<AvaPageState> guard(self);
                    ZarnAsync::run(
                        self,
                        [invoiceId, reason = input.reason] {
                            return CostControllingRepository(ZarnDatabase::instance())
                                .createAvaInvoiceCorrection(invoiceId, reason);
                        },
                        [guard](const QString& correctionId) {
                            guard->raiseReload();
                            guard->editInvoiceDetails(correctionId);
                        },
                        [guard](std::exception_ptr error) { showInvoiceRefusal(guard, error); });
                });
}

void AvaPageState::addInvoiceDocument(const QString& invoiceId)
{
    if (!m_host)
        return;
    const QPointer<AvaPageState> guard(this);
    m_host->chooseFile(QStringLiteral("Dateien auswählen"), AvaPageRules::invoiceDocumentExtensions(),
                       [guard, invoiceId](std::optional<QString> path) {
                           // An empty optional and an empty path both end quietly, with no message
                           // and no write.
                           if (!guard || !path || path->isEmpty())
                               return;
                           ZarnAsync::run(
                               guard.data(),
                               [invoiceId, path = *path] {
                                   // The store receives the file's name and its full path: for
                                   // "/tmp/a.pdf" that is "a.pdf" and "/tmp/a.pdf".
                                   CostControllingRepository(ZarnDatabase::instance())
                                       .addAvaInvoiceDocument(QFileInfo(path).fileName(), path, invoiceId);
                               },
                               [guard] { guard->raiseReload(); },
                               [guard](std::exception_ptr error) {
                                   // This failure goes through ZarnFailure::report with the
                                   // action's title rather than showInvoiceRefusal. The inner
                                   // callback tests page and host again, since it runs on its own.
                                   ZarnFailure::report(QStringLiteral("Dokument hinzufügen"), error,
                                                       [guard](const QString& text) {
                                                           if (guard && guard->host())
                                                               guard->host()->errorSnack(text);
                                                       });
                               });
                       });
}

// Looks up the current document on the worker, then ends in one of three ways: a neutral message
// if none is stored, an error if the path is of another kind or is no existing file, or the file
// being opened.
void AvaPageState::openInvoiceDocument(const QString& invoiceId)
{
    const QPointer<AvaPageState> guard(this);
    ZarnAsync::run(
        this,
        [invoiceId] {
            return CostControllingRepository(ZarnDatabase::instance()).avaCurrentInvoiceDocument(invoiceId);
        },
        [guard](const std::optional<ZarnRow>& document) {
            AvaPageHost* host = guard->host();
            if (!host)
                return;
            if (!document) {
                host->snack(QStringLiteral("Noch kein Rechnungsdokument hinterlegt."));
                return;
            }
            const QString path = document->text(QStringLiteral("file_path"));
            // Only the kinds a document may be: any other stored path could start a program.
            if (AvaPageRules::isInvoiceDocumentPath(path) && QFileInfo(path).isFile())
                host->openFile(path);
            else
                host->errorSnack(QStringLiteral("Die Rechnungsdatei wurde nicht gefunden."));
        },
        [guard](std::exception_ptr error) { showInvoiceRefusal(guard, error); });
}

void AvaPageState::showInvoiceHistory(const QString& invoiceId)
{
    const QPointer<AvaPageState> guard(this);
    ZarnAsync::run(
        this,
        [invoiceId] {
            // One repository object serves all four reads, and the page gets them together as a
            // single value, so no partly filled history is shown: if one read throws, the error
            // callback runs instead.
            CostControllingRepository costs(ZarnDatabase::instance());
            InvoiceHistory history;
            history.payments = costs.avaInvoicePayments(invoiceId);
            history.credits = costs.avaInvoiceCreditNotes(invoiceId);
            history.audit = costs.avaInvoiceAudit(invoiceId);
            history.snapshots = costs.avaInvoiceSnapshots(invoiceId);
            return history;
        },
        [guard, invoiceId](const InvoiceHistory& history) {
            if (!guard->host())
                return;
            // The host's callback carries the payment the user picked for reversal; without one,
            // closing the history does nothing. The page state is tested again because the history
            // may stay open for long.
            guard->host()->showInvoiceHistory(InvoiceHistoryRules::sections(history),
                                              [guard, invoiceId](std::optional<ZarnRow> payment) {
                                                  if (payment && guard)
                                                      guard->reverseInvoicePayment(invoiceId, *payment);
                                              });
        },
        [guard](std::exception_ptr error) { showInvoiceRefusal(guard, error); });
}

void AvaPageState::reverseInvoicePayment(const QString& invoiceId, const ZarnRow& payment)
{
    const QString paymentId = payment.text(QStringLiteral("id"));
    // The formatted amount only informs the dialog. The store finds the payment by invoice id and
    // payment id and is not given the amount.
    const InvoiceFollowUpRequest request{InvoiceFollowUp::paymentReversal,
                                         AvaPageRules::money(payment.real(QStringLiteral("amount")))};
    askFollowUp(this, request, [invoiceId, paymentId](AvaPageState* self, const InvoiceFollowUpInput& input) {
        const QPointer<AvaPageState> guard(self);
        ZarnAsync::run(
            self,
            [invoiceId, paymentId, input] {
                return CostControllingRepository(ZarnDatabase::instance())
                    .reverseAvaInvoicePayment(invoiceId, paymentId, input.reason, input.date);
            },
            [guard](const QString&) { guard->raiseReload(); },
            [guard](std::exception_ptr error) { showInvoiceRefusal(guard, error); });
    });
}

// Builds the audit PDF on the worker and reports its path. `then` may be empty; otherwise it runs
// once after success or failure, even without a host, so callers can hang their reload on it
// without handling a failed protocol themselves.
void AvaPageState::generateInvoiceProtocol(const QString& invoiceId, bool open, std::function<void()> then)
{
    const QPointer<AvaPageState> guard(this);
    ZarnAsync::run(
        this,
        // The service is made on the worker, with a store of its own.
        [invoiceId] {
            CostControllingRepository costs(ZarnDatabase::instance());
            return InvoiceAuditPdfService(costs, ZarnDatabase::instance()).generateNow(invoiceId);
        },
        [guard, open, then](const QString& path) {
            if (AvaPageHost* host = guard->host()) {
                // Opening is optional, but the message with the path is shown either way.
                if (open)
                    host->openFile(path);
                host->snack(QStringLiteral("Prüfprotokoll erstellt: ") + path);
            }
            if (then)
                then();
        },
        [guard, then](std::exception_ptr error) {
            if (AvaPageHost* host = guard->host())
                host->errorSnack(QStringLiteral("Prüfprotokoll konnte nicht erstellt werden: ") +
                                 ZarnFailure::message(error));
            if (then)
                then();
        });
}

// Bundles the follow-up actions for an editor that knows only the invoice's id. The editor may
// outlive the page state, so each action is wrapped to do nothing once that is gone.
InvoiceDetailsActions AvaPageState::invoiceFollowUpActions(const QString& invoiceId)
{
    const QPointer<AvaPageState> guard(this);
    // The row-based actions read only "id", so this row with a single field stands in for the full
    // invoice.
    ZarnRow invoice;
    invoice.insert(QStringLiteral("id"), invoiceId);
    // Turns an action that needs a page state into one without arguments. The wrapper holds its
    // own QPointer and resolves it at each call, so the actions can be stored and called
    // repeatedly.
    const auto guarded = [guard](std::function<void(AvaPageState*)> action) {
        return [guard, action = std::move(action)] {
            if (guard)
                action(guard.data());
        };
    };
    InvoiceDetailsActions actions;
    actions.history = guarded([invoiceId](AvaPageState* state) { state->showInvoiceHistory(invoiceId); });
    actions.protocol = guarded([invoiceId](AvaPageState* state) { state->generateInvoiceProtocol(invoiceId); });
    actions.openDocument = guarded([invoiceId](AvaPageState* state) { state->openInvoiceDocument(invoiceId); });
    actions.addDocument = guarded([invoiceId](AvaPageState* state) { state->addInvoiceDocument(invoiceId); });
    actions.correction = guarded([invoice](AvaPageState* state) { state->createInvoiceCorrection(invoice); });
    actions.creditNote = guarded([invoice](AvaPageState* state) { state->createInvoiceCreditNote(invoice); });
    actions.cancel = guarded([invoice](AvaPageState* state) { state->cancelInvoice(invoice); });
    return actions;
}

namespace {

// Stores the change with the payment's values; "approved" and "paid" then write the protocol
// unopened before the counter rises.
void storeInvoiceStatus(AvaPageState* self, const QString& invoiceId, const QString& target,
                        const AvaExecutionStatusOptions& options)
{
    const QPointer<AvaPageState> guard(self);
    // For "approved" and "paid" the chain from protocolAfterWrite is kept. For "partially_paid"
    // this is false, so the success step below becomes a plain reload, while the refusal handling
    // stays the same.
    const bool protocol = target == InvoiceStatus::approved || target == InvoiceStatus::paid;
    ProtocolAfterWrite after = protocolAfterWrite(self, invoiceId);
    if (!protocol)
        after.done = [guard] { guard->raiseReload(); };
    ZarnAsync::run(
        self,
        [invoiceId, target, options] {
            CostControllingRepository(ZarnDatabase::instance())
                .updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId, target, options);
        },
        after.done, after.failed);
}

// The payment dialog of "partially_paid" or "paid"; the change is stored once it was confirmed
// with a payment the rules accept.
void askInvoicePayment(AvaPageState* self, const ZarnRow& row, const QString& target)
{
    // Any target other than "paid" counts as a partial payment, so callers must pass only the two
    // payment statuses.
    const InvoicePayment kind = target == InvoiceStatus::paid ? InvoicePayment::full : InvoicePayment::partial;
    // The caller must have checked the host; it is used here without a test. The row is copied
    // into the callback because the rules need its values after the dialog closes.
    self->host()->askInvoicePayment({kind, row}, [guard = QPointer<AvaPageState>(self), row, target,
                                                  kind](std::optional<InvoicePaymentInput> input) {
        if (!input || !guard || !guard->host())
            return;
        AvaExecutionStatusOptions options;
        options.paymentDate = input->date;
        if (kind == InvoicePayment::partial) {
            // The typed text is judged together with the invoice row. No value means the rules
            // refuse it: the message is shown and nothing is stored, so the status stays as it
            // was.
            options.paidAmount = AvaPageRules::partialPaymentTotal(row, input->paidText);
            if (!options.paidAmount) {
                guard->host()->snackFor(AvaPageRules::partialPaymentRefusal, 4000);
                return;
            }
        } else {
            // The input alone is not enough: the discount is applied only if the invoice offers
            // one as well. `paidAmount` stays unset for a full payment.
            options.skontoApplied = AvaPageRules::invoiceOffersSkonto(row) && input->skonto;
        }
        storeInvoiceStatus(guard.data(), row.text(QStringLiteral("id")), target, options);
    });
}

} // namespace

// Runs a status change through its gates in order: cancellation branches off, an unchanged status
// ends, the approvals are read, a missing stage stops it, a payment status asks for the payment,
// and what is left is stored directly. So "paid" with a missing stage never reaches the payment
// dialog.
void AvaPageState::changeInvoiceStatus(const ZarnRow& row, const QString& target)
{
    // Cancelling needs a reason, so it takes the follow-up dialog and skips both the comparison
    // and the approval check below.
    if (target == InvoiceStatus::cancelled) {
        cancelInvoice(row);
        return;
    }
    // The stored text is mapped to its effective status before comparing, so choosing the status
    // already in effect causes no write, no protocol and no reload.
    if (InvoiceStatus::effective(row.text(QStringLiteral("status"))) == target)
        return;
    const QString invoiceId = row.text(QStringLiteral("id"));
    const QPointer<AvaPageState> guard(this);
    // The approvals are read from the store at the moment of the change instead of being taken
    // from the row, which may be older. The row is captured by copy because the reference need not
    // outlive this call.
    ZarnAsync::run(
        this,
        [invoiceId] { return ControllingWorkflowRepository(ZarnDatabase::instance()).invoiceApprovals(invoiceId); },
        [guard, row, target](const InvoiceApprovalState& approvals) {
            // A value here is the sentence naming what is missing. The user gets it along with the
            // approval view for this invoice, and the change is dropped; it is not resumed after
            // approving.
            if (const std::optional<QString> missing = AvaPageRules::invoiceStatusStageMessage(target, approvals)) {
                if (guard->host()) {
                    guard->host()->snack(*missing);
                    guard->openInvoiceApproval(row);
                }
                return;
            }
            // The host is tested here because askInvoicePayment uses it at once; without one the
            // change is dropped.
            if (target == InvoiceStatus::partiallyPaid || target == InvoiceStatus::paid) {
                if (guard->host())
                    askInvoicePayment(guard.data(), row, target);
                return;
            }
            // The remaining targets carry no payment values, so default options are passed;
            // "approved" still gets its protocol inside storeInvoiceStatus.
            storeInvoiceStatus(guard.data(), row.text(QStringLiteral("id")), target, {});
        },
        [guard](std::exception_ptr error) { showInvoiceRefusal(guard, error); });
}
