/*
 * Checks the export functions directly, without a page, a host or a worker. Small source plans are
 * written with the PDF fixture, exported to bytes, saved in a fresh directory and opened again, so
 * the assertions look at the finished PDF. Pixel colours and page sizes are read through
 * PdfEngine, while image dimensions and encoding come from poppler's command-line tools when these
 * are installed. Further tests cover the pixel size calculation, the file name, the saved message
 * and the layer painter on a plain image.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "core/util/zarn_error.h"
#include "planviewer/page/plan_export.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

namespace {

// Sizes in PDF points. The two pages differ in width, so a mixed-up page or size shows in the
// result.
const QSizeF a4(595, 842);
const QSizeF a3Landscape(1191, 842);

// The file is closed when it goes out of scope, so the bytes are on disk by the time a caller
// opens the returned path.
QString writeBytes(const QByteArray& bytes, const QString& name)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("export")) + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Page 1 has a black square from 20 to 60 in both directions as a mark of its own; page 2 is
// blank, so colour found there comes from the overlay.
QString exportTwoPagePlan()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("plan")) + QStringLiteral("/plan.pdf");
    EXPECT_TRUE(ZarnPdfFixture::write(
        path, {{a4, [](QPainter& p) { p.fillRect(QRectF(20, 20, 40, 40), Qt::black); }}, {a3Landscape, {}}}));
    return path;
}

// Runs a poppler command-line tool on the file; empty when the tool is not installed.
QString runTool(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // Waits at most a minute. Only standard output is returned, so a tool's error text does not
    // reach the parsing.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Rows of `pdfimages -list`: page, width, height and encoding ("image" is lossless Flate, "jpeg" is not).
struct ListedImage {
    int page;
    int width;
    int height;
    QString encoding;
};

// Without the tool the output is empty and so is the list. simplified() folds the column padding
// into single blanks, which makes the cell numbers fixed: 0 page, 3 width, 4 height, 8 encoding.
QList<ListedImage> listedImages(const QString& path)
{
    QList<ListedImage> images;
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split('\n');
    for (const QString& line : lines) {
        const QStringList cells = line.simplified().split(' ');
        if (cells.size() < 10 || !cells[0].front().isDigit())
            continue;
        images.append({cells[0].toInt(), cells[3].toInt(), cells[4].toInt(), cells[8]});
    }
    return images;
}

bool toolsMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
           QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty();
}

// Limits instead of equality, because rendering may shift a colour slightly.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

} // namespace

TEST(PlanExportPixelSize, CapsTheLongSideAt8000)
{
    struct Case {
        double w, h, dpi;
        int pw, ph;
    };
    // Sides are points × dpi / 72, rounded: 595 at 150 gives 1239.6, so 1240. 3370 at 200 would
    // give 9361, so the long side is cut to 8000 and the short one follows the same ratio, 2384 ×
    // 8000 / 3370 = 5659. Neither side drops below one pixel: 0.1 points at 150 would be 0.2 and
    // becomes 1, as does the short side of 100000 by 1.
    for (const Case& c : {Case{595, 842, 150, 1240, 1754}, Case{595, 842, 300, 2479, 3508},
                          Case{2384, 1684, 200, 6622, 4678}, Case{3370, 2384, 200, 8000, 5659},
                          Case{10, 10, 150, 21, 21}, Case{0.1, 0.1, 150, 1, 1}, Case{100000, 1, 72, 8000, 1}}) {
        const PlanExportPixelSize size = planExportPixelSize(c.w, c.h, c.dpi);
        EXPECT_EQ(size.width, c.pw) << c.w << " x " << c.h << " @ " << c.dpi;
        EXPECT_EQ(size.height, c.ph) << c.w << " x " << c.h << " @ " << c.dpi;
    }
    // The resolution returned is the one really used after the cap: 8000 × 72 / 3370 = 170.92.
    // Below the cap the requested value comes back unchanged.
    EXPECT_NEAR(planExportPixelSize(3370, 2384, 200).dpi, 170.92, 0.01);
    EXPECT_EQ(planExportPixelSize(595, 842, 200).dpi, 200);
}

TEST(PlanExport, MarkupOnPageTwoAppearsOnlyOnPageTwo)
{
    const auto plan = PdfEngine::open(exportTwoPagePlan(), PdfEngine::Use::viewer);
    const QList<QRectF> rects = PdfPageLayout::pageRects(plan->pageSizes());
    // A filled red rectangle 100 pt into page 2, and one crossing the bottom edge of page 1.
    PlanExportLayers layers;
    PlanMarkup onPageTwo;
    onPageTwo.id = QStringLiteral("1");
    onPageTwo.kind = PlanMarkupKind::rectangle;
    onPageTwo.start = rects[1].topLeft() + QPointF(100, 100);
    // Placed relative to page 2's corner in the layout, the rectangle covers 100 to 200 by 100 to
    // 160 points of that page.
    onPageTwo.end = rects[1].topLeft() + QPointF(200, 160);
    onPageTwo.colorValue = 0xFFFF0000;
    onPageTwo.fillColorValue = 0xFFFF0000;
    onPageTwo.fillOpacity = 1;
    onPageTwo.fillPattern = AreaFillPattern::solid;
    layers.markupList = {onPageTwo};
    QSizeF documentSize;
    const PlanExportPaint layerPaint = planExportLayerPaint(layers);
    // The layer painter is wrapped only to record the size it is given, which is checked below.
    const PlanExportResult result = exportPlanWithOverlays(
        *plan, rects,
        [&](QPainter& painter, const QSizeF& size) {
            documentSize = size;
            layerPaint(painter, size);
        },
        150);
    EXPECT_TRUE(result.skippedPageNumbers.isEmpty());
    // The overlay is told the extent of the whole layout, not that of the single page being
    // rendered.
    EXPECT_EQ(documentSize, QSizeF(rects[1].right(), rects[1].bottom()));

    const auto exported = PdfEngine::open(writeBytes(result.pdf, QStringLiteral("export.pdf")), PdfEngine::Use::viewer);
    ASSERT_EQ(exported->pageCount(), 2);
    EXPECT_NEAR(exported->pageSize(0).width(), 595, 0.5);
    EXPECT_NEAR(exported->pageSize(0).height(), 842, 0.5);
    EXPECT_NEAR(exported->pageSize(1).width(), 1191, 0.5);
    EXPECT_NEAR(exported->pageSize(1).height(), 842, 0.5);

    const QImage first = exported->render(0, 595, 842);
    const QImage second = exported->render(1, 1191, 842);
    // 150, 130 is the middle of the rectangle. The two points after it lie 10 points outside
    // opposite corners and would turn red if the overlay were shifted or scaled wrongly.
    EXPECT_TRUE(isRed(second.pixel(150, 130)));
    EXPECT_FALSE(isRed(second.pixel(90, 90)));
    EXPECT_FALSE(isRed(second.pixel(210, 170)));
    // Page 1 keeps its own content and shows nothing of page 2's markup.
    EXPECT_LT(qGray(first.pixel(40, 40)), 30);
    // Every third pixel is enough, since a misplaced rectangle of 100 by 60 points could not fall
    // between the samples.
    for (int y = 0; y < first.height(); y += 3)
        for (int x = 0; x < first.width(); x += 3)
            ASSERT_FALSE(isRed(first.pixel(x, y))) << x << "," << y;
}

TEST(PlanExport, WritesLosslessPagesOfTheSourceSizes)
{
    if (toolsMissing())
        GTEST_SKIP() << "pdfinfo/pdfimages not installed";
    const auto plan = PdfEngine::open(exportTwoPagePlan(), PdfEngine::Use::viewer);
    // An empty painter is accepted and the pages are exported without an overlay.
    const PlanExportResult result = exportPlanWithOverlays(*plan, PdfPageLayout::pageRects(plan->pageSizes()), {}, 150);
    const QString path = writeBytes(result.pdf, QStringLiteral("export.pdf"));

    // With a page range pdfinfo prints one size line per page; the pattern further down relies on
    // that form.
    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("2"), path});
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("^Title: +ZARNOVA Planexport$"), QRegularExpression::MultilineOption)))
        << qPrintable(info);
    EXPECT_TRUE(
        info.contains(QRegularExpression(QStringLiteral("^Creator: +ZARNOVA$"), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("^Pages: +2$"), QRegularExpression::MultilineOption)));
    const QRegularExpression pageSize(QStringLiteral("^Page +(\\d) size: +([\\d.]+) x ([\\d.]+) pts"),
                                      QRegularExpression::MultilineOption);
    QList<QSizeF> sizes;
    for (auto it = pageSize.globalMatch(info); it.hasNext();) {
        const auto match = it.next();
        sizes.append(QSizeF(match.captured(2).toDouble(), match.captured(3).toDouble()));
    }
    ASSERT_EQ(sizes.size(), 2) << qPrintable(info);
    EXPECT_NEAR(sizes[0].width(), 595, 0.5);
    EXPECT_NEAR(sizes[0].height(), 842, 0.5);
    EXPECT_NEAR(sizes[1].width(), 1191, 0.5);
    EXPECT_NEAR(sizes[1].height(), 842, 0.5);

    const QList<ListedImage> images = listedImages(path);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[0].width, 1240);
    EXPECT_EQ(images[0].height, 1754);
    EXPECT_EQ(images[1].page, 2);
    // 1191 × 150 / 72 = 2481.25, so each page is rendered at its own size and not at that of the
    // first.
    EXPECT_EQ(images[1].width, 2481);
    for (const ListedImage& image : images)
        EXPECT_EQ(image.encoding, QStringLiteral("image")) << "not lossless";
}

TEST(PlanExport, A0LandscapeAt200DpiGives8000By5659)
{
    const QString source = ZarnTestEnv::freshDir(QStringLiteral("a0")) + QStringLiteral("/a0.pdf");
    ASSERT_TRUE(ZarnPdfFixture::write(source, {{QSizeF(3370, 2384), {}}}));
    const auto plan = PdfEngine::open(source, PdfEngine::Use::viewer);
    const PlanExportResult result = exportPlanWithOverlays(*plan, PdfPageLayout::pageRects(plan->pageSizes()), {}, 200);
    const QString path = writeBytes(result.pdf, QStringLiteral("a0_export.pdf"));
    const auto exported = PdfEngine::open(path, PdfEngine::Use::reader);
    ASSERT_EQ(exported->pageCount(), 1);
    // The cap lowers only the number of pixels. The page keeps its full size in points.
    EXPECT_NEAR(exported->pageSize(0).width(), 3370, 0.5);
    // The tools are needed only for the pixel counts, so the test ends here as passed and keeps
    // the checks above.
    if (toolsMissing())
        return;
    const QList<ListedImage> images = listedImages(path);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].width, 8000);
    EXPECT_EQ(images[0].height, 5659);
}

TEST(PlanExport, PagesBeyondTheLayoutAreLeftOutAndFailedPagesAreNamed)
{
    const auto plan = PdfEngine::open(exportTwoPagePlan(), PdfEngine::Use::viewer);
    const QList<QRectF> rects = PdfPageLayout::pageRects(plan->pageSizes());
    // The layout decides how many pages are exported: one rectangle for a plan of two pages gives
    // one page. At 72 dpi a pixel is a point, which keeps the images small.
    const PlanExportResult onlyFirst = exportPlanWithOverlays(*plan, rects.mid(0, 1), {}, 72);
    EXPECT_EQ(
        PdfEngine::open(writeBytes(onlyFirst.pdf, QStringLiteral("first.pdf")), PdfEngine::Use::reader)->pageCount(),
        1);

    PlanExportSource source = PlanExportSource::fromPdf(*plan);
    // A null image stands for a page that could not be rendered. The callback counts pages from 0,
    // while the result names them from 1, so page 0 is reported as 1.
    source.render = [&](int page, int w, int h) { return page == 0 ? QImage() : plan->render(page, w, h); };
    const PlanExportResult skipped = exportPlanWithOverlays(source, rects, {}, 72);
    EXPECT_EQ(skipped.skippedPageNumbers, QList<int>{1});
    const auto exported =
        PdfEngine::open(writeBytes(skipped.pdf, QStringLiteral("skipped.pdf")), PdfEngine::Use::reader);
    ASSERT_EQ(exported->pageCount(), 1);
    EXPECT_NEAR(exported->pageSize(0).width(), 1191, 0.5);

    source.render = [](int, int, int) { return QImage(); };
    // One failed page is skipped, but when none can be rendered the export throws instead of
    // returning a PDF without pages. An empty layout does the same.
    EXPECT_THROW(exportPlanWithOverlays(source, rects, {}, 72), ZarnError);
    EXPECT_THROW(exportPlanWithOverlays(*plan, {}, {}, 72), ZarnError);
}

TEST(PlanExport, FileNameOfTheExport)
{
    // Both slash and backslash end the folder part. Just one pdf extension is dropped, in either
    // case, so a.pdf.Pdf keeps its inner one. Characters not allowed in file names become one
    // underscore each: the five after the 2 and the one before mit make six in a row.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/plans/Grundriss_OG1.PDF", "Grundriss_OG1_mit_Markups.pdf"},
        {"C:\\Projekt\\Pläne\\EG.pdf", "EG_mit_Markups.pdf"},
        {"Schnitt A-A", "Schnitt A-A_mit_Markups.pdf"},
        {"/p/a.pdf.Pdf", "a.pdf_mit_Markups.pdf"},
        {"/p/Plan:1*2?\"<>|.pdf", "Plan_1_2______mit_Markups.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planExportFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(PlanExport, SavedMessageNamesThePagesLeftOut)
{
    // With no pages left out the plain sentence is used; one page takes the singular and several
    // are joined by commas in the plural.
    EXPECT_EQ(planExportSavedMessage({}), "PDF mit Markups wurde gespeichert.");
    EXPECT_EQ(planExportSavedMessage({3}),
              "PDF mit Markups wurde gespeichert – Seite 3 konnte nicht gerendert werden.");
    EXPECT_EQ(planExportSavedMessage({2, 5}),
              "PDF mit Markups wurde gespeichert – Seiten 2, 5 konnten nicht gerendert werden.");
}

TEST(PlanExport, LayersPaintOnlyWhenChosenAndNeverPicturesOrStamps)
{
    const QSizeF page(200, 200);
    const QColor magenta(255, 0, 255);
    PlanExportLayers layers;
    PlanMarkup box(QStringLiteral("box"), QStringLiteral("/p.pdf"), PlanMarkupKind::rectangle, {}, QPointF(20, 20), 1);
    box.end = QPointF(60, 60);
    // Outline and fill share one colour, so a pixel in the middle of the box can be compared
    // exactly.
    box.colorValue = box.fillColorValue = magenta.rgba();
    box.fillPattern = AreaFillPattern::solid;
    box.fillOpacity = 1;
    // A picture and a stamp over the lower half: neither is drawn.
    PlanMarkup picture = box;
    picture.id = QStringLiteral("pic");
    picture.kind = PlanMarkupKind::image;
    // The copies keep the box's solid magenta fill, so painting any of them would colour the lower
    // half, which is scanned pixel by pixel from y 100 down.
    picture.start = QPointF(20, 120);
    picture.end = QPointF(180, 180);
    PlanMarkup stamp = picture;
    stamp.id = QStringLiteral("stamp");
    stamp.kind = PlanMarkupKind::stamp;
    stamp.text = QStringLiteral("FREIGEGEBEN");
    PlanMarkup shot = picture;
    shot.id = QStringLiteral("shot");
    shot.kind = PlanMarkupKind::screenshotRect;
    layers.markupList = {box, picture, stamp, shot};
    PlanProjectObject defect;
    defect.id = QStringLiteral("d");
    defect.type = ProjectObjectType::defect;
    defect.position = QPointF(150, 40);
    layers.projectObjectList = {defect};
    layers.displayIds.insert(defect.id, QStringLiteral("M-0007"));

    // Paints the chosen layers on a fresh white image, so each result depends only on the flags
    // and lists passed in.
    const auto draw = [&](const PlanExportLayers& chosen) {
        QImage image(page.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        planExportLayerPaint(chosen)(painter, page);
        return image;
    };
    const QImage all = draw(layers);
    EXPECT_EQ(QColor(all.pixel(40, 40)), magenta);
    // 11 left of and 3 below the defect's position at 150, 40, a point inside the pin's disc.
    EXPECT_EQ(QColor(all.pixel(139, 43)), QColor::fromRgba(0xFFD94A4A));
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(all.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;

    PlanExportLayers none = layers;
    // The lists stay filled and only the flags change, so a white image proves that the flags
    // decide what is painted.
    none.markups = none.measurements = none.rooms = none.projectObjects = false;
    const QImage plain = draw(none);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(plain.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    PlanExportLayers onlyPins = none;
    // Turning on one layer alone must bring back the pin and leave the place of the box white.
    onlyPins.projectObjects = true;
    const QImage pins = draw(onlyPins);
    EXPECT_EQ(pins.pixel(40, 40), qRgb(255, 255, 255));
    EXPECT_EQ(QColor(pins.pixel(139, 43)), QColor::fromRgba(0xFFD94A4A));
}
