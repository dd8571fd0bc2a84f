#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "planviewer/page/plan_viewer_session.h"

#include <algorithm>

namespace {

template <class T, class Pred> void eraseIf(std::vector<T>& items, Pred pred)
{
    items.erase(std::remove_if(items.begin(), items.end(), pred), items.end());
}

} // namespace

void PlanViewerSession::createLvPosition()
{
    if (m_closed || !m_host)
        return;
    const std::optional<LvPositionForm> form = m_host->askLvPosition(LvPositionForm::forNew(projectStandardSummary()));
    if (!form || m_closed)
        return;
    const std::optional<LvPosition> made = form->newPosition(QString::number(ZarnIdFactory::uniqueMicros()));
    if (!made)
        return;
    m_state.document.lvPositions.push_back(*made);
    syncLvQuantityTool(*made);
    refresh();
    scheduleSave();
}

void PlanViewerSession::editLvPosition(const LvPosition& position)
{
    if (m_closed || !m_host)
        return;
    // The argument may be a copy: the list's record of its id is the one changed.
    const QString id = position.id;
    if (!lvById(id))
        return;
    const std::optional<LvPositionForm> form = m_host->askLvPosition(LvPositionForm::forEdit(*lvById(id)));
    LvPosition* stored = lvById(id);
    if (!form || m_closed || !stored)
        return;
    form->applyTo(*stored);
    syncLvQuantityTool(*stored);
    refresh();
    scheduleSave();
}

void PlanViewerSession::deleteLvPosition(const LvPosition& position)
{
    const QString id = position.id;
    PlanStateDocument& doc = m_state.document;
    eraseIf(doc.lvPositions, [&](const LvPosition& p) { return p.id == id; });
    eraseIf(doc.quantityTools, [&](const QuantityTool& t) { return t.generatedFromLv && t.lvPositionId == id; });
    for (QuantityTool& t : doc.quantityTools)
        if (t.lvPositionId == id)
            t.lvPositionId.reset();
    for (auto& [path, list] : doc.measurementsByPlan)
        if (list)
            for (const PlanMeasurementPtr& m : *list)
                if (m && m->lvPositionId == id)
                    m->lvPositionId.reset();
    eraseIf(doc.quantitySourceLinks, [&](const QuantitySourceLink& l) { return l.lvPositionId == id; });
    eraseIf(doc.roomLvAssignments, [&](const RoomLvAssignment& a) { return a.lvPositionId == id; });
    refresh();
    scheduleSave();
}

LvQuantityResult PlanViewerSession::lvQuantityResult(const LvPosition& position) const
{
    return LvQuantityResults::of(m_state.document, position);
}

QHash<QString, LvQuantityResult> PlanViewerSession::lvQuantityResults() const
{
    return LvQuantityResults::all(m_state.document);
}

LvPosition* PlanViewerSession::lvById(const std::optional<QString>& id)
{
    if (!id || id->isEmpty())
        return nullptr;
    for (LvPosition& p : m_state.document.lvPositions)
        if (p.id == *id)
            return &p;
    return nullptr;
}

void PlanViewerSession::highlightLv(const LvPosition& position)
{
    if (m_state.highlightedLvId == position.id)
        m_state.highlightedLvId.reset();
    else
        m_state.highlightedLvId = position.id;
    if (const MeasurementList list = activeMeasurements()) {
        const auto first = std::find_if(list->begin(), list->end(), [&](const PlanMeasurementPtr& m) {
            return m && m->lvPositionId == position.id;
        });
        if (first != list->end())
            m_state.selectedMeasurementId = (*first)->id;
    }
    refresh();
}

std::vector<PlanMeasurementPtr> PlanViewerSession::measurementsForLv(const LvPosition& position) const
{
    return LvListLogic::measurementsFor(m_state.document, position);
}

std::vector<LvRoomQuantity> PlanViewerSession::roomQuantitiesForLv(const LvPosition& position) const
{
    return LvListLogic::roomQuantitiesFor(m_state.document, position);
}

void PlanViewerSession::syncLvFromAva(bool silent, std::function<void()> done)
{
    auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    const QString projectId = m_params.projectId.trimmed();
    if (projectId.isEmpty()) {
        if (!silent)
            showInfo(QStringLiteral("Ohne Projekt ist kein AVA-Abgleich möglich."));
        finish();
        return;
    }
    // Without a source the project's AVA has no positions to offer.
    const std::shared_ptr<AvaLvSource> source = m_params.avaSource;
    ZarnAsync::run(
        this, [source, projectId] { return source ? source->positions(projectId) : QList<AvaLvRow>(); },
        [this, silent, finish](const QList<AvaLvRow>& rows) {
            if (m_closed) {
                finish();
                return;
            }
            if (rows.isEmpty()) {
                if (!silent)
                    showInfo(QStringLiteral("In der AVA dieses Projekts gibt es noch keine LV-Positionen."));
                finish();
                return;
            }
            const AvaLvSyncResult result = syncLvWithAva(m_state.document.lvPositions, rows);
            if (result.added + result.linked + result.updated > 0) {
                refresh();
                scheduleSave();
            }
            if (!silent || result.added + result.linked > 0)
                showInfo(result.summary());
            finish();
        },
        [this, silent, finish](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("ZARNOVA AVA-Abgleich der LV-Positionen"), error);
            if (!silent && !m_closed)
                showInfo(QStringLiteral("AVA-Abgleich fehlgeschlagen: ") + ZarnFailure::message(error));
            finish();
        });
}

void PlanViewerSession::addQuantityAdjustment(bool subtract)
{
    const std::optional<QString> path = activePlanPath();
    if (!path || m_closed || !m_host)
        return;
    const std::optional<QuantityAdjustmentInput> input =
        m_host->askQuantityAdjustment(subtract, m_state.document.lvPositions);
    if (!input || m_closed || activePlanPath() != path)
        return;
    QuantityAdjustmentInput read = *input;
    read.subtract = subtract;
    const std::optional<QuantityAdjustment> adjustment =
        read.toAdjustment(QString::number(ZarnIdFactory::uniqueMicros()), *path, ZarnClock::nowLocal());
    if (!adjustment)
        return;
    activeAdjustments()->push_back(*adjustment);
    refresh();
    scheduleSave();
}
