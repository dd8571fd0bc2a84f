#include "cad/cad_canvas.h"

#include "core/cad/cad_viewer_state.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Line colours as the background lets them be seen: white ink turns black on white and black
// ink white on the dark background.
QColor cadInk(quint32 rgb, bool dark)
{
    const QColor color = QColor::fromRgb(rgb & 0xFFFFFFu);
    const int lightness = color.lightness();
    if (!dark && lightness > 235)
        return Qt::black;
    if (dark && lightness < 20)
        return Qt::white;
    return color;
}

} // namespace

CadCanvas::CadCanvas(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("cad.canvas"));
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CadCanvas::invalidate()
{
    m_stale = true;
    update();
}

void CadCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_stale = true;
}

void CadCanvas::paintEvent(QPaintEvent*)
{
    if (m_stale || m_picture.size() != size() * devicePixelRatioF())
        render();
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

void CadCanvas::render()
{
    m_stale = false;
    const qreal ratio = devicePixelRatioF();
    m_picture = QImage(size() * ratio, QImage::Format_RGB32);
    m_picture.setDevicePixelRatio(ratio);
    const bool dark = m_state->dark();
    m_picture.fill(dark ? QColor::fromRgba(darkBackground) : QColor(Qt::white));
    const CadScene* scene = m_state->scene();
    if (!scene || width() < 2 || height() < 2)
        return;
    // The whole drawing with a margin, y up on the drawing and down on the screen.
    const double margin = 16;
    const double w = std::max(scene->maxX() - scene->minX(), 1e-9);
    const double h = std::max(scene->maxY() - scene->minY(), 1e-9);
    const double scale = std::min((width() - 2 * margin) / w, (height() - 2 * margin) / h);
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    // The bounds are in scene coordinates, as the segments are.
    const double ox = (width() - w * scale) / 2 - scene->minX() * scale;
    const double oy = (height() + h * scale) / 2 + scene->minY() * scale;
    QPainter painter(&m_picture);
    const std::vector<CadLayer>& layers = scene->layers();
    std::vector<QLineF> lines;
    for (const CadBatch& batch : scene->batches()) {
        if (!batch.segments || batch.layer < 0 || size_t(batch.layer) >= layers.size() ||
            !layers[size_t(batch.layer)].visible)
            continue;
        painter.setPen(QPen(cadInk(batch.color, dark), 0));
        const std::vector<float>& seg = *batch.segments;
        lines.clear();
        lines.reserve(std::min<size_t>(seg.size() / 4, 1 << 16));
        for (size_t i = 0; i + 3 < seg.size(); i += 4) {
            lines.emplace_back(ox + seg[i] * scale, oy - seg[i + 1] * scale, ox + seg[i + 2] * scale,
                               oy - seg[i + 3] * scale);
            if (lines.size() == (1 << 16)) {
                painter.drawLines(lines.data(), int(lines.size()));
                lines.clear();
            }
        }
        if (!lines.empty())
            painter.drawLines(lines.data(), int(lines.size()));
    }
    m_state->fitDone();
}
