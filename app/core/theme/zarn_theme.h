#pragma once

#include "core/theme/zarn_color.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

// The appearance styles, in this order.
enum class ZarnThemeStyle { light, dark, glass, system };
// "ZarnThemeStyle." + the value's name (for logs and messages).
QString textForm(ZarnThemeStyle style);
// A font as style sheet properties. The program's style sheet gives inputs, menus and dialog
// labels a size of its own, which outranks setFont; a widget's own sheet with these keeps its font.
QString cssFont(const QFont& font);

enum class ZarnBrightness { light, dark };

// The colour token set of one theme. Plain value; only lerp derives a new one.
struct ZarnThemeTokens {
    ZarnColor background;
    ZarnColor surface;
    ZarnColor surfaceAlt;
    ZarnColor surfaceRaised;
    ZarnColor border;
    ZarnColor borderStrong;
    ZarnColor text;
    ZarnColor textMuted;
    ZarnColor accent;
    ZarnColor accentSoft;
    ZarnColor success;
    ZarnColor warning;
    ZarnColor danger;
    ZarnColor sidebarTop;
    ZarnColor sidebarBottom;
    ZarnColor sidebarLine;
    ZarnColor sidebarText;
    ZarnColor sidebarMuted;
    ZarnColor sidebarActive;
    bool glass = false;
    std::optional<ZarnColor> accentFill;

    static const ZarnThemeTokens& builtInLight();
    static const ZarnThemeTokens& builtInDark();

    // Animation step towards `other`; the result always carries an accentFill.
    ZarnThemeTokens lerp(const ZarnThemeTokens* other, double t) const;
    ZarnThemeTokens lerp(const ZarnThemeTokens& other, double t) const { return lerp(&other, t); }
    ZarnColor fillOrAccent() const { return accentFill.value_or(accent); }

    bool operator==(const ZarnThemeTokens& other) const = default;
};

class ZarnThemeFactory {
public:
    static ZarnThemeTokens tokens(ZarnThemeStyle style, ZarnBrightness brightness, quint32 accent);
    // `color` moved towards black or white until it reads 4.5:1 on `background` (at most 20 steps).
    static ZarnColor readableOn(const ZarnColor& color, const ZarnColor& background);

private:
    friend struct ZarnThemeFactoryProbe;
    static double lum(const ZarnColor& color);
    static double root(double y);
};

// One of the fifteen text roles. Sizes are logical pixels; height is the line height factor.
struct ZarnTextStyle {
    QString family;
    double size = 12.5;
    int weight = 400;
    double height = 1.35;
    double letterSpacing = 0.0;
    ZarnColor color;

    // The font at `scale` (the appearance's text size factor), with the theme's fallback families.
    QFont font(double scale = 1.0) const;
    ZarnTextStyle withSize(double s) const;
    ZarnTextStyle withWeight(int w) const;
    ZarnTextStyle withColor(const ZarnColor& c) const;
};

struct ZarnTextTheme {
    ZarnTextStyle displayLarge;
    ZarnTextStyle displayMedium;
    ZarnTextStyle displaySmall;
    ZarnTextStyle headlineLarge;
    ZarnTextStyle headlineMedium;
    ZarnTextStyle headlineSmall;
    ZarnTextStyle titleLarge;
    ZarnTextStyle titleMedium;
    ZarnTextStyle titleSmall;
    ZarnTextStyle bodyLarge;
    ZarnTextStyle bodyMedium;
    ZarnTextStyle bodySmall;
    ZarnTextStyle labelLarge;
    ZarnTextStyle labelMedium;
    ZarnTextStyle labelSmall;
};

// The component defaults a theme puts on the standard controls.
struct ZarnComponentTheme {
    ZarnColor dividerColor;
    double dividerThickness = 1.0;
    double dividerSpace = 1.0;

    ZarnColor tooltipBackground;
    double tooltipRadius = 4.0;
    ZarnColor tooltipText;
    double tooltipTextSize = 11.0;
    int tooltipDelayMs = 300;

    ZarnColor inputFill;
    double inputRadius = 4.0;
    ZarnColor inputBorder;
    ZarnColor inputFocusBorder;
    double inputFocusWidth = 1.4;
    ZarnColor inputErrorBorder;
    ZarnColor inputLabel;
    ZarnColor inputFloatingLabel;
    ZarnColor inputIcon;

    ZarnColor cardColor;
    double cardRadius = 6.0;
    ZarnColor cardBorder;

    ZarnColor dialogBackground;
    double dialogRadius = 8.0;
    double popupMenuRadius = 6.0;
    double menuRadius = 6.0;
    double snackRadius = 6.0;
    ZarnColor snackText;
    double chipRadius = 4.0;
    ZarnColor chipBorder;
    double listRowRadius = 4.0;
    double checkBoxRadius = 3.0;

    ZarnTextStyle buttonText;
    double buttonRadius = 4.0;
    ZarnColor filledButtonFill;
    ZarnColor filledButtonText;
    ZarnColor outlinedButtonText;
    ZarnColor outlinedButtonBorder;
    ZarnColor textButtonText;
    double textButtonSize = 11.5;
};

// The toolkit theme built from a token set: colours, fonts, text roles and component defaults.
struct ZarnThemeData {
    ZarnBrightness brightness = ZarnBrightness::light;
    ZarnThemeTokens tokens;
    QString family;
    QStringList fallbackFamilies;
    ZarnTextTheme textTheme;
    ZarnTextTheme primaryTextTheme;
    ZarnColor scaffoldBackground;
    ZarnColor primary;
    ZarnColor secondary;
    ZarnColor surface;
    ZarnColor error;
    ZarnComponentTheme components;

    bool isDark() const { return brightness == ZarnBrightness::dark; }
    // The palette for the standard widgets.
    QPalette palette() const;
    // The style sheet that puts the component defaults on the standard widgets, text at `scale`.
    QString styleSheet(double scale = 1.0) const;
    // The application font (body medium) at `scale`.
    QFont baseFont(double scale = 1.0) const;
};

class ZarnTheme {
public:
    static ZarnThemeData light();
    static ZarnThemeData dark();
    static ZarnThemeData build(ZarnBrightness brightness, const ZarnThemeTokens& tokens,
                               const QString& family = QStringLiteral("Inter"));
    static ZarnTextTheme textTheme(const ZarnThemeTokens& tokens, const QString& family);
    static const QStringList& fallbackFamilies();
};
