#pragma once

#include "core/schedule/schedule_session.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QWidget>
#include <functional>

class GanttChartView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class RoughPlanDialog;
class ScheduleReviewList;
class ScheduleTaskEditor;
class ZarnTableSkeleton;

// The project the page shows, as the shell hands it over.
struct ScheduleProject {
    QString id;
    QString number;
    QString name;
};

// What the page asks of its host.
struct ScheduleHost {
    std::function<void(const QString& text, int milliseconds)> showSnack;
    // A message with an action that stays until it is closed or used.
    std::function<void(const QString& text, const QString& actionLabel, std::function<void()> action)> showAction;
    // The buildings and trades of the project's plans; none: the directory's trades alone.
    std::function<RoughPlanSource()> roughPlanSource;
    // Each change of the kept choices, so the next page of another project starts with them.
    std::function<void(const ScheduleViewSettings&)> keepSettings;
};

// The schedule page of a project: header with actions, key figures and view chips, the lock
// banner, the filter bar and the chosen view (Gantt chart or a review list), over one
// ScheduleSession that holds the state and the workflows.
class ZARN_APP_EXPORT ProjectSchedulePage : public QWidget {
    Q_OBJECT
public:
    ProjectSchedulePage(ScheduleProject project, ScheduleViewSettings settings, ScheduleHost host,
                        QWidget* parent = nullptr);

    ScheduleSession* session() const { return m_session; }
    const ScheduleProject& project() const { return m_project; }
    // Another project loads anew; number and name changes only repaint.
    void setProject(ScheduleProject project);

    GanttChartView* chart() const { return m_chart; }
    ScheduleReviewList* reviewList() const { return m_review; }
    // The editor as it opens, before it is shown (tests and the probe answer it).
    std::function<void(ScheduleTaskEditor&)> editorShown;
    // The rough plan dialog as it opens, before it is shown.
    std::function<void(RoughPlanDialog&)> roughPlanShown;

    // The header's subtitle: number · name · "Soll, Ist und Vorschau".
    static QString subtitle(const ScheduleProject& project);

private:
    void buildHeader(QWidget* header);
    void buildFilterBar(QWidget* bar);
    void rebuild(ScheduleChanges what);
    void showView(const ScheduleOverview& overview);
    void applyTheme();
    void say(const QString& text, int milliseconds = 4000) const;
    void openEditor(const std::optional<QString>& taskId);
    void openRoughPlan();
    void askDelete(const QString& taskId);
    void pickStatusDate();

    ScheduleProject m_project;
    ScheduleHost m_host;
    ScheduleSession* m_session;

    QStackedLayout* m_states = nullptr; // skeleton, failure, content
    ZarnTableSkeleton* m_skeleton = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_rough = nullptr;
    QPushButton* m_baseline = nullptr;
    QPushButton* m_recalc = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_new = nullptr;
    QList<QWidget*> m_tiles;
    QList<QLabel*> m_tileNumbers;
    QList<QToolButton*> m_chips;
    QWidget* m_lock = nullptr;
    QLabel* m_lockText = nullptr;
    QWidget* m_filterBar = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QComboBox* m_trade = nullptr;
    QComboBox* m_status = nullptr;
    QLabel* m_statusDate = nullptr;
    QToolButton* m_statusDateButton = nullptr;
    QStackedWidget* m_views = nullptr; // chart, review list, empty block
    GanttChartView* m_chart = nullptr;
    ScheduleReviewList* m_review = nullptr;
    QWidget* m_empty = nullptr;
    bool m_filling = false;
};
