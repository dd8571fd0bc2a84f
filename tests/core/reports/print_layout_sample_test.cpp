/*
 * Builds the sample PDFs that show a print layout, and reads them back with the poppler tools to
 * check texts, paper size and signature block. The contents are fixed and the time is passed in as
 * sampleNow, so dates and file names can be compared literally. The tests that read a PDF are
 * skipped where those tools are not installed. The last test needs none of them and covers where a
 * sample file is stored.
 */
#include "core/reports/print_layout_sample.h"

#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Name and role together form the signer, "Jörg Müller, Bauleiter", which is expected both on the
// page and as the PDF's author.
CompanyProfile sampleFirm()
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Muster AG");
    profile.userName = QStringLiteral("Jörg Müller");
    profile.userRole = QStringLiteral("Bauleiter");
    return profile;
}

QString writtenSample(const QByteArray& bytes)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("sample")) + QStringLiteral("/sample.pdf");
    QFile file(path);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The file is closed on return, before a tool opens it.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

const ZarnDateTime sampleNow = ZarnDateTime::local(2026, 3, 7, 9, 30);

} // namespace

TEST(PrintLayoutSample, TheSampleShowsTheFixedContentsInTheLayout)
{
    if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
        GTEST_SKIP() << "poppler-utils missing";
    const QString path =
        writtenSample(PrintLayoutSample::build(QStringLiteral("lv"), PrintLayout(), sampleFirm(), sampleNow));
    const QString text = ZarnPdfTools::text(path);
    for (const char* expected :
         {"Leistungsverzeichnis (für Bieter)", "2026-001 · Neubau Musterhaus · Musterdorf", "Muster Bauherr GmbH",
          "05.10.2026", "07.03.2026", "Jörg Müller, Bauleiter", "Abschnitt", "Baustelleneinrichtung", "48’500.00",
          "Fundamentbeton C25/30", "8’925.00", "Offen", "Erledigt", "Ort, Datum, Unterschrift"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected), Qt::CaseInsensitive)) << expected << "\n"
                                                                                     << text.toStdString();
    // pdfinfo may add the paper's name after the size, so the comparison stops after the 13
    // characters of the size itself.
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Page size")).left(13), "595 x 842 pts");
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Author")), "Jörg Müller, Bauleiter");
}

TEST(PrintLayoutSample, PaperSignaturesAndTextsFollowTheReportKind)
{
    if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
        GTEST_SKIP() << "poppler-utils missing";
    const PrintLayout plain;
    // withReport() returns a changed copy and leaves plain as it was, so both layouts can be used
    // side by side. The values are the paper, the text before, the text after and whether there is
    // a signature.
    const PrintLayout own =
        plain.withReport(QStringLiteral("lv"),
                         {QStringLiteral("A3"), QStringLiteral("Vorweg gesagt"), QStringLiteral("Zum Schluss"), false});
    struct Case {
        const char* key;
        const PrintLayout* layout;
        const char* size;
        bool signature;
    };
    // Without own settings the report kind decides the paper: the schedule is A3 landscape, the
    // cost report A4 landscape, the defects report A4 portrait. Setting A3 for lv changes the size
    // but keeps it upright, 842 wide and 1191 high.
    const Case cases[] = {
        {"terminplan", &plain, "1191 x 842", true},
        {"kostenbericht", &plain, "842 x 595", true},
        {"maengel", &plain, "595 x 842", true},
        {"lv", &own, "842 x 1191", false},
    };
    for (const Case& c : cases) {
        const QString path =
            writtenSample(PrintLayoutSample::build(QString::fromLatin1(c.key), *c.layout, sampleFirm(), sampleNow));
        EXPECT_TRUE(ZarnPdfTools::info(path, QStringLiteral("Page size")).startsWith(QLatin1String(c.size))) << c.key;
        const QString text = ZarnPdfTools::text(path);
        // The caption is printed in capitals.
        EXPECT_EQ(text.contains(QStringLiteral("Ort, Datum, Unterschrift"), Qt::CaseInsensitive), c.signature) << c.key;
        // Comparing the layout pointers tells which case should carry the two own texts; the plain
        // layouts must not print them both.
        EXPECT_EQ(text.contains(QStringLiteral("Vorweg gesagt")) && text.contains(QStringLiteral("Zum Schluss")),
                  c.layout == &own)
            << c.key;
    }
}

TEST(PrintLayoutSample, WithoutASignerTheFactsNameTheRole)
{
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "poppler-utils missing";
    // An empty profile has neither name nor role, so the general word "Bauleitung" takes their
    // place.
    const QString path =
        writtenSample(PrintLayoutSample::build(QStringLiteral("abnahme"), PrintLayout(), CompanyProfile(), sampleNow));
    const QString text = ZarnPdfTools::text(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Abnahme / Übernahme")));
    // The fact and the signature's role; no name line below the signature.
    EXPECT_EQ(text.count(QStringLiteral("Bauleitung"), Qt::CaseInsensitive), 2) << text.toStdString();
}

TEST(PrintLayoutSample, TheSampleFileGoesToTheTemplatesReportFolder)
{
    // Redirects the application data to a fresh folder and has to come before write(), which
    // stores the sample below it.
    const QString data = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
    EXPECT_EQ(PrintLayoutSample::fileName(QStringLiteral("lv"), sampleNow), "Muster_lv_2026-03-07");
    const QString first = PrintLayoutSample::write(QStringLiteral("lv"), QByteArray("%PDF-1"), sampleNow);
    EXPECT_EQ(QDir::cleanPath(first),
              QDir::cleanPath(data + QStringLiteral("/Berichte/Vorlagen/Muster_lv_2026-03-07.pdf")));
    // Written again on the same day: the same file, replaced.
    EXPECT_EQ(PrintLayoutSample::write(QStringLiteral("lv"), QByteArray("%PDF-2"), sampleNow), first);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "%PDF-2");
    // An unknown report key is answered with the entry for lv instead of an error.
    EXPECT_EQ(PrintLayoutSample::reportInfo(QStringLiteral("unbekannt")).key, "lv");
}
