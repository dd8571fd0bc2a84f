#pragma once

#include "core/reports/week_groups.h"
#include "core/ui/app_export.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QToolButton;
class WeeklyReportsView;
class ZarnTableSkeleton;

// The section "Wochenbericht": the project's daily reports by calendar week, one card per week
// (newest first), a read-only view of a week's days and the week's PDF in the project's report
// folder. Loads once when made and again on "Aktualisieren"; keeps no records of its own.
class ZARN_APP_EXPORT WeeklyReportsPage : public QWidget {
    Q_OBJECT
public:
    WeeklyReportsPage(ReportProject project, ReportMessages messages, QWidget* parent = nullptr);

    // What the list shows now: the weeks of the last load.
    const QList<WeekGroup>& weeks() const { return m_weeks; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    WeeklyReportsView* view() const { return m_view; }

    // Loads the project's daily reports again.
    void reload();
    // The week's view of its days; null for a key no card has.
    QWidget* showWeek(const QString& key);
    // The week's PDF; nothing while one is being made.
    void exportWeek(const QString& key);

signals:
    // After each load (also a failed one) and each finished PDF, for tests and the probe.
    void loaded();
    void exported();

private:
    const WeekGroup* week(const QString& key) const;
    void showWeeks(const QList<WeekGroup>& weeks);
    void showFailure(const QString& message);
    void setBusy(bool busy);
    void restyle();

    ReportProject m_project;
    ReportMessages m_messages;
    QList<WeekGroup> m_weeks;
    int m_generation = 0;
    bool m_loading = false;
    bool m_busy = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedLayout* m_stack = nullptr;
    ZarnTableSkeleton* m_skeleton = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    WeeklyReportsView* m_view = nullptr;
};
