/*
 * Runs account, team and project calls against the cloud client on a worker and hands the answers
 * back through callbacks tied to one receiver object. Jobs capture the client pointer, a shared
 * sync object and copies of their arguments, while the company, project and deleted lists are read
 * and written on the receiver's side. Calls that change what the user can see go through a variant
 * that reloads those lists before answering. A generation counter, raised at each completed
 * sign-out, keeps a late load from refilling lists that were just cleared. Failures found before a
 * job starts are posted through the event loop, so they too arrive after the method has returned.
 */
#include "core/cloud/client_cloud_service.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/cloud_team.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_task.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace {

// Longest wait for the last sync before signing out, in milliseconds: 20000 is 20 s. The log text
// in signOutAfterSync spells out the 20 s, so change both together.
constexpr int finalSyncMs = 20000;

// Calls `done` with the answer unless it is empty.
template <class... Args> auto answering(std::function<void(Args...)> done)
{
    // The parameter pack is deduced from the std::function passed in, so one helper serves list
    // answers of different element types.
    return [done = std::move(done)](Args... args) {
        if (done)
            done(std::move(args)...);
    };
}

// Adapts a callback without arguments to jobs that return a bool. Those jobs return true just to
// have a result to deliver; the value is ignored here, and failures travel as exceptions instead.
auto answeringVoid(std::function<void()> done)
{
    return [done = std::move(done)](bool) {
        if (done)
            done();
    };
}

} // namespace

// What a load brings back from the worker. The error is carried as a value and not thrown, so that
// the parts of the context that were filled before the failure can still be applied. The
// generation is the one read when the call was started, not when the load ran.
struct ClientCloudService::Loaded {
    CloudTeam::Context context;
    std::exception_ptr error;
    int generation = 0;
};

namespace {

// Declared ahead because callThenLoad calls it with arguments that do not depend on its template
// parameters, so the name must be known where that template is defined.
ClientCloudService::Loaded loadWith(CloudClient& client, int generation);

} // namespace

// The client is held by reference and its address goes into running jobs, so it must outlive both
// this service and those jobs.
ClientCloudService::ClientCloudService(CloudClient& client)
    : m_client(client), m_sync(std::make_shared<CloudSync>(client)), m_receiver(std::make_unique<QObject>())
{
}

// Defined here, where QObject is a complete type, as the unique_ptr holding the receiver needs it
// to delete the object.
ClientCloudService::~ClientCloudService() = default;

// Common path of the worker calls: the job runs through ZarnTask, and its result goes to done. An
// exception from the job is turned into a CloudException by cloudFailure before it reaches failed;
// an empty failed is allowed.
template <class Job, class Done> void ClientCloudService::call(Job job, Done done, CloudFailure failed)
{
    ZarnTask::run(m_receiver.get(), std::move(job), std::move(done), [failed](std::exception_ptr error) {
        if (failed)
            failed(cloudFailure(error));
    });
}

// Runs the job and then a fresh load in the same worker task, and calls done after the lists have
// been applied. If the job throws, no load follows and failed gets that error. If the job succeeds
// but the load fails, failed is called as well, and the job's effect stays in place.
template <class Job, class Result>
void ClientCloudService::callThenLoad(Job job, std::function<void(Result)> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    // Read before the task starts. Reading it inside the job could pick up the value after a
    // sign-out and make an old load look current.
    const int generation = m_generation;
    call(
        [job = std::move(job), client, generation]() mutable {
            Result result = job();
            return std::make_pair(std::move(result), loadWith(*client, generation));
        },
        [this, done, failed](std::pair<Result, Loaded> answer) {
            // Applied before the error is looked at, so lists that did arrive are kept even when a
            // later part of the load failed.
            apply(answer.second);
            if (answer.second.error) {
                if (failed)
                    failed(cloudFailure(answer.second.error));
                return;
            }
            if (done)
                done(std::move(answer.first));
        },
        failed);
}

// Reports a failure from the next event loop pass, so callers get the callback after the method
// returned, as with a worker call. The error is captured by copy, since a caller may pass one that
// lives only in its catch block. If the receiver is destroyed first, the timer does not fire and
// the callback is dropped.
void ClientCloudService::failLater(CloudFailure failed, const CloudException& error)
{
    QTimer::singleShot(0, m_receiver.get(), [failed = std::move(failed), error] {
        if (failed)
            failed(error);
    });
}

// Example: a load started at generation 3 arrives after a sign-out raised the counter to 4, so it
// is ignored and the cleared lists stay empty. The caller's done or failed still runs in that
// case.
void ClientCloudService::apply(const Loaded& loaded)
{
    // A load that began before a sign-out brings the old user's lists.
    if (loaded.generation != m_generation)
        return;
    // An unset optional leaves the held list as it was, whereas a list that is set but empty
    // replaces it. signUp without a session relies on this to change nothing.
    if (loaded.context.companies)
        m_companies = *loaded.context.companies;
    if (loaded.context.projects)
        m_projects = *loaded.context.projects;
    if (loaded.context.deleted)
        m_deleted = *loaded.context.deleted;
}

namespace {

// Runs on the worker and touches no member of the service. Whatever loadContext throws ends up in
// the error field, so this function can be called after a finished job without losing that job's
// result.
ClientCloudService::Loaded loadWith(CloudClient& client, int generation)
{
    ClientCloudService::Loaded loaded;
    loaded.generation = generation;
    try {
        const std::optional<CloudSession> session = client.session();
        // The context is filled in place, so what was written to it before a throw is still there
        // for apply.
        CloudTeam::loadContext(client, session ? session->userId : QString(), loaded.context);
    } catch (...) {
        loaded.error = std::current_exception();
    }
    return loaded;
}

} // namespace

// Runs on the caller's thread. The session is asked for after load(), so that sync is switched on
// or off by the state the client has once loaded.
void ClientCloudService::start()
{
    ZarnDatabase::instance().database().transaction([](ZarnExecutor& tx) { CloudSync::installTriggers(tx); });
    m_client.load();
    m_sync->setEnabled(m_client.session().has_value());
}

bool ClientCloudService::isConfigured() const
{
    return m_client.isConfigured();
}

std::optional<CloudSession> ClientCloudService::session() const
{
    return m_client.session();
}

std::optional<CloudConfig> ClientCloudService::config() const
{
    return m_client.config();
}

// Uses ZarnAsync in place of call, but keeps the same rules: arguments are copied into the job,
// either callback may be empty, and errors pass through cloudFailure.
void ClientCloudService::saveConfig(const QString& url, const QString& key, std::function<void()> done,
                                    CloudFailure failed)
{
    // It writes two settings: on the database worker.
    CloudClient* client = &m_client;
    ZarnAsync::run(
        m_receiver.get(), [client, url, key] { client->saveConfig(url, key); },
        [done = std::move(done)] {
            if (done)
                done();
        },
        [failed = std::move(failed)](std::exception_ptr error) {
            if (failed)
                failed(cloudFailure(error));
        });
}

void ClientCloudService::resetPassword(const QString& email, std::function<void()> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    call(
        [client, email] {
            client->resetPassword(email);
            return true;
        },
        answeringVoid(std::move(done)), std::move(failed));
}

// Goes to the client directly on the caller's thread. There is no failure callback, so an
// exception from the client reaches the caller.
void ClientCloudService::updateDisplayName(const QString& name)
{
    m_client.updateDisplayName(name);
}

void ClientCloudService::update(const QString& table, const QString& query, const ordered_json& values)
{
    m_client.update(table, query, values);
}

// Does not sync: the workspace function is ignored and done gets an empty optional from the next
// event loop pass, never from inside this call.
void ClientCloudService::syncNow(const WorkspaceFunction&, std::function<void(std::optional<SyncPullResult>)> done)
{
    QTimer::singleShot(0, m_receiver.get(), [done = std::move(done)] {
        if (done)
            done(std::nullopt);
    });
}

// The first entry of the loaded list counts as the user's own company; further entries are not
// considered. Empty before the first load, after a sign-out and when the user has no company.
std::optional<CloudCompany> ClientCloudService::company() const
{
    if (m_companies.isEmpty())
        return std::nullopt;
    return m_companies.first();
}

std::optional<QString> ClientCloudService::meta(const QString& key) const
{
    return m_sync->meta(key);
}

void ClientCloudService::setMeta(const QString& key, const QString& value)
{
    m_sync->setMeta(key, value);
}

void ClientCloudService::confirmPull(const SyncPullResult& result)
{
    m_sync->confirmPull(result);
}

// Reloads the three lists without running another job first. A load error reaches failed after the
// parts that arrived have been applied, and done is skipped.
void ClientCloudService::loadContext(std::function<void()> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    const int generation = m_generation;
    call([client, generation] { return loadWith(*client, generation); },
         [this, done = std::move(done), failed](const Loaded& loaded) {
             apply(loaded);
             if (loaded.error) {
                 if (failed)
                     failed(cloudFailure(loaded.error));
             } else if (done) {
                 done();
             }
         },
         failed);
}

// The job signs in, switches sync on, accepts invitations and is then followed by the load.
// Accepting comes before the load so that the lists already reflect the accepted invitations. If
// signIn throws, sync is not switched on and no load runs.
void ClientCloudService::signIn(const QString& email, const QString& password, std::function<void(CloudSession)> done,
                                CloudFailure failed)
{
    CloudClient* client = &m_client;
    std::shared_ptr<CloudSync> sync = m_sync;
    callThenLoad<>(
        [client, sync, email, password] {
            CloudSession session = client->signIn(email, password);
            sync->setEnabled(true);
            CloudTeam::acceptInvitations(*client);
            return session;
        },
        std::move(done), std::move(failed));
}

// Written out instead of using callThenLoad because the load depends on the answer: a sign-up may
// return no session. Then nothing is loaded, the lists stay as they are, and done receives an
// empty optional, which is a success and not a failure.
void ClientCloudService::signUp(const QString& email, const QString& password, const QString& displayName,
                                std::function<void(std::optional<CloudSession>)> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    std::shared_ptr<CloudSync> sync = m_sync;
    const int generation = m_generation;
    call(
        [client, sync, email, password, displayName, generation] {
            std::pair<std::optional<CloudSession>, Loaded> answer{client->signUp(email, password, displayName), {}};
            // Set even when no load follows, so that apply compares a real generation and not the
            // default 0.
            answer.second.generation = generation;
            if (answer.first) {
                sync->setEnabled(true);
                CloudTeam::acceptInvitations(*client);
                answer.second = loadWith(*client, generation);
            }
            return answer;
        },
        [this, done = std::move(done), failed](std::pair<std::optional<CloudSession>, Loaded> answer) {
            apply(answer.second);
            if (answer.second.error) {
                if (failed)
                    failed(cloudFailure(answer.second.error));
            } else if (done) {
                done(std::move(answer.first));
            }
        },
        failed);
}

// The company is created first and its tables are queued afterwards, so a failed creation queues
// nothing. The load that follows brings the new company into the list that company() reads.
void ClientCloudService::createCompany(const QString& name, std::function<void()> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    std::shared_ptr<CloudSync> sync = m_sync;
    callThenLoad<>(
        [client, sync, name] {
            CloudTeam::createCompany(*client, name);
            sync->enqueueCompanyTables();
            // The wrapper below is turned into a std::function explicitly because callThenLoad
            // deduces its result type from that parameter, which it cannot do from a plain lambda.
            return true;
        },
        std::function<void(bool)>(answeringVoid(std::move(done))), std::move(failed));
}

void ClientCloudService::invite(const QString& email, const QString& role, const std::optional<QString>& projectId,
                                const QString& firm, const QStringList& functions, std::function<void()> done,
                                CloudFailure failed)
{
    // Resolved here and not in the job, since it reads the company and project lists, which belong
    // to the receiver's side. The job gets the id as its own copy.
    const std::optional<QString> companyId = CloudTeam::inviteCompany(company(), m_projects, projectId);
    if (!companyId) {
        failLater(std::move(failed), CloudException(QStringLiteral("Zuerst eine Firma anlegen."), 0));
        return;
    }
    CloudClient* client = &m_client;
    call(
        [client, email, role, companyId = *companyId, projectId, firm, functions] {
            CloudTeam::invite(*client, email, role, companyId, projectId, firm, functions);
            return true;
        },
        answeringVoid(std::move(done)), std::move(failed));
}

// The answer goes to done alone; no member keeps it, so each call asks the cloud again. The member
// lists and the history below work the same way.
void ClientCloudService::openInvitations(const QString& companyId, const std::optional<QString>& projectId,
                                         std::function<void(QList<CloudInvitation>)> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    call([client, companyId, projectId] { return CloudTeam::openInvitations(*client, companyId, projectId); },
         answering(std::move(done)), std::move(failed));
}

void ClientCloudService::cancelInvitation(const QString& invitationId, std::function<void()> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    call(
        [client, invitationId] {
            CloudTeam::cancelInvitation(*client, invitationId);
            return true;
        },
        answeringVoid(std::move(done)), std::move(failed));
}

void ClientCloudService::companyMembers(const QString& companyId, std::function<void(QList<CloudMember>)> done,
                                        CloudFailure failed)
{
    CloudClient* client = &m_client;
    call([client, companyId] { return CloudTeam::companyMembers(*client, companyId); }, answering(std::move(done)),
         std::move(failed));
}

void ClientCloudService::projectMembers(const QString& projectId, std::function<void(QList<CloudMember>)> done,
                                        CloudFailure failed)
{
    CloudClient* client = &m_client;
    call([client, projectId] { return CloudTeam::projectMembers(*client, projectId); }, answering(std::move(done)),
         std::move(failed));
}

// Ends with a reload, so the held lists are renewed before done runs.
void ClientCloudService::setProjectMember(const QString& projectId, const QString& userId, const QString& firm,
                                          const QStringList& functions, const QString& role, std::function<void()> done,
                                          CloudFailure failed)
{
    CloudClient* client = &m_client;
    callThenLoad<>(
        [client, projectId, userId, firm, functions, role] {
            CloudTeam::setProjectMember(*client, projectId, userId, firm, functions, role);
            return true;
        },
        std::function<void(bool)>(answeringVoid(std::move(done))), std::move(failed));
}

void ClientCloudService::removeFromProject(const QString& projectId, const QString& userId, std::function<void()> done,
                                           CloudFailure failed)
{
    CloudClient* client = &m_client;
    call(
        [client, projectId, userId] {
            CloudTeam::removeFromProject(*client, projectId, userId);
            return true;
        },
        answeringVoid(std::move(done)), std::move(failed));
}

// The role is checked before a task is started. A rejected role reaches the caller through failed,
// like a server error, and not as an exception from this method.
void ClientCloudService::setCompanyRole(const QString& companyId, const QString& userId, const QString& role,
                                        std::function<void()> done, CloudFailure failed)
{
    try {
        CloudTeam::checkCompanyRole(role);
    } catch (const CloudException& error) {
        failLater(std::move(failed), error);
        return;
    }
    CloudClient* client = &m_client;
    call(
        [client, companyId, userId, role] {
            CloudTeam::setCompanyRole(*client, companyId, userId, role);
            return true;
        },
        answeringVoid(std::move(done)), std::move(failed));
}

void ClientCloudService::removeFromCompany(const QString& companyId, const QString& userId, std::function<void()> done,
                                           CloudFailure failed)
{
    CloudClient* client = &m_client;
    call(
        [client, companyId, userId] {
            CloudTeam::removeFromCompany(*client, companyId, userId);
            return true;
        },
        answeringVoid(std::move(done)), std::move(failed));
}

void ClientCloudService::history(const QString& projectId, std::function<void(QList<CloudChange>)> done,
                                 CloudFailure failed)
{
    CloudClient* client = &m_client;
    call([client, projectId] { return CloudTeam::history(*client, projectId); }, answering(std::move(done)),
         std::move(failed));
}

// Needs a loaded company, because the project is shared under the id of the first one. Without it,
// failed gets the message and nothing is sent.
void ClientCloudService::shareProject(const QString& projectId, const QString& number, const QString& name,
                                      const ordered_json& meta, std::function<void(int rows)> done, CloudFailure failed)
{
    const std::optional<CloudCompany> own = company();
    if (!own) {
        failLater(std::move(failed), CloudException(QStringLiteral("Zuerst eine Firma anlegen."), 0));
        return;
    }
    CloudClient* client = &m_client;
    std::shared_ptr<CloudSync> sync = m_sync;
    callThenLoad<>(
        [client, sync, projectId, number, name, meta, companyId = own->id] {
            // The project is registered with the server before its rows are queued; if this call
            // throws, nothing is queued. The number from enqueueProject becomes the job's result
            // and reaches done after the reload.
            client->rpc(QStringLiteral("zarn_share_project"), ordered_json{{"p_project", ZarnJson::toStd(projectId)},
                                                                           {"p_company", ZarnJson::toStd(companyId)},
                                                                           {"p_number", ZarnJson::toStd(number)},
                                                                           {"p_name", ZarnJson::toStd(name)},
                                                                           {"p_meta", meta}});
            return sync->enqueueProject(projectId);
        },
        std::move(done), std::move(failed));
}

// Removes the stored files first and then the project itself. The two steps treat errors
// differently: a file failure is logged and passed over, while a failure of the project call is
// reported through failed.
void ClientCloudService::deleteProject(const QString& projectId, std::function<void(int files)> done,
                                       CloudFailure failed)
{
    CloudClient* client = &m_client;
    call(
        [client, projectId] {
            int files = 0;
            try {
                // The trailing slash ends the project id, so the prefix for a project "p1" is
                // "p1/", which a path such as "p10/plan" does not start with. If this throws,
                // files stays 0 and the project call below still runs.
                files = client->deleteObjectsUnder(projectId + QLatin1Char('/'));
            } catch (...) {
                ErrorLog::info(QStringLiteral("Cloud-Dateien von ") + projectId + QStringLiteral(" nicht gelöscht: ") +
                               ErrorLog::describe(std::current_exception()));
            }
            try {
                client->rpc(QStringLiteral("zarn_delete_project"),
                            ordered_json{{"p_project", ZarnJson::toStd(projectId)}});
            } catch (const CloudException& error) {
                // A 404 or a message naming the function is taken to mean that the server does not
                // have the function yet, and is replaced by a text that says which migration is
                // needed. Other cloud errors are passed on unchanged.
                if (error.status() == 404 || error.message().contains(QLatin1String("zarn_delete_project")))
                    throw CloudException(QStringLiteral("In der Cloud fehlt noch die Freigabe zum Löschen von "
                                                        "Projekten (Server-Migration 0004)."),
                                         0);
                throw;
            }
            return files;
        },
        [this, projectId, done = std::move(done)](int files) {
            // Drops the entry locally instead of reloading the lists. This runs only after the
            // server call succeeded, and an id that is no longer in the list changes nothing.
            m_projects.removeIf([&](const CloudProject& project) { return project.id == projectId; });
            if (done)
                done(files);
        },
        std::move(failed));
}

// The client signs out before sync is switched off. If the client throws, sync, lists, status and
// generation all stay as they were and failed is called.
void ClientCloudService::signOut(std::function<void()> done, CloudFailure failed)
{
    CloudClient* client = &m_client;
    std::shared_ptr<CloudSync> sync = m_sync;
    call(
        [client, sync] {
            client->signOut();
            sync->setEnabled(false);
            return true;
        },
        [this, done = std::move(done)](bool) {
            // Raised in the callback, on the same side where apply compares it, so loads still
            // under way for the old user no longer match.
            ++m_generation;
            m_companies.clear();
            m_projects.clear();
            m_deleted.clear();
            m_status = CloudStatus{};
            // Sent after the lists and the status are reset, so listeners that read them see the
            // signed-out state. done follows last.
            emit statusSignal().changed();
            if (done)
                done();
        },
        std::move(failed));
}

// Gives the sync hook one chance to finish before signing out, limited by a timer. Whichever comes
// first wins: if the hook finishes after 3 s, sign-out starts then and the timer later finds the
// flag set; if it is still busy at 20 s, the timer signs out and the hook's late call has no
// effect.
void ClientCloudService::signOutAfterSync(std::function<void()> done)
{
    // Guards the captured this: the service owns the receiver, so a null pointer here means the
    // service is gone. A hook that answers after that does nothing, and done is not called.
    QPointer<QObject> alive(m_receiver.get());
    // Shared by the hook's callback and the timer, which both hold copies of the lambda. It is a
    // plain bool, so the hook has to call back on the receiver's thread.
    auto finished = std::make_shared<bool>(false);
    auto finish = [this, alive, finished, done] {
        if (!alive || std::exchange(*finished, true))
            return;
        // A failed sign-out also ends in done, so a caller waiting to go on, for example to close,
        // is not held up by it.
        signOut(done, [done](const CloudException&) {
            if (done)
                done();
        });
    };
    // With no hook set or nobody signed in there is nothing to wait for, so sign-out starts at
    // once.
    if (!syncHook || !signedIn()) {
        finish();
        return;
    }
    QTimer::singleShot(finalSyncMs, m_receiver.get(), [finished, finish] {
        // Checked before logging, so that no timeout is recorded for a sync that finished in time.
        if (*finished)
            return;
        ErrorLog::info(QStringLiteral("Abgleich vor dem Abmelden nicht fertig: Zeitüberschreitung nach 20 s"));
        finish();
    });
    // Called last, with the timer already armed, so the time spent in the hook counts towards the
    // limit. The hook may also call back before it returns.
    syncHook(finish);
}
