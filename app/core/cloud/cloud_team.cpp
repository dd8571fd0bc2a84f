/*
 * Turns team and project administration into cloud requests and the JSON rows that come back into
 * plain value types. The functions keep no state between calls: each request goes through the
 * client passed in, and the row converters work without one. loadContext() ties the reading side
 * together, using companiesOf() for the user's companies and then projectsOf() to join projects,
 * members and those companies. Failures pass to the caller, except in acceptInvitations() and for
 * a CloudException from the deleted projects read.
 */
#include "core/cloud/cloud_team.h"

#include "core/cloud/cloud_client.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"

#include <QHash>
#include <QSet>

namespace CloudTeam {

namespace {

constexpr int historyLimit = 200;

// Each id placed behind "eq." goes through here; a raw "&" in it would end the filter and start
// another parameter.
QString value(const QString& text)
{
    return CloudClient::queryValue(text);
}

ordered_json keysJson(const QStringList& keys)
{
    // Starts as an array, so that an empty key list is sent as [] and not as null.
    ordered_json list = ordered_json::array();
    for (const QString& key : keys)
        list.push_back(ZarnJson::toStd(key));
    return list;
}

// Keeps the answer order, so the e-mail order asked for in the queries is also the order of the
// list.
QList<CloudMember> membersOf(const QList<ordered_json>& rows)
{
    QList<CloudMember> members;
    members.reserve(rows.size());
    for (const ordered_json& row : rows)
        members.append(CloudMember::fromRow(row));
    return members;
}

QList<CloudDeletedProject> deletedOf(const QList<ordered_json>& rows)
{
    QList<CloudDeletedProject> deleted;
    deleted.reserve(rows.size());
    for (const ordered_json& row : rows) {
        CloudDeletedProject project;
        project.id = ZarnJson::readText(row, "id");
        project.number = ZarnJson::readText(row, "number");
        project.name = ZarnJson::readText(row, "name");
        // An unreadable time leaves deletedAt at its default; the project is still listed.
        if (const std::optional<ZarnDateTime> at = ZarnDateTime::parse(ZarnJson::readText(row, "deleted_at")))
            project.deletedAt = at->toLocal().toQDateTime();
        deleted.append(project);
    }
    return deleted;
}

} // namespace

// The role belongs to the membership row, while id and name come from the embedded object:
// {"role":"admin","companies":{"id":"c1","name":"A"}} gives company c1, named A, with role admin.
// A row whose "companies" is missing or null is skipped, and a missing role reads as "member".
QList<CloudCompany> companiesOf(const QList<ordered_json>& rows)
{
    QList<CloudCompany> companies;
    for (const ordered_json& row : rows) {
        const auto company = row.find("companies");
        if (company == row.end() || !company->is_object())
            continue;
        companies.append(CloudCompany{ZarnJson::readText(*company, "id"), ZarnJson::readText(*company, "name"),
                                      ZarnJson::readText(row, "role", QStringLiteral("member"))});
    }
    return companies;
}

// Makes one pass over the member rows to group them by project id, then one over the projects to
// look the groups up. Member rows of a project that is not in projectRows are dropped without
// notice.
QList<CloudProject> projectsOf(const QList<ordered_json>& projectRows, const QList<ordered_json>& memberRows,
                               const QString& userId, const QList<CloudCompany>& companies)
{
    QHash<QString, QList<CloudMember>> membersOfProject;
    QHash<QString, QString> ownRoles;
    QHash<QString, QStringList> ownFunctions;
    for (const ordered_json& row : memberRows) {
        const QString projectId = ZarnJson::readText(row, "project_id");
        const CloudMember member = CloudMember::fromRow(row);
        membersOfProject[projectId].append(member);
        if (member.userId == userId) {
            // With several own rows the last in e-mail order counts.
            ownRoles.insert(projectId, member.role);
            // Functions add up over several own rows, whereas the role is overwritten. Rows with
            // role "member" and function "a", then "lead" and "b", give the role "lead" with both
            // functions.
            ownFunctions[projectId].append(member.functions);
        }
    }
    // Ids of the companies the user may manage, needed below for projects without an own member
    // row.
    QSet<QString> managed;
    for (const CloudCompany& company : companies)
        if (company.canManage())
            managed.insert(company.id);

    QList<CloudProject> projects;
    projects.reserve(projectRows.size());
    for (const ordered_json& row : projectRows) {
        CloudProject project;
        project.id = ZarnJson::readText(row, "id");
        project.companyId = ZarnJson::readText(row, "company_id");
        project.number = ZarnJson::readText(row, "number");
        project.name = ZarnJson::readText(row, "name");
        const auto meta = row.find("meta");
        // Anything but an object becomes an empty object, so readers of meta can look up keys
        // without testing its type.
        project.meta = meta != row.end() && meta->is_object() ? *meta : ordered_json::object();
        project.members = membersOfProject.value(project.id);
        project.ownFunctions = ownFunctions.value(project.id);
        // An own member row wins over managing the company: a manager entered as "member" stays
        // "member" in that project. With neither, ownRole keeps its default.
        const auto role = ownRoles.constFind(project.id);
        if (role != ownRoles.constEnd())
            project.ownRole = *role;
        else if (managed.contains(project.companyId))
            project.ownRole = QStringLiteral("lead");
        projects.append(std::move(project));
    }
    return projects;
}

// Writes into the caller's context step by step instead of returning one, so the lists already
// loaded survive a throw. If the member read fails, companies is set while projects and deleted
// are still none.
void loadContext(CloudClient& client, const QString& userId, Context& into)
{
    into.companies =
        companiesOf(client.select(QStringLiteral("company_members"),
                                  QStringLiteral("select=role,companies(id,name)&user_id=eq.") + value(userId)));
    // The query has no user filter; whatever the server returns to this client counts as shared.
    const QList<ordered_json> projectRows = client.select(
        QStringLiteral("projects"), QStringLiteral("select=id,company_id,number,name,meta&order=number.asc"));
    // The e-mail order carries through to each project's member list and decides which of several
    // own rows sets the role.
    const QList<ordered_json> memberRows = client.select(
        QStringLiteral("project_members"),
        QStringLiteral("select=project_id,user_id,email,display_name,role,firm,functions&order=email.asc"));
    // Needs into.companies to be set already, as it is dereferenced here.
    into.projects = projectsOf(projectRows, memberRows, userId, *into.companies);
    try {
        into.deleted = deletedOf(client.select(QStringLiteral("deleted_projects"),
                                               QStringLiteral("select=id,number,name,deleted_at&order=deleted_at.desc&"
                                                              "limit=2000")));
    } catch (const CloudException& error) {
        // Set to an empty list rather than left none, so the context still counts as fully loaded.
        // Exceptions other than CloudException are not caught here and reach the caller.
        into.deleted = QList<CloudDeletedProject>();
        if (error.status() != 404)
            ErrorLog::info(QStringLiteral("Cloud: gelöschte Projekte nicht gelesen: ") + error.message());
    }
}

void acceptInvitations(CloudClient& client)
{
    try {
        client.rpc(QStringLiteral("zarn_accept_invitations"));
    } catch (...) {
        ErrorLog::info(QStringLiteral("Einladungen annehmen fehlgeschlagen: ") +
                       ErrorLog::describe(std::current_exception()));
    }
}

// With own company c1 and a project p7 that belongs to c2, an invitation to p7 goes to c2 and one
// without a project to c1.
std::optional<QString> inviteCompany(const std::optional<CloudCompany>& company, const QList<CloudProject>& projects,
                                     const std::optional<QString>& projectId)
{
    if (!projectId && company && !company->id.isEmpty())
        return company->id;
    const QString wanted = projectId.value_or(QString());
    for (const CloudProject& project : projects)
        if (project.id == wanted && !project.companyId.isEmpty())
            return project.companyId;
    // Reached with a project id when that project is not in the list or names no company; the own
    // company then steps in.
    if (company && !company->id.isEmpty())
        return company->id;
    return std::nullopt;
}

// The comparison is exact, so "Admin" is refused too. The exception carries status 0 because no
// server has answered.
void checkCompanyRole(const QString& role)
{
    if (role != QLatin1String("admin") && role != QLatin1String("member"))
        throw CloudException(QStringLiteral("Unbekannte Firmenrolle: ") + role, 0);
}

// Returns the new company's id as text, or an empty string when the call answers without a value,
// so callers have to test for that.
QString createCompany(CloudClient& client, const QString& name)
{
    const std::optional<ordered_json> id =
        client.rpc(QStringLiteral("zarn_create_company"), ordered_json{{"p_name", ZarnJson::toStd(name.trimmed())}});
    return id ? ZarnJson::textForm(*id) : QString();
}

void invite(CloudClient& client, const QString& email, const QString& role, const QString& companyId,
            const std::optional<QString>& projectId, const QString& firm, const QStringList& functions)
{
    ordered_json params = ordered_json::object();
    params["p_email"] = ZarnJson::toStd(email.trimmed());
    params["p_company"] = ZarnJson::toStd(companyId);
    // The parameter is always sent, as JSON null for an invitation to the company alone.
    params["p_project"] = projectId ? ordered_json(ZarnJson::toStd(*projectId)) : ordered_json();
    params["p_role"] = ZarnJson::toStd(role);
    params["p_firm"] = ZarnJson::toStd(firm.trimmed());
    params["p_functions"] = keysJson(functions);
    client.rpc(QStringLiteral("zarn_invite"), params);
}

QList<CloudInvitation> openInvitations(CloudClient& client, const QString& companyId,
                                       const std::optional<QString>& projectId)
{
    // Without a project only the company-wide invitations are wanted. They hold SQL null in
    // project_id, which an "eq." comparison never matches, hence "is.null".
    const QString target =
        projectId ? QStringLiteral("project_id=eq.") + value(*projectId) : QStringLiteral("project_id=is.null");
    const QList<ordered_json> rows =
        client.select(QStringLiteral("invitations"), QStringLiteral("select=id,email,role,project_id&company_id=eq.") +
                                                         value(companyId) + QStringLiteral("&accepted_at=is.null&") +
                                                         target + QStringLiteral("&order=created_at.desc"));
    QList<CloudInvitation> invitations;
    for (const ordered_json& row : rows)
        invitations.append(CloudInvitation{ZarnJson::readText(row, "id"), ZarnJson::readText(row, "email"),
                                           ZarnJson::readText(row, "role", QStringLiteral("member"))});
    return invitations;
}

// The row itself is deleted, so openInvitations() no longer finds it.
void cancelInvitation(CloudClient& client, const QString& invitationId)
{
    client.deleteRows(QStringLiteral("invitations"), QStringLiteral("id=eq.") + value(invitationId));
}

// Asks for neither firm nor functions, unlike projectMembers(), so do not expect those fields to
// be filled from this list.
QList<CloudMember> companyMembers(CloudClient& client, const QString& companyId)
{
    return membersOf(client.select(QStringLiteral("company_members"),
                                   QStringLiteral("select=user_id,email,display_name,role&company_id=eq.") +
                                       value(companyId) + QStringLiteral("&order=email.asc")));
}

QList<CloudMember> projectMembers(CloudClient& client, const QString& projectId)
{
    return membersOf(
        client.select(QStringLiteral("project_members"),
                      QStringLiteral("select=user_id,email,display_name,role,firm,functions&project_id=eq.") +
                          value(projectId) + QStringLiteral("&order=email.asc")));
}

// Role, firm and functions are written together. To change just one, pass the current values of
// the other two; an empty function list clears the stored one.
void setProjectMember(CloudClient& client, const QString& projectId, const QString& userId, const QString& firm,
                      const QStringList& functions, const QString& role)
{
    ordered_json values = ordered_json::object();
    values["role"] = ZarnJson::toStd(role);
    values["firm"] = ZarnJson::toStd(firm.trimmed());
    values["functions"] = keysJson(functions);
    client.update(QStringLiteral("project_members"),
                  QStringLiteral("project_id=eq.") + value(projectId) + QStringLiteral("&user_id=eq.") + value(userId),
                  values);
}

// Both filters are needed: the project alone would match all its members, the user alone all of
// that user's projects.
void removeFromProject(CloudClient& client, const QString& projectId, const QString& userId)
{
    client.deleteRows(QStringLiteral("project_members"), QStringLiteral("project_id=eq.") + value(projectId) +
                                                             QStringLiteral("&user_id=eq.") + value(userId));
}

void setCompanyRole(CloudClient& client, const QString& companyId, const QString& userId, const QString& role)
{
    // Checked first, so an unknown role throws before anything is sent.
    checkCompanyRole(role);
    client.update(QStringLiteral("company_members"),
                  QStringLiteral("company_id=eq.") + value(companyId) + QStringLiteral("&user_id=eq.") + value(userId),
                  ordered_json{{"role", ZarnJson::toStd(role)}});
}

// Deletes from company_members only; this request does not name the user's project_members rows.
void removeFromCompany(CloudClient& client, const QString& companyId, const QString& userId)
{
    client.deleteRows(QStringLiteral("company_members"), QStringLiteral("company_id=eq.") + value(companyId) +
                                                             QStringLiteral("&user_id=eq.") + value(userId));
}

CloudChange changeOf(const ordered_json& row)
{
    CloudChange change;
    change.table = ZarnJson::readText(row, "table_name");
    const auto deleted = row.find("deleted");
    // Only a JSON true counts as deleted; a missing field, null, 1 or the text "true" all read as
    // false.
    change.deleted = deleted != row.end() && deleted->is_boolean() && deleted->get<bool>();
    change.userName = ZarnJson::readText(row, "user_name");
    change.firm = ZarnJson::readText(row, "firm");
    const std::optional<ZarnDateTime> at = ZarnDateTime::parse(ZarnJson::readText(row, "at"));
    // Both tests are needed, since a parsed value may still be invalid. The result is in local
    // time.
    change.at =
        at && at->isValid() ? at->toLocal().toQDateTime() : QDateTime::fromMSecsSinceEpoch(ZarnClock::nowMillis());
    return change;
}

QList<CloudChange> history(CloudClient& client, const QString& projectId)
{
    // arg() fills the last literal alone, before the id is joined on. Run over the whole text, it
    // would also take the start of an encoded "%1F" in the id for its marker. Sorting by
    // descending id makes the limit cut off the oldest changes.
    const QList<ordered_json> rows =
        client.select(QStringLiteral("sync_history"),
                      QStringLiteral("select=table_name,row_key,deleted,user_name,firm,at&project_id=eq.") +
                          value(projectId) + QStringLiteral("&order=id.desc&limit=%1").arg(historyLimit));
    QList<CloudChange> changes;
    changes.reserve(rows.size());
    // The order comes from the ids, so a row whose time was replaced by the present keeps its
    // place.
    for (const ordered_json& row : rows)
        changes.append(changeOf(row));
    return changes;
}

} // namespace CloudTeam
