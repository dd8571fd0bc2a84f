#pragma once

#include "core/plan/plan_measurement.h"
#include "planviewer/controls/plan_panel_title_bar.h"
#include "planviewer/lv/plan_lv_sidebar.h"
#include "planviewer/tools/plan_tool_chest_sidebar.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class PlanPropertiesPanel;
class PlanQuantityController;
class PlanViewerSession;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// The LV list's jumps from a quantity row to its plan, made by the quantities' controller.
PlanLvView::Jumps lvJumps(PlanQuantityController& quantities);

// Tab 0: the open plans in tab order, with their search.
class PlanPlansSidebar : public QWidget {
    Q_OBJECT
public:
    explicit PlanPlansSidebar(PlanViewerSession& session, QWidget* parent = nullptr);

    // What the list shows; it is rebuilt only when this changes.
    QString signature() const;

private:
    void follow();
    void rebuild();
    QWidget* row(int index, QWidget* parent);

    PlanViewerSession& m_session;
    QLineEdit* m_search = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QString m_signature;
};

// Tab 2: the plan's three fixed layers.
class PlanLayersSidebar : public QWidget {
    Q_OBJECT
public:
    explicit PlanLayersSidebar(QWidget* parent = nullptr);
};

// The left sidebar: the bar of six icon tabs over the content of the selected one. A tab's
// content is made when the tab is selected and lives until another tab is.
class PlanLeftSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabCount = 6;
    static constexpr int tabBarHeight = 36;

    explicit PlanLeftSidebar(PlanViewerSession& session, QWidget* parent = nullptr);

    // The tab whose content is shown; any value outside 0 to 4 shows the rooms.
    static int shownTab(int leftSidebarTab);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void restyle();
    QWidget* buildTab(int tab, QWidget* parent);
    // The tool chest's calls into the markups, the LV side and the armed tool.
    PlanToolChestLinks toolChestLinks();

    PlanViewerSession& m_session;
    QList<QToolButton*> m_tabs;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    int m_contentTab = -1;
};

// One end of the workspace row: the side panel while it is shown, with the edge button that hides
// it, else a narrow rail with the button that brings it back. The left one holds the sidebar, the
// right one the inspector.
class PlanViewerSidePanelHost : public QWidget {
    Q_OBJECT
public:
    enum class Side { left, right };
    using AreaExtras = std::function<QWidget*(const AreaMeasurement& area, QWidget* parent)>;

    static constexpr int railWidth = 24;
    // The width of a shown panel in a window of the given logical width.
    static int panelWidth(Side side, double windowWidth);

    PlanViewerSidePanelHost(PlanViewerSession& session, Side side, AreaExtras areaExtras = {},
                            QWidget* parent = nullptr);

    bool panelShown() const;
    PlanLeftSidebar* sidebar() const { return m_sidebar; }
    PlanPropertiesPanel* properties() const { return m_properties; }
    // The inspector's content for the current selection; nullptr while there is none.
    QWidget* content() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void fitWidth();
    void placeEdgeButton();
    void restyle();
    QToolButton* edgeButton(const QString& name, bool pointsLeft, const QString& tip, QWidget* parent);

    PlanViewerSession& m_session;
    Side m_side;
    QWidget* m_panel = nullptr;
    QWidget* m_rail = nullptr;
    QToolButton* m_hide = nullptr;
    QToolButton* m_show = nullptr;
    PlanLeftSidebar* m_sidebar = nullptr;
    PlanPropertiesPanel* m_properties = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
