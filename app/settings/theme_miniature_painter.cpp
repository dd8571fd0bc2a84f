/*
 * Paints a small picture of a themed window from back to front, so later shapes cover earlier
 * ones: page, navigation strip, title bar, card, text lines, button. Positions follow the edges of
 * the given rectangle, while paddings, bar heights and the button's size are fixed units. The
 * painter's state is saved first and restored last, so the caller keeps its own pen, clip and
 * hints.
 */
#include "settings/theme_miniature_painter.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace {

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QBrush& brush)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, brush);
}

} // namespace

void ThemeMiniaturePainter::paint(QPainter& p, const QRectF& rect, const ZarnThemeTokens& t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(rect, 8, 8);
    // Cuts the square-cornered page and strip fills to the rounded frame.
    p.setClipPath(frame);
    if (t.glass) {
        QLinearGradient pastel(rect.topLeft(), rect.bottomRight());
        pastel.setColorAt(0.0, QColor(0x9E, 0xC5, 0xE8));
        pastel.setColorAt(0.5, QColor(0xD9, 0xC8, 0xEE));
        pastel.setColorAt(1.0, QColor(0xF2, 0xD7, 0xC2));
        p.fillRect(rect, pastel);
        // The translucent page over the desktop's colours.
        p.fillRect(rect, t.background.toQColor());
    } else {
        p.fillRect(rect, t.background.toQColor());
    }

    const double pad = 8;
    const QRectF strip(rect.left(), rect.top(), rect.width() * 0.22, rect.height());
    QLinearGradient sidebar(strip.topLeft(), strip.bottomLeft());
    sidebar.setColorAt(0.0, t.sidebarTop.toQColor());
    sidebar.setColorAt(1.0, t.sidebarBottom.toQColor());
    p.fillRect(strip, sidebar);
    const double barWidth = strip.width() - 2 * 6;
    for (int i = 0; i < 4; ++i) {
        // The second bar stands for the selected entry and is wider: a rect 200 wide gives a strip
        // of 44, so bars of 32 and 25.6.
        const QRectF bar(strip.left() + 6, strip.top() + 12 + i * 12, barWidth * (i == 1 ? 1.0 : 0.8), 6);
        QColor ink = (i == 1 ? t.sidebarActive : t.sidebarMuted).toQColor();
        if (i != 1)
            ink.setAlphaF(ink.alphaF() * 0.5);
        fillRounded(p, bar, 3, ink);
    }

    const double left = strip.right() + pad;
    const double right = rect.right() - pad;
    fillRounded(p, QRectF(left, rect.top() + pad, (right - left) * 0.55, 7), 3.5, t.text.toQColor());

    const QRectF card(left, rect.top() + pad + 16, right - left, rect.height() - 2 * pad - 16);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 6, 6);
    p.fillPath(cardPath, t.surface.toQColor());
    p.setPen(QPen(t.border.toQColor(), 1));
    p.drawPath(cardPath);
    const double lineWidths[3] = {0.85, 0.65, 0.45};
    for (int i = 0; i < 3; ++i)
        fillRounded(p, QRectF(card.left() + 8, card.top() + 9 + i * 10, (card.width() - 16) * lineWidths[i], 5), 2.5,
                    t.textMuted.toQColor());
    // Anchored to the card's bottom right. Its top lies 20 above the card's bottom and the last
    // line ends 34 below the card's top, so the two cannot meet once the card is 54 high.
    const QRectF button(card.right() - 8 - 34, card.bottom() - 8 - 12, 34, 12);
    fillRounded(p, button, 6, t.accent.toQColor());
    p.restore();
}
