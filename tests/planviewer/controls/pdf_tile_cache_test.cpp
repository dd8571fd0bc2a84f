#include "planviewer/controls/pdf_tile_cache.h"

#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "planviewer/controls/pdf_area.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/support/viewer_page_env.h"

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

} // namespace

TEST(PdfTileCache, TilesNoLongerWantedStopQuietlyAndClosingDoesNotWaitForThem)
{
    const auto document = PdfEngine::open(bomb(), PdfEngine::Use::viewer);
    auto cache = std::make_unique<PdfTileCache>(*document, 2);
    QSignalSpy ready(cache.get(), &PdfTileCache::tileReady);
    QSignalSpy timedOut(cache.get(), &PdfTileCache::renderTimedOut);
    cache->request({firstTile, secondTile});
    QTest::qWait(50);
    // A zoom or scroll asks for other tiles; here for none.
    cache->request({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache->pendingCount() == 0; }, boundMs));
    QTest::qWait(20);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(timedOut.count(), 0) << "stopped before the default limit";

    // Closing the document while both are drawn again.
    cache->request({firstTile, secondTile});
    QTest::qWait(50);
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
    QTest::qWait(20);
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
