/*
 * Checks how a font name becomes the faces a PDF is written with. Names are first normalized to a
 * known family; a family then comes from the bundled assets, from the Windows fonts folder or,
 * failing both, from a built-in set limited to Latin-1 text. The fixture in the middle gives the
 * process its own fonts folder through WINDIR, and its first test deletes the one font file there,
 * so the second must not count on it. The last test asks for the same set asynchronously and
 * compares it with the direct answer.
 */
#include "core/reports/pdf_fonts.h"

#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(PdfFonts, NormalizeMapsKeysFamiliesAndLookAlikes)
{
    // Matching ignores case and surrounding blanks. Look-alikes go to the family they resemble,
    // while a name without a match, the empty one included, ends at Inter. Tahoma shows that a
    // known family stays itself instead of being folded into another sans face.
    const std::pair<const char*, const char*> cases[] = {
        {" Segoe UI ", "Segoe UI"},
        {"segoe", "Segoe UI"},
        {"TIMES NEW ROMAN", "Times New Roman"},
        {"times", "Times New Roman"},
        {"Liberation Serif", "Times New Roman"},
        {"DejaVu Sans Mono", "Courier New"},
        {"Courier", "Courier New"},
        {"helvetica", "Helvetica"},
        {"Tahoma", "Tahoma"},
        {"Noto Sans", "Inter"},
        {"Sans Serif", "Inter"},
        {"", "Inter"},
    };
    for (const auto& [name, family] : cases)
        EXPECT_EQ(PdfFonts::normalize(QString::fromUtf8(name)), QString::fromUtf8(family)) << name;
}

TEST(PdfFonts, LatinReplacesTypographicCharactersAndKeepsLatin1)
{
    // The euro sign, dashes, curly quotes and check boxes lie outside Latin-1 and get spelled-out
    // replacements; ×, ² and ° lie inside it and stay. A character without a replacement becomes
    // one question mark, also the house emoji, which takes two UTF-16 units in a QString.
    const std::pair<const char*, const char*> cases[] = {
        {"„Preis“ 1.234,50 € – netto…", "\"Preis\" 1.234,50 EUR - netto..."},
        {"‚a‘ ’b’ — c → d • e", "'a' 'b' - c -> d - e"},
        {"☐ offen ☒ erledigt", "[ ] offen [x] erledigt"},
        {"Größe 20 °C § 3 äöüß ÄÖÜ", "Größe 20 °C § 3 äöüß ÄÖÜ"},
        {"Δ-Wert 3×4 m²", "?-Wert 3×4 m²"},
        {"Haus 🏠", "Haus ?"},
    };
    for (const auto& [text, latin] : cases)
        EXPECT_EQ(PdfFonts::latin(QString::fromUtf8(text)), QString::fromUtf8(latin)) << text;
}

TEST(PdfFonts, InterComesFromTheAssetsWithItsSemiBold)
{
    const PdfFontSet inter = PdfFonts::family(QStringLiteral("inter"));
    ASSERT_TRUE(inter.unicode);
    // Has to stop the test here, because semiBold is dereferenced below.
    ASSERT_TRUE(inter.semiBold.has_value());
    EXPECT_EQ(inter.regular.name, "Inter-Regular");
    EXPECT_EQ(inter.bold.name, "Inter-Bold");
    EXPECT_EQ(inter.semiBold->name, "Inter-SemiBold");
    EXPECT_EQ(inter.regular.weight, QFont::Normal);
    EXPECT_EQ(inter.semiBold->weight, QFont::DemiBold);
    EXPECT_EQ(inter.bold.weight, QFont::Bold);
    // The set has no slanted faces of its own: italic requests get the upright face of the same
    // weight.
    EXPECT_EQ(inter.italic, inter.regular);
    EXPECT_EQ(inter.boldItalic, inter.bold);
    EXPECT_EQ(PdfFonts::family(QStringLiteral(" Inter ")), inter);

    // Without the assets Inter is the Helvetica stand-in.
    const PdfFontSet plain = PdfFonts::family(QStringLiteral("Inter"), false);
    EXPECT_FALSE(plain.unicode);
    EXPECT_EQ(plain.regular.name, "Helvetica");
}

TEST(PdfFonts, BuiltInSetsStandInForTheThreeStandardFamilies)
{
    struct Case {
        const char* name;
        const char* regular;
        const char* bold;
        const char* italic;
        const char* boldItalic;
    };
    const Case cases[] = {
        {"Times New Roman", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Georgia", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Courier New", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
        {"Segoe UI", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
        {"helvetica", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
    };
    // Times, Courier and Helvetica cover the request by kind: Georgia is served by Times, Segoe UI
    // by Helvetica. No set has a semi-bold face, so callers must check semiBold before using it.
    for (const Case& c : cases) {
        const PdfFontSet set = PdfFonts::builtIn(QString::fromUtf8(c.name));
        EXPECT_FALSE(set.unicode) << c.name;
        EXPECT_FALSE(set.semiBold.has_value()) << c.name;
        EXPECT_EQ(set.regular.name, c.regular);
        EXPECT_EQ(set.bold.name, c.bold);
        EXPECT_EQ(set.italic.name, c.italic);
        EXPECT_EQ(set.boldItalic.name, c.boldItalic);
        EXPECT_FALSE(set.regular.unicode);
        EXPECT_GT(set.bold.weight, set.regular.weight) << c.name;
        EXPECT_TRUE(set.italic.italic) << c.name;
    }
}

// The fonts folder is fixed at its first use, so the whole suite shares one WINDIR that holds
// only calibri.ttf (a copy of a metric-compatible face). Sets that earlier tests read from the
// Debian faces are forgotten first.
class PdfFontsWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        windows = new QString(ZarnTestEnv::freshDir(QStringLiteral("win")));
        QDir(*windows).mkpath(QStringLiteral("Fonts"));
        // The copied face is Carlito inside, yet the test below expects the name "calibri", so the
        // face name follows the file and not the font's own name table.
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"),
                    *windows + QStringLiteral("/Fonts/calibri.ttf"));
        qputenv("WINDIR", windows->toUtf8());
        PdfFonts::forgetSetsForTests();
    }
    static void TearDownTestSuite() { qunsetenv("WINDIR"); }
    // Runs before each test of the fixture. If something in this process asked for the folder
    // earlier, WINDIR came too late and the expectations below would be about another folder, so
    // the test is skipped rather than failed.
    void SetUp() override
    {
        if (PdfFonts::fontDirectory() != *windows + QStringLiteral("/Fonts"))
            GTEST_SKIP() << "the fonts folder was fixed before this suite set WINDIR";
    }
    static inline QString* windows = nullptr;
};

TEST_F(PdfFontsWindows, MissingStyleFilesFallBackToTheRegularFaceAndTheSetIsReadOnce)
{
    const PdfFontSet calibri = PdfFonts::family(QStringLiteral("calibri"));
    ASSERT_TRUE(calibri.unicode);
    EXPECT_EQ(calibri.regular.name, "calibri");
    EXPECT_EQ(calibri.bold, calibri.regular);
    EXPECT_EQ(calibri.italic, calibri.regular);
    EXPECT_EQ(calibri.boldItalic, calibri.regular);
    EXPECT_FALSE(calibri.semiBold.has_value());

    // The second request is answered from the cache: the file is gone by then.
    ASSERT_TRUE(QFile::remove(*windows + QStringLiteral("/Fonts/calibri.ttf")));
    // The other capitalization must reach the same cache entry, so the lookup works on the
    // normalized name.
    EXPECT_EQ(PdfFonts::family(QStringLiteral("Calibri")), calibri);
}

TEST_F(PdfFontsWindows, AFamilyWithoutItsRegularFileGetsTheBuiltInSet)
{
    // None of these families has a file in the prepared folder. The name of the regular face is
    // enough to tell which built-in set was chosen.
    const std::pair<const char*, const char*> cases[] = {
        {"arial", "Helvetica"}, {"Georgia", "Times-Roman"}, {"Courier New", "Courier"}, {"Verdana", "Helvetica"}};
    for (const auto& [name, regular] : cases) {
        const PdfFontSet set = PdfFonts::family(QString::fromUtf8(name));
        EXPECT_FALSE(set.unicode) << name;
        EXPECT_EQ(set.regular.name, regular) << name;
    }
}

TEST(PdfFonts, FamilyLaterDeliversTheCachedSetOnTheCallersThread)
{
    QObject receiver;
    std::optional<PdfFontSet> delivered;
    // The callback writes to a local by reference, so the delivery has to happen before this test
    // returns. Waiting comes first, so that the background work is done, and then the event loop
    // runs once to hand the result over on this thread.
    PdfFonts::familyLater(&receiver, QStringLiteral("Inter"), true, [&](const PdfFontSet& set) { delivered = set; });
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(*delivered, PdfFonts::family(QStringLiteral("Inter")));
}

} // namespace
