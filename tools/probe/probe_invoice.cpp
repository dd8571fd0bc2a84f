// Incoming invoices: the review calculation, recorded VAT, the audit trail, snapshots, document
// versions, the protocol data, two writers on one trail, and contract and invoice material.
#include "probe_rows.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/invoice_calculation.h"
#include "core/ava/invoice_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "support/cost_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

// This text only feeds the two error messages of invoice(); the dispatch itself is the chain of
// comparisons there. A new verb therefore has to be entered by hand in three places: here, in that
// chain and in the usage text of probeInvoiceCommands().
const QString invoiceVerbs = QStringLiteral("calc, vat, audit-add, audit, snapshot, doc-add, protocol-data, "
                                            "stress-audit, seed, new, status, accounting, show, chain, entries, "
                                            "templates, cashflow, cancel, credit, correct, reverse, payments, stress");

// Spaces around the ID are cut off, because it is later compared literally in queries. An ID made
// up only of blanks is refused here, before any repository call sees it.
QString invoiceOption(const ZarnToolArgs& args)
{
    const QString id = args.requireOption(QStringLiteral("id")).trimmed();
    if (id.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --id die Rechnungs-ID angeben."));
    return id;
}

// Reads one "type" and "value" pair, the shape that discount and skonto share. A missing type
// reaches parseInvoiceValueType as an empty text, so that parser decides what it means; a missing
// value counts as 0.
InvoiceAdjustment adjustmentOf(const ordered_json& object, const char* key)
{
    const ordered_json value = ZarnJson::readObject(object, key, ZarnJson::Mode::strict);
    return {parseInvoiceValueType(ZarnJson::readString(value, "type", {}, ZarnJson::Mode::strict)),
            ZarnJson::readNumber(value, "value", 0, ZarnJson::Mode::strict)};
}

// Runs the review calculation on a JSON file alone: nothing here asks for the database, so the
// figures depend only on the input. Missing amounts and rates enter as 0 and a missing
// skontoApplied as false.
ordered_json calc(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<input.json>"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
    const ordered_json json = ZarnJson::parse(file.readAll());
    // A valid JSON text may also be a list or a bare number. The readers below look up keys, so
    // anything but an object is stopped here with a clear message.
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Eingabe muss ein JSON-Objekt sein."));
    const auto mode = ZarnJson::Mode::strict;
    InvoiceCalculationInput input;
    input.performanceNet = ZarnJson::readNumber(json, "performanceNet", 0, mode);
    input.discount = adjustmentOf(json, "discount");
    input.previousNet = ZarnJson::readNumber(json, "previousNet", 0, mode);
    input.vatPct = ZarnJson::readNumber(json, "vatPct", 0, mode);
    input.skonto = adjustmentOf(json, "skonto");
    input.skontoApplied = ZarnJson::readBool(json, "skontoApplied", false, mode);
    // The deductions keep the order of the file. The check inside the loop stops the whole
    // calculation at the first element that is not an object, so a partly read list never gives a
    // result.
    for (const ordered_json& line : ZarnJson::readArray(json, "deductions", mode)) {
        if (!line.is_object())
            throw ZarnError(QStringLiteral("Jeder Abzug muss ein JSON-Objekt sein."));
        // Category and label fall back to fixed texts, while type and basis go through their
        // parsers even when missing, as empty texts. customBase is passed on for every basis;
        // whether it counts is left to the calculator.
        input.deductions.append({ZarnJson::readString(line, "category", QStringLiteral("sonstige_umlage"), mode),
                                 ZarnJson::readString(line, "label", QStringLiteral("Abzug"), mode),
                                 {parseInvoiceValueType(ZarnJson::readString(line, "type", {}, mode)),
                                  ZarnJson::readNumber(line, "value", 0, mode)},
                                 parseInvoiceDeductionBasis(ZarnJson::readString(line, "basis", {}, mode)),
                                 ZarnJson::readNumber(line, "customBase", 0, mode)});
    }
    const InvoiceCalculationResult result = InvoiceCalculator::calculate(input);
    ordered_json deductions = ordered_json::array();
    // Each result line carries its own input, so the output shows the amount next to the values it
    // came from. Type and basis are written back from the parsed enum values, which makes visible
    // what a missing or unusual text was taken for.
    for (const InvoiceDeductionResult& line : result.deductions) {
        deductions.push_back({{"category", str(line.input.category)},
                              {"label", str(line.input.label)},
                              {"type", str(name(line.input.adjustment.type))},
                              {"value", line.input.adjustment.value},
                              {"basis", str(name(line.input.basis))},
                              {"customBase", line.input.customBase},
                              {"amount", line.amount}});
    }
    return {{"discountAmount", result.discountAmount},   {"deductions", deductions},
            {"deductionsTotal", result.deductionsTotal}, {"approvedCumulative", result.approvedCumulative},
            {"currentNet", result.currentNet},           {"vatAmount", result.vatAmount},
            {"grossAmount", result.grossAmount},         {"skontoAmount", result.skontoAmount},
            {"payableGross", result.payableGross}};
}

// Takes the tax amount from the calculator's own rounding function instead of multiplying here, so
// the output shows the same tax that function gives its other callers. Both options are read
// without a fallback value.
ordered_json vat(const ZarnToolArgs& args)
{
    const double net = probeNumberOption(args, QStringLiteral("net"));
    const double pct = probeNumberOption(args, QStringLiteral("pct"));
    const double amount = InvoiceCalculator::roundedVat(net, pct);
    // The gross is the net plus the already rounded tax, not a second calculation from the
    // percentage, so the three figures add up. The sum is formed in decimals, since plain double
    // addition turns 0.1 + 0.2 into 0.30000000000000004.
    return {{"net", net},
            {"pct", pct},
            {"vat", amount},
            {"gross", (ZarnDecimal::fromDouble(net) + ZarnDecimal::fromDouble(amount)).toDouble()}};
}

// The invoice's events; with `verify` each also with "hashOk" and "linkOk", recomputed from its
// columns (a developer check: the program itself never recomputes the chain).
ordered_json auditOf(const QString& invoiceId, bool verify = false)
{
    // The events are read once, and the findings, the rows and the per-row checks all work on this
    // one list. Reading again in between could mix two states while other writers append.
    const ZarnRows events = CostControllingRepository(ZarnDatabase::instance()).avaInvoiceAudit(invoiceId);
    ordered_json findings = ordered_json::array();
    // The findings are collected whether or not `verify` is set, and chainValid is simply their
    // absence. The flag adds marks to the rows but does not change the verdict.
    for (const QString& finding : CostFixture::auditChainFindings(events))
        findings.push_back(str(finding));
    ordered_json rows = ProbeRows::rowsJson(events);
    if (verify) {
        const QList<CostFixture::AuditCheck> checks = CostFixture::auditChecks(events);
        // The checks are matched to the rows by position, so auditChecks must return them in the
        // order of the events and rowsJson must keep that order too.
        for (qsizetype i = 0; i < checks.size(); ++i) {
            rows[i]["hashOk"] = checks[i].hashOk;
            // The sequence check is folded into linkOk: an event whose link is right but whose
            // sequence check fails is shown as false. For example, linkOk true with sequenceOk
            // false gives "linkOk": false.
            rows[i]["linkOk"] = checks[i].linkOk && checks[i].sequenceOk;
        }
    }
    return {{"invoice", str(invoiceId)},
            {"count", events.size()},
            {"chainValid", findings.empty()},
            {"findings", findings},
            {"events", rows}};
}

// Appends one event through the repository and returns the whole trail with its findings, so the
// caller sees at once whether the chain still holds after the new event.
ordered_json auditAdd(const ZarnToolArgs& args)
{
    const QString invoiceId = invoiceOption(args);
    ordered_json payload = ordered_json::object();
    // Without --payload the event gets an empty object, not null. The text is parsed and checked
    // before the append, so malformed input leaves the trail as it was.
    if (const std::optional<QString> text = args.option(QStringLiteral("payload"))) {
        payload = ZarnJson::parse(*text);
        if (!payload.is_object())
            throw ZarnError(QStringLiteral("--payload muss ein JSON-Objekt sein."));
    }
    CostControllingRepository(ZarnDatabase::instance())
        .appendInvoiceAuditEvent(invoiceId, args.requireOption(QStringLiteral("type")),
                                 args.requireOption(QStringLiteral("description")), payload);
    return auditOf(invoiceId);
}

// Creates a snapshot on its own through the repository's test access, without running an approval,
// cancellation or credit note from here. The type is therefore checked against the three accepted
// words before anything is written.
ordered_json snapshot(const ZarnToolArgs& args)
{
    const QString invoiceId = invoiceOption(args);
    const QString type = args.requireOption(QStringLiteral("type"));
    if (type != u"approval" && type != u"cancellation" && type != u"credit_note")
        throw ZarnError(QStringLiteral("--type ist approval, cancellation oder credit_note, nicht „%1“.").arg(type));
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository repository(database);
    // The creating function expects the executor of an open transaction, so it is called inside
    // one. The lambda hands the new ID out; an exception on the way leaves through transaction()
    // and the code below is not reached.
    const QString id = database.database().transaction([&](ZarnExecutor& tx) {
        return CostControllingRepositoryTestAccess::createInvoiceSnapshot(repository, tx, invoiceId, type);
    });
    // The snapshot is looked up again after the transaction, so the output comes from the stored
    // row and not from values held in memory. If the ID is not in the list, the error at the end
    // is thrown.
    for (const ZarnRow& row : repository.avaInvoiceSnapshots(invoiceId)) {
        if (row.text(QStringLiteral("id")) == id) {
            ordered_json result = ZarnTool::variantJson(QVariantMap(row));
            // The column holds JSON as text. It is parsed into a separate key so that the content
            // appears nested and readable; the raw column stays in the result as well.
            result["snapshot"] = ZarnJson::parse(row.text(QStringLiteral("snapshot_json")));
            return result;
        }
    }
    throw ZarnError(QStringLiteral("Der Snapshot „%1“ wurde nicht gespeichert.").arg(id));
}

// Adds a file as a document version of the invoice and then reads back the current version, all
// versions and the last audit event. This shows the effect of the one call on all three.
ordered_json docAdd(const ZarnToolArgs& args)
{
    const QString invoiceId = invoiceOption(args);
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    const QFileInfo info(path);
    CostControllingRepository repository(ZarnDatabase::instance());
    // The path is made absolute because the command line may give it relative to the working
    // directory, which can differ in a later run. The bare file name goes in separately.
    repository.addAvaInvoiceDocument(info.fileName(), info.absoluteFilePath(), invoiceId);
    const std::optional<ZarnRow> current = repository.avaCurrentInvoiceDocument(invoiceId);
    // "current" becomes JSON null when the repository reports no current document, so the key is
    // present in either case.
    return {{"current", current ? ZarnTool::variantJson(QVariantMap(*current)) : ordered_json()},
            {"documents", ProbeRows::rowsJson(repository.avaInvoiceDocuments(invoiceId))},
            {"lastEvent", auditOf(invoiceId)["events"].back()}};
}

// Lets several writers append to one trail at the same time and then checks the chain. Writer
// errors are collected and returned as data, so the audit result is still shown when some appends
// failed.
ordered_json stressAudit(const ZarnToolArgs& args)
{
    const QString invoiceId = invoiceOption(args);
    const int writers = args.intOption(QStringLiteral("writers")).value_or(2);
    const int each = args.intOption(QStringLiteral("each")).value_or(100);
    // With zero writers or zero rounds nothing would be written, and the untouched chain would
    // look like a passed test.
    if (writers < 1 || each < 1)
        throw ZarnError(QStringLiteral("--writers und --each müssen mindestens 1 sein."));
    CostControllingRepository repository(ZarnDatabase::instance());
    // The size before the run is needed because the invoice usually has events already. With 5
    // events, the defaults of 2 writers and 100 rounds and no failure, the count becomes 205 and
    // "appended" is 205 - 5 = 200.
    const qint64 before = repository.avaInvoiceAudit(invoiceId).size();
    const QStringList failures =
        CostFixture::appendAuditConcurrently(ZarnDatabase::instance(), invoiceId, writers, each);
    const ordered_json audit = auditOf(invoiceId);
    ordered_json failed = ordered_json::array();
    for (const QString& failure : failures)
        failed.push_back(str(failure));
    return {{"invoice", str(invoiceId)},
            {"writers", writers},
            {"each", each},
            {"appended", audit["count"].get<qint64>() - before},
            {"failures", failed},
            {"count", audit["count"]},
            {"chainValid", audit["chainValid"]},
            {"findings", audit["findings"]}};
}

// Creates a project with an active contract and one contract item as material for the other
// actions. The returned contract ID is what `seed invoice` takes as --contract, and the item is
// what `new` takes as --item.
ordered_json seedContract(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    const double total = probeNumberOption(args, QStringLiteral("total"), 100000.0);
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository repository(database);
    // Must come before the lookup below: on a database without the cost structure the query would
    // find no item and the command would stop with the error.
    MasterClassificationService(repository).ensureSeeded();
    const ZarnRows items = repository.classificationRows(1, {}, QStringLiteral("ZARNOVA"));
    if (items.isEmpty())
        throw ZarnError(QStringLiteral("Die ZARNOVA-Kostenstruktur enthält keine Kostenposition."));
    // The first row of the result is taken as the contract's cost item, which is why the list must
    // not be empty at this point.
    const QString item = items.front().text(QStringLiteral("zarn_id"));
    // The project, the contract and its item belong together, so they are created inside one
    // transaction. The executor is unused because the fixture works through the database object it
    // is given.
    return database.database().transaction([&](ZarnExecutor&) -> ordered_json {
        CostFixture fixture(database, projectId);
        fixture.project();
        const CostFixture::Chain chain =
            fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), total);
        // Needs the chain returned by the contract call, so the order of these steps is fixed. The
        // total is passed for both amounts: the single item carries the whole contract sum, by
        // default 100000.
        fixture.contractItem(chain, item, total, total);
        return {{"tender", str(chain.tenderId)},
                {"award", str(chain.awardId)},
                {"contract", str(chain.contractId)},
                {"item", str(item)}};
    });
}

// Creates an invoice for an existing contract. Only the contract ID is required: project, tender
// and award come from the contract's row, so they cannot contradict it on the command line.
ordered_json seedInvoice(const ZarnToolArgs& args)
{
    const QString contractId = args.requireOption(QStringLiteral("contract")).trimmed();
    ZarnDatabase& database = ZarnDatabase::instance();
    // The inner query picks the contract's item with the lowest rowid, which serves as the default
    // item. A contract without items still gives a row, with NULL in that column, so an empty
    // result means only that the contract does not exist.
    const ZarnRows contracts = database.database().rawQuery(
        QStringLiteral("SELECT c.project_id, c.tender_id, c.award_id, (SELECT zarn_id FROM ava_contract_items i "
                       "WHERE i.contract_id = c.id ORDER BY i.rowid LIMIT 1) AS item FROM ava_contracts c "
                       "WHERE c.id = ?"),
        {contractId});
    if (contracts.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt keinen Vertrag mit der Kennung „%1“.").arg(contractId));
    const ZarnRow& contract = contracts.front();
    // An explicit --item wins over the contract's first item. It is not checked here against the
    // items of the contract.
    const QString item = args.option(QStringLiteral("item")).value_or(contract.text(QStringLiteral("item")));
    const QString status = args.option(QStringLiteral("status")).value_or(QStringLiteral("received"));
    // A released invoice is the work of the approval, not material.
    if (InvoiceStatus::isReleased(status))
        throw ZarnError(QStringLiteral("Freigegebene oder bezahlte Rechnungen entstehen über die Freigabe "
                                       "(workflow approve) und den Statuswechsel (invoice status)."));
    const double amount = probeNumberOption(args, QStringLiteral("amount"), 10000.0);
    const double vatPct = probeNumberOption(args, QStringLiteral("vat"), 20.0);
    return database.database().transaction([&](ZarnExecutor& tx) -> ordered_json {
        CostFixture fixture(database, contract.text(QStringLiteral("project_id")));
        // Rebuilds by hand the same chain value that the fixture returns when it creates a
        // contract, since this contract may come from an earlier run.
        const CostFixture::Chain chain{contract.text(QStringLiteral("tender_id")),
                                       contract.text(QStringLiteral("award_id")), contractId};
        const QString id = fixture.reviewedInvoice(chain, status, item, amount, vatPct);
        // Read through the transaction's executor, because the new row is not committed yet. Code
        // and amounts come from the stored row, so the output shows what was saved and not the
        // options. The row was just inserted under this ID, so front() has something to return.
        const ZarnRow row = tx.rawQuery(QStringLiteral("SELECT code, amount, vat_amount, gross_amount FROM "
                                                       "ava_invoices WHERE id = ?"),
                                        {id})
                                .front();
        return {{"invoice", str(id)},
                {"code", str(row.text(QStringLiteral("code")))},
                {"contract", str(contractId)},
                {"status", str(status)},
                {"amount", row.real(QStringLiteral("amount"))},
                {"vat_amount", row.real(QStringLiteral("vat_amount"))},
                {"gross_amount", row.real(QStringLiteral("gross_amount"))}};
    });
}

// A business date of the command line, read as local time.
std::optional<ZarnDateTime> dateOption(const ZarnToolArgs& args, const QString& name)
{
    // A missing option gives an empty result and leaves the default to the caller, while a text
    // that cannot be parsed is an error. A typing mistake is thus not silently replaced by the
    // current time.
    const std::optional<QString> text = args.option(name);
    if (!text)
        return std::nullopt;
    const std::optional<ZarnDateTime> date = ZarnDateTime::parse(*text);
    if (!date)
        throw ZarnError(QStringLiteral("--%1 ist kein Datum: „%2“").arg(name, *text));
    // Only values marked as UTC are converted. In a zone one hour ahead, 23:30 UTC on the last day
    // of a month becomes 00:30 on the first of the next, so the conversion can change the business
    // date.
    return date->isUtc() ? date->toLocal() : *date;
}

// The counterpart of dateOption() for a JSON key, with one difference: an empty string counts as
// no date here, while dateOption() passes it to the parser.
std::optional<ZarnDateTime> jsonDate(const ordered_json& json, const char* key)
{
    const std::optional<QString> text = ZarnJson::readOptString(json, key, ZarnJson::Mode::strict);
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<ZarnDateTime> date = ZarnDateTime::parse(*text);
    if (!date)
        throw ZarnError(QStringLiteral("„%1“ ist kein Datum: „%2“").arg(QLatin1String(key), *text));
    return date->isUtc() ? date->toLocal() : *date;
}

// Treats a missing option and a blank one alike and returns the trimmed text. `what` is inserted
// into the German sentence after the option name, so it has to bring its article, as in "die
// Projekt-ID".
QString requiredText(const ZarnToolArgs& args, const QString& name, const QString& what)
{
    const QString text = args.option(name).value_or(QString()).trimmed();
    if (text.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --%1 %2 angeben.").arg(name, what));
    return text;
}

// Lets only three words through. statusChange() relies on this, because it maps whatever is
// neither invoice nor change to the daywork table.
QString kindOption(const ZarnToolArgs& args)
{
    const QString kind =
        requiredText(args, QStringLiteral("kind"), QStringLiteral("die Art (invoice, change, daywork)"));
    if (kind != u"invoice" && kind != u"change" && kind != u"daywork")
        throw ZarnError(QStringLiteral("--kind ist invoice, change oder daywork, nicht „%1“.").arg(kind));
    return kind;
}

// Deduction maps of a JSON list: the keys of the review form, text or number values.
QList<QVariantMap> deductionMaps(const ordered_json& list)
{
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Abzüge müssen eine JSON-Liste sein."));
    QList<QVariantMap> maps;
    for (const ordered_json& line : list) {
        if (!line.is_object())
            throw ZarnError(QStringLiteral("Jeder Abzug muss ein JSON-Objekt sein."));
        QVariantMap map;
        // Only keys present in the input enter the map, so the receiver can tell a missing field
        // from an empty one. Other keys than the four here and the two below are dropped without a
        // message.
        for (const char* key : {"category", "label", "calc_type", "basis"}) {
            if (const std::optional<QString> text = ZarnJson::readOptString(line, key, ZarnJson::Mode::strict))
                map.insert(QLatin1String(key), *text);
        }
        // These two are stored as numbers and not as texts, so the map's values have two different
        // types depending on the key.
        for (const char* key : {"rate", "custom_base"}) {
            if (const std::optional<double> number = ZarnJson::readOptNumber(line, key, ZarnJson::Mode::strict))
                map.insert(QLatin1String(key), *number);
        }
        maps.append(map);
    }
    return maps;
}

// Fetches the entries of one kind in the project and searches them for the ID. No match gives JSON
// null and not an error, so a caller still gets its answer.
ordered_json entryOf(const QString& projectId, const QString& kind, const QString& id)
{
    for (const ZarnRow& row :
         CostControllingRepository(ZarnDatabase::instance()).avaExecutionEntries(projectId, kind)) {
        if (row.text(QStringLiteral("id")) == id)
            return ZarnTool::variantJson(QVariantMap(row));
    }
    return nullptr;
}

// Creates an invoice, change order or daywork through the repository and returns it as it appears
// in the project's list. An entry missing from that list shows up as null beside the new ID.
ordered_json newEntry(const ZarnToolArgs& args)
{
    const QString kind = kindOption(args);
    const QString projectId = requiredText(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    AvaExecutionEntryOptions options;
    // Stays empty when the option is missing, so the repository can choose the status itself. The
    // number below, in contrast, becomes an empty text.
    options.status = args.option(QStringLiteral("status"));
    options.invoiceNo = args.option(QStringLiteral("no")).value_or(QString());
    options.invoiceDate = dateOption(args, QStringLiteral("date"));
    options.dueDate = dateOption(args, QStringLiteral("due"));
    // Without --vat the rate is 0, unlike `seed invoice`, which assumes 20. An amount of 1000 is
    // therefore handed over with 0 percent tax unless the option is given.
    options.vatPct = probeNumberOption(args, QStringLiteral("vat"), 0.0);
    // The required texts are checked while the arguments are evaluated, and C++ leaves that order
    // open. If several are missing, which one is reported first can differ between compilers;
    // nothing is written in any case.
    const QString id =
        CostControllingRepository(ZarnDatabase::instance())
            .createAvaExecutionEntry(requiredText(args, QStringLiteral("contract"), QStringLiteral("die Vertrags-ID")),
                                     requiredText(args, QStringLiteral("item"), QStringLiteral("die Kostenposition")),
                                     kind, projectId, args.option(QStringLiteral("title")).value_or(QString()),
                                     probeNumberOption(args, QStringLiteral("amount")), options);
    return {{"id", str(id)}, {"entry", entryOf(projectId, kind, id)}};
}

// Changes the status of one entry and then reads its row, so the output shows the stored effect.
// For invoices it adds the payments, the number of snapshots and the last audit event.
ordered_json statusChange(const ZarnToolArgs& args)
{
    const QString kind = kindOption(args);
    const QString id = invoiceOption(args);
    AvaExecutionStatusOptions options;
    // The amount is set only if --paid was given, because a change without an amount is not the
    // same as a payment of 0.
    if (args.option(QStringLiteral("paid")))
        options.paidAmount = probeNumberOption(args, QStringLiteral("paid"));
    options.paymentDate = dateOption(args, QStringLiteral("date"));
    // There are three cases: yes, no and not given. Without the option the field keeps its initial
    // value, so "no" is passed on as an explicit decision.
    if (const std::optional<QString> skonto = args.option(QStringLiteral("skonto"))) {
        if (*skonto != u"yes" && *skonto != u"no")
            throw ZarnError(QStringLiteral("--skonto ist yes oder no, nicht „%1“.").arg(*skonto));
        options.skontoApplied = *skonto == u"yes";
    }
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository repository(database);
    repository.updateAvaExecutionStatus(
        kind, id, requiredText(args, QStringLiteral("to"), QStringLiteral("den Status")), options);
    // A table name cannot be bound as a query parameter, so it is put into the SQL text. It can
    // only be one of these three constants; the ID, which comes from the command line, is bound.
    const QString table = kind == u"invoice"  ? QStringLiteral("ava_invoices")
                          : kind == u"change" ? QStringLiteral("ava_change_orders")
                                              : QStringLiteral("ava_dayworks");
    const ZarnRows rows =
        database.database().rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
    ordered_json result = {
        {"kind", str(kind)},
        {"id", str(id)},
        {"entry", rows.isEmpty() ? ordered_json() : ZarnTool::variantJson(QVariantMap(rows.front()))}};
    // Payments, snapshots and the audit trail are looked up by invoice ID, so these keys are
    // missing from the result for change orders and dayworks.
    if (kind == u"invoice") {
        result["payments"] = ProbeRows::rowsJson(repository.avaInvoicePayments(id));
        result["snapshots"] = repository.avaInvoiceSnapshots(id).size();
        const ordered_json audit = auditOf(id);
        result["lastEvent"] = audit["events"].empty() ? ordered_json() : audit["events"].back();
    }
    return result;
}

// Hands the repository a full set of review values from a JSON file. A key missing from the file
// arrives as its default and not as "unchanged": a file holding only performanceNet passes a tax
// rate of 0 and an empty note.
ordered_json saveAccounting(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    const ordered_json json = ProbeRows::readFile(args.positional(0, QStringLiteral("<values.json>")));
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Eingabe muss ein JSON-Objekt sein."));
    const auto mode = ZarnJson::Mode::strict;
    AvaInvoiceAccounting values;
    values.invoiceNo = ZarnJson::readString(json, "invoiceNo", {}, mode);
    values.invoiceType = ZarnJson::readString(json, "invoiceType", QStringLiteral("Teilrechnung"), mode);
    // Only the invoice date falls back to the current time. The due date and the skonto due date
    // stay empty when they are missing, so no deadline is made up.
    values.invoiceDate = jsonDate(json, "invoiceDate").value_or(ZarnClock::nowLocal());
    values.dueDate = jsonDate(json, "dueDate");
    values.performanceNet = ZarnJson::readNumber(json, "performanceNet", 0, mode);
    values.discountType = ZarnJson::readString(json, "discountType", {}, mode);
    values.discountValue = ZarnJson::readNumber(json, "discountValue", 0, mode);
    values.vatPct = ZarnJson::readNumber(json, "vatPct", 0, mode);
    values.skontoType = ZarnJson::readString(json, "skontoType", {}, mode);
    values.skontoValue = ZarnJson::readNumber(json, "skontoValue", 0, mode);
    values.skontoApplied = ZarnJson::readBool(json, "skontoApplied", false, mode);
    values.skontoDueDate = jsonDate(json, "skontoDueDate");
    values.note = ZarnJson::readString(json, "note", {}, mode);
    // A missing key and an explicit null both leave the list at its initial value. The null test
    // is needed because deductionMaps() throws for everything that is not a list.
    const auto deductions = json.find("deductions");
    if (deductions != json.end() && !deductions->is_null())
        values.deductions = deductionMaps(*deductions);
    CostControllingRepository repository(ZarnDatabase::instance());
    repository.updateAvaInvoiceAccounting(id, values);
    // Read again after the update, so the output contains what the repository stored and derived,
    // not the values of the file.
    ordered_json result = ZarnTool::variantJson(QVariantMap(repository.avaInvoiceAccounting(id).value_or(ZarnRow())));
    const ordered_json audit = auditOf(id);
    result["lastEvent"] = audit["events"].back();
    return result;
}

// Shows the same accounting row that saveAccounting() returns after its update. An unknown ID is
// an error here and not an empty object.
ordered_json showInvoice(const ZarnToolArgs& args)
{
    const std::optional<ZarnRow> row =
        CostControllingRepository(ZarnDatabase::instance()).avaInvoiceAccounting(invoiceOption(args));
    if (!row)
        throw ZarnError(QStringLiteral("Rechnung wurde nicht gefunden."));
    return ZarnTool::variantJson(QVariantMap(*row));
}

// Returns the repository's chain context of one invoice together with the invoices of its
// contract, so the previous net amounts can be compared line by line. An empty context row means
// that the invoice does not exist.
ordered_json chainOf(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    ZarnDatabase& database = ZarnDatabase::instance();
    const ZarnRow context = CostControllingRepository(database).avaInvoiceChainContext(id);
    if (context.isEmpty())
        throw ZarnError(QStringLiteral("Rechnung wurde nicht gefunden."));
    // The inner query turns the invoice into its contract, the outer one lists that contract's
    // invoices. Creation time and ID break ties in the sequence number, so the order is the same
    // in every run. An invoice without a contract gives an empty list, since a comparison with
    // NULL matches no row.
    const ZarnRows invoices = database.database().rawQuery(
        QStringLiteral("SELECT id, code, invoice_sequence, status, performance_net, previous_invoices_net, amount, "
                       "gross_amount, payable_gross, paid_amount FROM ava_invoices WHERE contract_id = "
                       "(SELECT contract_id FROM ava_invoices WHERE id = ?) "
                       "ORDER BY invoice_sequence, created_at, id"),
        {id});
    return {{"context", ZarnTool::variantJson(QVariantMap(context))}, {"invoices", ProbeRows::rowsJson(invoices)}};
}

// Without --set it only lists the project's deduction templates. With it the file is read and
// converted first and then saved, so a malformed file fails before the save; the list returned
// afterwards is read from the database.
ordered_json templates(const ZarnToolArgs& args)
{
    const QString projectId = requiredText(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    CostControllingRepository repository(ZarnDatabase::instance());
    if (const std::optional<QString> file = args.option(QStringLiteral("set")))
        repository.saveAvaInvoiceDeductionTemplates(projectId, deductionMaps(ProbeRows::readFile(*file)));
    return ProbeRows::rowsJson(repository.avaInvoiceDeductionTemplates(projectId));
}

// Reads all columns straight from the table, past the repository's own views of an invoice. An
// unknown ID throws, which stressInvoice() also uses as an existence check.
ordered_json invoiceRowJson(const QString& invoiceId)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), {invoiceId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Rechnung wurde nicht gefunden."));
    return ZarnTool::variantJson(QVariantMap(rows.front()));
}

// Builds the complete audit result and keeps only its last event. The test for an empty list is
// needed because back() on an empty array is undefined; the result is then null.
ordered_json lastEventOf(const QString& invoiceId)
{
    const ordered_json audit = auditOf(invoiceId);
    return audit["events"].empty() ? ordered_json() : audit["events"].back();
}

// Cancels the invoice and then collects the traces: the changed row, a snapshot and the last
// event. A missing reason is passed on as an empty text, so the repository decides whether that is
// acceptable.
ordered_json cancelInvoice(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    CostControllingRepository repository(ZarnDatabase::instance());
    repository.cancelAvaInvoice(id, args.option(QStringLiteral("reason")).value_or(QString()));
    const ZarnRows snapshots = repository.avaInvoiceSnapshots(id);
    // The snapshot shown is the first row in the order the repository delivers, and null if there
    // is none. All three values are read after the cancellation.
    return {{"invoice", invoiceRowJson(id)},
            {"snapshot", snapshots.isEmpty() ? ordered_json() : str(snapshots.front().text(QStringLiteral("id")))},
            {"lastEvent", lastEventOf(id)}};
}

// Creates a credit note for an invoice. The net amount has no fallback, the date falls back to the
// current time, and number and reason are passed on as empty texts when they are missing.
ordered_json creditInvoice(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    CostControllingRepository repository(ZarnDatabase::instance());
    const QString creditId = repository.createAvaInvoiceCreditNote(
        dateOption(args, QStringLiteral("date")).value_or(ZarnClock::nowLocal()),
        args.option(QStringLiteral("no")).value_or(QString()), id,
        args.option(QStringLiteral("reason")).value_or(QString()), probeNumberOption(args, QStringLiteral("net")));
    // Starts as null and is filled only if the new ID is among the invoice's credit notes, so a
    // note that does not show up there is visible as null in the output.
    ordered_json note;
    for (const ZarnRow& row : repository.avaInvoiceCreditNotes(id)) {
        if (row.text(QStringLiteral("id")) == creditId)
            note = ZarnTool::variantJson(QVariantMap(row));
    }
    return {{"creditNote", note}, {"invoice", invoiceRowJson(id)}, {"lastEvent", lastEventOf(id)}};
}

// The correction is an invoice row of its own with its own audit trail. Its events are therefore
// listed in full, while the original contributes only its last event.
ordered_json correctInvoice(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    const QString correction =
        CostControllingRepository(ZarnDatabase::instance())
            .createAvaInvoiceCorrection(id, args.option(QStringLiteral("reason")).value_or(QString()));
    return {{"correction", invoiceRowJson(correction)},
            {"correctionEvents", auditOf(correction)["events"]},
            {"originalLastEvent", lastEventOf(id)}};
}

// Puts the invoice's own paid amount next to the sum of its payment rows without judging them.
// stressInvoice() makes the comparison, because what is expected depends on the status.
ordered_json paymentsOf(const QString& invoiceId)
{
    const ZarnRows payments = CostControllingRepository(ZarnDatabase::instance()).avaInvoicePayments(invoiceId);
    // Added up in decimals so that rounding errors do not pile up: ten payments of 0.10 summed as
    // doubles give 0.9999999999999999 and not 1.
    ZarnDecimal sum;
    for (const ZarnRow& row : payments)
        sum += ZarnDecimal::fromDouble(row.real(QStringLiteral("amount")));
    const ordered_json invoice = invoiceRowJson(invoiceId);
    return {{"invoice", str(invoiceId)},
            {"status", invoice["status"]},
            {"paidAmount", invoice["paid_amount"]},
            {"payableGross", invoice["payable_gross"]},
            {"bookedSum", sum.toDouble()},
            {"payments", ProbeRows::rowsJson(payments)}};
}

// Takes two IDs: --id names the invoice and --payment the booking to be reversed. The payment
// overview is built after the reversal, so the counter booking is already part of its figures.
ordered_json reversePayment(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    const QString counter =
        CostControllingRepository(ZarnDatabase::instance())
            .reverseAvaInvoicePayment(id, args.requireOption(QStringLiteral("payment")),
                                      args.option(QStringLiteral("reason")).value_or(QString()),
                                      dateOption(args, QStringLiteral("date")).value_or(ZarnClock::nowLocal()));
    ordered_json result = paymentsOf(id);
    result["counterBooking"] = str(counter);
    result["lastEvent"] = lastEventOf(id);
    return result;
}

// Mixed writes of two or more writers on one invoice, then the audit chain and the paid amount
// checked against the bookings.
ordered_json stressInvoice(const ZarnToolArgs& args)
{
    const QString id = invoiceOption(args);
    const int writers = args.intOption(QStringLiteral("writers")).value_or(2);
    const int each = args.intOption(QStringLiteral("each")).value_or(150);
    if (writers < 1 || each < 1)
        throw ZarnError(QStringLiteral("--writers und --each müssen mindestens 1 sein."));
    // Called only for its exception: an unknown invoice stops the run here, before any writer
    // starts. The returned row is not used.
    invoiceRowJson(id);
    const CostFixture::MixedWrites writes =
        CostFixture::mixedInvoiceWrites(ZarnDatabase::instance(), id, writers, each);
    ordered_json refusals = ordered_json::object();
    // Refusals are kept apart from failures: they come as a map from a text to a value and are
    // shown as an object, while failures are a plain list of messages.
    for (auto it = writes.refusals.cbegin(); it != writes.refusals.cend(); ++it)
        refusals[it.key().toStdString()] = it.value();
    ordered_json failures = ordered_json::array();
    for (const QString& failure : writes.failures)
        failures.push_back(str(failure));
    const ordered_json audit = auditOf(id);
    const ordered_json payments = paymentsOf(id);
    // For a paid invoice the paid amount is compared with the payable gross, for any other status
    // with the sum of the bookings. Bookings of 300 and 200 on an open invoice mean 500 is
    // expected; once it is paid with a payable gross of 980, 980 is expected whatever the bookings
    // add up to.
    const bool paid = payments["status"] == "paid";
    const double expected = paid ? payments["payableGross"].get<double>() : payments["bookedSum"].get<double>();
    // The result brings both checks together: chainValid for the audit trail and
    // paidMatchesBookings for the money. The latter allows a tolerance of 0.005, half a cent, so a
    // double's representation error does not count as a mismatch.
    return {{"invoice", str(id)},
            {"writers", writers},
            {"each", each},
            {"operations", writes.operations},
            {"refusals", refusals},
            {"failures", failures},
            {"events", audit["count"]},
            {"chainValid", audit["chainValid"]},
            {"findings", audit["findings"]},
            {"status", payments["status"]},
            {"paidAmount", payments["paidAmount"]},
            {"bookedSum", payments["bookedSum"]},
            {"paidMatchesBookings", ZarnDecimal::near(payments["paidAmount"].get<double>(), expected, 0.005)}};
}

// The first word picks the action and the rest is parsed as its options. Every branch returns or
// throws, so the end is reached only by an unknown verb.
ordered_json invoice(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(invoiceVerbs));
    const QString verb = arguments.first();
    const QStringList words = arguments.mid(1);
    // Handled before the common parsing because a second word, contract or invoice, follows the
    // verb. That word is skipped by mid(1), and this branch has an option list of its own;
    // --total, for instance, is known only here.
    if (verb == u"seed") {
        if (words.isEmpty())
            throw ZarnError(QStringLiteral("Es fehlt, was angelegt werden soll: contract oder invoice."));
        const ZarnToolArgs args = ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("total"),
                                                                     QStringLiteral("contract"), QStringLiteral("item"),
                                                                     QStringLiteral("status"), QStringLiteral("amount"),
                                                                     QStringLiteral("vat")});
        if (words.first() == u"contract")
            return seedContract(args);
        if (words.first() == u"invoice")
            return seedInvoice(args);
        throw ZarnError(QStringLiteral("Unbekanntes Material „%1“: contract oder invoice.").arg(words.first()));
    }
    // One option list serves all remaining verbs, so the parser accepts an option that the chosen
    // verb does not read. A new option has to be added here before an action can ask for it.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words,
        {QStringLiteral("net"),         QStringLiteral("pct"),     QStringLiteral("id"),      QStringLiteral("type"),
         QStringLiteral("description"), QStringLiteral("payload"), QStringLiteral("writers"), QStringLiteral("each"),
         QStringLiteral("contract"),    QStringLiteral("item"),    QStringLiteral("kind"),    QStringLiteral("project"),
         QStringLiteral("title"),       QStringLiteral("amount"),  QStringLiteral("status"),  QStringLiteral("no"),
         QStringLiteral("date"),        QStringLiteral("due"),     QStringLiteral("vat"),     QStringLiteral("to"),
         QStringLiteral("paid"),        QStringLiteral("skonto"),  QStringLiteral("set"),     QStringLiteral("reason"),
         QStringLiteral("payment")},
        {QStringLiteral("verify")});
    if (verb == u"calc")
        return calc(args);
    if (verb == u"vat")
        return vat(args);
    if (verb == u"audit-add")
        return auditAdd(args);
    if (verb == u"audit")
        return auditOf(invoiceOption(args), args.flag(QStringLiteral("verify")));
    if (verb == u"cancel")
        return cancelInvoice(args);
    if (verb == u"credit")
        return creditInvoice(args);
    if (verb == u"correct")
        return correctInvoice(args);
    if (verb == u"reverse")
        return reversePayment(args);
    if (verb == u"payments")
        return paymentsOf(invoiceOption(args));
    if (verb == u"stress")
        return stressInvoice(args);
    if (verb == u"snapshot")
        return snapshot(args);
    if (verb == u"doc-add")
        return docAdd(args);
    if (verb == u"protocol-data")
        return ZarnTool::variantJson(QVariantMap(
            CostControllingRepository(ZarnDatabase::instance()).avaInvoiceProtocolData(invoiceOption(args))));
    if (verb == u"stress-audit")
        return stressAudit(args);
    if (verb == u"new")
        return newEntry(args);
    if (verb == u"status")
        return statusChange(args);
    if (verb == u"accounting")
        return saveAccounting(args);
    if (verb == u"show")
        return showInvoice(args);
    if (verb == u"chain")
        return chainOf(args);
    if (verb == u"entries")
        return ProbeRows::rowsJson(
            CostControllingRepository(ZarnDatabase::instance())
                .avaExecutionEntries(requiredText(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID")),
                                     kindOption(args)));
    if (verb == u"templates")
        return templates(args);
    if (verb == u"cashflow")
        return ProbeRows::rowsJson(
            CostControllingRepository(ZarnDatabase::instance())
                .avaInvoiceCashflow(requiredText(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"))));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, invoiceVerbs));
}

} // namespace

// The only function here visible outside the file; everything else sits in the unnamed namespace.
// It registers a single command, "invoice", whose handler picks the action itself, so new actions
// change the usage text below but not the number of commands.
QList<ZarnToolCommand> probeInvoiceCommands()
{
    return {
        {QStringLiteral("invoice"),
         QStringLiteral(
             "invoice calc <input.json> | vat --net <N> --pct <P> | "
             "audit-add --id <I> --type <T> --description <D> [--payload <JSON>] | audit --id <I> [--verify] | "
             "snapshot --id <I> --type approval|cancellation|credit_note | doc-add --id <I> <Datei> | "
             "protocol-data --id <I> | stress-audit --id <I> [--writers <N>] [--each <N>] | "
             "seed contract --project <P> [--total <A>] | "
             "seed invoice --contract <C> [--item <Z>] [--status <S>] [--amount <A>] [--vat <V>] | "
             "new --contract <C> --item <Z> --kind invoice|change|daywork --project <P> --title <T> "
             "--amount <A> [--status <S>] [--no <N>] [--date <D>] [--due <D>] [--vat <V>] | "
             "status --kind <K> --id <I> --to <S> [--paid <A>] [--date <D>] [--skonto yes|no] | "
             "accounting --id <I> <values.json> | show --id <I> | chain --id <I> | "
             "entries --project <P> --kind <K> | templates --project <P> [--set <Datei>] | "
             "cashflow --project <P> | cancel --id <I> --reason <R> | "
             "credit --id <I> --no <N> --date <D> --reason <R> --net <A> | correct --id <I> --reason <R> | "
             "reverse --id <I> --payment <P> --reason <R> --date <D> | payments --id <I> | "
             "stress --id <I> [--writers <N>] [--each <N>]"),
         QStringLiteral(
             "Eingangsrechnungen: Rechnungsprüfung, Umsatzsteuer, Prüfpfad, Snapshots, Belege, "
             "Protokolldaten, Nachträge, Regie, Statuswechsel, Rechnungskette, Cashflow, Storno, Gutschriften, "
             "Korrekturrechnungen und Zahlungsstorno"),
         invoice},
    };
}
