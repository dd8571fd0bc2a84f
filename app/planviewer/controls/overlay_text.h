#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <limits>
#include <memory>

class QPainter;
class QPaintDevice;
class QTextLayout;

// A text of the plan overlays laid out once for drawing. Sizes are canvas units on any device
// (screen, image, PDF), so the font is sized from the device's resolution.
class OverlayText {
public:
    struct Style {
        QColor color;
        double size = 13;
        int weight = 400;      // 100..900
        double lineHeight = 0; // multiple of size per line; 0 keeps the font's own line height
        double maxWidth = std::numeric_limits<double>::infinity();
        bool centred = false; // lines centred in the block instead of left aligned
    };

    OverlayText(const QString& text, const Style& style, const QPainter& painter);
    // For the device's resolution, before a painter is begun on it.
    OverlayText(const QString& text, const Style& style, const QPaintDevice* device);

    // The same, kept across paints on the calling thread: a label shown in many tiles and frames
    // is laid out once for its text, style, font and the device's resolution.
    static OverlayText laidOut(const QString& text, const Style& style, const QPainter& painter);
    static OverlayText laidOut(const QString& text, const Style& style, const QPaintDevice* device);

    QSizeF size() const { return m_size; }
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }

    void draw(QPainter& painter, const QPointF& topLeft) const;

    // The font of the style for the device.
    static QFont font(const Style& style, const QPaintDevice* device);

    // A size the laid-out text does not exceed, from its characters alone: no font is needed, so
    // a layer's index can be built from thousands of labels at once.
    static QSizeF sizeBound(const QString& text, const Style& style);
    // Device pixels per canvas unit of the painter.
    static double devicePixels(const QPainter& painter);
    // Font sizes in device pixels below which a label cannot be read (a cap height under 4 px);
    // the view leaves such labels out.
    static constexpr double readablePixels = 6;

private:
    struct Line {
        QString text;
        QPointF baseline; // relative to the block's top-left
    };

    Style m_style;
    QFont m_font;
    QList<Line> m_lines;
    QSizeF m_size;
    std::shared_ptr<QTextLayout> m_layout; // a single line, shaped once for measuring and drawing
};
