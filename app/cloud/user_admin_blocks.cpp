/*
 * Makes the small styled widgets of the user administration and the style text for its red
 * buttons. The widgets come without a parent, so the caller has to put them into a layout or
 * another owner. Colours are written into the style sheets as text at the time of the call; after
 * a theme switch a widget keeps its old colours until it is built anew.
 */
#include "cloud/user_admin_blocks.h"

#include "core/cloud/user_admin.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"

#include <QLabel>
#include <QWidget>

namespace UserAdminBlocks {

QLabel* label(const QString& text, double px, int weight, const ZarnColor& color, const QString& name)
{
    auto* label = new QLabel(text);
    if (!name.isEmpty())
        label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return label;
}

QLabel* pill(const QString& text, const std::optional<QColor>& color)
{
    const QColor ink = color.value_or(zarn().textMuted.toQColor());
    QColor fill = ink;
    // The tint scales the opacity the ink already has: an ink at 0.5 gives a fill at 0.05, an
    // opaque one a fill at 0.10.
    fill.setAlphaF(ink.alphaF() * 0.10);
    auto* pill = new ZarnPill(text, fill);
    pill->setObjectName(QStringLiteral("admin.pill"));
    pill->setFont(zarnFont(11.5, 700));
    pill->setStyleSheet(QStringLiteral("color: %1; padding: 2px 8px;").arg(css(ZarnColor::fromArgb(ink.rgba()))));
    return pill;
}

QWidget* separator(const ZarnColor& color)
{
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(color)));
    return rule;
}

QString dangerButtonStyle(bool outlined)
{
    const QString red = css(ZarnColor::fromArgb(UserAdmin::red));
    // %1 colours text and border alike; while the button is disabled, %2 replaces both with the
    // muted text colour.
    if (outlined)
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; } "
                              "QPushButton:disabled { color: %2; border-color: %2; }")
            .arg(red, css(zarn().textMuted));
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; }").arg(red);
}

} // namespace UserAdminBlocks
