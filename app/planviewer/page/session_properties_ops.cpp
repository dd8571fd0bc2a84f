// The inspector's edits of the selected markup or measurement: in place, without an undo entry,
// each followed by a save.
#include "core/plan/plan_labels.h"
#include "planviewer/interaction/input_support.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QPointer>

using PlanInput::findById;

bool PlanViewerSession::editMarkup(const QString& markupId, const std::function<void(PlanMarkup&)>& change)
{
    if (!activePlanPath())
        return false;
    PlanMarkup* markup = findById(activeMarkups(), markupId);
    if (!markup)
        return false;
    change(*markup);
    notify(PlanChange::markups);
    scheduleSave();
    return true;
}

bool PlanViewerSession::editMeasurement(const QString& measurementId,
                                        const std::function<void(PlanMeasurement&)>& change)
{
    if (!activePlanPath())
        return false;
    const PlanMeasurementPtr* measurement = findById(activeMeasurements(), measurementId);
    if (!measurement || !*measurement)
        return false;
    change(**measurement);
    notify(PlanChange::measurements);
    scheduleSave();
    return true;
}

void PlanViewerSession::editMarkupText(const QString& markupId)
{
    const PlanMarkup* markup = activePlanPath() ? findById(activeMarkups(), markupId) : nullptr;
    if (!markup || !m_host)
        return;
    const QPointer<PlanViewerSession> self(this);
    const std::optional<QString> text =
        m_host->askMarkupTextEdit(PlanLabels::markupKind(markup->kind) + QStringLiteral(" bearbeiten"), markup->text);
    // The dialog ran an event loop: the markup is looked up again.
    if (!self || m_closed || !text)
        return;
    editMarkup(markupId, [&text](PlanMarkup& m) { m.text = *text; });
}

void PlanViewerSession::setPropertiesEditsFill(bool fill)
{
    if (m_state.propertiesEditsFill == fill)
        return;
    m_state.propertiesEditsFill = fill;
    notify(PlanChange::panels);
}
