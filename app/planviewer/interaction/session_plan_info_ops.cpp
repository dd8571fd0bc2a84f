#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include <QFileInfo>
#include <algorithm>

void PlanNavigationController::editPlanMetadata(const PlanRecord& record)
{
    // The argument may be a copy: the stored record of its path is the one changed.
    if (m_parts.viewer.closed() || !m_parts.document.data().planRecords.find(record.path))
        return;
    const std::optional<PlanMetadataInput> input =
        m_parts.viewer.host() ? m_parts.viewer.host()->askPlanMetadata(PlanMetadata::inputOf(record)) : std::nullopt;
    // The page may have closed, or the plan gone, while the dialog was open.
    PlanRecord* stored = m_parts.document.edit().planRecords.find(record.path);
    if (!input || m_parts.viewer.closed() || !stored)
        return;
    PlanMetadata::apply(*stored, *input);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

void PlanNavigationController::chooseSplitView()
{
    const PlanStateDocument& doc = m_parts.document.data();
    if (doc.openPdfPaths.isEmpty() || m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    QStringList names;
    for (int i = 0; i < doc.openPdfPaths.size(); ++i) {
        const QString name = doc.openPdfNames.value(i);
        names << (name.isEmpty() ? QFileInfo(doc.openPdfPaths.at(i)).fileName() : name);
    }
    // An index left from a choice before plans were closed starts on the last plan.
    const int start = std::clamp(state().splitViewIndex, 0, int(names.size()) - 1);
    const std::optional<int> choice = m_parts.viewer.host()->askSplitView(names, start, state().splitViewEnabled);
    if (!choice || m_parts.viewer.closed())
        return;
    if (*choice < 0) {
        state().splitViewEnabled = false;
    } else {
        state().splitViewIndex = *choice;
        state().splitViewEnabled = true;
    }
    // The split view is not part of the saved state.
    m_parts.viewer.notify(PlanChange::view);
}

void PlanNavigationController::closeSplitView()
{
    state().splitViewEnabled = false;
    m_parts.viewer.notify(PlanChange::view);
}
