// The project weather: the geocoder's candidates of a location and a project's load, over the
// hosts of the app settings.
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/weather/project_weather_repository.h"

#include <QEventLoop>

// What the weather card and page show of a stored snapshot (probe_dashboard.cpp).
ordered_json probeWeatherPresent(const QStringList& words);

namespace {

using ZarnJson::str;

ordered_json weatherCandidates(const QStringList& words)
{
    // The location is the first positional word; the result repeats it beside the names found for
    // it.
    const QString location = ZarnToolArgs::parse(words).positional(0, QStringLiteral("<Ort>"));
    ordered_json candidates = ordered_json::array();
    for (const QString& candidate : ProjectWeatherRepository::geocodeCandidates(location))
        candidates.push_back(str(candidate));
    return {{"location", str(location)}, {"candidates", candidates}};
}

// Makes a blocking call of the repository's callback interface: a local event loop runs until one
// of the two callbacks has stored its outcome and quit the loop. Afterwards either snapshot or
// failure is set, and the code below relies on that.
ordered_json weatherLoad(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words, {QStringLiteral("project"), QStringLiteral("location")}, {QStringLiteral("force")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QString location = args.requireOption(QStringLiteral("location"));
    std::optional<ProjectWeatherSnapshot> snapshot;
    // Qt does not support exceptions thrown through its event loop, so the error callback only
    // stores the error and it is rethrown once the loop has ended.
    std::exception_ptr failure;
    QObject receiver;
    QEventLoop loop;
    // The callbacks capture snapshot, failure and loop by reference, so this function must not
    // return before one of them has run.
    ProjectWeatherRepository::instance().load(
        location, projectId, &receiver,
        [&](ProjectWeatherSnapshot loaded) {
            snapshot = std::move(loaded);
            loop.quit();
        },
        [&](std::exception_ptr error) {
            failure = error;
            loop.quit();
        },
        {.force = args.flag(QStringLiteral("force"))});
    loop.exec();
    // Runs before the rethrow, so a failed load passes through here just as a successful one does.
    ZarnTask::waitForIdle();
    if (failure)
        std::rethrow_exception(failure);
    ordered_json out = snapshot->toJson();
    out["fromStore"] = snapshot->fromStore;
    return out;
}

ordered_json weather(const QStringList& arguments)
{
    // value(0) gives an empty string when no word follows, so a bare "weather" ends in the error
    // below instead of an out-of-range access.
    const QString sub = arguments.value(0);
    if (sub == QLatin1String("candidates"))
        return weatherCandidates(arguments.mid(1));
    if (sub == QLatin1String("load"))
        return weatherLoad(arguments.mid(1));
    if (sub == QLatin1String("present"))
        return probeWeatherPresent(arguments.mid(1));
    throw ZarnError(QStringLiteral("Unbekannter Wetterbefehl „%1“: candidates, load oder present.").arg(sub));
}

} // namespace

QList<ZarnToolCommand> probeWeatherCommands()
{
    return {
        {QStringLiteral("weather"),
         QStringLiteral("weather candidates <Ort> | load --project <id> --location <Ort> [--force] | "
                        "present <Wetterstand.json> [--now <Zeit>]"),
         QStringLiteral("das Projektwetter: die Suchnamen eines Orts, das Laden der Prognose eines Projekts und "
                        "was Wetterkarte und Wetterseite von einem Stand zeigen"),
         weather},
    };
}
