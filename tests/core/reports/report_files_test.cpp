/*
 * Checks how report files get their names and folders, and how a damage notice becomes a PDF plus
 * a mail that carries it. Real files are written below a fresh application data directory and read
 * back from disk. The mail is taken apart by hand: parts() splits it at the boundary named in its
 * own header and undoes the base64, decodedWord() does the same for encoded header words. Where
 * names depend on the date, the clock is pinned before write is called. Checks on the PDF's text
 * come last, since they need external tools.
 */
#include "core/reports/report_files.h"

#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives the same empty array as an empty file, so a comparison with
// expected content fails instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parts of a multipart message: headers and body of each, split at the boundary.
struct Part {
    QStringList headers;
    // Already decoded, so the attachment can be compared with the PDF on disk byte for byte.
    QByteArray body;
};

QList<Part> parts(const QString& mail, const QString& boundary)
{
    QList<Part> result;
    const QStringList chunks = mail.split(QStringLiteral("--") + boundary);
    // The chunk before the first boundary is the mail's own header block and the one after the
    // last is the closing "--", so both are left out: a mail with two parts splits into four
    // chunks, and the loop takes 1 and 2.
    for (qsizetype i = 1; i + 1 < chunks.size(); ++i) {
        const QString chunk = chunks[i].mid(2); // the CR LF after the boundary line
        // The first blank line ends the headers; the + 4 below steps over its two CR LF pairs.
        const qsizetype split = chunk.indexOf(QStringLiteral("\r\n\r\n"));
        Part part;
        part.headers = chunk.left(split).split(QStringLiteral("\r\n"));
        part.body = QByteArray::fromBase64(chunk.mid(split + 4).remove(QStringLiteral("\r\n")).toLatin1());
        result.append(part);
    }
    return result;
}

QString decodedWord(const QString& word)
{
    // Accepts one encoded word that fills the whole string. Plain text, or a header folded into
    // several words, gives a null string and so fails the comparison with the expected text.
    static const QRegularExpression pattern(QStringLiteral("^=\\?utf-8\\?B\\?([A-Za-z0-9+/=]*)\\?=$"));
    const QRegularExpressionMatch match = pattern.match(word);
    return match.hasMatch() ? QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())) : QString();
}

} // namespace

TEST(ReportFiles, SafeNamesAndDateStamps)
{
    // A run of forbidden characters and blanks becomes one underscore: in "Bau/Los 2: Nord" the
    // colon and the blank after it give a single one. A text of dots alone turns into "_", so it
    // can't name a parent folder, while "..a" is kept. Empty stays empty, which lets
    // projectDirectory tell it from a name.
    const std::pair<const char*, const char*> cases[] = {
        {"Bau/Los 2: Nord", "Bau_Los_2_Nord"},
        {"a  b", "a_b"},
        {"a<>|b", "a_b"},
        {"a\\*?\"b\tc\nd", "a_b_c_d"},
        {"Müller & Söhne", "Müller_&_Söhne"},
        {"...", "_"},
        {"   ", "_"},
        {"..a", "..a"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReportFiles::safe(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;

    // The stamp is the local day even shortly before midnight, with month and day padded to two
    // digits.
    EXPECT_EQ(ReportFiles::dateStamp(ZarnDateTime::local(2026, 3, 5, 23, 59)), "2026-03-05");
    EXPECT_EQ(ReportFiles::dateStamp(ZarnDateTime::local(2026, 12, 31)), "2026-12-31");
}

TEST(ReportFiles, EachProjectHasItsFolderUnderBerichte)
{
    const QString data = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
    const QString berichte = data + QStringLiteral("/Berichte/");
    EXPECT_EQ(ReportFiles::projectDirectory(QStringLiteral("Bau/Los 2: Nord"), QStringLiteral("p1")),
              berichte + QStringLiteral("Bau_Los_2_Nord"));
    EXPECT_EQ(ReportFiles::projectDirectory(QStringLiteral("   "), QStringLiteral("p1")),
              berichte + QStringLiteral("_"));
    EXPECT_EQ(ReportFiles::projectDirectory(QStringLiteral(".."), QStringLiteral("p1")),
              berichte + QStringLiteral("_"));
    // Only an empty first argument falls back to the id. The three blanks above count as a name
    // and end up as "_".
    EXPECT_EQ(ReportFiles::projectDirectory(QString(), QStringLiteral("proj_17")),
              berichte + QStringLiteral("proj_17"));
    // Asking for the path has also created the folder.
    EXPECT_TRUE(QFileInfo(berichte + QStringLiteral("proj_17")).isDir());

    const QString first =
        ReportFiles::writeToProject(QStringLiteral("P 1"), {}, QStringLiteral("Bericht: Mai"), "eins");
    EXPECT_EQ(first, berichte + QStringLiteral("P_1/Bericht_Mai.pdf"));
    // The same title gives the same file name, so the second write replaces the first and the
    // listing below shows one file.
    ReportFiles::writeToProject(QStringLiteral("P 1"), {}, QStringLiteral("Bericht: Mai"), "zwei");
    EXPECT_EQ(readAll(first), "zwei");
    EXPECT_EQ(QDir(berichte + QStringLiteral("P_1")).entryList(QDir::Files), QStringList{"Bericht_Mai.pdf"});

    // A failed write leaves the earlier file and says so.
    ZarnPlatform::setWriteFaultForTests([](const QString&) { return true; });
    EXPECT_THROW(ReportFiles::writeToProject(QStringLiteral("P 1"), {}, QStringLiteral("Bericht: Mai"), "drei"),
                 ZarnError);
    // The fault stays set until it is replaced, so it has to go before anything else is written.
    ZarnPlatform::setWriteFaultForTests({});
    EXPECT_EQ(readAll(first), "zwei");

    // A file where the folder should be.
    QFile blocker(berichte + QStringLiteral("Datei"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(ReportFiles::projectDirectory(QStringLiteral("Datei"), {}), ZarnError);
}

TEST(ReportFiles, OpeningWithoutADesktopOnlyLogs)
{
    // Static because a message handler is a plain function pointer, so the lambda can't capture a
    // local list. It is cleared since a static list would keep its lines if the test ran again in
    // the same process.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // Qt adds notes of its own on a system without a desktop.
            if (text.startsWith(QStringLiteral("Datei")) || text.startsWith(QStringLiteral("Ausgabe")))
                lines << text;
        });
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("open")) + QStringLiteral("/a.pdf");
    ReportFiles::open(path);
    ReportFiles::reveal(path);
    // Put back before the first ASSERT: a failing one leaves the function at once and would keep
    // the test's handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Datei nicht geöffnet (") + path + QStringLiteral("): ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Ausgabe nicht gezeigt (") + path + QStringLiteral("): ")));
}

TEST(DamageNoticeFiles, WritesTheLetterAndAnUnsentMailWithItAttached)
{
    const QString data = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
    // Pins the date in the file names and the microseconds in the mail's boundary, so both can be
    // predicted below.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 10, 15));
    const QString subject = QStringLiteral("Mitteilung Schadensumlage – Nachtrag Ölwanne");
    // Mixes CR LF with bare LF and has a line of two blanks. In the mail each break must come out
    // as CR LF and the two blanks must survive.
    const QString body = QStringLiteral("Sehr geehrte Damen und Herren,\r\n\r\nbeim Bauvorhaben über 1.200,00 € –"
                                        " bitte prüfen.\n  \nMit freundlichen Grüßen");
    const DamageNoticeFiles::Written written = DamageNoticeFiles::write(
        body, QStringLiteral("bau@example.ch\r\nBcc: x@y"), QStringLiteral("proj_1"), QStringLiteral("Wohnhaus Süd"),
        QStringLiteral("P-100"), QStringLiteral("Muster Bau AG"), QStringLiteral("NT-7"), subject);
    const QString folder = data + QStringLiteral("/Berichte/P-100/");
    EXPECT_EQ(written.pdf, folder + QStringLiteral("Mitteilung_NT-7_Muster_Bau_AG_2026-03-05.pdf"));
    EXPECT_EQ(written.eml, folder + QStringLiteral("Mitteilung_NT-7_Muster_Bau_AG_2026-03-05.eml"));

    const QByteArray pdf = readAll(written.pdf);
    const QString mail = QString::fromUtf8(readAll(written.eml));
    ASSERT_TRUE(mail.endsWith(QStringLiteral("--\r\n")));
    const QStringList lines = mail.split(QStringLiteral("\r\n"));
    EXPECT_FALSE(mail.contains(QRegularExpression(QStringLiteral("[^\\r]\\n|\\r[^\\n]"))));
    for (const QString& line : lines) {
        // Headers contain a colon and may be longer. The base64 alphabet has none, so the content
        // lines are all measured.
        if (!line.contains(QLatin1Char(':'))) {
            EXPECT_LE(line.size(), 76) << line.toStdString();
        }
    }
    EXPECT_EQ(lines[0], "X-Unsent: 1");
    // The line break in the given address is dropped, so what follows it stays on the To line and
    // starts no header of its own.
    EXPECT_EQ(lines[1], "To: bau@example.chBcc: x@y");
    ASSERT_TRUE(lines[2].startsWith(QStringLiteral("Subject: ")));
    EXPECT_EQ(decodedWord(lines[2].mid(9)), subject);
    EXPECT_EQ(lines[3], "MIME-Version: 1.0");
    const QRegularExpressionMatch boundary =
        QRegularExpression(QStringLiteral("^Content-Type: multipart/mixed; boundary=\"(ZARNOVA-\\d+)\"$"))
            .match(lines[4]);
    ASSERT_TRUE(boundary.hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(boundary.captured(1), QStringLiteral("ZARNOVA-%1").arg(ZarnClock::nowMicros()));
    EXPECT_EQ(lines.last(), "");
    // The final CR LF leaves an empty last element, so the closing boundary is the one before it.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("--") + boundary.captured(1) + QStringLiteral("--"));

    const QList<Part> found = parts(mail, boundary.captured(1));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].headers,
              (QStringList{"Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: base64"}));
    EXPECT_EQ(QString::fromUtf8(found[0].body),
              QStringLiteral("Sehr geehrte Damen und Herren,\r\n\r\nbeim Bauvorhaben über 1.200,00 € – bitte "
                             "prüfen.\r\n  \r\nMit freundlichen Grüßen"));
    ASSERT_EQ(found[1].headers.size(), 3);
    const QString name = QStringLiteral("Mitteilung_NT-7_Muster_Bau_AG_2026-03-05.pdf");
    const QRegularExpressionMatch type =
        QRegularExpression(QStringLiteral("^Content-Type: application/pdf; name=\"(.*)\"$")).match(found[1].headers[0]);
    ASSERT_TRUE(type.hasMatch());
    EXPECT_EQ(decodedWord(type.captured(1)), name);
    EXPECT_EQ(found[1].headers[1],
              QStringLiteral("Content-Disposition: attachment; filename=\"") + type.captured(1) + QLatin1Char('"'));
    EXPECT_EQ(found[1].body, pdf);

    // The mail has been checked in full by now, so those results count even where the tools are
    // missing and the rest is skipped.
    if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
        GTEST_SKIP() << "poppler-utils missing";
    EXPECT_EQ(ZarnPdfTools::info(written.pdf, QStringLiteral("Author")), "ZARNOVA");
    EXPECT_EQ(ZarnPdfTools::info(written.pdf, QStringLiteral("Title")), subject);
    EXPECT_EQ(ZarnPdfTools::info(written.pdf, QStringLiteral("Pages")), "1");
    const QString text = ZarnPdfTools::text(written.pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("P-100 · Wohnhaus Süd")));
    EXPECT_TRUE(text.contains(QStringLiteral("05.03.2026")));
    EXPECT_TRUE(text.contains(subject)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1.200,00 € – bitte prüfen.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Erstellt mit ZARNOVA · Seite 1/1")));
}

TEST(DamageNoticeFiles, NamesAndLineCutting)
{
    const QString data = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 10, 15));
    const DamageNoticeFiles::Written written = DamageNoticeFiles::write(
        QStringLiteral("Text"), {}, QStringLiteral("proj_9"), {}, {}, QStringLiteral("Muster Bau AG"), {}, {});
    // With no project number the id names the folder. The missing notice number leaves its place
    // between the separators empty, hence two underscores in a row.
    EXPECT_EQ(written.pdf, data + QStringLiteral("/Berichte/proj_9/Mitteilung__Muster_Bau_AG_2026-03-05.pdf"));
    EXPECT_TRUE(QFile::exists(written.eml));

    // 100 bytes make 34 groups of four base64 characters, the last one padded: 136 in all. The
    // first line takes 76 and the second the remaining 60.
    const QString hundred(100, QLatin1Char('x'));
    const QStringList lines =
        DamageNoticeFiles::eml(QByteArray(), QStringLiteral("a.pdf"), hundred, QStringLiteral("S"), {})
            .split(QStringLiteral("\r\n"));
    // Finds the first part, which is the text, and steps over the header line and the blank line
    // after it.
    const qsizetype start = lines.indexOf(QStringLiteral("Content-Transfer-Encoding: base64")) + 2;
    EXPECT_EQ(lines[start].size(), 76);
    EXPECT_EQ(lines[start + 1].size(), 136 - 76);
    EXPECT_TRUE(lines[start + 2].startsWith(QStringLiteral("--ZARNOVA-")));
    // An empty attachment gives one empty line.
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("--")));
}
