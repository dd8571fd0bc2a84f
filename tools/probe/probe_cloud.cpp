// The cloud client: connection, sign-in and session, and its REST, RPC and storage requests
// against the configured server. Never prints a token.
#include "probe_cloud_files.h"
#include "probe_cloud_team.h"
#include "zarn_tool.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/platform/data_folder.h"
#include "core/platform/session_store_io.h"
#include "core/security/dpapi_windows.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>

#include <signal.h>
#include <thread>

namespace {

using ZarnJson::str;

// Builds the session report from two sources: what the client holds now, and where a session is
// kept. It copies user id, e-mail, name, expiry and storage place, and no token, so a field added
// here ends up in the printed answer.
ordered_json cloudSessionJson(CloudClient& client)
{
    const std::optional<CloudSession> session = client.session();
    const std::optional<QString> stored =
        WorkspaceRepository(ZarnDatabase::instance()).stored(CloudClient::sessionSetting);
    // The order decides the answer. A stored setting counts as "protected" only if Dpapi
    // recognises its form; a setting in any other form is treated like a missing one, and
    // SessionStore is asked next. "none" means that neither place had a session.
    const QString where = stored && Dpapi::isProtected(*stored) ? QStringLiteral("protected")
                          : SessionStore::read()                ? QStringLiteral("memory")
                                                                : QStringLiteral("none");
    ordered_json out = ordered_json::object();
    out["signedIn"] = session.has_value();
    out["userId"] = str(session ? session->userId : QString());
    out["email"] = str(session ? session->email : QString());
    out["displayName"] = str(session ? session->displayName : QString());
    // Without a session this is JSON null, while the text fields above go through str with an
    // empty QString. The time is converted to UTC first, so the output does not depend on the
    // local time zone.
    out["expiresAt"] = session ? str(session->expiresAt.toUTC().toString(Qt::ISODate)) : ordered_json();
    out["stored"] = str(where);
    return out;
}

// Reads an optional JSON argument. The index counts the subcommand as position 0, so update passes
// 3 (after table and query) and rpc passes 2 (after the function name).
ordered_json cloudJsonArgument(const ZarnToolArgs& args, int index)
{
    // A missing argument gives an empty object rather than an error. With "update T Q" there are
    // three positionals, 3 <= 3 holds, and the body is {}.
    if (args.positional().size() <= index)
        return ordered_json::object();
    // An argument that is present but unreadable must not fall back to {}, or a typing mistake
    // would be sent as an empty body.
    const std::optional<ordered_json> json = ZarnJson::tryParse(args.positional().at(index).toUtf8());
    if (!json)
        throw ZarnError(QStringLiteral("Das JSON „%1“ ist nicht lesbar.").arg(args.positional().at(index)));
    return *json;
}

// Saves first if --url or --key is given, then reports the configuration. With neither option
// nothing is written.
ordered_json cloudConfig(CloudClient& client, const ZarnToolArgs& args)
{
    const std::optional<QString> url = args.option(QStringLiteral("url"));
    const std::optional<QString> key = args.option(QStringLiteral("key"));
    // Either option may come alone: the other value is taken from the current configuration. With
    // just --url the present key is kept; if nothing is configured yet, the missing half is passed
    // as an empty QString.
    if (url || key) {
        const std::optional<CloudConfig> current = client.config();
        client.saveConfig(url.value_or(current ? current->url : QString()),
                          key.value_or(current ? current->anonKey : QString()));
    }
    // Read again after the save, so the answer shows what the client now holds and not what was
    // typed.
    const std::optional<CloudConfig> config = client.config();
    ordered_json out = ordered_json::object();
    out["configured"] = client.isConfigured();
    out["url"] = str(config ? config->url : QString());
    // Reports just the length of the key, which is enough to see that one is set without printing
    // it. It is 0 without a configuration.
    out["keyLength"] = config ? config->anonKey.size() : 0;
    return out;
}

// Sends the same query from several threads at once through the one shared client, waits for them,
// and answers with the rows of the first request.
ordered_json cloudSelect(CloudClient& client, const ZarnToolArgs& args)
{
    const QString table = args.positional(1, QStringLiteral("<Tabelle>"));
    const QString query = args.positional(2, QStringLiteral("<Abfrage>"));
    // Zero and negative values become 1. At least one request therefore runs, and results.front()
    // below has an element to return.
    const int parallel = std::max(1, args.intOption(QStringLiteral("parallel")).value_or(1));
    // Both vectors get their full size before a thread starts. Every thread writes just the
    // element at its own index, so no lock is needed; growing the vectors while threads run would
    // invalidate those elements.
    std::vector<QList<ordered_json>> results(static_cast<std::size_t>(parallel));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parallel));
    std::vector<std::thread> threads;
    for (int i = 0; i < parallel; ++i) {
        // The index is captured by value because the loop changes it while threads are running.
        // The rest is captured by reference, which holds because the threads are joined before
        // these locals go away.
        threads.emplace_back([&, i] {
            try {
                results[std::size_t(i)] = client.select(table, query);
            } catch (...) {
                // An exception that leaves a thread function ends the whole process through
                // std::terminate, so it is kept here and thrown again after the join.
                failures[std::size_t(i)] = std::current_exception();
            }
        });
    }
    // Joining comes before any rethrow: destroying a thread that is still joinable would also
    // terminate the process, and the results may be read only once the writers are done.
    for (std::thread& thread : threads)
        thread.join();
    // The lowest index wins, not the earliest failure: if requests 1 and 3 fail, the error of 1 is
    // reported. Thrown on the calling thread, it can reach the CloudException handler in cloud().
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    ordered_json rows = ordered_json::array();
    // The other result lists are not compared or returned; those requests merely have to succeed.
    // "requests" gives the number after clamping, so --parallel 0 shows 1.
    for (const ordered_json& row : results.front())
        rows.push_back(row);
    return {{"rows", rows}, {"requests", parallel}};
}

} // namespace

// `--die-at <point>`: the process ends with SIGKILL when the engine reaches that point.
void cloudDieAt(CloudSync& sync, const ZarnToolArgs& args)
{
    const std::optional<QString> point = args.option(QStringLiteral("die-at"));
    if (!point)
        return;
    static const QStringList points{QStringLiteral("push.sent"), QStringLiteral("push.deleted"),
                                    QStringLiteral("pull.committed")};
    // A misspelled point is refused at once. Otherwise the hook would never match and the run
    // would end normally, as if the point had not been reached.
    if (!points.contains(*point))
        throw ZarnError(
            QStringLiteral("Unbekannter Haltepunkt „%1“: push.sent, push.deleted oder pull.committed.").arg(*point));
    // The hook outlives this function, so it holds its own copy of the name. SIGKILL cannot be
    // caught: no destructor runs and no handler tidies up, so what is on disk at that moment is
    // what the next run finds.
    sync._testHook = [point = *point](const QString& reached) {
        if (reached == point)
            ::raise(SIGKILL);
    };
}

namespace {

// Puts the plain row count of sync_outbox beside the engine's own pending count, so a difference
// between the two can be seen.
ordered_json cloudOutbox(CloudSync& sync)
{
    const qint64 rows =
        ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong();
    return {{"rows", rows}, {"pending", sync.pendingCount()}, {"recording", sync.enabled()}};
}

// Runs one row-sync command on a CloudSync that lives just for this call. record and outbox return
// early, push has its own branch, and what remains is pull, since cloudRun passes on no other
// name.
ordered_json cloudSyncRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args)
{
    CloudSync sync(client);
    if (sub == QLatin1String("record")) {
        const QString state = args.positional(1, QStringLiteral("on|off"));
        // Checked before the switch is set, because the comparison below would take any word other
        // than "on" as off.
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            throw ZarnError(QStringLiteral("record kennt nur on oder off."));
        sync.setEnabled(state == QLatin1String("on"));
        return cloudOutbox(sync);
    }
    if (sub == QLatin1String("outbox"))
        return cloudOutbox(sync);
    // The hook has to be in place before push or pull starts. record and outbox have returned by
    // now, so --die-at has no effect on them.
    cloudDieAt(sync, args);
    if (sub == QLatin1String("push")) {
        QSet<QString> writable;
        // Splitting an empty text still yields one empty entry, hence the check. "P, Q," gives P
        // and Q; without --writable the set stays empty.
        for (const QString& id : args.option(QStringLiteral("writable")).value_or(QString()).split(QLatin1Char(',')))
            if (!id.trimmed().isEmpty())
                writable.insert(id.trimmed());
        const int accepted = sync.push(args.option(QStringLiteral("company")), writable);
        const QList<SyncDenied> denied = sync.denied();
        ordered_json deniedJson = ordered_json::array();
        for (const SyncDenied& entry : denied)
            deniedJson.push_back({{"table", str(entry.table)},
                                  {"key", str(entry.key)},
                                  {"scopeId", str(entry.scopeId)},
                                  {"area", entry.area ? str(*entry.area) : ordered_json()}});
        // The denied rows are copied into the answer first, then handed back to the engine for
        // restoring. With none denied the call is skipped and "restored" is 0.
        const int restored = denied.isEmpty() ? 0 : sync.restoreDenied(denied);
        return {{"accepted", accepted}, {"calls", sync.pushCalls()}, {"denied", deniedJson}, {"restored", restored}};
    }
    const SyncPullResult pull = sync.pull();
    // The pull result is confirmed before the cursor is read below, so the cursor shown is the one
    // stored after confirmation, or 0 if there is none under that key.
    sync.confirmPull(pull);
    ordered_json conflicts = ordered_json::array();
    for (const SyncConflict& conflict : pull.conflicts)
        conflicts.push_back({{"table", str(conflict.table)}, {"key", str(conflict.key)}});
    ordered_json workspace = ordered_json::array();
    for (const WorkspaceRow& row : pull.workspaceRows)
        workspace.push_back({{"kind", str(row.kind)}, {"projectId", str(row.projectId)}, {"deleted", row.deleted}});
    const std::optional<QString> cursor = sync.meta(pull.cursorKey);
    return {{"applied", pull.applied},
            {"skipped", pull.skipped},
            {"conflicts", conflicts},
            {"workspaceRows", workspace},
            {"cursor", cursor ? cursor->toLongLong() : 0}};
}

// Picks the handler by name, and the order matters: the file and team handlers are asked before
// the branches below them, so a name they answer never gets further. An empty optional from them
// means the search goes on.
ordered_json cloudRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args)
{
    if (sub == QLatin1String("record") || sub == QLatin1String("outbox") || sub == QLatin1String("push") ||
        sub == QLatin1String("pull"))
        return cloudSyncRun(client, sub, args);
    if (sub == QLatin1String("config"))
        return cloudConfig(client, args);
    if (std::optional<ordered_json> files = cloudFilesRun(client, sub, args))
        return *files;
    if (std::optional<ordered_json> team = cloudTeamRun(client, sub, args)) {
        // After signing in or up the session fields are merged into the team answer; update
        // overwrites keys that exist in both.
        if (sub == QLatin1String("sign-in") || sub == QLatin1String("sign-up"))
            team->update(cloudSessionJson(client));
        return *team;
    }
    if (sub == QLatin1String("session"))
        return cloudSessionJson(client);
    if (sub == QLatin1String("sign-out")) {
        client.signOut();
        return cloudSessionJson(client);
    }
    if (sub == QLatin1String("select"))
        return cloudSelect(client, args);
    if (sub == QLatin1String("update") || sub == QLatin1String("delete")) {
        const QString table = args.positional(1, QStringLiteral("<Tabelle>"));
        const QString query = args.positional(2, QStringLiteral("<Abfrage>"));
        // Only update reads the JSON argument; delete ignores a fourth positional. A reply without
        // a body is shown as null.
        const CloudReply reply = sub == QLatin1String("update")
                                     ? client.update(table, query, cloudJsonArgument(args, 3))
                                     : client.deleteRows(table, query);
        return {{"status", reply.status}, {"body", reply.body.value_or(ordered_json())}};
    }
    if (sub == QLatin1String("rpc")) {
        const std::optional<ordered_json> answer =
            client.rpc(args.positional(1, QStringLiteral("<Funktion>")), cloudJsonArgument(args, 2));
        return {{"answer", answer.value_or(ordered_json())}};
    }
    // Used by upload and download alone; list and delete-under take no bucket.
    const QString bucket =
        args.option(QStringLiteral("bucket")).value_or(QString::fromLatin1(CloudClient::defaultBucket));
    if (sub == QLatin1String("upload")) {
        const QString key = args.positional(1, QStringLiteral("<Schlüssel>"));
        const QString path = args.positional(2, QStringLiteral("<Datei>"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        return {{"stored", client.uploadObject(key, file.readAll(), type, bucket)}};
    }
    if (sub == QLatin1String("download")) {
        const QString key = args.positional(1, QStringLiteral("<Schlüssel>"));
        const QString path = args.positional(2, QStringLiteral("<Ziel>"));
        // The download finishes before the target is opened, so a failed request leaves an
        // existing file as it was.
        const QByteArray bytes = client.downloadObject(key, bucket);
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target on commit. The checks stop
        // at the first failure, so after a short write commit is not reached and the old file
        // stays.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht schreiben.").arg(path));
        return {{"bytes", bytes.size()}, {"file", str(path)}};
    }
    if (sub == QLatin1String("list")) {
        ordered_json names = ordered_json::array();
        for (const QString& name : client.listObjects(args.positional(1, QStringLiteral("<Präfix>"))))
            names.push_back(str(name));
        return {{"names", names}};
    }
    if (sub == QLatin1String("delete-under"))
        return {{"files", client.deleteObjectsUnder(args.positional(1, QStringLiteral("<Präfix>")))}};
    // The list is written by hand and also names commands answered by the file and team handlers,
    // so a new command has to be added here and in the usage text below.
    throw ZarnError(
        QStringLiteral("Unbekannter Cloud-Befehl „%1“: config, sign-up, sign-in, session, sign-out, "
                       "select, update, delete, rpc, upload, download, list, delete-under, record, outbox, push, "
                       "pull, context, company, invite, invitations, members, set-member, remove-member, set-role, "
                       "remove-user, history, push-workspace, enqueue, files, planviewer, company-profile, sync, "
                       "share, delete-project oder sign-out-after-sync.")
            .arg(sub));
}

// Entry point of the command: parses the options, prepares log and client, runs the subcommand and
// turns a cloud error into the tool's own error type.
ordered_json cloud(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("url"), QStringLiteral("key"), QStringLiteral("email"),
                                        QStringLiteral("password"), QStringLiteral("name"), QStringLiteral("parallel"),
                                        QStringLiteral("bucket"), QStringLiteral("writable"), QStringLiteral("company"),
                                        QStringLiteral("die-at"), QStringLiteral("role"), QStringLiteral("project"),
                                        QStringLiteral("firm"), QStringLiteral("function"), QStringLiteral("user"),
                                        QStringLiteral("projects"), QStringLiteral("table"), QStringLiteral("row")});
    const QString sub = args.positional(0, QStringLiteral("<Befehl>"));
    // The program's own log, so what it records of the cloud can be looked at.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    CloudClient& client = CloudClient::instance();
    client.load();
    try {
        return cloudRun(client, sub, args);
    } catch (const CloudException& error) {
        // The error text is itself a JSON object with message and status, so a caller can read the
        // status without taking a sentence apart.
        ordered_json failure = ordered_json::object();
        failure["error"] = str(error.message());
        failure["status"] = error.status();
        throw ZarnError(ZarnJson::writeString(failure));
    }
}

} // namespace

QList<ZarnToolCommand> probeCloudCommands()
{
    return {
        {QStringLiteral("cloud"),
         QStringLiteral("cloud config [--url <U> --key <K>] | sign-up --email <E> --password <P> --name <N> | "
                        "sign-in --email <E> --password <P> | session | sign-out | "
                        "select <Tabelle> <Abfrage> [--parallel <N>] | update <Tabelle> <Abfrage> [<json>] | "
                        "delete <Tabelle> <Abfrage> | rpc <Funktion> [<json>] | "
                        "upload [--bucket <B>] <Schlüssel> <Datei> | download [--bucket <B>] <Schlüssel> <Ziel> | "
                        "list <Präfix> | delete-under <Präfix> | record on|off | outbox | "
                        "push --writable <P[,Q]> [--company <C>] [--die-at push.sent|push.deleted] | "
                        "pull [--die-at pull.committed] | context | company create <Name> | "
                        "invite --email <E> --role <R> [--project <P> --firm <F> --function <K> …] | "
                        "invitations [--project <P>] | members --company <C> | members --project <P> | "
                        "set-member --project <P> --user <U> --role <R> [--firm <F>] [--function <K> …] | "
                        "remove-member --project <P> --user <U> | set-role --user <U> --role <R> | "
                        "remove-user --user <U> | history --project <P> | push-workspace --project <P> | "
                        "enqueue project <P> | enqueue new-tables | enqueue company | "
                        "files upload --writable <P[,Q]> | files ensure <Pfad> | "
                        "files key --project <P> --table <T> --row <R> <Pfad> | "
                        "planviewer sync --projects <P[,Q]> [--writable <P[,Q]>] | company-profile [--company <C>] | "
                        "sync [--parallel <N>] [--name <N>] [--die-at push.sent|push.deleted|pull.committed] | "
                        "share --project <P> | delete-project --project <P> | sign-out-after-sync"),
         QStringLiteral(
             "der Cloud-Client: Verbindung, Anmeldung und Sitzung (nie ein Token), REST-, RPC- und "
             "Speicheranfragen an den eingerichteten Server, der Zeilenabgleich (Aufzeichnung, Ausgang, "
             "Senden, Holen), der Cloud-Dienst (Kontext mit Rollen und Sperren, Firma und Team, "
             "Einladungen, Verlauf, Projektdaten senden, vorhandene Zeilen einreihen), die Projektdateien "
             "(hochladen, bei Bedarf holen, Speicherschlüssel), der Abgleich der Planviewer-Zustände und "
             "des Firmenprofils, der ganze Abgleich mit dem gespeicherten Arbeitsbereich (Status und "
             "Ergebnis je Aufruf), Projekte teilen und in der Cloud löschen, Abmelden nach letztem Abgleich; "
             "ein Fehler als "
             "{\"error\", \"status\"}"),
         cloud},
    };
}
