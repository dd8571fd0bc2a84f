#pragma once

#include "core/data/site_records/schedule_scope_repository.h"
#include "core/domain/schedule_records.h"
#include "core/schedule/rough_plan_form.h"
#include "core/schedule/schedule_calculation.h"
#include "core/schedule/schedule_display.h"
#include "core/schedule/schedule_edit_guard.h"
#include "core/schedule/schedule_review.h"
#include "core/schedule/schedule_task_form.h"
#include "core/schedule/schedule_task_service.h"

#include <QDate>
#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ZarnDatabase;

// What a change of the session touched; the page repaints the parts that show it.
enum class ScheduleChange : unsigned {
    loading = 1u << 0,    // a load started or ended (also with a failure)
    data = 1u << 1,       // tasks, dependencies, baseline or summaries
    filters = 1u << 2,    // search, trade or status filter
    view = 1u << 3,       // the chosen view
    statusDate = 1u << 4, // the status date
    chart = 1u << 5,      // the chart's scale or colour switch
    project = 1u << 6,    // another project
};
Q_DECLARE_FLAGS(ScheduleChanges, ScheduleChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(ScheduleChanges)

// The choices of the page that stay while the user only switches the project.
struct ScheduleViewSettings {
    int view = 0; // 0 "Bauzeitenplan" … 4 "Termin-Check"
    QString tradeFilter = QStringLiteral("Alle Gewerke");
    QString statusFilter = QStringLiteral("Alle Status");
    QString search;
    QDate statusDate; // today when the session is made
    std::optional<GanttScale> scale;
    bool colorByTrade = false;

    bool operator==(const ScheduleViewSettings&) const = default;
};

// The five key figures, always over the whole project.
struct ScheduleFigures {
    int tasks = 0;
    int overdue = 0;
    int milestones = 0;
    int nextDays = 0; // the lookahead's tasks
    int findings = 0;

    bool operator==(const ScheduleFigures&) const = default;
};

// What one rebuild of the page shows, computed once from the loaded lists.
struct ScheduleOverview {
    QList<ScheduleTask> filtered;
    QList<ScheduleConflict> findings;
    QList<ScheduleTask> lookahead;
    ScheduleFigures figures;
};

// The project and what the editor opens with.
struct ScheduleEditorOpening {
    std::optional<ScheduleTask> task; // none: a new task
    ScheduleTaskForm form;
    ScheduleTaskLists lists;
};

// The schedule page without widgets: the loaded lists, the filters, the view, the status date,
// the chart's choices, the key figures and the review rows; and the changing workflows
// (recalculation, baseline, task save and deletion), each asking the edit guard first and ending
// with a load. Database work runs through ZarnAsync; only the newest started load is taken, and
// answers for another project are dropped. Messages for the snack bar go out as `message`.
class ScheduleSession : public QObject {
    Q_OBJECT
public:
    static inline const QString allTrades = QStringLiteral("Alle Gewerke");
    static inline const QString allStatuses = QStringLiteral("Alle Status");
    static const QStringList& statusChoices();

    // On the shared database service.
    explicit ScheduleSession(ScheduleViewSettings settings = {}, QObject* parent = nullptr);
    ScheduleSession(ZarnDatabase& database, ScheduleViewSettings settings, QObject* parent = nullptr);

    // Another project id loads anew; the settings stay.
    void setProject(const QString& projectId);
    const QString& projectId() const { return m_projectId; }

    // Reads tasks, dependencies, the newest baseline and the scope summaries (a failed summary
    // read gives none). A failed read ends the load with loadError() set and an error log line.
    void load();
    bool loading() const { return m_loading; }
    // Tells the page to repaint from the loaded lists (the lock may have changed meanwhile).
    void refresh() { change(ScheduleChange::data); }
    const std::optional<QString>& loadError() const { return m_loadError; }

    const QList<ScheduleTask>& tasks() const { return m_tasks; }
    const QList<ScheduleDependency>& dependencies() const { return m_dependencies; }
    const std::optional<ScheduleBaseline>& baseline() const { return m_baseline; }
    const QHash<QString, ScheduleScopeSummary>& summaries() const { return m_summaries; }
    const std::optional<ScheduleTask> task(const QString& taskId) const;

    const ScheduleViewSettings& settings() const { return m_settings; }
    void setView(int view);
    void setSearch(const QString& text);
    void setTradeFilter(const QString& trade);
    void setStatusFilter(const QString& status);
    void setStatusDate(const QDate& day);
    void setScale(std::optional<GanttScale> scale);
    void setColorByTrade(bool byTrade);

    // "Alle Gewerke" and the distinct trades of all tasks; the filter as the choice shows it.
    QStringList trades() const;
    QString shownTradeFilter() const;
    // The tasks passing trade, status and search, in task order.
    QList<ScheduleTask> filteredTasks() const;
    ScheduleFigures figures() const;
    ScheduleOverview overview() const;
    // The rows of a review view (1 to 4) for the overview; empty for view 0.
    QList<ScheduleReviewRow> reviewRows(int view, const ScheduleOverview& overview) const;

    // The lock text, or none; blocked() also sends it as a message.
    std::optional<QString> lock() const;
    bool blocked() const;

    // "Neu berechnen": all tasks over all dependencies, stored in one transaction, then loaded.
    void recalculate();
    // "Basisplan speichern": all tasks frozen under "Basisplan " and today's date.
    void saveBaseline();
    // Reads the editor's lists (and the task's scope) and hands them to `show` unless the guard
    // says no or the session is gone; an id naming no loaded task opens nothing.
    void openEditor(const std::optional<QString>& taskId, std::function<void(ScheduleEditorOpening)> show);
    // The editor's answer: stored, then loaded.
    void saveTask(const ScheduleTaskForm& form);
    // The deletion after its question; the guard is asked first.
    void removeTask(const QString& taskId);
    // "Grobplan aus Gewerken": unless the guard says no, reads the project's participants (a failed
    // read leaves the plan trades alone) and hands the dialog's form to `show`.
    void prepareRoughPlan(const RoughPlanSource& source, std::function<void(RoughPlanForm)> show);
    // Replaces the generated tasks by the form's plan with its takt and the user as responsible.
    void createRoughPlan(const RoughPlanForm& form);
    // "PDF": the 14-day overview while "14 Tage" shows, else the filtered tasks as the schedule,
    // built and filed on the task runner; `pdfFiled` or a message follows.
    void exportPdf(const QString& projectNumber, const QString& projectName);

signals:
    void changed(ScheduleChanges what);
    void message(const QString& text, int milliseconds);
    // "<title> gespeichert: <path>".
    void pdfFiled(const QString& text, const QString& path);

private:
    struct Loaded;
    void change(ScheduleChanges what);
    void say(const QString& text) const;

    ZarnDatabase* m_database;
    ScheduleEditGuard m_guard;
    QString m_projectId;
    ScheduleViewSettings m_settings;
    QList<ScheduleTask> m_tasks;
    QList<ScheduleDependency> m_dependencies;
    std::optional<ScheduleBaseline> m_baseline;
    QHash<QString, ScheduleScopeSummary> m_summaries;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    quint64 m_generation = 0;
};
