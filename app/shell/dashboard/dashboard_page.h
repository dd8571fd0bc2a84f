#pragma once

#include "core/dashboard/dashboard_rules.h"
#include "core/domain/project_issue.h"
#include "core/domain/schedule_records.h"
#include "core/ui/app_export.h"
#include "core/weather/project_weather_snapshot.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;
class ShellContext;
struct ShellDashboardState;
class DashboardWeatherLoad;

// The Today page (module 0): greeting, figures, weather, priorities, appointments, decisions,
// activity, the project overview and the quick actions. It keeps nothing of its own between
// builds: a build reads the shell and recomputes, the layout follows the page's width.
class ZARN_APP_EXPORT DashboardPage : public QWidget {
    Q_OBJECT
public:
    explicit DashboardPage(ShellContext& context, QWidget* parent = nullptr);
    ~DashboardPage() override;

    bool compact() const { return m_compact; }
    // How often the content was built.
    int builds() const { return m_builds; }
    // Builds the content again now.
    void rebuild();

    // The weather card alone, as the page shows it (compact or wide).
    static QWidget* weatherCard(ShellContext& context, bool compact);
    // The weather details page after the pause of the state, while the shell is shown.
    static void openWeatherDetailsAfterPointer(ShellContext& context, const ProjectWeatherSnapshot& snapshot);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Inputs;
    // What the cards of the issues show: a refresh builds again only the cards whose rows changed.
    struct IssueRows {
        QList<DashboardKpi> kpis;
        QList<DashboardRow> priorities;
        QList<DashboardRow> decisions;
        QList<DashboardRow> activity;
    };
    IssueRows issueRows() const;
    Inputs currentInputs() const;
    void followShell();
    int availableWidth() const;
    void refreshIssueCards(Inputs inputs);

    QWidget* header();
    QWidget* figures();
    QWidget* priorityCard();
    QWidget* appointmentsCard();
    QWidget* decisionsCard();
    QWidget* activityCard();
    QWidget* overviewCard();
    QWidget* quickAccessCard();
    void go(int module);
    void goAndCreate(int module);

    ShellContext& m_context;
    QScrollArea* m_room = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_figures;
    QPointer<QWidget> m_priorities;
    QPointer<QWidget> m_decisions;
    QPointer<QWidget> m_activity;
    // The project start card, kept from build to build; null without a module that provides it.
    QPointer<QWidget> m_startCard;
    bool m_compact = false;
    int m_builds = 0;
    std::unique_ptr<Inputs> m_inputs;
    QList<ProjectIssue> m_issues;
    QMap<QString, QMap<QString, int>> m_interactions;
    QDate m_today;
    // Counts the schedule queries: the card follows only the newest.
    std::shared_ptr<int> m_scheduleQuery;
    IssueRows m_rows;
};
