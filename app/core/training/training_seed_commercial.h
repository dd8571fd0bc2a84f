#pragma once

#include "core/domain/company_directory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_decimal.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class TrainingProjectSeeder;
class ZarnDatabase;

// What one seed run of the training project carries from step to step; dropped at its end.
struct TrainingSeedRun {
    // The frame: the scenario read, the day offset fixed, now taken, the persons, the LVs by
    // number and the directory's trades.
    TrainingSeedRun(TrainingProjectSeeder& seeder, ZarnDatabase& database);

    // The LV of that number; throws when the scenario has none.
    const ordered_json& lv(const QString& nr) const;
    // The person of a role key, empty when the scenario names none.
    QString person(const QString& key) const;

    TrainingProjectSeeder& seeder;
    ZarnDatabase& database;
    QDateTime now;
    ordered_json persons = ordered_json::object();
    QMap<QString, ordered_json> lvByNr;
    QList<Trade> trades;
    QMap<QString, ordered_json> masterItems;
    // Cost-group totals in the order the groups were first met, and their ÖNORM labels.
    QStringList costGroups;
    QMap<QString, ZarnDecimal> costTotals;
    QMap<QString, QString> costLabels;
    QMap<QString, QString> tenderByLv;
    // LV number -> ordinal number as read from the file -> id of the position's node.
    QMap<QString, QMap<QString, QString>> lvNodes;
    QMap<QString, QString> contractByLv;
    QMap<QString, double> contractTotalByLv;
    QStringList log;
};

// The commercial side of the training project, written through the directory, the cost
// controlling store and the estimate store. Every step throws on its first failure; what is stored
// up to then stays.
namespace TrainingSeedCommercial {

// The trade of an LV number ("Holzbau" for "03"); none outside the table.
std::optional<QString> tradeName(const QString& lvNr);

// The firm found or made in the directory, with its address and country kept when it has them,
// and made a participant of the training project.
void participant(TrainingSeedRun& run, const QString& firm, ProjectCompanyRole role, const QString& address = {},
                 const QString& contact = {}, const QString& notes = {},
                 const std::optional<QString>& trade = std::nullopt);
// The master cost item with its parent chain, unless it is stored already.
void costItem(TrainingSeedRun& run, const QString& id, const std::optional<QString>& code = std::nullopt);
// The amount of each cost group of one LV: the normal positions' sums, the largest raised so
// that they add up to the LV's estimate total.
QList<std::pair<QString, ZarnDecimal>> lvCostGroups(const ordered_json& lv);

// The client, the project management and every bidder.
void companies(TrainingSeedRun& run);
// Master items, the budget of each cost group and its approval.
void budgets(TrainingSeedRun& run);
// The cost estimate, one line per cost group.
void estimate(TrainingSeedRun& run);
// One tender per LV from its exchange file, priced with the calculation prices.
void tenders(TrainingSeedRun& run);
// The offers from the offer files, the award of the best bidder and its contract.
void awards(TrainingSeedRun& run);
void changeOrders(TrainingSeedRun& run);
// Partial invoices under review, with the 5 % retention.
void invoices(TrainingSeedRun& run);

} // namespace TrainingSeedCommercial
