/*
 * Tests OfficePreview, which turns Word files and Excel workbooks into PDFs kept in a cache folder
 * of the user. The fixture moves the temporary folder, and with it the cache, to a fresh place and
 * names a fake office program that logs its runs, so that conversions can be counted. Requests
 * answer through callbacks: the helpers fill an Answer from them and run the event loop until it
 * is done. A derived fixture puts the computer's own LibreOffice back and reads the resulting PDFs
 * with pdftotext and pdfinfo.
 */
#include "core/documents/office_preview.h"
#include "core/platform/child_run.h"
#include "core/platform/detached_process.h"
#include "support/error_of.h"
#include "support/file_tree.h"
#include "support/office_fixture.h"
#include "support/saved_env.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QString fakeSoffice()
{
    // canonicalFilePath() resolves the ../ step and gives an empty string if the script does not
    // exist.
    return QFileInfo(ZarnTestEnv::fixture(QStringLiteral("../support/fake_soffice/soffice"))).canonicalFilePath();
}

// Only a ZarnError is turned into text; any other exception leaves the function and fails the
// test. A null pointer gives an empty string, which is what tests compare with to see that a
// request succeeded.
QString officeErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        return e.message();
    }
    return {};
}

// Taken before and after a conversion to show that the source file was not written to.
QByteArray sha256Of(const QString& path)
{
    return QCryptographicHash::hash(ZarnTestFiles::read(path), QCryptographicHash::Sha256);
}

// Each test has its own temporary folder (so its own cache) and the fake office suite; the
// environment and the time limits are put back afterwards.
class OfficePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = ZarnTestEnv::freshDir(QStringLiteral("office"));
        QDir().mkpath(QDir(m_dir).filePath(QStringLiteral("tmp")));
        // Qt takes its temporary path from TMPDIR on Unix, so this has to be set before a test
        // asks for the cache folder.
        qputenv("TMPDIR", QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("tmp"))));
        m_log = QDir(m_dir).filePath(QStringLiteral("office.log"));
        qputenv("ZARNOVA_SOFFICE", QFile::encodeName(fakeSoffice()));
        qputenv("FAKE_SOFFICE_LOG", QFile::encodeName(m_log));
        // Values inherited from the shell would change what the fake program does, so each test
        // starts without them and sets the ones it needs.
        for (const char* name : {"FAKE_SOFFICE_MODE", "FAKE_SOFFICE_PDF", "FAKE_SOFFICE_PIDS", "FAKE_SOFFICE_SHEETS"})
            qunsetenv(name);
    }

    // The limits are set through static calls and outlive the fixture object, so a short limit
    // from one test would reach the next. Zero puts both back to their defaults.
    void TearDown() override
    {
        OfficePreview::setTimeLimitMs(OfficePreviewKind::word, 0);
        OfficePreview::setTimeLimitMs(OfficePreviewKind::excel, 0);
    }

    // The value the variable had before the test.
    std::optional<QByteArray> saved(const char* name) const { return m_env.saved(name); }

    // Creates the parent folders as needed. Plain bytes are enough for the fake program; only the
    // LibreOffice tests pass real documents.
    QString file(const QString& relative, const QByteArray& bytes = "document bytes")
    {
        const QString path = QDir(m_dir).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return ZarnTestFiles::write(path, bytes);
    }

    // The fake program logs one line per run, so the non-empty lines count conversions, and an
    // answer from the cache adds none.
    int runs() const
    {
        return int(QString::fromUtf8(ZarnTestFiles::read(m_log)).split('\n', Qt::SkipEmptyParts).size());
    }

    // What the cache folder holds besides finished results.
    QStringList leftovers() const
    {
        QStringList names;
        // Keys begin with v1841_ or v1842_excel_, so the common start v184 covers both kinds of
        // result. Hidden entries are listed too, as a forgotten dot file would otherwise go
        // unnoticed.
        for (const QFileInfo& entry :
             QDir(OfficePreview::cacheFolder()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (!entry.fileName().startsWith(QLatin1String("v184")))
                names << entry.fileName();
        return names;
    }

    // Collects the outcome of one request. Success and failure both set done, after storing their
    // value, so waiting on done ends either way; only the member that fits the request, pdf or
    // sheets, is filled.
    struct Answer {
        bool done = false;
        OfficePdfResult pdf;
        OfficeSheetsResult sheets;
        std::exception_ptr error;
        QString message() const { return officeErrorText(error); }
    };

    // Returns without waiting, which lets a test have two requests under way. The callbacks keep a
    // reference to answer, so it has to live until done is set.
    void startPdf(Answer& answer, const QString& path, const QString& ext = QStringLiteral("docx"))
    {
        OfficePreview::createOfficePdfPreview(
            &m_receiver, path, ext,
            [&answer](const OfficePdfResult& result) {
                answer.pdf = result;
                answer.done = true;
            },
            [&answer](std::exception_ptr error) {
                answer.error = error;
                answer.done = true;
            });
    }

    // Waits with qWaitFor because that runs the event loop, through which the callbacks arrive; a
    // blocking wait would never see them. The LibreOffice tests pass a longer limit than the
    // default 20 seconds.
    Answer pdf(const QString& path, int waitMs = 20000)
    {
        Answer answer;
        startPdf(answer, path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.done; }, waitMs));
        return answer;
    }

    // Counterpart of pdf() for workbooks: the extension is fixed to xlsx and the result lands in
    // answer.sheets.
    Answer sheets(const QString& path, int waitMs = 20000)
    {
        Answer answer;
        OfficePreview::createExcelSheetPreviews(
            &m_receiver, path, QStringLiteral("xlsx"),
            [&answer](const OfficeSheetsResult& result) {
                answer.sheets = result;
                answer.done = true;
            },
            [&answer](std::exception_ptr error) {
                answer.error = error;
                answer.done = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.done; }, waitMs));
        return answer;
    }

    QString m_dir;
    QString m_log;
    QObject m_receiver;
    // Being a member, it is constructed before SetUp() runs and so records the values from outside
    // the test. It names the variables that SetUp() and the tests change; another one set in a
    // test has to be added here, or its value would carry over into later tests.
    ZarnSavedEnv m_env{"ZARNOVA_SOFFICE",
                       "FAKE_SOFFICE_MODE",
                       "FAKE_SOFFICE_PDF",
                       "FAKE_SOFFICE_LOG",
                       "FAKE_SOFFICE_PIDS",
                       "FAKE_SOFFICE_SHEETS",
                       "TMPDIR"};
};

// The fixed digest pins how the four parts are joined and hashed. Any change there would give
// every file a new key, and previews already in the cache would no longer be found.
TEST_F(OfficePreviewTest, KeyHashesPathTimeSizeAndExtension)
{
    EXPECT_EQ(OfficePreview::digest(QStringLiteral("/x/Plan.docx"), 1700000000123, 2048, QStringLiteral("docx")),
              QStringLiteral("ad7936c77e33a7ebda6a259fadf6717253fff32870fc57c6121174fd17030fef"));
    // Letter case is part of the path.
    EXPECT_NE(OfficePreview::digest(QStringLiteral("/x/Plan.docx"), 1, 2, QStringLiteral("docx")),
              OfficePreview::digest(QStringLiteral("/x/plan.docx"), 1, 2, QStringLiteral("docx")));
    EXPECT_EQ(OfficePreview::absolutePath(QStringLiteral("/X/Ab/Plan.DOCX")), QStringLiteral("/X/Ab/Plan.DOCX"));

    const QString path = file(QStringLiteral("key/Bericht.docx"));
    const QString word = OfficePreview::key(path, QStringLiteral("docx"), OfficePreviewKind::word);
    EXPECT_TRUE(word.startsWith(QLatin1String("v1841_")));
    // The prefix v1841_ has 6 characters and the digest 64 hex digits, 70 in all.
    EXPECT_EQ(word.size(), 6 + 64);
    EXPECT_TRUE(OfficePreview::key(path, QStringLiteral("xlsx"), OfficePreviewKind::excel)
                    .startsWith(QLatin1String("v1842_excel_")));
    const QString saved = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before the comparison.
    // The bare name must give the same key as the full path, which means the path is made absolute
    // before it is hashed.
    ASSERT_TRUE(QDir::setCurrent(QDir(m_dir).filePath(QStringLiteral("key"))));
    const QString relative =
        OfficePreview::key(QStringLiteral("Bericht.docx"), QStringLiteral("docx"), OfficePreviewKind::word);
    QDir::setCurrent(saved);
    EXPECT_EQ(relative, word);

    // Numbers are padded to at least three digits, not cut to three: 12 becomes 012, while 1000
    // keeps its four digits.
    for (const auto& [number, name] : std::vector<std::pair<int, const char*>>{
             {1, "sheet_001.pdf"}, {12, "sheet_012.pdf"}, {999, "sheet_999.pdf"}, {1000, "sheet_1000.pdf"}})
        EXPECT_EQ(OfficePreview::sheetFileName(number), QString::fromLatin1(name)) << number;
}

// A manifest line holds a sheet number, a tab and the sheet name as Base64 of its UTF-8 bytes.
// Lines without that form are skipped one by one. A numbered line whose PDF is missing or empty,
// or whose name cannot be decoded, makes the whole folder count as none, so that a partly written
// export is not shown as complete.
TEST_F(OfficePreviewTest, ManifestSkipsBadLinesAndCountsIncompleteFoldersAsNone)
{
    const QString folder = QDir(m_dir).filePath(QStringLiteral("sheets"));
    QDir().mkpath(folder);
    for (const char* name : {"sheet_001.pdf", "sheet_012.pdf", "sheet_1000.pdf"})
        ZarnTestFiles::write(QDir(folder).filePath(QString::fromLatin1(name)), "%PDF");
    const auto b64 = [](const QString& text) { return text.toUtf8().toBase64(); };
    // Of these six lines three survive: 1, 12 and 1000. The others have no tab, no number or a
    // word in place of the number. The leading byte order mark must not spoil the first number,
    // and Base64 lets a sheet name contain a tab without splitting the line in the wrong place.
    const QByteArray good = "\xEF\xBB\xBF"
                            "1\t" +
                            b64(QStringLiteral("Übersicht")) + "\r\n" + "no tab here\r\n" + "\t" +
                            b64(QStringLiteral("x")) + "\r\n" + "zwölf\t" + b64(QStringLiteral("x")) + "\r\n" + "12\t" +
                            b64(QStringLiteral("Mengen\tTab")) + "\r\n" + "1000\t" + b64(QStringLiteral("M")) + "\r\n";
    ZarnTestFiles::write(QDir(folder).filePath(QStringLiteral("sheets.txt")), good);
    const std::vector<OfficeSheetPreview> read = OfficePreview::readManifest(folder);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, QStringLiteral("Übersicht"));
    EXPECT_EQ(QFileInfo(read[0].pdfPath).fileName(), QStringLiteral("sheet_001.pdf"));
    EXPECT_EQ(read[1].name, QStringLiteral("Mengen\tTab"));
    EXPECT_EQ(QFileInfo(read[1].pdfPath).fileName(), QStringLiteral("sheet_012.pdf"));
    EXPECT_EQ(QFileInfo(read[2].pdfPath).fileName(), QStringLiteral("sheet_1000.pdf"));
    EXPECT_TRUE(QFileInfo(read[2].pdfPath).isAbsolute());

    // This file exists without content for the second case below, while sheet_003.pdf is never
    // written, as the first case needs.
    ZarnTestFiles::write(QDir(folder).filePath(QStringLiteral("sheet_002.pdf")), "");
    const std::vector<std::pair<const char*, QByteArray>> incomplete{
        {"missing pdf", "1\tQQ==\r\n3\tQQ==\r\n"},
        {"empty pdf", "1\tQQ==\r\n2\tQQ==\r\n"},
        {"bad base64", "1\t###\r\n"},
        {"bad utf-8", "1\t" + QByteArray("\xC3\x28").toBase64() + "\r\n"},
    };
    for (const auto& [what, text] : incomplete) {
        ZarnTestFiles::write(QDir(folder).filePath(QStringLiteral("sheets.txt")), text);
        EXPECT_TRUE(OfficePreview::readManifest(folder).empty()) << what;
    }
    // Without the manifest the PDFs alone do not count, although sheet_001.pdf and others are
    // still in the folder.
    QFile::remove(QDir(folder).filePath(QStringLiteral("sheets.txt")));
    EXPECT_TRUE(OfficePreview::readManifest(folder).empty());
}

TEST_F(OfficePreviewTest, CacheFolderIsPrivateToTheUser)
{
    const QString folder = OfficePreview::cacheFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/ZARNOVA-%1/office_preview").arg(::getuid())));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    const QString base = QFileInfo(folder).absolutePath();
    // Opens the parent folder to other users. cacheFolder() is expected to refuse it with an error
    // and not to correct the mode by itself; once the owner-only mode is back, the same path is
    // returned again.
    QFile::setPermissions(base,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_TRUE(errorOf([] { OfficePreview::cacheFolder(); }).contains(QStringLiteral("für andere zugänglich")));
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(OfficePreview::cacheFolder(), folder);

    // A link planted under the name is refused as well.
    ASSERT_TRUE(QDir(base).removeRecursively());
    // The link leads to a folder that exists, so a mere check for existence would pass.
    ASSERT_TRUE(QFile::link(QDir(m_dir).filePath(QStringLiteral("tmp")), base));
    EXPECT_TRUE(errorOf([] { OfficePreview::cacheFolder(); }).contains(QStringLiteral("nicht benutzt")));
}

// Takes one document through a first conversion, a cache hit, a new modification time, a copy at
// another path and an emptied result. Counted after each step, runs() goes 1, 1, 2, 3, 4.
TEST_F(OfficePreviewTest, UnchangedFileIsConvertedOnceAndChangedOrCopiedFilesGetNewKeys)
{
    const QString path = file(QStringLiteral("a/Bericht.docx"));
    // Read before the first request so that only the difference counts, whatever was started
    // earlier in the process.
    const quint64 before = ChildRun::startedCount();
    const Answer first = pdf(path);
    ASSERT_EQ(first.message(), QString());
    EXPECT_FALSE(first.pdf.cached);
    EXPECT_GT(QFileInfo(first.pdf.pdf).size(), 0);
    EXPECT_EQ(QFileInfo(first.pdf.pdf).fileName(),
              OfficePreview::key(path, QStringLiteral("docx"), OfficePreviewKind::word) + QStringLiteral(".pdf"));
    const Answer second = pdf(path);
    EXPECT_EQ(second.pdf.pdf, first.pdf.pdf);
    EXPECT_TRUE(second.pdf.cached);
    EXPECT_EQ(ChildRun::startedCount(), before + 1);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(leftovers(), QStringList());

    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // An hour back is far enough to differ on file systems with coarse time stamps. The content
    // stays the same, so the new key comes from the time alone. The file has to be open for
    // setFileTime() to work.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    const Answer afterTouch = pdf(path);
    EXPECT_NE(afterTouch.pdf.pdf, first.pdf.pdf);
    EXPECT_FALSE(afterTouch.pdf.cached);
    ASSERT_TRUE(QDir().mkpath(QDir(m_dir).filePath(QStringLiteral("b"))));
    // Name and bytes are the same, but the folder differs, and the path is part of the key.
    ASSERT_TRUE(QFile::copy(path, QDir(m_dir).filePath(QStringLiteral("b/Bericht.docx"))));
    const Answer copied = pdf(QDir(m_dir).filePath(QStringLiteral("b/Bericht.docx")));
    EXPECT_NE(copied.pdf.pdf, afterTouch.pdf.pdf);
    EXPECT_EQ(runs(), 3);
    // The old entries stay.
    EXPECT_TRUE(QFileInfo::exists(first.pdf.pdf));
    EXPECT_TRUE(QFileInfo::exists(afterTouch.pdf.pdf));

    // An empty PDF under the key is not reused.
    ZarnTestFiles::write(copied.pdf.pdf, "");
    const Answer again = pdf(QDir(m_dir).filePath(QStringLiteral("b/Bericht.docx")));
    EXPECT_FALSE(again.pdf.cached);
    EXPECT_GT(QFileInfo(again.pdf.pdf).size(), 0);
    EXPECT_EQ(runs(), 4);
}

// Both requests are made before the event loop runs again, so the second one finds the first still
// under way. One run then has to answer both callbacks with the same path.
TEST_F(OfficePreviewTest, RequestsForOneKeyShareOneRun)
{
    const QString path = file(QStringLiteral("Bericht.docx"));
    Answer a;
    Answer b;
    startPdf(a, path);
    startPdf(b, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.done && b.done; }, 20000));
    EXPECT_EQ(a.message(), QString());
    EXPECT_EQ(a.pdf.pdf, b.pdf.pdf);
    EXPECT_EQ(runs(), 1);
}

TEST_F(OfficePreviewTest, FailedConversionsLeaveNothingBehind)
{
    const QString path = file(QStringLiteral("Bericht.docx"));
    const QString target = QDir(OfficePreview::cacheFolder())
                               .filePath(OfficePreview::key(path, QStringLiteral("docx"), OfficePreviewKind::word) +
                                         QStringLiteral(".pdf"));
    for (const char* mode : {"fail", "empty"}) {
        qputenv("FAKE_SOFFICE_MODE", mode);
        // An empty file at the target is no usable result, so the conversion still runs, and its
        // failure has to clear this file away as well.
        ZarnTestFiles::write(target, "");
        const Answer answer = pdf(path);
        ASSERT_TRUE(answer.error) << mode;
        const QString expected = QLatin1String(mode) == QLatin1String("fail")
                                     ? QStringLiteral("Fehler beim Umwandeln")
                                     : QStringLiteral("Es wurde keine PDF-Datei erzeugt.");
        EXPECT_EQ(answer.message(), expected) << mode;
        EXPECT_FALSE(QFileInfo::exists(target)) << mode;
        EXPECT_EQ(leftovers(), QStringList()) << mode;
    }
    // An empty value means that there is no office program, unlike an unset one, which leaves the
    // search to findSoffice().
    qputenv("ZARNOVA_SOFFICE", "");
    const Answer missing = pdf(path);
    EXPECT_EQ(missing.message(), QStringLiteral("LibreOffice ist auf diesem Rechner nicht installiert."));
    // The converter is still missing at this point, so this also shows that a missing source file
    // is reported ahead of a missing LibreOffice.
    EXPECT_EQ(
        pdf(QDir(m_dir).filePath(QStringLiteral("fehlt.docx"))).message(),
        QStringLiteral("Die Datei „%1“ ist nicht vorhanden.").arg(QDir(m_dir).filePath(QStringLiteral("fehlt.docx"))));
}

// Runs once for each kind, as both have their own limit. The limit of 1500 ms keeps the test short
// and comes back in the message as 1,5 seconds, written with a decimal comma.
TEST_F(OfficePreviewTest, HangingConverterIsEndedAtTheLimitWithItsOutput)
{
    qputenv("FAKE_SOFFICE_MODE", "hang");
    const QString pids = QDir(m_dir).filePath(QStringLiteral("pids"));
    qputenv("FAKE_SOFFICE_PIDS", QFile::encodeName(pids));
    OfficePreview::setTimeLimitMs(OfficePreviewKind::word, 1500);
    OfficePreview::setTimeLimitMs(OfficePreviewKind::excel, 1500);
    for (const OfficePreviewKind kind : {OfficePreviewKind::word, OfficePreviewKind::excel}) {
        // Otherwise the second round could read the process ids of the first.
        QFile::remove(pids);
        const QString path =
            kind == OfficePreviewKind::word ? file(QStringLiteral("Bericht.docx")) : file(QStringLiteral("Mappe.xlsx"));
        const Answer answer = kind == OfficePreviewKind::word ? pdf(path) : sheets(path);
        EXPECT_EQ(answer.message(),
                  QStringLiteral("Die Office-Vorschau wurde nach 1,5 Sekunden ohne Ergebnis abgebrochen."));
        const QStringList started = QString::fromUtf8(ZarnTestFiles::read(pids)).split(' ', Qt::SkipEmptyParts);
        // Two processes are noted for each run and both have to end, so stopping just one of them
        // is not enough.
        ASSERT_EQ(started.size(), 2);
        // The error may arrive shortly before the processes have gone, so each gets up to 5
        // seconds to disappear.
        for (const QString& pid : started)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !DetachedProcess::running(pid.trimmed().toLongLong()); }, 5000))
                << pid.toStdString();
        // Neither the half-written output nor the work folder with its copy stays.
        EXPECT_EQ(leftovers(), QStringList());
        // leftovers() passes over names that start with v184, so this listing is needed to catch a
        // half-written result under its final key.
        EXPECT_EQ(QDir(OfficePreview::cacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST_F(OfficePreviewTest, WorkbookSheetsAreCachedAndAnIncompleteFolderIsMadeAnew)
{
    // The bars separate three sheet names, and the second one contains a tab to test the way from
    // the export through the manifest to the result.
    qputenv("FAKE_SOFFICE_SHEETS", QStringLiteral("Übersicht|Mengen\tTab|Drei").toUtf8());
    const QString path = file(QStringLiteral("Mappe.xlsx"));
    const QString folder = QDir(OfficePreview::cacheFolder())
                               .filePath(OfficePreview::key(path, QStringLiteral("xlsx"), OfficePreviewKind::excel));
    // A manifest that names a sheet whose PDF is missing.
    QDir().mkpath(folder);
    ZarnTestFiles::write(QDir(folder).filePath(QStringLiteral("sheets.txt")), "1\tQQ==\r\n");
    // Shows whether the folder is replaced as a whole: if the new sheets were merely written into
    // it, this file would survive.
    ZarnTestFiles::write(QDir(folder).filePath(QStringLiteral("stale.txt")), "old");
    const Answer first = sheets(path);
    ASSERT_EQ(first.message(), QString());
    ASSERT_EQ(first.sheets.sheets.size(), 3u);
    EXPECT_EQ(first.sheets.sheets[0].name, QStringLiteral("Übersicht"));
    EXPECT_EQ(first.sheets.sheets[1].name, QStringLiteral("Mengen\tTab"));
    EXPECT_EQ(first.sheets.sheets[2].pdfPath, QDir(folder).filePath(QStringLiteral("sheet_003.pdf")));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("stale.txt"))));
    EXPECT_FALSE(first.sheets.cached);
    const Answer second = sheets(path);
    EXPECT_TRUE(second.sheets.cached);
    EXPECT_EQ(second.sheets.sheets, first.sheets.sheets);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(leftovers(), QStringList());

    // A failed export keeps the finished folder of the earlier state and tells the script's words.
    qputenv("FAKE_SOFFICE_MODE", "fail");
    // Another path gives another key, so this failure must not touch the three sheets stored for
    // Mappe.xlsx.
    const QString other = file(QStringLiteral("Leer.xlsx"));
    EXPECT_EQ(sheets(other).message(), QStringLiteral("Die Arbeitsmappe enthält keine Tabellenblätter."));
    EXPECT_EQ(OfficePreview::readManifest(folder).size(), 3u);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(OfficePreviewTest, SheetsTitleCountsTheSheets)
{
    EXPECT_EQ(OfficePreview::sheetsTitle(1), QStringLiteral("Excel-Office-Druckansicht · 1 Tabellenblatt"));
    EXPECT_EQ(OfficePreview::sheetsTitle(3), QStringLiteral("Excel-Office-Druckansicht · 3 Tabellenblätter"));
}

// The real LibreOffice, when this computer has it (ZARNOVA_SOFFICE empty says it has not).
class OfficePreviewLibreOfficeTest : public OfficePreviewTest {
protected:
    // The base SetUp() has to run first because it makes the folders, but it also selects the fake
    // program, which is undone here. An unset variable and an empty one are kept apart: the empty
    // one says that LibreOffice is absent and leads to the skip below.
    void SetUp() override
    {
        OfficePreviewTest::SetUp();
        const std::optional<QByteArray> configured = saved("ZARNOVA_SOFFICE");
        if (configured)
            qputenv("ZARNOVA_SOFFICE", *configured);
        else
            qunsetenv("ZARNOVA_SOFFICE");
        qunsetenv("FAKE_SOFFICE_LOG");
        if (!OfficePreview::findSoffice())
            GTEST_SKIP() << "LibreOffice is not installed";
    }

    // The final dash sends the text to standard output. If pdftotext cannot be started the result
    // is empty, and the searches for words in it fail.
    static QString pdfText(const QString& pdf)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Takes the number after the six characters of Pages: in the output of pdfinfo. Without such a
    // line the result is -1, which cannot be mistaken for a page count.
    static int pdfPages(const QString& pdf)
    {
        QProcess process;
        process.start(QStringLiteral("pdfinfo"), {pdf});
        process.waitForFinished(30000);
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }

    // The folder keeps only what the test put there: no lock file, no copy.
    void expectUntouched(const QString& path, const QByteArray& sha)
    {
        // The listing must show the source file alone, so callers place it in a folder of its own,
        // such as doc or xls. Hidden files are included because the lock files of LibreOffice
        // begin with a dot.
        EXPECT_EQ(sha256Of(path), sha);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(path).fileName()});
    }
};

TEST_F(OfficePreviewLibreOfficeTest, WordDocumentBecomesItsPdf)
{
    const QString path = file(QStringLiteral("doc/Baubeschreibung.docx"),
                              OfficeFixture::docx({QStringLiteral("Baubeschreibung für das Wohnhaus"),
                                                   QStringLiteral("Fußbodenaufbau mit Estrich"), QString(),
                                                   QStringLiteral("Zweite Seite: Türen und Öffnungen")}));
    const QByteArray sha = sha256Of(path);
    const Answer answer = pdf(path, 120000);
    ASSERT_EQ(answer.message(), QString());
    EXPECT_EQ(pdfPages(answer.pdf.pdf), 2);
    const QString text = pdfText(answer.pdf.pdf);
    // Words with umlauts and ß are searched for as well, so damaged characters are noticed and not
    // only missing text. Türen and Öffnungen come from the last paragraph.
    for (const char* word : {"Baubeschreibung", "Fußbodenaufbau", "Türen", "Öffnungen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    expectUntouched(path, sha);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(OfficePreviewLibreOfficeTest, WorkbookBecomesOnePdfPerSheet)
{
    const QString path = file(
        QStringLiteral("xls/Mengen.xlsx"),
        OfficeFixture::xlsx({{QStringLiteral("Übersicht"), {{QStringLiteral("Erdarbeiten")}, {QStringLiteral("120")}}},
                             {QStringLiteral("Mengen\tTab"), {{QStringLiteral("Mauerwerk")}}},
                             {QStringLiteral("Preise"), {{QStringLiteral("Dachdeckung")}}}}));
    const QByteArray sha = sha256Of(path);
    const Answer answer = sheets(path, 240000);
    ASSERT_EQ(answer.message(), QString());
    ASSERT_EQ(answer.sheets.sheets.size(), 3u);
    const QStringList expected{QStringLiteral("Übersicht"), QStringLiteral("Mengen\tTab"), QStringLiteral("Preise")};
    const QStringList words{QStringLiteral("Erdarbeiten"), QStringLiteral("Mauerwerk"), QStringLiteral("Dachdeckung")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answer.sheets.sheets[size_t(i)].name, expected[i]);
        const QString text = pdfText(answer.sheets.sheets[size_t(i)].pdfPath);
        // Each PDF must hold the word of its own sheet and neither of the other two: the first has
        // Erdarbeiten but not Mauerwerk or Dachdeckung. Printing the whole workbook into every PDF
        // would pass a simpler check and fails this one.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(text.contains(words[j]), i == j) << i << " " << j << " " << text.toStdString();
    }
    expectUntouched(path, sha);
    EXPECT_EQ(leftovers(), QStringList());
}

} // namespace
