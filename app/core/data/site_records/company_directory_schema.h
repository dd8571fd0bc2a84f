#pragma once

#include "core/data/zarn_executor.h"

#include <QString>
#include <optional>

// The part a firm plays in a project; stored by name.
enum class ProjectCompanyRole { contractor, planner, client, authority, supplier, other, bidder };

QString name(ProjectCompanyRole role);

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
    // A live firm whose name has the key, else a new firm; none for an empty key.
    static std::optional<QString> findOrCreateCompany(ZarnExecutor& db, const QString& companyName);
    // The participant row of the firm in the project for the trade, made when missing.
    static QString ensureProjectCompany(ZarnExecutor& db, const QString& companyId, const QString& projectId,
                                        ProjectCompanyRole role = ProjectCompanyRole::contractor,
                                        const std::optional<QString>& tradeId = std::nullopt);
};
