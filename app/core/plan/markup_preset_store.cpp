/*
 * Reads and writes the preset list as one encoded text setting through a repository built for each
 * call.
 */
#include "core/plan/markup_preset_store.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"

QList<MarkupPreset> MarkupPresetStore::load() const
{
    const std::optional<QString> stored = WorkspaceRepository(ZarnDatabase::instance()).stored(presetsSetting);
    // A stored empty list still counts as stored, so it does not bring the built-in presets back.
    if (!stored)
        return MarkupPreset::defaults();
    return MarkupPreset::decodeList(*stored);
}

void MarkupPresetStore::save(const QList<MarkupPreset>& presets) const
{
    WorkspaceRepository(ZarnDatabase::instance()).write(presetsSetting, MarkupPreset::encodeList(presets));
}
