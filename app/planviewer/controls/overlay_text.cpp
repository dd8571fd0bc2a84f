#include "planviewer/controls/overlay_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <optional>

QFont OverlayText::font(const Style& style, const QPaintDevice* device)
{
    const QFont application;
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    // The last one made, per thread: the texts of a layer share a few looks, and a font made anew
    // is compared slowly with the kept layouts' fonts.
    struct Made {
        QFont application;
        double dpi = 0;
        double size = 0;
        int weight = 0;
        QFont font;
    };
    thread_local std::optional<Made> last;
    if (last && last->dpi == dpi && last->size == style.size && last->weight == style.weight &&
        last->application == application)
        return last->font;
    QFont f = application;
    f.setPointSizeF(std::max(style.size, 0.1) * 72.0 / dpi);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 100, 900)));
    last = Made{application, dpi, style.size, style.weight, f};
    return f;
}

OverlayText::OverlayText(const QString& text, const Style& style, const QPainter& painter)
    : OverlayText(text, style, painter.device())
{
}

OverlayText::OverlayText(const QString& text, const Style& style, const QPaintDevice* device)
    : m_style(style), m_font(font(style, device))
{
    const QFontMetricsF fm(m_font, device);
    const double natural = fm.ascent() + fm.descent();
    const double lineBox = style.lineHeight > 0 ? style.lineHeight * style.size : fm.height();
    // A taller line box shares its extra room above and below the glyphs in their own ratio.
    const double ascent = style.lineHeight > 0 && natural > 0 ? fm.ascent() * lineBox / natural : fm.ascent();

    QList<QPair<QString, double>> lines; // text and natural width
    const bool oneParagraph = !text.contains(QLatin1Char('\n'));
    double advance = 0;
    if (oneParagraph) {
        // The one line is shaped once: measured here, drawn from the same layout.
        m_layout = std::make_shared<QTextLayout>(text, m_font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_layout->setTextOption(option);
        m_layout->setCacheEnabled(true); // keeps the glyphs shaped for measuring until drawn
        m_layout->beginLayout();
        QTextLine line = m_layout->createLine();
        m_layout->endLayout();
        advance = line.isValid() ? line.horizontalAdvance() : 0;
    }
    if (oneParagraph && advance <= style.maxWidth) {
        lines.append({text, advance});
    } else if (oneParagraph && std::isfinite(style.maxWidth)) {
        // Wrapped from the glyphs shaped above; each line drawn from the layout.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine())
            line.setLineWidth(std::max(style.maxWidth, 0.0));
        m_layout->endLayout();
        for (int i = 0; i < m_layout->lineCount(); ++i) {
            const QTextLine line = m_layout->lineAt(i);
            if (line.textLength() > 0 && text.at(line.textStart()).isSpace()) {
                lines.clear();
                break;
            }
            lines.append({text.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
        }
    }
    if (lines.isEmpty()) {
        m_layout.reset();
        const double wrapWidth = std::isfinite(style.maxWidth) ? std::max(style.maxWidth, 0.0) : 1e9;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, m_font, device);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            bool any = false;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(wrapWidth);
                lines.append({paragraph.mid(line.textStart(), line.textLength()).trimmed(), 0});
                lines.last().second = fm.horizontalAdvance(lines.last().first);
                any = true;
            }
            layout.endLayout();
            if (!any)
                lines.append({QString(), 0});
        }
    }

    double width = 0;
    for (const auto& l : lines)
        width = std::max(width, l.second);
    if (std::isfinite(style.maxWidth))
        width = std::min(width, std::max(style.maxWidth, 0.0));
    double y = 0;
    for (const auto& l : lines) {
        const double x = style.centred ? (width - l.second) / 2 : 0;
        m_lines.append({l.first, QPointF(x, y + ascent)});
        y += lineBox;
    }
    m_size = QSizeF(width, y);
}

namespace {

// What a laid-out text depends on (its colour does not).
struct OverlayTextKey {
    QString text;
    QFont font; // holds the size for the device's resolution and the application's font
    int dpi = 0;
    double maxWidth = 0;
    double lineHeight = 0;
    double size = 0;
    bool centred = false;

    bool operator==(const OverlayTextKey& o) const
    {
        return text == o.text && size == o.size && maxWidth == o.maxWidth && lineHeight == o.lineHeight &&
               centred == o.centred && dpi == o.dpi && font == o.font;
    }
};

size_t qHash(const OverlayTextKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.size, key.maxWidth, key.dpi, key.font.weight());
}

} // namespace

OverlayText OverlayText::laidOut(const QString& text, const Style& style, const QPainter& painter)
{
    return laidOut(text, style, painter.device());
}

OverlayText OverlayText::laidOut(const QString& text, const Style& style, const QPaintDevice* device)
{
    // Per thread: an export may paint on a worker while the view paints.
    thread_local QHash<OverlayTextKey, OverlayText> kept;
    OverlayTextKey key{text,           font(style, device), device ? device->logicalDpiY() : 0,
                       style.maxWidth, style.lineHeight,    style.size,
                       style.centred};
    if (const auto it = kept.constFind(key); it != kept.constEnd()) {
        // The colour is only drawn, not laid out.
        OverlayText found = *it;
        found.m_style.color = style.color;
        return found;
    }
    if (kept.size() >= 4096)
        kept.clear();
    OverlayText made(text, style, device);
    kept.insert(std::move(key), made);
    return made;
}

QSizeF OverlayText::sizeBound(const QString& text, const Style& style)
{
    // No glyph of a label font is wider than its size; a wrapped line may leave up to a word of
    // room, so every wrapped paragraph gets one line more than its width needs.
    const double size = std::max(style.size, 0.1);
    const double lineBox = style.lineHeight > 0 ? style.lineHeight * size : 1.4 * size;
    const bool wraps = std::isfinite(style.maxWidth) && style.maxWidth > 0;
    double width = 0;
    double lines = 0;
    for (const QStringView paragraph : QStringView(text).split(QLatin1Char('\n'))) {
        const double natural = double(paragraph.size()) * size;
        if (wraps && natural > style.maxWidth) {
            width = style.maxWidth;
            lines += std::ceil(natural / style.maxWidth) + 1;
        } else {
            width = std::max(width, natural);
            lines += 1;
        }
    }
    return {width, lines * lineBox};
}

double OverlayText::devicePixels(const QPainter& painter)
{
    const QTransform t = painter.combinedTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return std::sqrt(std::abs(t.determinant())) * ratio;
}

void OverlayText::draw(QPainter& painter, const QPointF& topLeft) const
{
    // Setting a font resolves it anew; texts of one look are often drawn one after the other.
    if (painter.font() != m_font)
        painter.setFont(m_font);
    painter.setPen(m_style.color);
    if (m_layout && m_lines.size() == 1) {
        const QTextLine line = m_layout->lineAt(0);
        m_layout->draw(&painter, topLeft + m_lines[0].baseline - QPointF(0, line.ascent()));
        return;
    }
    if (m_layout && m_layout->lineCount() == m_lines.size()) {
        for (int i = 0; i < m_lines.size(); ++i) {
            const QTextLine line = m_layout->lineAt(i);
            line.draw(&painter, topLeft + m_lines[i].baseline - line.position() - QPointF(0, line.ascent()));
        }
        return;
    }
    for (const Line& line : m_lines)
        painter.drawText(topLeft + line.baseline, line.text);
}
