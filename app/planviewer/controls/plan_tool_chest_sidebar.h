#pragma once

#include <QWidget>

class PlanViewerSession;

// Tab 1 of the left sidebar: the markup presets and the project's quantity tools.
class PlanToolChestSidebar : public QWidget {
    Q_OBJECT
public:
    explicit PlanToolChestSidebar(PlanViewerSession& session, QWidget* parent = nullptr);

private:
    PlanViewerSession& m_session;
};
