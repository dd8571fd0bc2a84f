/*
 * Registers the Today page and the weather details page and keeps the weather they share. Both
 * modules use one page function and one ShellDashboardState. The state starts a load through the
 * repository and hands out the same load object until project, location or refresh count change;
 * the load announces its end, good or bad, with settled().
 */
#include "shell/dashboard/dashboard_module.h"

#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "core/weather/project_weather_repository.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/dashboard/dashboard_page.h"
#include "shell/dashboard/weather_details_page.h"
#include "shell/shell_context.h"

void DashboardWeatherLoad::finish(ProjectWeatherSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    emit settled();
}

// Rethrown only to tell the types apart: a ZarnError brings its own message, anything else is
// described by the error log.
void DashboardWeatherLoad::fail(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        text = e.message();
    } catch (...) {
        text = ErrorLog::describe(error);
    }
    m_error = text;
    emit settled();
}

void ShellDashboardState::shellEvent(ShellContext&, ShellEvent event, int)
{
    // The details page shows the weather of the project it was opened for, never another's.
    if (event == ShellEvent::projectSwitched)
        weatherDetailsSnapshot.reset();
}

ProjectWeatherRepository& ShellDashboardState::weatherSource() const
{
    return weatherRepository ? *weatherRepository : ProjectWeatherRepository::instance();
}

std::shared_ptr<DashboardWeatherLoad> ShellDashboardState::weatherForActiveProject(ShellContext& context)
{
    const ProjectInfo& project = context.workspace().activeProject();
    // With project p1 in Wien the key is "p1|Wien|0"; a press on refresh makes it "p1|Wien|1",
    // which no longer matches and starts a new load.
    const QString key =
        project.id + QLatin1Char('|') + project.location + QLatin1Char('|') + QString::number(weatherRefreshCount);
    if (weatherLoad && key == weatherKey)
        return weatherLoad;
    weatherKey = key;
    // The old load goes with its receiver, so its answer is dropped.
    weatherLoad = std::make_shared<DashboardWeatherLoad>();
    // The callbacks hold a plain pointer: a shared one would keep a replaced load alive and let
    // its late answer arrive.
    DashboardWeatherLoad* load = weatherLoad.get();
    weatherSource().load(
        project.location, project.id, load, [load](ProjectWeatherSnapshot snapshot) { load->finish(snapshot); },
        [load](std::exception_ptr error) { load->fail(error); }, {.force = weatherRefreshCount > 0});
    return weatherLoad;
}

namespace {

QWidget* dashboardPage(ShellContext& context, int moduleIndex)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    auto& state = context.moduleState<ShellDashboardState>();
    // Module 18 without a snapshot, as after a project switch, falls through to the dashboard.
    if (moduleIndex == ShellDashboardState::weatherModule && state.weatherDetailsSnapshot)
        return new WeatherDetailsPage(context, *state.weatherDetailsSnapshot);
    return new DashboardPage(context);
}

} // namespace

void registerDashboardModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor dashboard = ShellModuleDescriptor::named(
        0, QStringLiteral("Heute"), QStringLiteral("dashboard"),
        ShellSidebarEntry::top(QStringLiteral("Heute"), QStringLiteral("dashboard")), QStringLiteral("erste-schritte"));
    dashboard.room = QStringLiteral("dashboard");
    dashboard.page = dashboardPage;
    dashboard.makeState = ShellModuleDescriptor::stateOf<ShellDashboardState>();
    modules.add(dashboard);

    // The weather details of a chosen snapshot; without one the dashboard.
    ShellModuleDescriptor weather = ShellModuleDescriptor::named(
        ShellDashboardState::weatherModule, QStringLiteral("Wetter"), QString(), {}, QStringLiteral("bautagesbericht"));
    // No makeState here: both pages use the state that module 0 registers.
    weather.room = QStringLiteral("dashboard");
    weather.page = dashboardPage;
    modules.add(weather);
}
