/*
 * Pins the colours, text styles and fonts that the theme code derives from a style, a brightness
 * and an accent. The factory turns these three into tokens, ZarnTheme builds the complete theme
 * data from tokens, and the context hands the current theme to free functions such as zarn() and
 * zarnFont(). Colours are compared as exact ARGB values, so a small change in a mixing ratio or in
 * rounding shows up here. The context is shared by the whole process, so its test clears it before
 * and after use.
 */
#include "core/theme/zarn_theme.h"
#include "core/theme/zarn_theme_context.h"

#include <gtest/gtest.h>

// Passes lum on to the tests. It stands outside the unnamed namespace because a type inside that
// namespace would be a different one from a type of the same name declared in a header.
struct ZarnThemeFactoryProbe {
    static double lum(const ZarnColor& c) { return ZarnThemeFactory::lum(c); }
};

namespace {

constexpr quint32 kDefaultAccent = 0xFF1677D2;

// Style and brightness are separate arguments because glass exists in both a light and a dark
// form.
ZarnThemeTokens tokens(ZarnThemeStyle style, ZarnBrightness b, quint32 accent = kDefaultAccent)
{
    return ZarnThemeFactory::tokens(style, b, accent);
}

TEST(ZarnThemeFactoryTest, DefaultAccentInLight)
{
    const ZarnThemeTokens t = tokens(ZarnThemeStyle::light, ZarnBrightness::light);
    EXPECT_EQ(t.accent.argb(), 0xFF1677D2u);
    EXPECT_EQ(t.accentFill->argb(), 0xFF1677D2u);
    EXPECT_EQ(t.sidebarActive.argb(), 0xFF1262ACu);
    // The value fits one tenth of the accent over white: red is 255 - 0.1 * (255 - 22) = 231.7,
    // rounded to E8.
    EXPECT_EQ(t.accentSoft.argb(), 0xFFE8F1FBu);
    EXPECT_EQ(t.background.argb(), 0xFFF3F5F7u);
    EXPECT_EQ(t.sidebarTop.argb(), 0xFF172735u);
    EXPECT_FALSE(t.glass);

    const ZarnThemeTokens g = tokens(ZarnThemeStyle::glass, ZarnBrightness::light);
    // Glass colours carry their transparency in the alpha byte: the background is fully clear, the
    // surface has C7 and the soft accent D9, while muted text stays opaque.
    EXPECT_EQ(g.accentSoft.argb(), 0xD9D5E7F7u);
    EXPECT_EQ(g.background.argb(), 0x00000000u);
    EXPECT_EQ(g.surface.argb(), 0xC7FFFFFFu);
    EXPECT_EQ(g.textMuted.argb(), 0xFF55616Cu);
    EXPECT_TRUE(g.glass);
}

TEST(ZarnThemeFactoryTest, DefaultAccentInDark)
{
    const ZarnThemeTokens t = tokens(ZarnThemeStyle::dark, ZarnBrightness::dark);
    // On dark, the accent is lightened but the fill keeps the chosen colour. The result fits 22
    // percent towards white: red is 22 + 0.22 * 233 = 73.3, which is 49 in hex.
    EXPECT_EQ(t.accent.argb(), 0xFF4995DCu);
    EXPECT_EQ(t.accentFill->argb(), 0xFF1677D2u);
    EXPECT_EQ(t.accentSoft.argb(), 0xFF13375Au);
    EXPECT_EQ(t.sidebarActive.argb(), 0xFF1365B3u);
    EXPECT_EQ(t.background.argb(), 0xFF0B121Au);
    // The factory's dark sidebar differs from the built-in dark set.
    EXPECT_EQ(t.sidebarTop.argb(), 0xFF0E1822u);
    EXPECT_EQ(t.sidebarBottom.argb(), 0xFF0A121Au);
    EXPECT_EQ(t.sidebarLine.argb(), 0xFF1E2C39u);
    EXPECT_EQ(ZarnThemeTokens::builtInDark().sidebarTop.argb(), 0xFF172735u);
}

TEST(ZarnThemeFactoryTest, ExtremeAccentsAreMadeReadable)
{
    const ZarnThemeTokens whiteLight = tokens(ZarnThemeStyle::light, ZarnBrightness::light, 0xFFFFFFFF);
    // White cannot be read on a light ground, so it is darkened to a grey. In the dark theme it
    // stays white as accent, and only the fill gets that same grey.
    EXPECT_EQ(whiteLight.accent.argb(), 0xFF6F6F6Fu);
    const ZarnThemeTokens whiteDark = tokens(ZarnThemeStyle::dark, ZarnBrightness::dark, 0xFFFFFFFF);
    EXPECT_EQ(whiteDark.accent.argb(), 0xFFFFFFFFu);
    EXPECT_EQ(whiteDark.accentFill->argb(), 0xFF6F6F6Fu);
    const ZarnThemeTokens blackDark = tokens(ZarnThemeStyle::dark, ZarnBrightness::dark, 0xFF000000);
    EXPECT_EQ(blackDark.accent.argb(), 0xFF868686u);
    const ZarnThemeTokens blackLight = tokens(ZarnThemeStyle::light, ZarnBrightness::light, 0xFF000000);
    EXPECT_EQ(blackLight.accent.argb(), 0xFF000000u);
}

TEST(ZarnThemeFactoryTest, LuminanceAndContrastTarget)
{
    EXPECT_DOUBLE_EQ(ZarnThemeFactoryProbe::lum(zarnArgb(0xFFFFFFFF)), 1.0);
    EXPECT_DOUBLE_EQ(ZarnThemeFactoryProbe::lum(zarnArgb(0xFF000000)), 0.0);
    // 128 / 255 is 0.50196, and the sRGB curve ((0.50196 + 0.055) / 1.055) ^ 2.4 turns it into
    // 0.21586. A plain average of the channels would give 0.5.
    EXPECT_NEAR(ZarnThemeFactoryProbe::lum(zarnArgb(0xFF808080)), 0.2158605, 1e-6);
    // A background at luminance 0.2 or above pulls towards black: a white text on a mid grey darkens.
    const ZarnColor grey = zarnArgb(0xFF7C7C7C);
    // This grey lies only just above the limit, at about 0.2016. A darker one would test the other
    // direction, so the test stops here if that happens.
    ASSERT_GE(ZarnThemeFactoryProbe::lum(grey), 0.2);
    const ZarnColor moved = ZarnThemeFactory::readableOn(zarnArgb(0xFF909090), grey);
    EXPECT_LT(moved.r, zarnArgb(0xFF909090).r);
}

TEST(ZarnThemeTokensTest, LerpFlagsAndAccentFill)
{
    ZarnThemeTokens a = ZarnThemeTokens::builtInLight();
    ZarnThemeTokens b = tokens(ZarnThemeStyle::glass, ZarnBrightness::dark);
    // A flag has no value in between, so it switches to the target's value at 0.5 exactly.
    EXPECT_FALSE(a.lerp(b, 0.49).glass);
    EXPECT_TRUE(a.lerp(b, 0.5).glass);
    // Without a target there is nothing to mix, and the tokens come back unchanged whatever the
    // position is.
    EXPECT_EQ(a.lerp(nullptr, 0.7), a);
    // The built-in set has no accentFill: its accent stands in, and the result always has one.
    const ZarnThemeTokens mid = a.lerp(b, 0.0);
    ASSERT_TRUE(mid.accentFill.has_value());
    EXPECT_EQ(mid.accentFill->argb(), a.accent.argb());
    EXPECT_EQ(a.lerp(b, 1.0).background.argb(), b.background.argb());
    // Halfway from 0 to 255 is 127.5, which must round up to 128 (80 in hex) and not be cut to 7F.
    EXPECT_EQ(ZarnColor::blend(zarnArgb(0xFF000000), zarnArgb(0xFFFFFFFF), 0.5).argb(), 0xFF808080u);
}

TEST(ZarnThemeTest, BuildAndTextRoles)
{
    const ZarnThemeData light = ZarnTheme::light();
    EXPECT_EQ(light.family, QStringLiteral("Inter"));
    EXPECT_EQ(light.fallbackFamilies, (QStringList{"Inter", "Segoe UI", "Roboto", "Arial"}));
    EXPECT_EQ(light.secondary.argb(), 0xFF194D23u);
    EXPECT_EQ(ZarnTheme::dark().secondary.argb(), 0xFF43B96Cu);
    EXPECT_EQ(light.components.filledButtonFill.argb(), 0xFF1677D2u);

    const ZarnTextTheme tt = ZarnTheme::textTheme(ZarnThemeTokens::builtInDark(), QStringLiteral("Georgia"));
    // The rows refer to the styles inside tt instead of copying them, so tt has to outlive the
    // table.
    struct Row {
        const ZarnTextStyle& s;
        double size;
        int weight;
        double height;
    };
    const Row rows[] = {{tt.displayLarge, 40, 700, 1.15},  {tt.headlineSmall, 17, 700, 1.25},
                        {tt.titleSmall, 12.5, 600, 1.35},  {tt.bodySmall, 11, 400, 1.35},
                        {tt.labelMedium, 11.5, 500, 1.35}, {tt.labelSmall, 10.5, 600, 1.35}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.s.family, QStringLiteral("Georgia"));
        EXPECT_DOUBLE_EQ(r.s.size, r.size);
        EXPECT_EQ(r.s.weight, r.weight);
        EXPECT_DOUBLE_EQ(r.s.height, r.height);
    }
    EXPECT_DOUBLE_EQ(tt.labelSmall.letterSpacing, 0.2);
    EXPECT_EQ(tt.bodySmall.color.argb(), 0xFF9EACBAu);
    EXPECT_EQ(tt.bodyLarge.color.argb(), 0xFFF3F6F9u);
    // The size is multiplied by the scale and by 0.75: 10.5 * 1.5 * 0.75 gives 11.8125 points. The
    // chosen family must come first, with the fallback families behind it.
    const QFont f = tt.labelSmall.font(1.5);
    EXPECT_EQ(f.families().first(), QStringLiteral("Georgia"));
    EXPECT_TRUE(f.families().contains(QStringLiteral("Arial")));
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 10.5 * 1.5 * 0.75);
}

TEST(ZarnThemeTest, GlassDialogsAreOpaque)
{
    const ZarnThemeData dark =
        ZarnTheme::build(ZarnBrightness::dark, tokens(ZarnThemeStyle::glass, ZarnBrightness::dark));
    // The alpha must be FF although the glass surface is translucent. Cards keep the C7 of the
    // surface, so the exception covers dialogs only.
    EXPECT_EQ(dark.components.dialogBackground.argb(), 0xFF19232Fu);
    const ZarnThemeData light =
        ZarnTheme::build(ZarnBrightness::light, tokens(ZarnThemeStyle::glass, ZarnBrightness::light));
    EXPECT_EQ(light.components.dialogBackground.argb(), 0xFFFFFFFFu);
    EXPECT_EQ(light.components.cardColor.argb(), 0xC7FFFFFFu);
    EXPECT_EQ(light.scaffoldBackground.argb(), 0x00000000u);
}

TEST(ZarnThemeContextTest, WithoutThemeGivesBuiltInLight)
{
    // An earlier test in the same process may have left a theme behind, so the context is emptied
    // before the default is checked.
    ZarnThemeContext::instance().clear();
    EXPECT_EQ(zarn(), ZarnThemeTokens::builtInLight());
    ZarnThemeContext::instance().setTheme(ZarnTheme::dark(), 1.2);
    EXPECT_EQ(zarn().background.argb(), 0xFF0B121Au);
    EXPECT_TRUE(zarnIsDark());
    // The scale given to setTheme reaches the font: 20 * 1.2 * 0.75 is 18 points.
    EXPECT_DOUBLE_EQ(zarnFont(20).pointSizeF(), 20 * 1.2 * 0.75);
    ZarnThemeContext::instance().clear();
}

} // namespace
