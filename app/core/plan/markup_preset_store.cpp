#include "core/plan/markup_preset_store.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"

namespace {

// A fresh repository over the database service for every call.
class DatabaseSettings final : public AppSettingsAccess {
public:
    std::optional<QString> readAppSetting(const QString& key) override
    {
        return WorkspaceRepository(ZarnDatabase::instance()).readAppSetting(key);
    }
    void writeAppSetting(const QString& key, const QString& value) override
    {
        WorkspaceRepository(ZarnDatabase::instance()).writeAppSetting(key, value);
    }
};

} // namespace

QList<MarkupPreset> MarkupPresetStore::load() const
{
    DatabaseSettings database;
    AppSettingsAccess& settings = m_settings ? *m_settings : database;
    const auto stored = settings.readAppSetting(settingKey);
    if (!stored)
        return MarkupPreset::defaults();
    return MarkupPreset::decodeList(*stored);
}

void MarkupPresetStore::save(const QList<MarkupPreset>& presets) const
{
    DatabaseSettings database;
    AppSettingsAccess& settings = m_settings ? *m_settings : database;
    settings.writeAppSetting(settingKey, MarkupPreset::encodeList(presets));
}
