/*
 * Keeps one theme and text scale for the process and serves both to painting code through the free
 * functions. Each setter stores its state before it emits, so a slot that reads back sees the new
 * values. Only setTheme also emits switched().
 */
#include "core/theme/zarn_theme_context.h"

ZarnThemeContext& ZarnThemeContext::instance()
{
    static ZarnThemeContext context;
    return context;
}

const ZarnThemeData& ZarnThemeContext::theme() const
{
    static const ZarnThemeData fallback = ZarnTheme::light();
    return m_theme ? *m_theme : fallback;
}

const ZarnThemeTokens& ZarnThemeContext::tokens() const
{
    return theme().tokens;
}

void ZarnThemeContext::setTheme(const ZarnThemeData& theme, double textScale)
{
    m_theme = theme;
    m_textScale = textScale;
    emit changed();
    emit switched();
}

void ZarnThemeContext::setTokens(const ZarnThemeTokens& tokens)
{
    // Tokens need a theme to sit in. The light theme stored here also supplies the fonts and text
    // roles, which the new tokens leave as they are.
    if (!m_theme)
        m_theme = ZarnTheme::light();
    m_theme->tokens = tokens;
    emit changed();
}

void ZarnThemeContext::clear()
{
    // From here theme() returns the fallback again.
    m_theme.reset();
    m_textScale = 1.0;
    emit changed();
}

const ZarnThemeTokens& zarn()
{
    return ZarnThemeContext::instance().tokens();
}

const ZarnTextTheme& zarnText()
{
    return ZarnThemeContext::instance().theme().textTheme;
}

QFont zarnFont(double px, int weight)
{
    const ZarnThemeData& theme = ZarnThemeContext::instance().theme();
    ZarnTextStyle style{theme.family, px, weight, 1.35, 0.0, theme.tokens.text};
    return style.font(ZarnThemeContext::instance().textScale());
}

QFont zarnFont(const ZarnTextStyle& style)
{
    return style.font(ZarnThemeContext::instance().textScale());
}

bool zarnIsDark()
{
    return ZarnThemeContext::instance().theme().isDark();
}
