/*
 * Turns finished drawings into measurement records of the active plan and changes, copies, clears
 * or rescales what is there. Undoable operations hand the history a pair of functions, first the
 * one that takes the change back, then the one that makes it; the change is written only in the
 * second. These functions hold the plan's shared list, so they keep working on that list when
 * another plan is active. Renaming, the inspector's edit, setting a calibration and adding a scale
 * region write directly without a history entry. Where a dialog is asked, the session's lifetime
 * object is checked afterwards, because the session can end while the dialog is open.
 */
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/plan/calibration_service.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_geometry.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"

#include <QDebug>
#include <QPointer>
#include <cmath>
#include <tuple>

using PlanInput::findById;
using SessionOps::insertClamped;
using SessionOps::newId;
using SessionOps::removeById;

namespace {

// A point with NaN as x stands for "armed, but nothing clicked yet". NaN differs from every
// number, so no real click can be mistaken for it.
bool isMarker(const QPointF& point)
{
    return std::isnan(point.x());
}

} // namespace

// ---- New measurements ----

void PlanQuantityController::stampNewMeasurement(PlanMeasurement& measurement, const QString& defaultName) const
{
    // Fills only the shared fields; points, lengths and areas are left to the caller.
    const PlanViewerPageState& s = state();
    const PlanSelection& sel = selection();
    measurement.id = newId();
    measurement.createdAt = ZarnClock::nowLocal();
    measurement.planPath = m_parts.document.activePlanPath().value_or(QString());
    measurement.scale = m_parts.viewer.scale().activeSelectedScale();
    // An active quantity tool decides the position, name and line colour together; without one the
    // record has no position and takes the default name and the page's colour.
    const std::optional<QuantityTool>& tool = sel.activeQuantityTool;
    measurement.lvPositionId = tool ? tool->lvPositionId : std::nullopt;
    measurement.quantityName = tool ? tool->name : defaultName;
    measurement.colorValue = tool ? tool->colorValue : s.colorValue;
    // The page's fill colour even when a quantity tool is active; an area gets its final fill from
    // newAreaFill afterwards.
    measurement.fillColorValue = s.fillColorValue;
    measurement.lineStyle = s.lineStyle;
    measurement.lineWidth = s.lineWidth;
    measurement.labelFontSize = s.labelFontSize;
    measurement.strokeOpacity = s.strokeOpacity;
    measurement.fillOpacity = s.fillOpacity;
}

std::pair<qint64, AreaFillPattern> PlanQuantityController::newAreaFill() const
{
    // Colour and pattern come from the same source, so a tool's colour is never mixed with the
    // page's pattern.
    const std::optional<QuantityTool>& tool = selection().activeQuantityTool;
    return tool ? std::pair(tool->fillColorValue, tool->fillPattern)
                : std::pair(state().fillColorValue, state().fillPattern);
}

void PlanQuantityController::finishPolygonMeasurement()
{
    PlanViewerPageState& s = state();
    // A polyline needs two points, a closed shape three. With fewer the call returns and keeps the
    // points, so drawing can go on.
    const bool polyline = s.tool == PlanTool::polyline;
    if (!m_parts.document.activePlanPath() || s.polygonPoints.size() < (polyline ? 2 : 3))
        return;
    // A copy, so that emptying polygonPoints here or in finishCutout leaves the points passed on
    // untouched.
    const QList<QPointF> points = s.polygonPoints;
    // Depends on where the points lie, as a local scale region can override the plan's scale. One
    // factor is used for all values of the record.
    const double factor = m_parts.viewer.scale().scaleFactorForPoints(points);
    // Only the area tool cuts out; with the other tools a target that is still set has no effect
    // and a normal outline is made.
    if (s.cutoutTargetId && s.tool == PlanTool::area) {
        finishCutout(points, factor);
        return;
    }
    PlanMeasurementPtr measurement;
    if (s.tool == PlanTool::area) {
        auto area = std::make_shared<AreaMeasurement>();
        stampNewMeasurement(*area, QStringLiteral("Fläche"));
        area->points = points;
        area->areaSquareMeters = documentAreaToSquareMeters(polygonDocumentArea(points), factor);
        area->perimeterMeters = PlanGeometry::polygonPerimeterMeters(points, factor);
        // Has to follow stampNewMeasurement, which has already written the page's fill colour into
        // the record.
        std::tie(area->fillColorValue, area->fillPattern) = newAreaFill();
        measurement = area;
    } else if (s.tool == PlanTool::perimeter || polyline) {
        auto outline = std::make_shared<PerimeterMeasurement>();
        stampNewMeasurement(*outline, polyline ? QStringLiteral("Polylinie") : QStringLiteral("Umfang"));
        outline->points = points;
        // The same choice goes into the length below: through (0,0), (30,0) and (30,40) an open
        // line has 30 + 40 = 70 document units, a closed one adds the 50 back to the start and has
        // 120.
        outline->closed = !polyline;
        outline->perimeterMeters =
            PlanGeometry::documentLengthToMeters(polygonPerimeterDocument(points, !polyline), factor);
        measurement = outline;
    } else {
        return;
    }
    s.polygonPoints.clear();
    m_parts.addMeasurementUndoable(measurement);
    m_parts.viewer.scheduleSave();
}

// ---- Cut-outs ----

void PlanQuantityController::finishCutout(const QList<QPointF>& points, double scaleFactor)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    // The caller must have checked that a target is set; it is read here without a test.
    const QString targetId = *s.cutoutTargetId;
    const MeasurementList list = m_parts.document.activeMeasurements();
    const PlanMeasurementPtr* target = findById(list, targetId);
    // Null when the target is no longer in the list or is not an area. Nothing is cut then, but
    // the drawing mode still ends below.
    const auto* area = target ? dynamic_cast<const AreaMeasurement*>(target->get()) : nullptr;
    // The cut-out stays armed when it would take nothing, or more than is left, for another polygon.
    const auto refuse = [this, &s](const QString& message) {
        s.polygonPoints.clear();
        m_parts.viewer.notify(PlanChange::drawing);
        m_parts.viewer.showSnack(message);
    };
    double cutoutSquareMeters = 0;
    if (area) {
        // Only what lies inside the outline and is not cut out already is taken off.
        const PlanGeometry::CutoutOverlap overlap = PlanGeometry::cutoutOverlap(area->points, area->holes, points);
        // In document units squared, not square metres: both overlaps are compared before the
        // conversion.
        constexpr double noAreaLeft = 0.01;
        // Tested before newlyCut, because a polygon outside the outline cuts nothing new either
        // and would get the wrong message.
        if (overlap.insideOutline < noAreaLeft) {
            refuse(QStringLiteral("Die Aussparung liegt außerhalb der Fläche."));
            return;
        }
        if (overlap.newlyCut < noAreaLeft) {
            refuse(QStringLiteral("Die Aussparung liegt ganz in einer vorhandenen Aussparung."));
            return;
        }
        // Takes the new part only. A 30 by 30 polygon inside the outline that fully covers an
        // older 20 by 20 hole converts 900 - 400 = 500 units, so the hole is not taken off twice.
        cutoutSquareMeters = documentAreaToSquareMeters(overlap.newlyCut, scaleFactor);
        // A cut-out over all that is left (or more, when its scale region differs) would leave no
        // area, or a negative one in the quantity sums.
        if (cutoutSquareMeters >= area->netAreaSquareMeters() - 1e-6) {
            // With 12.5 m² left, a cut-out of 12.4 passes and one of 12.5 is refused; the small
            // tolerance also refuses one that falls short of the rest only by rounding.
            refuse(QStringLiteral("Die Aussparung ist größer als die verbleibende Fläche."));
            return;
        }
    }
    if (area)
        replaceMeasurement(*target, MeasurementService::withCutout(*area, points, cutoutSquareMeters));
    // Ends the cut-out mode, so the next polygon is a measurement again, and leaves the cut area
    // selected.
    s.polygonPoints.clear();
    s.cutoutTargetId.reset();
    s.tool = PlanTool::select;
    sel.selectedMeasurementId = targetId;
    m_parts.viewer.refresh();
}

void PlanQuantityController::replaceMeasurement(const PlanMeasurementPtr& oldRecord,
                                                const PlanMeasurementPtr& newRecord)
{
    // Copies: the caller may pass the list's own slot, which the replacement overwrites.
    const PlanMeasurementPtr old = oldRecord;
    const PlanMeasurementPtr replacement = newRecord;
    // Both records must carry the same id, since each direction finds its slot by the id of the
    // record it puts in.
    if (!old || !replacement)
        return;
    const MeasurementList list = m_parts.document.activeMeasurements();
    if (!list)
        return;
    // Looks the slot up on each run instead of keeping an index, as other history steps may have
    // moved the record. If the id is gone, the list stays as it is.
    const auto put = [list](const PlanMeasurementPtr& record) {
        const std::ptrdiff_t index = SessionOps::indexOfId(*list, record->id);
        if (index >= 0)
            (*list)[std::size_t(index)] = record;
    };
    // When no record has this id, put changes nothing and there is nothing to save.
    if (SessionOps::indexOfId(*list, replacement->id) >= 0)
        m_parts.viewer.scheduleSave();
    m_parts.history.perform({[put, old] { put(old); }, [put, replacement] { put(replacement); }});
}

std::shared_ptr<AreaMeasurement> PlanQuantityController::currentArea(const QString& id)
{
    // Callers pass an area they were given earlier, which a replacement may have pushed out of the
    // list since; the id leads to the record that counts now. The result is null for an unknown id
    // or another kind of measurement.
    const PlanMeasurementPtr* record = findById(m_parts.document.activeMeasurements(), id);
    return record ? std::dynamic_pointer_cast<AreaMeasurement>(*record) : nullptr;
}

void PlanQuantityController::startCutout(const AreaMeasurement& area)
{
    m_parts.viewer.setTool(PlanTool::area);
    // With this id set, finishPolygonMeasurement sends the next finished polygon to finishCutout
    // instead of adding an area.
    state().cutoutTargetId = area.id;
    // Points of a drawing already begun must not become corners of the cut-out.
    state().polygonPoints.clear();
    m_parts.viewer.refresh();
    m_parts.viewer.showSnack(
        QStringLiteral("Aussparung zeichnen: Punkte innerhalb der Fläche setzen, mit Enter oder Doppelklick "
                       "abschließen."));
}

void PlanQuantityController::removeCutouts(const AreaMeasurement& area)
{
    const std::shared_ptr<AreaMeasurement> current = currentArea(area.id);
    if (!current || current->holes.isEmpty())
        return;
    MeasurementService::AreaChanges changes;
    // An explicitly empty list. The holes, their area and the area value change together: with 20
    // m² gross and 3 m² of holes the copy has no holes, 0 and 20.
    changes.holes = QList<QList<QPointF>>();
    changes.holeAreaSquareMeters = 0;
    changes.areaSquareMeters = current->grossAreaSquareMeters();
    replaceMeasurement(current, MeasurementService::copyArea(*current, changes));
}

void PlanQuantityController::submitAreaDepth(const AreaMeasurement& area, const QString& text)
{
    const std::shared_ptr<AreaMeasurement> current = currentArea(area.id);
    if (!current)
        return;
    // A decimal comma is accepted, so "0,25" is read as 0.25. A thousands separator is not:
    // "1.250,5" becomes "1.250.5", which is no number and is ignored.
    const QString cleaned = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    MeasurementService::AreaChanges changes;
    if (cleaned.isEmpty()) {
        // Blank text on an area without depth changes nothing and makes no undo entry.
        if (!current->depthMeters)
            return;
        changes.clearDepth = true;
    } else {
        bool ok = false;
        const double depth = cleaned.toDouble(&ok);
        if (!ok || !std::isfinite(depth) || depth < 0 || current->depthMeters == depth)
            return;
        changes.depthMeters = depth;
    }
    replaceMeasurement(current, MeasurementService::copyArea(*current, changes));
}

// ---- Points, names and clearing ----

void PlanQuantityController::undoLastPolygonPointFromMenu()
{
    if (!undoLastPolygonPoint())
        m_parts.viewer.showSnack(QStringLiteral("Es wird gerade nichts gezeichnet."), 1800);
}

void PlanQuantityController::renameMeasurement(const PlanMeasurementPtr& measurement)
{
    if (!measurement || !m_parts.viewer.host())
        return;
    // The dialog may outlast the session, so this is tested first, before anything of the session
    // is used again.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> name = m_parts.viewer.host()->askMeasurementName(measurement->quantityName);
    // A cancelled dialog or a name of blanks only keeps the old name.
    if (!self || m_parts.viewer.closed() || !name || name->trimmed().isEmpty())
        return;
    // Written into the record itself, so undo does not bring the old name back.
    measurement->quantityName = name->trimmed();
    m_parts.viewer.notify(PlanChange::measurements);
    m_parts.viewer.scheduleSave();
}

namespace {

QString measurementCount(std::size_t n)
{
    // 1 gives "1 Messung"; 0 and 3 give the plural.
    return QString::number(n) + (n == 1 ? QStringLiteral(" Messung") : QStringLiteral(" Messungen"));
}

} // namespace

void PlanQuantityController::clearAllMeasurementsForCurrentPlan()
{
    if (!m_parts.document.activePlanPath())
        return;
    // This list is held from here on, so the plan the user was asked about is the one cleared,
    // even if another plan becomes active during the backup.
    const MeasurementList list = m_parts.document.activeMeasurements();
    const std::size_t n = list ? list->size() : 0;
    if (n == 0) {
        m_parts.viewer.showSnack(QStringLiteral("Auf diesem Plan gibt es keine Messungen."), 1800);
        return;
    }
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    // Without a host nobody can be asked, which counts as a no.
    const bool confirmed =
        m_parts.viewer.host() &&
        m_parts.viewer.host()->confirmAction(
            QStringLiteral("pv.clearMeasurements"), QStringLiteral("Alle Messungen löschen?"),
            measurementCount(n) + QStringLiteral(" auf diesem Plan werden gelöscht. Die zugehörigen Mengen fallen aus "
                                                 "LV-Mengen und Kosten heraus.\n\nVorher wird automatisch eine "
                                                 "Datensicherung angelegt. Mit Rückgängig (Strg+Z) lassen sich die "
                                                 "Messungen wiederherstellen."),
            QString::number(n) + QStringLiteral(" löschen"));
    if (!self || m_parts.viewer.closed() || !confirmed)
        return;
    // The measurements are emptied only in the callback after a successful backup, or after a
    // second yes in the failure callback. The backup job itself takes nothing from the session.
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [] {
            WorkspaceRepository(ZarnDatabase::instance()).backupDatabase(QStringLiteral("before_clear_measurements"));
        },
        [this, list] { clearMeasurements(list); },
        [this, list](std::exception_ptr failure) {
            const QString error = ErrorLog::describe(failure);
            qDebug().noquote() << QStringLiteral("ZARNOVA backup before clearing measurements failed: ") + error;
            // The first question promised a backup: without one the user decides again.
            const QPointer<QObject> self(m_parts.viewer.lifetime());
            const bool anyway = m_parts.viewer.host() &&
                                m_parts.viewer.host()->confirmAction(
                                    QStringLiteral("pv.clearMeasurementsWithoutBackup"),
                                    QStringLiteral("Datensicherung fehlgeschlagen"),
                                    QStringLiteral("Datensicherung fehlgeschlagen: ") + ZarnFailure::clause(error) +
                                        QStringLiteral(". Messungen trotzdem löschen?"),
                                    QStringLiteral("Trotzdem löschen"));
            // clearMeasurements tests for a closed session itself; here only the session's
            // existence has to be checked.
            if (self && anyway)
                clearMeasurements(list);
        });
}

void PlanQuantityController::clearMeasurements(const MeasurementList& list)
{
    // Tested again because time has passed since the question: the session may have closed or the
    // list may have been emptied.
    if (m_parts.viewer.closed() || !list || list->empty())
        return;
    // A snapshot of the record pointers in their order, not of the records themselves. Undo
    // therefore brings back the same objects at the same places.
    auto kept = std::make_shared<std::vector<PlanMeasurementPtr>>(*list);
    const std::size_t n = kept->size();
    // Outside the history step: undo restores the measurements but not the selection or the
    // drawing in progress.
    selection().selectedMeasurementId.reset();
    m_parts.state.clearInProgressMeasurement();
    // Both functions change the content of the shared list and never swap the list, so its other
    // holders see the result.
    m_parts.history.perform({[list, kept] { *list = *kept; }, [list] { list->clear(); }});
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(measurementCount(n) + QStringLiteral(" gelöscht. Rückgängig mit Strg+Z."), 1800);
}

// ---- Deleting and duplicating ----

void PlanQuantityController::deleteSelectedMeasurement()
{
    if (!selection().selectedMeasurementId || !m_parts.document.activePlanPath())
        return;
    const QString id = *selection().selectedMeasurementId;
    const MeasurementList list = m_parts.document.activeMeasurements();
    const auto found = std::find_if(list->begin(), list->end(),
                                    [&id](const PlanMeasurementPtr& m) { return PlanLists::idOf(m) == id; });
    if (found == list->end())
        return;
    // The place at the time of deletion; insertClamped uses it on undo so the record returns to
    // its old position in the order.
    const auto index = std::distance(list->begin(), found);
    // A holder shared by both functions: each redo stores the record it actually took out, and the
    // next undo puts that one back.
    auto removed = std::make_shared<PlanMeasurementPtr>(*found);
    // The history functions keep this bare pointer, so the selection must outlive the history
    // entries.
    PlanSelection* selected = &selection();
    m_parts.history.perform({[list, removed, index, selected] {
                                 insertClamped(*list, index, *removed);
                                 selected->selectedMeasurementId = PlanLists::idOf(*removed);
                             },
                             [list, removed, selected] {
                                 if (std::optional<PlanMeasurementPtr> gone =
                                         removeById(*list, PlanLists::idOf(*removed)))
                                     *removed = std::move(*gone);
                                 selected->selectedMeasurementId.reset();
                             }});
    m_parts.viewer.scheduleSave();
}

void PlanQuantityController::duplicateSelectedMeasurement()
{
    const PlanMeasurementPtr selected = m_parts.selectedMeasurement();
    if (!selected)
        return;
    PlanMeasurementPtr copy;
    try {
        // The clone can be refused with an error. It is made before the list or history is
        // touched, so a refusal leaves only the message.
        copy = cloneTranslatedMeasurement(*selected);
    } catch (const ZarnError& error) {
        m_parts.viewer.showSnack(error.message());
        return;
    }
    const QString sourceId = selected->id;
    // Read before the copy is moved into the holder below, which leaves the local pointer empty.
    const QString copyId = copy->id;
    const MeasurementList list = m_parts.document.activeMeasurements();
    PlanSelection* sel = &selection();
    auto kept = std::make_shared<PlanMeasurementPtr>(std::move(copy));
    // Undo takes the copy out, keeps it for a redo and selects the source again.
    m_parts.history.perform({[list, kept, copyId, sourceId, sel] {
                                 if (std::optional<PlanMeasurementPtr> gone = removeById(*list, copyId))
                                     *kept = std::move(*gone);
                                 sel->selectedMeasurementId = sourceId;
                             },
                             [list, kept, copyId, sel] {
                                 // Appends only when the id is missing, so the list never gets the
                                 // copy twice from this step.
                                 if (!findById(list, copyId))
                                     list->push_back(*kept);
                                 sel->selectedMeasurementId = copyId;
                             }});
    m_parts.viewer.scheduleSave();
}

PlanMeasurementPtr PlanQuantityController::cloneTranslatedMeasurement(const PlanMeasurement& measurement) const
{
    // The copy gets a new id and the current time. It is only returned here; adding it to the list
    // is up to the caller.
    return MeasurementService::cloneTranslated(measurement, ZarnClock::nowLocal(), newId());
}

// ---- Calibration and local scale regions ----

void PlanQuantityController::startReferenceCalibration()
{
    if (!m_parts.document.activePlanPath())
        return;
    state().tool = PlanTool::select;
    state().clearInProgressMeasurement();
    // The NaN marker arms the pick; finishReferenceCalibration does nothing while it has not been
    // replaced by a real point.
    state().calibrationStart = QPointF(std::nan(""), std::nan(""));
    m_parts.viewer.refresh();
    m_parts.viewer.showSnack(QStringLiteral("Kalibrierung: Klicke zuerst den Startpunkt und danach den Endpunkt der "
                                            "bekannten Strecke."));
}

void PlanQuantityController::finishReferenceCalibration()
{
    // Copied before the dialog, so the length entered belongs to these two points even if the
    // state changes meanwhile.
    const std::optional<QPointF> start = state().calibrationStart;
    const std::optional<QPointF> end = state().calibrationEnd;
    if (!start || !end || isMarker(*start) || isMarker(*end))
        return;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    std::optional<double> meters;
    if (m_parts.viewer.host())
        meters = m_parts.viewer.host()->askReferenceLengthMeters();
    if (!self || m_parts.viewer.closed())
        return;
    const auto clearPoints = [this] {
        state().calibrationStart.reset();
        state().calibrationEnd.reset();
        m_parts.viewer.refresh();
    };
    // In document units: from (100,100) to (400,500) it is the root of 300² + 400², which is 500.
    const double distance = std::hypot(end->x() - start->x(), end->y() - start->y());
    // A line of no length gives no factor; the pick ends so the next clicks reach the tool again.
    if (!meters || !(distance > 0)) {
        clearPoints();
        return;
    }
    double factor = 0;
    try {
        // May reject the entered length with an error; the pick is then ended and nothing is
        // stored.
        factor = CalibrationService::scaleFactorFromReference(distance, *meters);
    } catch (const ZarnError& error) {
        clearPoints();
        m_parts.viewer.showSnack(error.message());
        return;
    }
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (!path)
        return;
    PlanCalibration calibration;
    calibration.planPath = *path;
    calibration.start = *start;
    calibration.end = *end;
    calibration.referenceMeters = *meters;
    calibration.scaleFactor = factor;
    calibration.createdAt = ZarnClock::nowLocal();
    // The factor and the full calibration record are kept in two maps under the same path and have
    // to be written together. Measurements already taken are not recalculated.
    m_parts.document.edit().calibratedScaleByPlan.insert(*path, factor);
    m_parts.document.edit().calibrationsByPlan.insert(*path, calibration);
    clearPoints();
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(QStringLiteral("Plan kalibriert. Faktor: 1:") + ZarnFormat::compact(factor, 2));
}

void PlanQuantityController::removeCalibrationForCurrentPlan()
{
    PlanViewerServices& viewer = m_parts.viewer;
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (!path)
        return;
    PlanStateDocument& doc = m_parts.document.edit();
    const double* calibrated = doc.calibratedScaleByPlan.find(*path);
    const PlanCalibration* calibration = doc.calibrationsByPlan.find(*path);
    // Either entry alone is enough to count as calibrated.
    if (!calibrated && !calibration) {
        viewer.showSnack(QStringLiteral("Dieser Plan ist nicht kalibriert."), 1800);
        return;
    }
    // Copies, because the pointers lead into the maps and do not survive the removal.
    const std::optional<double> oldFactor = calibrated ? std::optional(*calibrated) : std::nullopt;
    const std::optional<PlanCalibration> oldCalibration = calibration ? std::optional(*calibration) : std::nullopt;
    const auto remove = [&doc, path = *path] {
        doc.calibratedScaleByPlan.remove(path);
        doc.calibrationsByPlan.remove(path);
    };
    // A pick still under way ends too, and undo does not bring it back.
    state().calibrationStart.reset();
    state().calibrationEnd.reset();
    // Puts back just the entries that existed, so a plan with only a factor does not gain a
    // calibration record. The functions keep a reference to the document, which must therefore
    // outlive the history.
    m_parts.history.perform({[&doc, path = *path, oldFactor, oldCalibration] {
                                 if (oldFactor)
                                     doc.calibratedScaleByPlan.insert(path, *oldFactor);
                                 if (oldCalibration)
                                     doc.calibrationsByPlan.insert(path, *oldCalibration);
                             },
                             remove});
    viewer.scheduleSave();
    viewer.showSnack(QStringLiteral("Kalibrierung entfernt – es gilt wieder ") + viewer.scale().activeSelectedScale() +
                         QStringLiteral(". Bereits gemessene Werte bleiben unverändert. Rückgängig mit Strg+Z."),
                     1800);
}

void PlanQuantityController::startLocalScaleRegion()
{
    if (!m_parts.document.activePlanPath())
        return;
    state().tool = PlanTool::select;
    // The same NaN marker as in calibration: waiting for the first corner.
    state().localScaleRegionStart = QPointF(std::nan(""), std::nan(""));
    m_parts.viewer.refresh();
    m_parts.viewer.showSnack(
        QStringLiteral("Bereichsmaßstab: zwei gegenüberliegende Ecken des Detailbereichs anklicken."));
}

void PlanQuantityController::finishLocalScaleRegion(const QPointF& first, const QPointF& second)
{
    // Read before the dialog, so the region goes to the plan on which the corners were clicked.
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (!path)
        return;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    std::optional<double> factor;
    if (m_parts.viewer.host())
        factor = m_parts.viewer.host()->askLocalScaleDenominator();
    // A cancelled dialog gives no factor and stores no region.
    if (!self || m_parts.viewer.closed() || !factor)
        return;
    LocalScaleRegion region;
    region.id = QStringLiteral("lsr_") + newId();
    region.planPath = *path;
    // The corners may come in any order: (300,50) and (100,200) give left 100, top 50, right 300,
    // bottom 200.
    region.left = std::min(first.x(), second.x());
    region.top = std::min(first.y(), second.y());
    region.right = std::max(first.x(), second.x());
    region.bottom = std::max(first.y(), second.y());
    region.scaleFactor = *factor;
    region.label = LocalScaleRegion::labelFor(*factor);
    region.createdAt = ZarnClock::nowLocal();
    // A reference to the map's slot: the first region of a plan finds it empty, and the list made
    // below is stored through it.
    LocalScaleRegionList& list = m_parts.document.edit().localScaleRegionsByPlan[*path];
    if (!list)
        list = makePlanList<LocalScaleRegion>();
    list->push_back(region);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(
        QStringLiteral("Lokaler Maßstab ") + region.label +
        QStringLiteral(" gespeichert. Messungen mit Mittelpunkt in diesem Bereich verwenden ihn."));
}

// ---- The inspector's edit ----

bool PlanQuantityController::editMeasurement(const QString& measurementId,
                                             const std::function<void(PlanMeasurement&)>& change)
{
    if (!m_parts.document.activePlanPath())
        return false;
    const PlanMeasurementPtr* measurement = findById(m_parts.document.activeMeasurements(), measurementId);
    if (!measurement || !*measurement)
        return false;
    // Works on the stored record itself. Nothing is recalculated afterwards, so change must leave
    // lengths and areas matching whatever it alters.
    change(**measurement);
    m_parts.viewer.notify(PlanChange::measurements);
    m_parts.viewer.scheduleSave();
    return true;
}

bool PlanQuantityController::undoLastPolygonPoint()
{
    // Takes one point per call from the first drawing that has any: polygon, then trace, then
    // angle. Trace points count only while a room is being traced. With nothing to take back there
    // is no refresh either.
    if (!state().polygonPoints.isEmpty())
        state().polygonPoints.removeLast();
    else if (state().roomTracing && !state().tracePoints.isEmpty())
        state().tracePoints.removeLast();
    else if (!state().anglePoints.isEmpty())
        state().anglePoints.removeLast();
    else
        return false;
    m_parts.viewer.refresh();
    return true;
}
