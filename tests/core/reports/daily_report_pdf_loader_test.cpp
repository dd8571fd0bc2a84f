/*
 * Checks how daily reports stored in a test database become the day records a PDF is built from:
 * running number, tasks and issues of the day, and photos as bytes. The fixture holds two
 * projects; its tests store reports, call loadRange or loadReports and inspect the returned days.
 * Photo tests also write real files, since a report stores paths, and some of those files are
 * unreadable on purpose. The tests treat 900000 bytes as the limit above which a photo is shrunk,
 * so the image helpers make small and large files independently of the pixel size.
 */
#include "core/reports/daily_report_pdf_loader.h"

#include "core/data/site_records/local_zone.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_clock.h"
#include "support/database_fixture.h"
#include "support/photo_fixture.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <future>
#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Pixels that do not compress, so a small image already makes a large file.
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // Rows are written as 32-bit QRgb values, so the format must be a 32-bit one; a narrower one
    // would let the writes run past the row.
    QImage image(width, height, format);
    // The fixed seed gives the same pixels on each call, so two separate results can be compared
    // byte for byte.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QSize sizeOf(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The format is asked for before read, because it is detected from the data still waiting in
    // the buffer.
    if (format)
        *format = reader.format();
    return reader.read().size();
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // change the upper bits too.
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims 40000 × 40000 pixels: decoding it would need gigabytes.
QByteArray decompressionBomb()
{
    // A PNG starts with 8 signature bytes and a 4-byte chunk length, so the chunk type begins at
    // byte 12, the width at 16, the height at 20 and the checksum at 29.
    QByteArray bytes = encoded(noise(8, 8), "PNG");
    QByteArray header = bytes.mid(12, 17); // "IHDR" and its 13 data bytes
    const auto put = [&header](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put(4, 40000);
    put(8, 40000);
    bytes.replace(12, 17, header);
    // The checksum covers the type and the data, so it is computed after both changes. With the
    // old one the file would be refused as damaged, whatever size it claims.
    const quint32 crc = crc32(header);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

class DailyReportPdfLoaderTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("other");
    }

    // Gets or creates the report of a day in March 2026 in project p1. With photos it saves a
    // changed copy and reads the report back, so the caller holds what the database holds.
    DailyReport report(int day, const QStringList& photos = {})
    {
        DailyReport created = reports.createOrGet(ZarnDateTime::local(2026, 3, day), "p1");
        if (!photos.isEmpty()) {
            DailyReportChanges changes;
            changes.photoPaths = photos;
            reports.save(created.copyWith(changes));
            created = *reports.findByDate("p1", created.reportDate);
        }
        return created;
    }

    static QList<int> numbers(const QList<DailyReportDay>& days)
    {
        QList<int> out;
        for (const DailyReportDay& day : days)
            out.append(day.number);
        return out;
    }

    // The loader is built from the repository, which must therefore be declared first: members are
    // initialised in declaration order.
    DailyReportRepository reports{service()};
    DailyReportPdfLoader loader{reports};
};

// Reports are created for the 9th, 3rd and 5th but numbered by date, so they hold 3, 1 and 2.
// Numbering covers the whole project before days are chosen: the range from the 4th leaves out the
// first report and still starts at 2.
TEST_F(DailyReportPdfLoaderTest, NumbersOverAllReportsOfTheProjectAndKeepsTheChosenDays)
{
    const DailyReport ninth = report(9);
    report(3);
    const DailyReport fifth = report(5);
    reports.createOrGet(ZarnDateTime::local(2026, 3, 4), "other");

    const QList<DailyReportDay> range =
        loader.loadRange("p1", ZarnDateTime::local(2026, 3, 4), ZarnDateTime::local(2026, 3, 9, 18, 0));
    EXPECT_EQ(numbers(range), (QList<int>{2, 3}));
    EXPECT_EQ(range[0].report.id, fifth.id);

    const QList<DailyReportDay> chosen = loader.loadReports("p1", {ninth});
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].number, 3);
    EXPECT_EQ(numbers(loader.loadReports("p1", {ninth, fifth})), (QList<int>{2, 3}));

    // A report of another project is no report of this one.
    const DailyReport foreign = reports.createOrGet(ZarnDateTime::local(2026, 3, 6), "other");
    // The foreign report is still returned, but with number 0.
    EXPECT_EQ(numbers(loader.loadReports("p1", {foreign})), (QList<int>{0}));

    EXPECT_TRUE(loader.loadRange("p1", ZarnDateTime::local(2026, 3, 10), ZarnDateTime::local(2026, 3, 31)).isEmpty());
}

// A task belongs to the day if its start and end enclose it, both included; milestones are left
// out. A defect counts on its discoveredAt date where one is given, in German or ISO notation, and
// otherwise on the local day it was created. Questions do not count.
TEST_F(DailyReportPdfLoaderTest, ListsTheTasksRunningAndTheIssuesFoundThatDay)
{
    // The days depend on Berlin time, one hour ahead of UTC here: 22:30 UTC on the 4th is 23:30 on
    // the same day, so that issue stays out.
    LocalZone zone;
    const auto task = [](const QString& id, const QString& code, int sort, QDate start, QDate end, bool milestone) {
        ScheduleTask t;
        t.id = id;
        t.projectId = "p1";
        t.code = code;
        t.title = id;
        t.startDate = start;
        t.endDate = end;
        t.isMilestone = milestone;
        t.sortOrder = sort;
        t.createdAt = t.updatedAt = ZarnDateTime::utc(2026, 2, 1);
        return t;
    };
    ProjectScheduleRepository schedule(service());
    // Order is by sortOrder, then code: first has 1, second and long share 2, and A comes before
    // B.
    schedule.saveTask(task("long", "B", 2, QDate(2026, 3, 1), QDate(2026, 3, 10), false));
    schedule.saveTask(task("second", "A", 2, QDate(2026, 3, 5), QDate(2026, 3, 5), false));
    schedule.saveTask(task("first", "Z", 1, QDate(2026, 3, 4), QDate(2026, 3, 6), false));
    schedule.saveTask(task("milestone", "M", 0, QDate(2026, 3, 5), QDate(2026, 3, 5), true));
    schedule.saveTask(task("ended", "E", 0, QDate(2026, 3, 1), QDate(2026, 3, 4), false));

    ProjectIssueRepository issues(service());
    const auto create = [&](ProjectIssueKind kind, const QString& title, const ZarnDateTime& at,
                            const ordered_json& payload = ordered_json::object()) {
        // Holds the clock at the given time until the lambda returns, so each issue gets its own
        // creation time.
        const ZarnClock::Override clock(at);
        return issues.create({.projectId = "p1", .kind = kind, .title = title, .payload = payload});
    };
    create(ProjectIssueKind::defect, "discovered", ZarnDateTime::utc(2026, 3, 7, 10), {{"discoveredAt", "05.03.2026"}});
    // 23:30 UTC on 4 March is already 5 March in Berlin.
    create(ProjectIssueKind::defect, "late evening", ZarnDateTime::utc(2026, 3, 4, 23, 30));
    create(ProjectIssueKind::task, "task", ZarnDateTime::utc(2026, 3, 5, 9));
    create(ProjectIssueKind::rfi, "question", ZarnDateTime::utc(2026, 3, 5, 9));
    create(ProjectIssueKind::defect, "before", ZarnDateTime::utc(2026, 3, 4, 22, 30));
    create(ProjectIssueKind::defect, "found later", ZarnDateTime::utc(2026, 3, 5, 9), {{"discoveredAt", "2026-03-06"}});

    const QList<DailyReportDay> days = loader.loadReports("p1", {report(5)});
    ASSERT_EQ(days.size(), 1);
    QStringList taskIds;
    for (const ScheduleTask& t : days[0].tasks)
        taskIds.append(t.id);
    EXPECT_EQ(taskIds, (QStringList{"first", "second", "long"}));
    // Defects and tasks are numbered apart, so discovered and task both hold 1 and late evening
    // holds 2. Sorting by number puts the task between the two defects.
    QStringList titles;
    for (const ProjectIssue& issue : days[0].issues)
        titles.append(issue.title);
    // By number: the two defects first (numbers 1, 2), then the task (its own number 1).
    EXPECT_EQ(titles, (QStringList{"discovered", "task", "late evening"}));
}

// Four of the eleven paths yield a photo, in the order of the report. A good file comes last to
// show that a refused one does not stop the rest.
TEST_F(DailyReportPdfLoaderTest, TakesPhotosAsReadOrShrunkAndLeavesOutWhatCannotBeShown)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("photos"));
    const QByteArray bigJpeg = encoded(noise(4000, 3000), "JPEG", 40);
    const QByteArray tallPng = encoded(noise(1000, 3000).copy(0, 0, 1000, 3000), "PNG");
    const QByteArray smallJpeg = encoded(noise(560, 420), "JPEG", 100);
    ASSERT_GT(bigJpeg.size(), 900000);
    ASSERT_GT(tallPng.size(), 900000);
    ASSERT_GT(smallJpeg.size(), 400000);
    ASSERT_LE(smallJpeg.size(), 900000);
    const QByteArray bomb = decompressionBomb();
    // The added bytes leave the header as it is, so the same size claim is also tested above the
    // shrinking limit.
    QByteArray bigBomb = bomb;
    bigBomb.append(QByteArray(1000000, '\0'));

    // The HEIC and PDF names carry good JPEG bytes, so it is the name that rules them out. Broken
    // files come small and large, because small ones are not shrunk and must be caught all the
    // same.
    const QStringList paths{
        writeFile(dir + "/baustelle.jpg", bigJpeg),
        writeFile(dir + "/fassade.png", tallPng),
        writeFile(dir + "/detail.JPG", smallJpeg),
        writeFile(dir + "/iphone.HEIC", smallJpeg),
        writeFile(dir + "/plan.pdf", smallJpeg),
        dir + "/fehlt.jpg",
        writeFile(dir + "/kaputt.jpg", QByteArray(5000, 'x')),
        writeFile(dir + "/kaputt_gross.jpeg", QByteArray(1000000, 'x')),
        writeFile(dir + "/bombe.png", bomb),
        writeFile(dir + "/bombe_gross.png", bigBomb),
        writeFile(dir + "/ende.jpeg", smallJpeg),
    };
    const QList<DailyReportDay> days = loader.loadReports("p1", {report(5, paths)});
    ASSERT_EQ(days.size(), 1);
    const QList<DailyReportPhoto>& photos = days[0].photos;
    ASSERT_EQ(photos.size(), 4);

    QByteArray format;
    EXPECT_EQ(photos[0].name, "baustelle.jpg");
    EXPECT_EQ(sizeOf(photos[0].bytes, &format), QSize(1600, 1200));
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(photos[1].name, "fassade.png");
    // The longer side goes from 3000 to 1600, and 1000 × 1600 / 3000 = 533.3 gives 533.
    EXPECT_EQ(sizeOf(photos[1].bytes, &format), QSize(533, 1600));
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(photos[2].name, "detail.JPG");
    EXPECT_EQ(photos[2].bytes, smallJpeg);
    EXPECT_EQ(photos[3].name, "ende.jpeg");
}

// The longer side is capped at 1600 with the proportions kept. Smaller images are not enlarged but
// still turn from PNG into JPEG; bytes that cannot be decoded come back unchanged.
TEST(DailyReportShrinkPhoto, ScalesTheLongerSideAndKeepsWhatItCannotRead)
{
    struct Case {
        QSize in;
        QSize out;
    };
    for (const Case& c :
         {Case{{4000, 3000}, {1600, 1200}}, Case{{1000, 3000}, {533, 1600}}, Case{{1600, 1600}, {1600, 1600}},
          Case{{1700, 1700}, {1600, 1600}}, Case{{1200, 800}, {1200, 800}}}) {
        const QByteArray shrunk = shrinkPhoto(encoded(noise(c.in.width(), c.in.height()), "PNG"));
        QByteArray format;
        EXPECT_EQ(sizeOf(shrunk, &format), c.out) << c.in.width() << "x" << c.in.height();
        EXPECT_EQ(format, "jpeg");
    }
    const QByteArray broken(2000000, 'x');
    EXPECT_EQ(shrinkPhoto(broken), broken);
    EXPECT_EQ(shrinkPhoto(decompressionBomb()), decompressionBomb());
}

// Photo paths with folders of either kind give the last part as the name.
TEST_F(DailyReportPdfLoaderTest, NamesAPhotoByTheLastPartOfItsPath)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("names"));
    // On Unix the backslash is an ordinary character, so this is one file name there, and the
    // loader must still cut it at the backslashes.
    const QString path = writeFile(dir + "/a\\b\\innen.png", encoded(noise(20, 20), "PNG"));
    const QList<DailyReportDay> days = loader.loadReports("p1", {report(6, {path})});
    ASSERT_EQ(days.value(0).photos.size(), 1);
    EXPECT_EQ(days[0].photos[0].name, "innen.png");
}

// File size, not pixel count, decides about shrinking: the same 8000 × 6000 pixels are passed on
// as read in the small file and come out as 1600 × 1200 from the large one.
TEST_F(DailyReportPdfLoaderTest, KeepsCameraPhotosOfAnySizeAndSkipsPipesNamingWhatItLeavesOut)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("camera"));
    // 8000 × 6000 pixels, once below the size up to which photos go in as read and once above.
    const QByteArray flat = ZarnPhotoFixture::flatJpeg(8000, 6000);
    const QByteArray camera = ZarnPhotoFixture::flatJpeg(8000, 6000, 1000000);
    ASSERT_LE(flat.size(), 900000);
    ASSERT_GT(camera.size(), 900000);
    QStringList paths{writeFile(dir + "/flach.jpg", flat), writeFile(dir + "/kamera.jpg", camera), dir + "/fehlt.jpg"};
#if defined(Q_OS_UNIX)
    // A pipe opens only once a writer comes, and then never ends.
    const QString pipe = dir + "/leitung.jpg";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    paths.append(pipe);
#endif
    // The log must be in place before loading, since the names of the photos left out are read
    // from it at the end.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    const DailyReport day = report(5, paths);
    // Loading runs on its own thread, so a blocked read shows up as a failure after 30 seconds.
    auto loading = std::async(std::launch::async, [&] { return loader.loadReports("p1", {day}); });
#if defined(Q_OS_UNIX)
    if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // With O_NONBLOCK the open below fails at once if no reader holds the pipe, where a plain
        // open would wait.
        ADD_FAILURE() << "the loader waits on the pipe";
        // Let it go: a writer that closes at once ends the read.
        ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
    }
#endif
    const QList<DailyReportDay> days = loading.get();
    ASSERT_EQ(days.size(), 1);
    const QList<DailyReportPhoto>& photos = days[0].photos;
    ASSERT_EQ(photos.size(), 2);
    EXPECT_EQ(photos[0].name, "flach.jpg");
    EXPECT_EQ(photos[0].bytes, flat);
    QByteArray format;
    EXPECT_EQ(photos[1].name, "kamera.jpg");
    EXPECT_EQ(sizeOf(photos[1].bytes, &format), QSize(1600, 1200));
    EXPECT_EQ(format, "jpeg");

    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
#if defined(Q_OS_UNIX)
    EXPECT_TRUE(
        log.contains(QStringLiteral("Bautagesbericht vom 05.03.2026: 2 Fotos ausgelassen: fehlt.jpg, leitung.jpg")))
        << log.toStdString();
#else
    EXPECT_TRUE(log.contains(QStringLiteral("Bautagesbericht vom 05.03.2026: 1 Foto ausgelassen: fehlt.jpg")))
        << log.toStdString();
#endif
}

} // namespace
