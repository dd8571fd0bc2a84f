#pragma once

#include "core/plan/markup_preset.h"

#include <QList>
#include <QString>
#include <optional>

// Text settings of the app, read and written by key.
class AppSettingsAccess {
public:
    virtual ~AppSettingsAccess() = default;
    // Nothing when the setting was never written.
    virtual std::optional<QString> readAppSetting(const QString& key) = 0;
    virtual void writeAppSetting(const QString& key, const QString& value) = 0;
};

// The user's markup presets in one app setting. Holds no state; database failures reach
// the caller, which runs these off the UI thread.
class MarkupPresetStore {
public:
    static inline const QString settingKey = QStringLiteral("planviewer.markup_presets.v1");

    // Works on the app settings of ZarnDatabase::instance().
    MarkupPresetStore() = default;
    explicit MarkupPresetStore(AppSettingsAccess& settings) : m_settings(&settings) {}

    // The stored list, or the built-in presets when nothing is stored. A stored list that is
    // empty or unreadable loads as empty.
    QList<MarkupPreset> load() const;
    void save(const QList<MarkupPreset>& presets) const;

private:
    AppSettingsAccess* m_settings = nullptr;
};
