/*
 * Stores cost estimates, their lines and the imported benchmark libraries, and carries a
 * calculated estimate over into the project budget. Benchmarks arrive with importLibrary, are
 * found with benchmarks and reach a line through applyBenchmark, which writes by way of
 * updateLine. For the budget, budgetMapping proposes a target item for each line with a non-zero
 * amount, and applyBudget writes the amounts it is given per item. Steps that belong together
 * share a transaction, and the tables from upgradeSchema must exist before any of the estimate or
 * benchmark methods run.
 */
#include "core/estimate/cost_estimate_repository.h"

#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QSet>

namespace {

// The columns of a line that updateLine may write.
const QSet<QString>& lineColumns()
{
    // The columns id and estimate_id are left out, so updateLine can neither rename a line nor
    // move it to another estimate. A new column that applyBenchmark writes has to be listed here
    // as well, or updateLine throws.
    static const QSet<QString> columns = {
        QStringLiteral("code"), QStringLiteral("title"),        QStringLiteral("quantity"),
        QStringLiteral("unit"), QStringLiteral("unit_price"),   QStringLiteral("source"),
        QStringLiteral("note"), QStringLiteral("benchmark_id"), QStringLiteral("sort_order"),
    };
    return columns;
}

// The LIKE prefix of a benchmark code: DIN 276 "300" all of 3, "330" all of 33, else the code.
QString benchmarkPrefix(CostSystem system, const QString& code)
{
    if (system == CostSystem::din276) {
        // The test for "00" has to come first, because "300" also ends in a single 0 and would
        // otherwise give "30" instead of "3". A code such as "334" passes both tests and stays
        // whole.
        if (code.endsWith(QLatin1String("00")))
            return code.left(1);
        if (code.endsWith(QLatin1Char('0')))
            return code.left(2);
    }
    return code;
}

} // namespace

// Can run repeatedly, since each statement skips what already exists. For the same reason a table
// that is already there is not altered: a column added to the text below does not reach existing
// databases without a step of its own. Each parent table is created before the table that refers
// to it.
void CostEstimateRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_benchmark_libraries (
        id TEXT PRIMARY KEY,
        title TEXT NOT NULL,
        source TEXT NOT NULL DEFAULT '',
        system TEXT NOT NULL,
        building_type TEXT NOT NULL DEFAULT '',
        price_date TEXT NOT NULL DEFAULT '',
        currency TEXT NOT NULL DEFAULT 'EUR',
        vat_included_pct REAL NOT NULL DEFAULT 0,
        file_name TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    // The three values may be NULL because a benchmark need not give all of them. Source, building
    // type, price date, currency and VAT are kept once in the library row and joined in when
    // benchmarks are read.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_benchmarks (
        id TEXT PRIMARY KEY,
        library_id TEXT NOT NULL REFERENCES cost_benchmark_libraries(id) ON DELETE CASCADE,
        system TEXT NOT NULL,
        code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        unit TEXT NOT NULL DEFAULT '',
        low REAL,
        mid REAL,
        high REAL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cost_benchmarks_code ON cost_benchmarks(system, code)"));
    // The defaults repeat those in CostEstimate and its fromRow (stage, factors of 1, EUR, 19 and
    // 0 percent), so a change to one belongs in all of them. The basis columns have no default:
    // NULL means not given.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_estimates (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        title TEXT NOT NULL DEFAULT '',
        system TEXT NOT NULL,
        stage TEXT NOT NULL DEFAULT 'Kostenschätzung',
        bgf REAL,
        bri REAL,
        nuf REAL,
        region_factor REAL NOT NULL DEFAULT 1,
        index_factor REAL NOT NULL DEFAULT 1,
        fx_rate REAL NOT NULL DEFAULT 1,
        currency TEXT NOT NULL DEFAULT 'EUR',
        vat_pct REAL NOT NULL DEFAULT 19,
        risk_pct REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    // The column benchmark_id has no REFERENCES clause, so deleting a library leaves the lines
    // priced from it with their price, source text and the old id. Quantity and unit_price may be
    // NULL, which differs from 0.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_estimate_lines (
        id TEXT PRIMARY KEY,
        estimate_id TEXT NOT NULL REFERENCES cost_estimates(id) ON DELETE CASCADE,
        code TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        unit_price REAL,
        source TEXT NOT NULL DEFAULT '',
        benchmark_id TEXT,
        note TEXT NOT NULL DEFAULT '',
        sort_order INTEGER NOT NULL DEFAULT 0))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cost_estimate_lines ON cost_estimate_lines(estimate_id, code)"));
}

QList<CostEstimate> CostEstimateRepository::estimates(const QString& projectId)
{
    QList<CostEstimate> result;
    // The rowid settles the order of estimates that have the same created_at, so the list keeps a
    // stable order of creation.
    for (const ZarnRow& row :
         m_database.database().query(QStringLiteral("cost_estimates"), {.where = QStringLiteral("project_id = ?"),
                                                                       .whereArgs = {projectId},
                                                                       .orderBy = QStringLiteral("created_at, rowid")}))
        result.append(CostEstimate::fromRow(row));
    return result;
}

CostEstimate CostEstimateRepository::createEstimate(const QString& currency, const QString& projectId,
                                                    CostSystem system, const QString& title, const NewEstimate& options)
{
    // Only the fields set here differ from the defaults of CostEstimate; the three factors start
    // at 1 and the risk at 0 percent.
    CostEstimate estimate;
    estimate.id = ZarnIdFactory::create(QStringLiteral("ke"));
    estimate.projectId = projectId;
    estimate.title = title;
    estimate.system = system;
    estimate.currency = currency;
    estimate.stage = options.stage;
    estimate.basis = options.basis;
    estimate.vatPct = options.vatPct;
    const QString now = ZarnClock::nowUtcIso();
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The method toRow leaves out both time stamps, yet the table demands them, so they are
        // added here, with the same moment for both.
        QVariantMap row = estimate.toRow();
        row.insert(QStringLiteral("created_at"), now);
        row.insert(QStringLiteral("updated_at"), now);
        tx.insert(QStringLiteral("cost_estimates"), row);
        if (!options.withStarter)
            return;
        int sortOrder = 0;
        // Starter lines are numbered 10, 20, 30 and so on in table order. Each one is measured in
        // "m² BGF" and takes the gross floor area as its quantity, or NULL if the basis lacks it;
        // refreshQuantities can fill it in later because the unit names that quantity. The price
        // stays NULL.
        for (const CostGroup& group : CostCatalog::starter(system)) {
            sortOrder += 10;
            tx.execute(QStringLiteral("INSERT INTO cost_estimate_lines (id, estimate_id, code, title, quantity, unit, "
                                      "sort_order) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {ZarnIdFactory::create(QStringLiteral("kz")), estimate.id, group.code.toString(),
                        group.title.toString(), ZarnValue::orNull(options.basis.bgf), QStringLiteral("m² BGF"),
                        sortOrder});
        }
    });
    return estimate;
}

void CostEstimateRepository::saveEstimate(const CostEstimate& estimate)
{
    // As toRow has no created_at, the stored creation time survives the update. An id that is not
    // in the table changes nothing and raises no error here.
    QVariantMap row = estimate.toRow();
    row.insert(QStringLiteral("updated_at"), ZarnClock::nowUtcIso());
    m_database.database().update(QStringLiteral("cost_estimates"), row, QStringLiteral("id = ?"), {estimate.id});
}

void CostEstimateRepository::deleteEstimate(const QString& estimateId)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The lines go first, so that no line ever refers to a deleted estimate and the result
        // does not depend on the cascade, which SQLite carries out only on connections with
        // foreign keys switched on.
        tx.remove(QStringLiteral("cost_estimate_lines"), QStringLiteral("estimate_id = ?"), {estimateId});
        tx.remove(QStringLiteral("cost_estimates"), QStringLiteral("id = ?"), {estimateId});
    });
}

QList<CostLine> CostEstimateRepository::lines(const QString& estimateId)
{
    QList<CostLine> result;
    for (const ZarnRow& row : m_database.database().query(QStringLiteral("cost_estimate_lines"),
                                                          {.where = QStringLiteral("estimate_id = ?"),
                                                          .whereArgs = {estimateId},
                                                          .orderBy = QStringLiteral("code, sort_order, rowid")}))
        result.append(CostLine::fromRow(row));
    return result;
}

QString CostEstimateRepository::addLine(const QString& estimateId, const QString& code, std::optional<double> quantity,
                                        const QString& title, const QString& unit, const NewLine& options)
{
    const QString id = ZarnIdFactory::create(QStringLiteral("kz"));
    // Every added line gets sort_order 0. As lines sorts by code first and sort_order second, it
    // appears ahead of a starter line with the same code, whose number is at least 10.
    m_database.database().execute(
        QStringLiteral("INSERT INTO cost_estimate_lines (id, estimate_id, code, title, quantity, unit, unit_price, "
                       "source, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
        {id, estimateId, code, title, ZarnValue::orNull(quantity), unit, ZarnValue::orNull(options.unitPrice),
         options.source});
    return id;
}

void CostEstimateRepository::updateLine(const QString& lineId, const QVariantMap& columns)
{
    // Column names cannot be bound as parameters, so each key is checked against the fixed list
    // before it gets into the statement. All keys are checked before the write, so one unknown key
    // means that nothing is changed.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        if (!lineColumns().contains(it.key()))
            throw ZarnError(QStringLiteral("Die Spalte „%1“ gibt es bei einer Kostenzeile nicht.").arg(it.key()));
    }
    // Without columns there would be nothing to set, so an empty map ends here without a write.
    if (columns.isEmpty())
        return;
    m_database.database().update(QStringLiteral("cost_estimate_lines"), columns, QStringLiteral("id = ?"), {lineId});
}

void CostEstimateRepository::deleteLine(const QString& lineId)
{
    m_database.database().remove(QStringLiteral("cost_estimate_lines"), QStringLiteral("id = ?"), {lineId});
}

// Brings the quantities of an estimate in line with a changed basis and returns how many lines
// were written. With a bgf of 1200, a line in "m² BGF" holding 1000 is set to 1200 and counted,
// while a line in "Stk" stays as it is. A quantity entered by hand is overwritten too if its unit
// names a reference quantity.
int CostEstimateRepository::refreshQuantities(const QString& estimateId, const CostBasis& basis)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        int changed = 0;
        for (const CostLine& line : lines(estimateId)) {
            const std::optional<double> quantity = basis.quantityFor(line.unit);
            // A basis value that is not given leaves the old quantity in place instead of clearing
            // it. A line without a quantity compares as unequal to any value and is therefore
            // filled.
            if (!quantity || quantity == line.quantity)
                continue;
            tx.execute(QStringLiteral("UPDATE cost_estimate_lines SET quantity = ? WHERE id = ?"),
                       {*quantity, line.id});
            ++changed;
        }
        return changed;
    });
}

QList<CostBenchmark> CostEstimateRepository::benchmarks(CostSystem system, const BenchmarkFilter& filter)
{
    // The placeholders are positional, so each condition and its arguments must be appended in the
    // same order.
    QStringList conditions = {QStringLiteral("b.system = ?")};
    QVariantList args = {CostSystemInfo::code(system)};
    if (filter.code && !filter.code->isEmpty()) {
        // For DIN 276 and the code "330" this finds "330" and everything that starts with "33",
        // such as "331" or "334.10". In the other systems the code itself is the prefix.
        conditions.append(QStringLiteral("(b.code = ? OR b.code LIKE ? ESCAPE '\\')"));
        args << *filter.code << sqlPrefixPattern(benchmarkPrefix(system, *filter.code));
    }
    if (filter.libraryId) {
        conditions.append(QStringLiteral("b.library_id = ?"));
        args << *filter.libraryId;
    }
    const QString search = filter.search.trimmed();
    // A search of blanks only counts as no search. Otherwise the text may occur anywhere in the
    // code or the title.
    if (!search.isEmpty()) {
        conditions.append(QStringLiteral("(b.code LIKE ? ESCAPE '\\' OR b.title LIKE ? ESCAPE '\\')"));
        args << sqlContainsPattern(search) << sqlContainsPattern(search);
    }
    QList<CostBenchmark> result;
    // Within a code, the most recently imported library comes first. Rows past the first 2000 are
    // cut off, so a broad query may return only part of the matches, with the highest codes
    // missing.
    m_database.database().forEach(
        QStringLiteral("SELECT b.*, l.source, l.building_type, l.price_date, l.currency, l.vat_included_pct "
                       "FROM cost_benchmarks b JOIN cost_benchmark_libraries l ON l.id = b.library_id WHERE ") +
            conditions.join(QStringLiteral(" AND ")) +
            QStringLiteral(" ORDER BY b.code, l.created_at DESC, l.rowid DESC, b.rowid LIMIT 2000"),
        args, [&](const ZarnRowView& row) { result.append(CostBenchmark::fromRow(row.toRow())); });
    return result;
}

ZarnRows CostEstimateRepository::libraries(CostSystem system)
{
    // The LEFT JOIN keeps a library that has no benchmarks. COUNT(b.id) skips the NULL of such a
    // row and gives 0, where COUNT(*) would give 1.
    return m_database.database().rawQuery(
        QStringLiteral("SELECT l.*, COUNT(b.id) AS count FROM cost_benchmark_libraries l "
                       "LEFT JOIN cost_benchmarks b ON b.library_id = l.id WHERE l.system = ? "
                       "GROUP BY l.id ORDER BY l.created_at DESC, l.rowid DESC"),
        {CostSystemInfo::code(system)});
}

// Stores the header and its benchmarks in one transaction and returns the new library id. The id,
// source, currency and VAT held in a passed benchmark are ignored: each row gets a fresh id, and
// the rest comes from the header. All rows take the system of the header.
QString CostEstimateRepository::importLibrary(const BenchmarkLibraryInfo& info, const QList<CostBenchmark>& benchmarks)
{
    const QString id = ZarnIdFactory::create(QStringLiteral("bkl"));
    const QString system = CostSystemInfo::code(info.system);
    const QString now = ZarnClock::nowUtcIso();
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The header has to be written before the benchmarks, because their library_id refers to
        // it.
        tx.execute(QStringLiteral("INSERT INTO cost_benchmark_libraries (id, title, source, system, building_type, "
                                  "price_date, currency, vat_included_pct, file_name, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, info.title, info.source, system, info.buildingType, info.priceDate, info.currency,
                    info.vatIncludedPct, info.fileName, now});
        // One statement text: the connection keeps it prepared for every row.
        const QString insert = QStringLiteral("INSERT INTO cost_benchmarks (id, library_id, system, code, title, unit, "
                                              "low, mid, high) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const CostBenchmark& benchmark : benchmarks) {
            tx.execute(insert, {ZarnIdFactory::create(QStringLiteral("bk")), id, system, benchmark.code,
                                benchmark.title, benchmark.unit, ZarnValue::orNull(benchmark.low),
                                ZarnValue::orNull(benchmark.mid), ZarnValue::orNull(benchmark.high)});
        }
    });
    return id;
}

void CostEstimateRepository::deleteLibrary(const QString& libraryId)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // As with estimates, the dependent rows are removed first and explicitly.
        tx.remove(QStringLiteral("cost_benchmarks"), QStringLiteral("library_id = ?"), {libraryId});
        tx.remove(QStringLiteral("cost_benchmark_libraries"), QStringLiteral("id = ?"), {libraryId});
    });
}

// Prices a line from a benchmark and overwrites its price, unit, source text and benchmark id. Any
// level other than "low" or "high" counts as the middle value. The estimate's regional, index and
// exchange factors are not applied here.
void CostEstimateRepository::applyBenchmark(const CostLine& line, const CostBenchmark& benchmark,
                                            const CostBasis& basis, const QString& level)
{
    const bool low = level == u"low";
    const bool high = level == u"high";
    std::optional<double> value = low ? benchmark.low : high ? benchmark.high : benchmark.mid;
    if (!value)
        value = benchmark.mid;
    const QString label = low ? QStringLiteral("von") : high ? QStringLiteral("bis") : QStringLiteral("Mittel");
    const QString separator = QStringLiteral(" · ");

    // Builds the origin text shown with the line, for example "Quelle · Schule · von (netto)" for
    // the low value of a school benchmark that contained VAT. An empty building type is left out
    // together with its separator.
    QString source = benchmark.source;
    if (!benchmark.buildingType.isEmpty())
        source += separator + benchmark.buildingType;
    source += separator + label;
    if (benchmark.vatIncludedPct > 0)
        source += QStringLiteral(" (netto)");

    // If the benchmark has neither the wanted level nor a middle value, this stays an empty
    // variant and still goes into the update, so the line does not keep its earlier price.
    QVariant unitPrice;
    if (value) {
        // Takes the contained VAT out, since line prices are net: a value of 119 with 19 percent
        // is divided by 1.19 and gives 100.
        const ZarnDecimal divisor =
            ZarnDecimal(benchmark.vatIncludedPct) / ZarnDecimal::fromInt(100) + ZarnDecimal::fromInt(1);
        unitPrice = (ZarnDecimal(*value) / divisor).toDouble();
    }
    // Tests whether a quantity is present, not whether it differs from zero, so an entered 0 is
    // kept. Only a missing quantity is taken from the basis, by the benchmark's unit because the
    // line adopts that unit.
    const std::optional<double> quantity = line.quantity ? line.quantity : basis.quantityFor(benchmark.unit);
    QVariantMap columns = {
        {QStringLiteral("unit_price"), unitPrice},
        {QStringLiteral("unit"), benchmark.unit},
        {QStringLiteral("quantity"), ZarnValue::orNull(quantity)},
        {QStringLiteral("source"), source},
        {QStringLiteral("benchmark_id"), benchmark.id},
    };
    // A title that is already there stays; only a blank one is replaced.
    if (line.title.trimmed().isEmpty())
        columns.insert(QStringLiteral("title"), benchmark.title);
    updateLine(line.id, columns);
}

bool CostEstimateRepository::hasApprovedBudget(const QString& projectId)
{
    // Any revision row of the project is enough; its content is not looked at.
    return m_database.database()
               .scalar(QStringLiteral("SELECT COUNT(*) AS n FROM project_budget_revisions WHERE project_id = ?"),
                       {projectId})
               .toLongLong() > 0;
}

ZarnRows CostEstimateRepository::budgetTargets()
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT zarn_id, name, level FROM zarn_cost_items WHERE active = 1 AND level <= 2 "
                       "ORDER BY sort_order, zarn_id"));
}

QList<BudgetMapItem> CostEstimateRepository::budgetMapping(const CostResult& result, bool withRisk)
{
    // With a risk of 10 percent the factor is 1.1, so a line total of 1000 becomes 1100. Without
    // risk it is 1.
    const ZarnDecimal factor =
        withRisk ? ZarnDecimal::fromInt(1) + ZarnDecimal(result.estimate.riskPct) / ZarnDecimal::fromInt(100)
                 : ZarnDecimal::fromInt(1);
    const std::optional<QString> reference = refSystem(result.estimate.system);
    ZarnExecutor& db = m_database.database();
    QList<BudgetMapItem> items;
    for (const CostGroupTotal& group : result.groups) {
        for (const CostLine& line : group.lines) {
            // A line without an entry in lineTotals counts as 0 and is skipped like a real zero.
            // Negative amounts are kept.
            const double amount = (ZarnDecimal(result.lineTotals.value(line.id, 0)) * factor).toDouble();
            if (amount == 0)
                continue;
            BudgetMapItem item{line.code, line.title, amount, std::nullopt, {}, {}};
            if (reference) {
                // The codes run from the exact one to the most general, and the first with an
                // active item wins. A line "334.10" can thus land on an item filed under "330";
                // refCode then holds "330". Among several items for one code the highest
                // confidence decides, with NULL counting as 0. Without any hit the line is still
                // listed, but has no target.
                for (const QString& code : codeChain(result.estimate.system, line.code)) {
                    const ZarnRows found = db.rawQuery(
                        QStringLiteral("SELECT i.zarn_id, i.name, r.code FROM zarn_cost_items i "
                                       "JOIN cost_classification_refs r ON r.zarn_id = i.zarn_id "
                                       "WHERE r.system = ? AND r.code = ? AND i.active = 1 "
                                       "ORDER BY COALESCE(r.mapping_confidence, 0) DESC, i.sort_order, i.zarn_id "
                                       "LIMIT 1"),
                        {*reference, code});
                    if (found.isEmpty())
                        continue;
                    item.zarnId = found.front().text(QStringLiteral("zarn_id"));
                    item.refCode = found.front().text(QStringLiteral("code"));
                    item.name = found.front().text(QStringLiteral("name"));
                    break;
                }
            }
            items.append(item);
        }
    }
    return items;
}

double CostEstimateRepository::applyBudget(const QString& projectId, const QMap<QString, double>& amounts, bool replace)
{
    const QString now = ZarnClock::nowUtcIso();
    // The conflict clause needs a unique key on project_id and zarn_id. In the update, the bare
    // budget is the stored value and excluded.budget the new one: 500 stored and 200 new give 200
    // when replacing and 700 when adding. Adding the same amounts twice therefore counts them
    // twice.
    const QString upsert =
        QStringLiteral("INSERT INTO project_cost_control (project_id, zarn_id, budget, updated_at) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(project_id, zarn_id) DO UPDATE SET budget = ") +
        (replace ? QStringLiteral("excluded.budget") : QStringLiteral("budget + excluded.budget")) +
        QStringLiteral(", updated_at = excluded.updated_at");
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // Items of the project that are missing from amounts end at 0 instead of keeping their old
        // budget; their rows remain. This must run before the upserts, or it would wipe the new
        // values.
        if (replace) {
            tx.execute(
                QStringLiteral("UPDATE project_cost_control SET budget = 0, updated_at = ? WHERE project_id = ?"),
                {now, projectId});
        }
        ZarnDecimal sum;
        for (auto it = amounts.begin(); it != amounts.end(); ++it) {
            tx.execute(upsert, {projectId, it.key(), it.value(), now});
            sum += ZarnDecimal(it.value());
        }
        // This is the sum of the amounts passed in, not the project's whole budget, which can be
        // higher when adding.
        return sum.toDouble();
    });
}

// Lists a code and its parents from exact to general, the order budgetMapping relies on. For DIN
// 276, "334.10" gives "334.10", "334", "330", "300", and "330" gives "330", "300".
QStringList CostEstimateRepository::codeChain(CostSystem system, const QString& code)
{
    QStringList chain = {code};
    const auto add = [&chain](const QString& next) {
        if (!chain.contains(next))
            chain.append(next);
    };
    if (system == CostSystem::din276) {
        const qsizetype dot = code.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            add(code.left(dot));
        // This is a copy of the code without its decimal part. Both parents are derived from it,
        // even after add has appended to the chain. A code that is not three characters long gets
        // no further parents.
        const QString last = chain.last();
        if (last.size() == 3) {
            if (last[2] != QLatin1Char('0'))
                add(last.left(2) + QLatin1Char('0'));
            if (!last.endsWith(QLatin1String("00")))
                add(last.left(1) + QStringLiteral("00"));
        }
        return chain;
    }
    QString current = code;
    // The other systems first lose one dotted part at a time, then single characters down to the
    // first: "C2.1" gives "C2.1", "C2", "C". Stopping at one character keeps an empty code from
    // being added by the second loop.
    for (qsizetype dot = current.lastIndexOf(QLatin1Char('.')); dot >= 0; dot = current.lastIndexOf(QLatin1Char('.'))) {
        current = current.left(dot);
        add(current);
    }
    while (current.size() > 1) {
        current.chop(1);
        add(current);
    }
    return chain;
}

std::optional<QString> CostEstimateRepository::refSystem(CostSystem system)
{
    // The reference table uses its own system names, which differ from the stored codes of
    // CostSystemInfo. For eBKP-H the result is empty, and budgetMapping then lists the lines
    // without looking for a target.
    switch (system) {
    case CostSystem::din276:
        return QStringLiteral("DIN");
    case CostSystem::oenormB1801:
        return QStringLiteral("OENORM");
    case CostSystem::ebkpH:
        break;
    }
    return std::nullopt;
}
