#pragma once

#include "core/ui/app_export.h"
#include "core/weather/project_weather_snapshot.h"
#include "shell/shell_module_registry.h"

#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class ProjectWeatherRepository;

// One load of a project's weather, as the dashboard started it: running, then a snapshot or a
// failure's text. Only the newest load is kept, so a late answer of an older one is never shown.
class ZARN_APP_EXPORT DashboardWeatherLoad : public QObject {
    Q_OBJECT
public:
    bool running() const { return !m_snapshot && !m_error; }
    const std::optional<ProjectWeatherSnapshot>& snapshot() const { return m_snapshot; }
    const std::optional<QString>& error() const { return m_error; }

    void finish(ProjectWeatherSnapshot snapshot);
    void fail(std::exception_ptr error);

signals:
    void settled();

private:
    std::optional<ProjectWeatherSnapshot> m_snapshot;
    std::optional<QString> m_error;
};

// The state of the Today page and the weather details page (modules 0 and 18, one room).
struct ZARN_APP_EXPORT ShellDashboardState : ShellModuleState {
    static constexpr int moduleIndex = 0;
    static constexpr int weatherModule = 18;

    // Raised by the refresh buttons: every later load is forced.
    int weatherRefreshCount = 0;
    // Project id, location and refresh count of the last load.
    QString weatherKey;
    std::shared_ptr<DashboardWeatherLoad> weatherLoad;
    // The snapshot the weather details page shows; none: module 18 shows the dashboard.
    std::optional<ProjectWeatherSnapshot> weatherDetailsSnapshot;
    // Handed to the project start card, which reloads when it changes.
    int startChecklistRefresh = 0;
    // Null: the process's repository.
    ProjectWeatherRepository* weatherRepository = nullptr;
    // The pause before the details page shows, so the press that asked for it has ended.
    int detailsDelayMs = 150;

    void shellEvent(ShellContext& context, ShellEvent event, int moduleIndex) override;

    ProjectWeatherRepository& weatherSource() const;
    // The load of the active project's weather: the cached one while project, location and
    // refresh count are unchanged, else a new one (forced once a refresh was asked for).
    std::shared_ptr<DashboardWeatherLoad> weatherForActiveProject(ShellContext& context);
};

// Adds the Today page (module 0) and the weather details page (module 18).
ZARN_APP_EXPORT void registerDashboardModule(ShellModuleRegistry& modules);
