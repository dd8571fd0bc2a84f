/*
 * Sets up a flat icon button that passes its article and page label to an opener function when
 * clicked.
 */
#include "core/ui/help_button.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

HelpButton::HelpButton(const QString& articleId, const QString& pageLabel, Opener opener, QWidget* parent)
    : QToolButton(parent), m_article(articleId), m_label(pageLabel), m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("help.button.") + articleId);
    setToolTip(QStringLiteral("Hilfe zu dieser Seite"));
    setAccessibleName(QStringLiteral("Hilfe zu dieser Seite"));
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setIcon(ZarnIcons::icon(QStringLiteral("help_outline"), 20, zarn().textMuted.toQColor()));
    setIconSize(QSize(20, 20));
    connect(this, &QToolButton::clicked, this, [this] {
        // window() is asked at the click, so the opener gets the window the button is in at that
        // moment. Without an opener nothing happens.
        if (m_opener)
            m_opener(window(), m_article, m_label);
    });
}
