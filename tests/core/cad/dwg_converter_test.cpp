/*
 * Checks how drawings are turned from DWG into DXF and back by an external converter program, with
 * a fake program in its place. The fixture steers the fake through environment variables, and the
 * fake logs the arguments of its runs to a file that the tests read back. Conversions answer
 * through callbacks, so helpers fill an Answer and keep the event loop turning until it is done.
 * The tests then look at the answer, the number of runs and what lies on disk. Environment and
 * time limit belong to the whole process, so they have to be restored between tests.
 */
#include "core/cad/dwg_converter.h"
#include "core/platform/detached_process.h"
#include "core/util/fnv64.h"
#include "support/file_tree.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// SetUp saves and TearDown restores exactly these names. A variable that a test sets but that is
// not listed here would leak into the tests that follow.
const char* const converterVariables[] = {"ZARNOVA_ODA_CONVERTER", "FAKE_DWG_MODE",  "FAKE_DWG_DXF", "FAKE_DWG_LOG",
                                          "FAKE_DWG_PIDS",         "FAKE_DWG_SLEEP", "PATH"};

QString fakeConverter()
{
    // The canonical path has the ".." resolved and is empty when the file does not exist, so a
    // misplaced fake shows up as an empty variable.
    return QFileInfo(ZarnTestEnv::fixture(QStringLiteral("../support/fake_dwg_converter"))).canonicalFilePath();
}

// The converter's environment for one test: put back as it was afterwards, the time limit too.
class DwgConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving comes first, before the lines below overwrite the values. A variable that was not
        // set gets no entry, which is how TearDown tells unset from empty.
        for (const char* name : converterVariables) {
            if (qEnvironmentVariableIsSet(name))
                m_saved[name] = qgetenv(name);
        }
        m_dir = ZarnTestEnv::freshDir(QStringLiteral("dwg"));
        m_log = QDir(m_dir).filePath(QStringLiteral("converter.log"));
        m_cache = QDir(m_dir).filePath(QStringLiteral("cache"));
        // Nothing on the search path answers for the converter.
        const QString emptyPath = QDir(m_dir).filePath(QStringLiteral("bin"));
        QDir().mkpath(emptyPath);
        qputenv("PATH", QFile::encodeName(emptyPath));
        qputenv("ZARNOVA_ODA_CONVERTER", QFile::encodeName(fakeConverter()));
        qputenv("FAKE_DWG_LOG", QFile::encodeName(m_log));
        // The fake's own settings start out unset, so a test gets the default behaviour unless it
        // asks for another one.
        qunsetenv("FAKE_DWG_MODE");
        qunsetenv("FAKE_DWG_DXF");
        qunsetenv("FAKE_DWG_PIDS");
        qunsetenv("FAKE_DWG_SLEEP");
    }

    void TearDown() override
    {
        // The limit is set through a static function and outlives the fixture. Left at the 1.5
        // seconds of the timeout test, it could end slower runs of later tests.
        DwgConverter::setTimeLimitMs(DwgConverter::defaultTimeLimitMs);
        for (const char* name : converterVariables) {
            const auto it = m_saved.find(name);
            if (it != m_saved.end())
                qputenv(name, it->second);
            else
                qunsetenv(name);
        }
    }

    // Takes effect for runs started afterwards, so a test can switch modes between two
    // conversions.
    static void mode(const char* value) { qputenv("FAKE_DWG_MODE", value); }

    // Writes a file below the test's folder, creating its parent folders, and returns its path.
    // The bytes need not be a real drawing, as the fake does not parse them; DXF files and
    // pretended programs are made with it too.
    QString drawing(const QString& relative, const QByteArray& bytes = "AC1032 drawing")
    {
        const QString path = QDir(m_dir).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return ZarnTestFiles::write(path, bytes);
    }

    // The converter's runs, one list of arguments each.
    QList<QStringList> runs() const
    {
        QList<QStringList> lines;
        // One log line is one run, with tabs between its arguments. Empty lines are dropped, but
        // an empty argument would stay in the list and keep the positions of the others.
        for (const QString& line : QString::fromUtf8(ZarnTestFiles::read(m_log)).split('\n', Qt::SkipEmptyParts))
            lines << line.split('\t');
        return lines;
    }

    // The outcome of one conversion, filled in by its callbacks. On success error stays null; on
    // failure path stays empty.
    struct Answer {
        bool done = false;
        QString path;
        std::exception_ptr error;
        QString message() const
        {
            // An exception_ptr can only be looked into by throwing it again, and a null one must
            // not be rethrown. Anything other than a ZarnError passes through to the test; without
            // an error the text is empty.
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const ZarnError& e) {
                return e.message();
            }
            return {};
        }
    };

    static bool settle(const std::vector<Answer*>& answers, int ms = 20000)
    {
        // Waiting has to process events, since a plain sleep would keep queued callbacks from
        // arriving. The result is false when some answer is still open after ms milliseconds.
        return QTest::qWaitFor(
            [&] { return std::all_of(answers.begin(), answers.end(), [](const Answer* a) { return a->done; }); }, ms);
    }

    // Starts a conversion and returns without waiting, so a test can have two under way at once.
    // The callbacks hold a reference to the answer, which therefore has to stay in place until it
    // is done.
    void start(Answer& answer, const QString& dwg)
    {
        DwgConverter::toDxf(
            &m_receiver, dwg, m_cache,
            [&answer](const QString& path) {
                answer.path = path;
                answer.done = true;
            },
            [&answer](std::exception_ptr error) {
                answer.error = error;
                answer.done = true;
            });
    }

    Answer toDxf(const QString& dwg)
    {
        Answer answer;
        start(answer, dwg);
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(settle({&answer}));
        return answer;
    }

    // The way back, waited for in the same manner. Success brings no path here, since the caller
    // chose the target itself.
    Answer fromDxf(const QString& dxf, const QString& dwg, const QString& work)
    {
        Answer answer;
        DwgWriter::fromDxf(
            &m_receiver, dxf, dwg, work, [&answer] { answer.done = true; },
            [&answer](std::exception_ptr error) {
                answer.error = error;
                answer.done = true;
            });
        EXPECT_TRUE(settle({&answer}));
        return answer;
    }

    // Key folders of the cache, and the DXF files in one.
    QStringList keyFolders() const { return QDir(m_cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    static QStringList entries(const QString& folder)
    {
        // Folders are listed as well as files, so a run's leftover working folders would show up
        // in the comparisons.
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QObject m_receiver;
    QString m_dir;
    QString m_log;
    QString m_cache;
    // The keys compare by address, not by text. That works because saving and restoring both take
    // their pointers from converterVariables; a lookup with another literal of the same text might
    // find nothing.
    std::map<const char*, QByteArray> m_saved;
};

TEST_F(DwgConverterTest, WithoutAConverterNothingIsConvertedAndNoFileTouched)
{
    qunsetenv("ZARNOVA_ODA_CONVERTER");
    const QString dwg = drawing(QStringLiteral("plan.dwg"));
    const Answer in = toDxf(dwg);
    ASSERT_TRUE(in.error);
    EXPECT_NO_THROW({
        try {
            // Any other exception type would get past the inner catch and fail the surrounding
            // EXPECT_NO_THROW.
            std::rethrow_exception(in.error);
        } catch (const DwgConverterMissing&) {
        }
    });
    EXPECT_EQ(in.message(), "ODA File Converter ist nicht installiert.");

    const QString work = QDir(m_dir).filePath(QStringLiteral("edit"));
    const QString target = QDir(m_dir).filePath(QStringLiteral("neu.dwg"));
    EXPECT_EQ(fromDxf(drawing(QStringLiteral("plan.dxf")), target, work).message(),
              "ODA File Converter ist nicht installiert.");
    // The missing converter has to be noticed before any folder is made, so neither the working
    // folder nor the cache may exist afterwards.
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(m_cache));

    // A variable naming a file that is gone leaves the ordinary search.
    qputenv("ZARNOVA_ODA_CONVERTER", QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("fehlt.exe"))));
    EXPECT_EQ(DwgConverter::findExecutable(), std::nullopt);
    const QString root = QDir(m_dir).filePath(QStringLiteral("ODA"));
    // The file holds only drawing bytes: lying under this name in a matching folder is enough for
    // the search, which does not start the program.
    drawing(QStringLiteral("ODA/ODAFileConverter 26.1.0/ODAFileConverter"));
    EXPECT_EQ(
        DwgConverter::findExecutable(QStringList{root}),
        QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("ODAFileConverter 26.1.0/ODAFileConverter"))));
}

TEST_F(DwgConverterTest, TheConverterFolderIsChosenByCharactersNotVersionNumbers)
{
    qunsetenv("ZARNOVA_ODA_CONVERTER");
    struct Case {
        QStringList folders;
        QString chosen;
    };
    // In the second case '9' sorts after '2', so 9.0 beats 26.1.0. In the third the lower-case
    // name still matches, while "Other 99" is passed over although it holds a file of the
    // program's name.
    const QList<Case> cases = {
        {{"ODAFileConverter 25.4.0", "ODAFileConverter 26.1.0"}, "ODAFileConverter 26.1.0"},
        {{"ODAFileConverter 9.0", "ODAFileConverter 26.1.0"}, "ODAFileConverter 9.0"},
        // Only folders of that name that hold the program count.
        {{"odafileconverter_2", "Other 99", "ODAFileConverter 30 (leer)"}, "odafileconverter_2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString first = QDir(m_dir).filePath(QStringLiteral("a%1").arg(n));
        // The counter moves on only here, so both roots of a case share a number and no case sees
        // the folders of an earlier one.
        const QString second = QDir(m_dir).filePath(QStringLiteral("b%1").arg(n++));
        // Candidates of all roots are ordered by their whole paths: one root keeps the comparison
        // to the folder names.
        for (const QString& folder : c.folders) {
            // The folder without the program goes under the second root, whose path sorts after
            // the first. If it counted, it would win, and the check would notice.
            if (folder.contains(QLatin1String("leer")))
                QDir().mkpath(QDir(second).filePath(folder));
            else
                drawing(QDir(first).filePath(folder + QStringLiteral("/ODAFileConverter")));
        }
        // The root that does not exist stands in the middle to show that the search goes on past
        // it.
        const std::optional<QString> found =
            DwgConverter::findExecutable(QStringList{first, QDir(m_dir).filePath(QStringLiteral("fehlt")), second});
        ASSERT_TRUE(found) << c.chosen.toStdString();
        EXPECT_EQ(QFileInfo(*found).dir().dirName(), c.chosen);
    }
    EXPECT_EQ(DwgConverter::findExecutable(QStringList{QDir(m_dir).filePath(QStringLiteral("fehlt"))}), std::nullopt);
    // The variable wins when it names a file, returned as given.
    qputenv("ZARNOVA_ODA_CONVERTER", QFile::encodeName(fakeConverter()));
    // Root a0 still holds the folders of the first case, so there is something to find that the
    // variable has to beat.
    EXPECT_EQ(DwgConverter::findExecutable(QStringList{QDir(m_dir).filePath(QStringLiteral("a0"))}), fakeConverter());
}

TEST_F(DwgConverterTest, TheCacheKeyHashesLowerCasedPathSizeAndTime)
{
    const QString key = DwgConverter::cacheKey(QStringLiteral("C:\\Pläne\\A101.DWG"), 1234, 1700000000123);
    // The hashed text is path, size and time in milliseconds, joined by '|'. Only the case of the
    // path changes; the backslashes stay. A 64-bit hash in hex gives the 16 characters.
    EXPECT_EQ(key, fnv1a64Hex(QStringLiteral("c:\\pläne\\a101.dwg|1234|1700000000123")));
    EXPECT_EQ(key.size(), 16);
    EXPECT_EQ(key, DwgConverter::cacheKey(QStringLiteral("c:\\pläne\\a101.dwg"), 1234, 1700000000123));
    // One byte more, one millisecond later or another folder is each enough for a new key.
    EXPECT_NE(key, DwgConverter::cacheKey(QStringLiteral("C:\\Pläne\\A101.DWG"), 1235, 1700000000123));
    EXPECT_NE(key, DwgConverter::cacheKey(QStringLiteral("C:\\Pläne\\A101.DWG"), 1234, 1700000000124));
    EXPECT_NE(key, DwgConverter::cacheKey(QStringLiteral("C:\\Andere\\A101.DWG"), 1234, 1700000000123));
}

TEST_F(DwgConverterTest, AnUnchangedDrawingIsConvertedOnceAndATouchedOneAgain)
{
    const QString dxfBytes = QStringLiteral("0\nSECTION\n0\nEOF\n");
    // With this variable the fake delivers the given file as its result, so the DXF can be told
    // apart from the drawing's own bytes.
    qputenv("FAKE_DWG_DXF", QFile::encodeName(drawing(QStringLiteral("delivered.dxf"), dxfBytes.toUtf8())));
    const QString dwg = drawing(QStringLiteral("Plan A/plan.DWG"));
    const Answer first = toDxf(dwg);
    ASSERT_FALSE(first.error) << first.message().toStdString();
    EXPECT_EQ(QFileInfo(first.path).fileName(), "plan.dxf");
    EXPECT_EQ(ZarnTestFiles::read(first.path), dxfBytes.toUtf8());
    const QString keyDir = QFileInfo(first.path).absolutePath();
    const QFileInfo info(dwg);
    EXPECT_EQ(QFileInfo(keyDir).fileName(),
              DwgConverter::cacheKey(dwg, info.size(), info.lastModified().toMSecsSinceEpoch()));
    // The run's folders are gone, the DXF stands in the key folder.
    EXPECT_EQ(entries(keyDir), QStringList{"plan.dxf"});

    ASSERT_EQ(runs().size(), 1);
    const QStringList args = runs().front();
    ASSERT_EQ(args.size(), 7);
    EXPECT_TRUE(args[0].startsWith(keyDir) && args[0].endsWith("/in")) << args[0].toStdString();
    EXPECT_TRUE(args[1].startsWith(keyDir) && args[1].endsWith("/out")) << args[1].toStdString();
    EXPECT_EQ(args.mid(2), (QStringList{"ACAD2018", "DXF", "0", "1", "plan.DWG"}));

    // The second request is answered from the cache: same path, and the log still shows one run.
    EXPECT_EQ(toDxf(dwg).path, first.path);
    EXPECT_EQ(runs().size(), 1);

    // Saved again: a new state, a new key folder.
    QFile touched(dwg);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The size stays the same, so the time alone has to change the key. A full minute is clear of
    // any coarse time stamps of the file system.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    const Answer again = toDxf(dwg);
    EXPECT_NE(QFileInfo(again.path).absolutePath(), keyDir);
    EXPECT_EQ(runs().size(), 2);

    // The same name in another folder is another drawing.
    const QString planB = drawing(QStringLiteral("Plan B/plan.DWG"));
    const Answer other = toDxf(planB);
    EXPECT_NE(QFileInfo(other.path).absolutePath(), QFileInfo(again.path).absolutePath());
    // One folder each for the first state, the touched state and Plan B; the outdated one is not
    // removed.
    EXPECT_EQ(keyFolders().size(), 3);

    // An empty DXF in the cache is converted again.
    ZarnTestFiles::write(other.path, {});
    // The key depends on the DWG alone, so the new DXF lands on the same path. Runs so far: first,
    // touched, Plan B and this one, four in all.
    EXPECT_EQ(toDxf(planB).path, other.path);
    EXPECT_EQ(runs().size(), 4);
}

TEST_F(DwgConverterTest, ADxfUnderAnotherNameIsTaken)
{
    mode("other-name");
    const Answer answer = toDxf(drawing(QStringLiteral("plan.dwg")));
    ASSERT_FALSE(answer.error) << answer.message().toStdString();
    // The converter's file name is kept rather than changed to plan.dxf, so callers have to use
    // the path they are given.
    EXPECT_EQ(QFileInfo(answer.path).fileName(), "anders.dxf");
}

TEST_F(DwgConverterTest, ARunWithoutResultNamesTheExitCodeAndTheConvertersText)
{
    const QString dwg = drawing(QStringLiteral("plan.dwg"));
    mode("silent");
    // This mode gives no text, so the message ends after the code; the next one appends what the
    // converter said.
    EXPECT_EQ(toDxf(dwg).message(), "DWG konnte nicht umgewandelt werden (Code 1).");
    mode("fail");
    EXPECT_EQ(toDxf(dwg).message(), "DWG konnte nicht umgewandelt werden (Code 3). kaputt");
    // Both failures concern the same unchanged drawing and so share one key folder, which is left
    // empty. A failure is not remembered: the second request ran the converter again.
    ASSERT_EQ(keyFolders().size(), 1);
    EXPECT_EQ(entries(QDir(m_cache).filePath(keyFolders().front())), QStringList());

    EXPECT_EQ(toDxf(QDir(m_dir).filePath(QStringLiteral("fehlt.dwg"))).message(),
              QStringLiteral("Die DWG-Datei „%1“ ist nicht vorhanden.").arg(QDir(m_dir).filePath("fehlt.dwg")));
    // The missing drawing was turned down before a run was started, so the count stays at the two
    // failures above.
    EXPECT_EQ(runs().size(), 2);
}

TEST_F(DwgConverterTest, ARunPastTheTimeLimitIsEndedAndLeavesNothing)
{
    mode("sleep");
    const QString pids = QDir(m_dir).filePath(QStringLiteral("pids"));
    qputenv("FAKE_DWG_PIDS", QFile::encodeName(pids));
    // Has to be shorter than the fake's sleep. The message shows it in seconds with a decimal
    // comma, 1500 as 1,5.
    DwgConverter::setTimeLimitMs(1500);
    const Answer answer = toDxf(drawing(QStringLiteral("plan.dwg")));
    ASSERT_TRUE(answer.error);
    EXPECT_THROW(std::rethrow_exception(answer.error), DwgConverterTimeout);
    EXPECT_EQ(answer.message(), "Der DWG-Konverter hat nach 1,5 Sekunden kein Ergebnis geliefert und wurde beendet.");
    // The script and the child it started are both gone; the half-written DXF did not reach the key.
    const QStringList started = QString::fromUtf8(ZarnTestFiles::read(pids)).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(started.size(), 2);
    // A process may take a moment to vanish after it was ended, hence the wait of up to five
    // seconds for each. Trimming removes a line end after the last number.
    for (const QString& pid : started)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !DetachedProcess::running(pid.trimmed().toLongLong()); }, 5000))
            << pid.toStdString();
    ASSERT_EQ(keyFolders().size(), 1);
    EXPECT_EQ(entries(QDir(m_cache).filePath(keyFolders().front())), QStringList());
}

TEST_F(DwgConverterTest, TwoConversionsOfOneDrawingShareOneRun)
{
    mode("sleep");
    // One second keeps the first run busy while the second request comes in, well within the time
    // settle allows.
    qputenv("FAKE_DWG_SLEEP", "1");
    const QString dwg = drawing(QStringLiteral("plan.dwg"));
    Answer a;
    Answer b;
    start(a, dwg);
    start(b, dwg);
    ASSERT_TRUE(settle({&a, &b}));
    EXPECT_FALSE(a.error || b.error) << a.message().toStdString() << b.message().toStdString();
    EXPECT_EQ(a.path, b.path);
    // Without FAKE_DWG_DXF the fake hands the drawing's bytes through as its result.
    EXPECT_EQ(ZarnTestFiles::read(a.path), ZarnTestFiles::read(dwg));
    EXPECT_EQ(runs().size(), 1);
}

TEST_F(DwgConverterTest, WritingADwgReplacesTheTargetOnlyWithTheConvertersResult)
{
    const QString dxf = drawing(QStringLiteral("edit/plan.dxf"), "edited drawing");
    const QString work = QDir(m_dir).filePath(QStringLiteral("edit"));
    const QString target = drawing(QStringLiteral("Ziel/plan.dwg"), "old drawing");

    mode("fail");
    EXPECT_EQ(fromDxf(dxf, target, work).message(), "DWG konnte nicht geschrieben werden (Code 3). kaputt");
    // A failed run must leave the old file as it was; the target may change only once there is a
    // result.
    EXPECT_EQ(ZarnTestFiles::read(target), "old drawing");
    // The temporary folders stay for a look.
    const QStringList kept = QDir(work).entryList({"out_*"}, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(entries(QDir(work).filePath(kept.front())), (QStringList{"in", "out"}));

    mode("copy");
    const Answer written = fromDxf(dxf, target, work);
    ASSERT_FALSE(written.error) << written.message().toStdString();
    EXPECT_EQ(ZarnTestFiles::read(target), "edited drawing");
    // Only the folder of the failed run is still there: the successful run has removed its own.
    EXPECT_EQ(QDir(work).entryList({"out_*"}, QDir::Dirs), kept);
    // Nothing else, such as a partly written copy, is left beside the target.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{"plan.dwg"});
    ASSERT_EQ(runs().size(), 2);
    const QStringList args = runs().back();
    ASSERT_EQ(args.size(), 7);
    EXPECT_TRUE(args[0].startsWith(QDir(work).filePath("out_")) && args[0].endsWith("/in"));
    EXPECT_TRUE(args[1].startsWith(QDir(work).filePath("out_")) && args[1].endsWith("/out"));
    EXPECT_EQ(args.mid(2), (QStringList{"ACAD2018", "DWG", "0", "1", "plan.dxf"}));
}

} // namespace
