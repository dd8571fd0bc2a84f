#pragma once

#include "core/ui/app_export.h"
#include "core/weather/project_weather_snapshot.h"

#include <QWidget>

class ShellContext;

// The weather details page (module 18): one snapshot explained for site planning. It shows the
// snapshot only; it loads and stores nothing.
class ZARN_APP_EXPORT WeatherDetailsPage : public QWidget {
    Q_OBJECT
public:
    WeatherDetailsPage(ShellContext& context, ProjectWeatherSnapshot snapshot, QWidget* parent = nullptr);

private:
    QWidget* header();
    QWidget* hero();
    QWidget* values();
    QWidget* course();
    QWidget* forecast();

    ShellContext& m_context;
    ProjectWeatherSnapshot m_snapshot;
};
