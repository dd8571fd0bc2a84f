#pragma once

#include "core/data/zarn_row.h"
#include "core/domain/cost_price.h"
#include "core/domain/project_standard_profile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class ZarnDatabase;

// What the cost structure page reads. One database job each; the caller runs it on the database
// worker.
struct CostStructureRead {
    // One reload: the classification rows of the system (limit, search text as typed), the newest
    // price memory entries of all projects, the project's fixed snapshots, the average unit price
    // per item of the loaded rows (one grouped query), the kept or first selection with its
    // statistics and entries, and the number of the project's estimate prices.
    ZarnRows rows;
    ZarnRows prices;
    ZarnRows snapshots;
    QHash<QString, double> averages;
    std::optional<ZarnRow> selected;
    std::optional<CostPriceStats> stats;
    ZarnRows selectedPrices;
    qint64 estimatePrices = 0;

    static CostStructureRead load(ZarnDatabase& database, int limit, const QString& projectId, const QString& system,
                                  const QString& search, const std::optional<ZarnRow>& previous);

    // The opening's first steps in order: the cost structure, the LV price sync and the profile.
    static std::optional<UnifiedCore::ProjectStandardProfile> prepare(ZarnDatabase& database, const QString& projectId);

    // The selection after a reload: kept while a new row has its zarn_id, else the first row.
    static std::optional<ZarnRow> keptSelection(const std::optional<ZarnRow>& selected, const ZarnRows& rows);
    // The same for any row type, its zarn_id given by `idOf`.
    template <class Row, class IdOf>
    static std::optional<Row> keptSelectionBy(const std::optional<Row>& selected, const QList<Row>& rows, IdOf idOf)
    {
        if (selected) {
            const QString id = idOf(*selected);
            for (const Row& row : rows) {
                if (idOf(row) == id)
                    return selected;
            }
        }
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    }
    // The average unit price of every item that has prices, among `zarnIds`.
    static QHash<QString, double> averagesFor(ZarnDatabase& database, const QSet<QString>& zarnIds);
    // The project's prices of the type "estimate".
    static qint64 estimatePriceCount(ZarnDatabase& database, const QString& projectId);
};
