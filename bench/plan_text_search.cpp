// The plan text search on a 100-page plan (A3 sheets with room labels), written here.
// - first match: from the start of the scan (after the 500 ms typing delay, which is not
//   counted) until the first match is current; the text sits on page 3. Target: under 300 ms.
// - whole scan: from the start of the scan until every page is searched. Target: under 3 s.
// Run it beside "pdftotext" over the same file (written to the temp folder the program prints)
// to set the scan against a plain text extraction.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int pages = 100;
const QSizeF a3Landscape(1191, 842);

QString writePlan(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(a3Landscape, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter p(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7);
    p.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        p.setPen(QPen(Qt::black, 1.5));
        int room = 0;
        for (double x = 40; x + 150 < a3Landscape.width(); x += 160) {
            for (double y = 40; y + 100 < a3Landscape.height(); y += 110) {
                p.drawRect(QRectF(x, y, 150, 100));
                ++room;
                p.drawText(QPointF(x + 6, y + 14), QStringLiteral("Raum %1.%2 Büro").arg(page + 1).arg(room));
                p.drawText(QPointF(x + 6, y + 26),
                           QStringLiteral("NGF 24,50 m² · Achse %1").arg(QChar('A' + room % 8)));
            }
        }
        // The searched word: every tenth page from the third on.
        if (page % 10 == 2)
            p.drawText(QPointF(60, 820), QStringLiteral("Technikzentrale Lüftung"));
    }
    p.end();
    return path;
}

const QString& plan()
{
    static QTemporaryDir dir;
    static const QString path = writePlan(dir.filePath(QStringLiteral("plan_100.pdf")));
    return path;
}

void plan_text_search(benchmark::State& state)
{
    PdfViewerController controller;
    PdfViewerWidget widget;
    widget.setController(&controller);
    widget.resize(1600, 1000);
    widget.openFile(plan());
    widget.show();
    if (!ZarnBenchTiming::waitUntil([&] { return controller.isReady(); })) {
        state.SkipWithError("viewer not ready");
        return;
    }
    PdfTextSearcher searcher(&controller);
    std::vector<double> first;
    std::vector<double> whole;
    for (auto _ : state) {
        searcher.resetTextSearch();
        QElapsedTimer timer;
        // Typed: the scan begins once the typing delay is over, and the clock starts with it.
        searcher.startTextSearch(QStringLiteral("technikzentrale"));
        ZarnBenchTiming::waitUntil([&] { return searcher.pageCount() > 0; });
        timer.start();
        ZarnBenchTiming::waitUntil([&] { return searcher.currentIndex() == 0; });
        first.push_back(timer.nsecsElapsed() / 1e6);
        ZarnBenchTiming::waitUntil([&] { return !searcher.isSearching(); });
        whole.push_back(timer.nsecsElapsed() / 1e6);
        state.SetIterationTime(whole.back() / 1e3);
        if (searcher.matches().size() != pages / 10) {
            state.SkipWithError("wrong match count");
            return;
        }
    }
    state.counters["first_match_ms_median"] = ZarnBenchTiming::median(first);
    state.counters["whole_scan_ms_median"] = ZarnBenchTiming::median(whole);
    state.counters["first_under_300ms"] = ZarnBenchTiming::median(first) < 300 ? 1 : 0;
    state.counters["whole_under_3s"] = ZarnBenchTiming::median(whole) < 3000 ? 1 : 0;
}
BENCHMARK(plan_text_search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
