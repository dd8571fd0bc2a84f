// A defect report of 200 entries, 100 of them with a plan excerpt on 10 plans: cold (empty page
// cache) and warm (every excerpt from its file), loader and PDF in one run as the report screen
// does it.
//
//   bench_defect_report [scale] [--write <pdf>]
//
// scale multiplies the entries (16: 3200 entries, 1600 excerpts on the same 10 plans); --write
// keeps the warm run's PDF to compare outputs. The peak memory is the whole process's (run it
// under /usr/bin/time -v).
//
// Goals (scale 1): cold under 15 s, warm under 4 s; peak memory at scale 16 under 600 MB.
#include "core/reports/defect_report.h"
#include "bench_env.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/reports/plan_excerpt_renderer.h"
#include "core/util/zarn_clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>

namespace {

const QString project = QStringLiteral("bench-project");

// An A1 landscape plan with a grid of rooms and labels.
QString writePlan(const QString& folder, int index)
{
    const QString path = folder + QStringLiteral("/Plan-%1.pdf").arg(index);
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(2384, 1684), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.5));
    for (int x = 40; x < 2340; x += 120) {
        for (int y = 40; y < 1640; y += 90) {
            painter.drawRect(QRectF(x, y, 110, 80));
            painter.drawText(QPointF(x + 8, y + 20), QStringLiteral("R %1.%2").arg(x / 120).arg(y / 90));
        }
    }
    painter.end();
    return path;
}

struct Run {
    double ms = 0;
    qsizetype bytes = 0;
    QByteArray pdf;
    int rendered = 0;
    int hits = 0;
};

Run report(const QString& cache)
{
    QElapsedTimer timer;
    timer.start();
    PlanExcerptRenderer renderer(cache);
    ProjectIssueRepository issues(ZarnDatabase::instance());
    DefectReportOptions options;
    options.planExcerpts = true;
    options.history = true;
    const QList<DefectReportEntry> entries =
        DefectReportLoader(issues, [&](const DefectReportExcerptRequest& pin) {
            return renderer.render(pin.planPath, pin.x, pin.y, pin.label, PlanExcerptRenderer::pinColor(pin.completed));
        }).load(project, options);
    Run run;
    run.rendered = renderer.renderedPages();
    run.hits = renderer.cacheHits();
    renderer.dispose();
    const QByteArray pdf = DefectReportPdf::build(QStringLiteral("Bench"), ZarnClock::nowLocal(), entries, options, {},
                                                  QStringLiteral("Neubau"), QStringLiteral("24-001"),
                                                  QStringLiteral("Alle Firmen · Mängel · nur offene"));
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.bytes = pdf.size();
    run.pdf = pdf;
    return run;
}

// The process's peak resident memory in MB since the last reset (Linux; 0 elsewhere).
long peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    }
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int scale = 1;
    QString writePath;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--write" && i + 1 < argc)
            writePath = QString::fromLocal8Bit(argv[++i]);
        else
            scale = std::max(1, QByteArray(argv[i]).toInt());
    }
    const QString root = ZarnBenchEnv::isolatedRoot;
    QDir().mkpath(root + QStringLiteral("/plans"));
    QStringList plans;
    for (int i = 0; i < 10; ++i)
        plans.append(writePlan(root + QStringLiteral("/plans"), i));

    ProjectIssueRepository issues(ZarnDatabase::instance());
    for (int i = 0; i < 200 * scale; ++i) {
        NewProjectIssue draft;
        draft.projectId = project;
        draft.kind = ProjectIssueKind::defect;
        draft.title = QStringLiteral("Mangel %1").arg(i + 1);
        draft.description = QStringLiteral("Beschreibung des Mangels %1 mit etwas Text.").arg(i + 1);
        draft.actor = QStringLiteral("Bench");
        draft.payload["company"] = "Muster Bau AG";
        if (i % 2 == 0) {
            ProjectIssueLocation location;
            location.id = QStringLiteral("bench-location-%1").arg(i);
            location.sourceType = QStringLiteral("plan");
            location.planPath = plans[(i / 2) % 10];
            location.x = 100.0 + (i * 37) % 2200;
            location.y = 100.0 + (i * 53) % 1500;
            location.label = QStringLiteral("A");
            draft.locations = {location};
        }
        issues.create(draft);
    }

    const QString cache = root + QStringLiteral("/cache/plan_pages");
    Run cold = report(cache);
    // Only the warm run's document is kept for --write.
    cold.pdf = {};
    const long coldPeak = peakMegabytes();
    resetPeak();
    const Run warm = report(cache);
    const long warmPeak = peakMegabytes();
    std::printf("defect report, %d entries, %d excerpts on 10 plans, cold: %.0f ms, %d pages rendered "
                "(goal < 15000 ms at scale 1)\n",
                200 * scale, 100 * scale, cold.ms, cold.rendered);
    std::printf("defect report, warm cache: %.0f ms, %d cache hits, %d pages rendered (goal < 4000 ms)\n", warm.ms,
                warm.hits, warm.rendered);
    std::printf("PDF size: %lld bytes\n", static_cast<long long>(warm.bytes));
    std::printf("peak memory: cold %ld MB, warm %ld MB (goal < 600 MB at scale 16)\n", coldPeak, warmPeak);
    if (!writePath.isEmpty()) {
        QFile file(writePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(warm.pdf) != warm.pdf.size())
            return 2;
    }
    if (scale != 1)
        return 0;
    return cold.ms < 15000 && warm.ms < 4000 ? 0 : 1;
}
