#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/plan/markup_preset.h"

#include <QList>
#include <QString>

// The user's markup presets in one app setting of ZarnDatabase::instance(). Holds no state;
// database failures reach the caller, which runs these off the UI thread.
class MarkupPresetStore {
public:
    // The encoded preset list (MarkupPreset::encodeList).
    static inline const ZarnSetting<QString> presetsSetting{QStringLiteral("planviewer.markup_presets.v1")};

    // The stored list, or the built-in presets when nothing is stored. A stored list that is
    // empty or unreadable loads as empty.
    QList<MarkupPreset> load() const;
    void save(const QList<MarkupPreset>& presets) const;
};
