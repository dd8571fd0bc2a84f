/*
 * Checks how plan scale readings are stored in and reused from the plan_readings table, with real
 * files on disk behind them. Most tests answer page reads from a table held by the fixture, so the
 * number of reader calls shows whether a file was read or its row reused. A run takes file
 * references through readAll or scaleFor into the database, and the tests then look at the rows by
 * SQL or through ofProject, contoursOf and lookup. Repositories made within one test work on the
 * same database service, so what one stores another finds. The tests at the end cover the row
 * conversion and the summary text without a database.
 */
#include "core/plans/plan_reading_repository.h"

#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/pdf_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// Makes a reading whose one candidate is the scale itself. The final true is the in-title-block
// flag, which toRow stores as 1.
PlanScaleReading titleBlock(int scale)
{
    return {PlanScaleSource::titleBlock, scale, {scale}, true};
}

// Apart from number and area the values are fixed, and the expected rooms_json text further down
// spells them out, so a change here has to be made there too.
PlanRoomStamp stamp(const QString& number, double area)
{
    PlanRoomStamp s;
    s.number = number;
    s.name = QStringLiteral("Wohnen / Essen");
    s.area = area;
    s.clearHeight = 2.5;
    s.wallFinish = QStringLiteral("Putz, Anstrich");
    s.box = PlanPageBox{10, 20, 80, 60};
    s.textHeight = 2.5;
    return s;
}

// Gives true when the file opened and took all the bytes; a short write or the -1 of a failed one
// compares unequal to the size. The file is closed as the function returns, so its size on disk is
// final for the caller.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives a test a plan folder on disk, a scripted page reader and a count of its calls. The files
// supply existence, size and modification time, while the reading itself comes from the table.
class PlanReadingRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // Before SetUp has assigned it, dir is a default QDir and means the working folder, so
        // file() depends on this step having run.
        ZarnDatabaseFixture::SetUp();
        dir = QDir(ZarnTestEnv::freshDir(QStringLiteral("plans")));
    }

    // A repository whose page reader counts its calls and answers from `pages` by file name.
    PlanReadingRepository repository()
    {
        // The reader holds the fixture's this pointer, so the repository must not outlive the
        // test. It looks at the table and the counter when called, which lets a test add pages or
        // reset the count after creating the repository.
        return PlanReadingRepository(service(), [this](const QString& path) {
            // Counted before either throw, so a failed attempt counts as a call as well.
            ++opened;
            const QString name = QFileInfo(path).fileName();
            // Existence comes first: a file absent from disk fails as not found even when the
            // table has a page for its name.
            if (!QFileInfo::exists(path))
                throw ZarnError(QStringLiteral("Die Datei wurde nicht gefunden."));
            // A file on disk without a table entry plays the damaged one. The name must match in
            // exact case.
            if (!pages.contains(name))
                throw ZarnError(QStringLiteral("Die Datei ist beschädigt."));
            return pages.value(name);
        });
    }

    // The scripted reader does not look at the content, but the size matters: the default text is
    // 8 bytes, which a later test expects in file_size. The write is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString file(const QString& name, const QByteArray& bytes = "%PDF-1.4")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // Derives id and label from the file name: ".../Plan_A.pdf" gives the id "plan-Plan_A" and the
    // label "Plan_A.pdf".
    static QList<PlanFileRef> refs(const QStringList& paths)
    {
        QList<PlanFileRef> list;
        for (const QString& path : paths)
            list.append({QStringLiteral("plan-") + QFileInfo(path).baseName(), path, QFileInfo(path).fileName()});
        return list;
    }

    // Builds a new repository per call, so any reuse between two calls comes from the stored rows
    // and not from the object's memory. The two empty arguments are the stop check and the
    // progress report.
    PlanReadingSummary readAll(const QStringList& paths, bool force = false)
    {
        return repository().readAll(refs(paths), force, {}, {}, QStringLiteral("p1"));
    }

    // Reads one column of a file's row, forming the key as the table holds it: "/tmp/Plans/A.pdf"
    // becomes "\tmp\plans\a.pdf". The column name goes into the SQL text because a placeholder can
    // stand for a value but not for a name, so pass fixed names here.
    static QVariant column(const QString& path, const QString& name)
    {
        QString key = path;
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return scalar(QStringLiteral("SELECT %1 FROM plan_readings WHERE file_path = ?").arg(name), {key.toLower()});
    }

    QDir dir;
    // Reader calls since the test last set it to zero, failed ones included.
    int opened = 0;
    // Keyed by the bare file name as QFileInfo gives it, not by the path.
    QHash<QString, PlanPageReading> pages;
};

} // namespace

// The real title block reader and PDF engine over five files: a plan with a title block, a
// missing file, two pages without text and a file that is no PDF.
TEST_F(PlanReadingRepositoryTest, ReadAllCountsEveryOutcomeAndReusesUnchangedFiles)
{
    const QString plan = dir.filePath(QStringLiteral("Plan_A.pdf"));
    // On a page of 842 by 595 the position 600, 560 lies near the lower right corner, and the
    // reading is expected to count as coming from the title block.
    ASSERT_TRUE(ZarnPdfFixture::write(
        plan,
        {{{842, 595}, [](QPainter& p) { ZarnPdfFixture::text(p, 600, 560, QStringLiteral("Maßstab 1:100"), 10); }}}));
    const QString blank1 = dir.filePath(QStringLiteral("leer1.pdf"));
    const QString blank2 = dir.filePath(QStringLiteral("leer2.pdf"));
    ASSERT_TRUE(ZarnPdfFixture::write(blank1, {{{595, 842}, {}}}));
    ASSERT_TRUE(ZarnPdfFixture::write(blank2, {{{595, 842}, {}}}));
    // This file exists but its content is no PDF, so it must count as unreadable and not as
    // missing.
    const QString notPdf = file(QStringLiteral("notiz.pdf"), "kein PDF");
    // The failing files stand between good ones, so the run must carry on past a failure to reach
    // the last blank page.
    const QStringList paths = {plan, dir.filePath(QStringLiteral("fehlt.pdf")), blank1, notPdf, blank2};

    int calls = 0;
    // Built by hand instead of through repository(), because here the real reader has to run
    // behind the counter.
    PlanReadingRepository repo(service(), [&calls](const QString& path) {
        ++calls;
        return PlanTitleBlockReader::readPage(path);
    });
    PlanReadingSummary summary = repo.readAll(refs(paths), false, {}, {}, QStringLiteral("p1"));
    // The plan and both blank pages count as read: a page without text is a valid result and gets
    // a row.
    EXPECT_EQ(summary.read, 3);
    EXPECT_EQ(summary.missing, 1);
    EXPECT_EQ(summary.unreadable, 1);
    // Five files but four calls, because readAll sorts out the missing file before it asks the
    // reader.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(summary.text(), QStringLiteral("1 aus dem Plankopf · 2 ohne Maßstab · 1 Datei fehlt · 1 nicht lesbar"));

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM plan_readings WHERE reader_version = 3")).toInt(), 3);
    const PlanReadingRepository::Readings stored = repo.ofProject(QStringLiteral("p1"));
    ASSERT_EQ(stored.size(), 3);
    for (const QString& key : stored.keys()) {
        EXPECT_EQ(key, key.toLower());
        EXPECT_TRUE(key.contains(QLatin1Char('\\')) && !key.contains(QLatin1Char('/'))) << qPrintable(key);
    }
    // Upper case and forward slashes still find the row, since lookup brings the path into the
    // key's form first.
    const std::optional<PlanReading> planRow = PlanReadingRepository::lookup(stored, plan.toUpper());
    ASSERT_TRUE(planRow);
    EXPECT_EQ(planRow->scaleReading.scale, 100);
    EXPECT_EQ(planRow->planId, QStringLiteral("plan-Plan_A"));

    // Nothing is stored for the file that failed, so only it is tried again.
    calls = 0;
    summary = repo.readAll(refs(paths), false, {}, {}, QStringLiteral("p1"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(summary.reused, 3);
    EXPECT_EQ(summary.read, 0);
    // The text equals that of the first run although nothing was newly read, so reused rows count
    // towards their source too.
    EXPECT_EQ(summary.text(), QStringLiteral("1 aus dem Plankopf · 2 ohne Maßstab · 1 Datei fehlt · 1 nicht lesbar"));

    calls = 0;
    // With force the three stored rows are passed over: three good files and the broken one make
    // four calls again.
    summary = repo.readAll(refs(paths), true, {}, {}, QStringLiteral("p1"));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(summary.read, 3);
}

// A row is reused only while file and reader version still match it. Reading again must also drop
// the contours, which were saved for the earlier reading.
TEST_F(PlanReadingRepositoryTest, ChangedFilesAndOlderReadersAreReadAgainWithoutTheirContours)
{
    pages.insert(QStringLiteral("a.pdf"), {titleBlock(100), {stamp(QStringLiteral("1.04"), 28.4)}});
    pages.insert(QStringLiteral("b.pdf"), {titleBlock(50), {}});
    const QString a = file(QStringLiteral("a.pdf"));
    const QString b = file(QStringLiteral("b.pdf"));
    PlanReadingRepository repo = repository();
    // The rows must exist before the contours are saved, because saveContours adds no row of its
    // own.
    EXPECT_EQ(readAll({a, b}).read, 2);
    repo.saveContours(a, 100, QStringLiteral("{\"rooms\":[]}"));
    repo.saveContours(b, 50, QStringLiteral("{\"rooms\":[]}"));

    // A touched file keeps its size but not its modification time; b reads as from an old reader.
    QFile touched(a);
    // ReadWrite leaves the bytes in place, where WriteOnly would truncate the file, and
    // setFileTime needs an open file.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    // Version 2 lies below the current 3. The statement has no WHERE, so it ages both rows.
    service().database().execute(QStringLiteral("UPDATE plan_readings SET reader_version = 2"));

    opened = 0;
    const PlanReadingSummary summary = readAll({a, b});
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(summary.read, 2);
    // The new reading leaves both contour columns null and brings the version back to 3.
    for (const QString& path : {a, b}) {
        EXPECT_TRUE(column(path, QStringLiteral("contours_json")).isNull()) << qPrintable(path);
        EXPECT_TRUE(column(path, QStringLiteral("contour_scale")).isNull()) << qPrintable(path);
        EXPECT_EQ(column(path, QStringLiteral("reader_version")).toInt(), 3) << qPrintable(path);
    }
    EXPECT_TRUE(repo.contoursOf(QStringLiteral("p1")).isEmpty());
}

// The reading belongs to the file, while plan and project belong to the run. A reused row
// therefore keeps its scale but moves to the ids of the latest run.
TEST_F(PlanReadingRepositoryTest, ReusedRowTakesTheRunsProjectAndPlanIds)
{
    pages.insert(QStringLiteral("a.pdf"), {titleBlock(100), {}});
    const QString a = file(QStringLiteral("a.pdf"));
    PlanReadingRepository repo = repository();
    repo.readAll({{QStringLiteral("old"), a, {}}}, false, {}, {}, QStringLiteral("p1"));
    opened = 0;
    const PlanReadingSummary summary =
        repo.readAll({{QStringLiteral("new"), a, {}}}, false, {}, {}, QStringLiteral("p2"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(summary.reused, 1);
    // Map access with at throws when the source has no entry, so this also shows that the reused
    // reading was counted under its source.
    EXPECT_EQ(summary.bySource.at(PlanScaleSource::titleBlock), 1);
    EXPECT_EQ(column(a, QStringLiteral("plan_id")).toString(), QStringLiteral("new"));
    EXPECT_EQ(column(a, QStringLiteral("project_id")).toString(), QStringLiteral("p2"));
    // The file has one row, so moving it to p2 takes it away from p1.
    EXPECT_TRUE(repo.ofProject(QStringLiteral("p1")).isEmpty());
}

// Relative to a working folder of its own: on this system the second spelling is one file name
// with backslashes in it, the first a file in the folder "C:".
TEST_F(PlanReadingRepositoryTest, SpellingsOfOnePathShareOneRow)
{
    // The working folder applies to the whole process, so it is put back before the checks, where
    // a failed ASSERT would leave the test early.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QDir().mkpath(QStringLiteral("C:/Plaene"));
    file(QStringLiteral("C:/Plaene/A.PDF"));
    file(QStringLiteral("c:\\plaene\\a.pdf"));
    // The keys differ in form because a backslash is no separator here: the first path ends in the
    // name "A.PDF", while the second is a name as a whole.
    pages.insert(QStringLiteral("A.PDF"), {titleBlock(100), {}});
    pages.insert(QStringLiteral("c:\\plaene\\a.pdf"), {titleBlock(50), {}});
    PlanReadingRepository repo = repository();
    // The paths are relative and are found only while the working folder is dir. Both come down to
    // the key "c:\plaene\a.pdf".
    readAll({QStringLiteral("C:/Plaene/A.PDF"), QStringLiteral("c:\\plaene\\a.pdf")});
    QDir::setCurrent(before);

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM plan_readings")).toInt(), 1);
    const PlanReadingRepository::Readings stored = repo.ofProject(QStringLiteral("p1"));
    EXPECT_EQ(stored.keys(), QStringList{QStringLiteral("c:\\plaene\\a.pdf")});
    EXPECT_TRUE(PlanReadingRepository::lookup(stored, QStringLiteral("C:/Plaene/A.PDF")));
    EXPECT_FALSE(PlanReadingRepository::lookup(stored, std::nullopt));
}

TEST_F(PlanReadingRepositoryTest, ContoursAreSavedWithTheScaleOffsetAndCleared)
{
    pages.insert(QStringLiteral("a.pdf"), {titleBlock(100), {}});
    const QString a = file(QStringLiteral("a.pdf"));
    PlanReadingRepository repo = repository();
    readAll({a});
    // The upper-case path must reach the row that was stored under the lower-case key.
    repo.saveContours(a.toUpper(), 100, QStringLiteral("{\"rooms\":[1]}"));
    // No reading exists for this path, so the call has no effect; the row count below stays at 1.
    repo.saveContours(dir.filePath(QStringLiteral("ohne_zeile.pdf")), 50, QStringLiteral("{}"));

    const QMap<QString, PlanStoredContours> contours = repo.contoursOf(QStringLiteral("p1"));
    ASSERT_EQ(contours.size(), 1);
    EXPECT_EQ(contours.first().json, QStringLiteral("{\"rooms\":[1]}"));
    // Saved with scale 100 and read back as 100.002, so the stored number carries an offset of
    // 0.002. Code that compares contour scales has to allow for it.
    EXPECT_DOUBLE_EQ(contours.first().scale, 100.002);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM plan_readings")).toInt(), 1);

    // Clearing takes away the scale together with the contours.
    repo.clearContours(a);
    EXPECT_TRUE(repo.contoursOf(QStringLiteral("p1")).isEmpty());
    EXPECT_TRUE(column(a, QStringLiteral("contour_scale")).isNull());
}

TEST_F(PlanReadingRepositoryTest, ScaleForReusesFreshReadingsAndStoresNothingForMissingFiles)
{
    pages.insert(QStringLiteral("a.pdf"), {titleBlock(100), {}});
    const QString a = file(QStringLiteral("a.pdf"));
    PlanReadingRepository repo = repository();
    EXPECT_EQ(repo.scaleFor(a, false, QStringLiteral("p1")).scale, 100);
    EXPECT_EQ(repo.scaleFor(a, false, QStringLiteral("p1")).scale, 100);
    EXPECT_EQ(opened, 1);
    // scaleFor is given a project but no plan, so the plan id reads as empty.
    EXPECT_EQ(column(a, QStringLiteral("plan_id")).toString(), QString());
    repo.scaleFor(a, true, QStringLiteral("p1"));
    EXPECT_EQ(opened, 2);

    // Unlike readAll, scaleFor lets a missing file reach the reader, whose error comes through to
    // the caller. The count therefore rises to 3 while no row is added.
    EXPECT_THROW(repo.scaleFor(dir.filePath(QStringLiteral("fehlt.pdf")), false, QStringLiteral("p1")), ZarnError);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM plan_readings")).toInt(), 1);
}

TEST_F(PlanReadingRepositoryTest, StopAndProgressRunBetweenFilesOnTheCallingThread)
{
    // c.pdf gets no page on purpose: if the stop came too late, reading it would fail.
    pages.insert(QStringLiteral("a.pdf"), {titleBlock(100), {}});
    pages.insert(QStringLiteral("b.pdf"), {titleBlock(100), {}});
    const QStringList paths = {file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf")),
                               file(QStringLiteral("c.pdf"))};
    QStringList reports;
    bool otherThread = false;
    const PlanReadingSummary summary = repository().readAll(
        refs(paths), false,
        [&] {
            // Collected with |= over both callbacks, so one call on another thread is enough to
            // leave the flag set.
            otherThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            // The stop is asked before a file is reported. After the reports for a and b it
            // answers true, so two files are read and c is left out.
            return reports.size() == 2;
        },
        [&](int index, int total, const PlanFileRef& ref) {
            otherThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            reports.append(QStringLiteral("%1/%2 %3").arg(index).arg(total).arg(ref.label));
        },
        QStringLiteral("p1"));
    EXPECT_FALSE(otherThread);
    EXPECT_EQ(summary.read, 2);
    // The index counts the files already done, hence 0/3 for the first. The closing report gives
    // the full total with the last file's label even after a stop.
    EXPECT_EQ(reports,
              (QStringList{QStringLiteral("0/3 a.pdf"), QStringLiteral("1/3 b.pdf"), QStringLiteral("3/3 c.pdf")}));

    QStringList empty;
    repository().readAll(
        {}, false, {},
        [&](int index, int total, const PlanFileRef& ref) {
            empty.append(QStringLiteral("%1/%2 %3").arg(index).arg(total).arg(ref.path));
        },
        QStringLiteral("p1"));
    // A run without files still sends its closing report, with 0 of 0 and an empty reference, so a
    // progress display gets its end signal.
    EXPECT_EQ(empty, QStringList{QStringLiteral("0/0 ")});
}

TEST_F(PlanReadingRepositoryTest, StampsAndTimesAreStoredAsUtcMillisecondText)
{
    // Fixes the time for the whole test. The 456 microseconds must not show up in read_at, which
    // ends at the millisecond.
    const ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 5, 13, 7, 9, 123, 456));
    pages.insert(QStringLiteral("a.pdf"), {titleBlock(100), {stamp(QStringLiteral("1.04"), 28.4)}});
    const QString a = file(QStringLiteral("a.pdf"));
    QFile touched(a);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Set before the reading, because the row records the modification time found at that moment.
    ASSERT_TRUE(touched.setFileTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC),
                                    QFileDevice::FileModificationTime));
    touched.close();
    readAll({a});
    EXPECT_EQ(column(a, QStringLiteral("read_at")).toString(), QStringLiteral("2026-03-05T13:07:09.123Z"));
    EXPECT_EQ(column(a, QStringLiteral("file_mtime")).toString(), QStringLiteral("2025-01-02T03:04:05.678Z"));
    EXPECT_EQ(column(a, QStringLiteral("file_size")).toInt(), 8);
    // Compared as text, so the order of the keys and the form of the numbers count too: 10 is
    // written as 10.0.
    EXPECT_EQ(column(a, QStringLiteral("rooms_json")).toString(),
              QStringLiteral("[{\"nr\":\"1.04\",\"name\":\"Wohnen / Essen\",\"ngf\":28.4,\"lrh\":2.5,"
                             "\"w\":\"Putz, Anstrich\",\"box\":[10.0,20.0,80.0,60.0],\"th\":2.5}]"));
}

TEST(PlanReading, RowRoundTripAndLenientReading)
{
    PlanReading reading;
    reading.filePath = QStringLiteral("c:\\plaene\\a.pdf");
    reading.projectId = QStringLiteral("p1");
    reading.fileSize = 4711;
    reading.fileMtime = QStringLiteral("2025-01-02T03:04:05.678Z");
    // Several candidates and no decision: the scale is stored as null, while the candidates become
    // the text "50,100".
    reading.scaleReading = {PlanScaleSource::multiple, std::nullopt, {50, 100}, true};
    // Given to the millisecond, because that is as fine as the stored text goes; the comparison
    // after the round trip relies on it.
    reading.readAt = ZarnDateTime::utc(2026, 3, 5, 13, 7, 9, 123);
    reading.rooms = {stamp(QStringLiteral("1.04"), 28.4)};
    reading.readerVersion = 3;
    const ZarnRow row(reading.toRow());
    EXPECT_EQ(row.text(QStringLiteral("candidates")), QStringLiteral("50,100"));
    EXPECT_EQ(row.int64(QStringLiteral("in_title_block")), 1);
    EXPECT_TRUE(row.value(QStringLiteral("scale")).isNull());
    const PlanReading back = PlanReading::fromRow(row);
    EXPECT_EQ(back.scaleReading, reading.scaleReading);
    EXPECT_EQ(back.rooms, reading.rooms);
    EXPECT_EQ(back.readAt, reading.readAt);
    EXPECT_EQ(back.fileSize, 4711);

    // Anything the store cannot decode reads as its default rather than failing the row.
    const PlanReading bare = PlanReading::fromRow(ZarnRow{{QStringLiteral("source"), QStringLiteral("unknown")}});
    EXPECT_EQ(bare.scaleReading, PlanScaleReading::noneReading());
    // A row without a version reads as 1, which is below the current 3.
    EXPECT_EQ(bare.readerVersion, 1);
    EXPECT_EQ(bare.readAt, ZarnDateTime::fromMicrosSinceEpoch(0, true));
    EXPECT_EQ(bare.projectId, QString());
    // A cut-off array, an object in place of an array, an array with one wrong element, and plain
    // text. The third shows that one bad element drops the whole list, the valid room included.
    for (const char* json : {"[{\"nr\":\"1.04\"", "{\"nr\":\"1.04\"}", "[{\"nr\":\"1.04\"}, 3]", "nicht json"}) {
        const PlanReading bad =
            PlanReading::fromRow(ZarnRow{{QStringLiteral("rooms_json"), QString::fromUtf8(json)},
                                         {QStringLiteral("candidates"), QStringLiteral(",100,,x")}});
        EXPECT_TRUE(bad.rooms.isEmpty()) << json;
        // From ",100,,x" the empty parts and the part that is no number fall away, which leaves
        // 100.
        EXPECT_EQ(bad.scaleReading.candidates, QList<int>{100}) << json;
    }
}

TEST(PlanReadingSummary, TextNamesEachNonZeroCount)
{
    const auto summary = [](std::map<PlanScaleSource, int> bySource, int missing, int unreadable) {
        PlanReadingSummary s;
        s.bySource = std::move(bySource);
        s.missing = missing;
        s.unreadable = unreadable;
        return s.text();
    };
    using S = PlanScaleSource;
    EXPECT_EQ(summary({{S::titleBlock, 1}, {S::noText, 2}}, 1, 1),
              QStringLiteral("1 aus dem Plankopf · 2 ohne Maßstab · 1 Datei fehlt · 1 nicht lesbar"));
    // With two files the noun takes its plural form; the sources are left out because none was
    // counted.
    EXPECT_EQ(summary({}, 2, 0), QStringLiteral("2 Dateien fehlt"));
    // Sources share a phrase: single 1 and multiple 2 add up to 3 to check, and none 1 with noText
    // 0 gives 1 without a scale.
    EXPECT_EQ(summary({{S::viewLabel, 1}, {S::single, 1}, {S::multiple, 2}, {S::none, 1}, {S::noText, 0}}, 0, 0),
              QStringLiteral("1 aus der Beschriftung · 3 bitte prüfen · 1 ohne Maßstab"));
    // A source that is present with a count of zero is treated like an absent one, so the text
    // stays empty.
    EXPECT_EQ(summary({{S::titleBlock, 0}}, 0, 0), QString());
}
