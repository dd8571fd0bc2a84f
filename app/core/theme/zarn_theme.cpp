/*
 * Derives the program's look from style, brightness and accent. ZarnThemeFactory::tokens() starts
 * from a built-in colour set and adjusts the accent colours until they contrast enough;
 * ZarnTheme::build() spreads such a set over text roles and component colours; the resulting
 * ZarnThemeData then puts them out as a palette, a base font and a style sheet. Sizes are kept in
 * logical pixels and become points when a font or style sheet is made, which is also where the
 * user's scale comes in.
 */
#include "core/theme/zarn_theme.h"

#include <algorithm>
#include <cmath>
#include <tuple>

QString textForm(ZarnThemeStyle style)
{
    switch (style) {
    case ZarnThemeStyle::light:
        return QStringLiteral("ZarnThemeStyle.light");
    case ZarnThemeStyle::dark:
        return QStringLiteral("ZarnThemeStyle.dark");
    case ZarnThemeStyle::glass:
        return QStringLiteral("ZarnThemeStyle.glass");
    case ZarnThemeStyle::system:
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("ZarnThemeStyle.system");
}

namespace {

// These constants are filled during static initialisation, so the factory must not be called from
// another file's static initialiser, where they could still be zero. The built-in sets are
// function-local and made on first use.
const ZarnColor kWhite = zarnArgb(0xFFFFFFFF);
const ZarnColor kBlack = zarnArgb(0xFF000000);
// The same colour as `surface` in builtInDark(). Dark accents are measured against it, so the two
// have to change together.
const ZarnColor kDarkSurface = zarnArgb(0xFF111C27);

// The order of the values is the order of the `fields` array: the first is `background`, the ninth
// `accent`, the last `sidebarActive`. The list must hold at least 19 values, as the loop reads one
// for each field without checking the length; surplus ones would be ignored. `glass` and
// `accentFill` keep their initial values.
ZarnThemeTokens makeTokens(std::initializer_list<quint32> c)
{
    const quint32* v = c.begin();
    ZarnThemeTokens t;
    ZarnColor* fields[] = {&t.background,   &t.surface,     &t.surfaceAlt,   &t.surfaceRaised, &t.border,
                           &t.borderStrong, &t.text,        &t.textMuted,    &t.accent,        &t.accentSoft,
                           &t.success,      &t.warning,     &t.danger,       &t.sidebarTop,    &t.sidebarBottom,
                           &t.sidebarLine,  &t.sidebarText, &t.sidebarMuted, &t.sidebarActive};
    for (ZarnColor* f : fields)
        *f = zarnArgb(*v++);
    return t;
}

} // namespace

const ZarnThemeTokens& ZarnThemeTokens::builtInLight()
{
    // The ninth value, 0xFF1677D2, is also the default accent of ZarnAppearance.
    static const ZarnThemeTokens set =
        makeTokens({0xFFF3F5F7, 0xFFFFFFFF, 0xFFF6F8FA, 0xFFFBFCFD, 0xFFD8E0E8, 0xFFC7CFD7, 0xFF17212B, 0xFF66727D,
                    0xFF1677D2, 0xFFEAF4FD, 0xFF2E9D59, 0xFFE5A323, 0xFFD94A4A, 0xFF172735, 0xFF101B25, 0xFF243746,
                    0xFFD9E3EB, 0xFF8FA1AF, 0xFF135E9F});
    return set;
}

const ZarnThemeTokens& ZarnThemeTokens::builtInDark()
{
    // The last six values, those of the sidebar, are the same as in the light set.
    static const ZarnThemeTokens set =
        makeTokens({0xFF0B121A, 0xFF111C27, 0xFF14212D, 0xFF172431, 0xFF293847, 0xFF3A4B5C, 0xFFF3F6F9, 0xFF9EACBA,
                    0xFF3395E8, 0xFF153A59, 0xFF43B96C, 0xFFF0AE32, 0xFFE85C5C, 0xFF172735, 0xFF101B25, 0xFF243746,
                    0xFFD9E3EB, 0xFF8FA1AF, 0xFF135E9F});
    return set;
}

ZarnThemeTokens ZarnThemeTokens::lerp(const ZarnThemeTokens* other, double t) const
{
    // Without a partner there is nothing to mix, and the set comes back unchanged for any `t`.
    if (!other)
        return *this;
    auto mix = [t](const ZarnColor& a, const ZarnColor& b) { return ZarnColor::blend(a, b, t); };
    // Starts from a fresh set, so a colour field added to the tokens needs a line here too;
    // otherwise it would keep its initial value during a transition.
    ZarnThemeTokens r;
    r.background = mix(background, other->background);
    r.surface = mix(surface, other->surface);
    r.surfaceAlt = mix(surfaceAlt, other->surfaceAlt);
    r.surfaceRaised = mix(surfaceRaised, other->surfaceRaised);
    r.border = mix(border, other->border);
    r.borderStrong = mix(borderStrong, other->borderStrong);
    r.text = mix(text, other->text);
    r.textMuted = mix(textMuted, other->textMuted);
    r.accent = mix(accent, other->accent);
    r.accentSoft = mix(accentSoft, other->accentSoft);
    r.success = mix(success, other->success);
    r.warning = mix(warning, other->warning);
    r.danger = mix(danger, other->danger);
    r.sidebarTop = mix(sidebarTop, other->sidebarTop);
    r.sidebarBottom = mix(sidebarBottom, other->sidebarBottom);
    r.sidebarLine = mix(sidebarLine, other->sidebarLine);
    r.sidebarText = mix(sidebarText, other->sidebarText);
    r.sidebarMuted = mix(sidebarMuted, other->sidebarMuted);
    r.sidebarActive = mix(sidebarActive, other->sidebarActive);
    // A flag cannot be mixed, so it switches halfway: at 0.49 it is still this set's, from 0.5 on
    // the other's.
    r.glass = t < 0.5 ? glass : other->glass;
    // The built-in sets do not assign `accentFill`, so both sides go through fillOrAccent() before
    // they are mixed.
    r.accentFill = mix(fillOrAccent(), other->fillOrAccent());
    return r;
}

// ---- factory ----------------------------------------------------------------

double ZarnThemeFactory::root(double y)
{
    // Fifth root of y² by 30 Newton steps from x = y, so y^2.4 = y² · root.
    if (y <= 0.0)
        return 0.0;
    // The guard above keeps zero away from the division in the loop.
    const double target = y * y;
    double x = y;
    // A small y overshoots at first. For y = 0.0894, the lowest that lum() passes, the first step
    // jumps to about 25, and the following ones shrink it by roughly a fifth each until it settles
    // near 0.381. That takes some twenty steps, so a clearly lower count would distort the
    // luminance of dark colours.
    for (int i = 0; i < 30; ++i)
        x = x - (x * x * x * x * x - target) / (5.0 * x * x * x * x);
    return x;
}

double ZarnThemeFactory::lum(const ZarnColor& color)
{
    // Undoes the sRGB curve for one channel. For c = 0.5, y is about 0.526 and y^2.4 about 0.214,
    // so middle grey carries about a fifth of the light of white.
    auto linear = [](double c) {
        // Very dark channels use the straight part of the curve, which also keeps tiny values out
        // of root().
        if (c <= 0.03928)
            return c / 12.92;
        const double y = (c + 0.055) / 1.055;
        return y * y * root(y);
    };
    // The weights add up to 1, so white gives 1 and black 0. Alpha plays no part.
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

ZarnColor ZarnThemeFactory::readableOn(const ZarnColor& color, const ZarnColor& background)
{
    // Decides once in which direction to move: a background with luminance of 0.2 or more, such as
    // white, darkens the colour, while kDarkSurface at about 0.011 lightens it.
    const ZarnColor target = lum(background) >= 0.2 ? kBlack : kWhite;
    ZarnColor c = color;
    // Each round covers 8 percent of the distance still left to the target, so after 20 rounds
    // about 19 percent remains (0.92^20). The limit ends the loop even when the ratio has not been
    // reached, and the last colour is returned.
    for (int i = 0; i < 20; ++i) {
        const double l1 = lum(c);
        const double l2 = lum(background);
        // The contrast ratio of the WCAG rules, from 1 for equal luminance to 21 for black on
        // white. 0xFF1677D2 on white has a luminance of about 0.18, so 1.05 / 0.23 gives about
        // 4.56 and it is returned unchanged.
        const double ratio = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
        if (ratio >= 4.5)
            break;
        c = ZarnColor::blend(c, target, 0.08);
    }
    return c;
}

ZarnThemeTokens ZarnThemeFactory::tokens(ZarnThemeStyle style, ZarnBrightness brightness, quint32 accent)
{
    const bool dark = brightness == ZarnBrightness::dark;
    const bool glass = style == ZarnThemeStyle::glass;
    const ZarnColor a = zarnArgb(accent);
    const ZarnThemeTokens& base = dark ? ZarnThemeTokens::builtInDark() : ZarnThemeTokens::builtInLight();

    // Works on a copy of the built-in set. What is not assigned below stays as it was: `text`,
    // `success`, `warning` and `danger` for all styles, and without glass also the background, the
    // surfaces and the borders.
    ZarnThemeTokens t = base;
    // In dark mode the accent is first moved 22 percent towards white and then tested against the
    // dark surface; in light mode it is tested against white as it is.
    t.accent = dark ? readableOn(ZarnColor::blend(a, kWhite, 0.22), kDarkSurface) : readableOn(a, kWhite);
    // Measured against white in both modes, because build() puts white text on filled buttons.
    t.accentFill = readableOn(a, kWhite);
    // A pale tint of the accent for soft highlights. In plain light mode a red channel of 0x16
    // (22) becomes 22 + 233 × 0.9 = 231.7, thus 0xE8. For glass the alpha is set after the blend,
    // since blending two opaque colours gives an opaque one.
    if (!glass)
        t.accentSoft = dark ? ZarnColor::blend(a, kDarkSurface, 0.7) : ZarnColor::blend(a, kWhite, 0.9);
    else
        t.accentSoft = dark ? ZarnColor::blend(a, zarnArgb(0xFF1A2430), 0.55).withAlpha(0.75)
                            : ZarnColor::blend(a, kWhite, 0.82).withAlpha(0.85);
    // Darkened in both modes, as the sidebar is dark in the light set as well.
    t.sidebarActive = ZarnColor::blend(a, kBlack, dark ? 0.15 : 0.18);
    t.glass = glass;

    if (glass) {
        // With alpha 0 the window's own background lets the system backdrop show through; the
        // surfaces that follow cover it in part.
        t.background = zarnArgb(0x00000000);
        // The first byte is the alpha: 0xB3 is 179 / 255, about 70 percent, and 0xC7 about 78
        // percent.
        t.surface = zarnArgb(dark ? 0xB31A2430 : 0xC7FFFFFF);
        t.surfaceAlt = zarnArgb(dark ? 0x80222E3B : 0x99F4F7FA);
        t.surfaceRaised = zarnArgb(dark ? 0xCC1E2935 : 0xDDFFFFFF);
        t.border = zarnArgb(dark ? 0x33FFFFFF : 0x1F0F2233);
        t.borderStrong = zarnArgb(dark ? 0x55FFFFFF : 0x330F2233);
        t.textMuted = zarnArgb(dark ? 0xFFB4C0CC : 0xFF55616C);
        t.sidebarTop = zarnArgb(dark ? 0x99101820 : 0xB3172735);
        t.sidebarBottom = zarnArgb(dark ? 0x990A1018 : 0xB3101B25);
        t.sidebarLine = zarnArgb(dark ? 0x22FFFFFF : 0x33FFFFFF);
    } else {
        // For light these repeat the built-in values; for dark they replace them with darker ones.
        t.sidebarTop = zarnArgb(dark ? 0xFF0E1822 : 0xFF172735);
        t.sidebarBottom = zarnArgb(dark ? 0xFF0A121A : 0xFF101B25);
        t.sidebarLine = zarnArgb(dark ? 0xFF1E2C39 : 0xFF243746);
    }
    t.sidebarText = zarnArgb(0xFFD9E3EB);
    t.sidebarMuted = zarnArgb(0xFF8FA1AF);
    return t;
}

// ---- text roles --------------------------------------------------------------

const QStringList& ZarnTheme::fallbackFamilies()
{
    static const QStringList families = {QStringLiteral("Inter"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
                                         QStringLiteral("Arial")};
    return families;
}

QString cssFont(const QFont& font)
{
    // pointSizeF() is -1 for a font set in pixels, which is then converted: 16 px × 0.75 gives 12
    // points.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
        .arg(font.family(), QString::number(points, 'f', 2))
        .arg(font.weight());
}

QFont ZarnTextStyle::font(double scale) const
{
    QFont f;
    // The wanted family comes first and duplicates are left out: "Inter" gives a list of four,
    // "Georgia" one of five.
    QStringList families{family};
    for (const QString& fallback : ZarnTheme::fallbackFamilies())
        if (!families.contains(fallback))
            families << fallback;
    // A size of 12.5 at scale 1.0 becomes 9.375 points below.
    f.setFamilies(families);
    // Logical pixels to points at the toolkit's 96 dpi reference, so fractional sizes survive.
    f.setPointSizeF(size * scale * 0.75);
    // The cast holds because Qt 6 counts weights on the same 1 to 1000 scale as CSS, so 600 can be
    // passed as it is.
    f.setWeight(static_cast<QFont::Weight>(weight));
    // The spacing grows with the text: 0.2 at scale 1.5 becomes 0.3 pixels.
    if (letterSpacing != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * scale);
    // Qt 6.4 has no per-font OpenType feature switch; tabular figures come from the family itself.
    return f;
}

ZarnTextStyle ZarnTextStyle::withSize(double s) const
{
    // Returns a changed copy, as the next two methods do, so a role taken from a shared theme is
    // not altered.
    ZarnTextStyle copy = *this;
    copy.size = s;
    return copy;
}

ZarnTextStyle ZarnTextStyle::withWeight(int w) const
{
    ZarnTextStyle copy = *this;
    copy.weight = w;
    return copy;
}

ZarnTextStyle ZarnTextStyle::withColor(const ZarnColor& c) const
{
    ZarnTextStyle copy = *this;
    copy.color = c;
    return copy;
}

ZarnTextTheme ZarnTheme::textTheme(const ZarnThemeTokens& tokens, const QString& family)
{
    // The arguments are size in pixels, weight, line height and letter spacing; family and colour
    // are the same for all roles.
    auto role = [&](double size, int weight, double height, double spacing = 0.0) {
        return ZarnTextStyle{family, size, weight, height, spacing, tokens.text};
    };
    // The 15 roles are assigned by position, so this order must match the member order of
    // ZarnTextTheme. A swap would still compile and give the roles each other's sizes.
    ZarnTextTheme t{
        role(40, 700, 1.15),   role(32, 700, 1.15),   role(26, 700, 1.2),         role(24, 700, 1.2),
        role(20, 700, 1.25),   role(17, 700, 1.25),   role(20, 700, 1.25),        role(13, 500, 1.35),
        role(12.5, 600, 1.35), role(13, 400, 1.35),   role(12.5, 400, 1.35),      role(11, 400, 1.35),
        role(12.5, 600, 1.35), role(11.5, 500, 1.35), role(10.5, 600, 1.35, 0.2),
    };
    // Done after the list, because role() gives the normal text colour throughout.
    t.bodySmall.color = tokens.textMuted;
    return t;
}

// ---- toolkit theme -----------------------------------------------------------

ZarnThemeData ZarnTheme::light()
{
    // Takes the built-in set directly and not through the factory, so no user accent enters here
    // or in dark().
    return build(ZarnBrightness::light, ZarnThemeTokens::builtInLight());
}

ZarnThemeData ZarnTheme::dark()
{
    return build(ZarnBrightness::dark, ZarnThemeTokens::builtInDark());
}

ZarnThemeData ZarnTheme::build(ZarnBrightness brightness, const ZarnThemeTokens& tokens, const QString& family)
{
    const bool dark = brightness == ZarnBrightness::dark;
    ZarnThemeData d;
    d.brightness = brightness;
    d.tokens = tokens;
    d.family = family;
    d.fallbackFamilies = fallbackFamilies();
    d.textTheme = textTheme(tokens, family);
    d.primaryTextTheme = d.textTheme;
    d.scaffoldBackground = tokens.background;
    d.primary = tokens.accent;
    // Not taken from the tokens, so it stays the same whatever accent is chosen.
    d.secondary = zarnArgb(dark ? 0xFF43B96C : 0xFF194D23);
    d.surface = tokens.surface;
    d.error = tokens.danger;

    ZarnComponentTheme& c = d.components;
    // A glass surface is translucent, so it is laid over a solid colour first. In dark mode its
    // red 0x1A at 70 percent over 0x17 gives 25.1, thus 0x19, with alpha FF.
    c.dialogBackground =
        tokens.glass ? ZarnColor::compose(tokens.surface, zarnArgb(dark ? 0xFF17212C : 0xFFFFFFFF)) : tokens.surface;
    c.dividerColor = tokens.border;
    c.tooltipBackground = zarnArgb(dark ? 0xFF22313E : 0xFF4A4F57);
    c.tooltipText = zarnArgb(0xFFFFFFFF);
    c.inputFill = tokens.surfaceAlt;
    c.inputBorder = tokens.border;
    c.inputFocusBorder = tokens.accent;
    c.inputErrorBorder = tokens.danger;
    c.inputLabel = tokens.textMuted;
    c.inputFloatingLabel = tokens.accent;
    c.inputIcon = tokens.textMuted;
    c.cardColor = tokens.surface;
    c.cardBorder = tokens.border;
    c.snackText = zarnArgb(0xFFFFFFFF);
    c.chipBorder = tokens.border;
    c.buttonText = ZarnTextStyle{family, 12, 600, 1.35, 0.0, tokens.text};
    // The white text on the next line relies on the contrast that tokens() worked out for
    // `accentFill`.
    c.filledButtonFill = tokens.fillOrAccent();
    c.filledButtonText = zarnArgb(0xFFFFFFFF);
    c.outlinedButtonText = tokens.accent;
    c.outlinedButtonBorder = tokens.borderStrong;
    c.textButtonText = tokens.accent;
    return d;
}

QPalette ZarnThemeData::palette() const
{
    const ZarnThemeTokens& t = tokens;
    QPalette p;
    // Setting a role without a group changes the active, inactive and disabled groups together.
    auto set = [&p](QPalette::ColorRole role, const ZarnColor& c) { p.setColor(role, c.toQColor()); };
    set(QPalette::Window, scaffoldBackground);
    set(QPalette::WindowText, t.text);
    set(QPalette::Base, components.inputFill);
    set(QPalette::AlternateBase, t.surfaceAlt);
    set(QPalette::ToolTipBase, components.tooltipBackground);
    set(QPalette::ToolTipText, components.tooltipText);
    set(QPalette::PlaceholderText, t.textMuted);
    set(QPalette::Text, t.text);
    set(QPalette::Button, t.surfaceRaised);
    set(QPalette::ButtonText, t.text);
    set(QPalette::BrightText, zarnArgb(0xFFFFFFFF));
    set(QPalette::Light, t.surface);
    set(QPalette::Midlight, t.surfaceRaised);
    set(QPalette::Mid, t.border);
    set(QPalette::Dark, t.borderStrong);
    set(QPalette::Shadow, t.borderStrong);
    set(QPalette::Highlight, t.accent);
    set(QPalette::HighlightedText, zarnArgb(0xFFFFFFFF));
    set(QPalette::Link, t.accent);
    set(QPalette::LinkVisited, t.accent);
    // These three must come after the general assignments, which would otherwise overwrite the
    // disabled colours with the normal ones.
    p.setColor(QPalette::Disabled, QPalette::Text, t.textMuted.toQColor());
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.textMuted.toQColor());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.textMuted.toQColor());
    return p;
}

QFont ZarnThemeData::baseFont(double scale) const
{
    return textTheme.bodyMedium.font(scale);
}

namespace {

// Uses the same factor as ZarnTextStyle::font(), so style sheet text and font objects match: 13 px
// at scale 1.0 gives "9.75pt".
QString pt(double px, double scale)
{
    return QString::number(px * scale * 0.75, 'f', 2) + QStringLiteral("pt");
}

QString num(double v)
{
    // QString::number() writes a decimal point whatever the system language, and a comma would
    // break the style sheet.
    return QString::number(v, 'f', 1);
}

} // namespace

QString ZarnThemeData::styleSheet(double scale) const
{
    const ZarnComponentTheme& c = components;
    const ZarnThemeTokens& t = tokens;
    const ZarnTextTheme& tt = textTheme;
    // The rules are appended in an order that counts: where two selectors are equally specific,
    // the later one wins.
    QString s;
    // Dialogs and menus stay opaque even for glass sets.
    s += QStringLiteral("QDialog, QMessageBox { background: %1; }\n").arg(css(c.dialogBackground));
    s += QStringLiteral("QDialog QLabel { font-size: %1; }\n").arg(pt(tt.bodyMedium.size, scale));
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: %3px; padding: 4px 6px;"
                        " font-family: \"%4\"; font-size: %5; }\n")
             .arg(css(c.tooltipBackground), css(c.tooltipText), num(c.tooltipRadius), family,
                  pt(c.tooltipTextSize, scale));
    // The numbers are the values of QFrame::HLine (4) and QFrame::VLine (5), which is how a
    // property selector sees the enumeration.
    s += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; max-height: %2px; }\n")
             .arg(css(c.dividerColor), num(c.dividerThickness));
    s += QStringLiteral("QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QPlainTextEdit, QTextEdit {"
                        " background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px 6px;"
                        " font-size: %5; }\n")
             .arg(css(c.inputFill), css(t.text), css(c.inputBorder), num(c.inputRadius), pt(tt.bodyMedium.size, scale));
    // The border widens on focus from the 1px above to the focus width; the padding stays as it
    // is.
    s += QStringLiteral("QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus,"
                        " QPlainTextEdit:focus, QTextEdit:focus { border: %1px solid %2; }\n")
             .arg(num(c.inputFocusWidth), css(c.inputFocusBorder));
    // An attribute outranks a plain type selector, and attribute plus :focus outranks type plus
    // :focus, so the error colour also holds while the field has focus. After changing the
    // property on a visible widget, its style has to be polished again for the rule to take
    // effect.
    s += QStringLiteral("*[zarnError=\"true\"] { border: 1px solid %1; }\n"
                        "*[zarnError=\"true\"]:focus { border: %2px solid %1; }\n")
             .arg(css(c.inputErrorBorder), num(c.inputFocusWidth));
    s += QStringLiteral("QFrame[zarnCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: %3px; }\n")
             .arg(css(c.cardColor), css(c.cardBorder), num(c.cardRadius));
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px;"
                        " font-size: %5; }\n"
                        "QMenu::item { padding: 5px 18px; border-radius: 4px; }\n"
                        "QMenu::item:selected { background: %6; }\n")
             .arg(css(c.dialogBackground), css(t.text), css(t.border), num(c.popupMenuRadius),
                  pt(tt.bodyMedium.size, scale), css(t.accentSoft));
    // The check box's box and tick are drawn by the program's style in the theme's colours.
    s += QStringLiteral("QCheckBox::indicator { width: 14px; height: 14px; }\n");
    // Slim scroll bars on every surface, the sidebar's included.
    for (const auto& [bar, across, along] :
         {std::tuple{QStringLiteral("vertical"), QStringLiteral("width"), QStringLiteral("height")},
          std::tuple{QStringLiteral("horizontal"), QStringLiteral("height"), QStringLiteral("width")}}) {
        // One template serves both directions: vertical bars get a width of 10px and a handle with
        // a minimum height of 28px, horizontal ones the reverse. With a margin of 2px on both
        // sides the handle is 6px thick, so the radius of 3px rounds its ends fully. Arrow buttons
        // get a length of 0 and vanish.
        s += QStringLiteral("QScrollBar:%1 { background: transparent; %2: 10px; margin: 0; border: none; }\n"
                            "QScrollBar::handle:%1 { background: %4; min-%3: 28px; border-radius: 3px; margin: 2px; }\n"
                            "QScrollBar::handle:%1:hover, QScrollBar::handle:%1:pressed { background: %5; }\n"
                            "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; border: none; }\n"
                            "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: transparent; }\n")
                 .arg(bar, across, along, css(t.borderStrong), css(t.textMuted));
    }
    // The arg() calls fill the lowest free numbers in turn: two texts for %1 and %2, the weight
    // for %3, then the accent for both uses of %4.
    s += QStringLiteral("QTabBar::tab { font-size: %1; font-weight: 500; padding: 6px 12px; color: %2; }\n"
                        "QTabBar::tab:selected { font-weight: %3; color: %4; border-bottom: 2px solid %4; }\n")
             .arg(pt(tt.labelLarge.size, scale), css(t.textMuted))
             .arg(tt.labelLarge.weight)
             .arg(css(t.accent));
    // The base for the button kinds below; they override single properties and inherit the rest,
    // such as padding and radius.
    s += QStringLiteral("QPushButton { font-family: \"%1\"; font-size: %2; font-weight: %3; border-radius: %4px;"
                        " padding: 6px 14px; background: %5; color: %6; border: 1px solid %7; }\n")
             .arg(family, pt(c.buttonText.size, scale))
             .arg(c.buttonText.weight)
             .arg(num(c.buttonRadius), css(t.surfaceRaised), css(t.text), css(t.border));
    // A dialog's default button looks filled even without the property. If it is marked "outlined"
    // or "text", the later rule of equal rank wins.
    s += QStringLiteral("QPushButton[zarnKind=\"filled\"], QPushButton:default { background: %1; color: %2;"
                        " border: none; }\n")
             .arg(css(c.filledButtonFill), css(c.filledButtonText));
    s += QStringLiteral("QPushButton[zarnKind=\"outlined\"] { background: transparent; color: %1;"
                        " border: 1px solid %2; }\n")
             .arg(css(c.outlinedButtonText), css(c.outlinedButtonBorder));
    s += QStringLiteral("QPushButton[zarnKind=\"text\"] { background: transparent; color: %1; border: none;"
                        " font-size: %2; }\n")
             .arg(css(c.textButtonText), pt(c.textButtonSize, scale));
    // Has to stand last: it is just as specific as the kind rules and would lose its text colour
    // to them if placed earlier. Background and border stay those of the kind.
    s += QStringLiteral("QPushButton:disabled { color: %1; }\n").arg(css(t.textMuted));
    return s;
}
