/*
 * Checks the daily report PDF at two levels: the short texts, file names and titles are compared
 * directly, while whole documents are built, written to disk and read back. Poppler's command-line
 * tools give the text, page count, title and embedded images, and PdfEngine gives character
 * positions and rendered pixels. Most days are put together in memory by the helpers, so the
 * loader takes no part. The document tests share a database fixture, because writing into a
 * project folder and choosing a print layout depend on stored data.
 */
#include "core/reports/daily_report_pdf.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/pdf/pdf_engine.h"
#include "core/reports/report_files.h"
#include "core/templates/print_layout.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString author = QStringLiteral("Jörg Müller");

// The tools work on a path, so the bytes go to disk first. The file is closed when the function
// returns, before a caller reads it.
QString written(const QByteArray& bytes)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("daily")) + QStringLiteral("/out.pdf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Line breaks and runs of spaces become single spaces, so an expected sentence matches wherever
// the page wraps it. Columns are lost that way; use layoutText for table rows.
QString pdfText(const QString& path)
{
    return ZarnPdfTools::text(path).simplified();
}

// Sets just the number, id, project and date. What a test leaves unset stays at its default, which
// is how the placeholders for missing details get tested.
DailyReportDay day(int number, int dayOfMonth)
{
    DailyReportDay d;
    d.number = number;
    d.report.id = QStringLiteral("r%1").arg(number);
    d.report.projectId = QStringLiteral("p1");
    d.report.reportDate = ZarnDateTime::local(2026, 3, dayOfMonth);
    return d;
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x70, 0x50));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

QString build(const QList<DailyReportDay>& days, const std::optional<QString>& title = std::nullopt)
{
    return written(DailyReportPdf::build(author, days, QStringLiteral("Vaduz"), QStringLiteral("Neubau Nord"),
                                         QStringLiteral("24-001"), title));
}

// One page's text with its columns kept in place.
QString layoutText(const QString& path, int page)
{
    // Poppler counts pages from 1, while boxesOf below counts from 0. The closing dash sends the
    // text to standard output.
    return ZarnPdfTools::run("pdftotext", {"-layout", "-enc", "UTF-8", "-f", QString::number(page), "-l",
                                           QString::number(page), path, "-"})
        .out;
}

// The top edges of each occurrence of the text on the page, in points from the top.
QList<QRectF> boxesOf(const QString& path, const QString& text, int page = 0)
{
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    const PdfPageText laid = pdf->pageText(page);
    // PDF heights run up from the bottom edge, so they are turned round: on a page 842 points
    // high, a character whose top is at 800 lies 42 points from the top.
    const double height = pdf->pageSize(page).height();
    QList<QRectF> boxes;
    for (qsizetype at = laid.text.indexOf(text); at >= 0; at = laid.text.indexOf(text, at + 1)) {
        QRectF box;
        for (qsizetype i = at; i < at + text.size(); ++i) {
            // Boxes and text share one index, so the box of the whole match is the union of its
            // characters' boxes. Characters with a zero box have no place on the page and would
            // stretch the union to a corner.
            const PdfCharBox& b = laid.boxes[i];
            if (!b.isZero())
                box |= QRectF(QPointF(b.left, height - b.top), QPointF(b.right, height - b.bottom));
        }
        boxes.append(box);
    }
    return boxes;
}

// Parts that are missing are dropped with their separator, but if one of the two temperatures is
// missing a dash takes its place. Temperatures and wind are rounded to whole numbers, 9.6 to 10
// and -2.5 to -3, and precipitation has one decimal with a comma, 3 as 3,0. Without any usable
// part the line is empty.
TEST(DailyReportPdfTexts, WeatherLineAndWorkTime)
{
    const struct {
        std::optional<ordered_json> snapshot;
        QString line;
    } weather[] = {
        {ordered_json{{"weatherCode", 3},
                      {"temperatureMin", 4.4},
                      {"temperatureMax", 9.6},
                      {"precipitation", 0.2},
                      {"windMax", 18.4}},
         "Bedeckt · 4 bis 10 °C · Niederschlag 0,2 mm · Wind bis 18 km/h"},
        {ordered_json{{"temperatureMax", 12}}, "– bis 12 °C"},
        {ordered_json{{"temperatureMin", -2.5}, {"precipitation", 3}}, "-3 bis – °C · Niederschlag 3,0 mm"},
        {ordered_json{{"weatherCode", 0.9}}, "Sonnig"},
        {ordered_json{{"weatherCode", 2}}, "Leicht bewölkt"},
        {ordered_json{{"weatherCode", 48}}, "Nebel"},
        {ordered_json{{"weatherCode", 56}}, "Nieselregen"},
        {ordered_json{{"weatherCode", 65}}, "Regen"},
        {ordered_json{{"weatherCode", 73}}, "Schnee"},
        {ordered_json{{"weatherCode", 81}}, "Regenschauer"},
        {ordered_json{{"weatherCode", 86}}, "Schneeschauer"},
        {ordered_json{{"weatherCode", 90}}, "Wechselhaft"},
        {ordered_json{{"weatherCode", 99}}, "Gewitter"},
        {ordered_json::object(), ""},
        {std::nullopt, ""},
    };
    for (const auto& c : weather)
        EXPECT_EQ(DailyReportPdf::weatherLine(c.snapshot), c.line) << c.line.toStdString();

    const struct {
        QString start, end, shown;
    } times[] = {{"07:00", "16:30", "07:00 – 16:30 Uhr"},
                 {"07:00", "", "07:00 – – Uhr"},
                 {"", "15:00", "– – 15:00 Uhr"},
                 {"", "", ""}};
    // One missing time is shown as a dash; with both missing the text is empty, without the
    // closing Uhr.
    for (const auto& c : times) {
        DailyReport report;
        report.workStart = c.start;
        report.workEnd = c.end;
        EXPECT_EQ(DailyReportPdf::workTime(report), c.shown);
    }
}

// Given several days, the file name takes number and date from the first. File names use ISO dates
// and a two-digit week, so they sort by date, while titles use German dates. The ending .pdf is
// not part of these names.
TEST(DailyReportPdfTexts, FileNamesAndTitlesOfTheCallers)
{
    EXPECT_EQ(DailyReportPdf::fileNameForDays("24-001", {day(12, 14), day(13, 15)}),
              "24-001_Bautagesbericht_Nr12_2026-03-14");
    EXPECT_EQ(DailyReportPdf::fileNameForRange("24-001", QDate(2026, 3, 4), QDate(2026, 3, 9)),
              "24-001_Bautagesberichte_2026-03-04_bis_2026-03-09");
    EXPECT_EQ(DailyReportPdf::fileNameForWeek("24-001", 2026, 3), "24-001_Wochenbericht_2026_KW03");
    EXPECT_EQ(DailyReportPdf::rangeTitle(QDate(2026, 3, 4), QDate(2026, 3, 9)),
              "Bautagesberichte 04.03.2026 – 09.03.2026");
    EXPECT_EQ(DailyReportPdf::weekTitle(12, QDate(2026, 3, 16), QDate(2026, 3, 22)),
              "Wochenbericht KW 12 · 16.03.2026 – 22.03.2026");
}

class DailyReportPdfTest : public ZarnDatabaseFixture {
protected:
    // Without the poppler tools the documents cannot be read back, so the tests of this fixture
    // are skipped and do not fail.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        if (!ZarnPdfTools::available({"pdftotext", "pdfinfo", "pdfimages"}))
            GTEST_SKIP() << "poppler-utils missing";
    }
};

// Apart from the start of work the day is empty, so its single page shows the fallback texts: a
// dash for the end of work, the note on missing weather and twice the words for an empty section.
TEST_F(DailyReportPdfTest, OneChosenDayIsASingleReportWithoutOverview)
{
    DailyReportDay single = day(12, 14);
    single.report.workStart = QStringLiteral("07:00");
    const QByteArray bytes = DailyReportPdf::build(author, {single}, QStringLiteral(" "), QStringLiteral("Neubau Nord"),
                                                   QStringLiteral("24-001"));
    const QString path =
        ReportFiles::writeToProject("24-001", "p1", DailyReportPdf::fileNameForDays("24-001", {single}), bytes);
    EXPECT_EQ(QFileInfo(path).fileName(), "24-001_Bautagesbericht_Nr12_2026-03-14.pdf");
    EXPECT_EQ(ZarnPdfTools::info(path, "Title"), "Bautagesbericht Nr. 12 24-001");
    EXPECT_EQ(ZarnPdfTools::info(path, "Pages"), "1");
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Bautagesbericht Nr. 12 · 24-001 · 14.03.2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("Samstag, 14.03.2026 · 24-001 · Neubau Nord")) << text.toStdString();
    EXPECT_FALSE(text.contains("Übersicht"));
    EXPECT_TRUE(text.contains("07:00 – – Uhr"));
    EXPECT_TRUE(text.contains("Kein Wetterdatensatz für diesen Tag"));
    EXPECT_EQ(text.count("Keine Angaben."), 2);
    EXPECT_TRUE(text.contains("BAUHERR / AUFTRAGGEBER (KENNTNISNAHME)"));
}

// Two days give three pages: the overview and one page for each day. The second day is left empty,
// so it counts as a report but adds nothing to the sums.
TEST_F(DailyReportPdfTest, APeriodOpensWithTheOverviewAndGivesEachDayItsPage)
{
    DailyReportDay first = day(2, 5);
    // The fields are company, trade, workers, hours for each worker and note. 3 × 8 = 24 and 2 ×
    // 7.5 = 15 make the 39 person-hours expected below, and the empty trade has to print as a
    // dash.
    first.report.workforceEntries = {{"Muster Bau", "Rohbau", 3, 8, "Schalung"}, {"Elektro Frick", "", 2, 7.5, ""}};
    first.report.weather = ordered_json{
        {"weatherCode", 3}, {"temperatureMin", 4.4}, {"temperatureMax", 9.6}, {"resolvedLocation", "Vaduz"}};
    first.report.incidents = QStringLiteral("  Kranausfall am Vormittag  ");
    ProjectIssue defect;
    defect.kind = ProjectIssueKind::defect;
    defect.number = 7;
    defect.title = QStringLiteral("Riss in der Bodenplatte");
    first.issues = {defect};
    ScheduleTask task;
    task.code = QStringLiteral("1.2");
    task.title = QStringLiteral("Bodenplatte");
    task.company = QStringLiteral("Muster Bau");
    task.startDate = QDate(2026, 3, 1);
    task.endDate = QDate(2026, 3, 10);
    // Printed as a whole number: 42.5 becomes 43 %.
    task.progress = 42.5;
    first.tasks = {task};
    const DailyReportDay second = day(3, 9);

    const QString path = build({first, second}, DailyReportPdf::rangeTitle(QDate(2026, 3, 4), QDate(2026, 3, 9)));
    EXPECT_EQ(ZarnPdfTools::info(path, "Pages"), "3");
    EXPECT_EQ(ZarnPdfTools::info(path, "Title"), "Bautagesberichte 04.03.2026 – 09.03.2026 24-001");
    const QString overview = ZarnPdfTools::text(path, 1, 1).simplified();
    EXPECT_TRUE(overview.contains("Übersicht"));
    // The figures above their captions: 2 reports, 5 people, 39 person-hours, one day with an
    // incident, one new defect.
    EXPECT_TRUE(overview.contains("2 5 39 1 1 Berichte Personen (Summe) Personenstunden")) << overview.toStdString();
    EXPECT_TRUE(layoutText(path, 1).contains(
        QRegularExpression("2 +Donnerstag +05.03.2026 +Bedeckt · 4 bis 10 °C +5 +39 +Entwurf")));
    EXPECT_TRUE(overview.contains("Bautagesberichte 04.03.2026 – 09.03.2026 · 24-001"));

    const QString page = ZarnPdfTools::text(path, 2, 2).simplified();
    EXPECT_TRUE(page.contains("Bautagesbericht Nr. 2")) << page.toStdString();
    const QString rows = layoutText(path, 2);
    EXPECT_TRUE(rows.contains(QRegularExpression("Muster Bau +Rohbau +3 +8 +24 +Schalung"))) << rows.toStdString();
    // The line break right after 15 shows that an empty note prints nothing, unlike the empty
    // trade.
    EXPECT_TRUE(rows.contains(QRegularExpression("Elektro Frick +– +2 +7,5 +15\\n")));
    EXPECT_TRUE(rows.contains(QRegularExpression("Summe +5 +39\\n")));
    EXPECT_TRUE(page.contains("Bedeckt · 4 bis 10 °C"));
    EXPECT_TRUE(page.contains("Vaduz · Quelle Open-Meteo"));
    EXPECT_TRUE(page.contains("Kranausfall am Vormittag"));
    EXPECT_TRUE(page.contains("M-0007"));
    EXPECT_TRUE(page.contains("01.03.2026 – 10.03.2026"));
    EXPECT_TRUE(page.contains("43 %"));
    const QString last = ZarnPdfTools::text(path, 3, 3).simplified();
    // No working time: the fact shows "–".
    EXPECT_TRUE(last.contains("ERSTELLT VON Montag, 09.03.2026 – Entwurf")) << last.toStdString();
}

TEST_F(DailyReportPdfTest, AnEmptyWeekIsTheOverviewWithZerosInTheAccentColour)
{
    const QByteArray bytes =
        DailyReportPdf::build(author, {}, {}, QStringLiteral("Neubau Nord"), "24-001",
                              DailyReportPdf::weekTitle(12, QDate(2026, 3, 16), QDate(2026, 3, 22)));
    const QString path =
        ReportFiles::writeToProject("24-001", "p1", DailyReportPdf::fileNameForWeek("24-001", 2026, 12), bytes);
    EXPECT_EQ(QFileInfo(path).fileName(), "24-001_Wochenbericht_2026_KW12.pdf");
    EXPECT_EQ(ZarnPdfTools::info(path, "Pages"), "1");
    EXPECT_TRUE(pdfText(path).contains("Keine Tagesberichte in diesem Zeitraum."));

    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    // Two pixels for each point of an A4 page of 595 × 842, which is why the scan below doubles
    // its coordinates.
    const QImage page = pdf->render(0, 1190, 1684);
    const QRgb accent = QColor(PrintLayout().accent).rgb();
    const auto colourNear = [&](const QString& caption) {
        // The figure stands just above its caption.
        const QRectF box = boxesOf(path, caption).value(0);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
        // returns one.
        EXPECT_FALSE(box.isNull()) << caption.toStdString();
        QHash<QRgb, int> seen;
        // Scans a strip 18 points high and 30 points wide above the caption and counts its
        // colours. The alpha byte is forced to 255 so that the values compare equal to QColor's
        // rgb.
        for (int y = int((box.top() - 18) * 2); y < int(box.top() * 2); ++y) {
            for (int x = int(box.left() * 2); x < int((box.left() + 30) * 2); ++x)
                ++seen[page.pixel(x, y) | 0xFF000000];
        }
        return seen;
    };
    for (const QString& caption : {QStringLiteral("Vorkommnissen"), QStringLiteral("Aufgaben")}) {
        const QHash<QRgb, int> seen = colourNear(caption);
        EXPECT_GT(seen.value(accent), 0) << caption.toStdString();
        // Smoothed edges may add other shades, so the check asks for some pixels in the accent
        // colour and none in these two.
        EXPECT_EQ(seen.value(0xFFA86A0C) + seen.value(0xFFC93C3C), 0);
    }
}

// Five good photos fill rows of two, with the long name and foto1 in the first row. The sixth
// holds no image, so it is missing from the page and from the count in the heading.
TEST_F(DailyReportPdfTest, PhotosKeepTheirPixelsAndTwoTilesShareARow)
{
    DailyReportDay photoDay = day(4, 6);
    const QString longName =
        QStringLiteral("Baustelle_Nordfassade_Erdgeschoss_Achse_A_bis_F_nach_dem_Betonieren_2026.jpg");
    // The heights run 1200, 1100, 1000, 900, 800, so each photo can be found in the image list by
    // its size, and a photo scaled down on the way into the PDF would be noticed.
    for (int i = 0; i < 5; ++i)
        photoDay.photos.append({jpeg(1600, 1200 - 100 * i), i == 0 ? longName : QStringLiteral("foto%1.jpg").arg(i)});
    photoDay.photos.append({QByteArray("kein Bild"), QStringLiteral("kaputt.jpg")});
    const QString path = build({photoDay});
    const QString images = ZarnPdfTools::run("pdfimages", {"-list", path}).out;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image\\s+1600\\s+%1\\s").arg(1200 - 100 * i))))
            << images.toStdString();
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Fotos (5)")) << text.toStdString();
    EXPECT_FALSE(text.contains("kaputt.jpg"));

    // Positions are in points: captions of one row share their top edge, the next row lies more
    // than 150 lower, the left column starts before 60 and the right one after 290.
    const QRectF one = boxesOf(path, "foto1.jpg").value(0);
    const QRectF two = boxesOf(path, "foto2.jpg").value(0);
    const QRectF three = boxesOf(path, "foto3.jpg").value(0);
    EXPECT_NEAR(one.top(), boxesOf(path, "Baustelle_").value(0).top(), 0.5);
    EXPECT_GT(two.top(), one.top() + 150);
    EXPECT_NEAR(two.top(), three.top(), 0.5);
    // Rows of two: the long name and foto1, foto2 and foto3, foto4.
    EXPECT_GT(one.left(), 290);
    EXPECT_LT(two.left(), 60);
    EXPECT_GT(three.left(), 290);
    // The long name stays on one line, cut short.
    EXPECT_FALSE(text.contains("Betonieren_2026.jpg"));
}

// Latin-1 has the degree sign but not the long dash, so with this font the dash turns into a
// hyphen while the degree sign stays. The last check covers the whole text, placeholders for
// missing details included.
TEST_F(DailyReportPdfTest, HelveticaKeepsLatinOneAndReplacesTheRest)
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Muster AG");
    CompanyProfileRepository().save(profile);
    // The print layout is looked up in a folder named after the company, so this folder must match
    // the profile name saved above.
    const QString file = service().dataDirectory() + QStringLiteral("/Vorlagen/Muster AG/Druckbild.json");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile layout(file);
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write(R"({"schrift": "helvetica"})");
    // Closing writes the buffered text to disk; the build below would otherwise find the layout
    // file empty.
    layout.close();

    DailyReportDay d = day(5, 10);
    d.report.weather = ordered_json{{"temperatureMin", 1}, {"temperatureMax", 5}};
    d.report.workStart = QStringLiteral("07:00");
    d.report.workEnd = QStringLiteral("16:00");
    const QString text = pdfText(build({d}));
    EXPECT_TRUE(text.contains("1 bis 5 °C")) << text.toStdString();
    EXPECT_TRUE(text.contains("07:00 - 16:00 Uhr"));
    EXPECT_FALSE(text.contains("–"));
}

} // namespace
