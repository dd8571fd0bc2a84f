/*
 * Links two open plans as old and new revision. The host asks for the pair, the choice is checked
 * again against the document, and then the link, both records' status and the split view are
 * written before the new plan's tab is activated. Every early return comes before the first change
 * to the document.
 */
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "planviewer/page/plan_viewer_session.h"

void PlanViewerSession::linkRevision()
{
    if (m_closed)
        return;
    PlanStateDocument& doc = m_state.document;
    const int count = int(doc.openPdfPaths.size());
    if (count < 2) {
        showSnack(QStringLiteral("Öffne zuerst mindestens zwei Planrevisionen."));
        return;
    }
    if (!m_host)
        return;
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << doc.openPdfNames.value(i);
    // An active index out of range falls back to 0. The active plan is offered as the old
    // revision: with 0 active the new one is 1, with 2 active it is 0.
    const int active = doc.activePdfIndex >= 0 && doc.activePdfIndex < count ? doc.activePdfIndex : 0;
    const int preselectedNew = active == 0 ? 1 : 0;
    const std::optional<std::pair<int, int>> chosen = m_host->askRevisionLink(labels, preselectedNew, active);
    if (!chosen || m_closed)
        return;
    const auto [oldIndex, newIndex] = *chosen;
    // The plans may have been closed while the dialog was open.
    if (oldIndex == newIndex || oldIndex < 0 || newIndex < 0 || oldIndex >= doc.openPdfPaths.size() ||
        newIndex >= doc.openPdfPaths.size())
        return;
    const QString oldPath = doc.openPdfPaths.at(oldIndex);
    const QString newPath = doc.openPdfPaths.at(newIndex);
    PlanRecord* oldRecord = doc.planRecords.find(oldPath);
    PlanRecord* newRecord = doc.planRecords.find(newPath);
    if (!oldRecord || !newRecord)
        return;

    // Has to run while the old tab is still active, before activatePdfIndex() below switches it.
    captureActiveViewState();
    PlanRevisionLink link;
    link.id = QString::number(ZarnIdFactory::uniqueMicros());
    link.oldPlanPath = oldPath;
    link.newPlanPath = newPath;
    link.oldRevision = oldRecord->revision;
    link.newRevision = newRecord->revision;
    link.createdAt = ZarnClock::nowLocal();
    doc.revisionLinks.push_back(std::move(link));
    oldRecord->status = QStringLiteral("Archiviert");
    newRecord->status = QStringLiteral("Aktuell");
    // The old plan goes into the split view, beside the new one that becomes active.
    m_state.splitViewIndex = oldIndex;
    m_state.splitViewEnabled = true;
    // Switching the tab restores the new plan's stored view and schedules the save.
    activatePdfIndex(newIndex);
    refresh();
    scheduleSave();
}
