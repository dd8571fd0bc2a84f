/*
 * Creates, selects, reviews and edits the markups of the active plan. New records take the current
 * style fields and go through the undoable add. Duplicating, deleting and reviewing write their
 * own undo and redo pairs, which hold the plan's list and look the record up by id, because
 * positions and pointers change between steps. Methods that open a dialog or wait check the
 * session again before they go on. The frame of the selected markup is computed in view
 * coordinates and feeds the hit tests that come before a drag.
 */
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/markups/plan_markup_controller.h"

#include "core/plan/markup_review.h"
#include "core/plan/markup_service.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/plan_labels.h"
#include "core/util/zarn_clock.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/markups/plan_capture.h"

#include <QLineF>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <limits>

using PlanInput::findById;
using SessionOps::indexOfId;
using SessionOps::insertClamped;
using SessionOps::newId;
using SessionOps::removeById;

namespace {

// View distances of the selected markup's frame and handles.
constexpr double selectionMargin = 8;
// The full side of the square, so half of it lies on each side of the point.
constexpr double loneStartSize = 28;
// Added outside the frame, which already stands 8 off the markup, so the body can be grabbed up to
// 12 beyond the markup's own box.
constexpr double selectionBodyMargin = 4;
// Measured in view coordinates from a frame corner, so a handle is equally easy to hit at every
// zoom.
constexpr double handleRadius = 14;

// Added to document coordinates, so its size on screen follows the zoom. It keeps the copy from
// covering its original exactly.
const QPointF duplicateOffset(18, 18);

// A capture waits this long for the frame without the first corner's mark.
constexpr int captureDelayMs = 40;

// Asks for a markup's text after the press has been handled, so that no dialog runs inside the
// viewer's mouse event. Calls back with a non-empty text only, and only while the same plan is shown.
void askTextAfterPress(PlanMarkupController& markups, const PlanViewerParts& parts,
                       std::function<void(const QString&)> done)
{
    // Remembered before the dialog and compared after it, since the points belong to this plan and
    // mean nothing on another.
    const std::optional<QString> plan = parts.document.activePlanPath();
    QObject* lifetime = parts.viewer.lifetime();
    // The lifetime object as context drops the call if it is destroyed first. The parts are
    // captured by copy, because the caller's reference need not last until the timer fires.
    QTimer::singleShot(0, lifetime,
                       [&markups, parts, self = QPointer<QObject>(lifetime), plan, done = std::move(done)] {
                           if (!self)
                               return;
                           // The answer arrives trimmed, so a text of blanks only is empty here
                           // and is discarded like a missing one.
                           const std::optional<QString> text = markups.askMarkupText();
                           // Closing the page while the dialog runs ends the session too.
                           if (!self || parts.viewer.closed() || !text)
                               return;
                           if (parts.document.activePlanPath() == plan && !text->isEmpty())
                               done(*text);
                       });
}

// Only the review fields, so that undoing a review step keeps a later move of the markup.
void copyReview(PlanMarkup& target, const PlanMarkup& source)
{
    // A review field added to the record has to be added here as well, or undoing a review step
    // would leave it unchanged.
    target.status = source.status;
    target.statusChangedBy = source.statusChangedBy;
    target.statusChangedAt = source.statusChangedAt;
    target.replies = source.replies;
}

// A markup made now with the colour, line width and opacity of the style fields.
PlanMarkup styledMarkup(const PlanViewerPageState& s, const QString& id, const QString& plan, PlanMarkupKind kind,
                        const QPointF& start)
{
    // Opacity goes in through the constructor. Whatever is not set here or by the caller keeps the
    // record's defaults.
    PlanMarkup markup(id, plan, kind, ZarnClock::nowLocal(), start, s.strokeOpacity);
    markup.colorValue = s.colorValue;
    markup.lineWidth = s.lineWidth;
    return markup;
}

// The end and the rest of the style fields of a two-point shape.
void shapeFrom(PlanMarkup& shape, const PlanViewerPageState& s, const QPointF& end)
{
    // The end symbols are set for every two-point kind, although the property card offers them for
    // arrows and lines only.
    shape.end = end;
    shape.fillColorValue = s.fillColorValue;
    shape.fillOpacity = s.fillOpacity;
    shape.lineStyle = s.lineStyle;
    shape.fillPattern = s.fillPattern;
    shape.startSymbol = s.startSymbol;
    shape.endSymbol = s.endSymbol;
}

} // namespace

// ---- New markups ----

PlanMarkup PlanMarkupController::newMarkup(PlanMarkupKind kind, const QPointF& start) const
{
    // Without an active plan the record would get an empty path, so the finishing methods check
    // for a plan before they come here.
    return styledMarkup(state(), newId(), m_parts.document.activePlanPath().value_or(QString()), kind, start);
}

PlanMarkup PlanMarkupController::newShapeMarkup(PlanMarkupKind kind, const QPointF& start, const QPointF& end) const
{
    // The same two helpers as in markupInProgress, so the finished shape looks like its preview. A
    // new style field belongs in them, not here.
    PlanMarkup shape = newMarkup(kind, start);
    shapeFrom(shape, state(), end);
    return shape;
}

std::optional<PlanMarkup> PlanMarkupController::markupInProgress() const
{
    // Only the kinds drawn with two points keep a first point.
    if (!selection().markupKind || !state().markupStart)
        return std::nullopt;
    // Until the second point is fixed the shape follows the pointer. With neither of them there is
    // nothing to draw.
    const std::optional<QPointF> end = state().markupEnd ? state().markupEnd : m_parts.viewer.pointerDocument();
    if (!end)
        return std::nullopt;
    // A constant id is enough, because this record is made only to be drawn and does not enter the
    // plan's list.
    PlanMarkup shape =
        styledMarkup(state(), QStringLiteral("preview"), m_parts.document.activePlanPath().value_or(QString()),
                     *selection().markupKind, *state().markupStart);
    shapeFrom(shape, state(), *end);
    return shape;
}

void PlanMarkupController::notifyMarkupInProgress(const std::optional<PlanMarkup>& before)
{
    // The caller has to take the earlier drawing before it changes the state. By now only the new
    // one can be computed.
    const std::optional<PlanMarkup> now = markupInProgress();
    if (!before && !now)
        return;
    // Both drawings at once: their boxes and the larger reach beyond them.
    std::optional<OverlayExtent> area;
    for (const std::optional<PlanMarkup>& markup : {before, now}) {
        if (!markup)
            continue;
        const OverlayExtent e = MarkupOverlayPainter::extent(*markup);
        // The old box is included so that the earlier drawing is wiped as well. Reaches of 4 and
        // 10 give 10. At least one drawing exists at this point, so the area is set when it is
        // read below.
        area = area ? OverlayExtent{area->document.united(e.document), std::max(area->reach, e.reach)} : e;
    }
    m_parts.viewer.notify(PlanChange::drawing, area->document, area->reach);
}

// ---- Text markups ----

void PlanMarkupController::activateMarkup(PlanMarkupKind kind)
{
    // Markup mode means a set kind together with the select tool. The pending object and the
    // quantity tool are cleared, since they would compete for the next click, and any unfinished
    // drawing is ended before the refresh.
    selection().markupKind = kind;
    selection().pendingObjectType.reset();
    // Points of an angle begun under another kind.
    state().anglePoints.clear();
    selection().activeQuantityTool.reset();
    state().tool = PlanTool::select;
    m_parts.state.endDrawingInProgress();
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

std::optional<MarkupPreset> PlanMarkupController::activeMarkupPreset() const
{
    const std::optional<QString>& id = selection().selectedMarkupPresetId;
    if (!id || !selection().markupKind)
        return std::nullopt;
    // Id and kind must both match. A preset chosen under another kind is ignored while its id
    // stays selected.
    for (const MarkupPreset& preset : state().markupPresets)
        if (preset.id == *id && preset.kind == *selection().markupKind)
            return preset;
    return std::nullopt;
}

std::optional<QString> PlanMarkupController::askMarkupText()
{
    // An empty result means no host or a cancelled dialog, while an empty string means that a
    // blank text was confirmed. Callers can tell the two apart.
    if (!m_parts.viewer.host())
        return std::nullopt;
    const std::optional<MarkupPreset> preset = activeMarkupPreset();
    // The text of the active preset is the suggestion in the dialog, and without a preset the
    // field starts empty.
    const std::optional<QString> text = m_parts.viewer.host()->askMarkupText(preset ? preset->text : QString());
    return text ? std::optional(text->trimmed()) : std::nullopt;
}

void PlanMarkupController::finishTextMarkup(const QPointF& point, PlanMarkupKind kind)
{
    // Checked before the dialog, so nobody is asked for a text that could not be placed.
    if (!m_parts.document.activePlanPath())
        return;
    askTextAfterPress(*this, m_parts, [this, point, kind](const QString& text) {
        // Made only after the dialog, so the creation time and style fields are those at
        // confirmation, not at the press.
        PlanMarkup markup = newMarkup(kind, point);
        markup.text = text;
        markup.fillColorValue = state().fillColorValue;
        markup.fillOpacity = state().fillOpacity;
        markup.lineStyle = state().lineStyle;
        markup.fillPattern = state().fillPattern;
        // A text keeps the record's line width whatever the current stroke.
        markup.lineWidth = PlanMarkup().lineWidth;
        m_parts.addMarkupUndoable(markup);
        m_parts.viewer.scheduleSave();
    });
}

void PlanMarkupController::finishCallout(const QPointF& start, const QPointF& end)
{
    if (!m_parts.document.activePlanPath())
        return;
    askTextAfterPress(*this, m_parts, [this, start, end](const QString& text) {
        // The current stroke width but no fill pattern: the box stays readable.
        PlanMarkup markup = newMarkup(PlanMarkupKind::callout, start);
        // The fields are set one by one, because shapeFrom would also bring the fill pattern and
        // the end symbols.
        markup.end = end;
        markup.text = text;
        markup.fillColorValue = state().fillColorValue;
        markup.fillOpacity = state().fillOpacity;
        markup.lineStyle = state().lineStyle;
        m_parts.addMarkupUndoable(markup);
        m_parts.viewer.scheduleSave();
    });
}

void PlanMarkupController::placeStampAt(const QPointF& point)
{
    if (!m_parts.document.activePlanPath())
        return;
    // Built directly instead of by newMarkup, so the line width keeps the record's default. Only
    // opacity and colour come from the style fields.
    PlanMarkup stamp(newId(), *m_parts.document.activePlanPath(), PlanMarkupKind::stamp, ZarnClock::nowLocal(), point,
                     state().strokeOpacity);
    const std::optional<QString>& pending = selection().pendingMarkupText;
    // A missing and an empty pending text both fall back to the default wording. No dialog is
    // involved, so the stamp is placed at once.
    stamp.text = pending && !pending->isEmpty() ? *pending : QStringLiteral("GEPRÜFT");
    stamp.colorValue = state().colorValue;
    m_parts.addMarkupUndoable(stamp);
    m_parts.viewer.scheduleSave();
}

void PlanMarkupController::capturePlanSelection(const QPointF& start, const QPointF& end, PlanMarkupKind kind)
{
    // The frame that forgot the first corner is drawn before the area is rendered.
    QTimer::singleShot(captureDelayMs, m_parts.viewer.lifetime(), [this, start, end, kind] {
        // The session may have closed during the delay.
        if (m_parts.viewer.closed() || !m_parts.viewer.host())
            return;
        const std::optional<QImage> area = m_parts.viewer.host()->renderPlanArea();
        if (!area || area->isNull())
            return;
        // The corners are converted now and not at the click, so a scroll or zoom during the delay
        // is taken into account.
        const std::optional<QPointF> a = m_parts.viewer.pdfController().documentToLocal(start);
        const std::optional<QPointF> b = m_parts.viewer.pdfController().documentToLocal(end);
        if (!a || !b)
            return;
        QString error;
        const std::optional<QString> file = PlanCapture::write(*area, QRectF(*a, *b), &error);
        // Three outcomes: an error text is shown, no file without an error ends silently, and a
        // file goes on to be placed.
        if (!error.isEmpty()) {
            m_parts.viewer.showSnack(QStringLiteral("Screenshot konnte nicht erstellt werden: ") + error);
            return;
        }
        if (!file)
            return;
        const std::optional<QString> plan = m_parts.document.activePlanPath();
        if (!plan || m_parts.viewer.closed())
            return;
        // Right of and below the first corner whatever the order of the clicks.
        const QPointF at = start + QPointF(20, 20);
        const double scale = state().imageScale;
        PlanMarkup markup(newId(), *plan, kind, ZarnClock::nowLocal(), at, 1);
        // The absolute differences make the size independent of the click order. From (100, 100)
        // to (40, 60) at scale 0.5 the picture runs from (120, 120) to (150, 140).
        markup.end = at + QPointF(std::abs(end.x() - start.x()) * scale, std::abs(end.y() - start.y()) * scale);
        // For a screenshot the text field carries the captured file, not words to display.
        markup.text = *file;
        // Both corners are kept in document coordinates and in click order. The property card
        // calls the picture linked only when both are present.
        markup.sourceStart = start;
        markup.sourceEnd = end;
        selection().selectedMarkupId = markup.id;
        m_parts.addMarkupUndoable(markup);
        m_parts.viewer.scheduleSave();
        m_parts.viewer.showSnack(QStringLiteral("Planausschnitt erstellt und wieder in den Plan eingefügt."), 4000);
    });
}

// ---- The selected markup's frame ----

std::optional<QRectF> PlanMarkupController::selectedMarkupLocalSelectionRect()
{
    // Works on a copy of the record. An empty result means that nothing is selected or the
    // selected id is not in this plan.
    const std::optional<PlanMarkup> markup = selectedMediaMarkup();
    if (!markup)
        return std::nullopt;
    const auto toView = [this](const QPointF& p) { return m_parts.viewer.pdfController().documentToLocal(p); };
    QRectF rect;
    if (!markup->points.isEmpty()) {
        // Starting from the infinities, the first point replaces all four limits, so no special
        // case for it is needed.
        double left = std::numeric_limits<double>::infinity(), top = left;
        double right = -left, bottom = -left;
        for (const QPointF& p : markup->points) {
            const std::optional<QPointF> v = toView(p);
            // One point that cannot be converted gives up the whole frame, since a frame around
            // the rest would be too small.
            if (!v)
                return std::nullopt;
            left = std::min(left, v->x());
            top = std::min(top, v->y());
            right = std::max(right, v->x());
            bottom = std::max(bottom, v->y());
        }
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    } else {
        const std::optional<QPointF> start = toView(markup->start);
        if (!start)
            return std::nullopt;
        // The square is returned without the selection margin: a point at (100, 100) in the view
        // gives 86 to 114 on both axes.
        if (!markup->end) {
            // A lone point has a fixed square, the same at every zoom.
            return QRectF(start->x() - loneStartSize / 2, start->y() - loneStartSize / 2, loneStartSize, loneStartSize);
        }
        const std::optional<QPointF> end = toView(*markup->end);
        if (!end)
            return std::nullopt;
        // A shape drawn from bottom right to top left would have negative sizes. The margins and
        // hit tests need left below right and top above bottom.
        rect = QRectF(*start, *end).normalized();
    }
    // A box from (10, 10) to (50, 30) becomes a frame from (2, 2) to (58, 38).
    return rect.adjusted(-selectionMargin, -selectionMargin, selectionMargin, selectionMargin);
}

std::optional<int> PlanMarkupController::hitSelectedMarkupResizeHandle(const QPointF& viewPoint)
{
    const std::optional<QRectF> rect = selectedMarkupLocalSelectionRect();
    if (!rect)
        return std::nullopt;
    // The position in this array is the handle's number, from 0 at top left to 3 at bottom right.
    // It is handed on as the resize corner, so the order must not change. On a small frame the
    // circles overlap and the lower number wins.
    const QPointF corners[] = {rect->topLeft(), rect->topRight(), rect->bottomLeft(), rect->bottomRight()};
    for (int i = 0; i < 4; ++i)
        if (QLineF(corners[i], viewPoint).length() <= handleRadius)
            return i;
    return std::nullopt;
}

bool PlanMarkupController::hitSelectedMarkupSelection(const QPointF& viewPoint)
{
    // A press near a corner can satisfy both this test and the one for the handles. The handles
    // have to be asked first, or a resize would start as a move.
    const std::optional<QRectF> rect = selectedMarkupLocalSelectionRect();
    return rect && PlanGeometry::containsHalfOpen(rect->left() - selectionBodyMargin, rect->top() - selectionBodyMargin,
                                                  rect->right() + selectionBodyMargin,
                                                  rect->bottom() + selectionBodyMargin, viewPoint);
}

void PlanMarkupController::beginSelectedMarkupDrag(const QPointF& point, const std::optional<int>& resizeCorner)
{
    const std::optional<PlanMarkup> markup = selectedMediaMarkup();
    if (!markup)
        return;
    // The drag is described entirely by these state fields. An empty corner means a move, a set
    // corner a resize.
    state().draggedMarkupId = markup->id;
    state().markupDragLast = point;
    // A separate clone, so that changes to the live record during the drag leave the starting
    // state intact.
    state().markupDragSnapshot = cloneMarkup(*markup);
    state().resizeCorner = resizeCorner;
    // The starting bounds matter for a resize only. A move resets them, so none are left over from
    // an earlier resize.
    state().resizeStartBounds = resizeCorner ? std::optional(MarkupService::bounds(*markup)) : std::nullopt;
}

// ---- The selected markup and media ----

std::optional<PlanMarkup> PlanMarkupController::selectedMediaMarkup()
{
    if (!selection().selectedMarkupId || !m_parts.document.activePlanPath())
        return std::nullopt;
    // Returns a copy. A caller that wants to change the markup has to find the record in the list
    // by its id.
    for (const PlanMarkup& markup : *m_parts.document.activeMarkups())
        if (markup.id == *selection().selectedMarkupId)
            return markup;
    return std::nullopt;
}

PlanMarkup PlanMarkupController::cloneMarkup(const PlanMarkup& markup, const std::optional<ZarnDateTime>& createdAt,
                                             const std::optional<QString>& id) const
{
    // The two optionals change places here: this method takes the time first, the service takes
    // the id first.
    return MarkupService::clone(markup, id, createdAt);
}

void PlanMarkupController::duplicateSelectedMarkup()
{
    const std::optional<PlanMarkup> selected = selectedMediaMarkup();
    if (!selected)
        return;
    // A new id is essential, because undo, redo and selection find the copy by it.
    PlanMarkup copy = cloneMarkup(*selected, ZarnClock::nowLocal(), newId());
    MarkupService::translate(copy, duplicateOffset);
    // The closures keep this list, so undoing after a switch to another plan still acts on the
    // list that received the copy.
    const MarkupList list = m_parts.document.activeMarkups();
    PlanSelection* sel = &selection();
    auto kept = std::make_shared<PlanMarkup>(std::move(copy));
    // Undo comes first in the pair, redo second. Before removing the copy, undo saves its current
    // state, so edits made since then return with a redo. The selection goes back to the original.
    m_parts.history.perform({[list, kept, sel, original = selected->id] {
                                 if (PlanMarkup* current = findById(list, kept->id))
                                     *kept = *current;
                                 removeById(*list, kept->id);
                                 sel->selectedMarkupId = original;
                             },
                             [list, kept, sel] {
                                 // Guards against a second record with the same id if the copy is
                                 // already in the list.
                                 if (!findById(list, kept->id))
                                     list->push_back(*kept);
                                 sel->selectedMarkupId = kept->id;
                             }});
    m_parts.viewer.scheduleSave();
}

void PlanMarkupController::deleteSelectedMedia()
{
    if (!selection().selectedMarkupId || !m_parts.document.activePlanPath())
        return;
    const MarkupList list = m_parts.document.activeMarkups();
    const std::ptrdiff_t index = indexOfId(*list, *selection().selectedMarkupId);
    // The selected id can be one that this plan's list does not hold. Then there is nothing to
    // delete and no history step.
    if (index < 0)
        return;
    auto removed = std::make_shared<PlanMarkup>((*list)[size_t(index)]);
    PlanSelection* selected = &selection();
    m_parts.history.perform({[list, removed, index, selected] {
                                 // The old index puts the record back in its former place in the
                                 // list instead of at the end. The check avoids inserting it
                                 // twice.
                                 if (!findById(list, removed->id))
                                     insertClamped(*list, index, *removed);
                                 selected->selectedMarkupId = removed->id;
                             },
                             [list, removed, selected] {
                                 // Each deletion takes the record's latest state, so an undo after
                                 // a redo restores it as it was just before it was removed.
                                 if (PlanMarkup* current = findById(list, removed->id))
                                     *removed = *current;
                                 removeById(*list, removed->id);
                                 // A redo may run while something else is selected, and that
                                 // selection has to stay.
                                 if (selected->selectedMarkupId == removed->id)
                                     selected->selectedMarkupId.reset();
                             }});
    m_parts.viewer.scheduleSave();
}

// ---- Review ----

bool PlanMarkupController::setMarkupStatus(const QString& markupId, MarkupReviewStatus status)
{
    PlanMarkup* markup = findById(m_parts.document.activeMarkups(), markupId);
    if (!markup)
        return false;
    // A full copy is taken first, because the service changes the record in place and the old
    // values would be lost.
    const PlanMarkup before = *markup;
    // If the service reports no change, there is no undo step and no save.
    if (!MarkupReview::setStatus(*markup, status, state().currentUserName))
        return false;
    markupReviewChanged(markupId, before);
    return true;
}

void PlanMarkupController::markupReviewChanged(const QString& markupId, const PlanMarkup& before)
{
    const MarkupList list = m_parts.document.activeMarkups();
    // The list already holds the new state, and the caller supplies the old one. Calling this
    // before the change would record two equal states.
    const PlanMarkup* markup = findById(list, markupId);
    if (!markup)
        return;
    auto was = std::make_shared<PlanMarkup>(before);
    auto now = std::make_shared<PlanMarkup>(*markup);
    // The review service changed the record in place.
    m_parts.history.push({[list, markupId, was] {
                              // If the markup has been deleted in the meantime, the step does
                              // nothing instead of bringing it back.
                              if (PlanMarkup* current = findById(list, markupId))
                                  copyReview(*current, *was);
                          },
                          [list, markupId, now] {
                              if (PlanMarkup* current = findById(list, markupId))
                                  copyReview(*current, *now);
                          }});
    m_parts.viewer.scheduleSave();
}

// ---- The inspector's edits ----

bool PlanMarkupController::editMarkup(const QString& markupId, const std::function<void(PlanMarkup&)>& change)
{
    if (!m_parts.document.activePlanPath())
        return false;
    PlanMarkup* markup = findById(m_parts.document.activeMarkups(), markupId);
    if (!markup)
        return false;
    // Runs once and before this method returns. The callbacks of the property card rely on that,
    // since they capture their values by reference.
    change(*markup);
    m_parts.viewer.notify(PlanChange::markups);
    m_parts.viewer.scheduleSave();
    return true;
}

void PlanMarkupController::editMarkupText(const QString& markupId)
{
    const PlanMarkup* markup =
        m_parts.document.activePlanPath() ? findById(m_parts.document.activeMarkups(), markupId) : nullptr;
    if (!markup || !m_parts.viewer.host())
        return;
    // The host, or even the session, may go away while the dialog runs. The markup pointer above
    // must not be used after it either.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> text = m_parts.viewer.host()->askMarkupTextEdit(
        PlanLabels::markupKind(markup->kind) + QStringLiteral(" bearbeiten"), markup->text);
    // The dialog ran an event loop: the markup is looked up again.
    if (!self || m_parts.viewer.closed() || !text)
        return;
    // Only a cancelled dialog keeps the old text. Unlike with a new text markup, an empty answer
    // is accepted and clears it.
    editMarkup(markupId, [&text](PlanMarkup& m) { m.text = *text; });
}

PlanMarkupController::PlanMarkupController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanMarkupController::state()
{
    return m_parts.state;
}

PlanSelection& PlanMarkupController::selection()
{
    return m_parts.selection;
}

// Read-only access for const methods such as newMarkup and markupInProgress, which must not change
// the page state.
const PlanViewerPageState& PlanMarkupController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanMarkupController::selection() const
{
    return m_parts.selection;
}
