// The weekly site diary: 7 daily reports with 5 photos of about 3 MB each (4000 × 3000 JPEG),
// gathered by the day loader (photos read and shrunk) and written as one PDF. Goal: loading and
// building together under 5 s.
#include "core/reports/daily_report_pdf.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/reports/daily_report_pdf_loader.h"
#include "core/util/zarn_clock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// Writes a week of daily reports with photo files once, then times reading that week back and
// turning it into a PDF. The picture is computed rather than shipped, and stored under a separate
// path for each photo, so the loader opens 35 files. Project id and dates link the seeding to the
// measured range and have to stay in step. The size of the last PDF is reported as a counter.
const QString project = QStringLiteral("bench-project");

// A photo-like picture: smooth areas with fine grain, so JPEG lands near 3 MB as from a camera.
QByteArray cameraJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    // A fixed start value gives the same picture in each run, which keeps times and file sizes
    // comparable.
    quint32 state = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The unsigned product wraps at 32 bits, which is well defined. The top five bits
            // serve as grain from 0 to 31.
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 27);
            // The mask keeps each channel within a byte: at x = 3999 with grain 31, red is 249 +
            // 31 = 280 and wraps to 24.
            line[x] = qRgb((x / 16 + grain) & 0xFF, (y / 12 + grain) & 0xFF, ((x + y) / 24 + grain) & 0xFF);
        }
    }
    QByteArray bytes;
    // Tries qualities 60, 64 and so on up to 96 and stops at the first file of at least 3,000,000
    // bytes. If none gets there, the one at 96 is returned.
    for (int quality = 60; quality <= 98; quality += 4) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        if (bytes.size() >= 3000000)
            break;
    }
    return bytes;
}

void seedWeek()
{
    // Runs once per process, since encoding the picture several times and writing 35 files is
    // costly.
    static const bool seeded = [] {
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {project, QStringLiteral("24-001"), QStringLiteral("Neubau Nord"), 0, now, now});
        const QByteArray photo = cameraJpeg();
        const QString folder = ZarnBenchEnv::isolatedRoot + QStringLiteral("/fotos");
        QDir().mkpath(folder);
        DailyReportRepository reports;
        // These days must match the range loaded in the benchmark, 16 to 22 March, or the PDF
        // would lack reports.
        for (int day = 16; day <= 22; ++day) {
            QStringList paths;
            for (int i = 1; i <= 5; ++i) {
                const QString path = folder + QStringLiteral("/2026-03-%1_%2.jpg").arg(day).arg(i);
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(photo);
                paths.append(path);
            }
            // The report has to exist before it can be filled: the changes are laid over a copy of
            // the stored one, which save then writes back.
            const DailyReport report = reports.createOrGet(ZarnDateTime::local(2026, 3, day), project);
            DailyReportChanges changes;
            changes.photoPaths = paths;
            changes.workPerformed = QStringLiteral("Schalung und Bewehrung der Decke über dem Erdgeschoss.");
            changes.workforceEntries = QList<DailyReportWorkforceEntry>{{"Muster Bau", "Rohbau", 6, 8, ""},
                                                                        {"Elektro Frick", "Elektro", 2, 7.5, ""}};
            reports.save(report.copyWith(changes));
        }
        return true;
    }();
    Q_UNUSED(seeded);
}

void weekly_report_35_photos(benchmark::State& state)
{
    seedWeek();
    DailyReportRepository reports;
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new loader in each iteration, so nothing it might keep from one round shortens the
        // next.
        DailyReportPdfLoader loader(reports);
        const QList<DailyReportDay> days =
            loader.loadRange(project, ZarnDateTime::local(2026, 3, 16), ZarnDateTime::local(2026, 3, 22));
        bytes = DailyReportPdf::build(QStringLiteral("Bench"), days, QStringLiteral("Vaduz"),
                                      QStringLiteral("Neubau Nord"), QStringLiteral("24-001"),
                                      DailyReportPdf::weekTitle(12, QDate(2026, 3, 16), QDate(2026, 3, 22)))
                    .size();
    }
    state.counters["pdf_bytes"] = double(bytes);
}
// Three fixed iterations, as one may take seconds.
BENCHMARK(weekly_report_35_photos)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Text in the PDF needs Qt's fonts, which a core application does not provide.
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
