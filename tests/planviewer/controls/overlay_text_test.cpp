/*
 * Compares labels drawn by OverlayText, pixel by pixel, with references drawn straight through Qt.
 * Wrapped labels are checked against their lines written one at a time, and one-line labels
 * against QTextLayout's own draw under many scales and offsets. Both sides take their font from
 * OverlayText::font and use the same render hints, colour and image format, so a difference can
 * come only from layout, position or the way the glyphs are drawn.
 */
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
    // The image is passed as the paint device so that font, metrics and layout all work at its
    // resolution.
    const QFont font = OverlayText::font(style, &image);
    const QFontMetricsF fm(font, &image);
    QTextLayout layout(text, font, &image);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QPair<QString, double>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's text range is read, since it decides where the
        // line breaks.
        line.setLineWidth(style.maxWidth);
        // A line broken at a space keeps that space in its range. Trimming before measuring keeps
        // it from shifting a centred line to the left.
        const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        lines.append({part, fm.horizontalAdvance(part)});
    }
    layout.endLayout();
    double width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.second);
    // Lines are centred within the widest one, not within maxWidth: with a widest line of 50, a
    // line of 30 starts 10 further right.
    width = std::min(width, style.maxWidth);
    painter.setFont(font);
    painter.setPen(style.color);
    // drawText() takes the baseline, so the ascent is added to put the top of the first line at
    // 10, where the test draws its label.
    double y = 10 + fm.ascent();
    for (const auto& [part, advance] : lines) {
        painter.drawText(QPointF(10 + (style.centred ? (width - advance) / 2 : 0), y), part);
        // Lines follow each other by height() without leading, the same step the test expects of
        // the label's total height.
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
    // The digits offer no word boundary, so the first case has to break inside the word; the
    // others can also break at spaces.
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
            // The scope ends the painter before the image is compared.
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

// A one-line label draws the pixels its layout's own draw gives, however the painter scales and
// moves it: on the device's grid, between pixels, on scaled devices and left of the origin.
TEST(OverlayTextTest, ALineDrawsThePixelsOfItsLayoutUnderEveryScaleAndOffset)
{
    const QList<QString> texts{QStringLiteral("7"), QStringLiteral("123456789"), QStringLiteral("Raum 1.12 Flur")};
    const QList<double> ratios{1, 1.25, 1.5, 2, 3};
    const QList<double> scales{1, 0.5, 1.7};
    // The third offset lies 1/64 above 4 in x and 1/64 below it in y, to catch rounding close to a
    // whole pixel.
    const QList<QPointF> offsets{{10, 10}, {10.3, 7.77}, {4.015625, 3.984375}, {-3.4, 5.1}, {0.49, -0.51}};
    int compared = 0;
    for (const double ratio : ratios) {
        for (const double scale : scales) {
            for (const QPointF& offset : offsets) {
                for (const QString& text : texts) {
                    SCOPED_TRACE(QStringLiteral("%1 ratio %2 scale %3 at %4,%5")
                                     .arg(text)
                                     .arg(ratio)
                                     .arg(scale)
                                     .arg(offset.x())
                                     .arg(offset.y())
                                     .toStdString());
                    OverlayText::Style style;
                    style.color = QColor(0x1f, 0x6f, 0xb2);
                    style.size = 8.5;
                    style.weight = 700;
                    const auto canvas = [&] {
                        // The pixel size grows with the ratio while the logical size stays 240 by
                        // 60: at 1.25 the image has 300 by 75 pixels.
                        QImage image(QSize(240, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::white);
                        return image;
                    };
                    QImage drawn = canvas();
                    QImage reference = canvas();
                    {
                        QPainter painter(&drawn);
                        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                        painter.scale(scale, scale);
                        // The label is built after the painter is scaled, so it sees the transform
                        // it will be drawn under.
                        const OverlayText label(text, style, painter);
                        label.draw(painter, offset);
                        // The same label is drawn again 20 units lower, which shows that a first
                        // draw leaves it fit for another position.
                        label.draw(painter, offset + QPointF(0, 20));
                    }
                    {
                        QPainter painter(&reference);
                        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                        painter.scale(scale, scale);
                        const QFont font = OverlayText::font(style, &reference);
                        painter.setFont(font);
                        painter.setPen(style.color);
                        QTextLayout layout(text, font, &reference);
                        QTextOption option;
                        option.setWrapMode(QTextOption::NoWrap);
                        layout.setTextOption(option);
                        layout.beginLayout();
                        // With wrapping off and no line width set, this one line takes the whole
                        // text.
                        layout.createLine();
                        layout.endLayout();
                        // Unlike drawText(), the layout is placed by its top left corner, so the
                        // offset is used without an ascent.
                        layout.draw(&painter, offset);
                        layout.draw(&painter, offset + QPointF(0, 20));
                    }
                    EXPECT_EQ(drawn, reference);
                    ++compared;
                }
            }
        }
    }
    // Guards against a loop that silently runs short: 5 ratios, 3 scales, 5 offsets and 3 texts
    // make 225 comparisons.
    EXPECT_EQ(compared, 5 * 3 * 5 * 3);
}
