#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QList>
#include <QWidget>
#include <functional>

class PlanDocumentTab;
class PlanNavigationController;
class PlanStateDocument;
class QHBoxLayout;
class QScrollArea;
class QToolButton;

// The strip of open plan tabs above the plan: a click activates a tab, its close button closes
// it, its grip drags it to another place, and "+" opens a plan of the project. Follows the page's
// refreshes in place, so a tab under the pointer survives the rebuild.
class PlanDocumentTabs : public QWidget {
    Q_OBJECT
public:
    // Opening, activating and closing plans, which the session does; the page wires them.
    struct Plans {
        std::function<void(int index)> activate;
        std::function<void(int index)> close;
        std::function<void()> openProjectPlan;
    };

    static constexpr int stripHeight = 40;
    static constexpr int tabSpacing = 4;
    static constexpr int minTabWidth = 190;
    static constexpr int maxTabWidth = 290;
    static constexpr int tooltipDelayMs = 350;
    static inline const QString gripHint = QStringLiteral("Am Griffsymbol ziehen, um den Tab zu verschieben.");

    PlanDocumentTabs(PlanNavigationController& navigation, const PlanViewerModel& model, Plans plans,
                     QWidget* parent = nullptr);

    void refreshTabs();
    int tabCount() const { return int(m_tabs.size()); }

    // Each tab's width in a strip of the given width holding count tabs.
    static int tabWidth(int stripWidth, int count);
    // The tab's label: the record's plan number, its title, the display name, "Plan n"; "Plan"
    // for an index outside the open plans.
    static QString documentTabLabel(const PlanStateDocument& document, int index);
    // The display name: the name given with the plan, else the last segment of its path.
    static QString documentTabName(const PlanStateDocument& document, int index);
    // "REV " and the record's revision, "A" without one.
    static QString revisionBadge(const PlanStateDocument& document, int index);
    // The key of a tab: it stays with its plan when the order changes.
    static QString tabKey(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    void applyWidths();

    PlanNavigationController& m_navigation;
    PlanViewerModel m_viewer;
    Plans m_plans;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowWidget = nullptr;
    QHBoxLayout* m_row = nullptr;
    QList<PlanDocumentTab*> m_tabs;
    QToolButton* m_add = nullptr;
};
