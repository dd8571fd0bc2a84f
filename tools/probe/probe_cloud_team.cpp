// The cloud service over the client: each call runs as the program runs it (a background job,
// the answer on the UI thread) and the command waits for that answer.
#include "probe_cloud_team.h"

#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/cloud_sync_run.h"
#include "core/cloud/cloud_team.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_cloud_states.h"
#include "core/util/zarn_error.h"
#include "shell/shell_cloud.h"
#include "shell/zarnova_shell.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QThread>
#include <memory>

namespace {

using ZarnJson::str;

// Starts a call with (done, failed) and waits for its answer; a failure is thrown.
template <class Result, class Start> Result awaitCall(Start start)
{
    // Both callbacks write to these locals by reference. A start must therefore give its answer
    // while this function still waits, and must not call back once it has returned.
    QEventLoop loop;
    std::optional<Result> result;
    std::optional<CloudException> failure;
    start(
        [&](Result value) {
            result = std::move(value);
            loop.quit();
        },
        [&](const CloudException& error) {
            failure = error;
            loop.quit();
        });
    // A call may answer before start returns. Its quit() then hits a loop that is not running and
    // has no effect, so entering exec() afterwards would wait for an answer that has already come.
    if (!result && !failure)
        loop.exec();
    // The callback only stores the error and it is thrown here, after the loop has ended, because
    // Qt does not support exceptions that pass through its event loop. With the failure out of the
    // way, the result below holds a value.
    if (failure)
        throw *failure;
    return std::move(*result);
}

template <class Start> void awaitDone(Start start)
{
    // For calls whose success carries no value: the bare done() is wrapped so that it delivers
    // true, which gives awaitCall a result to see. The value itself is dropped, and a failure is
    // still thrown.
    awaitCall<bool>(
        [&](std::function<void(bool)> done, CloudFailure failed) { start([done] { done(true); }, failed); });
}

ordered_json stringList(const QStringList& texts)
{
    // Started as an array because a default JSON value is null: an empty list is printed as []
    // this way. The other list builders here do the same.
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(str(text));
    return list;
}

ordered_json memberJson(const CloudMember& member)
{
    return {{"userId", str(member.userId)},
            {"email", str(member.email)},
            {"displayName", str(member.displayName)},
            {"role", str(member.role)},
            {"firm", str(member.firm)},
            {"functions", stringList(member.functions)},
            {"label", str(member.labelWithFirm())}};
}

ordered_json membersJson(const QList<CloudMember>& members)
{
    ordered_json list = ordered_json::array();
    for (const CloudMember& member : members)
        list.push_back(memberJson(member));
    return list;
}

// Prints the lists the service holds at this moment and starts no load itself. A command that
// needs them fresh has to call load() first, as context, share and delete-project do.
ordered_json contextJson(const ClientCloudService& service)
{
    ordered_json companies = ordered_json::array();
    for (const CloudCompany& company : service.companies())
        companies.push_back({{"id", str(company.id)},
                             {"name", str(company.name)},
                             {"role", str(company.role)},
                             {"roleLabel", str(cloudRoleLabel(company.role))},
                             {"canManage", company.canManage()}});
    ordered_json projects = ordered_json::array();
    for (const CloudProject& project : service.projects()) {
        const std::optional<QString> lock = service.editLock(project.id);
        // A role or lock that does not exist is printed as null, which keeps it apart from an
        // empty text. Members appear only as a number here; the members command lists them one by
        // one.
        projects.push_back({{"id", str(project.id)},
                            {"number", str(project.number)},
                            {"name", str(project.name)},
                            {"companyId", str(project.companyId)},
                            {"ownRole", project.ownRole ? str(*project.ownRole) : ordered_json()},
                            {"ownFunctions", stringList(project.ownFunctions)},
                            {"canWrite", project.canWrite()},
                            {"canEdit", project.canEdit()},
                            {"editLock", lock ? str(*lock) : ordered_json()},
                            {"members", project.members.size()}});
    }
    ordered_json deleted = ordered_json::array();
    for (const CloudDeletedProject& project : service.deletedProjects())
        deleted.push_back(str(project.id));
    return {{"companies", companies}, {"projects", projects}, {"deleted", deleted}};
}

void load(ClientCloudService& service)
{
    awaitDone([&](std::function<void()> done, CloudFailure failed) { service.loadContext(done, failed); });
}

// The own company's id, after loading the context.
QString ownCompany(ClientCloudService& service)
{
    // Must come first, because company() is read from the service right after it and each command
    // starts with a newly built service.
    load(service);
    const std::optional<CloudCompany> company = service.company();
    if (!company)
        throw CloudException(QStringLiteral("Zuerst eine Firma anlegen."), 0);
    return company->id;
}

std::optional<QString> optionalProject(const ZarnToolArgs& args)
{
    // Stays empty when --project is missing. The invite and invitations commands hand that on to
    // the service, while members uses it to choose between project and company.
    return args.option(QStringLiteral("project"));
}

ordered_json deniedJson(const QList<SyncDenied>& denied)
{
    ordered_json list = ordered_json::array();
    for (const SyncDenied& entry : denied)
        list.push_back({{"table", str(entry.table)},
                        {"key", str(entry.key)},
                        {"scopeId", str(entry.scopeId)},
                        {"area", entry.area ? str(*entry.area) : ordered_json()}});
    return list;
}

qint64 outboxRows()
{
    // Counts the whole table in the local database, whatever project or company the rows belong
    // to.
    return ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong();
}

ordered_json enqueue(ClientCloudService& service, const ZarnToolArgs& args)
{
    const QString what = args.positional(1, QStringLiteral("project|new-tables|company"));
    CloudSync& sync = service.sync();
    if (what == QLatin1String("project"))
        return {{"count", sync.enqueueProject(args.positional(2, QStringLiteral("<Projekt>")))}};
    if (what == QLatin1String("company")) {
        // This call's answer is not used for a count, so the number printed is the whole outbox
        // afterwards, including rows that were waiting before. The project branch prints what
        // enqueueProject returned instead.
        sync.enqueueCompanyTables();
        return {{"count", outboxRows()}};
    }
    // Checked before load(), so a wrong word ends the command without a request for the context.
    if (what != QLatin1String("new-tables"))
        throw ZarnError(QStringLiteral("enqueue kennt project <P>, new-tables oder company."));
    // Fills the projects and the company that the next steps read: only projects with write access
    // go into the set, and the company counts as present or not.
    load(service);
    QSet<QString> writable;
    for (const CloudProject& project : service.projects())
        if (project.canWrite())
            writable.insert(project.id);
    const int count = sync.enqueueNewTables(writable, service.company().has_value());
    // Read after enqueueNewTables, so it shows the entry as that call left it. The entry is a
    // comma-separated list of which only the length is printed: "a,b,c" gives 3, a missing entry
    // 0.
    const std::optional<QString> registered = sync.meta(QString::fromLatin1(CloudSync::syncedTablesKey));
    return {{"count", count},
            {"registered", registered ? registered->split(QLatin1Char(',')).size() : 0},
            {"writable", writable.size()}};
}

ordered_json pushWorkspace(ClientCloudService& service, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    probeProject(workspace, projectId);
    const ordered_json parts = ShellCloud::workspaceMap(workspace, projectId);
    ordered_json names = ordered_json::array();
    // Walks with an iterator because a plain loop over a JSON object yields only the values, and
    // the names of the parts are wanted here.
    for (auto it = parts.begin(); it != parts.end(); ++it)
        names.push_back(it.key());
    CloudSync& sync = service.sync();
    // Runs before the denied entries are read from the same sync object, so the answer shows them
    // as they stand after this push.
    const int sent = sync.pushWorkspace(projectId, parts);
    return {{"sent", sent}, {"denied", deniedJson(sync.workspaceDenied())}, {"parts", names}};
}

ordered_json historyJson(const QList<CloudChange>& changes)
{
    ordered_json list = ordered_json::array();
    for (const CloudChange& change : changes)
        list.push_back({{"table", str(change.table)},
                        {"label", str(cloudTableLabel(change.table))},
                        {"deleted", change.deleted},
                        {"user", str(change.userName)},
                        {"firm", str(change.firm)},
                        {"at", str(change.at.toString(Qt::ISODate))}});
    return {{"count", list.size()}, {"changes", list}};
}

ordered_json sessionJson(const std::optional<CloudSession>& session, ClientCloudService& service)
{
    // Starts from the context and adds its own keys. A sign-up can succeed without a session; then
    // signedIn is false and the email an empty text, not null.
    ordered_json out = contextJson(service);
    out["signedIn"] = session.has_value();
    out["email"] = str(session ? session->email : QString());
    out["recording"] = service.sync().enabled();
    return out;
}

ordered_json statusJson(const CloudStatus& status)
{
    return {{"running", status.running},
            {"lastSync", status.lastSync ? str(status.lastSync->toString(Qt::ISODate)) : ordered_json()},
            {"pending", status.pending},
            {"error", status.error ? str(*status.error) : ordered_json()},
            {"lastSummary", str(status.lastSummary)}};
}

ordered_json pullJson(const std::optional<SyncPullResult>& pull)
{
    // Null says that the run brought no pull at all, which differs from a pull that applied 0
    // rows.
    if (!pull)
        return nullptr;
    ordered_json conflicts = ordered_json::array();
    for (const SyncConflict& conflict : pull->conflicts)
        conflicts.push_back({{"table", str(conflict.table)}, {"key", str(conflict.key)}});
    ordered_json rows = ordered_json::array();
    for (const WorkspaceRow& row : pull->workspaceRows)
        rows.push_back({{"kind", str(row.kind)}, {"projectId", str(row.projectId)}, {"deleted", row.deleted}});
    // The cursor is wrapped in ordered_json because both sides of the conditional need one type;
    // without a cursor the value is null.
    return {{"applied", pull->applied},
            {"skipped", pull->skipped},
            {"conflicts", conflicts},
            {"workspaceRows", rows},
            {"pendingCursor", pull->pendingCursor ? ordered_json(*pull->pendingCursor) : ordered_json()}};
}

// Every stored project's workspace entries, as the shell hands them to a run.
CloudSyncInput storedInput(const ZarnToolArgs& args)
{
    CloudSyncInput input;
    // The workspace file is read once and each project gets its own entry under its id. The
    // callers build this input before they ask for a run and reuse it, so parallel runs all start
    // from the same content.
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    for (const ProjectInfo& project : workspace.projects)
        input.workspaces.insert(project.id, ShellCloud::workspaceMap(workspace, project.id));
    input.displayName = args.option(QStringLiteral("name")).value_or(QString());
    return input;
}

// `sync [--parallel N] [--die-at P]`: N runs asked for at once, then each answer confirmed; the
// status announcements (all on the UI thread) and each call's pull.
ordered_json syncRuns(ClientCloudService& service, CloudClient& client, const ZarnToolArgs& args)
{
    // This sync object does no syncing here. It only lets cloudDieAt turn the arguments into a
    // hook, which is then handed to the runs; without a hook prepareRun is left as it is.
    CloudSync breakPoint(client);
    cloudDieAt(breakPoint, args);
    // Each run has its own sync object, so the hook is set on it through prepareRun. It is
    // captured by copy and does not depend on breakPoint. This has to be in place before the first
    // syncNow.
    if (breakPoint._testHook)
        service.prepareRun = [hook = breakPoint._testHook](CloudSyncRun& run) { run.sync()._testHook = hook; };
    service.start();
    int announced = 0;
    bool offThread = false;
    // Connected after start(), so announcements made during start() are not counted. With no
    // receiver object given, Qt runs the lambda directly in the thread that sends the signal, and
    // that is what makes the comparison of threads meaningful. One announcement off the UI thread
    // is enough to keep offThread true.
    QObject::connect(&service.statusNotifier(), &CloudStatusNotifier::statusChanged, [&](const CloudStatus&) {
        ++announced;
        offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
    });
    // Zero and negative numbers are raised to 1, so --parallel 0 still makes one run.
    const int parallel = std::max(1, args.intOption(QStringLiteral("parallel")).value_or(1));
    const CloudSyncInput input = storedInput(args);
    // The outer optional says whether the answer has come, the inner one whether it holds a pull.
    // The list has its full size from the start, so each answer goes into its own slot and the
    // results keep the order of asking, not that of finishing.
    QList<std::optional<std::optional<SyncPullResult>>> answers(parallel);
    QEventLoop loop;
    // Set to the full number before the first call, because an answer may come while the others
    // are still being asked for. With 3 runs it goes 3, 2, 1, 0, and only the last answer ends the
    // loop.
    int open = parallel;
    for (int i = 0; i < parallel; ++i)
        service.syncNow(input, [&, i](std::optional<SyncPullResult> pull) {
            answers[i] = std::move(pull);
            if (--open == 0)
                loop.quit();
        });
    // If all answers came during the calls above, quit() has already passed without effect and
    // exec() would not return.
    if (open > 0)
        loop.exec();
    ordered_json results = ordered_json::array();
    for (const auto& answer : answers) {
        // One star reaches the inner optional, two the pull itself. The outer one is filled for
        // each slot, since the wait ended at zero open answers. Only a run that brought a pull is
        // confirmed, and not before all runs have answered.
        if (*answer)
            service.confirmPull(**answer);
        results.push_back(pullJson(*answer));
    }
    // Waits for the background jobs first, so the status, the announcement count and the outbox
    // below are not read in the middle of their work.
    ZarnAsync::waitForIdle();
    return {{"status", statusJson(service.status())},
            {"results", results},
            {"announced", announced},
            {"announcedOffThread", offThread},
            {"outbox", outboxRows()}};
}

// `sign-out-after-sync`: the final run as the shell's hook, then the sign-out.
ordered_json signOutAfterSync(ClientCloudService& service, CloudClient& client, const ZarnToolArgs& args)
{
    service.start();
    const CloudSyncInput input = storedInput(args);
    // The service calls this hook later, so the input is captured by copy. The answer is ignored
    // and done() is called with or without a pull, so a run that brings nothing does not hold up
    // the sign-out. Unlike in syncRuns, the pull is not confirmed here.
    service.syncHook = [&service, input](std::function<void()> done) {
        service.syncNow(input, [done](const std::optional<SyncPullResult>&) { done(); });
    };
    QElapsedTimer clock;
    // Started after the workspace has been read, so the time covers the sign-out together with the
    // final run in the hook, but not the loading.
    clock.start();
    // The failure callback is left unnamed because signOutAfterSync takes only done; the wait ends
    // with that one answer.
    awaitDone([&](std::function<void()> done, CloudFailure) { service.signOutAfterSync(done); });
    const qint64 ms = clock.elapsed();
    // Judged by the client's session after the call, not by the fact that the call answered.
    return {{"signedOut", !client.session().has_value()},
            {"ms", ms},
            {"recording", service.sync().enabled()},
            {"status", statusJson(service.status())}};
}

} // namespace

std::optional<ordered_json> cloudTeamRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args)
{
    // The gate for all commands, passed before a service is built. A new command needs its name
    // here and a branch below: without the name it is reported as unknown, and without the branch
    // it falls through to enqueue at the end.
    static const QStringList commands{
        QStringLiteral("context"),       QStringLiteral("company"),        QStringLiteral("invite"),
        QStringLiteral("invitations"),   QStringLiteral("members"),        QStringLiteral("set-member"),
        QStringLiteral("remove-member"), QStringLiteral("set-role"),       QStringLiteral("remove-user"),
        QStringLiteral("history"),       QStringLiteral("push-workspace"), QStringLiteral("enqueue"),
        QStringLiteral("sign-in"),       QStringLiteral("sign-up"),        QStringLiteral("sync"),
        QStringLiteral("share"),         QStringLiteral("delete-project"), QStringLiteral("sign-out-after-sync")};
    if (!commands.contains(sub))
        return std::nullopt;
    ClientCloudService service(client, PlanviewerCloudStates::standard());
    // Collects each --function of the command line; only invite and set-member hand the list on.
    const QStringList functions = args.options(QStringLiteral("function"));
    if (sub == QLatin1String("sign-in")) {
        // The options are read inside the start lambda, which awaitCall runs at once. A missing
        // one therefore throws before the service is called and before any waiting begins.
        const CloudSession session = awaitCall<CloudSession>([&](auto done, CloudFailure failed) {
            service.signIn(args.requireOption(QStringLiteral("email")), args.requireOption(QStringLiteral("password")),
                           done, failed);
        });
        return sessionJson(session, service);
    }
    if (sub == QLatin1String("sign-up")) {
        // The awaited type is itself optional: an answer without a session counts as success, and
        // only the failure callback makes awaitCall throw.
        const std::optional<CloudSession> session = awaitCall<std::optional<CloudSession>>([&](auto done,
                                                                                               CloudFailure failed) {
            service.signUp(args.requireOption(QStringLiteral("email")), args.requireOption(QStringLiteral("password")),
                           args.option(QStringLiteral("name")).value_or(QString()), done, failed);
        });
        return sessionJson(session, service);
    }
    if (sub == QLatin1String("context")) {
        load(service);
        return contextJson(service);
    }
    if (sub == QLatin1String("company")) {
        if (args.positional(1, QStringLiteral("create")) != QLatin1String("create"))
            throw ZarnError(QStringLiteral("company kennt nur create <Name>."));
        const QString name = args.positional(2, QStringLiteral("<Name>"));
        awaitDone([&](auto done, CloudFailure failed) { service.createCompany(name, done, failed); });
        ordered_json out = contextJson(service);
        // Counted after the company has been created, so rows which that step put into the outbox
        // are included.
        out["outbox"] = outboxRows();
        return out;
    }
    if (sub == QLatin1String("invite")) {
        load(service);
        awaitDone([&](auto done, CloudFailure failed) {
            service.invite(args.requireOption(QStringLiteral("email")), args.requireOption(QStringLiteral("role")),
                           optionalProject(args), args.option(QStringLiteral("firm")).value_or(QString()), functions,
                           done, failed);
        });
        return ordered_json{{"invited", true}};
    }
    if (sub == QLatin1String("invitations")) {
        const QString company = ownCompany(service);
        const QList<CloudInvitation> invitations =
            awaitCall<QList<CloudInvitation>>([&](auto done, CloudFailure failed) {
                service.openInvitations(company, optionalProject(args), done, failed);
            });
        ordered_json list = ordered_json::array();
        for (const CloudInvitation& invitation : invitations)
            list.push_back(
                {{"id", str(invitation.id)}, {"email", str(invitation.email)}, {"role", str(invitation.role)}});
        return ordered_json{{"invitations", list}};
    }
    if (sub == QLatin1String("members")) {
        QList<CloudMember> members;
        // When both options are given the project wins and --company is not looked at. The ids go
        // to the service as typed, without loading the context first.
        if (const std::optional<QString> project = optionalProject(args)) {
            members = awaitCall<QList<CloudMember>>(
                [&](auto done, CloudFailure failed) { service.projectMembers(*project, done, failed); });
        } else if (const std::optional<QString> company = args.option(QStringLiteral("company"))) {
            members = awaitCall<QList<CloudMember>>(
                [&](auto done, CloudFailure failed) { service.companyMembers(*company, done, failed); });
        } else {
            throw ZarnError(QStringLiteral("members braucht --company <C> oder --project <P>."));
        }
        return ordered_json{{"members", membersJson(members)}};
    }
    if (sub == QLatin1String("set-member")) {
        awaitDone([&](auto done, CloudFailure failed) {
            service.setProjectMember(args.requireOption(QStringLiteral("project")),
                                     args.requireOption(QStringLiteral("user")),
                                     args.option(QStringLiteral("firm")).value_or(QString()), functions,
                                     args.requireOption(QStringLiteral("role")), done, failed);
        });
        return contextJson(service);
    }
    if (sub == QLatin1String("remove-member")) {
        awaitDone([&](auto done, CloudFailure failed) {
            service.removeFromProject(args.requireOption(QStringLiteral("project")),
                                      args.requireOption(QStringLiteral("user")), done, failed);
        });
        return ordered_json{{"removed", true}};
    }
    if (sub == QLatin1String("set-role")) {
        // Both options are read up front, so a missing one ends the command before ownCompany
        // loads the context, just as a wrong role does.
        const QString role = args.requireOption(QStringLiteral("role"));
        const QString user = args.requireOption(QStringLiteral("user"));
        // The role is judged before anything is asked of the cloud.
        CloudTeam::checkCompanyRole(role);
        const QString company = ownCompany(service);
        awaitDone([&](auto done, CloudFailure failed) { service.setCompanyRole(company, user, role, done, failed); });
        return ordered_json{{"role", str(role)}};
    }
    if (sub == QLatin1String("remove-user")) {
        const QString company = ownCompany(service);
        awaitDone([&](auto done, CloudFailure failed) {
            service.removeFromCompany(company, args.requireOption(QStringLiteral("user")), done, failed);
        });
        return ordered_json{{"removed", true}};
    }
    if (sub == QLatin1String("history")) {
        const QString project = args.requireOption(QStringLiteral("project"));
        return historyJson(awaitCall<QList<CloudChange>>(
            [&](auto done, CloudFailure failed) { service.history(project, done, failed); }));
    }
    if (sub == QLatin1String("push-workspace"))
        return pushWorkspace(service, args);
    if (sub == QLatin1String("sync"))
        return syncRuns(service, client, args);
    if (sub == QLatin1String("sign-out-after-sync"))
        return signOutAfterSync(service, client, args);
    if (sub == QLatin1String("share")) {
        const QString projectId = args.requireOption(QStringLiteral("project"));
        const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
        // Bound as a reference, so the workspace above has to stay in scope until the call has
        // answered; awaitCall waits inside this block.
        const ProjectInfo& project = probeProject(workspace, projectId);
        load(service);
        const int rows = awaitCall<int>([&](auto done, CloudFailure failed) {
            service.shareProject(projectId, project.number, project.name, project.toJson(), done, failed);
        });
        // Built after the call has answered, so it prints the service's lists as they stand after
        // sharing. The number from the call is added as an extra key, and delete-project below
        // does the same with its own.
        ordered_json out = contextJson(service);
        out["rows"] = rows;
        return out;
    }
    if (sub == QLatin1String("delete-project")) {
        const QString projectId = args.requireOption(QStringLiteral("project"));
        load(service);
        const int files =
            awaitCall<int>([&](auto done, CloudFailure failed) { service.deleteProject(projectId, done, failed); });
        ordered_json out = contextJson(service);
        out["files"] = files;
        return out;
    }
    // Only enqueue can still arrive here: names outside the list were turned away at the top, and
    // each of the others has returned in its branch.
    return enqueue(service, args);
}
