/*
 * Tests how a point in the plan viewer becomes a JPEG excerpt with a coloured pin. Viewer
 * coordinates start with a margin of 8, and pages are stacked with a gap of 8; place() turns such
 * a point into page, pin, crop and scale, and render() draws the result. With a cache folder,
 * finished excerpts (ex_*.jpg) and whole page images (*.png) are reused by later renderers;
 * without one, two pages are kept in memory. The counters renderedPages() and cacheHits() show
 * which way an answer took. The last test covers pruning of the folder.
 */
#include "core/reports/plan_excerpt_renderer.h"

#include "core/diagnostics/error_log.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QSizeF a4(595, 842);
const QColor red(0xC9, 0x3C, 0x3C);
const QColor green(0x2E, 0x9D, 0x59);

// Writes a PDF with one page per size, in a fresh folder per call. The frame is drawn 20 points
// inside the edge and the rest stays white, so a pin colour found in the middle of an excerpt
// can't come from the plan. The name A-101.pdf is looked for in the log below.
QString plan(const QList<QSizeF>& sizes)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("plan")) + QStringLiteral("/A-101.pdf");
    QList<ZarnPdfFixture::Page> pages;
    for (const QSizeF& size : sizes) {
        // The size is captured by value because the page is painted later, in write(), when the
        // loop variable is gone.
        pages.append({size, [size](QPainter& painter) {
                          painter.setPen(QPen(Qt::black, 2));
                          painter.drawRect(QRectF(20, 20, size.width() - 40, size.height() - 40));
                      }});
    }
    EXPECT_TRUE(ZarnPdfFixture::write(path, pages));
    return path;
}

QStringList files(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// JPEG changes colours slightly, so each channel may be off by up to 23: for the red pin, a red
// channel from 178 to 224 passes.
bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 24 && std::abs(qGreen(pixel) - colour.green()) < 24 &&
           std::abs(qBlue(pixel) - colour.blue()) < 24;
}

void touch(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Written out before the time is set; otherwise the buffered byte would reach the disk on
    // closing and set the modification time back to now.
    file.flush();
    file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

TEST(PlanExcerptRendererPlace, PagePinAndCropFollowTheViewerLayout)
{
    // Two A4 pages: page 1 spans 8 … 850, page 2 starts at 858.
    const QList<QSizeF> two{a4, a4};
    struct Case {
        double y;
        int page;
        double pinY;
    };
    // The gap between the pages runs from 850 to 858, and the nearer page wins: 853 is 3 from page
    // 1 and 5 from page 2, 855 the other way round. The pin is clamped to the page's edge, also
    // for 5000, far below the last page.
    for (const Case& c : {Case{853, 0, 842}, Case{855, 1, 0}, Case{5000, 1, 842}}) {
        const auto placed = PlanExcerptRenderer::place(two, 8 + 300, c.y);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->page, c.page) << c.y;
        EXPECT_DOUBLE_EQ(placed->pin.y(), c.pinY) << c.y;
    }

    const auto onA4 = PlanExcerptRenderer::place({a4}, 8 + 300, 8 + 400);
    ASSERT_TRUE(onA4);
    // The crop is 42 % of the page width, here 249.9 points, and is drawn 1200 pixels wide. The
    // scale is therefore 1200 / 249.9 ≈ 4.802, which makes the whole page 2857 × 4043 pixels.
    EXPECT_NEAR(onA4->crop.width(), 0.42 * 595, 1e-9);
    EXPECT_EQ(onA4->height, 462);
    EXPECT_EQ(std::lround(595 * onA4->scale), 2857);
    EXPECT_EQ(std::lround(842 * onA4->scale), 4043);

    const auto a1 = PlanExcerptRenderer::place({QSizeF(2384, 1684)}, 100, 100);
    ASSERT_TRUE(a1);
    // The full page width comes to 1200 / 0.42 ≈ 2857 pixels again, whatever the paper, as long as
    // the 42 % are above the minimum crop width tested below.
    EXPECT_EQ(std::lround(2384 * a1->scale), 2857);
    EXPECT_EQ(std::lround(1684 * a1->scale), 2018);
    // Near the corner the crop slides inside the page and the pin sits off-centre.
    EXPECT_DOUBLE_EQ(a1->crop.left(), 0);
    EXPECT_DOUBLE_EQ(a1->crop.top(), 0);

    // Narrow pages: 220 points, or the whole page below that.
    EXPECT_DOUBLE_EQ(PlanExcerptRenderer::place({QSizeF(400, 800)}, 200, 400)->crop.width(), 220);
    // On the 400-point page 42 % would be 168, so the minimum of 220 applied. Here even that is
    // wider than the page, and its 150 points are the limit.
    EXPECT_DOUBLE_EQ(PlanExcerptRenderer::place({QSizeF(150, 800)}, 80, 400)->crop.width(), 150);
    EXPECT_FALSE(PlanExcerptRenderer::place({}, 0, 0));
}

TEST(PlanExcerptRenderer, CachesTheExcerptAndThePageOnDisk)
{
    const QString pdf = plan({a4});
    const QString cache = ZarnTestEnv::freshDir(QStringLiteral("cache")) + QStringLiteral("/plan_pages");
    // The log has to be open before the first render, since the timing line is read back from it.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    {
        // The inner block ends this renderer before the next one is made, so whatever the second
        // one reuses must come from the files.
        PlanExcerptRenderer renderer(cache);
        const auto jpeg = renderer.render(pdf, 8 + 300, 8 + 400, QStringLiteral("7"), red);
        ASSERT_TRUE(jpeg);
        const QImage image = QImage::fromData(*jpeg, "JPG");
        EXPECT_EQ(image.size(), QSize(1200, 462));
        // The pin stands in the middle of the crop, at (600, 231). The probe is 14 pixels to the
        // left of that and still within the pin's colour.
        EXPECT_TRUE(near(image.pixel(586, 231), red));
        EXPECT_EQ(renderer.renderedPages(), 1);
        EXPECT_EQ(renderer.cacheHits(), 0);
        const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
        EXPECT_TRUE(
            QRegularExpression(
                QStringLiteral("\\[TEMPO\\] Planausschnitt: Seite 2857×4043 px gerendert in \\d+ ms \\(A-101\\.pdf\\)"))
                .match(log)
                .hasMatch())
            << log.toStdString();
        renderer.dispose();
    }
    ASSERT_EQ(files(cache, QStringLiteral("ex_*.jpg")).size(), 1);
    // The last part of a page file's name is its width in pixels, so a page drawn at another scale
    // gets another file.
    const QStringList pages = files(cache, QStringLiteral("*_2857.png"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(QImage(cache + QLatin1Char('/') + pages[0]).size(), QSize(2857, 4043));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]+_\\d+_2857\\.png$")).match(pages[0]).hasMatch());

    // A new run: the same pin comes from its file, the done colour makes a new excerpt from the page file.
    PlanExcerptRenderer again(cache);
    const auto cached = again.render(pdf, 8 + 300, 8 + 400, QStringLiteral("7"), red);
    ASSERT_TRUE(cached);
    EXPECT_EQ(again.cacheHits(), 1);
    EXPECT_EQ(again.renderedPages(), 0);
    const auto done = again.render(pdf, 8 + 300, 8 + 400, QStringLiteral("7"), green);
    ASSERT_TRUE(done);
    EXPECT_TRUE(near(QImage::fromData(*done, "JPG").pixel(586, 231), green));
    // The first call was one hit, on the finished excerpt. The second found no excerpt in green
    // but did find the page file, which is the other hit, and no PDF page had to be drawn.
    EXPECT_EQ(again.cacheHits(), 2);
    EXPECT_EQ(again.renderedPages(), 0);
    EXPECT_EQ(files(cache, QStringLiteral("ex_*.jpg")).size(), 2);
}

TEST(PlanExcerptRenderer, WithoutACacheKeepsTwoPagesInMemoryAndTouchesNoDisk)
{
    const QString pdf = plan({a4, a4, a4});
    // Page tops are 8, 858 and 1708, each 842 + 8 further down; every point lies 400 below its
    // page's top.
    const double pageY[] = {8 + 400, 858 + 400, 1708 + 400};
    PlanExcerptRenderer renderer;
    // Drawn are the first 0, the 1 and the 2. The 0 before the 2 refreshes its place, so 1 is
    // dropped; if the oldest page went regardless of use, the last 0 would be a fourth drawing.
    for (int page : {0, 0, 1, 0, 2, 0})
        ASSERT_TRUE(renderer.render(pdf, 308, pageY[page], QStringLiteral("1"), red));
    // 0 and 1 stay; 2 pushes out 1, and 0 stays the most recent.
    EXPECT_EQ(renderer.renderedPages(), 3);
    // Pages reused from memory don't count as cache hits.
    EXPECT_EQ(renderer.cacheHits(), 0);
    EXPECT_EQ(QDir(QFileInfo(pdf).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST(PlanExcerptRenderer, ATallNarrowPageIsDrawnOnlyWhereTheCropIs)
{
    const QString pdf = plan({QSizeF(220, 14000)});
    const QString cache = ZarnTestEnv::freshDir(QStringLiteral("cache"));
    PlanExcerptRenderer renderer(cache);
    // The crop takes the full 220 points, so the scale is 1200 / 220 ≈ 5.45 and the whole page
    // would be about 76,000 pixels tall. The excerpt needs some 85 points of that height, so just
    // this part is drawn and no page file is left behind, although the drawing still counts as a
    // rendered page.
    const auto jpeg = renderer.render(pdf, 8 + 110, 8 + 7000, QStringLiteral("3"), red);
    ASSERT_TRUE(jpeg);
    const QImage image = QImage::fromData(*jpeg, "JPG");
    EXPECT_EQ(image.size(), QSize(1200, 462));
    EXPECT_TRUE(near(image.pixel(586, 231), red));
    EXPECT_EQ(renderer.renderedPages(), 1);
    EXPECT_TRUE(files(cache, QStringLiteral("*.png")).isEmpty());
    EXPECT_EQ(files(cache, QStringLiteral("ex_*.jpg")).size(), 1);
}

TEST(PlanExcerptRenderer, NoExcerptForABlankPathAMissingFileOrAPagelessPdf)
{
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("bad"));
    const QString empty = folder + QStringLiteral("/leer.pdf");
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A catalog with an empty page tree: the file is recognizable as a PDF but has no page to
    // place a pin on.
    file.write("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
               "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
               "trailer<</Root 1 0 R>>\n%%EOF\n");
    file.close();
    const QString broken = folder + QStringLiteral("/kaputt.pdf");
    touch(broken, QDateTime::currentDateTime());
    PlanExcerptRenderer renderer(folder + QStringLiteral("/cache"));
    for (const QString& path : {QStringLiteral("  "), folder + QStringLiteral("/fehlt.pdf"), empty, broken})
        EXPECT_FALSE(renderer.render(path, 100, 100, QStringLiteral("1"), red)) << path.toStdString();
    EXPECT_EQ(renderer.renderedPages(), 0);
    // A failed excerpt must not even create the cache folder.
    EXPECT_FALSE(QDir(folder + QStringLiteral("/cache")).exists());
}

TEST(PlanExcerptRenderer, PruneKeepsTheNewestOfEachKindAndLeavesOtherFilesAlone)
{
    const QString cache = ZarnTestEnv::freshDir(QStringLiteral("prune"));
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    // A higher number means a newer file, one second apart. The limits are 3000 excerpts and 250
    // pages, so ex_0 to ex_4 and pages 0 to 9 have to go. Sorting by name would remove others,
    // such as ex_1000 before ex_4.
    for (int i = 0; i < 3005; ++i)
        touch(cache + QStringLiteral("/ex_%1_9.jpg").arg(i), base.addSecs(i));
    for (int i = 0; i < 260; ++i)
        touch(cache + QStringLiteral("/%1_9_1200.png").arg(i), base.addSecs(i));
    // A year older than the rest and still kept, because its name is neither that of an excerpt
    // nor of a page. The folder ending in .png is there to show that directories are passed over.
    touch(cache + QStringLiteral("/X.JPG"), base.addYears(-1));
    ASSERT_TRUE(QDir(cache).mkdir(QStringLiteral("sub.png")));

    PlanExcerptRenderer::pruneCache(cache);
    // A folder that doesn't exist must be accepted quietly.
    PlanExcerptRenderer::pruneCache(cache + QStringLiteral("/fehlt"));

    const QStringList excerpts = files(cache, QStringLiteral("ex_*.jpg"));
    EXPECT_EQ(excerpts.size(), 3000);
    EXPECT_FALSE(excerpts.contains(QStringLiteral("ex_4_9.jpg")));
    EXPECT_TRUE(excerpts.contains(QStringLiteral("ex_5_9.jpg")));
    const QStringList pages = files(cache, QStringLiteral("*_1200.png"));
    EXPECT_EQ(pages.size(), 250);
    EXPECT_FALSE(pages.contains(QStringLiteral("9_9_1200.png")));
    EXPECT_TRUE(pages.contains(QStringLiteral("10_9_1200.png")));
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/X.JPG")));
    EXPECT_TRUE(QDir(cache + QStringLiteral("/sub.png")).exists());
}
