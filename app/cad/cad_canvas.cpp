/*
 * Turns Qt's widget events into calls on the shared viewer state and paints what that state holds.
 * Input goes to the state, whose change signal comes back here as flags and leads to a new cursor
 * or a repaint. Painting copies the state into one input record and passes it to the tiled
 * painter, which also asks for a repaint when tiles arrive. The widget itself keeps just the
 * progress of a mouse gesture and the card laid over its lower left corner.
 */
#include "cad/cad_canvas.h"

#include "cad/painting/cad_tiled_painter.h"
#include "core/cad/cad_viewer_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

CadCanvas::CadCanvas(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_tiles(std::make_unique<CadTiledPainter>())
{
    setObjectName(QStringLiteral("cad.canvas"));
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt no longer clears the area before painting, so the painter has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves just while a button is held, and hoverAt would not be
    // called.
    setMouseTracking(true);
    setCursor(cursorFor(m_state->tool()));
    connect(m_tiles.get(), &CadTiledPainter::tilesArrived, this, qOverload<>(&QWidget::update));
    connect(m_state.get(), &CadViewerState::changed, this, &CadCanvas::changed);
}

// Defined here, where CadTiledPainter is a complete type; the header just declares it, and the
// unique_ptr needs the full type to delete it.
CadCanvas::~CadCanvas() = default;

double CadCanvas::scale() const
{
    return m_state->scale();
}

QPointF CadCanvas::offset() const
{
    return m_state->offset();
}

Qt::CursorShape CadCanvas::cursorFor(CadTool tool)
{
    if (tool == CadTool::pan)
        return Qt::ClosedHandCursor;
    if (tool == CadTool::select || tool == CadTool::mkSelect)
        return Qt::ArrowCursor;
    return Qt::CrossCursor;
}

void CadCanvas::invalidate()
{
    update();
}

void CadCanvas::changed(unsigned flags)
{
    // Typing in the layer filter changes nothing drawn.
    if (flags == CadViewerChange::filter)
        return;
    if (flags & CadViewerChange::tool)
        setCursor(cursorFor(m_state->tool()));
    // Pointer and tool input change only the live layer; the tiles stay as they are.
    update();
}

// Takes the card into this widget as a child, which places it in canvas coordinates. Null merely
// ends the placing.
void CadCanvas::setMeasureCard(QWidget* card)
{
    m_card = card;
    if (card) {
        card->setParent(this);
        card->show();
        placeCard();
    }
}

void CadCanvas::cardChanged()
{
    placeCard();
}

void CadCanvas::placeCard()
{
    // The guarded pointer also turns null when the card is destroyed elsewhere.
    if (!m_card)
        return;
    // At most the card's own width and what the canvas leaves; wrapped lines then grow its height.
    const int width =
        std::max(0, std::min({m_card->maximumWidth(), m_card->sizeHint().width(), this->width() - 2 * cardInset}));
    const int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    m_card->setGeometry(cardInset, this->height() - cardInset - height, width, height);
}

void CadCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The state learns the new size before the card is placed.
    m_state->layoutCanvas(size());
    placeCard();
}

void CadCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void CadCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_dragging = false;
    // Both points start at the press: one measures the click tolerance, the other is the base of
    // the next pan step.
    m_pressAt = m_lastAt = event->position();
    event->accept();
}

void CadCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (!m_pressed) {
        // Moves with another button held are not passed on as hovering.
        if (event->buttons() == Qt::NoButton)
            m_state->hoverAt(at);
        return;
    }
    if (!m_dragging) {
        // A shaky click stays a click.
        if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // The pan begins at the press, not where the tolerance was passed. With a drag distance of
        // 10, a press at (100, 100) and a move to (112, 100) start the pan at (100, 100) and send
        // a first step of (12, 0), so the travel within the tolerance is not lost.
        m_state->panStart(m_pressAt, event->modifiers());
    }
    m_state->panUpdate(at, at - m_lastAt);
    m_lastAt = at;
    event->accept();
}

void CadCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        m_state->panEnd(event->modifiers());
    } else if (!std::exchange(m_afterDouble, false)) {
        m_state->tap(event->position(), event->modifiers());
    }
    event->accept();
}

// Qt sends press, release, double click, release. The first release has already reached the state
// as a tap, so a plain double click arrives there as tap, then doubleTap.
void CadCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double click: its release follows.
    m_pressed = true;
    m_dragging = false;
    m_afterDouble = true;
    m_pressAt = m_lastAt = event->position();
    m_state->doubleTap(event->position());
    event->accept();
}

void CadCanvas::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // Touchpads mark a gesture's begin and end with events that do not move.
    if (angle.isNull() && event->pixelDelta().isNull()) {
        event->accept();
        return;
    }
    // Qt counts the wheel away from the user as positive.
    m_state->wheel(event->position(), -angle.y());
    event->accept();
}

void CadCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_state->leaveCanvas();
}

// Keys the state does not use go to the base class, which lets the parent widgets have them.
void CadCanvas::keyPressEvent(QKeyEvent* event)
{
    if (m_state->onKey(event->key(), event->modifiers(), true))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void CadCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_state->onKey(event->key(), event->modifiers(), false))
        QWidget::keyReleaseEvent(event);
}

void CadCanvas::paintEvent(QPaintEvent*)
{
    // Read through a const reference, as painting must not change the state and so trigger another
    // repaint.
    const CadViewerState& s = *m_state;
    CadPaintInput input;
    input.scene = s.scene();
    input.scale = s.scale();
    input.offset = s.offset();
    input.dark = s.dark();
    input.background = input.dark ? CadPaintInput::darkBackground : CadPaintInput::lightBackground;
    input.points = s.points();
    input.hover = s.hover();
    input.snapped = s.snapped();
    input.tool = s.tool();
    // Without a known scale one drawing unit counts as one metre.
    input.metersPerUnit = s.metersPerUnit().value_or(1);
    input.selectionSegments = s.selectionSegments();
    input.selectedTexts = s.selectedTexts();
    input.moveOffset = s.moveOffset();
    input.markups = s.markups();
    input.selectedMarkupId = s.selectedMarkupId();
    input.markupColor = s.markupColor();
    input.penPoints = s.penPoints();
    // The box needs both corners. A drag up or to the left gives them in reverse order: (50, 40)
    // to (10, 90) normalizes to left 10, top 40, width 40, height 50.
    if (s.boxStart() && s.boxEnd())
        input.box = QRectF(*s.boxStart(), *s.boxEnd()).normalized();
    QPainter painter(this);
    // The device pixel ratio goes along with the logical size, so the painter can work at the
    // screen's real resolution.
    m_tiles->paint(painter, input, size(), devicePixelRatioF());
}
