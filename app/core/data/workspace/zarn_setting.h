#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <optional>

// How a setting's value is kept as text in the settings store. Unreadable text reads as nothing.
template <class T> struct ZarnSettingText;

template <> struct ZarnSettingText<QString> {
    static QString write(const QString& value) { return value; }
    static std::optional<QString> read(const QString& text) { return text; }
};

// ISO 8601 in the value's own zone: "…Z" for UTC, no zone designator for local time.
template <> struct ZarnSettingText<ZarnDateTime> {
    static QString write(const ZarnDateTime& value) { return value.toIso8601(); }
    static std::optional<ZarnDateTime> read(const QString& text) { return ZarnDateTime::parse(text); }
};

// One app setting: its bare name (the store adds its own prefix), value type and the value
// read when it is absent or unreadable. Each room declares its settings next to its code and
// reads and writes them through WorkspaceRepository.
template <class T> struct ZarnSetting {
    using Value = T;
    QString name;
    T fallback{};
};

// Settings kept once per id under one prefix ("planviewer_load_failed_" + project id).
template <class T> struct ZarnSettingFamily {
    QString prefix;
    T fallback{};

    ZarnSetting<T> of(const QString& id) const { return {prefix + id, fallback}; }
};
