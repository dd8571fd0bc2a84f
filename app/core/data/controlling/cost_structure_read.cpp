/*
 * Gathers in one pass what a cost structure view shows: classification rows, price entries,
 * snapshots, averages and the details of one selected row. load() runs the queries in order,
 * because the averages need the ids of the loaded rows and the statistics need the selection
 * settled first. prepare() is the separate opening step that writes the project's cost structure
 * and price sync before it reads the profile. Nothing is kept between calls; the previous
 * selection comes in as an argument.
 */
#include "core/data/controlling/cost_structure_read.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_decimal.h"

#include <QSet>

std::optional<ZarnRow> CostStructureRead::keptSelection(const std::optional<ZarnRow>& selected, const ZarnRows& rows)
{
    // A kept selection is the previous row itself, not its reloaded counterpart, so its other
    // columns still hold the values of the earlier load.
    return keptSelectionBy(selected, rows, [](const ZarnRow& row) { return row.text(QStringLiteral("zarn_id")); });
}

QHash<QString, double> CostStructureRead::averagesFor(ZarnDatabase& database, const QSet<QString>& zarnIds)
{
    QHash<QString, double> averages;
    if (zarnIds.isEmpty())
        return averages;
    // One grouped query covers the whole table and the wanted ids are picked out below, so the
    // number of loaded rows does not change the number of queries.
    const ZarnRows figures = database.database().rawQuery(
        QStringLiteral("SELECT zarn_id, COUNT(*) AS n, zarn_dsum(unit_price) AS total FROM historical_cost_prices "
                       "GROUP BY zarn_id"));
    for (const ZarnRow& row : figures) {
        const QString id = row.text(QStringLiteral("zarn_id"));
        const qint64 count = row.int64(QStringLiteral("n"));
        if (count == 0 || !zarnIds.contains(id))
            continue;
        // Total and count are divided as decimals and turned into a double only at the end. A
        // total of 25 over 2 entries gives 12.5.
        averages.insert(
            id, (ZarnDecimal::fromDouble(row.real(QStringLiteral("total"))) / ZarnDecimal::fromInt(count)).toDouble());
    }
    return averages;
}

qint64 CostStructureRead::estimatePriceCount(ZarnDatabase& database, const QString& projectId)
{
    return database.database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM historical_cost_prices WHERE project_id = ? AND price_type = "
                               "'estimate'"),
                {projectId})
        .toLongLong();
}

std::optional<UnifiedCore::ProjectStandardProfile> CostStructureRead::prepare(ZarnDatabase& database,
                                                                              const QString& projectId)
{
    CostControllingRepository repository(database);
    repository.ensureProjectCostStructure(projectId);
    repository.syncLvCalculationsToProject(projectId);
    return UnifiedCoreRepository(database).loadProjectProfile(projectId);
}

CostStructureRead CostStructureRead::load(ZarnDatabase& database, int limit, const QString& projectId,
                                          const QString& system, const QString& search,
                                          const std::optional<ZarnRow>& previous)
{
    CostControllingRepository repository(database);
    CostStructureRead read;
    read.rows = repository.classificationRows(limit, search, system);
    read.prices = repository.allPrices();
    read.snapshots = repository.calculationSnapshots(projectId);
    QSet<QString> ids;
    for (const ZarnRow& row : read.rows)
        ids.insert(row.text(QStringLiteral("zarn_id")));
    read.averages = averagesFor(database, ids);
    read.selected = keptSelection(previous, read.rows);
    // With no rows there is no selection, and the statistics and the selected prices stay empty.
    if (read.selected) {
        const QString id = read.selected->text(QStringLiteral("zarn_id"));
        read.stats = repository.statsFor(id);
        read.selectedPrices = repository.pricesFor(id);
    }
    read.estimatePrices = estimatePriceCount(database, projectId);
    return read;
}
