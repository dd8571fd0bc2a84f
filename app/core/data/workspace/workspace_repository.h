#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class ZarnDatabase;

// Stateless facade on the database service for app settings, the workspace document and backups.
class WorkspaceRepository {
public:
    explicit WorkspaceRepository(ZarnDatabase& database) : m_database(database) {}

    std::optional<QString> readAppSetting(const QString& key);
    void writeAppSetting(const QString& key, const QString& value);
    std::optional<QString> backupDatabase(const QString& reason);
    std::optional<QString> backupLegacyFile(const QString& file, const QString& reason);

    // Stores the workspace document as the snapshot row and, when its normalised part
    // changed since the last committed save of this process, rewrites the workspace tables.
    // Callable from any thread.
    void saveWorkspace(const ordered_json& workspace);
    // The stored workspace document, or null when there is none.
    ordered_json loadWorkspace();

private:
    ZarnDatabase& m_database;
};
