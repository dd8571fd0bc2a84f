// The program's first window on a second start with an unchanged 800 MB database against a second
// start on an empty one, whole process: the program's entry runs in a child process of this
// benchmark (with the data folder of its case, offscreen), from the process start until the
// main window's first paint. The cases alternate, one child at a time; each case's median and
// the median ratio are printed, and the start-up copies each case left. A first start on a
// fresh folder (the schema created) is shown for information. Target: the 800 MB start within
// twice the empty one.
#include "bench_env.h"
#include "bench_large_database.h"
#include "main.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 7;
constexpr int largeMegabytes = 800;
const char* const childFlag = "--first-window-child";

// Notes the first paint of a shown main window, then ends the program as closing it would.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(receiver);
            if (widget && widget->isVisible() && qobject_cast<QMainWindow*>(widget->window())) {
                m_done = true;
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QTimer::singleShot(0, [] {
                    QApplication::closeAllWindows();
                    QApplication::quit();
                });
            }
        }
        return false;
    }

private:
    bool m_done = false;
};

// The child's own isolated folders come from its start; the data folder of its case is the
// argument after the flag.
int runChild(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    qputenv("APPDATA", argv[2]);
    const auto cleanUp = qScopeGuard([] { QDir(ZarnBenchEnv::isolatedRoot).removeRecursively(); });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARNOVA"));
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    return zarnAppMain({});
}

// Milliseconds from the child's start to its first paint; -1 when it never painted.
double startOnce(const QString& program, const QString& appData)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, {QString::fromLatin1(childFlag), appData});
    double ms = -1;
    QByteArray out;
    while (child.waitForReadyRead(120000)) {
        out += child.readAllStandardOutput();
        if (out.contains("shown\n")) {
            ms = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(120000))
        child.kill();
    return ms;
}

qsizetype startCopies(const QString& appData)
{
    qsizetype n = 0;
    QDirIterator it(appData, {QStringLiteral("*.sqlite.bak")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QString databaseFileIn(const QString& appData)
{
    QDirIterator it(appData, {QStringLiteral("*.sqlite"), QStringLiteral("*.db")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.contains(QLatin1String("backup")))
            return file;
    }
    return {};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zarnova-bench-start-XXXXXX"));
    const QString empty = root.filePath(QStringLiteral("empty"));
    const QString large = root.filePath(QStringLiteral("large"));

    // First starts: each folder gets its schema, the large one then its payload. The program's
    // first starts still write (one-time markers); a write within two seconds of a start counts as
    // a change. So both folders are started, two seconds apart, until a start takes no copy: the
    // measured starts then find their file unchanged since their last copy.
    const double first = startOnce(program, empty);
    if (first < 0 || startOnce(program, large) < 0) {
        std::fprintf(stderr, "FAILED: the program showed no window\n");
        return 1;
    }
    const QString file = databaseFileIn(large);
    if (file.isEmpty()) {
        std::fprintf(stderr, "FAILED: no database file in %s\n", qPrintable(large));
        return 1;
    }
    ZarnBenchLargeDatabase::fill(file, largeMegabytes);
    QElapsedTimer copyTimer;
    copyTimer.start();
    startOnce(program, large);
    const double withCopy = double(copyTimer.nsecsElapsed()) / 1e6;
    for (const QString& folder : {empty, large}) {
        for (int settle = 0; settle < 6; ++settle) {
            QThread::msleep(2100);
            const qsizetype before = startCopies(folder);
            startOnce(program, folder);
            if (startCopies(folder) == before)
                break;
        }
    }
    const qsizetype emptyCopies = startCopies(empty);
    const qsizetype largeCopies = startCopies(large);

    std::vector<double> emptyStarts, largeStarts, ratios;
    for (int round = 0; round < rounds; ++round) {
        const double a = startOnce(program, empty);
        const double b = startOnce(program, large);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "FAILED: the program showed no window\n");
            return 1;
        }
        emptyStarts.push_back(a);
        largeStarts.push_back(b);
        ratios.push_back(b / a);
    }
    std::printf("database: %s, %.0f MB\n", qPrintable(QFileInfo(file).fileName()),
                double(QFileInfo(file).size()) / 1e6);
    std::printf("first start, fresh folder:            %.0f ms\n", first);
    std::printf("start that copies the 800 MB file:    %.0f ms (whole process)\n", withCopy);
    std::printf("second start, empty database:         median %.0f ms of %d\n", median(emptyStarts), rounds);
    std::printf("second start, unchanged 800 MB:       median %.0f ms of %d\n", median(largeStarts), rounds);
    std::printf("ratio 800 MB / empty: %.2f (median of pairs; target at most 2)\n", median(ratios));
    std::printf("start-up copies taken during the rounds: empty %lld, 800 MB %lld\n",
                qlonglong(startCopies(empty) - emptyCopies), qlonglong(startCopies(large) - largeCopies));
    return 0;
}
