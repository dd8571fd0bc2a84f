#pragma once

#include "core/domain/daily_report.h"
#include "core/format/zarn_json.h"
#include "core/reports/report_runs.h"
#include "core/ui/app_export.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class DailyReportEditor;
class DailyReportsView;
class QLabel;
class QPushButton;
class QStackedLayout;
class ReportBusyButton;
class ZarnPill;
class ZarnTableSkeleton;

// The section "Bautagesbericht": the project's daily reports as cards (newest day first), the
// report of a chosen day made with that day's project weather, the editor for a report, and one
// report or a date range as PDF in the project's report folder. Loads when made, after a report
// was created and edited and after each save.
class ZARN_APP_EXPORT DailyReportsPage : public QWidget {
    Q_OBJECT
public:
    DailyReportsPage(ReportProject project, ReportMessages messages, QWidget* parent = nullptr);

    const ReportProject& project() const { return m_project; }
    const QList<DailyReport>& reports() const { return m_reports; }
    bool loading() const { return m_loading; }
    bool creating() const { return m_creating; }
    bool exporting() const { return m_exporting; }
    DailyReportsView* view() const { return m_view; }
    // The editor open now, or null.
    DailyReportEditor* editor() const;

    // Loads the project's reports again.
    void reload();
    // Asks for a day, captures its weather, makes or finds its report and opens it in the editor.
    void createReport();
    // The editor for the report, opened window-modal; its saves reload the list.
    DailyReportEditor* edit(const DailyReport& report);
    // Asks for a date range and files its PDF.
    void exportRange();
    // One report alone, or every report of the range, as PDF; nothing while one is made.
    void exportReports(const QList<DailyReport>& reports);
    void exportDays(const QDate& first, const QDate& last);

    // The status pill of the cards and the editor.
    static ZarnPill* statusBadge(const QString& status, QWidget* parent = nullptr);
    // The weather record of the day in the project weather (location and id); none when there is
    // no such forecast day or the weather cannot be loaded. `done` runs later, while `receiver` lives.
    static void weatherFor(const ReportProject& project, const QDate& day, QObject* receiver,
                           std::function<void(std::optional<ordered_json>)> done);

signals:
    // After each load (also a failed one), each finished PDF run and each closed editor.
    void loaded();
    void exported();
    void editorClosed();

private:
    void showReports(const QList<DailyReport>& reports);
    void showFailure(const QString& message);
    void openCreated(const DailyReport& report);
    void runExport(DailyReportRun input);
    void setCreating(bool creating);
    void setExporting(bool exporting);
    void restyle();

    ReportProject m_project;
    ReportMessages m_messages;
    QList<DailyReport> m_reports;
    int m_generation = 0;
    bool m_loading = false;
    bool m_creating = false;
    bool m_exporting = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_rangeButton = nullptr;
    ReportBusyButton* m_createButton = nullptr;
    QStackedLayout* m_stack = nullptr;
    ZarnTableSkeleton* m_skeleton = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_empty = nullptr;
    DailyReportsView* m_view = nullptr;
};
