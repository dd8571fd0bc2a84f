#pragma once

#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_error.h"
#include "zarn_tool.h"

#include <QApplication>

// The light or dark theme on the theme context and the application, as the program sets it.
inline void probeApplyTheme(bool dark)
{
    const ZarnThemeData theme = dark ? ZarnTheme::dark() : ZarnTheme::light();
    ZarnThemeContext::instance().setTheme(theme, 1.0);
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.baseFont());
    qApp->setStyleSheet(theme.styleSheet());
}

// The theme of --theme light|dark (light without the option).
inline void probeApplyThemeOption(const ZarnToolArgs& args)
{
    const QString theme = args.option(QStringLiteral("theme")).value_or(QStringLiteral("light"));
    if (theme != QLatin1String("light") && theme != QLatin1String("dark"))
        throw ZarnError(QStringLiteral("--theme erwartet „light“ oder „dark“, nicht „%1“.").arg(theme));
    probeApplyTheme(theme == QLatin1String("dark"));
}
