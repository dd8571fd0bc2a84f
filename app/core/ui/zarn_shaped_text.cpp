/*
 * Keeps texts laid out for one font in a hash, so drawing a text again reuses its glyphs. width()
 * and draw() both go through shaped(), which looks up the text with its cut width and makes the
 * entry when it is absent. Font, height and hash belong together: setFont() replaces the first two
 * and empties the third.
 */
#include "core/ui/zarn_shaped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <cmath>

namespace {

// A long list's texts stay; a bound keeps a list that shows ever new texts from growing without end.
constexpr qsizetype keptTexts = 20000;

} // namespace

ZarnShapedText::ZarnShapedText(const QFont& font)
{
    setFont(font);
}

void ZarnShapedText::setFont(const QFont& font)
{
    // A height of 0 means nothing was measured yet, so the constructor's call gets through even
    // with a font equal to the default m_font.
    if (font == m_font && m_ascentDescent > 0)
        return;
    m_font = font;
    const QFontMetricsF metrics(m_font);
    m_ascentDescent = metrics.height();
    m_shaped.clear();
}

// The reference holds until the hash next changes, so use it before another call.
const ZarnShapedText::Shaped& ZarnShapedText::shaped(const QString& text, double width)
{
    // Rounds down so the cut stays within the box: 100.3 px gives key 401, cut at 100.25 px.
    Key key{text, width < 0 ? -1 : int(std::floor(width * 4))};
    if (const auto it = m_shaped.constFind(key); it != m_shaped.constEnd())
        return *it;
    if (m_shaped.size() >= keptTexts)
        m_shaped.clear();
    const QFontMetricsF metrics(m_font);
    const QString shown = width < 0 ? text : metrics.elidedText(text, Qt::ElideRight, key.width / 4.0);
    Shaped made;
    made.text = QStaticText(shown);
    made.text.setTextFormat(Qt::PlainText);
    made.text.setPerformanceHint(QStaticText::AggressiveCaching);
    made.text.prepare(QTransform(), m_font);
    made.width = metrics.horizontalAdvance(shown);
    return *m_shaped.insert(std::move(key), std::move(made));
}

double ZarnShapedText::width(const QString& text)
{
    return shaped(text, -1).width;
}

void ZarnShapedText::draw(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment horizontal,
                          bool elide)
{
    if (text.isEmpty())
        return;
    const Shaped& found = shaped(text, elide ? std::max(0.0, box.width()) : -1);
    double x = box.left();
    if (horizontal & Qt::AlignRight)
        x = box.right() - found.width;
    else if (horizontal & Qt::AlignHCenter)
        x = box.left() + (box.width() - found.width) / 2;
    const double y = box.top() + (box.height() - m_ascentDescent) / 2;
    const QFont before = painter.font();
    painter.setFont(m_font);
    painter.drawStaticText(QPointF(x, y), found.text);
    painter.setFont(before);
}
