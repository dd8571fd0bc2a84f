#pragma once

#include "core/data/zarn_executor.h"
#include "core/domain/company_directory.h"

#include <QString>
#include <optional>

// The company directory: firms, trades and the participants of each project. Static
// operations on an executor, so they run inside the caller's transaction.
class CompanyDirectorySchema {
public:
    // Creates the three tables with their indexes when missing, gives the bidders their
    // company column and seeds the built-in trades. Safe to run again.
    static void create(ZarnExecutor& tx);
    // Inserts the catalogue trades, leaving rows whose id exists as they are.
    static void seedTrades(ZarnExecutor& tx);
    // Adds the company and trade columns of the schedule tasks when the table exists.
    static void upgradeSchedule(ZarnExecutor& tx);

    // Trimmed, lower case, every run of white space one blank.
    static QString directoryNameKey(const QString& text);
    // A live trade whose name or code has the key, else a new own trade; none for an empty key.
    static std::optional<QString> findOrCreateTrade(ZarnExecutor& db, const QString& trade);
    // A new own trade of the trimmed name in "Eigene Gewerke", sorted after the catalogue.
    static QString insertOwnTrade(ZarnExecutor& db, const QString& name);
    static inline const QString ownTradesGroup = QStringLiteral("Eigene Gewerke");
    // A live firm whose name has the key, else a new firm; none for an empty key.
    static std::optional<QString> findOrCreateCompany(ZarnExecutor& db, const QString& companyName);
    // The participant row of the firm in the project for the trade, made when missing.
    static QString ensureProjectCompany(ZarnExecutor& db, const QString& companyId, const QString& projectId,
                                        ProjectCompanyRole role = ProjectCompanyRole::contractor,
                                        const std::optional<QString>& tradeId = std::nullopt);

    // Links the schedule task to the firm and trade its texts name; a missing task is left alone.
    static void linkScheduleTask(ZarnExecutor& db, const QString& taskId);
    // Every schedule task, each in its own savepoint: a failing task is logged and skipped.
    static void linkAllScheduleTasks(ZarnExecutor& db);
    // The bidder's firm, and its participant rows for the trades its tenders name.
    static void linkBidder(ZarnExecutor& db, const QString& bidderId,
                           const std::optional<QString>& tenderId = std::nullopt);
    // The one live trade a tender title names exactly or begins with; none when no or several match.
    static std::optional<QString> tradeForTitle(ZarnExecutor& db, const QString& title);
    // Firms and trades named by bidders, issues and schedule tasks of one project (or of all);
    // gives the number of bidders and issues linked.
    static int importFromProjectData(ZarnExecutor& db, const std::optional<QString>& projectId = std::nullopt);
};
