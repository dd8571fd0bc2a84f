/*
 * Turns the application's key events into actions of a plan viewer page, wherever the focus is. An
 * application-wide filter picks the events meant for its page and passes them to
 * handleGlobalKeyEvent(), which holds back keys typed into text fields or answering a modal
 * dialog, and then to handleKeyEvent(), which acts. Before a key press Qt may ask with
 * ShortcutOverride whether someone wants the key; claims() answers that without acting, so its
 * conditions have to follow those of handleKeyEvent(). A true result ends the event's delivery.
 */
#include "planviewer/page/plan_viewer_page.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cmath>

namespace {

// The text is compared too, so an event that types a blank under another key code also counts.
bool isSpace(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space || event->text() == QLatin1String(" ");
}

bool withCtrl(const QKeyEvent* event)
{
    return event->modifiers().testFlag(Qt::ControlModifier);
}

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool isPolygonTool(PlanTool tool)
{
    return tool == PlanTool::area || tool == PlanTool::perimeter || tool == PlanTool::polyline;
}

// Line edits and spin boxes count even when read-only; text edits count only while writable, and
// combo boxes only while editable.
bool isEditableText(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool focusInTextField()
{
    // Walks up the parents, so focus on an inner child of an editor counts as focus in the editor.
    for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (isEditableText(widget))
            return true;
    return false;
}

// Whether a key belongs to the page: always, unless it was typed in a window (or a dialog over
// one) that shows another plan viewer page, so two open viewers do not both act on one key.
bool keyIsFor(const PlanViewerPage& page, QObject* receiver)
{
    // The focused widget tells best where the key was typed; the active window and then the
    // receiver stand in when there is none. Without any widget the page takes the key.
    const QWidget* from = QApplication::focusWidget();
    if (!from)
        from = QApplication::activeWindow();
    if (!from)
        from = qobject_cast<const QWidget*>(receiver);
    if (!from)
        return true;
    const QWidget* own = page.window();
    bool otherPage = false;
    // Goes from a window to the window of its parent, so a dialog opened over the page's own
    // window leads back to it and its keys still belong to the page.
    for (const QWidget* window = from->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window == own)
            return true;
        // Only remembered here, not decided, because the page's own window may still follow
        // further up the chain.
        otherPage =
            otherPage || qobject_cast<const PlanViewerPage*>(window) || window->findChild<const PlanViewerPage*>();
    }
    return !otherPage;
}

// Listens to every key of the application on the page's behalf. A key the page does not handle
// travels on to its receiver, and Qt shows it to this filter again for every parent it is passed
// to; the filter looks at each key event only once.
class PlanKeyFilter : public QObject {
public:
    explicit PlanKeyFilter(PlanViewerPage& page) : m_page(page) { qApp->installEventFilter(this); }
    ~PlanKeyFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        if (!m_page.isVisible() || !keyIsFor(m_page, watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // Keys of the plan win over shortcuts of menus and buttons; the key press follows.
            if (focusInTextField() || !claims(key))
                return false;
            event->accept();
            return true;
        }
        // Returning false lets the event travel on to the parent without the page acting on it a
        // second time.
        if (isRepeatDelivery(key))
            return false;
        return m_page.handleGlobalKeyEvent(key);
    }

private:
    bool isRepeatDelivery(const QKeyEvent* key)
    {
        // The address alone would not do, as a later event can be created at the same place; type,
        // key, time stamp and repeat flag tell the two apart. The stored pointer is compared but
        // never followed.
        const Seen seen{key, key->type(), key->key(), key->timestamp(), key->isAutoRepeat()};
        if (seen == m_last)
            return true;
        m_last = seen;
        return false;
    }

    // The key presses the page acts on; mirrors handleKeyEvent without changing anything.
    bool claims(const QKeyEvent* key) const
    {
        const PlanViewerPageState& state = m_page.state();
        if (isSpace(key))
            return true;
        const bool ctrl = withCtrl(key);
        switch (key->key()) {
        case Qt::Key_F:
        case Qt::Key_Z:
        case Qt::Key_Y:
            return ctrl;
        // With nothing selected there is nothing to duplicate, so the shortcut stays free for
        // others.
        case Qt::Key_D:
            return ctrl && (state.selectedMarkupId || state.selectedMeasurementId);
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            return m_page.pdfController().isReady();
        case Qt::Key_F8:
        case Qt::Key_Delete:
        case Qt::Key_Escape:
            return true;
        // Claimed only while there is a point to take back: in a polygon, in a room contour being
        // traced or in an angle.
        case Qt::Key_Backspace:
            return !state.polygonPoints.isEmpty() || (state.roomTracing && !state.tracePoints.isEmpty()) ||
                   !state.anglePoints.isEmpty();
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return state.roomTracing || isPolygonTool(state.tool);
        default:
            return false;
        }
    }

    struct Seen {
        const QKeyEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        bool operator==(const Seen&) const = default;
    };

    PlanViewerPage& m_page;
    Seen m_last;
};

} // namespace

void PlanViewerPage::installKeys()
{
    // One filter per page; a second one would have its own m_last and let the page act twice on
    // each key.
    if (!m_keyFilter)
        m_keyFilter = new PlanKeyFilter(*this);
}

// The filter's entry to the page. False leaves the key to its normal receiver, as for a closed
// page or while the user types in a text field.
bool PlanViewerPage::handleGlobalKeyEvent(QKeyEvent* event)
{
    if (m_closed || focusInTextField())
        return false;
    // A modal dialog keeps the keys that answer it: Esc cancels, Enter confirms, Space presses the focused button.
    if (QApplication::activeModalWidget()) {
        const int key = event->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || isSpace(event))
            return false;
    }
    return handleKeyEvent(event);
}

bool PlanViewerPage::handleKeyEvent(QKeyEvent* event)
{
    // Repeats from a held key count neither as press nor as release, so holding Ctrl+Z undoes one
    // step and holding Space keeps panning.
    const bool keyDown = event->type() == QEvent::KeyPress && !event->isAutoRepeat();
    const bool keyUp = event->type() == QEvent::KeyRelease && !event->isAutoRepeat();

    if (isSpace(event)) {
        // Space held down lends the hand tool. The spacePanning check keeps a second press from
        // storing the hand itself as the tool to return to.
        if (keyDown && !m_state.spacePanning) {
            m_state.toolBeforePan = m_state.tool;
            m_state.tool = PlanTool::hand;
            m_state.spacePanning = true;
            refresh();
            return true;
        }
        // The release matters only if the press started the panning; it brings back the stored
        // tool and forgets it.
        if (keyUp && m_state.spacePanning) {
            m_state.spacePanning = false;
            if (m_state.toolBeforePan)
                m_state.tool = *m_state.toolBeforePan;
            m_state.toolBeforePan.reset();
            refresh();
            return true;
        }
    }
    // Space is the one key whose release has a meaning; everything below acts on the first press.
    if (!keyDown)
        return false;

    const bool ctrl = withCtrl(event);
    const int key = event->key();
    if (ctrl && key == Qt::Key_F) {
        openTextSearch();
        return true;
    }
    if ((key == Qt::Key_PageDown || key == Qt::Key_PageUp) && m_pdfController.isReady()) {
        // Pages count from 1, and an unknown current page is taken as 1. From page 3, Page Down
        // asks for 4 and Page Up for 2.
        const int current = m_pdfController.currentPageNumber().value_or(1);
        goToPlanPage(key == Qt::Key_PageDown ? current + 1 : current - 1);
        return true;
    }
    if (ctrl && key == Qt::Key_Z) {
        undo();
        return true;
    }
    if (ctrl && key == Qt::Key_Y) {
        redo();
        return true;
    }
    // A selected markup goes before a selected measurement. With neither, the key is passed on.
    if (ctrl && key == Qt::Key_D) {
        if (selectedMediaMarkup()) {
            duplicateSelectedMarkup();
            return true;
        }
        if (selectedMeasurement()) {
            duplicateSelectedMeasurement();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_F8) {
        togglePrecisionZoom();
        return true;
    }
    if (key == Qt::Key_Backspace)
        return undoLastPolygonPoint();
    // The most specific selection goes first: an opening before its room, and a contour vertex,
    // while the contour is edited, before the whole room. Otherwise Delete on an opening would
    // remove the room around it. The key is taken even when nothing is selected.
    if (key == Qt::Key_Delete) {
        if (m_state.selectedOpeningId)
            deleteSelectedOpening();
        else if (m_state.roomBoundaryEdit && m_state.selectedVertexIndex)
            deleteSelectedRoomVertex();
        else if (m_state.selectedRoomId)
            deleteSelectedRoom();
        else if (!m_state.selectedMarkupId)
            deleteSelectedMeasurement();
        else
            deleteSelectedMedia();
        return true;
    }
    // Works in two stages: in focus mode the first Esc only leaves that mode and keeps selection
    // and drawing; the next one clears them.
    if (key == Qt::Key_Escape) {
        if (m_state.document.planFocusMode) {
            exitPlanFocusMode();
            return true;
        }
        // Selections, half-drawn shapes, modes and drags are dropped together, so no drag or
        // vertex index outlives the room or markup it belongs to. One refresh() at the end shows
        // the result.
        clearInProgressMeasurement();
        m_state.selectedMeasurementId.reset();
        m_state.selectedMarkupId.reset();
        m_state.selectedObjectId.reset();
        m_state.selectedRoomId.reset();
        m_state.selectedOpeningId.reset();
        m_state.selectedOpeningRoomId.reset();
        m_state.markupKind.reset();
        m_state.markupStart.reset();
        m_state.markupEnd.reset();
        m_state.pendingObjectType.reset();
        m_state.roomTracing = false;
        m_state.roomAutoDetect = false;
        m_state.tracePoints.clear();
        m_state.retraceRoomId.reset();
        m_state.roomBoundaryEdit = false;
        m_state.vertexInsertMode = false;
        m_state.stampMoveMode = false;
        m_state.stampDragging = false;
        m_state.draggedVertexIndex.reset();
        m_state.selectedVertexIndex.reset();
        m_state.draggedStampRoomId.reset();
        m_state.stampDragLast.reset();
        m_state.stampDragOrigin.reset();
        refresh();
        return true;
    }
    // Tracing a room goes before a polygon tool. The key counts as taken even if the finishing
    // method returns early because points are missing.
    if (isEnter(event)) {
        if (m_state.roomTracing) {
            finishRoomCapture();
            return true;
        }
        if (isPolygonTool(m_state.tool)) {
            finishPolygonMeasurement();
            return true;
        }
    }
    return false;
}

// Switches between a close-up and the view before it. The first call stores zoom and centre and
// moves in; the second moves back and clears what was stored.
void PlanViewerPage::togglePrecisionZoom()
{
    PdfViewerController& viewer = m_pdfController;
    if (m_state.precisionZoomActive) {
        // Copied first, because the fields are reset before the copies are used.
        const std::optional<double> zoom = m_state.zoomBeforePrecision;
        const std::optional<QPointF> center = m_state.centerBeforePrecision;
        m_state.precisionZoomActive = false;
        m_state.zoomBeforePrecision.reset();
        m_state.centerBeforePrecision.reset();
        if (zoom) {
            // Without a stored centre the zoom goes back around the present one; with neither, the
            // view stays as it is.
            if (const std::optional<QPointF> target = center ? center : viewer.centerPosition())
                viewer.showPoint(*target, *zoom, 140);
        }
        refresh();
        return;
    }
    if (!viewer.isReady())
        return;
    const double zoom = viewer.zoom();
    const std::optional<QPointF> center = viewer.centerPosition();
    // Zooms in to at least 350 % and never out: 1.2 becomes 3.5, while 5.0 stays 5.0.
    const double target = zoom < 3.5 ? 3.5 : zoom;
    // The spot under the pointer is brought to the view centre. A pointer outside the layout gives
    // none, and the present centre is used instead.
    const std::optional<QPointF> underPointer =
        m_state.lastPointerPosition ? viewer.globalToDocument(*m_state.lastPointerPosition) : std::nullopt;
    const std::optional<QPointF> zoomCenter = underPointer ? underPointer : center;
    m_state.precisionZoomActive = true;
    m_state.zoomBeforePrecision = zoom;
    m_state.centerBeforePrecision = center;
    if (zoomCenter)
        viewer.showPoint(*zoomCenter, target, 140);
    refresh();
    hideSnack();
    showSnack(QStringLiteral("F8 Präzisionszoom · %1 % · Fang aktiv").arg(std::lround(target * 100)), 900);
}
