#pragma once

#include <QWidget>

class PlanViewerSession;

// Tab 5 of the left sidebar: the rooms of the active plan.
class PlanRoomsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit PlanRoomsSidebar(PlanViewerSession& session, QWidget* parent = nullptr);

private:
    PlanViewerSession& m_session;
};
