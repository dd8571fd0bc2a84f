#pragma once

#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class PlanManagerCard;
class PlanManagerList;
class ShellContext;
struct ShellPlansState;

// The plan manager of module 2: the active project's plans as cards, with the project choice, the
// search field and the three filters. It keeps no data of its own: everything follows the shell's
// redraws. Cards are kept per plan and updated in place, so typing stays fluid.
class ZARN_APP_EXPORT PlanManagerPage : public QWidget {
    Q_OBJECT
public:
    explicit PlanManagerPage(ShellContext& context, QWidget* parent = nullptr);
    ~PlanManagerPage() override;

    // Brings the page up to date with the state at once (a change is otherwise followed in the
    // next turn of the event loop).
    void refresh();
    // The plans listed by the last refresh, in the order shown.
    const QList<ProjectPlan>& shownPlans() const { return m_shown; }
    // A drop of the card at `oldIndex` of the shown list before the card at `newIndex` (counted
    // before the removal).
    void movePlan(int oldIndex, int newIndex);
    // The index a drop at `y` (in the list's coordinates) inserts before.
    int dropIndexAt(int y) const;
    // Where the line that marks a drop before the card at `index` goes (list coordinates).
    int dropLineY(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PlanManagerList;

    QWidget* buildHead();
    QWidget* buildChoiceRow();
    QWidget* buildFilterRow();
    QComboBox* planFilter(const QString& key, QString ShellPlansState::*field);
    void scheduleRefresh();
    void syncProjects();
    void syncFilter(QComboBox* box, const QStringList& options, const QString& value);
    // Makes, fills and places the cards near the scrolled view; the others wait hidden.
    void arrange();
    void scheduleArrange();
    PlanManagerCard* createCard(const ProjectPlan& plan, int index);
    void startDrag(PlanManagerCard* card);
    void restyle();
    ShellPlansState& filters();

    ShellContext& m_context;
    std::unique_ptr<ShellPlansState> m_ownFilters;
    QComboBox* m_project = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QComboBox* m_discipline = nullptr;
    QComboBox* m_building = nullptr;
    QComboBox* m_level = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_bannerHost = nullptr;
    QPointer<QWidget> m_banner; // of a running plan reading
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    PlanManagerList* m_list = nullptr;
    QHash<QString, QPointer<PlanManagerCard>> m_cards; // by "projectId::planId"
    QList<ProjectPlan> m_shown;
    QList<QRect> m_rects; // of the shown plans' cards, in the list
    int m_rowHeight = 0;  // of a closed card
    int m_themeGeneration = 0;
    int m_styledGeneration = 0;
    bool m_refreshPending = false;
};
