// The cost estimate: the calculator on a JSON estimate, the cost group tables and code operations,
// the estimate store with its lines, benchmark libraries and the transfer into the budget.
#include "probe_clock.h"
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/estimate/benchmark_import_state.h"
#include "core/estimate/benchmark_parser.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/estimate/gaeb_cost_reader.h"
#include "core/files/exchange_file.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/reports/cost_estimate_pdf.h"
#include "core/util/zarn_error.h"
#include "costs/estimate/cost_estimate_panel_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

using ZarnJson::str;

// The list serves only the two error texts in estimate(), for a missing and for an unknown action.
// The dispatch there is its own chain of comparisons and the usage text at the end of the file is
// a third copy, so a new verb has to be entered in all three places.
const QString estimateVerbs =
    QStringLiteral("calc, catalog, code, create, lines, add-line, refresh, import-library, libraries, "
                   "delete-library, benchmarks, apply-benchmark, mapping, apply-budget, parse-benchmarks, gaeb, pdf, "
                   "gaeb-import, transfer");

// The columns are not named here: each row's keys become the member names, so the output follows
// the SELECT list of whichever query delivered the rows.
ordered_json estimateProbeRows(const ZarnRows& rows)
{
    // Started explicitly as an array, because a default-constructed JSON value is null and an
    // empty result would then print as null instead of [].
    ordered_json list = ordered_json::array();
    for (const ZarnRow& row : rows) {
        ordered_json object = ordered_json::object();
        for (auto it = row.begin(); it != row.end(); ++it)
            object[it.key().toStdString()] = ZarnJson::fromCell(it.value());
        list.push_back(object);
    }
    return list;
}

// A JSON object's members as a row map: numbers, texts, booleans and null.
QVariantMap rowOf(const ordered_json& object)
{
    QVariantMap row;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const ordered_json& v = it.value();
        // Stays an invalid QVariant for a JSON null, and the key is inserted all the same, so the
        // row carries the column without a value. Arrays and objects match no branch before the
        // last and throw with the member's name.
        QVariant value;
        // Must be asked before is_number(), which is true for integers as well: 3 becomes a
        // qint64, 3.5 falls through to double.
        if (v.is_number_integer())
            value = v.get<qint64>();
        else if (v.is_number())
            value = v.get<double>();
        else if (v.is_string())
            value = ZarnJson::toQString(v.get<std::string>());
        else if (v.is_boolean())
            value = v.get<bool>();
        else if (!v.is_null())
            throw ZarnError(
                QStringLiteral("„%1“ muss eine Zahl, ein Text oder null sein.").arg(QString::fromStdString(it.key())));
        row.insert(QString::fromStdString(it.key()), value);
    }
    return row;
}

// Accepts only an object at the top level, so callers can read members by name without checking
// the kind themselves. An unreadable file and unusable content get separate messages.
ordered_json readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
    const std::optional<ordered_json> json = ZarnJson::tryParse(file.readAll());
    if (!json || !json->is_object())
        throw ZarnError(QStringLiteral("Die Datei „%1“ enthält kein JSON-Objekt.").arg(path));
    return *json;
}

// Keeps "not given" apart from "not a number": a missing option is nullopt and may take a default
// at the call, while a malformed one throws and never silently turns into that default.
std::optional<double> numberOption(const ZarnToolArgs& args, const QString& name)
{
    const std::optional<QString> text = args.option(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 muss eine Zahl sein: „%2“").arg(name, *text));
    return value;
}

QString requireId(const ZarnToolArgs& args, const QString& name, const QString& what)
{
    // A missing option, an empty one and one of blanks only all end up empty here and are refused
    // alike. Blanks around an id are dropped before it reaches a query.
    const QString id = args.option(name).value_or(QString()).trimmed();
    if (id.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --%1 %2 angeben.").arg(name, what));
    return id;
}

// --system by its stored code; an unknown code is an error here, not DIN 276.
CostSystem systemOption(const ZarnToolArgs& args)
{
    // Without the option DIN276 applies. A given code is compared exactly, including case, so
    // "din276" is an error rather than a match.
    const QString code = args.option(QStringLiteral("system")).value_or(QStringLiteral("DIN276"));
    for (CostSystem system : CostSystemInfo::all()) {
        if (CostSystemInfo::code(system) == code)
            return system;
    }
    throw ZarnError(QStringLiteral("Unbekanntes Kostensystem „%1“: DIN276, OENORM_B1801 oder EBKP_H.").arg(code));
}

// Fetches a record by its id or throws, with the id filled into the %1 of the message. Callers may
// therefore use the row without a check, and addLine calls it for the throw alone.
ZarnRow singleRow(const QString& sql, const QString& id, const QString& missing)
{
    // The id is bound to the query's single placeholder and never pasted into the SQL, so every
    // statement passed in needs exactly one "?".
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(sql, {id});
    if (rows.isEmpty())
        throw ZarnError(missing.arg(id));
    return rows.front();
}

ordered_json lineJson(const CostLine& line)
{
    // Quantity and unit price are optional and go out as null when absent, so a line without a
    // price stays distinguishable from one priced at 0.
    return {{"id", str(line.id)},        {"code", str(line.code)},
            {"title", str(line.title)},  {"quantity", ZarnJson::orNull(line.quantity)},
            {"unit", str(line.unit)},    {"unitPrice", ZarnJson::orNull(line.unitPrice)},
            {"source", str(line.source)}};
}

ordered_json linesJson(const QList<CostLine>& lines)
{
    ordered_json list = ordered_json::array();
    for (const CostLine& line : lines)
        list.push_back(lineJson(line));
    return list;
}

ordered_json estimateJson(const CostEstimate& estimate)
{
    ordered_json object = ordered_json::object();
    // The values come from the object's own row form, not from a fresh query. The key list below
    // fixes which columns appear and in what order, since ordered_json keeps the order of
    // insertion.
    const QVariantMap row = estimate.toRow();
    for (const char* key : {"id", "project_id", "title", "system", "stage", "bgf", "bri", "nuf", "region_factor",
                            "index_factor", "fx_rate", "currency", "vat_pct", "risk_pct", "note"})
        object[key] = ZarnJson::fromCell(row.value(QLatin1String(key)));
    return object;
}

// Works on the file alone and never opens the store. The estimate passes through the same fromRow
// as a stored one, so its members in the file carry the column names of a database row.
ordered_json calc(const ZarnToolArgs& args)
{
    const ordered_json input = readJsonFile(args.positional(0, QStringLiteral("<input.json>")));
    const auto mode = ZarnJson::Mode::strict;
    const CostEstimate estimate = CostEstimate::fromRow(rowOf(ZarnJson::readObject(input, "estimate", mode)));
    QList<CostLine> lines;
    for (const ordered_json& line : ZarnJson::readArray(input, "lines", mode)) {
        if (!line.is_object())
            throw ZarnError(QStringLiteral("Jede Kostenzeile muss ein JSON-Objekt sein."));
        // The braces fill a CostLine by position: id, code, title, quantity, unit, unit price,
        // source. Several neighbours are texts, so two of them swapped would still compile and put
        // values in the wrong field.
        lines.append({ZarnJson::readText(line, "id", {}, mode), ZarnJson::readText(line, "code", {}, mode),
                      ZarnJson::readText(line, "title", {}, mode), ZarnJson::readOptNumber(line, "quantity", mode),
                      ZarnJson::readText(line, "unit", {}, mode), ZarnJson::readOptNumber(line, "unitPrice", mode),
                      ZarnJson::readText(line, "source", {}, mode)});
    }
    const CostResult result = CostCalculator::calculate(estimate, lines);
    ordered_json groups = ordered_json::array();
    // Keyed by line id and filled while walking the groups, so it covers the lines that the
    // calculator placed in a group. Lines that share an id share one entry, which is why the input
    // needs distinct ids.
    ordered_json lineTotals = ordered_json::object();
    for (const CostGroupTotal& group : result.groups) {
        groups.push_back({{"code", str(group.code)},
                          {"title", str(group.title)},
                          {"total", group.total},
                          {"lines", linesJson(group.lines)}});
        for (const CostLine& line : group.lines)
            lineTotals[line.id.toStdString()] = result.lineTotals.value(line.id);
    }
    // The totals are asked from the result one by one and not added up here, so the output shows
    // the calculator's own figures. The value per BGF is optional and becomes null when the
    // calculator gives none.
    return {{"groups", groups},
            {"lineTotals", lineTotals},
            {"net", result.net()},
            {"risk", result.risk()},
            {"netWithRisk", result.netWithRisk()},
            {"vat", result.vat()},
            {"gross", result.gross()},
            {"building", result.building()},
            {"buildingPerBgf", ZarnJson::orNull(result.buildingPerBgf())}};
}

ordered_json catalog(const ZarnToolArgs& args)
{
    const CostSystem system = systemOption(args);
    ordered_json groups = ordered_json::array();
    for (const CostGroup& group : CostCatalog::groups(system))
        groups.push_back({{"code", str(group.code.toString())}, {"title", str(group.title.toString())}});
    // Only the codes are listed for the starter set, while the groups above carry code and title.
    ordered_json starter = ordered_json::array();
    for (const CostGroup& group : CostCatalog::starter(system))
        starter.push_back(str(group.code.toString()));
    return {{"system", str(CostSystemInfo::code(system))},
            {"short", str(CostSystemInfo::shortName(system))},
            {"label", str(CostSystemInfo::label(system))},
            {"groupWord", str(CostSystemInfo::groupWord(system))},
            {"count", groups.size()},
            {"groups", groups},
            {"starter", starter}};
}

ordered_json code(const ZarnToolArgs& args)
{
    const CostSystem system = systemOption(args);
    // The remaining words are joined with single blanks, so a text typed without quotes, such as
    // "330 Wand", reaches normalize as one string. Everything below works on the normalized code;
    // "valid" therefore judges that and not the raw input.
    const QString normalized = CostCatalog::normalize(system, args.positional().join(QLatin1Char(' ')));
    ordered_json chain = ordered_json::array();
    // The chain comes from the repository class through a static call, so this action needs no
    // store and no database.
    for (const QString& c : CostEstimateRepository::codeChain(system, normalized))
        chain.push_back(str(c));
    return {{"normalize", str(normalized)},
            {"top", str(CostCatalog::top(system, normalized))},
            {"second", str(CostCatalog::second(system, normalized))},
            {"chain", chain},
            {"valid", CostCatalog::isValidCode(system, normalized)}};
}

CostEstimateRepository store()
{
    // Makes a new repository on the one shared database instance at each call. Functions that
    // write and then read back keep one in a local variable instead of calling this twice.
    return CostEstimateRepository(ZarnDatabase::instance());
}

ordered_json create(const ZarnToolArgs& args)
{
    // Begins with the defaults that NewEstimate itself brings. Stage and VAT fall back to those
    // values when their option is missing, so the probe holds no second copy of them to keep in
    // step.
    CostEstimateRepository::NewEstimate options;
    options.basis.bgf = numberOption(args, QStringLiteral("bgf"));
    options.stage = args.option(QStringLiteral("stage")).value_or(options.stage);
    options.vatPct = numberOption(args, QStringLiteral("vat")).value_or(options.vatPct);
    // Starter lines are the normal case here and have to be switched off with --no-starter.
    options.withStarter = !args.flag(QStringLiteral("no-starter"));
    const QString projectId = requireId(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    CostEstimateRepository repository = store();
    CostEstimate estimate;
    try {
        estimate = repository.createEstimate(args.option(QStringLiteral("currency")).value_or(QStringLiteral("EUR")),
                                             projectId, systemOption(args),
                                             args.option(QStringLiteral("title")).value_or(QString()), options);
    } catch (const ZarnSqlError&) {
        // The store passes SQLite's foreign-key message on; the probe names the missing project.
        requireStoredProject(projectId);
        // Reached only if requireStoredProject returned, that is, if the error had another cause
        // than the missing project. The bare throw passes on the original exception unchanged.
        throw;
    }
    // The lines are read back from the store, so any starter lines appear as they were saved.
    return {{"estimate", estimateJson(estimate)}, {"lines", linesJson(repository.lines(estimate.id))}};
}

ordered_json linesOf(const ZarnToolArgs& args)
{
    const QString estimateId = requireId(args, QStringLiteral("estimate"), QStringLiteral("die Kostenermittlung"));
    return {{"estimate", str(estimateId)}, {"lines", linesJson(store().lines(estimateId))}};
}

ordered_json addLine(const ZarnToolArgs& args)
{
    const QString estimateId = requireId(args, QStringLiteral("estimate"), QStringLiteral("die Kostenermittlung"));
    // The row itself is not used. The lookup turns an unknown estimate into a message that names
    // the id before the store is asked to insert anything.
    singleRow(QStringLiteral("SELECT id FROM cost_estimates WHERE id = ?"), estimateId,
              QStringLiteral("Es gibt keine Kostenermittlung mit der Kennung „%1“."));
    // Only the code is compulsory. Quantity and price stay nullopt when not given, so the store
    // receives "unknown" and not 0; the last braces bundle the price with its source.
    const QString id = store().addLine(
        estimateId, args.requireOption(QStringLiteral("code")), numberOption(args, QStringLiteral("qty")),
        args.option(QStringLiteral("title")).value_or(QString()),
        args.option(QStringLiteral("unit")).value_or(QString()),
        {numberOption(args, QStringLiteral("price")), args.option(QStringLiteral("source")).value_or(QString())});
    return {{"id", str(id)}};
}

ordered_json refresh(const ZarnToolArgs& args)
{
    const QString estimateId = requireId(args, QStringLiteral("estimate"), QStringLiteral("die Kostenermittlung"));
    // The basis is built from the options of this call alone, by position: BGF, BRI, NUF. Values
    // saved with the estimate are not read here, and an option left out is passed on as nullopt.
    const CostBasis basis{numberOption(args, QStringLiteral("bgf")), numberOption(args, QStringLiteral("bri")),
                          numberOption(args, QStringLiteral("nuf"))};
    CostEstimateRepository repository = store();
    const int changed = repository.refreshQuantities(estimateId, basis);
    // The lines are fetched after the refresh, so the list already shows the new quantities next
    // to the number of changed lines that the store reports.
    return {{"changed", changed}, {"lines", linesJson(repository.lines(estimateId))}};
}

ordered_json importLibrary(const ZarnToolArgs& args)
{
    const ordered_json input = readJsonFile(args.positional(0, QStringLiteral("<library.json>")));
    const auto mode = ZarnJson::Mode::strict;
    BenchmarkLibraryInfo info;
    info.title = ZarnJson::readText(input, "title", {}, mode);
    info.source = ZarnJson::readText(input, "source", {}, mode);
    // Has to be set before the loop, because the codes of the benchmarks are normalized for this
    // system. It goes through CostSystemInfo::parse and not through the strict check used for
    // --system.
    info.system = CostSystemInfo::parse(ZarnJson::readText(input, "system", {}, mode));
    info.buildingType = ZarnJson::readText(input, "buildingType", {}, mode);
    info.priceDate = ZarnJson::readText(input, "priceDate", {}, mode);
    info.currency = ZarnJson::readText(input, "currency", QStringLiteral("EUR"), mode);
    info.vatIncludedPct = ZarnJson::readNumber(input, "vatIncludedPct", 0, mode);
    info.fileName = ZarnJson::readText(input, "fileName", {}, mode);
    QList<CostBenchmark> benchmarks;
    // All entries are read and checked before the store is called, so a malformed one throws while
    // nothing has been imported yet.
    for (const ordered_json& item : ZarnJson::readArray(input, "benchmarks", mode)) {
        if (!item.is_object())
            throw ZarnError(QStringLiteral("Jeder Kennwert muss ein JSON-Objekt sein."));
        CostBenchmark benchmark;
        benchmark.code = CostCatalog::normalize(info.system, ZarnJson::readText(item, "code", {}, mode));
        benchmark.title = ZarnJson::readText(item, "title", {}, mode);
        benchmark.unit = ZarnJson::readText(item, "unit", {}, mode);
        benchmark.low = ZarnJson::readOptNumber(item, "low", mode);
        benchmark.mid = ZarnJson::readOptNumber(item, "mid", mode);
        benchmark.high = ZarnJson::readOptNumber(item, "high", mode);
        benchmarks.append(benchmark);
    }
    const QString id = store().importLibrary(info, benchmarks);
    // The system is written from the parsed value, which lets the caller see how the text in the
    // file was understood. The count is the number of entries handed over, not a figure reported
    // by the store.
    return {{"id", str(id)}, {"system", str(CostSystemInfo::code(info.system))}, {"count", benchmarks.size()}};
}

ordered_json benchmarkJson(const CostBenchmark& b)
{
    // Shared by stored benchmarks and by those just parsed from a file, so both actions can be
    // compared field by field.
    return {{"id", str(b.id)},
            {"source", str(b.source)},
            {"code", str(b.code)},
            {"title", str(b.title)},
            {"unit", str(b.unit)},
            {"low", ZarnJson::orNull(b.low)},
            {"mid", ZarnJson::orNull(b.mid)},
            {"high", ZarnJson::orNull(b.high)},
            {"buildingType", str(b.buildingType)},
            {"priceDate", str(b.priceDate)},
            {"currency", str(b.currency)},
            {"vatIncludedPct", b.vatIncludedPct}};
}

ordered_json benchmarks(const ZarnToolArgs& args)
{
    // Code and library stay optional, so a missing filter is nullopt and differs from an empty
    // text. The search text has no such distinction and is simply empty when not given.
    const QList<CostBenchmark> found =
        store().benchmarks(systemOption(args), {.code = args.option(QStringLiteral("code")),
                                                .libraryId = args.option(QStringLiteral("library")),
                                                .search = args.option(QStringLiteral("search")).value_or(QString())});
    ordered_json list = ordered_json::array();
    for (const CostBenchmark& b : found)
        list.push_back(benchmarkJson(b));
    return {{"count", list.size()}, {"benchmarks", list}};
}

// Goes from two ids to the objects the store wants: a line with its estimate's basis, and a
// benchmark. Both ids are confirmed first, so nothing is written when one of them is wrong.
ordered_json applyBenchmark(const ZarnToolArgs& args)
{
    const QString lineId = requireId(args, QStringLiteral("line"), QStringLiteral("die Kostenzeile"));
    const QString benchmarkId = requireId(args, QStringLiteral("benchmark"), QStringLiteral("den Kennwert"));
    // Without --level the middle value is used. The text is handed to the store as given and is
    // not checked here.
    const QString level = args.option(QStringLiteral("level")).value_or(QStringLiteral("mid"));
    // The join puts the estimate's BGF, BRI and NUF beside the line's columns, so one row can feed
    // both CostLine::fromRow and the basis further down.
    const ZarnRow lineRow = singleRow(QStringLiteral("SELECT l.*, e.bgf, e.bri, e.nuf FROM cost_estimate_lines l "
                                                     "JOIN cost_estimates e ON e.id = l.estimate_id WHERE l.id = ?"),
                                      lineId, QStringLiteral("Es gibt keine Kostenzeile mit der Kennung „%1“."));
    // Library and system are fetched only to narrow the list below, in which the complete
    // benchmark object is then found by its id.
    const ZarnRow benchmarkRow =
        singleRow(QStringLiteral("SELECT library_id, system FROM cost_benchmarks WHERE id = ?"), benchmarkId,
                  QStringLiteral("Es gibt keinen Kennwert mit der Kennung „%1“."));
    CostEstimateRepository repository = store();
    std::optional<CostBenchmark> benchmark;
    for (const CostBenchmark& b :
         repository.benchmarks(CostSystemInfo::parse(benchmarkRow.value(QStringLiteral("system"))),
                               {.libraryId = benchmarkRow.text(QStringLiteral("library_id"))})) {
        if (b.id == benchmarkId)
            benchmark = b;
    }
    // The row is known to exist from the query above, so a miss here means that the list of the
    // library ended before reaching it. The message says so instead of calling the id unknown.
    if (!benchmark)
        throw ZarnError(
            QStringLiteral("Der Kennwert „%1“ liegt jenseits der ersten 2000 seiner Bibliothek.").arg(benchmarkId));
    const QString estimateId = lineRow.text(QStringLiteral("estimate_id"));
    // Only the basis may be taken from this estimate. The row is a line with three columns added,
    // so its id and title are those of the line and not of the estimate.
    const CostBasis basis = CostEstimate::fromRow(lineRow).basis;
    repository.applyBenchmark(CostLine::fromRow(lineRow), *benchmark, basis, level);
    // The line is read again after the change, so the answer shows what was stored and not the
    // object built before it.
    for (const CostLine& line : repository.lines(estimateId)) {
        if (line.id == lineId)
            return lineJson(line);
    }
    // Gives a JSON null, for the case that the line is no longer among those of its estimate.
    return nullptr;
}

ordered_json mapping(const ZarnToolArgs& args)
{
    const QString estimateId = requireId(args, QStringLiteral("estimate"), QStringLiteral("die Kostenermittlung"));
    const ZarnRow row = singleRow(QStringLiteral("SELECT * FROM cost_estimates WHERE id = ?"), estimateId,
                                  QStringLiteral("Es gibt keine Kostenermittlung mit der Kennung „%1“."));
    CostEstimateRepository repository = store();
    // Calculates from the stored estimate and lines at each call, so the amounts follow the
    // current state of the store.
    const CostResult result = CostCalculator::calculate(CostEstimate::fromRow(row), repository.lines(estimateId));
    ordered_json items = ordered_json::array();
    // The risk share has to be requested with --with-risk here, whereas the transfer action starts
    // from the panel's setting and removes it with --no-risk.
    for (const BudgetMapItem& item : repository.budgetMapping(result, args.flag(QStringLiteral("with-risk")))) {
        items.push_back({{"code", str(item.code)},
                         {"title", str(item.title)},
                         {"amount", item.amount},
                         {"zarnId", ZarnJson::orNull(item.zarnId)},
                         {"refCode", str(item.refCode)},
                         {"name", str(item.name)}});
    }
    return {{"estimate", str(estimateId)}, {"items", items}};
}

// The panel's export: the estimate calculated, built and filed as its PDF.
ordered_json estimatePdf(const ZarnToolArgs& args)
{
    // Held in a local until the function ends, so its lifetime covers the writing of the PDF. As a
    // discarded temporary it would be destroyed before the work began.
    const auto clock = fixedClock(args);
    const QString estimateId = requireId(args, QStringLiteral("estimate"), QStringLiteral("die Kostenermittlung"));
    const ZarnRow row = singleRow(QStringLiteral("SELECT * FROM cost_estimates WHERE id = ?"), estimateId,
                                  QStringLiteral("Es gibt keine Kostenermittlung mit der Kennung „%1“."));
    // The result is the only thing passed on about the estimate. Project name and number come from
    // the options, not from the stored project, and are empty when missing.
    const CostResult result = CostCalculator::calculate(CostEstimate::fromRow(row), store().lines(estimateId));
    const QString path =
        CostEstimatePdf::write(args.option(QStringLiteral("project-name")).value_or(QString()),
                               args.option(QStringLiteral("project-number")).value_or(QString()), result);
    return {{"estimate", str(estimateId)}, {"file", str(path)}};
}

// The panel's state without a window: questions answered by the call's options, messages kept.
class ProbeEstimateHost : public CostEstimateHost {
public:
    // Keeps the messages in the order they arrive. They are the only sign of success or failure
    // that the state gives for an import or an applied transfer, so gaebImport and transfer read
    // the last one.
    void snack(const QString& text) override { messages.append(text); }
    // Answered at once and within the call, as if the dialog had been cancelled. Every question
    // here must get its answer this way or be kept, since there is no user who could reply later.
    void askNewEstimate(const CostEstimateDraft&, std::function<void(std::optional<CostEstimateDraft>)> answer) override
    {
        answer(std::nullopt);
    }
    // Always declines, so no run of the probe deletes anything through this question.
    void confirmDelete(const QString&, std::function<void(bool)> answer) override { answer(false); }
    void openFile(const QString&) override {}
    void askLineCode(CostSystem, const QString&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
    // The one question that is not answered on the spot. Data and callback are kept, so that
    // transfer() can change the choices first and call back only when --apply is given.
    void showBudgetTransfer(const CostBudgetTransfer& shown,
                            std::function<void(const CostBudgetTransfer&)> apply) override
    {
        // Copied, because the reference is only promised for the duration of the call and the
        // probe edits the data afterwards.
        transfer = shown;
        applyTransfer = std::move(apply);
    }
    void chooseFile(const QString&, const QStringList&, std::function<void(std::optional<QString>)> chosen) override
    {
        chosen(std::nullopt);
    }

    QStringList messages;
    // Empty until the state has shown a transfer, which is how transfer() recognises that none was
    // prepared.
    std::optional<CostBudgetTransfer> transfer;
    // Set together with the transfer above. Calling it before that would throw
    // std::bad_function_call, so the transfer has to be checked first.
    std::function<void(const CostBudgetTransfer&)> applyTransfer;
};

// Until the state has nothing running and its answers are taken over.
void settleState(const CostEstimatePanelState& state)
{
    // Runs at least three rounds even when the state looks idle, because handling an event may
    // start further work. The cap of 1000 rounds ends the loop even if the state stays busy.
    for (int round = 0; round < 1000 && (state.loading() || state.busy() || round < 3); ++round) {
        // The order matters: background work has to finish first, then the event loop can deliver
        // its results to the state on this thread.
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
    // A failed load becomes an exception here, so callers do not go on to read a state that never
    // received its data. Other failures arrive as messages at the host.
    if (state.loadFailure())
        throw ZarnError(*state.loadFailure());
}

// The state of the project's panel with the estimate current (the newest without one).
void openState(CostEstimatePanelState& state, const std::optional<QString>& estimateId)
{
    // The load begun by the state has to finish before switching, and the switch starts a load of
    // its own, hence the second wait below.
    settleState(state);
    if (estimateId) {
        state.switchEstimate(*estimateId);
        settleState(state);
        // switchEstimate reports nothing back, so the id that is current afterwards decides
        // whether the requested estimate exists in this project.
        if (!state.current() || state.current()->id != *estimateId)
            throw ZarnError(QStringLiteral("Es gibt keine Kostenermittlung mit der Kennung „%1“.").arg(*estimateId));
    }
}

// Takes the panel's own path: the text goes to the state, and the effect is measured from outside
// by comparing the current estimate and its number of lines before and after.
ordered_json gaebImport(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
    // The bytes are decoded as UTF-8 here, while gaebFile below lets ExchangeFile turn the file
    // into text.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(file.readAll());
    // Declared before the state, so it is destroyed after it. The state holds a plain pointer to
    // the host and may use it for as long as it lives.
    ProbeEstimateHost host;
    CostEstimatePanelState state({.projectId = args.requireOption(QStringLiteral("project"))});
    state.setHost(&host);
    openState(state, args.option(QStringLiteral("estimate")));
    // Has to be counted before the import. Without a current estimate there are no lines to count,
    // and the empty id noted next makes sure that an estimate created by the import is seen as a
    // different one.
    const qsizetype before = state.current() ? state.lines().size() : 0;
    const QString beforeId = state.current() ? state.current()->id : QString();
    state.importGaebText(text, QFileInfo(path).fileName());
    settleState(state);
    const qsizetype after = state.current() ? state.lines().size() : 0;
    // Decides how "added" is counted. With 12 lines before and 15 after in the same estimate it is
    // 3; if the import made another estimate current, all 15 of its lines are new.
    const bool same = state.current() && state.current()->id == beforeId;
    // For an empty message list the index is -1, and QList::value answers that with an empty text
    // instead of failing as at() would.
    return {{"estimate", state.current() ? ordered_json(str(state.current()->id)) : ordered_json()},
            {"added", same ? after - before : after},
            {"message", str(host.messages.value(host.messages.size() - 1))}};
}

// Plays the budget dialog without a window: the state prepares the transfer, the options stand in
// for the user's input, and the output describes what the dialog would show. The prepared callback
// is called only with --apply.
ordered_json transfer(const ZarnToolArgs& args)
{
    ProbeEstimateHost host;
    CostEstimatePanelState state({.projectId = args.requireOption(QStringLiteral("project"))});
    state.setHost(&host);
    openState(state, args.requireOption(QStringLiteral("estimate")));
    state.transferToBudget();
    settleState(state);
    // If the state refused, its last message gives the reason and becomes the error. The fallback
    // text serves the case that it said nothing, where the index is -1.
    if (!host.transfer)
        throw ZarnError(host.messages.value(host.messages.size() - 1, QStringLiteral("Kein Budget vorbereitet.")));
    // A reference to the host's copy, so all changes below land in the object that is finally
    // handed to the callback.
    CostBudgetTransfer& t = *host.transfer;
    if (args.flag(QStringLiteral("no-risk"))) {
        t.withRisk = false;
        // Clearing withRisk alone would leave the old amounts in place, so the mapping is
        // requested again without risk. The answer may come later and writes through the
        // reference, which is why the state must settle before the mapping is read.
        state.budgetMapping(false, [&t](QList<BudgetMapItem> mapping) { t.mapping = std::move(mapping); });
        settleState(state);
    }
    // Existing budgets are replaced unless --add asks for adding to them.
    t.replace = !args.flag(QStringLiteral("add"));
    // Split at the first "=": "330=A=B" gives the key "330" and the value "A=B". A choice without
    // "=" gives the whole text as key and an empty value. This has to happen before the positions
    // and the open count are read below.
    for (const QString& choice : args.options(QStringLiteral("choice")))
        t.choices.insert(choice.section(QLatin1Char('='), 0, 0), choice.section(QLatin1Char('='), 1));
    t.reason = args.option(QStringLiteral("reason")).value_or(QString());
    ordered_json mapping = ordered_json::array();
    // "position" is asked from the transfer as it now stands, while "found" shows the match
    // carried by the mapping item itself. Amounts are formatted texts here, unlike the plain
    // numbers of the mapping action.
    for (const BudgetMapItem& item : t.mapping)
        mapping.push_back({{"code", str(item.code)},
                           {"title", str(item.title)},
                           {"amount", str(state.money(item.amount))},
                           {"position", ZarnJson::orNull(t.positionOf(item))},
                           {"found", item.zarnId ? ordered_json(str(item.refCode + QStringLiteral(" · ") + item.name))
                                                 : ordered_json()}});
    // Counted after the choices were entered and used both as a number and in the closing line,
    // which mentions open lines only when there are some.
    const int open = t.unassigned();
    // May be dereferenced because openState was given an id and throws unless that estimate is
    // current.
    const CostEstimate& e = *state.current();
    // The reserve is mentioned only if it is included and its percentage is not 0, so an estimate
    // without risk does not claim a share of it.
    ordered_json out{{"lead", str(QStringLiteral("Jede Zeile wird über ") + CostSystemInfo::shortName(e.system) +
                                  QStringLiteral(" der Controlling-Position (ZARNOVA-ID) zugeordnet. Beträge netto") +
                                  (t.withRisk && e.riskPct != 0 ? QStringLiteral(", Reserve anteilig") : QString()) +
                                  QStringLiteral("."))},
                     {"mapping", mapping},
                     {"unassigned", open},
                     {"closing", str(QStringLiteral("Summe ") + state.money(t.sum()) +
                                     (open > 0 ? QStringLiteral(" · %1 Zeilen ohne Zuordnung").arg(open) : QString()))},
                     {"enabled", t.canApply()},
                     {"approved", t.approved}};
    // All fields so far describe the transfer before it is applied; this part only adds the
    // outcome. Without the flag the call remains a preview.
    if (args.flag(QStringLiteral("apply"))) {
        // Remembers how many messages there were, so that an older one is not taken for the answer
        // to the apply step.
        const qsizetype shown = host.messages.size();
        // If the transfer cannot be applied the callback is skipped, no new message arrives, and
        // the output says applied false with a null message.
        if (t.canApply()) {
            host.applyTransfer(t);
            settleState(state);
        }
        // Success is read from the text: there must be a new message, and the last one must not
        // contain "fehlgeschlagen". Rewording the failure message in the state would change this
        // result.
        out["applied"] =
            host.messages.size() > shown && !host.messages.last().contains(QStringLiteral("fehlgeschlagen"));
        out["message"] = host.messages.size() > shown ? ordered_json(str(host.messages.last())) : ordered_json();
    }
    return out;
}

// Writes amounts straight to cost positions, with no estimate or mapping involved. The keys of the
// input file are the ZARNOVA-IDs themselves.
ordered_json applyBudget(const ZarnToolArgs& args)
{
    const QString projectId = requireId(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const ordered_json input = readJsonFile(args.positional(0, QStringLiteral("<amounts.json>")));
    // Filled completely before the store is called, so a value that is no number stops the call
    // before any budget changes. The map is sorted by key, so of several unknown positions the
    // first in that order is the one reported below.
    QMap<QString, double> amounts;
    for (auto it = input.begin(); it != input.end(); ++it) {
        if (!it.value().is_number())
            throw ZarnError(
                QStringLiteral("Der Betrag von „%1“ ist keine Zahl.").arg(QString::fromStdString(it.key())));
        amounts.insert(QString::fromStdString(it.key()), it.value().get<double>());
    }
    double sum = 0;
    try {
        sum = store().applyBudget(projectId, amounts, !args.flag(QStringLiteral("add")));
    } catch (const ZarnSqlError&) {
        // A foreign-key failure can come from the project or from a position, and the SQL error
        // does not say which. The project is checked first, then the positions one by one, and
        // only on failure, so a successful call needs no extra queries.
        requireStoredProject(projectId);
        for (auto it = amounts.begin(); it != amounts.end(); ++it) {
            if (!ZarnDatabase::instance()
                     .database()
                     .rawQuery(QStringLiteral("SELECT 1 FROM zarn_cost_items WHERE zarn_id = ?"), {it.key()})
                     .isEmpty())
                continue;
            throw ZarnError(QStringLiteral("Die Kostenposition „%1“ gibt es nicht; keine Budgetzeile wurde geändert.")
                                .arg(it.key()));
        }
        // Project and all positions exist, so the cause lies elsewhere and the original error goes
        // on.
        throw;
    }
    // The budgets are read back for the whole project, so positions that were not in the file are
    // listed too and the effect of replacing or adding becomes visible.
    return {{"sum", sum},
            {"budgets", estimateProbeRows(ZarnDatabase::instance().database().rawQuery(
                            QStringLiteral("SELECT zarn_id, budget FROM project_cost_control WHERE project_id = ? "
                                           "ORDER BY zarn_id"),
                            {projectId}))}};
}

QByteArray fileBytes(const QString& path)
{
    return ExchangeFile::read(path);
}

ordered_json optionalJson(const std::optional<double>& value)
{
    return ZarnJson::orNull(value);
}

// A benchmark table read from a file as the import dialog reads it, and what the parser finds.
ordered_json parseBenchmarks(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    const CostSystem system = systemOption(args);
    const QList<QStringList> rows = BenchmarkImportState::rowsOfFile(path, fileBytes(path), system);
    // Determined for the output only. The parser below receives the rows and not this result, so
    // the columns show how the table was understood but do not steer it.
    const BenchmarkColumns columns = BenchmarkParser::columns(rows);
    double vat = 0;
    // Read with ZarnFormat::parseNumber and not with numberOption as in create. A missing option
    // means 0, an unreadable one is an error.
    if (const std::optional<QString> text = args.option(QStringLiteral("vat"))) {
        const std::optional<double> value = ZarnFormat::parseNumber(*text);
        if (!value)
            throw ZarnError(QStringLiteral("--vat muss eine Zahl sein: „%1“").arg(*text));
        vat = *value;
    }
    // Nothing is stored; the hits are only printed. Title data that a file import would ask for is
    // left empty, and the currency is fixed to EUR.
    const QList<CostBenchmark> found = BenchmarkParser::parse(
        rows, {}, QStringLiteral("EUR"), {},
        args.option(QStringLiteral("source")).value_or(QStringLiteral("Kennwerte")), system, vat);
    ordered_json list = ordered_json::array();
    for (const CostBenchmark& b : found)
        list.push_back(benchmarkJson(b));
    return {{"columns",
             {{"code", columns.code},
              {"title", columns.title},
              {"unit", columns.unit},
              {"low", columns.low},
              {"mid", columns.mid},
              {"high", columns.high},
              {"headerRow", columns.headerRow}}},
            {"count", found.size()},
            {"benchmarks", list}};
}

ordered_json gaebFile(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    const CostSystem system = systemOption(args);
    const QString text = ExchangeFile::text(fileBytes(path));
    // Reported beside the items and not used as a condition, so a file that is not recognised
    // still shows what the reader makes of it.
    const bool looksLike = GaebCostReader::looksLike(text);
    const QList<GaebCostItem> items = GaebCostReader::read(text, system);
    ordered_json list = ordered_json::array();
    for (const GaebCostItem& item : items) {
        list.push_back({{"code", str(item.code)},
                        {"title", str(item.title)},
                        {"quantity", optionalJson(item.quantity)},
                        {"unit", str(item.unit)},
                        {"unitPrice", optionalJson(item.unitPrice)},
                        {"total", optionalJson(item.total)}});
    }
    // The same items once more in the reader's table form, as rows of text cells, so both views of
    // one file can be compared.
    ordered_json table = ordered_json::array();
    for (const QStringList& row : GaebCostReader::asTable(items)) {
        ordered_json cells = ordered_json::array();
        for (const QString& cell : row)
            cells.push_back(str(cell));
        table.push_back(cells);
    }
    return {{"looksLike", looksLike}, {"items", list}, {"table", table}};
}

ordered_json estimate(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(estimateVerbs));
    const QString verb = arguments.first();
    // One list of options covers all actions and is parsed before the action is looked at, so an
    // option that belongs to another action is accepted and simply not read. The first list takes
    // values, the second holds plain flags; a new option has to be entered here as well as where
    // it is used.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1), {QStringLiteral("system"),       QStringLiteral("project"), QStringLiteral("title"),
                           QStringLiteral("bgf"),          QStringLiteral("bri"),     QStringLiteral("nuf"),
                           QStringLiteral("stage"),        QStringLiteral("vat"),     QStringLiteral("currency"),
                           QStringLiteral("estimate"),     QStringLiteral("code"),    QStringLiteral("qty"),
                           QStringLiteral("unit"),         QStringLiteral("price"),   QStringLiteral("source"),
                           QStringLiteral("library"),      QStringLiteral("search"),  QStringLiteral("line"),
                           QStringLiteral("benchmark"),    QStringLiteral("level"),   QStringLiteral("project-number"),
                           QStringLiteral("project-name"), QStringLiteral("now"),     QStringLiteral("choice"),
                           QStringLiteral("reason")},
        {QStringLiteral("no-starter"), QStringLiteral("with-risk"), QStringLiteral("add"), QStringLiteral("no-risk"),
         QStringLiteral("apply")});
    if (verb == u"calc")
        return calc(args);
    if (verb == u"catalog")
        return catalog(args);
    if (verb == u"code")
        return code(args);
    if (verb == u"create")
        return create(args);
    if (verb == u"lines")
        return linesOf(args);
    if (verb == u"add-line")
        return addLine(args);
    if (verb == u"refresh")
        return refresh(args);
    if (verb == u"import-library")
        return importLibrary(args);
    // Passes the store's rows on unshaped, so the members of the output are the column names of
    // its query.
    if (verb == u"libraries")
        return estimateProbeRows(store().libraries(systemOption(args)));
    if (verb == u"delete-library") {
        const QString id = requireId(args, QStringLiteral("library"), QStringLiteral("die Bibliothek"));
        store().deleteLibrary(id);
        // Repeats the id that was asked for; it is not a confirmation from the store that such a
        // library existed.
        return {{"deleted", str(id)}};
    }
    if (verb == u"benchmarks")
        return benchmarks(args);
    if (verb == u"apply-benchmark")
        return applyBenchmark(args);
    if (verb == u"mapping")
        return mapping(args);
    if (verb == u"apply-budget")
        return applyBudget(args);
    if (verb == u"parse-benchmarks")
        return parseBenchmarks(args);
    if (verb == u"gaeb")
        return gaebFile(args);
    if (verb == u"pdf")
        return estimatePdf(args);
    if (verb == u"gaeb-import")
        return gaebImport(args);
    if (verb == u"transfer")
        return transfer(args);
    // Each branch above returns, so only an action that matched none of them gets here.
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, estimateVerbs));
}

} // namespace

// The only function visible outside the anonymous namespace. It ties the command name to its usage
// text, its description and the handler estimate(), through which all actions are reached.
QList<ZarnToolCommand> probeEstimateCommands()
{
    return {
        {QStringLiteral("estimate"),
         QStringLiteral("estimate calc <input.json> | catalog --system S | code --system S <Text> | "
                        "create --project P --system S --title T [--bgf B] [--stage S] [--vat V] [--currency C] "
                        "[--no-starter] | lines --estimate E | add-line --estimate E --code C [--title T] [--qty Q] "
                        "[--unit U] [--price P] [--source S] | refresh --estimate E [--bgf B] [--bri B] [--nuf N] | "
                        "import-library <library.json> | libraries --system S | delete-library --library L | "
                        "benchmarks --system S [--code C] [--library L] [--search T] | "
                        "apply-benchmark --line L --benchmark B --level low|mid|high | "
                        "mapping --estimate E [--with-risk] | apply-budget --project P [--add] <amounts.json> | "
                        "parse-benchmarks --system S [--vat P] [--source T] <Datei> | gaeb --system S <Datei> | "
                        "pdf --estimate E --project-number N --project-name T [--now T] | "
                        "gaeb-import --project P [--estimate E] <Datei> | transfer --estimate E --project P "
                        "[--no-risk] [--add] [--choice CODE=ZARN]… [--reason T] [--apply]"),
         QStringLiteral("Kostenermittlung: Berechnung, Kostengruppen, Kostenzeilen, Kennwerte und Übernahme ins "
                        "Budget"),
         estimate},
    };
}
