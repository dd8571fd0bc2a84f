#pragma once

#include "core/cloud/cloud_service.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class CloudClient;

// The blocking reads and administration requests behind the cloud service's context and team
// calls, with their fixed query texts. Every id in a query is percent-encoded, so a value can
// never add a filter of its own. Run on a worker (ZarnTask), never on the UI thread.
namespace CloudTeam {

// The three lists of a context load; each one is set once its reads have answered.
struct Context {
    std::optional<QList<CloudCompany>> companies;
    std::optional<QList<CloudProject>> projects;
    std::optional<QList<CloudDeletedProject>> deleted;
};

// Loads companies, shared projects and deleted projects of the user into `into`, in that order.
// A failure of the company, project or member reads is thrown with the lists before it set; the
// deleted projects read fails quietly to an empty list (logged unless the table is missing, 404).
void loadContext(CloudClient& client, const QString& userId, Context& into);
// The companies of "company_members" rows with an embedded "companies" object, in answer order.
QList<CloudCompany> companiesOf(const QList<ordered_json>& rows);
// The shared projects in answer order, with members grouped by "project_id" and the user's own
// role and functions; without a member row the manager of the owning company leads.
QList<CloudProject> projectsOf(const QList<ordered_json>& projectRows, const QList<ordered_json>& memberRows,
                               const QString& userId, const QList<CloudCompany>& companies);

// The after-sign-in acceptance of open invitations; a failure is only logged.
void acceptInvitations(CloudClient& client);
// The company an invitation goes to: the own company without a project, else the shared
// project's company, else the own one; none when there is none.
std::optional<QString> inviteCompany(const std::optional<CloudCompany>& company, const QList<CloudProject>& projects,
                                     const std::optional<QString>& projectId);
// Fails before any request for a role other than "admin" and "member".
void checkCompanyRole(const QString& role);

QString createCompany(CloudClient& client, const QString& name);
void invite(CloudClient& client, const QString& email, const QString& role, const QString& companyId,
            const std::optional<QString>& projectId, const QString& firm, const QStringList& functions);
QList<CloudInvitation> openInvitations(CloudClient& client, const QString& companyId,
                                       const std::optional<QString>& projectId);
void cancelInvitation(CloudClient& client, const QString& invitationId);
QList<CloudMember> companyMembers(CloudClient& client, const QString& companyId);
QList<CloudMember> projectMembers(CloudClient& client, const QString& projectId);
void setProjectMember(CloudClient& client, const QString& projectId, const QString& userId, const QString& firm,
                      const QStringList& functions, const QString& role);
void removeFromProject(CloudClient& client, const QString& projectId, const QString& userId);
void setCompanyRole(CloudClient& client, const QString& companyId, const QString& userId, const QString& role);
void removeFromCompany(CloudClient& client, const QString& companyId, const QString& userId);
// At most 200 changes, newest first.
QList<CloudChange> history(CloudClient& client, const QString& projectId);
// A row of "sync_history"; a missing or unreadable time is now.
CloudChange changeOf(const ordered_json& row);

} // namespace CloudTeam
