// An invoice's follow-up actions through the AVA page state on a scripted host: what the dialogs
// asked, the snack messages, the opened files and the history's sections; the history dialog on
// a window.
#include "probe_ava_page.h"
#include "probe_steps.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/invoice_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "costs/ava_page_state.h"
#include "costs/ava_widget_host.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

using ZarnJson::str;

// Used just for the error texts of invoiceAction. The dispatch there is a separate chain of
// comparisons, so a new verb has to be added here, in that chain and in the usage text of
// probeInvoiceActionCommands.
const QString actionVerbs = QStringLiteral("cancel, credit, correct, document, open, history, reverse");

// The project's invoice with that code ("RE-001").
QString actionInvoiceId(const QString& projectId, const QString& code)
{
    // Both conditions are bound as parameters. The project is part of the search, so a code that
    // exists in another project counts as not found.
    const QVariant id = ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT id FROM ava_invoices WHERE project_id = ? AND code = ?"), {projectId, code});
    // A null value stands for "no such row" and ends the command here, before a page state exists
    // or an action has run.
    if (id.isNull())
        throw ZarnError(QStringLiteral("Im Projekt gibt es keine Rechnung „%1“.").arg(code));
    return id.toString();
}

// Turns the history into nested arrays in the order given. The flag "stornieren" is true exactly
// when the line carries a reversible booking, so the output shows where the dialog could offer a
// reversal.
ordered_json sectionsJson(const QList<InvoiceHistorySection>& sections)
{
    // Starting from array() makes an empty history come out as [] and not as null; the same holds
    // for the lines of a section without entries.
    ordered_json list = ordered_json::array();
    for (const InvoiceHistorySection& section : sections) {
        ordered_json lines = ordered_json::array();
        for (const InvoiceHistoryLine& line : section.lines)
            lines.push_back({{"title", str(line.title)},
                             {"subtitle", str(line.subtitle)},
                             {"icon", str(line.icon)},
                             {"stornieren", line.reversible.has_value()}});
        list.push_back({{"heading", str(section.heading)}, {"lines", lines}});
    }
    return list;
}

// The scripted host that also answers the follow-up dialogs with the command's inputs and
// presses "Stornieren" in the history on the booking of --booking.
class InvoiceActionHost : public ScriptedProbeAvaHost {
public:
    InvoiceActionHost() : ScriptedProbeAvaHost(true) {}

    // Filled before the first call on the page state. The same values answer each follow-up dialog
    // whatever its kind, and the date also serves the payment dialogs.
    InvoiceFollowUpInput input;
    // Has two uses: showInvoiceHistory picks this booking in the history, and the verb "reverse"
    // searches the invoice's payments for it. Unset, the history closes without a choice.
    std::optional<qint64> reverseBooking;
    // Follow-up and payment dialogs share this array, so it shows the order in which they were
    // asked.
    ordered_json asked = ordered_json::array();
    ordered_json histories = ordered_json::array();

    // Records the dialog's texts and confirms it at once with the prepared input. The answer is
    // called before this method returns, so whatever the page state does in response runs nested
    // inside this call.
    void askInvoiceFollowUp(const InvoiceFollowUpRequest& request,
                            std::function<void(std::optional<InvoiceFollowUpInput>)> answer) override
    {
        ordered_json dialog = {{"title", str(invoiceFollowUpTitle(request.kind))},
                               {"button", str(invoiceFollowUpConfirmLabel(request.kind))}};
        // Just the payment reversal gets the extra "text" key, built from the amount in the
        // request; for other kinds the key is absent.
        if (request.kind == InvoiceFollowUp::paymentReversal)
            dialog["text"] = str(QStringLiteral("Für ") + request.paymentAmount +
                                 QStringLiteral(" wird eine unveränderbare Gegenbuchung erstellt."));
        // Recorded before the answer is given: a further dialog opened from within the answer
        // would otherwise stand ahead of this one in the list.
        asked.push_back(dialog);
        answer(input);
    }
    // The payment dialogs with their lines, answered with --paid, --date and --skonto; a partial
    // payment the dialog refuses keeps it open, and the script then cancels it.
    std::optional<QString> paidText;
    // Three states: yes, no, or unset, which leaves the choice to what invoiceSkontoAtFirst gives
    // for the invoice.
    std::optional<bool> skonto;
    // Reported separately by invoiceStatus, because the approval dialog adds no entry to "asked".
    bool approvalOpened = false;
    // Rebuilds the dialog's lines from AvaPageRules, then answers as a user would. A partial
    // payment shows its lead and the total paid so far; any other kind shows the Skonto choice and
    // the full payment line, if the invoice offers Skonto. The payment date follows in both cases.
    void askInvoicePayment(const InvoicePaymentRequest& request,
                           std::function<void(std::optional<InvoicePaymentInput>)> answer) override
    {
        const ZarnRow& invoice = request.invoice;
        ordered_json lines = ordered_json::array();
        // Without --paid the text is the one the rules prefill for this invoice. Skonto starts as
        // false and stays so for partial payments and for invoices that offer none, even with
        // --skonto yes.
        InvoicePaymentInput given{paidText.value_or(AvaPageRules::partialPaymentPrefill(invoice)), input.date, false};
        bool refused = false;
        if (request.kind == InvoicePayment::partial) {
            lines.push_back(str(AvaPageRules::partialPaymentLead(invoice)));
            lines.push_back(str(QStringLiteral("Bisher insgesamt bezahlt: ") + given.paidText));
            // The text is tested by the rule that works out the partial payment's total; no total
            // means refusal. The lines are still collected, so the output shows what was entered.
            refused = !AvaPageRules::partialPaymentTotal(invoice, given.paidText);
        } else if (AvaPageRules::invoiceOffersSkonto(invoice)) {
            // Must be settled before the two lines below, since both the yes/no text and the full
            // payment line depend on it.
            given.skonto = skonto.value_or(AvaPageRules::invoiceSkontoAtFirst(invoice));
            lines.push_back(str(QStringLiteral("Skonto bei dieser Zahlung nutzen: ") +
                                (given.skonto ? QStringLiteral("ja") : QStringLiteral("nein"))));
            lines.push_back(str(AvaPageRules::fullPaymentLine(invoice, given.skonto)));
        }
        lines.push_back(
            str(QStringLiteral("Zahlungsdatum: ") + AvaPageRules::executionDateLabel(given.date.toIso8601())));
        ordered_json dialog = {{"title", str(invoicePaymentTitle(request.kind))},
                               {"button", str(invoicePaymentConfirmLabel(request.kind))},
                               {"lines", lines}};
        // The key "refusal" exists just for a refused entry, so its presence tells the two
        // outcomes apart.
        if (refused)
            dialog["refusal"] = str(AvaPageRules::partialPaymentRefusal);
        asked.push_back(dialog);
        // A refused entry is answered with nullopt, which stands for cancelling; otherwise the
        // collected values go back as the confirmed input.
        answer(refused ? std::nullopt : std::optional<InvoicePaymentInput>(given));
    }
    // Notes that the dialog was opened and closes it at once with false, so this host grants no
    // approval.
    void approveInvoice(const InvoiceApprovalRequest&, std::function<void(bool)> closed) override
    {
        approvalOpened = true;
        closed(false);
    }
    // Keeps the sections as JSON for the output and then closes the dialog in the same call, with
    // or without a booking to reverse.
    void showInvoiceHistory(const QList<InvoiceHistorySection>& sections,
                            std::function<void(std::optional<ZarnRow>)> closed) override
    {
        histories.push_back(sectionsJson(sections));
        // The booking is looked up among the sections just shown, not in the database, so the
        // choice is limited to what the history itself offers as reversible.
        closed(reverseBooking ? InvoiceHistoryRules::reversibleBooking(sections, *reverseBooking) : std::nullopt);
    }
};

// The chosen date of --date (a picked day: its local midnight); now without one.
ZarnDateTime chosenDate(const ZarnToolArgs& args)
{
    const std::optional<QString> text = args.option(QStringLiteral("date"));
    if (!text)
        return ZarnClock::nowLocal();
    // Text that cannot be read as a date is an error and does not fall back to now, so a typing
    // mistake cannot book something under today's date.
    const std::optional<ZarnDateTime> date = ZarnDateTime::parse(*text);
    if (!date)
        throw ZarnError(QStringLiteral("--date ist kein Datum: „%1“").arg(*text));
    // Converted to local time before the day is taken, and the time of day is dropped. For
    // example, 23:30 UTC on 3 May is 01:30 on 4 May at UTC+2, so the result is 4 May, 00:00 local.
    const QDate day = date->toLocal().toQDateTime().date();
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

// Reads the row anew from the database, so the output shows what was stored and not what the page
// state holds. The id must belong to an existing invoice, because front() needs a row; callers
// take it from actionInvoiceId.
ordered_json invoiceJson(const QString& invoiceId)
{
    const ZarnRow row = ZarnDatabase::instance()
                            .database()
                            .rawQuery(QStringLiteral("SELECT code, status, paid_amount, payment_date FROM "
                                                     "ava_invoices WHERE id = ?"),
                                      {invoiceId})
                            .front();
    return {{"code", str(row.text(QStringLiteral("code")))},
            {"status", str(row.text(QStringLiteral("status")))},
            {"paid_amount", row.real(QStringLiteral("paid_amount"))},
            {"payment_date", str(AvaPageRules::executionDateLabel(row.value(QStringLiteral("payment_date"))))}};
}

// The first argument is the verb, the rest are options. They fill the scripted host, the page
// state runs the action against it, and after the jobs have settled the host's record is joined
// with fresh reads from the database.
ordered_json invoiceAction(const QStringList& arguments)
{
    // Has to come before first(), which requires a list that is not empty.
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(actionVerbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1),
        {QStringLiteral("project"), QStringLiteral("invoice"), QStringLiteral("reason"), QStringLiteral("number"),
         QStringLiteral("amount"), QStringLiteral("date"), QStringLiteral("booking"), QStringLiteral("file")});
    const QString projectId = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString invoiceId = actionInvoiceId(
        projectId, probeTextOption(args, QStringLiteral("invoice"), QStringLiteral("die Rechnungsnummer")));

    // Declared before the page state, which is given a pointer to it: locals are destroyed in
    // reverse order, so the host outlives the state.
    InvoiceActionHost host;
    // The order is reason, number, amount, date. Options left out become empty strings, and the
    // dialogs are then confirmed with those. A bad --date throws here, before anything is written.
    host.input = {args.option(QStringLiteral("reason")).value_or(QString()),
                  args.option(QStringLiteral("number")).value_or(QString()),
                  args.option(QStringLiteral("amount")).value_or(QString()), chosenDate(args)};
    if (const std::optional<int> booking = args.intOption(QStringLiteral("booking")))
        host.reverseBooking = *booking;
    host.file = args.option(QStringLiteral("file"));
    AvaPageState state({projectId, {}, {}});
    // Needed before the first action, since the dialogs and their answers run through the host.
    state.setHost(&host);
    CostControllingRepository costs(ZarnDatabase::instance());
    // Carries the id and nothing else. Cancel, credit and correct are started with this bare row,
    // whereas invoiceStatus passes the full row from the invoice list.
    ZarnRow invoice;
    invoice.insert(QStringLiteral("id"), invoiceId);

    // An unknown verb is noticed at the end of this chain, after the options, project and invoice
    // have been checked, so a wrong invoice code is reported ahead of a wrong verb.
    if (verb == u"cancel")
        state.cancelInvoice(invoice);
    else if (verb == u"credit")
        state.createInvoiceCreditNote(invoice);
    else if (verb == u"correct")
        state.createInvoiceCorrection(invoice);
    else if (verb == u"document")
        state.addInvoiceDocument(invoiceId);
    else if (verb == u"open")
        state.openInvoiceDocument(invoiceId);
    else if (verb == u"history")
        state.showInvoiceHistory(invoiceId);
    else if (verb == u"reverse") {
        // Here the booking is required, while for "history" it is optional.
        if (!host.reverseBooking)
            throw ZarnError(QStringLiteral("Bitte mit --booking die Nummer der Zahlungsbuchung angeben."));
        std::optional<ZarnRow> payment;
        // Matches by booking number among this invoice's payments, so a number that belongs to
        // another invoice is not accepted. The loop runs on after a match; should a number occur
        // twice, the last row counts.
        for (const ZarnRow& row : costs.avaInvoicePayments(invoiceId))
            if (row.int64(QStringLiteral("booking_no")) == *host.reverseBooking)
                payment = row;
        if (!payment)
            throw ZarnError(QStringLiteral("Die Rechnung hat keine Zahlungsbuchung %1.").arg(*host.reverseBooking));
        // Starts the reversal directly with the payment row. The verb "history" with --booking
        // takes the other way, through the choice in the history dialog.
        state.reverseInvoicePayment(invoiceId, *payment);
    } else
        throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, actionVerbs));
    // Every job a result starts (the protocol after a write) runs to its end.
    for (int round = 0; round < 5; ++round)
        ZarnSettle::until([] { return true; }, 200);

    // Taken after the settling rounds, so that messages and files from jobs finishing late are
    // included. The base host's record forms the start, and the keys below are added to it.
    ordered_json out = host.json();
    out["asked"] = host.asked;
    out["histories"] = host.histories;
    out["invoice"] = invoiceJson(invoiceId);
    out["reloadCounter"] = state.reloadCounter();
    ordered_json corrections = ordered_json::array();
    // Finds the invoices that name this one in corrects_invoice_id, oldest first. The original's
    // own row is reported under "invoice".
    for (const ZarnRow& row : ZarnDatabase::instance().database().rawQuery(
             QStringLiteral("SELECT code, status FROM ava_invoices WHERE corrects_invoice_id = ? ORDER BY created_at"),
             {invoiceId}))
        corrections.push_back(
            {{"code", str(row.text(QStringLiteral("code")))}, {"status", str(row.text(QStringLiteral("status")))}});
    out["corrections"] = corrections;
    ordered_json documents = ordered_json::array();
    // The flag is stored as an integer: 1 becomes true in the JSON, any other value false.
    for (const ZarnRow& row : costs.avaInvoiceDocuments(invoiceId))
        documents.push_back({{"version_no", row.int64(QStringLiteral("version_no"))},
                             {"is_current", row.int64(QStringLiteral("is_current")) == 1},
                             {"file_path", str(row.text(QStringLiteral("file_path")))}});
    out["documents"] = documents;
    return out;
}

// The project's invoice of that code as the execution list gives it.
ZarnRow listedInvoice(const QString& projectId, const QString& invoiceId)
{
    // Goes through the project's invoice entries and compares ids, because changeInvoiceStatus is
    // given the row in the form the list delivers.
    for (const ZarnRow& row :
         CostControllingRepository(ZarnDatabase::instance()).avaExecutionEntries(projectId, QStringLiteral("invoice")))
        if (row.text(QStringLiteral("id")) == invoiceId)
            return row;
    // The id was found in ava_invoices, but the list comes from its own query. A missing entry
    // ends the command instead of going on with an empty row.
    throw ZarnError(QStringLiteral("Die Rechnung steht nicht in der Rechnungsliste."));
}

// The status menu's choice through the AVA page state on the scripted host.
ordered_json invoiceStatus(const QStringList& arguments)
{
    // Unlike invoiceAction there is no leading verb, so all arguments are parsed as options; the
    // target status comes from --to.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("invoice"), QStringLiteral("to"), QStringLiteral("paid"),
                    QStringLiteral("date"), QStringLiteral("skonto"), QStringLiteral("reason")});
    const QString projectId = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString invoiceId = actionInvoiceId(
        projectId, probeTextOption(args, QStringLiteral("invoice"), QStringLiteral("die Rechnungsnummer")));
    const QString target = probeTextOption(args, QStringLiteral("to"), QStringLiteral("den neuen Status"));
    // Checked before the page state is made, and the message lists the known values. Whether the
    // change is possible from the current status is not decided here.
    if (!InvoiceStatus::isKnown(target))
        throw ZarnError(QStringLiteral("Unbekannter Status „%1“: %2.").arg(target, InvoiceStatus::all().join(u", ")));
    InvoiceActionHost host;
    // Number and amount stay empty, as this command has no options for them. Reason and date are
    // set for the dialogs a status change may ask.
    host.input = {args.option(QStringLiteral("reason")).value_or(QString()), {}, {}, chosenDate(args)};
    // Passed on as an optional: unset means "take the prefilled text", which differs from an empty
    // text given by the user.
    host.paidText = args.option(QStringLiteral("paid"));
    if (const std::optional<QString> skonto = args.option(QStringLiteral("skonto"))) {
        // Other spellings are refused instead of being read as "no", since the comparison below
        // would turn them silently into false.
        if (*skonto != u"yes" && *skonto != u"no")
            throw ZarnError(QStringLiteral("--skonto ist „yes“ oder „no“, nicht „%1“.").arg(*skonto));
        host.skonto = *skonto == u"yes";
    }
    AvaPageState state({projectId, {}, {}});
    state.setHost(&host);
    // The list row is read just before the change, so it holds the values stored up to then,
    // including the old status.
    state.changeInvoiceStatus(listedInvoice(projectId, invoiceId), target);
    for (int round = 0; round < 5; ++round)
        ZarnSettle::until([] { return true; }, 200);

    ordered_json out = host.json();
    out["asked"] = host.asked;
    out["approvalOpened"] = host.approvalOpened;
    out["invoice"] = invoiceJson(invoiceId);
    ordered_json payments = ordered_json::array();
    // Read again after the change, so bookings written by it appear next to those that existed
    // before.
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaInvoicePayments(invoiceId))
        payments.push_back(
            {{"note", str(row.text(QStringLiteral("note")))},
             {"amount", row.real(QStringLiteral("amount"))},
             {"date", str(AvaPageRules::executionDateLabel(row.value(QStringLiteral("payment_date"))))}});
    out["payments"] = payments;
    out["reloadCounter"] = state.reloadCounter();
    return out;
}

// An invoice's dialog over a window, step by step (for its screenshot): `open` starts it on the
// page state once the theme stands still; the steps run once the dialog named `dialogName` shows.
using InvoiceDialogOpener = std::function<void(AvaPageState*, const QString& invoiceId)>;
// Works in two stages. `opener` runs straight away with the parsed call and can check options or
// load rows; the function it returns runs later, on the finished window. Errors in the input
// therefore end the command before a window appears.
ordered_json invoiceDialogOnWindow(
    const QStringList& words, QStringList optionNames, const QString& dialogName,
    const std::function<InvoiceDialogOpener(const ProbeStepCall&, const QString& projectId, const QString& invoiceId)>&
        opener)
{
    // Options shared by the dialog commands are added to the caller's own, so that both the size
    // and the step parsing know them.
    optionNames << QStringLiteral("theme") << QStringLiteral("project") << QStringLiteral("invoice");
    // A copy, because the leading size is taken out of the list before the remaining words are
    // parsed as options and steps.
    QStringList rest = words;
    const QSize size = ProbeStepCall::takeLeadingSize(rest, optionNames, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(rest, optionNames);
    const QString projectId = call.option(QStringLiteral("project")).value_or(QString()).trimmed();
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    const QString invoiceId =
        actionInvoiceId(projectId, call.option(QStringLiteral("invoice")).value_or(QString()).trimmed());
    // Called before the window is built; paymentDialog relies on this to reject a wrong --to
    // early.
    const InvoiceDialogOpener open = opener(call, projectId, invoiceId);
    // Starts the log if there is none yet and leaves one that is already current untouched.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // Hands over a function that builds the window, then size, theme and steps, and a check that
    // tells when the steps may begin.
    probeRunOnWindow(
        [projectId, invoiceId, open] {
            auto* window = new QWidget;
            window->setObjectName(QStringLiteral("invoiceDialog.window"));
            // The window is the parent and deletes the state; no code here has to do it.
            auto* state = new AvaPageState({projectId, {}, {}}, window);
            auto* host = new AvaWidgetHost(window, {});
            // The host is not handed to a parent here, so its deletion is tied to the window's
            // end. Qt emits destroyed before it deletes the children, so the host goes before the
            // page state.
            QObject::connect(window, &QObject::destroyed, [host] { delete host; });
            state->setHost(host);
            // The dialog takes its colours when it is made: it opens once the theme stands still.
            auto* poll = new QTimer(window);
            poll->setInterval(50);
            // The window is the context object, so the connection ends with it and the captured
            // state is not used afterwards.
            QObject::connect(poll, &QTimer::timeout, window,
                             [state, poll, invoiceId, open, settled = ProbeThemeSettled()] {
                                 if (!settled())
                                     return;
                                 // Stopped before opening: if the dialog runs its own event loop,
                                 // a timer still ticking would open it a second time.
                                 poll->stop();
                                 open(state, invoiceId);
                             });
            poll->start();
            return window;
        },
        size, call.darkTheme(), call.steps,
        [dialogName, settled = ProbeThemeSettled()] {
            // The steps wait for three things: a modal widget is active, it has the expected
            // object name, and the theme has settled. A name that differs from the dialog's would
            // keep the check false, so `dialogName` must follow the dialog's objectName.
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal->objectName() == dialogName && settled();
        },
        [] {});
    return {{"invoice", str(invoiceId)}};
}

// The revision history dialog over a window.
ordered_json historyDialog(const QStringList& words)
{
    // Adds no options and has nothing to prepare, so the outer function ignores its arguments and
    // the invoice id arrives when the dialog is opened.
    return invoiceDialogOnWindow(words, {}, QStringLiteral("invoiceHistory"),
                                 [](const ProbeStepCall&, const QString&, const QString&) -> InvoiceDialogOpener {
                                     return [](AvaPageState* state, const QString& invoiceId) {
                                         state->showInvoiceHistory(invoiceId);
                                     };
                                 });
}

// The status change's payment dialog over a window: the status menu's choice of --to.
ordered_json paymentDialog(const QStringList& words)
{
    return invoiceDialogOnWindow(
        words, {QStringLiteral("to")}, QStringLiteral("invoicePayment"),
        [](const ProbeStepCall& call, const QString& projectId, const QString& invoiceId) -> InvoiceDialogOpener {
            // Without --to the full payment is shown.
            const QString target = call.option(QStringLiteral("to")).value_or(InvoiceStatus::paid);
            // Other statuses are refused because the readiness check waits for a dialog named
            // "invoicePayment", which belongs to these two choices.
            if (target != InvoiceStatus::paid && target != InvoiceStatus::partiallyPaid)
                throw ZarnError(QStringLiteral("--to ist „partially_paid“ oder „paid“."));
            // Loaded in the first stage and captured by value, so an invoice missing from the list
            // is reported before the window opens. The id passed at opening is not needed, as the
            // row identifies the invoice.
            const ZarnRow row = listedInvoice(projectId, invoiceId);
            return [row, target](AvaPageState* state, const QString&) { state->changeInvoiceStatus(row, target); };
        });
}

} // namespace

QList<ZarnToolCommand> probeInvoiceActionCommands()
{
    // Each entry holds name, usage, description and handler, in that order. The usage texts are
    // written by hand, so a changed option must be altered both here and in the handler's option
    // list; for the window commands the step part comes from ProbeStepCall::usage().
    return {
        {QStringLiteral("invoice-action"),
         QStringLiteral("invoice-action cancel|credit|correct|document|open|history|reverse --project <P> --invoice "
                        "<RE-…> [--reason <Text>] [--number <Nr>] [--amount <Text>] [--date <JJJJ-MM-TT>] "
                        "[--booking <N>] [--file <Pfad>]"),
         QStringLiteral("Folgeaktionen einer Rechnung über die AVA-Seite: Dialoge mit den Eingaben bestätigt, "
                        "Meldungen, geöffnete Dateien, Abschnitte der Revisionshistorie (--booking: „Stornieren“ "
                        "auf dieser Buchung), Status, Korrekturrechnungen und Dokumentversionen"),
         invoiceAction},
        {QStringLiteral("invoice-status"),
         QStringLiteral("invoice-status --project <P> --invoice <RE-…> --to <Status> [--paid <Text>] "
                        "[--date <JJJJ-MM-TT>] [--skonto yes|no] [--reason <Text>]"),
         QStringLiteral("Statuswechsel einer Rechnung über die AVA-Seite: Freigabestufen, Zahlungsdialoge mit "
                        "ihren Zeilen (--paid: bisher insgesamt bezahlt), Meldungen, Freigabedialog, Status und "
                        "Zahlungsbuchungen"),
         invoiceStatus},
        {QStringLiteral("invoice-payment-dialog"),
         QStringLiteral("invoice-payment-dialog --project <P> --invoice <RE-…> [--to partially_paid|paid] "
                        "[--theme light|dark] ") +
             ProbeStepCall::usage(),
         QStringLiteral("der Zahlungsdialog des Statuswechsels im Fenster, Schritt für Schritt (z. B. --shot)"),
         paymentDialog},
        {QStringLiteral("invoice-history-dialog"),
         QStringLiteral("invoice-history-dialog --project <P> --invoice <RE-…> [--theme light|dark] ") +
             ProbeStepCall::usage(),
         QStringLiteral("die Revisionshistorie einer Rechnung im Fenster, Schritt für Schritt (z. B. --shot)"),
         historyDialog},
    };
}
