/*
 * Tests PdfEngine on small PDFs written at run time: page sizes and layout, text with character
 * boxes, search, rendering, cancellation and the errors for unusable files. Most tests share the
 * two-page document, whose drawing coordinates are in points, so a render at 595 × 842 shows them
 * at the same pixel positions. Several tests compare an engine that has already been used with a
 * fresh one, to show that no state leaks between calls. Others run renders on further threads,
 * giving each thread its own engine or waiting for the render before using the engine again.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "core/util/zarn_error.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

namespace {

// A4 in PDF points, 72 to the inch, rounded to whole points.
const QSizeF a4(595, 842);
const QSizeF a4Landscape(842, 595);

// Page 1 portrait with a scale note on two lines, page 2 landscape with a diagonal line.
QString twoPagePdf()
{
    // Several tests measure this content: the black box covers x 300 to 400 and y 400 to 450, and
    // page 2 must stay without text.
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("pdf")) + QStringLiteral("/two_pages.pdf");
    const bool written =
        ZarnPdfFixture::write(path, {{a4,
                                      [](QPainter& p) {
                                          ZarnPdfFixture::text(p, 72, 100, QStringLiteral("Maßstab 1:100"));
                                          ZarnPdfFixture::text(p, 72, 140, QStringLiteral("Grundriss EG"));
                                          p.fillRect(QRectF(300, 400, 100, 50), Qt::black);
                                      }},
                                     {a4Landscape, [](QPainter& p) {
                                          p.setPen(QPen(Qt::black, 3));
                                          p.drawLine(QPointF(50, 50), QPointF(700, 500));
                                      }}});
    // GoogleTest's ASSERT macros return without a value, so a helper that returns a path has to
    // use EXPECT.
    EXPECT_TRUE(written);
    return path;
}

// Objects are numbered from 1 in list order, so "2 0 R" inside one of them means the second entry.
QString handMadePdf(const QString& name, const QList<QByteArray>& objects, const QByteArray& trailerExtra = {})
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("pdf")) + QLatin1Char('/') + name;
    EXPECT_TRUE(ZarnPdfFixture::writeObjects(path, objects, trailerExtra));
    return path;
}

// The only content of the page is a square annotation (red, without an appearance stream).
QString annotatedPdf()
{
    // The square spans 50 to 150 both ways, so the page centre (100, 100) shows whether
    // annotations were drawn.
    return handMadePdf(QStringLiteral("annotated.pdf"),
                       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                        "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /C [1 0 0] /IC [1 0 0] "
                        "/BS << /W 4 >> /F 4 >>"});
}

QString protectedPdf()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("pdf")) + QStringLiteral("/protected.pdf");
    EXPECT_TRUE(ZarnPdfFixture::writeProtected(path, QSizeF(200, 200)));
    return path;
}

int greyAt(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

} // namespace

TEST(PdfEngine, OpensPagesOfDifferentWidthsAndLaysThemOut)
{
    const auto engine = PdfEngine::open(twoPagePdf(), PdfEngine::Use::viewer);
    ASSERT_EQ(engine->pageCount(), 2);
    EXPECT_NEAR(engine->pageSize(0).width(), 595, 0.01);
    EXPECT_NEAR(engine->pageSize(0).height(), 842, 0.01);
    EXPECT_NEAR(engine->pageSize(1).width(), 842, 0.01);
    EXPECT_NEAR(engine->pageSize(1).height(), 595, 0.01);
    // A page index past the end gives an empty size, not an error.
    EXPECT_TRUE(engine->pageSize(2).isEmpty());

    const QList<QRectF> rects = PdfPageLayout::pageRects({a4, a4Landscape});
    ASSERT_EQ(rects.size(), 2);
    // Pages are centred on the widest one with 8 around and between them: x = 8 + (842 − 595) / 2
    // = 131.5. The second page starts at 8 + 842 + 8 = 858, and the total height is 858 + 595 + 8
    // = 1461.
    EXPECT_EQ(rects[0], QRectF(131.5, 8, 595, 842));
    EXPECT_EQ(rects[1], QRectF(8, 858, 842, 595));
    EXPECT_EQ(PdfPageLayout::layoutSize({a4, a4Landscape}), QSizeF(858, 1461));
    EXPECT_TRUE(PdfPageLayout::pageRects({}).isEmpty());
}

TEST(PdfEngine, PageTextHasOneBoxPerCodeUnit)
{
    const auto engine = PdfEngine::open(twoPagePdf(), PdfEngine::Use::reader);
    const PdfPageText page = engine->pageText(0);
    // Text and boxes run in parallel; the loop below indexes both with the same i, so a mismatch
    // has to stop the test here.
    ASSERT_EQ(page.text.size(), page.boxes.size());
    EXPECT_EQ(page.text, QStringLiteral("Maßstab 1:100\nGrundriss EG"));

    const QString scale = QStringLiteral("Maßstab 1:100");
    const qsizetype at = page.text.indexOf(scale);
    ASSERT_EQ(at, 0);
    double previousLeft = -1;
    for (qsizetype i = at; i < at + scale.size(); ++i) {
        const PdfCharBox& box = page.boxes[i];
        // A blank keeps its place in the list but carries the zero box. It is skipped so that
        // previousLeft still holds the last visible glyph.
        if (page.text[i] == QLatin1Char(' ')) {
            EXPECT_TRUE(box.isZero()) << i;
            continue;
        }
        // Baseline at 100 pt from the top: the glyph lies around 842 - 100 with y upwards.
        EXPECT_GT(box.top, box.bottom) << i;
        EXPECT_GT(box.right, box.left) << i;
        EXPECT_GT(box.top, 842 - 100) << i;
        EXPECT_LT(box.bottom, 842 - 95) << i;
        // Each glyph has to start further right than the one before, which shows that the boxes
        // follow the text's order.
        EXPECT_GT(box.left, previousLeft) << i;
        previousLeft = box.left;
    }
    EXPECT_NEAR(page.boxes[at].left, 72, 2);
    // The line end between the two lines carries the zero box.
    const qsizetype lineEnd = page.text.indexOf(QLatin1Char('\n'));
    EXPECT_TRUE(page.boxes[lineEnd].isZero());
    // Neighbours of the line end: the last glyph of the first line lies above the first glyph of
    // the second, as y grows upwards here.
    EXPECT_GT(page.boxes[lineEnd - 1].top, page.boxes[lineEnd + 1].top);

    // Page 2 holds just a drawn line, and index 7 does not exist; both answer with empty results.
    EXPECT_TRUE(engine->pageText(1).text.isEmpty());
    EXPECT_TRUE(engine->pageText(7).boxes.isEmpty());
}

TEST(PdfEngine, SearchFindsTheScaleWhereItsBoxesAre)
{
    const auto engine = PdfEngine::open(twoPagePdf(), PdfEngine::Use::viewer);
    // Case is ignored by default, so the lower-case term still finds the text.
    const QList<QRectF> matches = engine->search(0, QStringLiteral("maßstab 1:100"));
    ASSERT_EQ(matches.size(), 1);
    const PdfPageText page = engine->pageText(0);
    // Search answers y downwards; the boxes are y upwards.
    EXPECT_NEAR(matches[0].left(), page.boxes[0].left, 0.5);
    EXPECT_NEAR(matches[0].top(), 842 - page.boxes[0].top, 0.5);
    // The search term has 13 characters, so index 12 is the box of its last digit.
    EXPECT_NEAR(matches[0].right(), page.boxes[12].right, 0.5);
    // The third argument makes the search case-sensitive, and the page has a capital M.
    EXPECT_TRUE(engine->search(0, QStringLiteral("maßstab"), true).isEmpty());
    EXPECT_TRUE(engine->search(1, QStringLiteral("Maßstab")).isEmpty());
}

TEST(PdfEngine, RendersExactSizeOnTheGivenBackground)
{
    const auto engine = PdfEngine::open(twoPagePdf(), PdfEngine::Use::viewer);
    // The image takes exactly the requested size even when its proportions differ from the page,
    // as with 500 × 100.
    for (const QSize size : {QSize(333, 471), QSize(1240, 1754), QSize(1, 1), QSize(500, 100)}) {
        const QImage image = engine->render(0, size.width(), size.height());
        ASSERT_FALSE(image.isNull()) << size.width();
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    }
    const QImage image = engine->render(0, 595, 842);
    EXPECT_EQ(image.pixel(10, 10), 0xFFFFFFFFu);
    // The middle of the black box, at one pixel per point.
    EXPECT_EQ(greyAt(image, 350, 425), 0);
    // Bytes blue, green, red, alpha: a red background shows as 00 00 FF FF.
    const QImage red = engine->render(0, 100, 100, 0xFFFF0000);
    const uchar* bytes = red.constScanLine(0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 255);

    // An unusable request gives a null image rather than an exception: no width, no such page, or
    // too large. At 4 bytes a pixel, 40000 × 40000 would need 6.4 GB.
    EXPECT_TRUE(engine->render(0, 0, 100).isNull());
    EXPECT_TRUE(engine->render(2, 100, 100).isNull());
    EXPECT_TRUE(engine->render(0, 40000, 40000).isNull());
}

TEST(PdfEngine, ViewerAndReaderDocumentsRenderDifferently)
{
    const QString path = twoPagePdf();
    const auto viewer = PdfEngine::open(path, PdfEngine::Use::viewer);
    const auto reader = viewer->reopen(PdfEngine::Use::reader);
    EXPECT_EQ(reader->use(), PdfEngine::Use::reader);
    // Looks for any pixel clearly between black and white. The margins of 20 keep nearly black and
    // nearly white pixels from counting.
    const auto hasGreys = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int g = qGray(image.pixel(x, y));
                if (g > 20 && g < 235)
                    return true;
            }
        return false;
    };
    // The diagonal line gets smoothed edges in the viewer and hard ones in the reader, so grey
    // pixels tell the two apart.
    EXPECT_TRUE(hasGreys(viewer->render(1, 842, 595)));
    EXPECT_FALSE(hasGreys(reader->render(1, 842, 595)));

    const QString annotated = annotatedPdf();
    const QImage withAnnotation = PdfEngine::open(annotated, PdfEngine::Use::viewer)->render(0, 200, 200);
    const QImage without = PdfEngine::open(annotated, PdfEngine::Use::reader)->render(0, 200, 200);
    EXPECT_EQ(qRed(withAnnotation.pixel(100, 100)), 255);
    EXPECT_LT(qGreen(withAnnotation.pixel(100, 100)), 50);
    // The reader leaves annotations out, so the centre stays paper white.
    EXPECT_EQ(without.pixel(100, 100), 0xFFFFFFFFu);
}

// One engine keeps its library devices between calls: what one call set (paper, page size, a
// region, a cancelled render) must not show in the next.
TEST(PdfEngine, CallsOnOneEngineLeaveNothingBehindForTheNext)
{
    const QString path = twoPagePdf();
    const auto engine = PdfEngine::open(path, PdfEngine::Use::viewer);
    // The reference comes from an engine with no earlier calls; the render at the end has to equal
    // it pixel for pixel.
    const QImage fresh = PdfEngine::open(path, PdfEngine::Use::viewer)->render(0, 595, 842);
    const PdfPageText text = engine->pageText(0);

    EXPECT_FALSE(engine->render(1, 421, 297, 0xFFFF0000).isNull());
    // The flag is set before the render starts, so the outcome does not depend on timing.
    std::atomic<bool> cancelled{true};
    EXPECT_EQ(engine->renderRegion(0, 1190, 1684, QRect(0, 0, 256, 256), {&cancelled}).outcome,
              PdfRenderOutcome::cancelled);
    EXPECT_EQ(engine->renderRegion(0, 1190, 1684, QRect(600, 800, 100, 100)).image.size(), QSize(100, 100));
    EXPECT_EQ(engine->search(0, QStringLiteral("Grundriss")).size(), 1);
    EXPECT_EQ(engine->pageText(1).text, QString());

    EXPECT_EQ(engine->render(0, 595, 842), fresh);
    const PdfPageText again = engine->pageText(0);
    EXPECT_EQ(again.text, text.text);
    EXPECT_EQ(again.boxes, text.boxes);
}

// The engine draws page after page into one raster: pages of other sizes and backgrounds in
// turn give what fresh engines give, and an image still held keeps its pixels while the next
// renders run, also one of the same size.
TEST(PdfEngine, RendersInTurnMatchFreshOnesAndHeldImagesKeepTheirPixels)
{
    const QString path = twoPagePdf();
    struct Render {
        int page;
        QSize size;
        QRgb background;
    };
    // Neighbouring entries differ in one respect or none: 0 and 1 in background only, while 2 and
    // 3 are identical, so 3 is drawn while the image of 2 is still held. Entry 5 repeats 0 after a
    // larger size.
    const QList<Render> renders = {
        {0, {595, 842}, 0xFFFFFFFF}, {0, {595, 842}, 0xFFFF0000},   {1, {421, 297}, 0xFFFFFFFF},
        {1, {421, 297}, 0xFFFFFFFF}, {0, {1190, 1684}, 0xFFFFFFFF}, {0, {595, 842}, 0xFFFFFFFF},
    };
    const auto fresh = [&](const Render& r) {
        return PdfEngine::open(path, PdfEngine::Use::viewer)
            ->render(r.page, r.size.width(), r.size.height(), r.background);
    };
    const auto engine = PdfEngine::open(path, PdfEngine::Use::viewer);
    QList<QImage> held;
    for (qsizetype i = 0; i < renders.size(); ++i) {
        const Render& r = renders[i];
        SCOPED_TRACE(i);
        const QImage image = engine->render(r.page, r.size.width(), r.size.height(), r.background);
        EXPECT_EQ(image, fresh(r));
        if (i % 2 == 0)
            held.append(image);
    }
    // Region coordinates are pixels of the whole page at the given size, so the tile has to equal
    // the same cut from the full render.
    const PdfRendered region = engine->renderRegion(0, 1190, 1684, QRect(600, 800, 100, 100));
    EXPECT_EQ(region.image, fresh(renders[4]).copy(600, 800, 100, 100));
    // Images with even indices were kept, so held[1] belongs to renders[2].
    for (qsizetype i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i], fresh(renders[i * 2])) << i;

    // An image dropped on another thread gives its raster back as safely as one dropped here.
    QImage away = engine->render(0, 595, 842);
    // The image is moved into the thread, so the last reference to its pixels is dropped there,
    // possibly while the next render is running.
    QThread* dropper = QThread::create([image = std::move(away)]() mutable { image = QImage(); });
    dropper->start();
    const QImage next = engine->render(0, 595, 842, 0xFFFF0000);
    // A QThread must not be deleted while it runs, so the wait comes first.
    dropper->wait();
    delete dropper;
    EXPECT_EQ(next, fresh(renders[1]));
    EXPECT_EQ(engine->render(0, 595, 842), fresh(renders[0]));
}

TEST(PdfEngine, DocumentsOfTheirOwnRenderInParallel)
{
    const auto first = PdfEngine::open(twoPagePdf(), PdfEngine::Use::reader);
    QList<std::shared_ptr<PdfEngine>> engines;
    // Each parallel render gets an engine of its own; none is shared between threads.
    for (int i = 0; i < 4; ++i)
        engines.append(first->reopen(PdfEngine::Use::reader));
    // Blocks until all are done, so the checks that follow run on the test's thread.
    const QList<int> darkPixels = QtConcurrent::blockingMapped(engines, [](const std::shared_ptr<PdfEngine>& e) {
        const QImage image = e->render(0, 595, 842);
        int dark = 0;
        // Scans exactly the black box, 100 × 50 = 5000 pixels, and every one has to be dark.
        for (int y = 400; y < 450; ++y)
            for (int x = 300; x < 400; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    });
    for (int dark : darkPixels)
        EXPECT_EQ(dark, 5000);
}

TEST(PdfEngine, MissingDamagedAndTruncatedFilesFailCleanly)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("broken"));
    const QString source = twoPagePdf();
    const QString truncated = dir + QStringLiteral("/truncated.pdf");
    ASSERT_TRUE(ZarnPdfFixture::truncatedCopy(source, truncated, 0.5));
    const QString text = dir + QStringLiteral("/not_a_pdf.pdf");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Dies ist keine PDF-Datei.\n");
    }
    const QString empty = dir + QStringLiteral("/empty.pdf");
    // Opening for writing creates the file with no bytes, and the temporary QFile closes it at the
    // end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);

    struct Case {
        QString path;
        QString expected;
    };
    // A directory is reported as not found, like a missing path; cut-off, foreign and empty files
    // share the message for damaged ones.
    for (const Case& c :
         {Case{dir + QStringLiteral("/fehlt.pdf"), QStringLiteral("wurde nicht gefunden")},
          Case{dir, QStringLiteral("wurde nicht gefunden")}, Case{truncated, QStringLiteral("beschädigt")},
          Case{text, QStringLiteral("beschädigt")}, Case{empty, QStringLiteral("beschädigt")},
          Case{protectedPdf(), QStringLiteral("kennwortgeschützt")}}) {
        try {
            PdfEngine::open(c.path, PdfEngine::Use::reader);
            // Reached only if open() did not throw; without it, a file that opens by mistake would
            // pass unnoticed.
            ADD_FAILURE() << qPrintable(c.path) << " opened";
        } catch (const ZarnError& error) {
            EXPECT_TRUE(error.message().contains(c.expected)) << qPrintable(error.message());
        }
    }
}

namespace {

// Waits for the render, but never for long: a render the stop did not end fails the test, not the run.
bool finishedWithin(const QFuture<PdfRendered>& render, int seconds)
{
    // QFuture's waitForFinished() has no time limit, so the state is polled every 5 ms against a
    // deadline.
    QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!render.isFinished() && !deadline.hasExpired())
        QThread::msleep(5);
    return render.isFinished();
}

} // namespace

TEST(PdfEngine, ARenderEndsWithoutAnImageWhenCancelledFromAnotherThreadOrPastItsTimeLimit)
{
    const QString bomb = ZarnTestEnv::freshDir(QStringLiteral("pdf")) + QStringLiteral("/bomb.pdf");
    ASSERT_TRUE(ZarnPdfFixture::writeSlowPage(bomb, 200));
    const auto engine = PdfEngine::open(bomb, PdfEngine::Use::viewer);
    const QRect tile(0, 0, 512, 512);
    std::atomic<bool> cancelled{false};
    const auto renderWith = [&](PdfRenderStop stop) {
        // The engine is captured by reference and the stop carries a pointer to the flag, so both
        // have to outlive the render.
        return QtConcurrent::run([&engine, tile, stop] { return engine->renderRegion(0, 1190, 1684, tile, stop); });
    };
    // Whether or not the render ended within 60 s, the flag is then set and the render waited for,
    // so it no longer runs when the test leaves and its locals go away. The return value tells
    // whether it had ended before that.
    const auto settle = [&](QFuture<PdfRendered>& render) {
        const bool finished = finishedWithin(render, 60);
        cancelled = true;
        render.waitForFinished();
        return finished;
    };

    QFuture<PdfRendered> render = renderWith({&cancelled});
    // Gives the render time to begin, so that the cancellation reaches it at work.
    QThread::msleep(50);
    cancelled = true;
    ASSERT_TRUE(settle(render));
    EXPECT_EQ(render.result().outcome, PdfRenderOutcome::cancelled);
    EXPECT_TRUE(render.result().image.isNull());

    // settle() leaves the flag set; without this reset the next render would end as cancelled
    // instead of timedOut.
    cancelled = false;
    render = renderWith({&cancelled, std::chrono::milliseconds(50)});
    ASSERT_TRUE(settle(render));
    EXPECT_EQ(render.result().outcome, PdfRenderOutcome::timedOut);
    EXPECT_TRUE(render.result().image.isNull());

    // A stop that never fires leaves an ordinary page drawn.
    cancelled = false;
    // The tile is exactly the black box at one pixel per point, so its middle (50, 25) has to be
    // black.
    const PdfRendered drawn =
        PdfEngine::open(twoPagePdf(), PdfEngine::Use::viewer)
            ->renderRegion(0, 595, 842, QRect(300, 400, 100, 50), {&cancelled, std::chrono::seconds(20)});
    EXPECT_EQ(drawn.outcome, PdfRenderOutcome::drawn);
    ASSERT_EQ(drawn.image.size(), QSize(100, 50));
    EXPECT_EQ(greyAt(drawn.image, 50, 25), 0);
}

TEST(PdfEngine, ADocumentInMemoryReadsAndRendersAsItsFileAndOutlivesTheBytes)
{
    const QString path = twoPagePdf();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const std::unique_ptr<PdfEngine> fromFile = PdfEngine::open(path, PdfEngine::Use::viewer);
    const std::unique_ptr<PdfEngine> inMemory =
        PdfEngine::openBytes(bytes, QStringLiteral("vorschau-1.pdf"), PdfEngine::Use::viewer);
    // The caller's copy may change or go; the engine keeps its own.
    bytes.fill('x');
    bytes.clear();
    // For a document opened from bytes, path() gives back the name passed in; no such file has to
    // exist.
    EXPECT_EQ(inMemory->path(), "vorschau-1.pdf");
    EXPECT_EQ(inMemory->pageSizes(), fromFile->pageSizes());
    EXPECT_EQ(inMemory->pageText(0).text, fromFile->pageText(0).text);
    // Reopening works from the engine's own bytes, as there is no file to read and the caller's
    // buffer is already cleared.
    const std::unique_ptr<PdfEngine> again = inMemory->reopen(PdfEngine::Use::reader);
    EXPECT_EQ(again->use(), PdfEngine::Use::reader);
    EXPECT_EQ(again->render(0, 120, 170), fromFile->reopen(PdfEngine::Use::reader)->render(0, 120, 170));

    // Empty and foreign bytes fail with the same message, which quotes the given name so that a
    // user can tell which document is meant.
    for (const QByteArray& broken : {QByteArray(), QByteArray("Dies ist keine PDF-Datei.")}) {
        try {
            PdfEngine::openBytes(broken, QStringLiteral("kaputt.pdf"), PdfEngine::Use::viewer);
            ADD_FAILURE() << "opened";
        } catch (const ZarnError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("„kaputt.pdf“ ist beschädigt")))
                << qPrintable(error.message());
        }
    }
}
