// The operations of the left sidebar the menus start.
#include "planviewer/interaction/session_internal.h"
#include "planviewer/page/plan_viewer_session.h"

// Stand-in: presets and quantity tools are not saved from the current tool yet.
void PlanViewerSession::saveCurrentAsTool()
{
    showSnack(SessionOps::preparing());
}

// Stand-in: the sidebar's preset list is not built yet.
void PlanViewerSession::restoreDefaultMarkupPresets()
{
    showSnack(SessionOps::preparing());
}

// Stand-in: the name is not asked for yet.
void PlanViewerSession::editCurrentUserName()
{
    showSnack(SessionOps::preparing());
}

void PlanViewerSession::setLeftSidebarTab(int tab)
{
    if (m_state.leftSidebarTab == tab)
        return;
    m_state.leftSidebarTab = tab;
    notify(PlanChange::panels);
}

void PlanViewerSession::setPlanSearchText(const QString& text)
{
    if (m_state.planSearchText == text)
        return;
    m_state.planSearchText = text;
    notify(PlanChange::panels);
}

QList<int> PlanViewerSession::listedPlanIndexes() const
{
    const PlanStateDocument& doc = m_state.document;
    const QString search = m_state.planSearchText.toLower();
    QList<int> listed;
    for (int i = 0; i < doc.openPdfPaths.size(); ++i) {
        const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.at(i));
        // The parts joined by single blanks, so "A-101 B" finds plan A-101 in revision B.
        const QString text = QStringList{doc.openPdfNames.value(i), record ? record->title : QString(),
                                         record ? record->planNumber : QString(), record ? record->revision : QString()}
                                 .join(QLatin1Char(' '))
                                 .toLower();
        if (text.contains(search))
            listed.append(i);
    }
    return listed;
}

void PlanViewerSession::togglePlanFavorite(const QString& path)
{
    PlanRecord* record = m_state.document.planRecords.find(path);
    if (!record)
        return;
    record->favorite = !record->favorite;
    notify(PlanChange::tabs);
    scheduleSave();
}

void PlanViewerSession::showInfo(const QString& text)
{
    showSnack(text, 1800);
}
