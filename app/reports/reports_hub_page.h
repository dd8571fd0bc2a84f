#pragma once

#include "core/ui/app_export.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class ReportBusyButton;
class ReportsNavRow;

// The reports module of a project: a 220-wide navigation of the six report entries and the
// content of the selected one, made anew on each selection. The cost report is built from here;
// the defect report opens through the host.
class ZARN_APP_EXPORT ReportsHubPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int navigationWidth = 220;

    // What the host offers beyond messages: the defect report dialog for the project (none: the
    // page says the area is in preparation).
    struct Host {
        std::function<void(const ReportProject& project)> openDefectReport;
    };

    // "Bautagesbericht", "Wochenbericht", "Protokolle", "Mängelbericht", "Kostenbericht",
    // "Eigene Berichte".
    static const QStringList& entryLabels();

    ReportsHubPage(ReportProject project, ReportMessages messages, Host host = {}, QWidget* parent = nullptr);

    const ReportProject& project() const { return m_project; }
    int selected() const { return m_selected; }
    // Shows the entry; an index outside 0 … 4 shows the placeholder of "Eigene Berichte".
    void select(int index);
    // The content shown now.
    QWidget* content() const { return m_content; }
    bool costBusy() const { return m_costBusy; }

    // The cost report: loaded, built and filed in the background; its messages still appear when
    // the page is replaced meanwhile.
    void createCostReport();

signals:
    // Once a cost report run has ended (filed or failed), while the page is still there.
    void costReportDone();

private:
    QWidget* makeContent(int index);
    QWidget* placeholder();
    QWidget* defectPanel();
    QWidget* costPanel();
    void setCostBusy(bool busy);
    void restyle();

    ReportProject m_project;
    ReportMessages m_messages;
    Host m_host;
    int m_selected = 0;
    bool m_costBusy = false;

    QWidget* m_navigation = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_projectName = nullptr;
    QWidget* m_divider = nullptr;
    QLabel* m_note = nullptr;
    QList<ReportsNavRow*> m_rows;
    QScrollArea* m_contentRoom = nullptr;
    QWidget* m_content = nullptr;
    ReportBusyButton* m_costButton = nullptr;
};
