/*
 * Carries out edits on the open plan: duplicating and deleting markups, removing rooms, openings
 * and contour points, and setting calibration and local scale regions. A typical edit checks the
 * selection and the active plan, changes the shared page state, calls refresh(), pushes an undo
 * and a redo action, and ends with scheduleSave(). The history actions find their records again by
 * id, because positions and contents may have changed by the time they run. Operations that ask
 * the host something check afterwards that the session still exists and is not closed before they
 * touch its state.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/domain/id_factory.h"
#include "core/format/zarn_format.h"
#include "core/plan/calibration_service.h"
#include "core/plan/markup_service.h"
#include "core/util/zarn_error.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

const QPointF duplicateOffset(18, 18);

// A point whose x is NaN means that picking has begun but no position has been clicked yet. Only x
// is tested, so both coordinates are set to NaN when such a marker is made.
bool isMarker(const QPointF& point)
{
    return std::isnan(point.x());
}

// Gives the position of the first element with this id, or -1 if there is none. Callers must test
// for a negative result before using it as an index.
template <class T> std::ptrdiff_t indexOfId(const std::vector<T>& list, const QString& id)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [&id](const T& item) { return PlanLists::idOf(item) == id; });
    return found == list.end() ? -1 : std::distance(list.begin(), found);
}

template <class T> void eraseId(std::vector<T>& list, const QString& id)
{
    // An id that is not in the list changes nothing, so undo and redo can call this without
    // checking first.
    std::erase_if(list, [&id](const T& item) { return PlanLists::idOf(item) == id; });
}

// Limits the index to the current list, which may have become shorter since the index was
// recorded: index 5 in a list of 3 appends at position 3.
template <class T> void insertClamped(std::vector<T>& list, std::ptrdiff_t index, T item)
{
    const auto at = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(list.size()));
    list.insert(list.begin() + at, std::move(item));
}

// Takes out every element that matches and remembers where each stood, so undo can put them back.
template <class T, class Match> std::vector<std::pair<std::ptrdiff_t, T>> takeOut(std::vector<T>& list, Match match)
{
    // The indexes refer to the list as it was before anything was taken out, and they come out in
    // ascending order. putBack depends on both.
    std::vector<std::pair<std::ptrdiff_t, T>> taken;
    std::vector<T> kept;
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(list.size()); ++i) {
        if (match(list[size_t(i)]))
            taken.emplace_back(i, list[size_t(i)]);
        else
            kept.push_back(list[size_t(i)]);
    }
    list = std::move(kept);
    return taken;
}

// Inserting in ascending order makes each recorded index correct when its turn comes. With C left
// over and A, B taken from 0 and 1, A goes in at 0 and B at 1, giving A B C. In reverse order, B
// would land behind C and the result would be A C B.
template <class T> void putBack(std::vector<T>& list, const std::vector<std::pair<std::ptrdiff_t, T>>& taken)
{
    for (const auto& [index, item] : taken)
        insertClamped(list, index, item);
}

// A record of the list, found by id when the action runs.
template <class T> T* recordIn(const PlanList<T>& list, const QString& id)
{
    // Null when no record has the id. Each action looks the record up anew instead of keeping the
    // pointer, because inserting into or erasing from the vector can leave an older pointer
    // dangling.
    return PlanRecordRef<T>{list, id}.get();
}

} // namespace

// ---- Markups ----

std::optional<PlanMarkup> PlanViewerSession::selectedMediaMarkup()
{
    // The result is a copy, so changing it does not affect the stored markup. An id that no longer
    // matches a markup of the active plan gives an empty result.
    if (!m_state.selectedMarkupId || !activePlanPath())
        return std::nullopt;
    for (const PlanMarkup& markup : *activeMarkups())
        if (markup.id == *m_state.selectedMarkupId)
            return markup;
    return std::nullopt;
}

PlanMarkup PlanViewerSession::cloneMarkup(const PlanMarkup& markup, const std::optional<ZarnDateTime>& createdAt,
                                          const std::optional<QString>& id) const
{
    // The service expects the id before the creation time, the reverse of this method's
    // parameters.
    return MarkupService::clone(markup, id, createdAt);
}

void PlanViewerSession::duplicateSelectedMarkup()
{
    const std::optional<PlanMarkup> selected = selectedMediaMarkup();
    if (!selected)
        return;
    // The copy needs an id of its own, because selection, undo and redo all tell markups apart by
    // id alone.
    PlanMarkup copy = cloneMarkup(*selected, ZarnDateTime::nowLocal(), QString::number(ZarnIdFactory::uniqueMicros()));
    // Shifts the copy so that it does not lie exactly on the original: a point at (100, 40) moves
    // to (118, 58).
    MarkupService::translate(copy, duplicateOffset);
    const MarkupList list = activeMarkups();
    list->push_back(copy);
    m_state.selectedMarkupId = copy.id;
    refresh();

    PlanViewerPageState* state = &m_state;
    // Both actions share this one record, so what undo stores in it is what redo puts back. The
    // captured list keeps them on the plan where the copy was made, even if another plan is active
    // later.
    auto kept = std::make_shared<PlanMarkup>(copy);
    pushHistory(
        [list, kept, state] {
            // Takes the current state before erasing, so that changes made to the copy since then
            // survive an undo followed by a redo.
            if (PlanMarkup* current = recordIn(list, kept->id))
                *kept = *current;
            eraseId(*list, kept->id);
            if (state->selectedMarkupId == kept->id)
                state->selectedMarkupId.reset();
        },
        [list, kept, state] {
            // Guards against a second markup with the same id.
            if (!recordIn(list, kept->id))
                list->push_back(*kept);
            state->selectedMarkupId = kept->id;
        });
    scheduleSave();
}

void PlanViewerSession::deleteSelectedMedia()
{
    if (!m_state.selectedMarkupId || !activePlanPath())
        return;
    const MarkupList list = activeMarkups();
    const std::ptrdiff_t index = indexOfId(*list, *m_state.selectedMarkupId);
    if (index < 0)
        return;
    // Must be copied before the erase, which destroys the element. The index is kept as well, so
    // undo can restore the markup's place in the list.
    auto removed = std::make_shared<PlanMarkup>((*list)[size_t(index)]);
    list->erase(list->begin() + index);
    m_state.selectedMarkupId.reset();
    refresh();

    PlanViewerPageState* state = &m_state;
    pushHistory(
        [list, removed, index, state] {
            if (!recordIn(list, removed->id))
                insertClamped(*list, index, *removed);
            state->selectedMarkupId = removed->id;
        },
        [list, removed, state] {
            // The markup may have been changed after undo brought it back; the next undo should
            // restore that newer state.
            if (PlanMarkup* current = recordIn(list, removed->id))
                *removed = *current;
            eraseId(*list, removed->id);
            if (state->selectedMarkupId == removed->id)
                state->selectedMarkupId.reset();
        });
    scheduleSave();
}

// ---- Navigation and layout ----

void PlanViewerSession::goToPlanPage(int pageNumber)
{
    // The clamp below needs an upper bound of at least 1, so a document without pages has to leave
    // here.
    if (!m_pdfController.isReady() || m_pdfController.pageCount() <= 0)
        return;
    // Page numbers start at 1. With 12 pages, 0 goes to page 1 and 99 to page 12.
    m_pdfController.goToPage(std::clamp(pageNumber, 1, m_pdfController.pageCount()));
}

void PlanViewerSession::togglePlanFocusMode()
{
    PlanStateDocument& doc = m_state.document;
    // Saving the panel flags again while already in focus mode would overwrite the remembered
    // layout with two hidden panels.
    if (doc.planFocusMode) {
        exitPlanFocusMode();
        return;
    }
    // The visibility has to be remembered before the panels are hidden. The values live in the
    // document, next to the focus flag itself.
    doc.focusRestoreLeftPanel = doc.leftPanelVisible;
    doc.focusRestoreRightPanel = doc.rightPanelVisible;
    doc.leftPanelVisible = false;
    doc.rightPanelVisible = false;
    doc.planFocusMode = true;
    refresh();
    scheduleSave();
}

void PlanViewerSession::exitPlanFocusMode()
{
    PlanStateDocument& doc = m_state.document;
    // Outside focus mode the remembered values may be out of date, and applying them would undo
    // the user's present panel layout.
    if (!doc.planFocusMode)
        return;
    doc.planFocusMode = false;
    doc.leftPanelVisible = doc.focusRestoreLeftPanel;
    doc.rightPanelVisible = doc.focusRestoreRightPanel;
    refresh();
    scheduleSave();
}

void PlanViewerSession::openTextSearch()
{
    // The search bar reads this flag; the search itself runs in the bar.
    if (!activePlanPath())
        return;
    m_state.textSearchOpen = true;
    refresh();
}

// ---- Points in progress ----

bool PlanViewerSession::undoLastPolygonPoint()
{
    // Takes back one point per call, from the first list that has any: polygon points, then trace
    // points but only while a room is being traced, then angle points. False tells the caller that
    // there was nothing to take back.
    if (!m_state.polygonPoints.isEmpty())
        m_state.polygonPoints.removeLast();
    else if (m_state.roomTracing && !m_state.tracePoints.isEmpty())
        m_state.tracePoints.removeLast();
    else if (!m_state.anglePoints.isEmpty())
        m_state.anglePoints.removeLast();
    else
        return false;
    refresh();
    return true;
}

// ---- Calibration and local scale regions ----

void PlanViewerSession::startReferenceCalibration()
{
    if (!activePlanPath())
        return;
    m_state.tool = PlanTool::select;
    clearInProgressMeasurement();
    // The NaN marker says that calibration is waiting for its first click.
    // finishReferenceCalibration() refuses to work with it until a real point has replaced it.
    m_state.calibrationStart = QPointF(std::nan(""), std::nan(""));
    refresh();
    showSnack(QStringLiteral("Kalibrierung: Klicke zuerst den Startpunkt und danach den Endpunkt der bekannten "
                             "Strecke."));
}

void PlanViewerSession::finishReferenceCalibration()
{
    // Local copies keep the two points fixed while the host asks for the length, whatever happens
    // to the state meanwhile.
    const std::optional<QPointF> start = m_state.calibrationStart;
    const std::optional<QPointF> end = m_state.calibrationEnd;
    if (!start || !end || isMarker(*start) || isMarker(*end))
        return;
    // The session can be destroyed while the question is open. The guarded pointer then becomes
    // null, and it must be tested before m_closed, which is itself a member of the session.
    const QPointer<PlanViewerSession> self(this);
    const std::optional<double> meters = m_host ? m_host->askReferenceLengthMeters() : std::nullopt;
    if (!self || m_closed)
        return;
    const auto clearPoints = [this] {
        m_state.calibrationStart.reset();
        m_state.calibrationEnd.reset();
        refresh();
    };
    // Length in plan coordinates: (0, 0) to (3, 4) gives 5. Writing the test below as !(distance >
    // 0) also rejects NaN, which would slip through distance <= 0.
    const double distance = std::hypot(end->x() - start->x(), end->y() - start->y());
    // A line of no length gives no factor; the pick ends so the next clicks reach the tool again.
    if (!meters || !(distance > 0)) {
        clearPoints();
        return;
    }
    double factor = 0;
    // The service can reject the values by throwing. Nothing has been stored at that point, so an
    // existing calibration stays as it was and only the picked points are dropped.
    try {
        factor = CalibrationService::scaleFactorFromReference(distance, *meters);
    } catch (const ZarnError& error) {
        clearPoints();
        showSnack(error.message());
        return;
    }
    const std::optional<QString> path = activePlanPath();
    if (!path)
        return;
    PlanCalibration calibration;
    calibration.planPath = *path;
    calibration.start = *start;
    calibration.end = *end;
    calibration.referenceMeters = *meters;
    calibration.scaleFactor = factor;
    calibration.createdAt = ZarnDateTime::nowLocal();
    // The factor and the full record are stored separately under the same plan path;
    // removeCalibrationForCurrentPlan() takes out both together.
    m_state.document.calibratedScaleByPlan.insert(*path, factor);
    m_state.document.calibrationsByPlan.insert(*path, calibration);
    clearPoints();
    scheduleSave();
    showSnack(QStringLiteral("Plan kalibriert. Faktor: 1:") + ZarnFormat::compact(factor, 2));
}

void PlanViewerSession::removeCalibrationForCurrentPlan()
{
    const std::optional<QString> path = activePlanPath();
    if (!path)
        return;
    PlanStateDocument& doc = m_state.document;
    const double* calibrated = doc.calibratedScaleByPlan.find(*path);
    const PlanCalibration* calibration = doc.calibrationsByPlan.find(*path);
    // Either entry alone is enough to go on, so a plan that has a factor but no record can still
    // be reset.
    if (!calibrated && !calibration) {
        showSnack(QStringLiteral("Dieser Plan ist nicht kalibriert."), 1800);
        return;
    }
    // Copied by value before remove() runs, since the pointers refer to entries that are about to
    // go. An empty optional records that there was no entry, and undo then leaves that one out.
    const std::optional<double> oldFactor = calibrated ? std::optional(*calibrated) : std::nullopt;
    const std::optional<PlanCalibration> oldCalibration = calibration ? std::optional(*calibration) : std::nullopt;
    // Serves both as the first removal and as redo. The path is captured by value, so redo affects
    // this plan even when another one is active.
    const auto remove = [&doc, path = *path] {
        doc.calibratedScaleByPlan.remove(path);
        doc.calibrationsByPlan.remove(path);
    };
    remove();
    m_state.calibrationStart.reset();
    m_state.calibrationEnd.reset();
    refresh();

    pushHistory(
        [&doc, path = *path, oldFactor, oldCalibration] {
            if (oldFactor)
                doc.calibratedScaleByPlan.insert(path, *oldFactor);
            if (oldCalibration)
                doc.calibrationsByPlan.insert(path, *oldCalibration);
        },
        remove);
    scheduleSave();
    showSnack(QStringLiteral("Kalibrierung entfernt – es gilt wieder ") + activeSelectedScale() +
                  QStringLiteral(". Bereits gemessene Werte bleiben unverändert. Rückgängig mit Strg+Z."),
              1800);
}

void PlanViewerSession::startLocalScaleRegion()
{
    if (!activePlanPath())
        return;
    m_state.tool = PlanTool::select;
    // Marks the region pick as started, with the first corner still to be clicked.
    m_state.localScaleRegionStart = QPointF(std::nan(""), std::nan(""));
    refresh();
    showSnack(QStringLiteral("Bereichsmaßstab: zwei gegenüberliegende Ecken des Detailbereichs anklicken."));
}

void PlanViewerSession::finishLocalScaleRegion(const QPointF& first, const QPointF& second)
{
    // Read before the question is asked, so the region goes to the plan on which the corners were
    // picked.
    const std::optional<QString> path = activePlanPath();
    if (!path)
        return;
    const QPointer<PlanViewerSession> self(this);
    const std::optional<double> factor = m_host ? m_host->askLocalScaleDenominator() : std::nullopt;
    if (!self || m_closed || !factor)
        return;
    LocalScaleRegion region;
    region.id = QStringLiteral("lsr_") + QString::number(ZarnIdFactory::uniqueMicros());
    region.planPath = *path;
    // The corners may be clicked in any order: (80, 20) and (30, 60) give left 30, top 20, right
    // 80, bottom 60.
    region.left = std::min(first.x(), second.x());
    region.top = std::min(first.y(), second.y());
    region.right = std::max(first.x(), second.x());
    region.bottom = std::max(first.y(), second.y());
    region.scaleFactor = *factor;
    region.label = LocalScaleRegion::labelFor(*factor);
    region.createdAt = ZarnDateTime::nowLocal();
    // This has to be a reference, so that a list created below for the plan's first region ends up
    // in the document and not in a local variable.
    LocalScaleRegionList& list = m_state.document.localScaleRegionsByPlan[*path];
    if (!list)
        list = makePlanList<LocalScaleRegion>();
    list->push_back(region);
    refresh();
    scheduleSave();
    showSnack(QStringLiteral("Lokaler Maßstab ") + region.label +
              QStringLiteral(" gespeichert. Messungen mit Mittelpunkt in diesem Bereich verwenden ihn."));
}

// ---- Rooms ----

void PlanViewerSession::deleteSelectedOpening()
{
    if (!m_state.selectedOpeningId || !m_state.selectedOpeningRoomId || !activePlanPath())
        return;
    const RoomList rooms = activeRooms();
    const QString roomId = *m_state.selectedOpeningRoomId;
    const QString openingId = *m_state.selectedOpeningId;
    ZarnRoom* room = recordIn(rooms, roomId);
    if (!room)
        return;
    const auto found = std::find_if(room->openings.begin(), room->openings.end(),
                                    [&openingId](const RoomOpening& o) { return o.id == openingId; });
    if (found == room->openings.end())
        return;
    const qsizetype index = std::distance(room->openings.begin(), found);
    // Copied before removeAt(), which invalidates the iterator. Undo needs the whole opening, not
    // just its id.
    const RoomOpening opening = *found;
    room->openings.removeAt(index);
    m_state.selectedOpeningId.reset();
    m_state.selectedOpeningRoomId.reset();
    refresh();

    pushHistory(
        [rooms, roomId, index, opening] {
            ZarnRoom* target = recordIn(rooms, roomId);
            if (!target)
                return;
            // If an opening with this id is already there, undo leaves the room alone instead of
            // adding it twice.
            for (const RoomOpening& o : target->openings)
                if (o.id == opening.id)
                    return;
            target->openings.insert(std::clamp<qsizetype>(index, 0, target->openings.size()), opening);
        },
        [rooms, roomId, openingId] {
            if (ZarnRoom* target = recordIn(rooms, roomId))
                target->openings.removeIf([&openingId](const RoomOpening& o) { return o.id == openingId; });
        });
    scheduleSave();
}

void PlanViewerSession::deleteSelectedRoomVertex()
{
    if (!m_state.selectedRoomId || !m_state.selectedVertexIndex || !activePlanPath())
        return;
    const RoomList rooms = activeRooms();
    const QString roomId = *m_state.selectedRoomId;
    ZarnRoom* room = recordIn(rooms, roomId);
    const int index = *m_state.selectedVertexIndex;
    if (!room || index < 0 || index >= room->boundary.size())
        return;
    // A contour needs three points to enclose an area, so a room with four can lose one and a room
    // with three cannot.
    if (room->boundary.size() <= 3) {
        showSnack(QStringLiteral("Ein Raum benötigt mindestens 3 Eckpunkte."));
        return;
    }
    const ZarnRoom before = *room;
    room->boundary.removeAt(index);
    recalculateRoomGeometry(*room);
    // Has to be copied after the recalculation, so that redo restores the area and perimeter that
    // belong to the reduced contour.
    const ZarnRoom after = *room;
    // The index now names another vertex (or none); a second Delete must not take that one too.
    m_state.selectedVertexIndex.reset();
    refresh();

    // Both actions set the contour and the figures it gives, and keep whatever else changed since.
    const auto contourOf = [rooms, roomId](const ZarnRoom& shape) {
        // The returned action owns its copy of the shape, so one helper yields both undo and redo.
        // It does nothing if the room has been deleted meanwhile.
        return [rooms, roomId, shape] {
            if (ZarnRoom* target = recordIn(rooms, roomId)) {
                target->boundary = shape.boundary;
                target->areaSquareMeters = shape.areaSquareMeters;
                target->perimeterMeters = shape.perimeterMeters;
            }
        };
    };
    pushHistory(contourOf(before), contourOf(after));
    scheduleSave();
}

void PlanViewerSession::deleteSelectedRoom()
{
    const std::optional<ZarnRoom> room = selectedRoom();
    if (!room)
        return;
    // The trim removes the trailing space when only the number is set: "1.02" without a name
    // becomes "Raum 1.02". If both are blank, a general wording is used.
    const QString label = room->number.trimmed().isEmpty() && room->name.trimmed().isEmpty()
                              ? QStringLiteral("Der Raum")
                              : (QStringLiteral("Raum ") + room->number + QLatin1Char(' ') + room->name).trimmed();

    const QPointer<PlanViewerSession> self(this);
    // Without a host nobody can confirm, so the room stays.
    const bool confirmed =
        m_host && m_host->confirmDelete(QStringLiteral("pv.deleteRoom"), QStringLiteral("Raum löschen?"),
                                        label + QStringLiteral(" wird mit Umriss, Öffnungen und LV-Zuordnungen aus "
                                                               "dem Plan entfernt. Mit Strg+Z holst du ihn zurück."));
    if (!self || m_closed || !confirmed)
        return;

    const QString roomId = room->id;
    // The selection may have changed while the question was open; only the room the user was asked
    // about may be deleted. The list position is likewise looked up only now.
    if (m_state.selectedRoomId != roomId || !activePlanPath())
        return;
    const RoomList rooms = activeRooms();
    const std::ptrdiff_t index = indexOfId(*rooms, roomId);
    if (index < 0)
        return;
    PlanStateDocument& doc = m_state.document;
    auto removed = std::make_shared<ZarnRoom>((*rooms)[size_t(index)]);
    rooms->erase(rooms->begin() + index);
    // The separator keeps similar ids apart: for room "7" the prefix is "7|", which matches "7|a"
    // but not "71".
    const QString sourcePrefix = roomId + QLatin1Char('|');
    const auto ofRoom = [roomId, sourcePrefix](const QuantitySourceLink& link) {
        return link.sourceKind == QuantitySourceKind::room &&
               (link.sourceId == roomId || link.sourceId.startsWith(sourcePrefix));
    };
    const auto assignedToRoom = [roomId](const RoomLvAssignment& a) { return a.roomId == roomId; };
    // Links and assignments are taken out together with their positions, and held in shared
    // storage so that redo can replace what the next undo will put back.
    auto links = std::make_shared<std::vector<std::pair<std::ptrdiff_t, QuantitySourceLink>>>(
        takeOut(doc.quantitySourceLinks, ofRoom));
    auto assignments = std::make_shared<std::vector<std::pair<std::ptrdiff_t, RoomLvAssignment>>>(
        takeOut(doc.roomLvAssignments, assignedToRoom));
    m_state.selectedRoomId.reset();
    refresh();

    PlanViewerPageState* state = &m_state;
    pushHistory(
        [rooms, removed, index, links, assignments, state] {
            // Leaving here also skips the links and assignments, which would otherwise be inserted
            // a second time.
            if (recordIn(rooms, removed->id))
                return;
            insertClamped(*rooms, index, *removed);
            putBack(state->document.quantitySourceLinks, *links);
            putBack(state->document.roomLvAssignments, *assignments);
            state->selectedRoomId = removed->id;
        },
        [rooms, removed, links, assignments, ofRoom, assignedToRoom, state] {
            // Redo records the room, its links and its assignments afresh, because each may have
            // changed since the undo. The next undo then restores the latest state at positions
            // that fit the current lists.
            if (ZarnRoom* current = recordIn(rooms, removed->id))
                *removed = *current;
            eraseId(*rooms, removed->id);
            *links = takeOut(state->document.quantitySourceLinks, ofRoom);
            *assignments = takeOut(state->document.roomLvAssignments, assignedToRoom);
            if (state->selectedRoomId == removed->id)
                state->selectedRoomId.reset();
        });
    scheduleSave();
}
