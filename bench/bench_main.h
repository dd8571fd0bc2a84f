#pragma once

#include "core/util/zarn_error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

// The main() of a benchmark program.
namespace ZarnBenchMain {

// Screens and painters run on the offscreen platform unless the caller names one.
inline void offscreenUnlessNamed()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The benchmarks this program registered, with the command line's benchmark options.
inline int runRegistered(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A whole-process mode of a benchmark program, to time it beside another program: the flag that
// starts the command line, the arguments it needs at least after the flag, and the run.
struct ProcessMode {
    const char* flag;
    qsizetype arguments;
    std::function<int(const QStringList& arguments)> run;
};

// Under a core application: the first mode the command line asks for (a ZarnError ends it with
// its message and 1), else the registered benchmarks.
inline int runModesOrRegistered(int argc, char** argv, const std::vector<ProcessMode>& modes)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (const ProcessMode& mode : modes) {
        if (args.value(0) != QLatin1String(mode.flag) || args.size() < 1 + mode.arguments)
            continue;
        try {
            return mode.run(args.mid(1));
        } catch (const ZarnError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
    }
    return runRegistered(argc, argv);
}

// The application object of type App on the offscreen platform, `setUp` (if any), then the
// registered benchmarks.
template <class App> int run(int argc, char** argv, const std::function<void(App&)>& setUp = {})
{
    offscreenUnlessNamed();
    App app(argc, argv);
    if (setUp)
        setUp(app);
    return runRegistered(argc, argv);
}

} // namespace ZarnBenchMain
