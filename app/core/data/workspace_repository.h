#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class ZarnDatabase;

// Stateless facade on the database service for app settings, the plan viewer state and backups.
class WorkspaceRepository {
public:
    explicit WorkspaceRepository(ZarnDatabase& database) : m_database(database) {}

    std::optional<QString> readAppSetting(const QString& key);
    void writeAppSetting(const QString& key, const QString& value);
    void savePlanviewerState(const QString& projectId, const ordered_json& state);
    ordered_json loadPlanviewerState(const QString& projectId);
    std::optional<QString> backupDatabase(const QString& reason);
    std::optional<QString> backupLegacyFile(const QString& file, const QString& reason);

private:
    ZarnDatabase& m_database;
};
