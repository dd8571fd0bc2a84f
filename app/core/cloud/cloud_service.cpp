/*
 * Supplies the part of the cloud service that works without a connection: the process-wide
 * instance, the answers given while nobody is signed in, the display labels and the rules on who
 * may change what. Callers go through instance(), which falls back to a signed-out service until
 * setInstance() has installed another one. Calls that take a failure callback end in one shared
 * helper that posts the sign-in error through the event loop, so a caller has returned before it
 * hears of it. The permission checks work on the project list already loaded: editLock() finds the
 * project by id, and the project weighs its own role and functions against those of its members.
 */
#include "core/cloud/cloud_service.h"

#include "core/cloud/workspace_entries.h"
#include "core/diagnostics/error_log.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

namespace {

// Answers of the asynchronous calls come on the UI thread after the call has returned.
void later(std::function<void()> call)
{
    // The application object as context makes the call run in that object's thread, even when the
    // timer is started from a worker. Delivery needs that thread's event loop, so nothing arrives
    // before control returns to it.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

CloudException signedOutError()
{
    return CloudException(QStringLiteral("Nicht in der Cloud angemeldet."));
}

// Takes the callback by value and moves it into the queued lambda, so it outlives the caller's
// frame. An empty callback is accepted and the failure is then dropped silently.
void failSignedOut(CloudFailure failed)
{
    later([failed = std::move(failed)] {
        if (failed)
            failed(signedOutError());
    });
}

// Returns a reference to the pointer so that setInstance() can write the same variable instance()
// reads. Being local to the function, it is initialised before its first use, whatever the start
// order of other static objects.
CloudService*& installed()
{
    static CloudService* service = nullptr;
    return service;
}

} // namespace

CloudService& CloudService::instance()
{
    // Built on the first call and kept until the program ends, so the fallback reference stays
    // valid. A reference fetched before setInstance() keeps pointing at the earlier service; fetch
    // it anew after a change.
    static SignedOutCloudService signedOut;
    CloudService* service = installed();
    return service ? *service : signedOut;
}

void CloudService::setInstance(CloudService* service)
{
    installed() = service;
}

// Passes on the hash that markWorkspaceSynced() stored for the same project and kind, or none when
// the entry was never marked. Both methods build the key with metaKey(), so `kind` here and `part`
// there must be spelled alike for the hash to be found.
bool CloudService::shouldApplyWorkspace(const QString& projectId, const QString& kind,
                                        const std::optional<ordered_json>& local, const ordered_json& remote) const
{
    return WorkspaceEntries::shouldApply(local, remote, meta(WorkspaceEntries::metaKey(projectId, kind)));
}

void CloudService::markWorkspaceSynced(const QString& projectId, const QString& part, const ordered_json& entry,
                                       std::function<void()> done)
{
    // The hash is stored before this method returns; only `done` is deferred. If storing throws,
    // the exception reaches the caller and `done` is never queued.
    setMeta(WorkspaceEntries::metaKey(projectId, part), WorkspaceEntries::entryHash(entry));
    later([done = std::move(done)] {
        if (done)
            done();
    });
}

void SignedOutCloudService::deleteProject(const QString&, std::function<void(int)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void SignedOutCloudService::shareProject(const QString&, const QString&, const QString&, const ordered_json&,
                                         std::function<void(int)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

// There is no failure callback to hand the error to, so it is thrown at once to the caller.
void SignedOutCloudService::update(const QString&, const QString&, const ordered_json&)
{
    throw signedOutError();
}

// Answers with no result before returning, without passing through the event loop, so `done` must
// cope with running inside the call.
void SignedOutCloudService::syncNow(const WorkspaceFunction&, std::function<void(std::optional<SyncPullResult>)> done)
{
    if (done)
        done(std::nullopt);
}

void SignedOutCloudService::signOutAfterSync(std::function<void()> done)
{
    if (done)
        done();
}

std::optional<QString> CloudService::editLock(const QString& projectId) const
{
    const std::optional<CloudProject> project = projectById(projectId);
    if (!project || project->canEdit())
        return std::nullopt;
    if (!project->canWrite())
        return QStringLiteral("Du hast in diesem Projekt nur Leserechte.");
    // Reaching this point means the user can write, holds neither "termine" nor "projektleitung",
    // and at least one member holds "termine"; otherwise canEdit() would have been true. The
    // holder list put into the message therefore has at least one entry.
    const QString scheduling = QStringLiteral("termine");
    return cloudFunctionLabel(scheduling) + QStringLiteral(" wird von ") + project->holderText(scheduling) +
           QStringLiteral(" geführt – du siehst alles, ändern kann nur die zuständige Firma oder die Projektleitung.");
}

// Rethrows the stored exception to sort it by type, so `error` must hold one; a null pointer is
// not allowed here. The CloudException handler comes first so that its own status is kept, while
// the other two branches set status 0.
CloudException CloudService::cloudFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudException& cloud) {
        return cloud;
    } catch (const ZarnError& zarn) {
        return CloudException(zarn.message(), 0);
    } catch (...) {
        return CloudException(ErrorLog::describe(std::current_exception()), 0);
    }
}

// Like the defaults that follow, this ignores its other arguments and never calls the success
// callback. A service with a real session has to override each of them to do any work.
void CloudService::saveConfig(const QString&, const QString&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::resetPassword(const QString&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::signOut(std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::loadContext(std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::signIn(const QString&, const QString&, std::function<void(CloudSession)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::signUp(const QString&, const QString&, const QString&,
                          std::function<void(std::optional<CloudSession>)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::createCompany(const QString&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::invite(const QString&, const QString&, const std::optional<QString>&, const QString&,
                          const QStringList&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

// Signed out is reported as a failure and not as an empty list, so a caller can tell it from a
// company without open invitations.
void CloudService::openInvitations(const QString&, const std::optional<QString>&,
                                   std::function<void(QList<CloudInvitation>)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::cancelInvitation(const QString&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::companyMembers(const QString&, std::function<void(QList<CloudMember>)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::projectMembers(const QString&, std::function<void(QList<CloudMember>)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::setProjectMember(const QString&, const QString&, const QString&, const QStringList&, const QString&,
                                    std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::removeFromProject(const QString&, const QString&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

// The role is not examined here: without a session, a valid and an invalid role fail with the same
// error.
void CloudService::setCompanyRole(const QString&, const QString&, const QString&, std::function<void()>,
                                  CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::removeFromCompany(const QString&, const QString&, std::function<void()>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void CloudService::history(const QString&, std::function<void(QList<CloudChange>)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

QString cloudFunctionLabel(const QString& functionKey)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("projektleitung"), QStringLiteral("Projektleitung")},
        {QStringLiteral("bauleitung"), QStringLiteral("Bauleitung")},
        {QStringLiteral("termine"), QStringLiteral("Terminplanung")},
        {QStringLiteral("kosten"), QStringLiteral("Kostencontrolling")},
        {QStringLiteral("buchhaltung"), QStringLiteral("Buchhaltung")},
    };
    // The key doubles as the default value, so an unknown key such as "statik" is shown as it
    // stands instead of as an empty text.
    return labels.value(functionKey, functionKey);
}

// Labels are for display only and cannot be turned back into keys: the role "lead" reads
// "Bauleitung", just like the project function "bauleitung".
QString cloudRoleLabel(const QString& roleKey)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("owner"), QStringLiteral("Inhaber")},
        {QStringLiteral("admin"), QStringLiteral("Admin")},
        {QStringLiteral("lead"), QStringLiteral("Bauleitung")},
        {QStringLiteral("member"), QStringLiteral("Mitarbeit")},
        {QStringLiteral("viewer"), QStringLiteral("Nur lesen")},
    };
    return labels.value(roleKey, roleKey);
}

QString cloudTableLabel(const QString& table)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("project_issues"), QStringLiteral("Mangel / Aufgabe")},
        {QStringLiteral("project_issue_locations"), QStringLiteral("Verortung")},
        {QStringLiteral("project_issue_comments"), QStringLiteral("Kommentar")},
        {QStringLiteral("project_issue_history"), QStringLiteral("Mangel-Verlauf")},
        {QStringLiteral("project_issue_attachments"), QStringLiteral("Foto / Anhang")},
        {QStringLiteral("project_issue_counters"), QStringLiteral("Nummernkreis")},
        {QStringLiteral("daily_reports"), QStringLiteral("Bautagebuch")},
        {QStringLiteral("project_protocols"), QStringLiteral("Protokoll")},
        {QStringLiteral("schedule_tasks"), QStringLiteral("Terminplan: Vorgang")},
        {QStringLiteral("schedule_dependencies"), QStringLiteral("Terminplan: Abhängigkeit")},
        {QStringLiteral("schedule_baselines"), QStringLiteral("Terminplan: Basisplan")},
        {QStringLiteral("schedule_baseline_items"), QStringLiteral("Terminplan: Basisplan-Vorgang")},
        {QStringLiteral("project_companies"), QStringLiteral("Projektfirma")},
        {QStringLiteral("zarn_entity_links"), QStringLiteral("Verknüpfung")},
        {QStringLiteral("cad_markups"), QStringLiteral("CAD-Markierung")},
        {QStringLiteral("ws.project"), QStringLiteral("Projektdaten")},
        {QStringLiteral("ws.structure"), QStringLiteral("Projektstruktur")},
    };
    return labels.value(table, table);
}

CloudMember CloudMember::fromRow(const ordered_json& row)
{
    CloudMember member;
    member.userId = ZarnJson::requireString(row, "user_id");
    member.email = ZarnJson::readText(row, "email");
    member.displayName = ZarnJson::readText(row, "display_name");
    member.firm = ZarnJson::readText(row, "firm");
    member.role = ZarnJson::readText(row, "role", QStringLiteral("member"));
    // A missing "functions" field, or one that is not an array, leaves the list empty instead of
    // failing; only the user id is mandatory.
    const auto functions = row.find("functions");
    if (functions != row.end() && functions->is_array())
        for (const ordered_json& key : *functions)
            member.functions.append(ZarnJson::textForm(key));
    return member;
}

QString CloudMember::label() const
{
    return displayName.isEmpty() ? email : displayName;
}

QString CloudMember::labelWithFirm() const
{
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a firm named "Bau %2" would have its own "%2" replaced by the label.
    return firm.isEmpty() ? label() : QStringLiteral("%1 (%2)").arg(firm, label());
}

bool CloudCompany::canManage() const
{
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

bool CloudProject::canWrite() const
{
    // Without an own role the first test stops the evaluation, so the optional is never
    // dereferenced while empty. A "viewer" gets false as well.
    return ownRole && (*ownRole == QLatin1String("lead") || *ownRole == QLatin1String("member"));
}

bool CloudProject::isLead() const
{
    return ownRole && *ownRole == QLatin1String("lead");
}

// Keeps the order of `members` and returns copies. The member's role is not considered, so a
// viewer who has the key counts as a holder too.
QList<CloudMember> CloudProject::holders(const QString& functionKey) const
{
    QList<CloudMember> result;
    for (const CloudMember& member : members) {
        if (member.functions.contains(functionKey))
            result.append(member);
    }
    return result;
}

QString CloudProject::holderText(const QString& functionKey) const
{
    QStringList labels;
    for (const CloudMember& member : holders(functionKey))
        labels.append(member.labelWithFirm());
    return labels.join(QStringLiteral(", "));
}

// Example: a "member" without functions may edit while nobody holds "termine"; once another member
// holds it, the answer turns false, unless the user's own functions include "termine" or
// "projektleitung". The role "lead" alone does not lift this, because only functions are compared
// after the write check.
bool CloudProject::canEdit() const
{
    if (!canWrite())
        return false;
    return ownFunctions.contains(QLatin1String("termine")) || ownFunctions.contains(QLatin1String("projektleitung")) ||
           holders(QStringLiteral("termine")).isEmpty();
}

// Returns a copy, so the result does not follow a later reload of the project list. Should an id
// occur twice, the first entry wins.
std::optional<CloudProject> CloudService::projectById(const QString& projectId) const
{
    if (!signedIn())
        return std::nullopt;
    for (const CloudProject& project : projects()) {
        if (project.id == projectId)
            return project;
    }
    return std::nullopt;
}
