#pragma once

#include "core/theme/zarn_theme.h"

#include <QObject>
#include <optional>

// The theme in effect for the process's screens. The root app sets it (also on every animation
// step); screens read it through zarn() while they paint.
class ZarnThemeContext : public QObject {
    Q_OBJECT
public:
    static ZarnThemeContext& instance();

    // The theme in effect, its token set possibly mid-animation. Without one: the built-in light theme.
    const ZarnThemeData& theme() const;
    const ZarnThemeTokens& tokens() const;
    double textScale() const { return m_textScale; }

    void setTheme(const ZarnThemeData& theme, double textScale);
    // Replaces only the token set (one animation step).
    void setTokens(const ZarnThemeTokens& tokens);
    void clear();

signals:
    // Every change, also each step of a switch's colour animation.
    void changed();
    // A whole theme took effect (the end of a switch): what keeps colours, fonts or sizes of the
    // theme builds them again.
    void switched();

private:
    ZarnThemeContext() = default;
    std::optional<ZarnThemeData> m_theme;
    double m_textScale = 1.0;
};

// The token set of the current theme; the built-in light set when no theme carries one.
const ZarnThemeTokens& zarn();
// The text roles of the current theme.
const ZarnTextTheme& zarnText();
// A font of the current family at `px` logical pixels, scaled by the appearance's text size factor.
QFont zarnFont(double px, int weight = 400);
// A text role's font, scaled by the appearance's text size factor.
QFont zarnFont(const ZarnTextStyle& style);
bool zarnIsDark();
