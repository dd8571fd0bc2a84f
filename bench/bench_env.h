#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

// Every benchmark program runs in its own temporary folder: APPDATA, HOME and the XDG folders
// point there before main() starts, so no benchmark can touch real user data.
namespace ZarnBenchEnv {

inline QString isolate()
{
    // Removed with all it holds when the program ends, after everything made later.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zarnova-bench-home-XXXXXX"));
    static const bool isolated = [] {
        const QByteArray path = root.path().toUtf8();
        for (const char* name : {"APPDATA", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, path);
        return true;
    }();
    (void)isolated;
    return root.path();
}

inline const QString isolatedRoot = isolate();

} // namespace ZarnBenchEnv
