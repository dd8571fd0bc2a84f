/*
 * Creates, edits, deletes and highlights LV positions, matches them with the project's AVA and
 * adds manual quantity adjustments. The operations that open a dialog share one order: ask the
 * host, check again that the viewer is open, change the document, refresh, schedule a save. A
 * created or edited position also goes through syncLvQuantityTool() before the refresh, so its
 * tool is up to date when the page is redrawn. Deleting has to reach further, into tools,
 * measurements, source links and room assignments that carry the position's id.
 */
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/lv/plan_lv_controller.h"

#include <algorithm>

namespace {

// Removes the matching elements in one pass and keeps the order of the rest. Pointers and
// references into the vector must not be used afterwards.
template <class T, class Pred> void eraseIf(std::vector<T>& items, Pred pred)
{
    items.erase(std::remove_if(items.begin(), items.end(), pred), items.end());
}

} // namespace

void PlanLvController::createLvPosition()
{
    PlanViewerServices& viewer = m_parts.viewer;
    if (viewer.closed() || !viewer.host())
        return;
    const std::optional<LvPositionForm> form =
        viewer.host()->askLvPosition(LvPositionForm::forNew(projectStandardSummary()));
    if (!form || viewer.closed())
        return;
    // The form may yield no position; then the list stays as it is and nothing is saved.
    const std::optional<LvPosition> made = form->newPosition(QString::number(ZarnIdFactory::uniqueMicros()));
    if (!made)
        return;
    m_parts.document.edit().lvPositions.push_back(*made);
    syncLvQuantityTool(*made);
    viewer.refresh();
    viewer.scheduleSave();
}

void PlanLvController::editLvPosition(const LvPosition& position)
{
    if (m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    // The argument may be a copy: the list's record of its id is the one changed.
    const QString id = position.id;
    if (!m_parts.document.lvById(id))
        return;
    const std::optional<LvPositionForm> form =
        m_parts.viewer.host()->askLvPosition(LvPositionForm::forEdit(*m_parts.document.lvById(id)));
    // Looked up again after the dialog: the list may have changed meanwhile, which could remove
    // the record or move it in memory.
    LvPosition* stored = m_parts.document.lvById(id);
    if (!form || m_parts.viewer.closed() || !stored)
        return;
    form->applyTo(*stored);
    syncLvQuantityTool(*stored);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

void PlanLvController::deleteLvPosition(const LvPosition& position)
{
    // Copied first, because the argument may be an element of the very list that is erased from
    // next.
    const QString id = position.id;
    PlanStateDocument& doc = m_parts.document.edit();
    eraseIf(doc.lvPositions, [&](const LvPosition& p) { return p.id == id; });
    // Generated tools go with their position, while tools made by the user stay and merely lose
    // the link in the loop below. With one of each linked to id "7", the first is erased and the
    // second remains with an empty lvPositionId.
    eraseIf(doc.quantityTools, [&](const QuantityTool& t) { return t.generatedFromLv && t.lvPositionId == id; });
    for (QuantityTool& t : doc.quantityTools)
        if (t.lvPositionId == id)
            t.lvPositionId.reset();
    // Covers the measurements of all plans, not just the active one. They are kept, as the drawn
    // measurement is still valid without a position. Both the list and the single pointers may be
    // null.
    for (auto& [path, list] : doc.measurementsByPlan)
        if (list)
            for (const PlanMeasurementPtr& m : *list)
                if (m && m->lvPositionId == id)
                    m->lvPositionId.reset();
    // Unlike measurements, these records are dropped whole instead of having their id cleared.
    eraseIf(doc.quantitySourceLinks, [&](const QuantitySourceLink& l) { return l.lvPositionId == id; });
    eraseIf(doc.roomLvAssignments, [&](const RoomLvAssignment& a) { return a.lvPositionId == id; });
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

LvQuantityResult PlanLvController::lvQuantityResult(const LvPosition& position) const
{
    return LvQuantityResults::of(m_parts.document.data(), position);
}

QHash<QString, LvQuantityResult> PlanLvController::lvQuantityResults() const
{
    return LvQuantityResults::all(m_parts.document.data());
}

void PlanLvController::highlightLv(const LvPosition& position)
{
    // Works as a toggle: a second call for the same position clears the highlight.
    if (selection().highlightedLvId == position.id)
        selection().highlightedLvId.reset();
    else
        selection().highlightedLvId = position.id;
    // Selects the first measurement of the active plan that belongs to the position. Without a
    // match the earlier selection stays. Highlight and selection are not part of the document, so
    // no save is scheduled.
    if (const MeasurementList list = m_parts.document.activeMeasurements()) {
        const auto first = std::find_if(list->begin(), list->end(), [&](const PlanMeasurementPtr& m) {
            return m && m->lvPositionId == position.id;
        });
        if (first != list->end())
            selection().selectedMeasurementId = (*first)->id;
    }
    m_parts.viewer.refresh();
}

std::vector<PlanMeasurementPtr> PlanLvController::measurementsForLv(const LvPosition& position) const
{
    return LvListLogic::measurementsFor(m_parts.document.data(), position);
}

std::vector<LvRoomQuantity> PlanLvController::roomQuantitiesForLv(const LvPosition& position) const
{
    return LvListLogic::roomQuantitiesFor(m_parts.document.data(), position);
}

// Fetches the AVA rows asynchronously and merges them into the LV positions. Each way out,
// including a closed viewer and an error, calls finish(), so a caller can rely on done to end its
// waiting state. With silent set, the hints and the error message are not shown to the user.
void PlanLvController::syncLvFromAva(bool silent, std::function<void()> done)
{
    // Wraps the callback so that an empty std::function can be passed.
    auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    if (projectId.isEmpty()) {
        if (!silent)
            m_parts.viewer.showInfo(QStringLiteral("Ohne Projekt ist kein AVA-Abgleich möglich."));
        finish();
        return;
    }
    // Without a source the project's AVA has no positions to offer.
    const std::shared_ptr<AvaLvSource> source = m_parts.viewer.params().avaSource;
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [source, projectId] { return source ? source->positions(projectId) : QList<AvaLvRow>(); },
        [this, silent, finish](const QList<AvaLvRow>& rows) {
            if (m_parts.viewer.closed()) {
                finish();
                return;
            }
            if (rows.isEmpty()) {
                if (!silent)
                    m_parts.viewer.showInfo(
                        QStringLiteral("In der AVA dieses Projekts gibt es noch keine LV-Positionen."));
                finish();
                return;
            }
            const AvaLvSyncResult result = syncLvWithAva(m_parts.document.edit().lvPositions, rows);
            if (result.added + result.linked + result.updated > 0) {
                m_parts.viewer.refresh();
                m_parts.viewer.scheduleSave();
            }
            // A silent run still speaks up when positions were added or linked. For example, 3
            // updated and none added or linked is saved without a message, while 1 added shows the
            // summary.
            if (!silent || result.added + result.linked > 0)
                m_parts.viewer.showInfo(result.summary());
            finish();
        },
        [this, silent, finish](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("ZARNOVA AVA-Abgleich der LV-Positionen"), error);
            if (!silent && !m_parts.viewer.closed())
                m_parts.viewer.showInfo(QStringLiteral("AVA-Abgleich fehlgeschlagen: ") + ZarnFailure::message(error));
            finish();
        });
}

void PlanLvController::addQuantityAdjustment(bool subtract)
{
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (!path || m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    const std::optional<QuantityAdjustmentInput> input =
        m_parts.viewer.host()->askQuantityAdjustment(subtract, m_parts.document.data().lvPositions);
    // The adjustment belongs to the plan that was active when the dialog opened. If another plan
    // is active by now, the input is discarded rather than booked on the wrong one.
    if (!input || m_parts.viewer.closed() || m_parts.document.activePlanPath() != path)
        return;
    QuantityAdjustmentInput read = *input;
    // The caller's direction wins over whatever the returned input holds.
    read.subtract = subtract;
    const std::optional<QuantityAdjustment> adjustment =
        read.toAdjustment(QString::number(ZarnIdFactory::uniqueMicros()), *path, ZarnClock::nowLocal());
    if (!adjustment)
        return;
    m_parts.document.activeAdjustments()->push_back(*adjustment);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

PlanLvController::PlanLvController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanLvController::state()
{
    return m_parts.state;
}

PlanSelection& PlanLvController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanLvController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanLvController::selection() const
{
    return m_parts.selection;
}
