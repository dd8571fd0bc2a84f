#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <functional>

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
