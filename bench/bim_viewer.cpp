// The embedded 3D view on the 1 M-triangle spread model (`zarn_probe ifc fixture DIR --mb 52
// --spread`), on a display with GLX (software OpenGL here):
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bench_ifc bim_viewer [--mb N]
// prints {"triangles", "readyMs" (start to "ready", target at most 2500), "fullFrameMs" (a whole
// frame, at most 250 here), "orbitFps" (a drag with the motion budget, at least 30), "pickMs" (at
// most 200), "selectManyMs" (50,000 GUIDs, at most 50), "load"}.
#include "bench_env.h"
#include "bench_main.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/platform/web_view_environment.h"
#include "core/util/zarn_error.h"
#include "support/bim_page_driver.h"
#include "support/ifc_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Runs an asynchronous measurement in the page that stores its result in window.__bench.
double measureInPage(BimPageDriver& page, const QString& body)
{
    // Clearing window.__bench first keeps the result of an earlier measurement from being taken
    // for this one. The function around the body keeps its variables out of the page's global
    // scope, and the closing 1 gives the script a plain value to return.
    page.eval(QStringLiteral("window.__bench = undefined; (function () { %1 })(); 1").arg(body));
    // Remains -1 when no number arrives within the 120 seconds, so a negative figure in the output
    // means "not measured".
    double value = -1;
    BimPageDriver::waitUntil(
        [&] {
            // JSON has no undefined, so an unset result is turned into null; null is not a number,
            // and the polling goes on.
            const QJsonValue v = page.evalJson(QStringLiteral("window.__bench === undefined ? null : window.__bench"));
            if (v.isDouble())
                value = v.toDouble();
            return v.isDouble();
        },
        120000);
    return value;
}

int run(qint64 mb)
{
    // Deletes the model and the cache when run() ends. The page is declared later and therefore
    // destroyed first, while its folder still exists.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache/ifc3d"));
    QDir().mkpath(folder);
    const QString ifc = dir.filePath(QStringLiteral("gross.ifc"));
    {
        // The block closes the file, and so flushes it, before locate() and build() read it.
        QFile file(ifc);
        const QByteArray bytes = IfcFixture::gross(mb * 1024 * 1024, true);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw ZarnError(QStringLiteral("Das Testmodell konnte nicht geschrieben werden."));
    }
    const IfcMeshCache::Target target = IfcMeshCache::locate(ifc, folder);
    // The mesh is built before the clock starts, so readyMs covers opening the view and not the
    // meshing.
    const IfcMeshCacheResult built = IfcMeshCache::build(ifc, target);
    QJsonArray guids;
    {
        QFile json(target.json);
        json.open(QIODevice::ReadOnly);
        for (const QJsonValue& e :
             QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("elements")).toArray())
            guids.append(e.toObject().value(QStringLiteral("g")));
    }
    // Fills the list up to exactly 50,000 with ids the model does not have. With 38,000 elements
    // it adds "fehlt-38000" to "fehlt-49999"; a longer list is cut by the next loop instead.
    for (int i = guids.size(); i < 50000; ++i)
        guids.append(QStringLiteral("fehlt-%1").arg(i));
    while (guids.size() > 50000)
        guids.removeLast();

    QElapsedTimer clock;
    // Started before the page is constructed, so that creating the view counts towards readyMs.
    clock.start();
    BimPageDriver page(folder, target.key, QSize(1100, 800));
    const std::optional<QJsonObject> start = page.waitForStart(120000);
    const double readyMs = double(clock.elapsed());
    // A start message can be missing or of another type than "ready". Both end the run, with the
    // message itself or else the view's error text, because the measurements below need a loaded
    // model.
    if (!start || start->value(QStringLiteral("type")).toString() != QLatin1String("ready"))
        throw ZarnError(QStringLiteral("Die 3D-Ansicht meldete kein „ready“: %1")
                            .arg(start ? QString::fromUtf8(QJsonDocument(*start).toJson(QJsonDocument::Compact))
                                       : page.view->errorText()));

    // Whole frames at rest: the interval of display frames that each draw everything.
    const double fullFrameMs = measureInPage(page, QStringLiteral(R"JS(
        var n = 0, t0 = 0, yaw = -0.8;
        function step(now) {
          if (n === 1) t0 = now;
          if (n === 9) { window.__bench = (now - t0) / 8; return; }
          ++n; yaw += 0.01; zarn.command({ cmd: "look", yaw: yaw });
          requestAnimationFrame(step);
        }
        requestAnimationFrame(step);)JS"));
    // A drag: one pointer move per display frame for two seconds.
    const double orbitFps = measureInPage(page, QStringLiteral(R"JS(
        var c = document.getElementById("view"), x = 300, frames = 0, t0 = 0;
        function fire(type) {
          c.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: 300, button: 0, buttons: 1, pointerId: 9, bubbles: true }));
        }
        fire("pointerdown");
        function step(now) {
          if (!t0) t0 = now;
          if (now - t0 >= 2000) { fire("pointerup"); window.__bench = frames / ((now - t0) / 1000); return; }
          ++frames; x += 4; fire("pointermove");
          requestAnimationFrame(step);
        }
        requestAnimationFrame(step);)JS"));
    // The condition is never true, so this simply waits 400 ms with the page running; without it
    // the pick could be timed while that frame is still being drawn.
    BimPageDriver::waitUntil([] { return false; }, 400); // the full frame after the drag
    // Picks at the centre of the 1100 × 800 view. The best of five calls is kept, so that a single
    // interruption does not count.
    const double pickMs = measureInPage(page, QStringLiteral(R"JS(
        var best = 1e9;
        for (var i = 0; i < 5; ++i) { var t = performance.now(); zarn.pickAt(550, 400); best = Math.min(best, performance.now() - t); }
        window.__bench = best;)JS"));
    // Compact JSON is also a valid JavaScript array literal, so the list can be put straight into
    // the script. It is parsed before the first performance.now() and stays out of selectManyMs.
    const QString list = QString::fromUtf8(QJsonDocument(guids).toJson(QJsonDocument::Compact));
    const double selectManyMs = measureInPage(page, QStringLiteral(R"JS(
        var guids = %1, best = 1e9;
        for (var i = 0; i < 5; ++i) {
          var t = performance.now(); zarn.command({ cmd: "selectMany", guids: guids }); best = Math.min(best, performance.now() - t);
        }
        window.__bench = best;)JS")
                                                        .arg(list));

    // The machine's load goes into the output so that slow figures can be judged; where this file
    // cannot be opened the text is empty.
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    const QString load =
        loadFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadFile.readAll()).trimmed() : QString();
    // "triangles" is what the page reported on start, "builtTriangles" what the mesh build
    // counted, so the two can be compared.
    const QJsonObject out{{QStringLiteral("triangles"), start->value(QStringLiteral("triangles"))},
                          {QStringLiteral("elements"), start->value(QStringLiteral("elements"))},
                          {QStringLiteral("builtTriangles"), double(built.triangles)},
                          {QStringLiteral("readyMs"), readyMs},
                          {QStringLiteral("fullFrameMs"), fullFrameMs},
                          {QStringLiteral("orbitFps"), orbitFps},
                          {QStringLiteral("pickMs"), pickMs},
                          {QStringLiteral("selectManyMs"), selectManyMs},
                          {QStringLiteral("load"), load}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before the QApplication, which chooses its platform plugin on construction. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    ZarnPlatform::prepareWebViewEnvironment();
    QApplication app(argc, argv);
    qint64 mb = 52;
    const QStringList args = app.arguments();
    // Without a value after --mb the 52 stays. Text that is not a number converts to 0, and the
    // lower bound turns 0 and negative numbers into 1.
    const int at = int(args.indexOf(QStringLiteral("--mb")));
    if (at >= 0 && at + 1 < args.size())
        mb = std::max<qint64>(1, args[at + 1].toLongLong());
    // Errors go to stderr with exit code 1, so stdout carries nothing but the JSON result.
    try {
        return run(mb);
    } catch (const ZarnError& e) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(e.message()));
        return 1;
    }
}
