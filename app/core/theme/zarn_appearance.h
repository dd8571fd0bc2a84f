#pragma once

#include "core/format/zarn_json.h"
#include "core/theme/zarn_theme.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The stored name ("light", "dark", "glass", "system") and the label shown to the user.
QString storedName(ZarnThemeStyle style);
QString label(ZarnThemeStyle style);
// The style whose stored name equals `name` exactly; nullopt for any other text.
std::optional<ZarnThemeStyle> parseZarnThemeStyle(const QString& name);

struct ZarnFontChoice {
    QString key;
    QString family;
    QString label;
};

// The per-PC appearance: style, accent colour, font key and text size factor.
struct ZarnAppearance {
    ZarnThemeStyle style = ZarnThemeStyle::system;
    quint32 accent = 0xFF1677D2;
    QString font = QStringLiteral("inter");
    double scale = 1.0;

    static const std::vector<ZarnFontChoice>& fonts();
    // Family of `font`; "Inter" for a key that is not in the table.
    QString family() const;

    struct Changes {
        std::optional<ZarnThemeStyle> style;
        std::optional<quint32> accent;
        std::optional<QString> font;
        std::optional<double> scale;
    };
    ZarnAppearance copyWith(const Changes& changes) const;

    ordered_json toJson() const;
    // Never fails: every bad or missing value takes its default.
    static ZarnAppearance fromJson(const ordered_json& object);

    bool operator==(const ZarnAppearance& other) const = default;
};

// The appearance files: %APPDATA%/ZARNOVA, else $HOME/ZARNOVA, else ./ZARNOVA (not the data folder).
namespace ZarnAppearanceFiles {

QString directory();
QString file();
QString legacyFile();

enum class LoadOutcome { none, appearance, legacyStyle };
struct LoadResult {
    LoadOutcome outcome = LoadOutcome::none;
    ZarnAppearance appearance;                     // for `appearance`
    ZarnThemeStyle style = ZarnThemeStyle::system; // for `legacyStyle`
};
// What the stored files say. appearance.json wins whenever it exists, even when unusable;
// theme_mode.txt is only read when there is no appearance.json. Errors give `none`.
LoadResult load();

// Writes appearance.json (two-space indent); false on any failure.
bool save(const ZarnAppearance& appearance);

} // namespace ZarnAppearanceFiles
