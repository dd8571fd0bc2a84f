#pragma once

#include "core/data/zarn_executor.h"
#include "core/estimate/cost_calculator.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <optional>

class ZarnDatabase;

// The header of a benchmark library to import.
struct BenchmarkLibraryInfo {
    QString title;
    QString source;
    CostSystem system = CostSystem::din276;
    QString buildingType;
    QString priceDate;
    QString currency = QStringLiteral("EUR");
    double vatIncludedPct = 0;
    QString fileName;
};

// One estimate line prepared for the budget transfer.
struct BudgetMapItem {
    QString code;
    QString title;
    double amount = 0;
    std::optional<QString> zarnId; // the matched master cost position
    QString refCode;               // the reference code that matched
    QString name;                  // the matched position's name
};

// Cost estimates with their lines, the imported benchmark libraries, and the transfer of an
// estimate into the project budget. Synchronous and throwing; screens call it through ZarnAsync.
class CostEstimateRepository {
public:
    explicit CostEstimateRepository(ZarnDatabase& database) : m_database(database) {}

    // Creates the four estimate and benchmark tables with their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    struct NewEstimate {
        CostBasis basis = {};
        QString stage = QStringLiteral("Kostenschätzung");
        double vatPct = 19;
        bool withStarter = true;
    };
    struct NewLine {
        std::optional<double> unitPrice = {};
        QString source = {};
    };
    struct BenchmarkFilter {
        std::optional<QString> code = {};
        std::optional<QString> libraryId = {};
        QString search = {};
    };

    // The project's estimates, oldest first.
    QList<CostEstimate> estimates(const QString& projectId);
    // The estimate and, unless told otherwise, one line per starter group, in one transaction.
    CostEstimate createEstimate(const QString& currency, const QString& projectId, CostSystem system,
                                const QString& title, const NewEstimate& options);
    void saveEstimate(const CostEstimate& estimate);
    void deleteEstimate(const QString& estimateId);
    // By code in text order, then sort_order.
    QList<CostLine> lines(const QString& estimateId);
    QString addLine(const QString& estimateId, const QString& code, std::optional<double> quantity,
                    const QString& title, const QString& unit, const NewLine& options);
    // Writes exactly the given columns (of the line columns but its id and estimate).
    void updateLine(const QString& lineId, const QVariantMap& columns);
    void deleteLine(const QString& lineId);
    // Sets each line measured in a reference quantity of the basis to that quantity; the number
    // of lines changed.
    int refreshQuantities(const QString& estimateId, const CostBasis& basis);

    // At most 2000, by code, newer libraries first within a code.
    QList<CostBenchmark> benchmarks(CostSystem system, const BenchmarkFilter& filter);
    // The system's libraries, newest first, with their benchmark "count".
    ZarnRows libraries(CostSystem system);
    // The library with its benchmarks in one transaction; the library's id.
    QString importLibrary(const BenchmarkLibraryInfo& info, const QList<CostBenchmark>& benchmarks);
    void deleteLibrary(const QString& libraryId);
    // Prices the line from the benchmark at level "low", "high" or (anything else) the middle.
    void applyBenchmark(const CostLine& line, const CostBenchmark& benchmark, const CostBasis& basis,
                        const QString& level);

    bool hasApprovedBudget(const QString& projectId);
    // The master cost positions of the first two levels that an unmatched line can go to.
    ZarnRows budgetTargets();
    // Every line with an amount other than 0, matched to a master cost position where the
    // system has references.
    QList<BudgetMapItem> budgetMapping(const CostResult& result, bool withRisk);
    // Writes the budgets, added to the existing ones or replacing all of the project's, in one
    // transaction; the sum of the amounts.
    double applyBudget(const QString& projectId, const QMap<QString, double>& amounts, bool replace);

    // The code and its parent groups, most specific first.
    static QStringList codeChain(CostSystem system, const QString& code);
    // The reference system word of the master classification: "DIN", "OENORM" or none.
    static std::optional<QString> refSystem(CostSystem system);

private:
    ZarnDatabase& m_database;
};
