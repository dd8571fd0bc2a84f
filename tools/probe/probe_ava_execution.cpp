// The AVA page's execution stages through the page state on a scripted host: a list as the stage
// shows it (lines, footer, tiles), and a new entry as its dialog would give it.
#include "probe_ava_page.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/execution_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "costs/ava_page_state.h"
#include "costs/controlling/invoice_details_editor.h"
#include "support/worker_settle.h"

#include <QDate>

namespace {

using ZarnJson::str;

// The order carries meaning: executionKind() adds the index to the number of the change stage.
// Reordering this list, or inserting a kind in the middle, would pair names with the wrong stages.
const QStringList kinds = {QStringLiteral("change"), QStringLiteral("daywork"), QStringLiteral("invoice")};

// The gate for the kind: both commands call it before they use the text, so the code behind it may
// count on one of the three names.
QString kindOption(const ZarnToolArgs& args)
{
    const QString kind = probeTextOption(args, QStringLiteral("kind"), QStringLiteral("change, daywork oder invoice"));
    if (!kinds.contains(kind))
        throw ZarnError(QStringLiteral("--kind ist change, daywork oder invoice, nicht „%1“.").arg(kind));
    return kind;
}

AvaPageRules::ExecutionKind executionKind(const QString& kind)
{
    // "change" has index 0, "daywork" 1 and "invoice" 2, so "invoice" asks for changeStage + 2.
    // The kind must have passed kindOption(): an unknown name would give index -1, and the result
    // is dereferenced without a test.
    return *AvaPageRules::executionKindOfStage(AvaPageRules::changeStage + static_cast<int>(kinds.indexOf(kind)));
}

// Lets the jobs a result started (the reload, the editor) run to their end.
void settleJobs()
{
    // The condition holds from the start, so no round waits for a particular result or reports a
    // failure. The caller reads the outcome from the reload counter and the host instead.
    for (int round = 0; round < 5; ++round)
        ZarnSettle::until([] { return true; }, 200);
}

ordered_json approvalJson(const AvaPageRules::ExecutionLine& line)
{
    // A cancelled line gives a plain dash, others an object, so a reader of the output must expect
    // both forms.
    if (line.cancelled())
        return str(QStringLiteral("–"));
    // A line without a stored approval is reported from a default state instead of being left out.
    // The loop then collects the labels of the finished stages: with stages 1 and 3 done, "done"
    // holds two labels and skips the second. For a line with the code "X1" the key is
    // "ava.approval.X1".
    const InvoiceApprovalState state = line.approval.value_or(InvoiceApprovalState());
    ordered_json done = ordered_json::array();
    for (int stage = 1; stage <= 3; ++stage)
        if (state.done(stage))
            done.push_back(str(invoiceApprovalDotLabel(stage)));
    return {{"key", str(QStringLiteral("ava.approval.") + line.code)}, {"done", done}, {"rejected", state.rejected()}};
}

// The list as the stage shows it, loaded through the page state.
ordered_json listShown(AvaPageState& state, const QString& kind)
{
    ZarnRows entries;
    bool done = false;
    QString failure;
    // Declared after the variables the two callbacks write to, so it is destroyed before them.
    QObject receiver;
    state.executionEntries(
        &receiver, kind,
        [&](ZarnRows rows) {
            entries = std::move(rows);
            done = true;
        },
        [&](std::exception_ptr error) {
            // A failed load ends the wait just as a good one does. The entries stay empty and the
            // error's text is kept for the end of the report.
            failure = ZarnFailure::message(error);
            done = true;
        });
    ZarnSettle::until([&] { return done; });
    const bool invoice = kind == u"invoice";
    // The approval states and the linked change ids are read from the state after the wait, not
    // before it. The day is passed in from ZarnClock, so the lines are worked out against the
    // program's own clock.
    const std::vector<AvaPageRules::ExecutionLine> lines = AvaPageRules::executionLines(
        kind, entries, state.approvalStates(), state.damageLinkedChangeIds(), ZarnClock::today());
    ordered_json rows = ordered_json::array();
    for (const AvaPageRules::ExecutionLine& line : lines) {
        // The keys depend on the kind. Code, title, contract, net, status and statusValue are in
        // each row; a change adds "linked", an invoice adds "subline", "due", "overdue", "gross"
        // and "approval", and a daywork adds nothing.
        ordered_json row = {{"code", str(line.code)}, {"title", str(line.title)}};
        if (invoice)
            row["subline"] = line.subline.isEmpty() ? ordered_json(nullptr) : ordered_json(str(line.subline));
        if (kind == u"change")
            row["linked"] = line.linked;
        row["contract"] = str(line.contract);
        if (invoice) {
            row["due"] = str(line.due);
            row["overdue"] = line.overdue;
        }
        row["net"] = str(AvaPageRules::money(line.net));
        if (invoice) {
            row["gross"] = str(AvaPageRules::money(line.gross));
            row["approval"] = approvalJson(line);
        }
        // The label is what the user reads and "statusValue" the stored value behind it, so a
        // wrong label can be told from a wrong status.
        row["status"] = str(ExecutionStatus::label(line.status));
        row["statusValue"] = str(line.status);
        rows.push_back(row);
    }
    // Footer and tiles both come from these totals, which are taken from the finished lines and
    // not from the raw entries.
    const AvaPageRules::ExecutionTotals totals = AvaPageRules::executionTotals(lines);
    ordered_json tiles = ordered_json::object();
    // The tile's label is the key, so two tiles with the same label would leave just the later one
    // in the output.
    for (const AvaPageRules::ExecutionTile& tile : AvaPageRules::executionTiles(kind, totals))
        tiles[tile.label.toStdString()] = str(ZarnFormat::money(tile.value));
    const AvaPageRules::ExecutionKind shown = executionKind(kind);
    ordered_json out = {{"heading", str(shown.label)}, {"explanation", str(shown.explanation)}};
    // Follows the lines alone, so a failed load shows the empty text too. The "failure" key
    // further down tells that case from a list that really has no entries.
    out["empty"] = lines.empty() ? ordered_json(str(AvaPageRules::executionEmptyText(shown.label))) : nullptr;
    out["rows"] = rows;
    out["footer"] = str(AvaPageRules::executionFooter(totals.count));
    out["tiles"] = tiles;
    if (!failure.isEmpty())
        out["failure"] = str(failure);
    return out;
}

ordered_json executionList(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("kind")});
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString kind = kindOption(args);
    AvaPageState state({project, {}, {}});
    return listShown(state, kind);
}

// The new entry dialog answered with the options: what the dialog would refuse keeps it open,
// so the probe reports the refusal and cancels; the review editor is recorded, not shown.
class ScriptedEntryHost : public ScriptedProbeAvaHost {
public:
    // This host is built with true and has no --yes option; a run is stopped by the answers in
    // askExecutionEntry() instead.
    ScriptedEntryHost() : ScriptedProbeAvaHost(true) {}

    // Filled by executionNew() before the flow starts, except for the contract's id, which is
    // known once the request brings the list of contracts.
    ExecutionEntryInput input;
    QString contractCode;
    // Both records stay null if the page state never asks, so the output shows whether the dialog
    // or the editor was requested at all.
    ordered_json dialog = nullptr;
    ordered_json editorOpened = nullptr;

    // Plays the user in three steps: it finds the contract, notes what the dialog would show, and
    // answers. Each path calls answer() exactly once, with the input or with nullopt for a
    // cancelled dialog.
    void askExecutionEntry(const ExecutionEntryRequest& request,
                           std::function<void(std::optional<ExecutionEntryInput>)> answer) override
    {
        ordered_json contracts = ordered_json::array();
        for (const ZarnRow& contract : request.contracts) {
            contracts.push_back(str(contract.text(QStringLiteral("contract_code")) + QStringLiteral(" · ") +
                                    contract.text(QStringLiteral("bidder_name"))));
            // The contract may be named by code or by id. The loop goes on after a hit because it
            // also collects the full list of contracts for the record.
            if (contract.text(QStringLiteral("contract_code")) == contractCode ||
                contract.text(QStringLiteral("id")) == contractCode)
                input.contractId = contract.text(QStringLiteral("id"));
        }
        // Written before the checks, as a refusal adds its "error" to this object. The titles and
        // the contract list are therefore there to read even when the entry is refused.
        dialog = {{"title", str(AvaPageRules::executionEntryDialogTitle(request.kind))},
                  {"titleLabel", str(AvaPageRules::executionEntryTitleLabel(request.kind))},
                  {"amountLabel", str(AvaPageRules::executionEntryAmountLabel(request.kind))},
                  {"contracts", contracts}};
        // Checked first, so with an unknown contract and a bad amount together just the contract
        // is reported.
        if (input.contractId.isEmpty()) {
            dialog["error"] = str(QStringLiteral("Im Projekt gibt es keinen Auftrag „%1“.").arg(contractCode));
            answer(std::nullopt);
            return;
        }
        // The amount goes in as the text the user typed, and the cost item as a plain yes or no. A
        // run without --zarn-id or --amount is thus judged here by the page's own rule and ends up
        // in "error", not in an exception.
        if (const std::optional<QString> refusal =
                AvaPageRules::executionEntryRefusal(!input.costItem.isEmpty(), input.amountText)) {
            dialog["error"] = str(*refusal);
            answer(std::nullopt);
            return;
        }
        answer(input);
    }
    // Notes the invoice's id and leaves the callback uncalled, so whatever the page state would do
    // after the editor closes does not take place in the probe.
    void editInvoiceDetails(const InvoiceDetailsRequest& request, std::function<void(bool)>) override
    {
        editorOpened = str(request.invoiceId);
    }
};

ordered_json entryJson(const QString& kind, const QString& id)
{
    // A kind other than "change" or "daywork" reads the invoice table. The name is one of three
    // fixed literals, which is why it may be put into the SQL text; a placeholder cannot stand for
    // a table, while the id is bound as one.
    const QString table = kind == u"change"    ? QStringLiteral("ava_change_orders")
                          : kind == u"daywork" ? QStringLiteral("ava_dayworks")
                                               : QStringLiteral("ava_invoices");
    const ZarnRows rows =
        ZarnDatabase::instance().database().rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
    if (rows.isEmpty())
        return nullptr;
    const ZarnRow& row = rows.front();
    // Reads the stored row itself, so the amount is a bare number here, where listShown() prints
    // formatted money.
    ordered_json out = {{"code", str(row.text(QStringLiteral("code")))},
                        {"title", str(row.text(QStringLiteral("title")))},
                        {"amount", row.real(QStringLiteral("amount"))},
                        {"status", str(row.text(QStringLiteral("status")))}};
    if (kind == u"invoice") {
        out["invoice_no"] = str(row.text(QStringLiteral("invoice_no")));
        out["invoice_type"] = str(row.text(QStringLiteral("invoice_type")));
        out["vat_pct"] = row.real(QStringLiteral("vat_pct"));
        out["invoice_date"] = str(AvaPageRules::executionDateLabel(row.value(QStringLiteral("invoice_date"))));
        out["due_date"] = str(AvaPageRules::executionDateLabel(row.value(QStringLiteral("due_date"))));
        ordered_json documents = ordered_json::array();
        // An invoice without a document still gets the key, with an empty list.
        for (const ZarnRow& document : CostControllingRepository(ZarnDatabase::instance()).avaInvoiceDocuments(id))
            documents.push_back({{"version_no", document.int64(QStringLiteral("version_no"))},
                                 {"file_name", str(document.text(QStringLiteral("file_name")))},
                                 {"file_path", str(document.text(QStringLiteral("file_path")))}});
        out["documents"] = documents;
    }
    return out;
}

ordered_json executionNew(const ZarnToolArgs& args)
{
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString kind = kindOption(args);
    ScriptedEntryHost host;
    host.contractCode = probeTextOption(args, QStringLiteral("contract"), QStringLiteral("den Auftrag (AU-…)"));
    // These options may be missing and then count as empty text, like a field left blank in the
    // dialog. The amount is not parsed here, so "abc" gets as far as the refusal rule.
    host.input.title = args.option(QStringLiteral("title")).value_or(QString());
    host.input.amountText = args.option(QStringLiteral("amount")).value_or(QString());
    host.input.invoiceNo = args.option(QStringLiteral("invoice-no")).value_or(QString());
    // The invoice date has no option of its own and is the current time; just the due date can be
    // set.
    host.input.invoiceDate = ZarnClock::nowLocal();
    if (const std::optional<QString> due = args.option(QStringLiteral("due"))) {
        const QDate day = QDate::fromString(due->trimmed(), Qt::ISODate);
        // Both limits are allowed: 2100-01-01 passes and 2100-01-02 does not. Text that is no
        // date, or a day such as 2024-02-30, gives an invalid QDate and is refused by the first
        // test.
        if (!day.isValid() || day < QDate(2000, 1, 1) || day > QDate(2100, 1, 1))
            throw ZarnError(
                QStringLiteral("--due ist ein Tag zwischen 2000-01-01 und 2100-01-01, nicht „%1“.").arg(*due));
        host.input.dueDate = ZarnDateTime::local(day.year(), day.month(), day.day());
    }
    if (const std::optional<QString> file = args.option(QStringLiteral("file"))) {
        if (!AvaPageRules::isInvoiceDocumentPath(*file))
            throw ZarnError(QStringLiteral("--file ist eine pdf-, png-, jpg- oder jpeg-Datei."));
        host.input.documentPath = *file;
    }
    const QString zarnId = args.option(QStringLiteral("zarn-id")).value_or(QString()).trimmed();
    if (!zarnId.isEmpty()) {
        CostControllingRepository costs(ZarnDatabase::instance());
        // Runs before the search, so that classification rows it has to create can be found on a
        // fresh database.
        MasterClassificationService(costs).ensureSeeded();
        for (const ZarnRow& row : costs.classificationRows(300, zarnId, QStringLiteral("ZARNOVA")))
            if (row.text(QStringLiteral("zarn_id")) == zarnId)
                host.input.costItem = row;
        if (host.input.costItem.isEmpty())
            throw ZarnError(QStringLiteral("Es gibt keine ZARNOVA-Kostenposition „%1“.").arg(zarnId));
    }
    AvaPageState state({project, {}, {}});
    state.setHost(&host);
    const AvaPageRules::ExecutionKind shown = executionKind(kind);
    // Taken before the entry is created, because the comparison below needs the old value.
    const int before = state.reloadCounter();
    state.createExecutionEntry(kind, shown.label);
    settleJobs();
    ordered_json out = host.json();
    out["dialog"] = host.dialog;
    out["reloadCounter"] = state.reloadCounter();
    // The newest entry of the kind is the new one once the counter rose.
    ordered_json created = nullptr;
    // After a refusal the counter has not risen and "created" stays null; without this test an
    // older entry would be reported as the new one. Taking front() relies on the repository
    // listing the newest entry first.
    if (state.reloadCounter() > before) {
        const ZarnRows entries = CostControllingRepository(ZarnDatabase::instance()).avaExecutionEntries(project, kind);
        if (!entries.isEmpty())
            created = entryJson(kind, entries.front().text(QStringLiteral("id")));
    }
    out["created"] = created;
    out["editorOpened"] = host.editorOpened;
    state.setHost(nullptr);
    return out;
}

ordered_json execution(const QStringList& arguments)
{
    // The emptiness test has to come first, as first() must not be called on an empty list.
    if (arguments.isEmpty() || arguments.first() != u"new")
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: new."));
    // mid(1) drops the action word, so "new --project P" reaches the parser as "--project P".
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1), {QStringLiteral("project"), QStringLiteral("kind"), QStringLiteral("contract"),
                           QStringLiteral("title"), QStringLiteral("amount"), QStringLiteral("zarn-id"),
                           QStringLiteral("invoice-no"), QStringLiteral("due"), QStringLiteral("file")});
    return executionNew(args);
}

} // namespace

QList<ZarnToolCommand> probeAvaExecutionCommands()
{
    // The usage lines are kept by hand beside the parse() calls above. Brackets mark what may be
    // left out; --amount and --zarn-id stand without them, though their absence is reported by the
    // dialog step and not by the parser.
    return {
        {QStringLiteral("execution-list"),
         QStringLiteral("execution-list --project <ID> --kind change|daywork|invoice"),
         QStringLiteral("eine Abrechnungsliste der AVA-Seite wie gezeigt: Zeilen, Fußzeile und Summenkacheln"),
         executionList},
        {QStringLiteral("execution"),
         QStringLiteral("execution new --project <ID> --kind change|daywork|invoice --contract <AU-…> [--title <T>] "
                        "--amount <Text> --zarn-id <Z> [--invoice-no <N>] [--due <JJJJ-MM-TT>] [--file <Datei>]"),
         QStringLiteral("ein neuer Nachtrag, eine Regieleistung oder eine Rechnung wie der Dialog sie anlegt"),
         execution},
    };
}
