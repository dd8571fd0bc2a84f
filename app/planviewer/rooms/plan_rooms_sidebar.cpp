#include "planviewer/rooms/plan_rooms_sidebar.h"
#include "planviewer/controls/plan_side_panels.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QVBoxLayout>

PlanRoomsSidebar::PlanRoomsSidebar(PlanViewerSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("pv.rooms"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PlanPanelTitle(QStringLiteral("RÄUME"), nullptr, this));
    column->addStretch();
}
