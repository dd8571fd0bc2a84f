/*
 * Creates one temporary folder for the test process and points the environment variables for user
 * data into it. setUp() must run before code that reads these variables; tearDown() deletes the
 * folder with whatever the tests left there, including the folders from freshDir() and
 * freshAppData().
 */
#include "support/test_env.h"

#include <QAtomicInt>
#include <QDir>
#include <QTemporaryDir>

namespace {
QTemporaryDir* rootDir = nullptr;
QAtomicInt counter = 0;
} // namespace

namespace ZarnTestEnv {

void setUp()
{
    rootDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/zarnova-test-XXXXXX"));
    const QString r = rootDir->path();
    for (const char* sub : {"appdata", "home", "xdg-data", "xdg-config"})
        QDir(r).mkpath(QString::fromLatin1(sub));
    qputenv("APPDATA", QDir(r).filePath(QStringLiteral("appdata")).toUtf8());
    qputenv("HOME", QDir(r).filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", QDir(r).filePath(QStringLiteral("xdg-data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(r).filePath(QStringLiteral("xdg-config")).toUtf8());
    qputenv("ZARNOVA_UI_TEST", "1");
}

void tearDown()
{
    delete rootDir;
    rootDir = nullptr;
}

QString root()
{
    return rootDir ? rootDir->path() : QDir::tempPath();
}

QString freshDir(const QString& name)
{
    // The counter runs over the whole process and is shared by all names: freshDir("a") and then
    // freshDir("b") as first calls give a-0 and b-1.
    const QString path = QDir(root()).filePath(QStringLiteral("%1-%2").arg(name).arg(counter.fetchAndAddRelaxed(1)));
    QDir().mkpath(path);
    return path;
}

QString fixture(const QString& relative)
{
    return QDir(QStringLiteral(ZARN_FIXTURES_DIR)).filePath(relative);
}

QString freshAppData()
{
    const QString dir = freshDir(QStringLiteral("appdata"));
    qputenv("APPDATA", dir.toUtf8());
    return dir;
}

} // namespace ZarnTestEnv
