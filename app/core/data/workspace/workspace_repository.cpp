#include "core/data/workspace/workspace_repository.h"

#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <exception>
#include <mutex>
#include <utility>

namespace {

// The normalised part this process last committed, for the open connection it went to. Saves
// may come from several threads: while one runs, the memory is blank, so a save that starts
// meanwhile rewrites rather than trusting tables whose state it cannot know; only the newest
// save sets it again.
struct NormalizedMemory {
    std::mutex mutex;
    quint64 connection = 0;
    std::optional<QString> signature;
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
    const QString signature = WorkspaceTables::signature(workspace);
    NormalizedMemory& memory = normalizedMemory();
    quint64 save = 0;
    std::optional<QString> before;
    try {
        db.transaction([&](ZarnExecutor& tx) {
            {
                // Taken inside the transaction, so saves pass here in the order they commit.
                std::lock_guard lock(memory.mutex);
                if (memory.connection != db.serial()) {
                    memory.connection = db.serial();
                    memory.signature.reset();
                }
                before = std::exchange(memory.signature, std::nullopt);
                save = ++memory.saves;
            }
            tx.insert(QStringLiteral("workspace_snapshots"),
                      {{QStringLiteral("id"), 1},
                       {QStringLiteral("state_json"), ZarnJson::writeString(workspace)},
                       {QStringLiteral("updated_at"), timestamp}},
                      ZarnConflict::replace);
            if (before != signature)
                WorkspaceTables::replaceNormalizedWorkspace(tx, workspace, timestamp);
        });
    } catch (...) {
        // Rolled back: the tables are as the save before left them.
        std::lock_guard lock(memory.mutex);
        if (save != 0 && memory.saves == save)
            memory.signature = before;
        throw;
    }
    // Only a committed rewrite may skip the next one.
    std::lock_guard lock(memory.mutex);
    if (memory.saves == save)
        memory.signature = signature;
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
