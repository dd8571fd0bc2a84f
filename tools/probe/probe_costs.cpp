// Cost controlling and the cost report: a project's controlling rows as JSON, its cost report as
// PDF, and a small set of cost material to try both on.
#include "probe_clock.h"
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/durable_file.h"
#include "core/reports/cost_report.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/cost_fixture.h"

namespace {

using ZarnJson::str;

// Keeps numbers as JSON numbers and turns the remaining types into text, so a boolean arrives as
// "true" and not as true. Null is tested first, since it would otherwise come out as 0 or as an
// empty text, depending on its type.
ordered_json value(const QVariant& v)
{
    if (v.isNull())
        return nullptr;
    switch (v.typeId()) {
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    default:
        return str(v.toString());
    }
}

// An option made of blanks only passes as present but is empty after trimming, so it is refused
// here as well.
QString projectOption(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    return projectId;
}

// Validates the options before the query runs. The columns are not fixed here: each row
// contributes the keys it holds, in the order in which it hands them over.
ordered_json costRows(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("system"),
                                                              QStringLiteral("search"), QStringLiteral("limit")});
    const QString projectId = projectOption(args);
    requireStoredProject(projectId);
    const QString system = args.option(QStringLiteral("system")).value_or(QStringLiteral("ZARNOVA"));
    bool ok = true;
    const int limit = args.option(QStringLiteral("limit")).value_or(QStringLiteral("5000")).toInt(&ok);
    // toInt() reports failure for text such as "abc" and for values beyond the int range, and a
    // negative number is refused separately. 0 passes and goes to the query as it is.
    if (!ok || limit < 0)
        throw ZarnError(QStringLiteral("--limit ist keine gültige Zeilenzahl."));
    const ControllingRows rows =
        CostControllingRepository(ZarnDatabase::instance())
            .controllingRows(limit, projectId, system, args.option(QStringLiteral("search")).value_or(QString()));
    ordered_json list = ordered_json::array();
    for (const ControllingRow& row : rows) {
        ordered_json item = ordered_json::object();
        row.forEachValue([&](const QString& key, const QVariant& cell) { item[key.toStdString()] = value(cell); });
        list.push_back(item);
    }
    return {{"project", str(projectId)}, {"system", str(system)}, {"count", rows.size()}, {"rows", list}};
}

// Loads the project and its report data, builds the PDF in memory, writes it, and then opens the
// written file again to describe it.
ordered_json costReport(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("now")});
    // Has to stand before the time is read below, and the variable keeps the result alive until
    // the command returns.
    const auto clock = fixedClock(args);
    const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
    const QString projectId = projectOption(args);
    const ZarnRow project = storedProjectRow(projectId);
    const CostReportData data = CostReportData::load(projectId);
    const QString currency = project.text(QStringLiteral("currency")).trimmed();
    // Read once and used for both the report's content and its file name, so the two cannot fall
    // on different days around midnight.
    const ZarnDateTime now = ZarnClock::nowLocal();
    const QString number = project.text(QStringLiteral("number"));
    // The currency was trimmed, so a blank one counts as missing and gives way to the euro sign.
    const QByteArray bytes =
        CostReportPdf::build(CurrentUser::load(), now, currency.isEmpty() ? QStringLiteral("€") : currency, data,
                             project.text(QStringLiteral("location")), project.text(QStringLiteral("name")), number);
    QString error;
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    // The page count comes from the file on disk, not from the bytes in memory. If the file cannot
    // be opened the count is 0, and the command still reports its result.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
    // "file" is the path given by the caller, "fileName" the name the report would choose for
    // itself; the two need not agree.
    return {{"file", str(out)},
            {"fileName", str(CostReportPdf::fileName(number, now) + QStringLiteral(".pdf"))},
            {"bytes", bytes.size()},
            {"pages", pdf ? pdf->pageCount() : 0},
            {"system", str(data.system)},
            {"rows", data.rows.size()},
            {"changes", data.changes.size()},
            {"invoices", data.invoices.size()}};
}

} // namespace

// The material of "seed cost": budgets on the first two cost positions, a contract item, a
// submitted and a rejected change order, an approved invoice with a credit note and a
// cancelled one.
ordered_json seedCost(const QString& projectId)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository repository(database);
    // Comes before the query below, which needs at least two classification rows to choose from.
    MasterClassificationService(repository).ensureSeeded();
    const ZarnRows items = repository.classificationRows(2, {}, QStringLiteral("ZARNOVA"));
    // Checked ahead of the transaction, so none of the project's material is written when the
    // positions are lacking.
    if (items.size() < 2)
        throw ZarnError(QStringLiteral("Die ZARNOVA-Kostenstruktur enthält keine zwei Kostenpositionen."));
    const QString first = items[0].text(QStringLiteral("zarn_id"));
    const QString second = items[1].text(QStringLiteral("zarn_id"));
    // One transaction holds the whole set, since the pieces build on each other: the contract's
    // chain is needed by the item, the change orders and the invoices, and the credit note needs
    // its invoice.
    database.database().transaction([&](ZarnExecutor&) {
        CostFixture fixture(database, projectId);
        fixture.kept(first, {{QStringLiteral("budget"), 120000.0}});
        fixture.kept(second, {{QStringLiteral("budget"), 80000.0}});
        const CostFixture::Chain chain = fixture.contract();
        // The first position has a budget of 120000 against an item of 110000, which leaves 10000.
        // The submitted change order of 8500 still fits in, as 118500 stays below the budget.
        fixture.contractItem(chain, first, 110000, 110000);
        fixture.changeOrder(chain, QStringLiteral("submitted"), first, 8500,
                            QStringLiteral("Zusätzliche Wasserhaltung"));
        fixture.changeOrder(chain, QStringLiteral("rejected"), second, 4200, QStringLiteral("Mehrmengen Aushub"));
        // The returned value ties the credit note to this invoice. Net and gross differ by 20
        // percent: 40000 × 1.2 = 48000. The credit note keeps the same ratio with 1000 and 1200,
        // so change these amounts together.
        const QString approved = fixture.invoice(chain, QStringLiteral("approved"), first, 40000,
                                                 {{QStringLiteral("invoice_no"), QStringLiteral("R-2026-014")},
                                                  {QStringLiteral("approved_net"), 40000.0},
                                                  {QStringLiteral("gross_amount"), 48000.0},
                                                  {QStringLiteral("payable_gross"), 48000.0}});
        fixture.creditNote(approved, QStringLiteral("approved"), 1000, 1200);
        // Carries just its number and none of the approved or payable amounts of the invoice
        // above.
        fixture.invoice(chain, QStringLiteral("cancelled"), first, 15000,
                        {{QStringLiteral("invoice_no"), QStringLiteral("R-2026-009")}});
    });
    // Returns the two chosen positions, so that a caller can address them without repeating the
    // query. The inner braces hold two texts and therefore form an array.
    return {{"project", str(projectId)}, {"positions", {str(first), str(second)}}};
}

QList<ZarnToolCommand> probeCostCommands()
{
    return {
        {QStringLiteral("cost-rows"),
         QStringLiteral("cost-rows --project <ID> [--system ZARNOVA|DIN|OENORM|BKP] [--search <Text>] [--limit <N>]"),
         QStringLiteral("die Controlling-Zeilen des Projekts als JSON"), costRows},
        {QStringLiteral("cost-report"), QStringLiteral("cost-report --project <ID> [--now <Zeit>] <out.pdf>"),
         QStringLiteral("den Kostenbericht des Projekts als PDF schreiben"), costReport},
    };
}
