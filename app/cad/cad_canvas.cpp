#include "cad/cad_canvas.h"

#include "cad/painting/cad_tiled_painter.h"
#include "core/cad/cad_viewer_state.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

CadCanvas::CadCanvas(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_tiles(std::make_unique<CadTiledPainter>())
{
    setObjectName(QStringLiteral("cad.canvas"));
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_tiles.get(), &CadTiledPainter::tilesArrived, this, qOverload<>(&QWidget::update));
}

CadCanvas::~CadCanvas() = default;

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

void CadCanvas::fit()
{
    m_stale = false;
    const CadScene* scene = m_state->scene();
    if (!scene || width() <= 0 || height() <= 0)
        return;
    // Along the tighter axis the extent fills the canvas less 20 pixels on each side.
    const double scale =
        std::min((width() - 40) / (scene->maxX() - scene->minX()), (height() - 40) / (scene->maxY() - scene->minY()));
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    m_scale = scale;
    const double cx = (scene->minX() + scene->maxX()) / 2, cy = (scene->minY() + scene->maxY()) / 2;
    m_offset = QPointF(width() / 2.0 - cx * scale, height() / 2.0 + cy * scale);
    m_state->fitDone();
}

void CadCanvas::paintEvent(QPaintEvent*)
{
    if (m_stale)
        fit();
    CadPaintInput input;
    input.scene = m_state->scene();
    input.scale = m_scale;
    input.offset = m_offset;
    input.dark = m_state->dark();
    input.background = input.dark ? CadPaintInput::darkBackground : CadPaintInput::lightBackground;
    input.tool = m_state->tool();
    input.metersPerUnit = m_state->metersPerUnit().value_or(1);
    input.markups = m_state->markups();
    input.markupColor = m_state->markupColor();
    QPainter painter(this);
    m_tiles->paint(painter, input, size(), devicePixelRatioF());
}
