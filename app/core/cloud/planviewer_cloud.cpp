/*
 * Merges each project's plan viewer state with its server row and keeps that from colliding with
 * open viewers. A run skips a project whose viewer is open, asks the server for a newer version,
 * merges it against the last base, saves the result and uploads it if it still differs from the
 * server's. Viewers and syncs meet at one lock file per project: viewers hold it shared, a sync
 * holds it exclusively while it saves. Inside the process a registry behind one mutex counts the
 * viewers. viewerOpened() has to come before a viewer loads its state, and each call needs one
 * viewerClosed().
 */
#include "core/cloud/planviewer_cloud.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/workspace_entries.h"
#include "core/data/zarn_database.h"
#include "core/platform/process_lock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

const QString planviewerPart = QStringLiteral("planviewer");

QString baseKey(const QString& projectId)
{
    return QStringLiteral("pv:base:") + projectId;
}

QString versionKey(const QString& projectId)
{
    return QStringLiteral("pv:ver:") + projectId;
}

// The viewers of this process: how many per project, and the shared lock they hold together.
struct OpenViewer {
    // Includes viewers closed less than 3 s ago, whose delayed release has not run yet.
    int count = 0;
    std::shared_ptr<ProcessLock> lock;
};

std::mutex& openMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, OpenViewer>& openViewers()
{
    static QHash<QString, OpenViewer> viewers;
    return viewers;
}

bool endsWithByPlan(const std::string& key)
{
    static const std::string suffix = "ByPlan";
    return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Points into the object, so the result holds only while that object lives unchanged. A JSON null
// is a present value, not a missing one.
const ordered_json* member(const ordered_json& object, const std::string& key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent value equals only another absent one; present values compare by their JSON text.
bool sameValue(const ordered_json* a, const ordered_json* b)
{
    if (!a || !b)
        return !a && !b;
    return ZarnJson::write(*a) == ZarnJson::write(*b);
}

// Decides key by key. With base {a:1, b:1, c:1}, local {a:2, b:1} and remote {a:1, b:3, c:5}, a
// was changed here and gives 2, b is unchanged here and gives 3, and c was removed here and stays
// out despite the remote change: the result is {a:2, b:3}.
ordered_json mergeMaps(const ordered_json& base, const ordered_json& local, const ordered_json& remote, bool perPlan)
{
    // Keys in the remote order first: a side that changed nothing then gives the remote state
    // exactly, also its text, and two computers stop sending the same state back and forth.
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const ordered_json* side : {&remote, &local, &base})
        if (side->is_object())
            for (auto it = side->begin(); it != side->end(); ++it)
                if (seen.insert(it.key()).second)
                    keys.push_back(it.key());

    static const ordered_json empty = ordered_json::object();
    ordered_json result = ordered_json::object();
    for (const std::string& key : keys) {
        const ordered_json* b = member(base, key);
        const ordered_json* l = member(local, key);
        const ordered_json* r = member(remote, key);
        // Goes down one level only, as the inner call has perPlan set. A side without such a map
        // counts as an empty one, so edits to two different plans both survive.
        if (!perPlan && endsWithByPlan(key) && ((l && l->is_object()) || (r && r->is_object()))) {
            const auto objectOr = [](const ordered_json* value) -> const ordered_json& {
                return value && value->is_object() ? *value : empty;
            };
            result[key] = mergeMaps(objectOr(b), objectOr(l), objectOr(r), true);
            continue;
        }
        // Unchanged here: the remote value; changed, added or removed here: the local one.
        const ordered_json* taken = sameValue(l, b) ? r : l;
        if (taken)
            result[key] = *taken;
    }
    return result;
}

// Must give the same value as WorkspaceEntries::entryHash() for the stored compact text, since
// syncProject() compares it with a hash which that function made.
QString textHash(const QByteArray& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

} // namespace

PlanviewerCloud::PlanviewerCloud(CloudSync& sync, CloudClient& client, PlanviewerStates states)
    : m_sync(sync), m_client(client), m_states(std::move(states))
{
}

ordered_json PlanviewerCloud::merge(const std::optional<ordered_json>& base, const ordered_json& local,
                                    const ordered_json& remote)
{
    // Without a base each local key counts as added here: local {zoom:2} and remote {zoom:1,
    // page:3} give {zoom:2, page:3}.
    return mergeMaps(base.value_or(ordered_json::object()), local, remote, false);
}

// ---- Open viewers ----

QString PlanviewerCloud::lockFile(const QString& projectId)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_-]"));
    const QString folder = QDir(ZarnDatabase::instance().dataDirectory()).filePath(QStringLiteral("cache/locks"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("planviewer_") +
                                 QString(projectId).replace(outside, QStringLiteral("_")) + QStringLiteral(".lock"));
}

void PlanviewerCloud::viewerOpened(const QString& projectId)
{
    if (projectId.trimmed().isEmpty())
        return;
    {
        const std::lock_guard guard(openMutex());
        // Counting comes before locking, so a sync in this process sees the project as open while
        // the lock is still awaited. Only the first viewer goes on to take the lock, for all of
        // them.
        if (openViewers()[projectId].count++ > 0)
            return;
    }
    // Outside the registry's lock: this waits while a sync of this project saves its merge.
    auto lock = std::make_shared<ProcessLock>(lockFile(projectId));
    lock->lockShared();
    const std::lock_guard guard(openMutex());
    // The viewer may have closed while this waited, or closed and opened again: with the entry
    // gone or already holding a lock, this one is dropped.
    const auto it = openViewers().find(projectId);
    if (it != openViewers().end() && !it->lock)
        it->lock = std::move(lock);
}

void PlanviewerCloud::viewerClosed(const QString& projectId)
{
    if (projectId.trimmed().isEmpty())
        return;
    // Holds its own copy of the id since it may run later. A viewer reopened within the delay
    // raises the count from 1 to 2, the timer brings it back to 1, and the lock is held without a
    // gap.
    const auto release = [projectId] {
        const std::lock_guard guard(openMutex());
        const auto it = openViewers().find(projectId);
        if (it != openViewers().end() && --it->count <= 0)
            openViewers().erase(it);
    };
    if (QCoreApplication::instance())
        // Precise: a coarse timer may end 5 % early, and the project must stay left alone 3 s.
        QTimer::singleShot(closeDelayMs, Qt::PreciseTimer, QCoreApplication::instance(), release);
    else
        release();
}

QSet<QString> PlanviewerCloud::openProjects()
{
    const std::lock_guard guard(openMutex());
    QSet<QString> ids;
    for (auto it = openViewers().cbegin(); it != openViewers().cend(); ++it)
        ids.insert(it.key());
    return ids;
}

// ---- Sync ----

std::optional<ordered_json> PlanviewerCloud::localState(const QString& projectId) const
{
    const std::optional<QByteArray> text = m_states.storedText(projectId);
    if (!text)
        return std::nullopt;
    ordered_json state = ZarnJson::parse(*text);
    if (!state.is_object())
        return std::nullopt;
    return state;
}

int PlanviewerCloud::upload(const QString& projectId, const ordered_json& state)
{
    const int sent = m_sync.pushWorkspace(projectId, ordered_json{{planviewerPart.toStdString(), state}});
    // What was sent becomes the base only when something went up; otherwise the old base keeps the
    // local changes recognisable.
    if (sent > 0)
        m_sync.setMeta(baseKey(projectId), ZarnJson::writeString(state));
    return sent;
}

PlanviewerSyncResult PlanviewerCloud::syncProjects(const QStringList& projects, const QSet<QString>& writable)
{
    PlanviewerSyncResult total;
    for (const QString& projectId : projects) {
        const PlanviewerSyncResult one = syncProject(projectId, writable.contains(projectId));
        total.down += one.down;
        total.up += one.up;
        total.skipped += one.skipped;
    }
    return total;
}

PlanviewerSyncResult PlanviewerCloud::syncProject(const QString& projectId, bool mayUpload)
{
    PlanviewerSyncResult result;
    if (projectId.trimmed().isEmpty())
        return result;
    // A viewer open anywhere saves this state on its own: the project waits for the next run.
    ProcessLock lock(lockFile(projectId));
    // More than a question: the answer false leaves the exclusive lock held, and the code after it
    // has to release it.
    const auto viewerOpen = [&] { return openProjects().contains(projectId) || !lock.tryExclusive(); };
    if (viewerOpen()) {
        result.skipped.append(projectId);
        return result;
    }
    // Released for the server requests, so a viewer opening meanwhile need not wait for the
    // network.
    lock.unlock();

    bool numeric = false;
    qint64 known = m_sync.meta(versionKey(projectId)).value_or(QString()).trimmed().toLongLong(&numeric);
    if (!numeric)
        known = 0;

    const QString filter = QStringLiteral("scope_type=eq.") + CloudClient::queryValue(QStringLiteral("project")) +
                           QStringLiteral("&scope_id=eq.") + CloudClient::queryValue(projectId) +
                           QStringLiteral("&table_name=eq.") + CloudClient::queryValue(QLatin1String(tableName)) +
                           QStringLiteral("&row_key=eq.") + CloudClient::queryValue(projectId);
    const QList<ordered_json> head =
        m_client.select(QStringLiteral("sync_rows"), QStringLiteral("select=version,deleted&") + filter);
    const qint64 serverVersion = head.isEmpty() ? 0 : ZarnJson::readInt(head.first(), "version");
    const bool deleted = !head.isEmpty() && ZarnJson::readBool(head.first(), "deleted");

    // Stays empty when the row is missing, deleted, not newer or without an object as its data;
    // then only an upload is possible.
    std::optional<ordered_json> remote;
    qint64 remoteVersion = serverVersion;
    if (known < serverVersion && !deleted) {
        const QList<ordered_json> full =
            m_client.select(QStringLiteral("sync_rows"), QStringLiteral("select=data,version&") + filter);
        if (!full.isEmpty() && full.first().contains("data") && full.first().at("data").is_object()) {
            remote = full.first().at("data");
            remoteVersion = ZarnJson::readInt(full.first(), "version", serverVersion);
        }
    }

    if (!remote) {
        // Nothing new: the local state goes up when it changed since it was last sent.
        if (!mayUpload)
            return result;
        const std::optional<QByteArray> text = m_states.storedText(projectId);
        if (!text || m_sync.meta(WorkspaceEntries::metaKey(projectId, planviewerPart)) == textHash(*text))
            return result;
        const ordered_json state = ZarnJson::parse(*text);
        if (state.is_object())
            result.up = upload(projectId, state);
        return result;
    }

    // The local save of the merge holds the lock, so no viewer loads the state before it.
    if (viewerOpen()) {
        // No version is recorded, so the next run fetches this remote state again.
        result.skipped.append(projectId);
        return result;
    }
    // The base is read only for a merge: it is as large as the state.
    std::optional<ordered_json> base;
    if (const std::optional<QString> stored = m_sync.meta(baseKey(projectId)); stored && !stored->isEmpty()) {
        ordered_json decoded = ZarnJson::parse(*stored);
        if (decoded.is_object())
            base = std::move(decoded);
    }
    // Read only now, under the lock, to include what a viewer saved during the requests.
    const std::optional<ordered_json> local = localState(projectId);
    const ordered_json merged = local ? merge(base, *local, *remote) : *remote;
    const QString mergedHash = WorkspaceEntries::entryHash(merged);
    if (!local || mergedHash != WorkspaceEntries::entryHash(*local)) {
        m_states.save(projectId, merged);
        result.down = 1;
    }
    // The base is the server's state, not the merge: local changes not yet uploaded still differ
    // from it and win again in the next merge. Both entries follow the save, so a failed save
    // leads to the same merge again.
    m_sync.setMeta(baseKey(projectId), ZarnJson::writeString(*remote));
    m_sync.setMeta(versionKey(projectId), QString::number(remoteVersion));
    lock.unlock();

    if (mergedHash == WorkspaceEntries::entryHash(*remote)) {
        // Marks the state as already sent; otherwise the next run could find a different hash and
        // send the server its own state.
        m_sync.setMeta(WorkspaceEntries::metaKey(projectId, planviewerPart), mergedHash);
        return result;
    }
    if (mayUpload)
        result.up = upload(projectId, merged);
    return result;
}
