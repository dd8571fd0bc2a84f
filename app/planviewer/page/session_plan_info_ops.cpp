#include "planviewer/page/plan_viewer_session.h"

#include <QFileInfo>
#include <algorithm>

void PlanViewerSession::editPlanMetadata(const PlanRecord& record)
{
    // The argument may be a copy: the stored record of its path is the one changed.
    if (m_closed || !m_state.document.planRecords.find(record.path))
        return;
    const std::optional<PlanMetadataInput> input =
        m_host ? m_host->askPlanMetadata(PlanMetadata::inputOf(record)) : std::nullopt;
    // The page may have closed, or the plan gone, while the dialog was open.
    PlanRecord* stored = m_state.document.planRecords.find(record.path);
    if (!input || m_closed || !stored)
        return;
    PlanMetadata::apply(*stored, *input);
    refresh();
    scheduleSave();
}

void PlanViewerSession::chooseSplitView()
{
    const PlanStateDocument& doc = m_state.document;
    if (doc.openPdfPaths.isEmpty() || m_closed || !m_host)
        return;
    QStringList names;
    for (int i = 0; i < doc.openPdfPaths.size(); ++i) {
        const QString name = doc.openPdfNames.value(i);
        names << (name.isEmpty() ? QFileInfo(doc.openPdfPaths.at(i)).fileName() : name);
    }
    // An index left from a choice before plans were closed starts on the last plan.
    const int start = std::clamp(m_state.splitViewIndex, 0, int(names.size()) - 1);
    const std::optional<int> choice = m_host->askSplitView(names, start, m_state.splitViewEnabled);
    if (!choice || m_closed)
        return;
    if (*choice < 0) {
        m_state.splitViewEnabled = false;
    } else {
        m_state.splitViewIndex = *choice;
        m_state.splitViewEnabled = true;
    }
    // The split view is not part of the saved state.
    notify(PlanChange::view);
}

void PlanViewerSession::closeSplitView()
{
    m_state.splitViewEnabled = false;
    notify(PlanChange::view);
}
