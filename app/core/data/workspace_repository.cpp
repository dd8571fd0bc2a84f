/*
 * Hands every call straight to the ZarnDatabase reference held since construction, with no
 * caching, checks or locking of its own, so that object must outlive the repository.
 */
#include "core/data/workspace_repository.h"

#include "core/data/zarn_database.h"

// An empty result is passed on as it is; no fallback is filled in here.
std::optional<QString> WorkspaceRepository::readAppSetting(const QString& key) { return m_database.readAppSetting(key); }

void WorkspaceRepository::writeAppSetting(const QString& key, const QString& value)
{
    m_database.writeAppSetting(key, value);
}

void WorkspaceRepository::savePlanviewerState(const QString& projectId, const ordered_json& state)
{
    m_database.savePlanviewerState(projectId, state);
}

ordered_json WorkspaceRepository::loadPlanviewerState(const QString& projectId)
{
    return m_database.loadPlanviewerState(projectId);
}

// The caller must handle an empty optional, which is neither logged nor turned into an error here.
std::optional<QString> WorkspaceRepository::backupDatabase(const QString& reason)
{
    return m_database.backupDatabase(reason);
}

std::optional<QString> WorkspaceRepository::backupLegacyFile(const QString& file, const QString& reason)
{
    return m_database.backupLegacyFile(file, reason);
}
