// The invoice review editor without its window: what it shows, typed into, saved.
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/invoice_editor_state.h"
#include "core/data/controlling/invoice_editor_store.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a tone is added. Until it gets a case, such a tone would be printed as "plain", because
// control falls through to the final return.
const char* toneName(InvoiceSummaryLine::Tone tone)
{
    switch (tone) {
    case InvoiceSummaryLine::Tone::orange:
        return "orange";
    case InvoiceSummaryLine::Tone::red:
        return "red";
    case InvoiceSummaryLine::Tone::green:
        return "green";
    case InvoiceSummaryLine::Tone::blue:
        return "blue";
    case InvoiceSummaryLine::Tone::plain:
        break;
    }
    return "plain";
}

// The keys of an entry depend on the line: label, amount and tone are written for each line that
// is kept, while text, strong and notice appear only when they apply. A reader has to treat a
// missing strong or notice as false.
ordered_json linesJson(const QList<InvoiceSummaryLine>& lines)
{
    ordered_json list = ordered_json::array();
    for (const InvoiceSummaryLine& line : lines) {
        // Separator lines are dropped, so a position in the JSON array can be lower than the
        // position of the same line in the editor's list.
        if (line.kind == InvoiceSummaryLine::Kind::rule)
            continue;
        ordered_json entry = {{"label", str(line.label)}};
        // A line without an amount gets an explicit null and no text, which keeps it apart from an
        // amount of 0, printed as a number together with its formatted money text.
        entry["amount"] = line.amount ? ordered_json(*line.amount) : ordered_json();
        if (line.amount)
            entry["text"] = str(ZarnFormat::money(*line.amount));
        entry["tone"] = toneName(line.tone);
        if (line.strong)
            entry["strong"] = true;
        if (line.kind == InvoiceSummaryLine::Kind::notice)
            entry["notice"] = true;
        list.push_back(entry);
    }
    return list;
}

// Works on a const state and touches no database, so it shows the editor as it stands at the
// moment of the call, whether or not anything is saved afterwards.
ordered_json stateJson(const InvoiceEditorState& state)
{
    ordered_json fields = ordered_json::object();
    for (const auto& [key, text] : state.fields())
        fields[key.toStdString()] = str(text);
    // The amounts are asked for by index and keep the order of the deductions, so entry 0 belongs
    // to the first deduction, including rows added through --add.
    ordered_json amounts = ordered_json::array();
    for (int i = 0; i < state.deductions().size(); ++i)
        amounts.push_back(state.deductionAmount(i));
    ordered_json buttons = ordered_json::array();
    for (const QString& button : state.buttons())
        buttons.push_back(str(button));
    const std::optional<QString> notice = state.overBillingNotice();
    return {{"invoice", str(state.invoiceId())},
            {"status", str(state.status())},
            {"readOnly", state.readOnly()},
            {"contract", {{"heading", str(state.contractHeading())}, {"lines", linesJson(state.contractLines())}}},
            {"fields", fields},
            {"deductionAmounts", amounts},
            {"summary", linesJson(state.summary())},
            {"overBilling", notice ? ordered_json(str(*notice)) : ordered_json()},
            {"buttons", buttons}};
}

// The stored figures after a save: the invoice's row, its deduction rows, its last event and the
// project's templates.
ordered_json storedJson(const QString& invoiceId, const QString& projectId)
{
    // The figures are read back from the database instead of being taken from the editor state, so
    // the output shows what the save really left behind. The invoice row has to exist, since
    // front() on an empty result is undefined; invoiceEditor meets this by passing an id that
    // probeInvoiceId has just found in the same table.
    ZarnConnection& db = ZarnDatabase::instance().database();
    const ZarnRow row =
        db.rawQuery(QStringLiteral("SELECT invoice_no, invoice_type, vat_pct, approved_net, "
                                   "gross_amount, payable_gross, amount FROM ava_invoices WHERE id = ?"),
                    {invoiceId})
            .front();
    ordered_json deductions = ordered_json::array();
    for (const ZarnRow& d : db.rawQuery(QStringLiteral("SELECT id, label, amount FROM ava_invoice_deductions WHERE "
                                                       "invoice_id = ? ORDER BY sort_order"),
                                        {invoiceId}))
        deductions.push_back(
            {{"id", str(d.text("id"))}, {"label", str(d.text("label"))}, {"amount", d.real(QStringLiteral("amount"))}});
    CostControllingRepository costs(ZarnDatabase::instance());
    // An invoice without events yields a null lastEvent; the emptiness test below must stay ahead
    // of back(), which needs at least one row.
    const ZarnRows audit = costs.avaInvoiceAudit(invoiceId);
    ordered_json templates = ordered_json::array();
    for (const ZarnRow& t : costs.avaInvoiceDeductionTemplates(projectId))
        templates.push_back(str(t.text(QStringLiteral("label"))));
    return {{"invoice_no", str(row.text("invoice_no"))},
            {"invoice_type", str(row.text("invoice_type"))},
            {"vat_pct", row.real(QStringLiteral("vat_pct"))},
            {"approved_net", row.real(QStringLiteral("approved_net"))},
            {"gross_amount", row.real(QStringLiteral("gross_amount"))},
            {"payable_gross", row.real(QStringLiteral("payable_gross"))},
            {"deductions", deductions},
            {"lastEvent", audit.isEmpty() ? ordered_json()
                                          : ordered_json({{"type", str(audit.back().text("event_type"))},
                                                          {"description", str(audit.back().text("description"))}})},
            {"templates", templates}};
}

ordered_json invoiceEditor(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("invoice"), QStringLiteral("type"), QStringLiteral("add")},
        {QStringLiteral("save")});
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    // The code is kept only for the error message below; the lookup itself is done by
    // probeInvoiceId, which reads the options again.
    const QString code = args.option(QStringLiteral("invoice")).value_or(QString());
    const QString id = probeInvoiceId(args);
    InvoiceEditorStore store(ZarnDatabase::instance());
    // An empty result stops the command here, before a state exists that could be shown or saved.
    const std::optional<InvoiceEditorSource> source = store.read(id, project);
    if (!source)
        throw ZarnError(QStringLiteral("Die Rechnung „%1“ hat keinen Auftrag; der Prüfdialog öffnet nicht.").arg(code));
    InvoiceEditorState state = InvoiceEditorState::open(*source, ZarnClock::nowLocal());
    // The rows first, so that a --type can reach the fields of an added row.
    for (const QString& category : args.options(QStringLiteral("add")))
        state.addDeduction(category);
    for (const QString& typed : args.options(QStringLiteral("type"))) {
        // Only the first equals sign separates, so "note=a=b" sets the key "note" to "a=b", and
        // "note=" sets it to an empty text. Without a sign indexOf gives -1 and with an empty key
        // it gives 0, so both are refused.
        const qsizetype equals = typed.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw ZarnError(QStringLiteral("--type erwartet Schlüssel=Text, nicht „%1“.").arg(typed));
        state.set(typed.left(equals), typed.mid(equals + 1));
    }
    // Taken after the additions and typed texts but before the save, so these parts describe the
    // edited state; the stored figures follow separately under "saved".
    ordered_json result = stateJson(state);
    if (args.flag(QStringLiteral("save"))) {
        // A locked invoice can still be displayed; only the combination with --save is an error,
        // and then the result built above is not returned.
        if (state.readOnly())
            throw ZarnError(QStringLiteral("Die Rechnung ist revisionssicher gesperrt; es gibt nichts zu speichern."));
        store.save(project, state.saveArguments());
        result["saved"] = storedJson(id, project);
    }
    return result;
}

} // namespace

QList<ZarnToolCommand> probeInvoiceEditorCommands()
{
    return {
        {QStringLiteral("invoice-editor"),
         QStringLiteral("invoice-editor --project <P> --invoice <RE-…> [--add <Kategorie> …] "
                        "[--type <Schlüssel>=<Text> …] [--save]"),
         QStringLiteral("Rechnung prüfen & abrechnen ohne Fenster: Felder nach Schlüssel, Abrechnungsübersicht, "
                        "Schaltflächen, Sperre; --add vor --type, --save speichert wie der Dialog"),
         invoiceEditor},
    };
}

// The code is looked up together with the project, so an equal code in another project does not
// match. A null id counts as not found and throws, which lets callers use the returned id without
// checking it.
QString probeInvoiceId(const ZarnToolArgs& args)
{
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString code = probeTextOption(args, QStringLiteral("invoice"), QStringLiteral("die Rechnungsnummer"));
    const QVariant id = ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT id FROM ava_invoices WHERE project_id = ? AND code = ?"), {project, code});
    if (id.isNull())
        throw ZarnError(QStringLiteral("Im Projekt gibt es keine Rechnung „%1“.").arg(code));
    return id.toString();
}
