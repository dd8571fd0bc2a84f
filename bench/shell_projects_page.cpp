// The projects page with 200 projects, each with its own cover (JPEG, 1280 × 720): building the
// page until its first frame is painted (targets under 150 ms), and one key typed into its search
// until the page is painted again (under 30 ms). The page is built in a window of 1600 × 1000 as
// the shell shows it; each figure is the median of its repetitions. The first build of a run also
// decodes the covers; it is reported alongside as "cold". The time until all listed cards exist
// (built a screenful per turn after the first frame) is printed for information.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/theme/zarn_theme_context.h"
#include "modules.h"
#include "shell/projects/shell_projects.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int projectCount = 200;

QString coverFolder()
{
    const QString folder = ZarnBenchEnv::isolatedRoot + QStringLiteral("/covers");
    QDir().mkpath(folder);
    return folder;
}

QList<ProjectInfo> projectsWithCovers()
{
    static const QList<ProjectInfo> projects = [] {
        const QString folder = coverFolder();
        QList<ProjectInfo> list;
        for (int i = 0; i < projectCount; ++i) {
            ProjectInfo p;
            p.id = QStringLiteral("project-%1").arg(i);
            p.number = QStringLiteral("P-2026-%1").arg(i, 3, 10, QLatin1Char('0'));
            p.name = QStringLiteral("Wohnanlage %1").arg(i);
            p.location = i % 2 ? QStringLiteral("Schaan") : QStringLiteral("Vaduz");
            p.projectManager = QStringLiteral("Leitung %1").arg(i % 7);
            p.description = QStringLiteral("Neubau mit Tiefgarage und drei Häusern, Etappe %1.").arg(i % 5);
            p.status = i % 11 == 0 ? QStringLiteral("Archiviert") : QStringLiteral("Aktiv");
            p.phase = i % 3 ? QStringLiteral("Planung") : QStringLiteral("Ausführung / Bau");
            p.endDate = QStringLiteral("1.%1.2027").arg(i % 12 + 1);
            QImage image(1280, 720, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
            QPainter paint(&image);
            paint.drawText(image.rect(), Qt::AlignCenter, p.name);
            paint.end();
            p.imagePath = folder + QStringLiteral("/%1_cover.jpg").arg(p.id);
            image.save(p.imagePath, "JPG", 85);
            list.append(p);
        }
        return list;
    }();
    return projects;
}

// Counts the paints of the page's widgets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The shell state with the projects and a shown window of the program's size; a step ends
// once the window has painted what changed (the paint runs inside the event processing).
struct Bed {
    ZarnovaShellState shell{ShellModules::standard()};
    QWidget window;
    PaintCounter counter;
    Bed()
    {
        shell.projects = projectsWithCovers();
        shell.activeProjectId = shell.projects.first().id;
        shell.setShown(false);
        window.resize(1600, 1000);
        window.show();
        QApplication::processEvents();
        qApp->installEventFilter(&counter);
    }
    // The page built, laid out and painted.
    QWidget* openPage()
    {
        QWidget* page = ShellProjects::page(shell, &window);
        page->setGeometry(window.rect());
        page->show();
        QApplication::processEvents();
        // The first frame: the window paints the new page now.
        page->repaint();
        return page;
    }
};

void shell_projects_page_build(benchmark::State& state)
{
    Bed bed;
    // Only the very first build decodes the covers.
    static bool cold = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget* page = bed.openPage();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (cold)
            std::printf("cold build (covers decoded): %.1f ms\n", seconds * 1000);
        cold = false;
        state.counters["paints"] = bed.counter.paints;
        bed.counter.paints = 0;
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(shell_projects_page_build)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same until every listed card exists: the page builds a screenful of cards per turn of the event
// loop, so the rest follows after the first frame; for information.
void shell_projects_page_all_cards(benchmark::State& state)
{
    Bed bed;
    // Archived projects are not listed.
    const auto listed = std::count_if(bed.shell.projects.begin(), bed.shell.projects.end(),
                                      [](const ProjectInfo& p) { return p.status != QStringLiteral("Archiviert"); });
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget* page = bed.openPage();
        auto cards = [page] {
            int count = 0;
            for (QWidget* w : page->findChildren<QWidget*>())
                count += w->objectName().startsWith(QStringLiteral("project.card.")) &&
                         w->objectName().count(QLatin1Char('.')) == 2;
            return count;
        };
        while (cards() < listed)
            QApplication::processEvents();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(shell_projects_page_all_cards)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One key typed into the search: the listed cards change and the page paints again.
void shell_projects_page_search_key(benchmark::State& state)
{
    Bed bed;
    QWidget* page = bed.openPage();
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("projects.search"));
    // "1" narrows to the projects with a 1 in their number or name, Backspace lists all again.
    bool narrow = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (narrow)
            search->insert(QStringLiteral("1"));
        else
            search->backspace();
        QApplication::processEvents();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        narrow = !narrow;
    }
    state.counters["paints_per_key"] = benchmark::Counter(bed.counter.paints, benchmark::Counter::kAvgIterations);
    delete page;
}
BENCHMARK(shell_projects_page_search_key)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv, [](QApplication& app) {
        ZarnDatabase::instance();
        // The program's style sheet: it decides much of what building widgets costs.
        app.setStyleSheet(ZarnThemeContext::instance().theme().styleSheet(1.0));
    });
}
