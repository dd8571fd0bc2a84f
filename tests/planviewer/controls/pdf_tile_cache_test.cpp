#include "planviewer/controls/pdf_tile_cache.h"

#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/viewer_page_env.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Generous bounds, only so that a stop that does not work fails instead of hanging.
constexpr int boundMs = 60000;

// A page that takes minutes to draw.
QString bomb()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("bomb")) + QStringLiteral("/bomb.pdf");
    EXPECT_TRUE(ZarnPdfFixture::writeSlowPage(path, 200));
    return path;
}

struct TimeLimit {
    explicit TimeLimit(std::chrono::milliseconds limit) { PdfTileCache::setTimeLimitForTests(limit); }
    ~TimeLimit() { PdfTileCache::setTimeLimitForTests({}); }
};

const PdfTileKey firstTile{0, PdfTileCache::scaleKeyOf(2.0), 0, 0};
const PdfTileKey secondTile{0, PdfTileCache::scaleKeyOf(2.0), 1, 0};

// An A4 page in one colour, so that a tile tells which document it was drawn from.
std::unique_ptr<PdfEngine> plainPage(const QColor& colour)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("plain")) + QStringLiteral("/page.pdf");
    EXPECT_TRUE(ZarnPdfFixture::write(
        path, {{QSizeF(595, 842), [&](QPainter& p) { p.fillRect(QRectF(0, 0, 595, 842), colour); }}}));
    return PdfEngine::open(path, PdfEngine::Use::viewer);
}

// Every tile of the A4 page at the scale.
QList<PdfTileKey> wholePage(double scale)
{
    const QSize raster = PdfTileCache::rasterSize(QSizeF(595, 842), scale);
    QList<PdfTileKey> keys;
    for (int y = 0; y * PdfTileCache::tileSize < raster.height(); ++y) {
        for (int x = 0; x * PdfTileCache::tileSize < raster.width(); ++x)
            keys.append({0, PdfTileCache::scaleKeyOf(scale), x, y});
    }
    return keys;
}

QColor colourOf(const QImage& tile)
{
    return tile.pixelColor(tile.width() / 2, tile.height() / 2);
}

// Waits until every result has come back and been stored.
void drain(PdfTileCache& cache)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0 && cache.isIdle(); }, boundMs));
    QCoreApplication::processEvents();
}

// Fine line work and small text across every tile seam of an A4 page at scale 3.
void drawLineWork(QPainter& p)
{
    p.setPen(QPen(Qt::black, 0.3));
    for (double x = -842; x < 595; x += 7.3)
        p.drawLine(QPointF(x, 0), QPointF(x + 842, 842));
    p.setPen(QPen(Qt::darkBlue, 1.7));
    for (double r = 20; r < 420; r += 33)
        p.drawEllipse(QPointF(297, 421), r, r * 0.8);
    for (int line = 0; line < 20; ++line)
        ZarnPdfFixture::text(p, 12, 30 + line * 41, QStringLiteral("Raum 1.%1 · 24,5 m²").arg(line), 9);
}

QString lineWork()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("lines")) + QStringLiteral("/lines.pdf");
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 842), drawLineWork}}));
    return path;
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

// Workers draw many tiles while the document and the zoom change under them: whatever they
// deliver for an earlier document or zoom is dropped, and each generation's tiles all arrive.
TEST(PdfTileCache, ResultsOfAnEarlierDocumentOrZoomAreDropped)
{
    const auto red = plainPage(Qt::red);
    const auto blue = plainPage(Qt::blue);
    PdfTileCache cache(*red, 3);
    const PdfEngine* shown = red.get();
    qint64 scaleKey = 0;
    int stale = 0;
    QObject::connect(&cache, &PdfTileCache::tileReady, [&](const PdfTileKey& key) {
        const QColor expected = shown == red.get() ? QColor(Qt::red) : QColor(Qt::blue);
        if (key.scaleKey != scaleKey || colourOf(cache.tile(key)) != expected)
            ++stale;
    });
    const auto show = [&](const PdfEngine* document, double scale) {
        if (document != shown) {
            cache.setDocument(*document);
            shown = document;
        }
        scaleKey = PdfTileCache::scaleKeyOf(scale);
        cache.request(wholePage(scale));
    };
    const auto drained = [&] { drain(cache); };

    // Changes in one go, before any result could be delivered: only the last one's tiles arrive.
    show(red.get(), 2.0);
    show(red.get(), 4.0);
    show(blue.get(), 4.0);
    show(blue.get(), 2.0);
    drained();
    for (const PdfTileKey& key : wholePage(2.0))
        EXPECT_TRUE(cache.contains(key));
    EXPECT_EQ(cache.cachedTilesOf(0).size(), wholePage(2.0).size());

    // Zoomed away and back before the first tiles arrived: those wanted again are kept.
    show(blue.get(), 4.0);
    show(blue.get(), 3.0);
    show(blue.get(), 4.0);
    drained();
    for (const PdfTileKey& key : wholePage(4.0))
        EXPECT_TRUE(cache.contains(key));

    // Changes while tiles are being delivered.
    const std::pair<const PdfEngine*, double> steps[] = {{red.get(), 3.0}, {red.get(), 4.0}, {blue.get(), 4.0},
                                                         {red.get(), 2.0}, {red.get(), 3.0}, {blue.get(), 3.0}};
    for (int round = 0; round < 4; ++round) {
        for (const auto& [document, scale] : steps) {
            show(document, scale);
            QTest::qWait(round * 3);
        }
    }
    drained();
    EXPECT_EQ(stale, 0);
    for (const PdfTileKey& key : wholePage(3.0))
        EXPECT_EQ(colourOf(cache.tile(key)), QColor(Qt::blue));
    for (const PdfTileKey& key : cache.cachedTilesOf(0))
        EXPECT_EQ(colourOf(cache.tile(key)), QColor(Qt::blue));
}

// The wanted tiles of a page are drawn a few rectangles at a time and cut apart; each tile equals
// the same tile drawn alone, seams included, and tiles already there are not drawn again.
TEST(PdfTileCache, TilesCutFromOneRenderEqualTilesDrawnAloneAndOnlyMissingOnesAreDrawn)
{
    const auto document = PdfEngine::open(lineWork(), PdfEngine::Use::viewer);
    const double scale = 3.0;
    const QSize raster = PdfTileCache::rasterSize(QSizeF(595, 842), scale);
    const QList<PdfTileKey> all = wholePage(scale);
    ASSERT_EQ(all.size(), 20) << "4 columns by 5 rows, the last ones cut by the page's edge";
    PdfTileCache cache(*document, 1);
    const auto drained = [&] { drain(cache); };

    // A square of four, then the whole page: the rest is an L around it.
    const qint64 key = PdfTileCache::scaleKeyOf(scale);
    const QList<PdfTileKey> square{{0, key, 0, 0}, {0, key, 1, 0}, {0, key, 0, 1}, {0, key, 1, 1}};
    cache.request(square);
    drained();
    EXPECT_EQ(cache.renderCount(), 1);
    QHash<PdfTileKey, qint64> first;
    for (const PdfTileKey& tile : square)
        first.insert(tile, cache.tile(tile).cacheKey());
    cache.request(all);
    drained();
    EXPECT_LE(cache.renderCount(), 1 + 3) << "the L in a few rectangles, not tile by tile";
    for (const PdfTileKey& tile : square)
        EXPECT_EQ(cache.tile(tile).cacheKey(), first.value(tile)) << "drawn again";

    const auto alone = PdfEngine::open(document->path(), PdfEngine::Use::viewer);
    for (const PdfTileKey& tile : all) {
        const QRect pixels = QRect(tile.x * PdfTileCache::tileSize, tile.y * PdfTileCache::tileSize,
                                   PdfTileCache::tileSize, PdfTileCache::tileSize)
                                 .intersected(QRect(QPoint(0, 0), raster));
        const PdfRendered single = alone->renderRegion(0, raster.width(), raster.height(), pixels);
        ASSERT_EQ(single.outcome, PdfRenderOutcome::drawn);
        EXPECT_LE(largestDifference(cache.tile(tile), single.image), 2) << tile.x << "," << tile.y;
    }
}

// A render goes on while one of its tiles is still wanted, and stops once none is.
TEST(PdfTileCache, ARenderStopsOnlyWhenNoneOfItsTilesIsWanted)
{
    const auto document = PdfEngine::open(bomb(), PdfEngine::Use::viewer);
    PdfTileCache cache(*document, 1);
    QSignalSpy ready(&cache, &PdfTileCache::tileReady);
    QSignalSpy timedOut(&cache, &PdfTileCache::renderTimedOut);
    cache.request({firstTile, secondTile});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.renderCount() == 1; }, boundMs)) << "the render runs";
    cache.request({secondTile});
    QTest::qWait(200);
    EXPECT_EQ(cache.pendingCount(), 2) << "both tiles still in the one render";
    EXPECT_EQ(cache.renderCount(), 1) << "neither stopped nor started again";
    cache.request({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0 && cache.isIdle(); }, boundMs));
    EXPECT_EQ(cache.renderCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(timedOut.count(), 0);
}

TEST(PdfTileCache, TilesNoLongerWantedStopQuietlyAndClosingDoesNotWaitForThem)
{
    const auto document = PdfEngine::open(bomb(), PdfEngine::Use::viewer);
    auto cache = std::make_unique<PdfTileCache>(*document, 2);
    QSignalSpy ready(cache.get(), &PdfTileCache::tileReady);
    QSignalSpy timedOut(cache.get(), &PdfTileCache::renderTimedOut);
    cache->request({firstTile, secondTile});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->renderCount() > 0; }, boundMs)) << "a render runs";
    // A zoom or scroll asks for other tiles; here for none.
    cache->request({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache->pendingCount() == 0; }, boundMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache->isIdle(); }, boundMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(timedOut.count(), 0) << "stopped before the default limit";

    // Closing the document while both are drawn again.
    const int rendersBefore = cache->renderCount();
    cache->request({firstTile, secondTile});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->renderCount() > rendersBefore; }, boundMs)) << "a render runs";
    EXPECT_EQ(cache->pendingCount(), 2);
    cache.reset();
}

TEST(PdfTileCache, ATilePastTheTimeLimitIsReportedEvenWhenDroppedAndWantedAgain)
{
    const TimeLimit limit(300ms);
    const auto document = PdfEngine::open(bomb(), PdfEngine::Use::viewer);
    PdfTileCache cache(*document, 1);
    QSignalSpy ready(&cache, &PdfTileCache::tileReady);
    QSignalSpy timedOut(&cache, &PdfTileCache::renderTimedOut);
    cache.request({firstTile});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.renderCount() > 0; }, boundMs)) << "the render runs";
    cache.request({});
    cache.request({firstTile});
    ASSERT_TRUE(timedOut.wait(boundMs));
    EXPECT_EQ(timedOut.first().first().value<PdfTileKey>(), firstTile);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(cache.pendingCount(), 0);
    EXPECT_FALSE(cache.contains(firstTile));
}

TEST(PdfTileCache, AViewerWhosePageRunsPastTheLimitClosesTheDocumentAsDamaged)
{
    const TimeLimit limit(100ms);
    const QString path = bomb();
    PdfViewerController controller;
    PdfViewerWidget viewer;
    viewer.setController(&controller);
    QSignalSpy damaged(&viewer, &PdfViewerWidget::documentDamaged);
    ASSERT_TRUE(viewer.openFile(path));
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(damaged.wait(boundMs));
    EXPECT_EQ(viewer.document(), nullptr);
    EXPECT_FALSE(controller.isReady());
    EXPECT_EQ(viewer.loadError(), PdfEngine::damagedMessage(path));
}

TEST(PdfTileCache, APlanThatCannotBeDrawnInTimeShowsTheUnreadableCard)
{
    const TimeLimit limit(100ms);
    const ViewerPageEnv::Env env;
    const QString dataDir = ZarnDatabase::instance().dataDirectory();
    QDir().mkpath(dataDir);
    ErrorLog::initWindow(dataDir);
    const QString path = bomb();
    PlanViewerPage::Params params;
    params.projectId = ViewerPageEnv::project;
    params.initialPdfPath = path;
    PlanViewerPage page(std::move(params));
    page.resize(900, 700);
    page.show();
    const auto title = [&] { return page.findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.title")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() != nullptr; }, boundMs));
    EXPECT_EQ(title()->text(), "PDF-Datei kann nicht gelesen werden");
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.path"))->text(), path);
    EXPECT_EQ(page.pdfArea()->viewer(), nullptr);
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("FEHLER")) && log.contains(path)) << qPrintable(log);

    // "Erneut prüfen" tries the file again; closing the page then stops its tiles.
    PdfTileCache::setTimeLimitForTests({});
    page.findChild<QPushButton*>(QStringLiteral("pv.pdfArea.recheck"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.pdfArea()->viewer() != nullptr; }, boundMs));
    EXPECT_EQ(title(), nullptr);
}
