// The 3D workspace page on the spread model of about 100 MB with its mesh already in the cache,
// on a display with GLX (software OpenGL here):
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" bench_ifc bim_workspace [--mb N]
// prints {"ifcBytes", "metadataBytes", "readyMs" (page made to the viewer's "ready", target at
// most 3000), "maxStallMs" (the longest the UI thread did not answer a 5 ms timer meanwhile, at
// most 50), "load"}. Pages on the small house open first in the same window, so the web engine's
// own start is not counted.
#include "bench_env.h"
#include "bench_main.h"
#include "bim/bim_3d_view.h"
#include "bim/ifc_3d_page.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/platform/web_view_environment.h"
#include "core/util/zarn_error.h"
#include "support/bim_page_driver.h"
#include "support/ifc_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

QString writeModel(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Das Testmodell konnte nicht geschrieben werden."));
    return path;
}

struct Opened {
    double metadataMs = -1;
    double stallToMetadataMs = 0;
    double readyMs = -1;
    double maxStallMs = 0;
    QString error;
};

// The page opens inside one window that stays, as the program's pages open in its main window: a
// window's own making is no part of opening a page.
Opened openPage(QWidget& window, const QString& ifc, const QString& folder)
{
    Ifc3dPageArgs args;
    args.ifcPath = ifc;
    args.cacheFolder = folder;
    args.modelName = QFileInfo(ifc).completeBaseName();
    QElapsedTimer clock, beat;
    QTimer ticker;
    double maxStall = 0;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        maxStall = std::max(maxStall, double(beat.nsecsElapsed()) / 1e6 - 5.0);
        beat.restart();
    });
    clock.start();
    beat.start();
    ticker.start();
    auto state = std::make_shared<Ifc3dPageState>(args);
    Opened out;
    QObject::connect(state.get(), &Ifc3dPageState::changed, [&] {
        if (out.metadataMs < 0 && state->meshKey()) {
            out.metadataMs = double(clock.elapsed());
            out.stallToMetadataMs = maxStall;
        }
    });
    auto page = std::make_unique<Ifc3dPage>(state, Ifc3dPageHost{}, &window);
    window.layout()->addWidget(page.get());
    page->show();
    BimPageDriver::waitUntil([&] { return state->ready() || !state->errorText().isEmpty(); }, 120000);
    out.readyMs = double(clock.elapsed());
    out.maxStallMs = maxStall;
    out.error = state->errorText();
    ticker.stop();
    return out;
}

int run(qint64 mb)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache/ifc3d"));
    QDir().mkpath(folder);
    IfcFixture::writeAll(dir.path());
    const QString house = dir.filePath(QStringLiteral("haus_ifc2x3.ifc"));
    const QString ifc =
        writeModel(dir.filePath(QStringLiteral("gross.ifc")), IfcFixture::gross(mb * 1024 * 1024, true));
    // The warm cache: both pairs built before any page opens.
    for (const QString& model : {house, ifc})
        IfcMeshCache::build(model, IfcMeshCache::locate(model, folder));
    const IfcMeshCache::Target target = IfcMeshCache::locate(ifc, folder);

    QWidget window;
    window.setLayout(new QVBoxLayout);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(1100, 800);
    window.show();
    // Twice: the GL driver keeps the shaders it compiles in a cache under the (here temporary) home,
    // which a second page reads; a user's machine has it from the first 3D page on.
    openPage(window, house, folder);
    const Opened warmUp = openPage(window, house, folder);
    if (!warmUp.error.isEmpty())
        throw ZarnError(warmUp.error);
    // The embedded view's own construction on the UI thread, for comparison with the longest stall.
    QElapsedTimer made;
    made.start();
    auto view = std::make_unique<Bim3dView>(
        folder, target.key, [](const QJsonObject&) {}, std::make_shared<Bim3dViewController>());
    const double viewCreateMs = double(made.nsecsElapsed()) / 1e6;
    view.reset();
    const Opened opened = openPage(window, ifc, folder);
    if (!opened.error.isEmpty())
        throw ZarnError(opened.error);

    QFile loadFile(QStringLiteral("/proc/loadavg"));
    const QString load =
        loadFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadFile.readAll()).trimmed() : QString();
    const QJsonObject out{{QStringLiteral("ifcBytes"), double(QFileInfo(ifc).size())},
                          {QStringLiteral("metadataBytes"), double(QFileInfo(target.json).size())},
                          {QStringLiteral("metadataMs"), opened.metadataMs},
                          {QStringLiteral("stallToMetadataMs"), opened.stallToMetadataMs},
                          {QStringLiteral("readyMs"), opened.readyMs},
                          {QStringLiteral("maxStallMs"), opened.maxStallMs},
                          {QStringLiteral("warmUpReadyMs"), warmUp.readyMs},
                          {QStringLiteral("viewCreateMs"), viewCreateMs},
                          {QStringLiteral("load"), load}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    ZarnPlatform::prepareWebViewEnvironment();
    QApplication app(argc, argv);
    qint64 mb = 100;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--mb")));
    if (at >= 0 && at + 1 < args.size())
        mb = std::max<qint64>(1, args[at + 1].toLongLong());
    try {
        return run(mb);
    } catch (const ZarnError& e) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(e.message()));
        return 1;
    }
}
