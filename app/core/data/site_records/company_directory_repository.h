#pragma once

#include "core/domain/company_directory.h"

#include <QList>
#include <QString>
#include <optional>

class ZarnConnection;
class ZarnDatabase;

// The screens' access to the company directory: firms, trades and the participants of a
// project. Synchronous and throwing; screens call it through ZarnAsync.
class CompanyDirectoryRepository {
public:
    CompanyDirectoryRepository();
    explicit CompanyDirectoryRepository(ZarnDatabase& database);

    // Live trades by sort order, then name without regard to case.
    QList<Trade> trades();
    // Live firms by name without regard to case.
    QList<Company> companies();
    // The project's live participants of live firms: by trade order (rows without trade last),
    // then firm name without regard to case, each with its firm's open issues in the project.
    QList<ProjectCompany> projectCompanies(const QString& projectId);

    // The firm of that name key, made when missing; throws ZarnError for a blank name.
    Company addCompany(const QString& name);
    // Writes the editable columns, trimmed; throws ZarnError for a blank name.
    void saveCompany(const Company& company);
    void deleteCompany(const QString& companyId);

    // Always a new own trade, also when one of that name exists.
    Trade addTrade(const QString& name);
    void renameTrade(const QString& tradeId, const QString& name);
    void deleteTrade(const QString& tradeId);

    // The participant row of the firm for the trade, made with the role when missing.
    QString addToProject(const QString& projectId, const QString& companyId, ProjectCompanyRole role,
                         const std::optional<QString>& tradeId);
    void updateProjectCompany(const QString& projectCompanyId, const QString& contactName, const QString& notes,
                              ProjectCompanyRole role, const std::optional<QString>& tradeId,
                              const QString& contactEmail = {}, const QString& contactPhone = {});
    void removeFromProject(const QString& projectCompanyId);
    // Firm and trade found or made by name, the e-mail given to a firm that has none, the row
    // ensured and given the role; one transaction. Throws ZarnError for a blank firm name.
    QString addParticipant(const QString& projectId, const QString& companyName, const QString& email,
                           ProjectCompanyRole role, const QString& tradeName);
    // The project's bidders, issues and schedule tasks into the directory, in one transaction;
    // the number of bidders and issues linked.
    int importFromProjectData(const QString& projectId);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
};
