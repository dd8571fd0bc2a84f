#include "core/data/workspace/workspace_repository.h"

#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <mutex>
#include <utility>

namespace {

// What this process last committed to the normalised tables, per project, for the open
// connection it went to. Saves may come from several threads: while one runs, the memory is
// blank, so a save that starts meanwhile rewrites everything rather than trusting tables whose
// state it cannot know; only the newest save sets it again.
struct NormalizedMemory {
    std::mutex mutex;
    quint64 connection = 0;
    std::optional<WorkspaceTables::Signatures> projects;
    quint64 saves = 0;
};

NormalizedMemory& normalizedMemory()
{
    static NormalizedMemory memory;
    return memory;
}

} // namespace

std::optional<QString> WorkspaceRepository::readAppSetting(const QString& key)
{
    return m_database.readAppSetting(key);
}

void WorkspaceRepository::writeAppSetting(const QString& key, const QString& value)
{
    m_database.writeAppSetting(key, value);
}

std::optional<QString> WorkspaceRepository::backupDatabase(const QString& reason)
{
    return m_database.backupDatabase(reason);
}

std::optional<QString> WorkspaceRepository::backupLegacyFile(const QString& file, const QString& reason)
{
    return m_database.backupLegacyFile(file, reason);
}

void WorkspaceRepository::saveWorkspace(const ordered_json& workspace)
{
    ZarnConnection& db = m_database.database();
    const QString timestamp = ZarnClock::nowUtc().toIso8601();
    const WorkspaceTables::Signatures signatures = WorkspaceTables::projectSignatures(workspace);
    NormalizedMemory& memory = normalizedMemory();
    quint64 save = 0;
    bool nested = false;
    db.transaction([&](ZarnExecutor& tx) {
        std::optional<WorkspaceTables::Signatures> before;
        {
            // Taken inside the transaction, so saves pass here in the order they commit. A failed
            // save leaves the memory blank: the next one rewrites everything.
            std::lock_guard lock(memory.mutex);
            if (memory.connection != db.serial()) {
                memory.connection = db.serial();
                memory.projects.reset();
            }
            before = std::exchange(memory.projects, std::nullopt);
            save = ++memory.saves;
            // Inside another transaction the commit is not this save's to know.
            nested = db.transactionDepth() > 1;
        }
        tx.insert(QStringLiteral("workspace_snapshots"),
                  {{QStringLiteral("id"), 1},
                   {QStringLiteral("state_json"), ZarnJson::writeString(workspace)},
                   {QStringLiteral("updated_at"), timestamp}},
                  ZarnConflict::replace);
        if (!before) {
            WorkspaceTables::replaceNormalizedWorkspace(tx, workspace, timestamp);
            return;
        }
        WorkspaceTables::IdSet changed;
        for (auto it = signatures.constBegin(); it != signatures.constEnd(); ++it) {
            const auto was = before->constFind(it.key());
            if (was == before->constEnd() || *was != it.value())
                changed.insert(it.key());
        }
        bool gone = false;
        for (auto it = before->constBegin(); it != before->constEnd() && !gone; ++it)
            gone = !signatures.contains(it.key());
        if (!changed.isEmpty() || gone)
            WorkspaceTables::replaceNormalizedProjects(tx, workspace, timestamp, changed);
    });
    // Only a committed rewrite may spare the next one.
    std::lock_guard lock(memory.mutex);
    if (memory.saves == save && !nested)
        memory.projects = signatures;
}

void WorkspaceRepository::forgetProjects(const QSet<QString>& projectIds)
{
    NormalizedMemory& memory = normalizedMemory();
    std::lock_guard lock(memory.mutex);
    // A save that committed before this call and has not yet noted its projects notes nothing.
    ++memory.saves;
    if (memory.projects) {
        for (const QString& id : projectIds)
            memory.projects->remove(id);
    }
}

ordered_json WorkspaceRepository::loadWorkspace()
{
    const ZarnRows rows =
        m_database.database().rawQuery(QStringLiteral("SELECT state_json FROM workspace_snapshots WHERE id = 1"));
    if (rows.isEmpty())
        return nullptr;
    ordered_json decoded = ZarnJson::parse(rows.first().value(QStringLiteral("state_json")).toString());
    return decoded.is_object() ? decoded : ordered_json(nullptr);
}
