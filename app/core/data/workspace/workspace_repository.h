#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"

#include <QSet>
#include <QString>
#include <optional>
#include <type_traits>

class ZarnDatabase;

// Stateless facade on the database service for app settings, the workspace document and backups.
class WorkspaceRepository {
public:
    explicit WorkspaceRepository(ZarnDatabase& database) : m_database(database) {}

    std::optional<QString> readAppSetting(const QString& key);
    void writeAppSetting(const QString& key, const QString& value);

    // A declared setting: its value, nothing when it is absent or its text does not read.
    template <class T> std::optional<T> stored(const ZarnSetting<T>& setting)
    {
        const std::optional<QString> text = readAppSetting(setting.name);
        return text ? ZarnSettingText<T>::read(*text) : std::nullopt;
    }
    // Its value, else its fallback.
    template <class T> T read(const ZarnSetting<T>& setting) { return stored(setting).value_or(setting.fallback); }
    template <class T> void write(const ZarnSetting<T>& setting, const std::type_identity_t<T>& value)
    {
        writeAppSetting(setting.name, ZarnSettingText<T>::write(value));
    }

    std::optional<QString> backupDatabase(const QString& reason);
    std::optional<QString> backupLegacyFile(const QString& file, const QString& reason);

    // Stores the workspace document as the snapshot row and rewrites the workspace tables of the
    // projects that are new or changed since the last committed save of this process on this
    // connection (all of them when that save is not known), deleting those of projects gone.
    // Callable from any thread.
    void saveWorkspace(const ordered_json& workspace);
    // The rows of these projects were changed outside a save: the next save rewrites them.
    void forgetProjects(const QSet<QString>& projectIds);
    // The stored workspace document, or null when there is none.
    ordered_json loadWorkspace();

private:
    ZarnDatabase& m_database;
};
