// The plan export with markups as the user starts it: the options asked, the pages rendered on a
// worker, the proposed name, the save question, the file written and the messages.
#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_task.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_export.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_export_dialog.h"
#include "planviewer/support/viewer_page_env.h"
#include "support/pdf_tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// A4 in PDF points. The tests render pages at 595 by 842 pixels, so one pixel is one point and
// positions can be used for both.
const QSizeF commandA4(595, 842);
// The plan itself is drawn in grey, so this colour on a rendered page can only come from a markup.
const QColor magenta(255, 0, 255);

// Plays the user's part: a test sets the answers beforehand, and the host records what it was
// asked and shown. An empty optional stands for a cancelled question. The counters and lists grow
// over several runs and are not reset between them.
class ExportHost : public PlanViewerSessionHost {
public:
    // Set from the start, so without further setup the options question is confirmed with the
    // defaults.
    std::optional<PlanExportOptions> options = PlanExportOptions();
    std::optional<QString> saveTo;
    int asked = 0;
    QList<FileDialogRequest> saves;
    QStringList snacks;
    // Counts hidden messages; run() uses it to notice that rendering has ended.
    int hides = 0;

    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override { ++hides; }
    void focusPlanArea() override {}
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        saves << request;
        return saveTo;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString&, const QString&, const QString&) override { return false; }
    std::optional<PlanExportOptions> askPlanExportOptions(const PlanExportOptions& start) override
    {
        ++asked;
        // The question starts from the defaults in each test here, whatever answer the host is
        // about to give.
        EXPECT_EQ(start, PlanExportOptions());
        return options;
    }
};

// A three-page A4 plan with a grey frame on each page.
QString threePagePlan(const QString& name)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("plans")) + QLatin1Char('/') + name;
    const auto draw = [](QPainter& p) {
        p.setPen(QPen(Qt::darkGray, 2));
        // The left side of the frame runs along x = 40 from y 40 to 740, which is where the export
        // is later sampled for the plan's own content.
        p.drawRect(QRectF(40, 40, 500, 700));
    };
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{commandA4, draw}, {commandA4, draw}, {commandA4, draw}}));
    return path;
}

// Initialisation depends on member order: page loads the file named by plan, so plan comes first.
// host stands before page and therefore outlives it, as the session keeps using the host until it
// is detached.
struct ExportFixture {
    ViewerPageEnv::Env env;
    ExportHost host;
    QString plan = threePagePlan(QStringLiteral("Grundriss_OG1.PDF"));
    std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(plan);
    QString out = ZarnTestEnv::freshDir(QStringLiteral("out"));

    ExportFixture() { session().setHost(&host); }
    ~ExportFixture()
    {
        // Work still running on the worker is finished while the host is attached; only then is
        // the host taken away.
        ZarnTask::waitForIdle();
        session().setHost(nullptr);
    }

    PlanViewerSession& session() const { return page->session(); }
    // The page's place in the layout of all pages, by 0-based index. An index outside the layout
    // gives an empty rectangle instead of failing.
    QRectF pageRect(int index) const { return session().pdfController().pageRects().value(index); }

    // Starts the command and waits until it has nothing more to do: the progress message is
    // hidden once the pages are rendered, before the save question.
    void run()
    {
        // The counts are taken before the call because the host keeps those of earlier runs.
        const qsizetype shown = host.snacks.size();
        const int hidden = host.hides;
        session().exports().exportPlanPdfWithMarkups();
        // No new message after the call means that the command ended at the options question, so
        // there is no rendering to wait for.
        if (host.snacks.size() == shown)
            return;
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.hides > hidden; }, 60000));
    }

    // A cloud in magenta on the layout's page (0-based), in page points.
    void addCloud(int pageIndex, const QRectF& onPage)
    {
        // Markups are stored in layout coordinates, so a position in page points is shifted by the
        // page's top left corner. Without this a cloud meant for the second page would land on the
        // first.
        const QPointF origin = pageRect(pageIndex).topLeft();
        PlanMarkup cloud = session().markups().newMarkup(PlanMarkupKind::cloud, origin + onPage.topLeft());
        cloud.end = origin + onPage.bottomRight();
        cloud.colorValue = magenta.rgba();
        // A thick line leaves clearly coloured pixels even at one pixel per point.
        cloud.lineWidth = 6;
        session().document().activeMarkups()->push_back(cloud);
    }
};

// One matching pixel is enough. The limits are loose because thin lines blend with the background
// when a page is scaled. QRect's bottom and right are inclusive: QRect(80, 80, 240, 160) covers x
// 80 to 319 and y 80 to 239. The area must lie inside the image.
bool hasMagenta(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) > 200)
                return true;
        }
    return false;
}

// The multiline option lets the anchors match at each line of the tool's output instead of only at
// its start and end. The pattern is a regular expression, so " +" absorbs the padding between
// columns.
QRegularExpression line(const QString& pattern)
{
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'), QRegularExpression::MultilineOption);
}

} // namespace

TEST(PlanExportCommand, WritesEveryPageAsImageWithTheCloudOnlyOnItsPage)
{
    ExportFixture f;
    // Stops here if the layout is not complete, since pageRect would otherwise answer with empty
    // rectangles and put markups in the wrong place.
    ASSERT_EQ(f.session().pdfController().pageRects().size(), 3);
    f.addCloud(1, QRectF(100, 100, 200, 120));
    // A stamp over the same place of page 1 never shows.
    PlanMarkup stamp =
        f.session().markups().newMarkup(PlanMarkupKind::stamp, f.pageRect(0).topLeft() + QPointF(100, 100));
    // Covers the same 100, 100 to 300, 220 on the first page as the cloud does on the second, and
    // in the same colour, so a painted stamp would be caught by the same search.
    stamp.end = f.pageRect(0).topLeft() + QPointF(300, 220);
    stamp.text = QStringLiteral("FREIGEGEBEN");
    stamp.colorValue = magenta.rgba();
    f.session().document().activeMarkups()->push_back(stamp);
    const QString target = f.out + QStringLiteral("/export.pdf");
    f.host.saveTo = target;
    f.run();

    EXPECT_EQ(f.host.asked, 1);
    ASSERT_EQ(f.host.saves.size(), 1);
    EXPECT_EQ(f.host.saves[0].title, "Plan mit Markups speichern");
    EXPECT_EQ(f.host.saves[0].fileName, "Grundriss_OG1_mit_Markups.pdf");
    EXPECT_EQ(f.host.snacks, QStringList({"PDF wird erstellt …", "PDF mit Markups wurde gespeichert."}));
    ASSERT_TRUE(QFileInfo::exists(target));

    const auto exported = PdfEngine::open(target, PdfEngine::Use::reader);
    ASSERT_EQ(exported->pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(exported->pageSize(i).width(), 595, 0.5);
        const QImage image = exported->render(i, 595, 842);
        // The plan's own drawing is there on every page.
        EXPECT_LT(qGray(image.pixel(40, 400)), 200) << "page " << i + 1;
        // Works in both directions: the second page must show the cloud, and the first must show
        // nothing of the stamp.
        EXPECT_EQ(hasMagenta(image, QRect(80, 80, 240, 160)), i == 1) << "page " << i + 1;
    }

    // Placed after the checks that need no tools, so those still count when poppler is not
    // installed.
    if (!ZarnPdfTools::available({QStringLiteral("pdfinfo"), QStringLiteral("pdfimages")}))
        GTEST_SKIP() << "pdfinfo/pdfimages not installed";
    const QString info = ZarnPdfTools::run(QStringLiteral("pdfinfo"), {target}).out;
    EXPECT_TRUE(info.contains(line(QStringLiteral("Title: +ZARNOVA Planexport")))) << qPrintable(info);
    EXPECT_TRUE(info.contains(line(QStringLiteral("Creator: +ZARNOVA"))));
    EXPECT_TRUE(info.contains(line(QStringLiteral("Pages: +3"))));
    const QStringList rows = ZarnPdfTools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), target})
                                 .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int images = 0;
    for (const QString& row : rows) {
        const QStringList cells = row.simplified().split(QLatin1Char(' '));
        // Drops the header and the dashed rule above the table; rows of data start with a page
        // number.
        if (cells.size() < 10 || !cells[0].front().isDigit())
            continue;
        ++images;
        // The page column must equal the running count, which allows exactly one image per page,
        // in page order.
        EXPECT_EQ(cells[0].toInt(), images);
        // 595 × 842 pt at 200 dpi.
        EXPECT_EQ(cells[3].toInt(), 1653);
        // 842 / 72 × 200 = 2338.9, rounded to 2339; the width is 595 / 72 × 200 = 1652.8, rounded
        // to 1653.
        EXPECT_EQ(cells[4].toInt(), 2339);
    }
    EXPECT_EQ(images, 3);
}

TEST(PlanExportCommand, ChosenResolutionAndLayers)
{
    ExportFixture f;
    f.addCloud(0, QRectF(100, 100, 200, 120));
    PlanProjectObject defect;
    defect.id = QStringLiteral("d1");
    defect.type = ProjectObjectType::defect;
    defect.planPath = f.plan;
    defect.position = f.pageRect(2).topLeft() + QPointF(300, 400);
    f.session().document().activeProjectObjects()->push_back(defect);
    // Only the markups are switched off. Project objects keep their default, so the cloud must
    // vanish while the defect on the third page stays.
    f.host.options->markups = false;
    f.host.options->dpi = 150;
    const QString target = f.out + QStringLiteral("/layers.pdf");
    f.host.saveTo = target;
    f.run();

    const auto exported = PdfEngine::open(target, PdfEngine::Use::reader);
    ASSERT_EQ(exported->pageCount(), 3);
    EXPECT_FALSE(hasMagenta(exported->render(0, 595, 842), QRect(80, 80, 240, 160)));
    // The pin, 15 points across its disc, in the defect's red.
    const QImage third = exported->render(2, 595, 842);
    // The sample lies 11 points left of and 3 points below the defect's position at 300, 400, so
    // the pin's disc is not centred on that position.
    const QRgb pin = third.pixel(289, 403);
    EXPECT_GT(qRed(pin), 190);
    EXPECT_LT(qGreen(pin), 110);
    if (ZarnPdfTools::available({QStringLiteral("pdfimages")})) {
        const QString list = ZarnPdfTools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), target}).out;
        // 595 × 150 / 72 = 1239.6 and 842 × 150 / 72 = 1754.2 give 1240 by 1754 pixels.
        EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\\b1240 +1754\\b")))) << qPrintable(list);
    }
}

TEST(PlanExportCommand, CancelledDialogOrSaveLeavesNothing)
{
    ExportFixture f;
    // With no options the command ends before any message appears, so run() returns without
    // waiting.
    f.host.options.reset();
    f.run();
    EXPECT_EQ(f.host.asked, 1);
    EXPECT_TRUE(f.host.saves.isEmpty());
    EXPECT_TRUE(f.host.snacks.isEmpty());

    f.host.options = PlanExportOptions();
    // saveTo was left empty, so this time the pages are rendered and the save question is the one
    // cancelled.
    f.run();
    ASSERT_EQ(f.host.saves.size(), 1);
    // Only the progress message, and no file anywhere.
    EXPECT_EQ(f.host.snacks, QStringList({"PDF wird erstellt …"}));
    EXPECT_TRUE(QDir(f.out).isEmpty());
}

TEST(PlanExportCommand, FailuresAreShownAndLogged)
{
    ExportFixture f;
    const QString data = ZarnDatabase::instance().dataDirectory();
    QDir().mkpath(data);
    // The log has to be set up in an existing directory before the failures happen, because its
    // tail is read at the end.
    ErrorLog::initWindow(data);

    // The save cannot be written: a folder that does not exist.
    f.host.saveTo = f.out + QStringLiteral("/missing/folder/export.pdf");
    f.run();
    // The first message reports progress and the second the failure, so index 1 is the one to
    // examine.
    ASSERT_EQ(f.host.snacks.size(), 2);
    EXPECT_TRUE(f.host.snacks[1].startsWith(QStringLiteral("PDF-Export fehlgeschlagen: ")))
        << qPrintable(f.host.snacks[1]);
    EXPECT_FALSE(QFileInfo::exists(*f.host.saveTo));

    // The plan file is gone when the worker opens it.
    f.host.snacks.clear();
    f.host.saveTo = f.out + QStringLiteral("/export.pdf");
    // Removed while the plan is open on the page: the command can still start, and the failure
    // comes from the worker reading the file again.
    ASSERT_TRUE(QFile::remove(f.plan));
    f.run();
    ASSERT_EQ(f.host.snacks.size(), 2);
    const QString shown = f.host.snacks[1];
    EXPECT_TRUE(shown.startsWith(QStringLiteral("PDF-Export fehlgeschlagen: "))) << qPrintable(shown);
    // Still the one question from the first run. Rendering failed, so the user was not asked for a
    // place to save.
    EXPECT_EQ(f.host.saves.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(*f.host.saveTo));
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    // The log must carry the same text the user saw, after the program's name.
    EXPECT_TRUE(log.contains(QStringLiteral("ZARNOVA ") + shown)) << qPrintable(log);
}

TEST(PlanExportCommand, NothingWithoutAnOpenPlan)
{
    ViewerPageEnv::Env env;
    ExportHost host;
    const std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage();
    page->session().setHost(&host);
    // Without an open plan the command has to stop before the options question, so there is
    // nothing to wait for.
    page->session().exports().exportPlanPdfWithMarkups();
    EXPECT_EQ(host.asked, 0);
    page->session().setHost(nullptr);
}

TEST(PlanExportDialog, OffersTheLayersAndResolutionsAndReadsTheChoice)
{
    PlanExportDialog dialog{PlanExportOptions()};
    EXPECT_EQ(dialog.windowTitle(), "PDF mit Markups exportieren");
    EXPECT_EQ(dialog.width(), 380);
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Was soll in die PDF?"));
    EXPECT_TRUE(texts.contains("Auflösung"));
    EXPECT_TRUE(texts.contains("Der Plan wird je Seite als Bild mit den gewählten Ebenen gespeichert. Bilder und "
                               "Stempel aus dem Planviewer sind noch nicht enthalten."));
    EXPECT_EQ(dialog.markupsBox()->text(), "Markups (Wolken, Text, Pfeile, Formen …)");
    EXPECT_EQ(dialog.measurementsBox()->text(), "Messungen mit Werten");
    EXPECT_EQ(dialog.roomsBox()->text(), "Räume mit Raumstempel");
    EXPECT_EQ(dialog.projectObjectsBox()->text(), "Mängel, Aufgaben, RFI");
    QComboBox* resolution = dialog.resolutionChoice();
    ASSERT_EQ(resolution->count(), 3);
    EXPECT_EQ(resolution->itemText(0), "150 dpi (klein)");
    EXPECT_EQ(resolution->itemText(1), "200 dpi (Standard)");
    EXPECT_EQ(resolution->itemText(2), "300 dpi (Druck)");
    // An untouched dialog gives back exactly the options it was opened with.
    EXPECT_EQ(dialog.options(), PlanExportOptions());

    dialog.roomsBox()->setChecked(false);
    resolution->setCurrentIndex(2);
    PlanExportOptions expected;
    expected.rooms = false;
    expected.dpi = 300;
    // Comparing whole option sets also shows that the two changes left the other layers alone.
    EXPECT_EQ(dialog.options(), expected);
    // With no entry selected the dialog falls back to 200 dpi, not to the 300 chosen just before.
    resolution->setCurrentIndex(-1);
    EXPECT_EQ(dialog.options().dpi, 200);

    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_EQ(buttons, QStringList({"Abbrechen", "Exportieren"}));
}
