/*
 * Builds small reports with ReportPdfKit, saves them and measures the finished PDF, so the printed
 * page is checked and not just the kit's settings. A test loads a kit for one kind of report, with
 * or without a layout and profile of its own, and build() turns it and some blocks into a file.
 * Text, page data and image sizes are then read with the poppler tools, while text positions and
 * pixels come from PdfEngine. Layout files must be on disk before the kit is loaded. Positions are
 * in points, counted from the top left corner of the page.
 */
#include "core/reports/report_pdf_kit.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/pdf/pdf_engine.h"
#include "core/util/zarn_task.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The footer line that muster() has to produce: name, town with country, and the tax number behind
// "UID". A street would appear here too, but this profile has none.
const QString firmLine = QStringLiteral("Muster AG · 9490 Vaduz, Liechtenstein · UID LI12345");

// Has no street, logo or user name; tests that need one set it on their own copy.
CompanyProfile muster()
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Muster AG");
    profile.zipCity = QStringLiteral("9490 Vaduz");
    profile.country = QStringLiteral("Liechtenstein");
    profile.vatId = QStringLiteral("LI12345");
    return profile;
}

bool tools()
{
    // All three are asked for at once, so a test that never looks at images is skipped as well
    // when pdfimages is missing.
    return ZarnPdfTools::available({"pdftotext", "pdfinfo", "pdfimages"});
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // Layout and logo files go into folders that a fresh data directory need not have yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failing ASSERT returns from this helper only, and the calling test goes on. It also
    // requires the function to return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A real picture encoded in memory, so that the kit accepts it as a logo.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x60, 0xA0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString written(const QByteArray& bytes)
{
    // The test with two parallel reports holds two of these paths at the same time, so each call
    // needs a directory of its own.
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("kit")) + QStringLiteral("/out.pdf");
    writeBytes(path, bytes);
    return path;
}

QString build(const ReportPdfKit& kit, const QList<ReportBlock>& content,
              const ReportPageFormat& format = ReportPageFormat::a4())
{
    // The order is fixed: create the document, add the pages, then save. The format passed in is
    // just the builder's wish; a known format in the kit's layout for this kind of report wins
    // over it. The content may be empty, and the frame still makes a page.
    ReportDocument document = kit.document(QStringLiteral("Probe"), QStringLiteral("Jörg Müller"));
    kit.addPages(document, QStringLiteral("Kopftext der Probe"), content, format);
    return written(document.save());
}

QList<ReportBlock> longContent(const ReportPdfKit& kit)
{
    QList<ReportBlock> content{kit.title(QStringLiteral("Mängelbericht"), QStringLiteral("Untertitel"))};
    // Enough lines to need a second page even on A3 landscape.
    for (int i = 1; i <= 120; ++i)
        content.append(kit.paragraph(QStringLiteral("Zeile %1 mit genug Text für mehrere Seiten.").arg(i)));
    return content;
}

std::unique_ptr<PdfEngine> opened(const QString& path)
{
    return PdfEngine::open(path, PdfEngine::Use::reader);
}

// The box of the text's topmost occurrence on the page, in points, y downwards.
QRectF first(const QString& path, const QString& text, int page = 0)
{
    const std::unique_ptr<PdfEngine> pdf = opened(path);
    const PdfPageText laid = pdf->pageText(page);
    // Character boxes count y from the bottom edge, so they are turned over with the page height:
    // on a page 842 points high, a top at 800 becomes 42.
    const double height = pdf->pageSize(page).height();
    // Stays null if the text isn't on the page, which one test uses to ask whether something was
    // printed at all.
    QRectF best;
    for (qsizetype at = laid.text.indexOf(text); at >= 0; at = laid.text.indexOf(text, at + 1)) {
        QRectF box;
        // Text and boxes share their index, so the box of a word is the union of the boxes of its
        // characters.
        for (qsizetype i = at; i < at + text.size(); ++i) {
            const PdfCharBox& b = laid.boxes[i];
            // A character can come without a box; it adds nothing to the union.
            if (!b.isZero())
                box |= QRectF(QPointF(b.left, height - b.top), QPointF(b.right, height - b.bottom));
        }
        if (best.isNull() || box.top() < best.top())
            best = box;
    }
    return best;
}

int count(const QString& haystack, const QString& needle)
{
    return int(haystack.count(needle));
}

// The images of the document as (width, height) in points.
QList<QSizeF> imagesInPoints(const QString& path)
{
    QList<QSizeF> sizes;
    const QStringList lines =
        ZarnPdfTools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).out.split(QLatin1Char('\n'));
    // The first two lines are the column titles and the rule beneath them.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Masks are listed as rows of their own with another type. Leaving them out counts a
        // transparent picture once; the size check drops the empty last line.
        if (f.size() < 14 || f[2] != QLatin1String("image"))
            continue;
        // Pixels divided by pixels per inch give inches, at 72 points each: 100 pixels at 180 ppi
        // are 40 points.
        sizes.append(QSizeF(f[3].toDouble() * 72 / f[12].toDouble(), f[4].toDouble() * 72 / f[13].toDouble()));
    }
    return sizes;
}

class ReportPdfKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_data = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
        // A skip in SetUp keeps the test body from running, so the tests themselves needn't ask
        // for the tools.
        if (!tools())
            GTEST_SKIP() << "poppler-utils missing";
    }
    // The path is static and would carry over into the next test. nullopt ends the override,
    // whereas an empty path means that there is no logo.
    void TearDown() override { ReportPdfKit::setProductLogoPathForTests(std::nullopt); }

    // The folder is "Standard" for the general layout or the firm's name for its own.
    QString layoutFile(const QString& folder) const
    {
        return m_data + QStringLiteral("/Vorlagen/") + folder + QStringLiteral("/Druckbild.json");
    }

    QString m_data;
};

} // namespace

TEST_F(ReportPdfKitTest, TheStoredLayoutSetsFormatIntroductionAndTheFrameOfEveryPage)
{
    // Inside the raw string, \n reaches the file as a JSON escape. The introduction therefore has
    // three lines, and the middle one, made of blanks, must leave no trace in the text.
    writeBytes(layoutFile(QStringLiteral("Standard")),
               R"({"berichte":{"maengel":{"format":"A3quer","einleitung":"Eins\n  \nZwei"}}})");
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("maengel"), {.profile = muster()});
    EXPECT_EQ(kit.layout().report(QStringLiteral("maengel")).format, "A3quer");

    // build() asks for A4 here, yet the stored "A3quer" decides. A3 landscape is 420 by 297 mm, or
    // 1191 by 842 points; left(14) cuts off whatever pdfinfo writes after the size.
    const QString path = build(kit, longContent(kit));
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Page size")).left(14), "1191 x 842 pts");
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Author")), "Jörg Müller");
    const int pages = ZarnPdfTools::info(path, QStringLiteral("Pages")).toInt();
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        const QString text = ZarnPdfTools::text(path, page, page);
        // The total must already be the final one on the first page, although the number of pages
        // depends on all the content that follows.
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %2").arg(page).arg(pages))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Erstellt mit ZARNOVA"))) << page;
        EXPECT_TRUE(text.contains(firmLine)) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Kopftext der Probe"))) << page;
    }
    const QString firstPage = ZarnPdfTools::text(path, 1, 1);
    // The content passes the title and "Zeile 1" directly one after the other, so the match proves
    // that the kit puts the introduction behind the title block and not in front of it.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("Untertitel\\s+Eins\\s+Zwei\\s+Zeile 1 ")).match(firstPage).hasMatch())
        << firstPage.toStdString();

    // Another kind keeps the builder's format and has no introduction.
    const ReportPdfKit daily = ReportPdfKit::load(QStringLiteral("bautagesbericht"), {.profile = muster()});
    const QString dailyPath = build(daily, {daily.title(QStringLiteral("Tag"), {})}, ReportPageFormat::a4Landscape());
    EXPECT_EQ(ZarnPdfTools::info(dailyPath, QStringLiteral("Page size")).left(13), "842 x 595 pts");
    EXPECT_FALSE(ZarnPdfTools::text(dailyPath).contains(QStringLiteral("Eins")));

    // The firm's own file replaces the report entry and adds what it sets.
    writeBytes(layoutFile(QStringLiteral("Muster AG")),
               R"({"farbe_titel":"#AA0000","berichte":{"maengel":{"format":"A4quer"}}})");
    const ReportPdfKit own = ReportPdfKit::load(QStringLiteral("maengel"), {.profile = muster()});
    EXPECT_EQ(own.primary(), QColor(0xAA, 0, 0));
    // The firm's file says nothing about the accent, so the default remains.
    EXPECT_EQ(own.layout().accent, PrintLayout().accent);
    const QString ownPath = build(own, longContent(own));
    EXPECT_EQ(ZarnPdfTools::info(ownPath, QStringLiteral("Page size")).left(13), "842 x 595 pts");
    // The entry is replaced as a whole and not field by field: the firm sets just a format, and
    // the introduction from "Standard" is gone with the rest.
    EXPECT_FALSE(ZarnPdfTools::text(ownPath, 1, 1).contains(QStringLiteral("Eins")));
}

TEST_F(ReportPdfKitTest, IntroductionAndClosingWithAnEmptyContentAndTheMarginsInMillimetres)
{
    PrintLayout layout;
    layout.marginLeft = 25.4;
    layout.marginTop = 25.4;
    // In order: format, introduction, closing and whether signatures are printed. The lower-case
    // format is not a known name, so the page stays A4 portrait as build() asks.
    layout.reports = {{QStringLiteral("abnahme"),
                       {QStringLiteral("a3quer"), QStringLiteral("Vorne"), QStringLiteral("Hinten\n\nEnde"), true}}};
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("abnahme"), {.layout = layout, .profile = muster()});
    // Without content, the closing follows directly on the introduction.
    const QString path = build(kit, {});
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Page size")).left(13), "595 x 842 pts");
    const QString text = ZarnPdfTools::text(path);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Vorne\\s+Hinten\\s+Ende")).match(text).hasMatch())
        << text.toStdString();
    // One inch: the brand (the firm's name) starts 72 points in.
    EXPECT_NEAR(first(path, QStringLiteral("Muster AG")).left(), 72, 1.5);
    EXPECT_NEAR(first(path, QStringLiteral("Muster AG")).top(), 72, 4);

    // Names must match exactly, including case and blanks; an unknown or empty one gives back the
    // fallback passed in.
    for (const char* name : {"a3quer", "A5", "", "A3 quer"})
        EXPECT_EQ(ReportPdfKit::formatFor(QString::fromLatin1(name), ReportPageFormat::a4()), ReportPageFormat::a4())
            << name;
    EXPECT_EQ(ReportPdfKit::formatFor(QStringLiteral("A3"), ReportPageFormat::a4()), ReportPageFormat::a3());
    EXPECT_EQ(ReportPdfKit::formatFor(QStringLiteral("A4quer"), ReportPageFormat::a4()),
              ReportPageFormat::a4Landscape());
}

TEST_F(ReportPdfKitTest, WithoutAFirmTheProductLogoOrItsNameStandsInTheHeader)
{
    // An empty profile passed in means there is no firm. Leaving the profile out would load the
    // stored one instead.
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("maengel"), {.profile = CompanyProfile()});
    ASSERT_FALSE(kit.productLogo().isEmpty());
    const QString path = build(kit, {kit.title(QStringLiteral("Titel"), QStringLiteral("Sub"))});
    const QList<QSizeF> images = imagesInPoints(path);
    ASSERT_EQ(images.size(), 1);
    EXPECT_NEAR(images[0].height(), 30, 0.5);
    const QString text = ZarnPdfTools::text(path);
    EXPECT_FALSE(text.contains(QStringLiteral("UID")));
    // The product line as large as the page number: 7 points.
    const QRectF product = first(path, QStringLiteral("Erstellt"));
    const QRectF number = first(path, QStringLiteral("Seite"));
    EXPECT_NEAR(product.height(), number.height(), 0.2);

    // Has to be set before the load, since the kit picks up its logo there. With no logo the
    // product's name takes its place at the start of the page.
    ReportPdfKit::setProductLogoPathForTests(QString());
    const ReportPdfKit bare = ReportPdfKit::load(QStringLiteral("maengel"), {.profile = CompanyProfile()});
    const QString barePath = build(bare, {bare.title(QStringLiteral("Titel"), QStringLiteral("Sub"))});
    EXPECT_TRUE(imagesInPoints(barePath).isEmpty());
    EXPECT_TRUE(ZarnPdfTools::text(barePath).startsWith(QStringLiteral("ZARNOVA")));

    // With a firm the product line is smaller than the page number.
    const ReportPdfKit firm = ReportPdfKit::load(QStringLiteral("maengel"), {.profile = muster()});
    const QString firmPath = build(firm, {});
    // The writer sets text in whole points, so 5.5 comes out as 6: smaller than 7 all the same.
    EXPECT_LT(first(firmPath, QStringLiteral("Erstellt")).height(),
              first(firmPath, QStringLiteral("Seite")).height() - 0.5);
}

TEST_F(ReportPdfKitTest, TheFirmShowsItsLogoOrItsNameAndAddressOnTheChosenSide)
{
    const QString logo = m_data + QStringLiteral("/Branding/firmenlogo.png");
    // Four times as wide as high; only the height is set by the layout.
    writeBytes(logo, png(400, 100));
    CompanyProfile profile = muster();
    profile.logoPath = logo;
    PrintLayout layout;
    // Counts in points, unlike the margins, which are millimetres.
    layout.logoHeight = 40;
    const ReportPdfKit withLogo = ReportPdfKit::load(QStringLiteral("maengel"), {.layout = layout, .profile = profile});
    ASSERT_FALSE(withLogo.companyLogo().isEmpty());
    const QString logoPath = build(withLogo, {});
    const QList<QSizeF> images = imagesInPoints(logoPath);
    ASSERT_EQ(images.size(), 1);
    EXPECT_NEAR(images[0].height(), 40, 0.5);
    // The header column names the firm above the running text, and the footer line once more.
    EXPECT_EQ(count(ZarnPdfTools::text(logoPath), QStringLiteral("Muster AG")), 2);

    // A logo file that is no picture counts as none.
    writeBytes(logo, "GIF89a kein Bild");
    // The file exists and still ends in .png; its content alone makes the logo empty.
    EXPECT_TRUE(ReportPdfKit::load(QStringLiteral("maengel"), {.profile = profile}).companyLogo().isEmpty());

    // The profile keeps naming the path. A file that is gone is treated like no logo, and the
    // header falls back to the name and address in type.
    QFile::remove(logo);
    const ReportPdfKit deleted = ReportPdfKit::load(QStringLiteral("maengel"), {.profile = profile});
    EXPECT_TRUE(deleted.companyLogo().isEmpty());
    const QString path = build(deleted, {});
    EXPECT_TRUE(imagesInPoints(path).isEmpty());
    const QString text = ZarnPdfTools::text(path);
    EXPECT_EQ(count(text, QStringLiteral("Muster AG")), 2) << text.toStdString();
    // The line break matters: in the footer the town is followed by a comma and the country, so
    // this match can come only from the header.
    EXPECT_TRUE(text.contains(QStringLiteral("9490 Vaduz\n"))) << text.toStdString();
    const QRectF name = first(path, QStringLiteral("Muster AG"));
    // The name is set in 13 points and the page number in 7, a ratio of about 1.86.
    EXPECT_NEAR(name.height() / first(path, QStringLiteral("Seite")).height(), 13.0 / 7, 0.08);
    const QRectF running = first(path, QStringLiteral("Kopftext"));
    // On a page 595 points wide, the name starts near the left margin of 36 and the running text
    // in the right-hand part.
    EXPECT_LT(name.left(), 40);
    EXPECT_GT(running.left(), 400);

    PrintLayout right;
    // Swaps the two columns: the firm moves to the right and the running text starts at the left
    // margin.
    right.logoRight = true;
    const ReportPdfKit swapped = ReportPdfKit::load(QStringLiteral("maengel"), {.layout = right, .profile = profile});
    const QString swappedPath = build(swapped, {});
    EXPECT_GT(first(swappedPath, QStringLiteral("Muster AG")).left(), 400);
    EXPECT_NEAR(first(swappedPath, QStringLiteral("Kopftext")).left(), 36, 1.5);

    // No town: the name stands alone.
    profile.zipCity.clear();
    profile.street = QStringLiteral("Hauptstrasse 1");
    const QString noTown = build(ReportPdfKit::load(QStringLiteral("maengel"), {.profile = profile}), {});
    // Only in the footer line.
    EXPECT_EQ(count(ZarnPdfTools::text(noTown), QStringLiteral("Hauptstrasse 1")), 1);
}

TEST_F(ReportPdfKitTest, FontsChooseTheTextMapping)
{
    PrintLayout helvetica;
    helvetica.font = QStringLiteral("helvetica");
    const ReportPdfKit latin = ReportPdfKit::load(QStringLiteral("lv"), {.layout = helvetica, .profile = muster()});
    EXPECT_TRUE(latin.latinOnly());
    EXPECT_EQ(latin.theme().regular.name, "Helvetica");
    // Characters the Latin font can't show are replaced: the euro sign by "EUR", the dash by a
    // hyphen, the ticked box by "[x]", and one without a substitute by "?". The umlaut is within
    // its range and stays.
    EXPECT_EQ(latin.t(QStringLiteral("1.234,50 € – ☒ Ä 中")), "1.234,50 EUR - [x] Ä ?");
    EXPECT_EQ(latin.textFunction()(QStringLiteral("€")), "EUR");
    // The block maps its texts itself, so callers pass them unchanged.
    const QString path = build(latin, {latin.facts({{QStringLiteral("Betrag"), QStringLiteral("5 €")}})});
    EXPECT_TRUE(ZarnPdfTools::text(path).contains(QStringLiteral("5 EUR")));

    // The default font needs no replacement and t() returns the text as it is.
    const ReportPdfKit inter = ReportPdfKit::load(QStringLiteral("lv"), {.layout = PrintLayout(), .profile = muster()});
    EXPECT_FALSE(inter.latinOnly());
    EXPECT_EQ(inter.t(QStringLiteral("1.234,50 € – ☒")), "1.234,50 € – ☒");
    EXPECT_EQ(inter.theme().bold.name, "Inter-SemiBold");
    EXPECT_EQ(inter.theme().size, 9);
}

TEST_F(ReportPdfKitTest, FactsFillRowsAndSignaturesFollowTheSettings)
{
    PrintLayout layout;
    // Sets nothing but the last field, which turns signatures off for "abnahme". "maengel" has no
    // entry and keeps the default, which prints them.
    layout.reports = {{QStringLiteral("abnahme"), {{}, {}, {}, false}}};
    const ReportPdfKit off = ReportPdfKit::load(QStringLiteral("abnahme"), {.layout = layout, .profile = muster()});
    const ReportPdfKit on = ReportPdfKit::load(QStringLiteral("maengel"), {.layout = layout, .profile = muster()});

    // Four facts fill a row, so the fifth opens a second row below the first. Labels are printed
    // in capitals, hence the search for "EINS". The fifth value is just blanks and comes out as a
    // dash.
    const QString facts =
        build(on, {on.facts({{"Eins", "a"}, {"Zwei", "b"}, {"Drei", "c"}, {"Vier", "d"}, {"Fünf", "  "}})});
    const QRectF one = first(facts, QStringLiteral("EINS"));
    const QRectF four = first(facts, QStringLiteral("VIER"));
    const QRectF five = first(facts, QStringLiteral("FÜNF"));
    EXPECT_NEAR(four.top(), one.top(), 0.5);
    EXPECT_NEAR(five.left(), one.left(), 0.5);
    EXPECT_GT(five.top(), one.top() + 10);
    // The fourth column is three steps to the right of the first, and each step averages more than
    // 100 points.
    EXPECT_GT(four.left(), one.left() + 3 * 100);
    EXPECT_FALSE(first(facts, QStringLiteral("–")).isNull());

    // The distance between the two paragraphs shows how much height the block between them takes;
    // an empty block gives the base value.
    const auto gapBetween = [](const ReportPdfKit& kit, const ReportBlock& middle) {
        const QString path =
            build(kit, {kit.paragraph(QStringLiteral("Oben")), middle, kit.paragraph(QStringLiteral("Unten"))});
        return first(path, QStringLiteral("Unten")).top() - first(path, QStringLiteral("Oben")).top();
    };
    const double plain = gapBetween(off, ReportBlock());
    // Exactly equal, not nearly: a signature that is switched off may not even leave its spacing
    // behind.
    EXPECT_DOUBLE_EQ(gapBetween(off, off.signature(QStringLiteral("Bauleitung"), QStringLiteral("Eva"))), plain);
    EXPECT_GT(gapBetween(on, on.signature(QStringLiteral("Bauleitung"), QStringLiteral("Eva"))), plain + 30);
    // The role goes into the capital label, and the name is printed without its surrounding
    // blanks.
    const QString signed_ = build(on, {on.signature(QStringLiteral("Bauleitung"), QStringLiteral("  Eva Muster "))});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("ORT, DATUM, UNTERSCHRIFT – BAULEITUNG\\s+Eva Muster\\n"))
                    .match(ZarnPdfTools::text(signed_))
                    .hasMatch());
}

TEST_F(ReportPdfKitTest, TintHeaderAndSigner)
{
    const QColor tinted = ReportPdfKit::tint(QColor(0x10, 0x2A, 0x43));
    // The colour is mixed with white and keeps 14 percent of its distance from it: red 16 gives 1
    // - (1 - 0.063) * 0.14, about 0.869.
    EXPECT_NEAR(tinted.redF(), 1 - (1 - 16 / 255.0) * 0.14, 1e-4);
    EXPECT_NEAR(tinted.greenF(), 1 - (1 - 42 / 255.0) * 0.14, 1e-4);
    EXPECT_NEAR(tinted.blueF(), 1 - (1 - 67 / 255.0) * 0.14, 1e-4);
    EXPECT_EQ(tinted.alpha(), 255);
    // The result is opaque whatever alpha comes in, and with a share of 1, as below, the colour is
    // returned unmixed.
    EXPECT_EQ(ReportPdfKit::tint(QColor(0x10, 0x2A, 0x43, 0x20), 0.35).alpha(), 255);
    EXPECT_EQ(ReportPdfKit::tint(Qt::black, 1), Qt::black);

    EXPECT_EQ(ReportPdfKit::header(QStringLiteral("Bautagesbericht"), QStringLiteral("P-7 Nord"),
                                   ZarnDateTime::local(2026, 3, 5, 23, 30)),
              "Bautagesbericht · P-7 Nord · 05.03.2026");

    CompanyProfile profile = muster();
    const ReportPdfKit none = ReportPdfKit::load(QStringLiteral("lv"), {.layout = PrintLayout(), .profile = profile});
    // Without a user name the role passed in signs. Once the profile has one, its trimmed name and
    // its own role replace that text.
    EXPECT_EQ(none.signerFor(QStringLiteral("Bauleitung")), "Bauleitung");
    profile.userName = QStringLiteral(" Eva Muster ");
    profile.userRole = QStringLiteral("Projektleiterin");
    const ReportPdfKit named = ReportPdfKit::load(QStringLiteral("lv"), {.layout = PrintLayout(), .profile = profile});
    EXPECT_EQ(named.signerFor(QStringLiteral("Bauleitung")), "Eva Muster, Projektleiterin");
}

// Each kit's blocks keep its own colours, also after another kit was loaded; the class
// colours follow the last load.
TEST_F(ReportPdfKitTest, BlocksKeepTheColoursOfTheirOwnKit)
{
    PrintLayout red;
    red.primary = 0xFFAA0000;
    red.accent = 0xFF00AA00;
    PrintLayout blue;
    blue.primary = 0xFF0000AA;
    const ReportPdfKit first = ReportPdfKit::load(QStringLiteral("maengel"), {.layout = red, .profile = muster()});
    const ReportPdfKit second = ReportPdfKit::load(QStringLiteral("maengel"), {.layout = blue, .profile = muster()});
    EXPECT_EQ(ReportPdfKit::blue(), QColor(0, 0, 0xAA));
    // The second layout sets no accent, so the class colour is the default and not the 00AA00 of
    // the kit loaded before.
    EXPECT_EQ(ReportPdfKit::green(), QColor(0x2E, 0x9D, 0x59));

    const auto titleColour = [](const ReportPdfKit& kit) {
        const QString path = build(kit, {kit.title(QStringLiteral("MMMMMMMM"), {})});
        // The qualified name is needed because the kit called first hides the helper.
        const QRectF box = ::first(path, QStringLiteral("MMMMMMMM"));
        // One pixel per point on A4, so the box found in the text can be used directly as pixel
        // coordinates.
        const QImage page = opened(path)->render(0, 595, 842);
        QHash<QRgb, int> colours;
        for (int y = int(box.top()); y < int(box.bottom()); ++y) {
            for (int x = int(box.left()); x < int(box.right()); ++x)
                ++colours[page.pixel(x, y) | 0xFF000000];
        }
        // Without the white background, the most frequent colour is that of the letters; the
        // blended shades at their edges are spread over many values with few pixels each.
        colours.remove(0xFFFFFFFF);
        QRgb most = 0;
        for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
            if (most == 0 || it.value() > colours.value(most))
                most = it.key();
        }
        return most;
    };
    EXPECT_EQ(titleColour(first), 0xFFAA0000u);
    EXPECT_EQ(titleColour(second), 0xFF0000AAu);

    // Two reports built at once on workers: each keeps its own colour and page count.
    QObject receiver;
    std::optional<QByteArray> a;
    std::optional<QByteArray> b;
    const auto job = [](PrintLayout layout, int lines) {
        // Runs on a worker after job() has returned, so layout and lines are captured by value.
        // The kit is loaded there too, which lets the two loads overlap.
        return [layout, lines] {
            const ReportPdfKit kit =
                ReportPdfKit::load(QStringLiteral("maengel"), {.layout = layout, .profile = muster()});
            QList<ReportBlock> content{kit.title(QStringLiteral("MMMMMMMM"), {})};
            for (int i = 0; i < lines; ++i)
                content.append(kit.chip(QStringLiteral("Offen %1").arg(i), kit.primary()));
            ReportDocument document = kit.document(QStringLiteral("Parallel"), QStringLiteral("Test"));
            kit.addPages(document, QStringLiteral("Kopf"), content);
            return document.save();
        };
    };
    // 200 chips need more than one page and 20 fit on one, so a mixed-up page count would show.
    ZarnTask::run(&receiver, job(red, 200), [&](const QByteArray& bytes) { a = bytes; });
    ZarnTask::run(&receiver, job(blue, 20), [&](const QByteArray& bytes) { b = bytes; });
    // qWaitFor processes events while it waits, so callbacks queued for this thread can run and
    // fill a and b. After 60 seconds the test gives up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 60000));
    const QString pathA = written(*a);
    const QString pathB = written(*b);
    EXPECT_GT(ZarnPdfTools::info(pathA, QStringLiteral("Pages")).toInt(), 1);
    EXPECT_EQ(ZarnPdfTools::info(pathB, QStringLiteral("Pages")), "1");
    const auto colourAt = [](const QString& path) {
        const QRectF box = ::first(path, QStringLiteral("MMMMMMMM"));
        const QImage page = opened(path)->render(0, 595, 842);
        // Walks along the middle row of the title to the first pixel in the pure colour of either
        // kit. Blended edge pixels are passed over, and 0 means that neither colour was found.
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const QRgb pixel = page.pixel(x, int(box.center().y())) | 0xFF000000;
            if (pixel == 0xFFAA0000 || pixel == 0xFF0000AA)
                return pixel;
        }
        return QRgb(0);
    };
    EXPECT_EQ(colourAt(pathA), 0xFFAA0000u);
    EXPECT_EQ(colourAt(pathB), 0xFF0000AAu);
}

// Without a given profile the stored one is loaded, and with it the layout of its firm.
TEST_F(ZarnDatabaseFixture, ReportPdfKitLoadsTheStoredProfileAndItsFirmsLayout)
{
    // Has to be stored before the load below, which is given nothing but the kind of report.
    CompanyProfileRepository().save(muster());
    const QString data = service().dataDirectory();
    writeBytes(data + QStringLiteral("/Vorlagen/Muster AG/Druckbild.json"), R"({"schrift": "helvetica"})");
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("lv"));
    EXPECT_EQ(kit.profile().name, "Muster AG");
    // The folder carries the firm's name, so this font can be found only after the stored profile
    // has been read.
    EXPECT_EQ(kit.layout().font, "helvetica");
    EXPECT_TRUE(kit.latinOnly());
}
