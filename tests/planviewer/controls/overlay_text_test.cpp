#include "planviewer/controls/overlay_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// A wrapped label as each of its lines written as a text of its own: the lines the toolkit breaks the
// text into, trimmed, each centred or left-aligned on its line box.
QImage referenceLabel(const QString& text, const OverlayText::Style& style, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QFont font = OverlayText::font(style, &image);
    const QFontMetricsF fm(font, &image);
    QTextLayout layout(text, font, &image);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QPair<QString, double>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(style.maxWidth);
        const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        lines.append({part, fm.horizontalAdvance(part)});
    }
    layout.endLayout();
    double width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.second);
    width = std::min(width, style.maxWidth);
    painter.setFont(font);
    painter.setPen(style.color);
    double y = 10 + fm.ascent();
    for (const auto& [part, advance] : lines) {
        painter.drawText(QPointF(10 + (style.centred ? (width - advance) / 2 : 0), y), part);
        y += fm.height();
    }
    return image;
}

} // namespace

TEST(OverlayTextTest, AWrappedLabelDrawsTheSamePixelsAsItsLinesWrittenOneByOne)
{
    struct Case {
        QString text;
        double maxWidth;
        bool centred;
        int lines;
    };
    const QList<Case> cases{
        {QStringLiteral("1234567"), 13, true, 4},
        {QStringLiteral("Raum 1.12 Flur Nord"), 40, false, 4},
        {QStringLiteral("Wandfläche gesamt 24,5 m²"), 60, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        OverlayText::Style style;
        style.color = Qt::black;
        style.size = 8.5;
        style.weight = 900;
        style.maxWidth = c.maxWidth;
        style.centred = c.centred;
        QImage drawn(120, 80, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            const OverlayText label(c.text, style, painter);
            EXPECT_LE(label.width(), c.maxWidth);
            EXPECT_NEAR(label.height(), c.lines * QFontMetricsF(OverlayText::font(style, &drawn), &drawn).height(),
                        1e-6);
            label.draw(painter, QPointF(10, 10));
        }
        EXPECT_EQ(drawn, referenceLabel(c.text, style, drawn.size()));
    }
}
