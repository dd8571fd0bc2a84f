/*
 * Drives the update banner through its whole course against a local HTTP server: the delayed check
 * of a version manifest, the offer, the dialog, the preparation, the download and the final
 * message. Each fixture owns its server and banner and collects the banner's messages, so tests
 * can wait for one to appear and then compare the state. Replies are routed before the banner is
 * made, because its first check follows shortly afterwards. The work is asynchronous, so steps are
 * awaited with waitFor instead of being read at once.
 */
#include "core/update/update_banner.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/update/app_update_installer_io.h"
#include "core/update/loopback_http.h"
#include "core/update/update_test_util.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace UpdateTestUtil;

namespace {

// The notes go into the JSON unquoted, so they must be a complete JSON array. The second arg()
// call fills %2 and %3 in one pass, so a percent sign in the hash could not be taken for a marker.
// The url is relative: setup.exe is fetched from the manifest's own folder, where the tests route
// it.
QByteArray manifest(qint64 build, const QString& sha, const QString& notes = "[\"Schneller\"]")
{
    return QStringLiteral(R"({"version":"22.3.0","build":%1,"url":"setup.exe","sha256":"%2","notes":%3})")
        .arg(build)
        .arg(sha, notes)
        .toUtf8();
}

const QByteArray manifestPath = "/download/windows/version.json";

// A banner against the loopback server, with short delays.
struct Fixture {
    LoopbackHttp server;
    QStringList messages;
    int prepared = 0;
    // Declared last and so destroyed first: its callbacks capture the fixture and use the server,
    // the messages and the counter, which must still exist while the banner does.
    std::unique_ptr<UpdateBanner> banner;

    void make(UpdateBanner::Options options = {}, bool serverFromSetting = false)
    {
        // Tests whether a function was set, not what it returns, so a test can pass one that
        // yields an empty address. With serverFromSetting the option stays unset and the banner
        // has to find the address itself.
        if (!options.server && !serverFromSetting)
            options.server = [this] { return server.base(); };
        // The defaults serve as the mark for "not set by the test": 8000 becomes 50 ms, while a
        // chosen 300 is kept. The default period likewise becomes 100 seconds, long enough that no
        // second check disturbs a test.
        options.initialDelay = options.initialDelay == 8000 ? 50 : options.initialDelay;
        if (options.period == 10800 * 1000)
            options.period = 100000;
        banner = std::make_unique<UpdateBanner>(std::move(options));
        // Connected before events run again, so no message is missed; the connection ends with the
        // banner.
        QObject::connect(banner.get(), &UpdateBanner::snackMessage, [this](const QString& m) { messages << m; });
        banner->resize(800, 60);
        banner->show();
    }
    // Options whose preparation succeeds at once and is counted. The callback holds a pointer to
    // this fixture, so they belong to a banner of the same fixture.
    UpdateBanner::Options counting()
    {
        UpdateBanner::Options options;
        options.beforeUpdate = [this](UpdateBanner::Done done) {
            ++prepared;
            done(nullptr);
        };
        return options;
    }
    QWidget* bar() const { return banner->findChild<QWidget*>("update.banner"); }
    // A hidden bar must also give up its space, so visibility and a height above zero are required
    // together.
    bool barShown() const { return bar()->isVisible() && banner->sizeHint().height() > 0; }
    QString text() const
    {
        // Visible, non-empty labels joined by "|", so a second label that should not be there
        // makes a comparison fail.
        QStringList texts;
        for (auto* label : bar()->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        return texts.join('|');
    }
    QDialog* dialog() const { return banner->findChild<QDialog*>(); }
    // The confirming button is found by its object name, others by their caption. A failed ASSERT
    // leaves only this helper, not the calling test, which then goes on to its next wait.
    void clickNowAndAnswer(const char* button)
    {
        banner->findChild<QPushButton*>("update.now")->click();
        ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->isVisible(); }));
        QPushButton* target = nullptr;
        for (auto* b : dialog()->findChildren<QPushButton*>())
            if (QString(button) == "update.confirm" ? b->objectName() == "update.confirm" : b->text() == button)
                target = b;
        ASSERT_TRUE(target);
        target->click();
    }
};

} // namespace

TEST(UpdateBannerTest, OffersANewerBuildAfterTheFirstDelay)
{
    Fixture f;
    f.server.route(manifestPath, 200, manifest(220201, "ab"));
    UpdateBanner::Options options;
    options.initialDelay = 300;
    f.make(options);
    EXPECT_EQ(f.banner->sizeHint().height(), 0);
    // Waits at most 200 ms of the 300 ms delay. The result is ignored because running out of time
    // is the expected outcome; the count is checked on the next line.
    waitFor([&] { return f.server.count(manifestPath) > 0; }, 200);
    EXPECT_EQ(f.server.count(manifestPath), 0) << "checked before the first delay";
    ASSERT_TRUE(waitFor([&] { return f.barShown(); }));
    EXPECT_EQ(f.text(), "Neue Version V22.3.0 verfügbar.");
    EXPECT_TRUE(f.banner->findChild<QPushButton*>("update.later")->isVisible());
    EXPECT_TRUE(f.banner->findChild<QPushButton*>("update.now")->isVisible());
}

TEST(UpdateBannerTest, SameBuildOrBlankServerShowsNothing)
{
    Fixture f;
    f.server.route(manifestPath, 200, manifest(220200, "ab"));
    f.make();
    ASSERT_TRUE(waitFor([&] { return f.server.count(manifestPath) > 0; }));
    // The server counts a request before the banner has dealt with the reply. This condition never
    // holds, so the wait uses its full 100 ms and gives a wrong bar time to appear.
    waitFor([] { return false; }, 100);
    EXPECT_FALSE(f.barShown());
    EXPECT_EQ(f.banner->sizeHint().height(), 0);

    Fixture blank;
    UpdateBanner::Options options;
    options.server = [] { return QString(); };
    blank.make(options);
    // 150 ms is well past the shortened first delay of 50 ms, so a check would have reached the
    // server by now.
    waitFor([] { return false; }, 150);
    EXPECT_EQ(blank.server.requests().size(), 0);
    // make() recognises untouched options by these two numbers. If a default changes, it has to
    // change there as well, or the tests would wait for the real delay.
    EXPECT_EQ(UpdateBanner::Options{}.initialDelay, 8000);
    EXPECT_EQ(UpdateBanner::Options{}.period, 10800 * 1000);
}

TEST(UpdateBannerTest, LaterHidesUntilADifferentBuildIsOffered)
{
    Fixture f;
    LoopbackHttp::Response same;
    same.body = manifest(220201, "ab");
    // Replies routed for one path are served in turn: three times the build that gets dismissed,
    // then a newer one.
    f.server.route(manifestPath, same);
    f.server.route(manifestPath, same);
    f.server.route(manifestPath, same);
    f.server.route(manifestPath, 200, manifest(220202, "cd"));
    UpdateBanner::Options options;
    options.period = 150;
    f.make(options);
    ASSERT_TRUE(waitFor([&] { return f.barShown(); }));
    f.banner->findChild<QPushButton*>("update.later")->click();
    EXPECT_FALSE(f.barShown());
    // The third request is still answered with the dismissed build 220201, so the bar must stay
    // hidden through repeated checks; only the fourth reply brings it back.
    ASSERT_TRUE(waitFor([&] { return f.server.count(manifestPath) >= 3; }));
    EXPECT_FALSE(f.barShown());
    ASSERT_TRUE(waitFor([&] { return f.barShown(); }));
    EXPECT_EQ(f.banner->offered()->build, 220202);
}

TEST(UpdateBannerTest, DialogShowsEightNotesWithoutMarkers)
{
    Fixture f;
    // Nine notes, one more than the dialog shows, the first of them with bold markers.
    f.server.route(manifestPath, 200, manifest(220201, "ab", R"(["**Eins**","2","3","4","5","6","7","8","Neun"])"));
    f.make(f.counting());
    ASSERT_TRUE(waitFor([&] { return f.barShown(); }));
    f.banner->findChild<QPushButton*>("update.now")->click();
    ASSERT_TRUE(waitFor([&] { return f.dialog() && f.dialog()->isVisible(); }));
    EXPECT_EQ(f.dialog()->windowTitle(), "Auf V22.3.0 aktualisieren?");
    QStringList texts;
    for (auto* label : f.dialog()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts.value(0), "Neu in dieser Version:");
    EXPECT_EQ(texts.value(1), "• Eins");
    EXPECT_EQ(texts.value(8), "• 8");
    // One heading, eight notes and the closing text make ten labels, so "Neun" has been dropped.
    EXPECT_EQ(texts.size(), 10);
    EXPECT_TRUE(texts.last().startsWith("Deine Daten werden vorher gesichert."));
    for (auto* b : f.dialog()->findChildren<QPushButton*>())
        if (b->text() == "Später")
            b->click();
    // Leaves time for an update started by mistake to reach the preparation before the counter is
    // read.
    waitFor([] { return false; }, 50);
    EXPECT_EQ(f.prepared, 0);
    EXPECT_FALSE(f.banner->running());
}

TEST(UpdateBannerTest, ConfirmedUpdateBacksUpDownloadsAndWritesTheSetup)
{
    TempFolder temp;
    // The default preparation backs up the real database, so a fresh one is set up and opened
    // before the banner exists.
    ZarnTestDatabase::fresh();
    ZarnDatabase::instance().database();

    Fixture f;
    const QByteArray setup(300000, 's');
    // The manifest carries the hash of the very bytes served below, so the downloaded file passes
    // the check.
    f.server.route(manifestPath, 200, manifest(220201, hex(setup)));
    f.server.route("/download/windows/setup.exe", 200, setup);
    // The server comes from the app setting; the preparation is the default database backup.
    WorkspaceRepository(ZarnDatabase::instance()).writeAppSetting("update.server", f.server.base());
    f.make({}, true);
    ASSERT_TRUE(waitFor([&] { return f.barShown(); }));
    f.clickNowAndAnswer("update.confirm");
    ASSERT_TRUE(waitFor([&] { return !f.messages.isEmpty(); }));
#ifndef Q_OS_WIN
    EXPECT_EQ(f.messages.value(0), "Update nicht möglich: Updates werden auf diesem System über die Paketverwaltung "
                                   "installiert.");
#endif
    QFile written(temp.path() + "/ZARNOVA_Update/ZARNOVA_Setup_22.3.0.exe");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Hashes are compared instead of contents, which keeps a failure message from printing 300000
    // bytes.
    EXPECT_EQ(hex(written.readAll()), hex(setup));
    const QStringList backups =
        QDir(ZarnDatabase::instance().backupDirectory()).entryList({"*_before_update.sqlite.bak"}, QDir::Files);
    EXPECT_EQ(backups.size(), 1)
        << QDir(ZarnDatabase::instance().backupDirectory()).entryList().join(',').toStdString();
    // The offer stays: the bar with its buttons is back.
    EXPECT_FALSE(f.banner->running());
    EXPECT_TRUE(f.banner->findChild<QPushButton*>("update.now")->isVisible());
    // Background work must be finished before the database is reset, as it may still be using it.
    ZarnAsync::waitForIdle();
    ZarnDatabase::instance().resetForTests();
}

TEST(UpdateBannerTest, FailuresEndInTheSnackBar)
{
    struct Case {
        const char* name;
        LoopbackHttp::Response setup;
        bool prepareFails;
        QString message;
    };
    LoopbackHttp::Response damaged;
    // Does not match the hash of "good" in the manifest, so the download completes and the
    // checksum rejects it.
    damaged.body = "damaged";
    LoopbackHttp::Response stalled;
    stalled.body = QByteArray(1000, 'x');
    // Sends 10 of 1000 bytes and then nothing more, so only the stall limit, cut to 300 ms below,
    // ends the download.
    stalled.stallAfter = 10;
    const Case cases[] = {
        {"checksum", damaged, false,
         "Update nicht möglich: Die heruntergeladene Datei ist beschädigt. Bitte später noch einmal versuchen."},
        {"stall", stalled, false,
         "Update nicht möglich: Der Download ist abgebrochen. Bitte später noch einmal versuchen."},
        {"prepare", damaged, true, "Update nicht möglich: Sicherung fehlgeschlagen."},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with no messages and no counted requests, so one case
        // can't satisfy the wait of the next.
        Fixture f;
        f.server.route(manifestPath, 200, manifest(220201, hex("good")));
        f.server.route("/download/windows/setup.exe", c.setup);
        UpdateBanner::Options options;
        options.limits.downloadStallMs = 300;
        options.beforeUpdate = [&c](UpdateBanner::Done done) {
            // A null pointer reports success, an exception stops the update, and its text ends up
            // behind the common prefix of the message.
            done(c.prepareFails ? std::make_exception_ptr(ZarnError("Sicherung fehlgeschlagen.")) : nullptr);
        };
        f.make(options);
        ASSERT_TRUE(waitFor([&] { return f.barShown(); })) << c.name;
        f.clickNowAndAnswer("update.confirm");
        ASSERT_TRUE(waitFor([&] { return !f.messages.isEmpty(); })) << c.name;
        // Comparing the whole list also rules out a second message for the same failure.
        EXPECT_EQ(f.messages, QStringList{c.message}) << c.name;
        EXPECT_FALSE(f.banner->running()) << c.name;
        EXPECT_TRUE(f.barShown()) << c.name;
        if (c.prepareFails) {
            // The preparation comes before the download: when it fails, the setup must not even be
            // requested.
            EXPECT_EQ(f.server.count("/download/windows/setup.exe"), 0);
        }
    }
}
