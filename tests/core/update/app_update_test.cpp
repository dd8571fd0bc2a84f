/*
 * Tests the program's update path from the manifest to the started setup: reading version.json,
 * deciding whether a build is offered, downloading with a checksum test, and handing the file to
 * the installer. The network tests run against a local HTTP server whose replies are set up per
 * path, and several replies for one path are served in the order they were added. The checker
 * reports through callbacks, which runCheck and runDownload wait for and turn into plain results.
 * Failed checks show up in the debug log alone, while failed downloads and launches carry a German
 * message.
 */
#include "core/update/app_update.h"
#include "core/update/app_update_installer_io.h"
#include "core/update/loopback_http.h"
#include "core/update/update_test_util.h"
#include "core/util/zarn_clock.h"

#include "support/debug_lines.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace UpdateTestUtil;

namespace {

ordered_json json(const char* text)
{
    return ordered_json::parse(text);
}

// The address and the checksum go in through one two-argument arg() call, so a percent sequence
// inside the address is not taken for the next placeholder. Nothing is escaped: the values must
// not contain quotes or backslashes.
QByteArray manifest(qint64 build, const QString& url, const QString& sha, const QString& version = "22.3.0")
{
    return QStringLiteral(R"({"version":"%1","build":%2,"url":"%3","sha256":"%4","notes":["Neu"]})")
        .arg(version)
        .arg(build)
        .arg(url, sha)
        .toUtf8();
}

// An empty `info` can mean "no update" or "no answer yet"; `done` tells the two apart after a wait
// that ran out.
struct CheckResult {
    bool done = false;
    std::optional<UpdateInfo> info;
};

// Starts the check and waits until the callback has set `done`, at most `ms` milliseconds.
CheckResult runCheck(AppUpdateChecker& checker, int ms = 5000)
{
    CheckResult result;
    checker.check([&](std::optional<UpdateInfo> info) {
        result.info = std::move(info);
        result.done = true;
    });
    waitFor([&] { return result.done; }, ms);
    return result;
}

// `progress` keeps every report in order, and an empty entry stands for a report without a known
// total. `error` stays empty on success.
struct DownloadResult {
    bool done = false;
    QByteArray bytes;
    QString error;
    QList<std::optional<double>> progress;
};

// Collects the progress reports and the final callback of one download. Bytes and error arrive
// together in that callback, so both are in place once `done` is set.
DownloadResult runDownload(AppUpdateChecker& checker, const UpdateInfo& info, int ms = 5000)
{
    DownloadResult result;
    checker.download(
        info, [&](std::optional<double> p) { result.progress.append(p); },
        [&](QByteArray bytes, std::exception_ptr error) {
            result.bytes = std::move(bytes);
            if (error) {
                // An exception_ptr reveals its type just by being thrown again. The specific type
                // is caught first to get its message; anything else is marked with "other: " so
                // that it can never pass for one of the expected German texts.
                try {
                    std::rethrow_exception(error);
                } catch (const AppUpdateException& e) {
                    result.error = e.message();
                } catch (const std::exception& e) {
                    result.error = QStringLiteral("other: ") + QString::fromUtf8(e.what());
                }
            }
            result.done = true;
        });
    waitFor([&] { return result.done; }, ms);
    return result;
}

// Base address for relative setup paths: "setup/x.exe" resolves to a folder beside version.json,
// not below the server's root.
const QUrl manifestUrl(QStringLiteral("https://updates.example/download/windows/version.json"));

} // namespace

// The first manifest shows the clean-up: notes are trimmed, blank or non-text notes are dropped,
// the checksum is lowercased and unknown fields are ignored. The second one shows the fallbacks:
// build_number in place of build, a number given as text, and an absolute address that stays as it
// is.
TEST(UpdateInfoTest, ReadsTheManifestFields)
{
    auto info = UpdateInfo::fromJson(json(R"({"version":"22.3.0","build":220300,"url":"setup/ZARNOVA_Setup.exe",
        "notes":["  Neu  ", "", 5, "**Fett** besser"],"sha256":"ABCDEF","size":1234,"extra":true})"),
                                     manifestUrl);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "22.3.0");
    EXPECT_EQ(info->label(), "V22.3.0");
    EXPECT_EQ(info->build, 220300);
    EXPECT_EQ(info->url->toString(), "https://updates.example/download/windows/setup/ZARNOVA_Setup.exe");
    EXPECT_EQ(info->notes, (QStringList{"Neu", "**Fett** besser"}));
    EXPECT_EQ(*info->sha256, "abcdef");
    EXPECT_EQ(*info->size, 1234);

    auto other = UpdateInfo::fromJson(json(R"({"version":"1","build_number":"7","notes":"x","size":1.5,
        "url":"https://cdn.example/a.exe"})"),
                                      manifestUrl);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->build, 7);
    // Notes that are not a list and a size that is not a whole number are ignored without
    // rejecting the manifest, since neither is needed to recognise a version.
    EXPECT_TRUE(other->notes.isEmpty());
    EXPECT_FALSE(other->size);
    EXPECT_FALSE(other->sha256);
    EXPECT_EQ(other->url->toString(), "https://cdn.example/a.exe");
}

// An empty `build` in a case means that the whole manifest is refused. Whole numbers count even as
// text or as 220300.0, while fractions and booleans do not. A null build falls through to
// build_number, and the version must be text that is not empty.
TEST(UpdateInfoTest, BuildAndVersionDecideValidity)
{
    struct Case {
        const char* text;
        std::optional<qint64> build;
    } cases[] = {
        {R"({"version":"a","build":220300})", 220300},
        {R"({"version":"a","build":"220300"})", 220300},
        {R"({"version":"a","build":220300.0})", 220300},
        {R"({"version":"a","build":220300.5})", std::nullopt},
        {R"({"version":"a","build":"220300.5"})", std::nullopt},
        {R"({"version":"a","build":true})", std::nullopt},
        {R"({"version":"a"})", std::nullopt},
        {R"({"version":"a","build":null,"build_number":5})", 5},
        {R"({"version":"","build":1})", std::nullopt},
        {R"({"version":3,"build":1})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto& c : cases) {
        auto info = UpdateInfo::fromJson(json(c.text), manifestUrl);
        EXPECT_EQ(info.has_value(), c.build.has_value()) << c.text;
        if (info && c.build) {
            EXPECT_EQ(info->build, *c.build) << c.text;
        }
    }
}

// Being offered takes a newer build, an address and a checksum. The first three bodies enclose the
// limit: 220201 is offered, 220200 and 220100 are not, so these numbers have to move together with
// the program's own build. Another host is accepted over https but not over http.
TEST(AppUpdateCheckTest, OffersOnlyNewerInstallableBuilds)
{
    LoopbackHttp server;
    struct Case {
        QByteArray body;
        bool offered;
    } cases[] = {
        {manifest(220201, "setup.exe", "ab"), true},
        {manifest(220200, "setup.exe", "ab"), false},
        {manifest(220100, "setup.exe", "ab"), false},
        {R"({"version":"22.3.0","build":220300,"url":"setup.exe"})", false},
        {R"({"version":"22.3.0","build":220300,"sha256":"ab"})", false},
        {manifest(220300, "https://cdn.example/s.exe", "ab"), true},
        {manifest(220300, "http://cdn.example/s.exe", "ab"), false},
    };
    // Queues one reply per case for the same path. The second loop has to go through the cases in
    // the same order, because a reply is matched to its case by position alone.
    for (const auto& c : cases)
        server.route("/download/windows/version.json", 200, c.body);
    // The base address ends in a slash here, and the request path checked below shows that it does
    // not lead to a double slash.
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base() + "/"));
    // The clock counts in microseconds. The extra 456 must vanish when the value is cut to
    // milliseconds, which leaves the 1700000000123 expected in the query.
    const ZarnClock::Override fixed([] { return qint64(1700000000123) * 1000 + 456; });
    for (const auto& c : cases) {
        auto result = runCheck(checker);
        ASSERT_TRUE(result.done);
        EXPECT_EQ(result.info.has_value(), c.offered) << c.body.constData();
    }
    const auto& request = server.requests().first();
    EXPECT_EQ(request.path, "/download/windows/version.json");
    // The changing parameter makes every address new to a cache, and the header asks caches on the
    // way to check with the server, so an old manifest does not hide an update.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("t"), "1700000000123");
    EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
}

// The four replies fail at different stages: the HTTP status, a manifest without a build, broken
// JSON and text that is not valid UTF-8. In each case the caller gets no update, and the reason
// goes to the log.
TEST(AppUpdateCheckTest, FailuresAreLoggedAndGiveNothing)
{
    LoopbackHttp server;
    const QByteArray path = "/download/windows/version.json";
    server.route(path, 404, "missing");
    server.route(path, 200, "{\"version\":\"1\"}");
    server.route(path, 200, "{not json");
    server.route(path, 200, "{\"version\":\"\xff\xfe\",\"build\":1}");
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base()));
    const QString address = server.base() + "/download/windows/version.json";

    DebugLines log;
    EXPECT_FALSE(runCheck(checker).info);
    EXPECT_TRUE(log.contains("Update-Prüfung: HTTP 404 für " + address)) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(runCheck(checker).info);
    EXPECT_TRUE(log.contains("Update-Prüfung: version.json ungültig"));
    EXPECT_FALSE(runCheck(checker).info);
    EXPECT_TRUE(log.contains("Update-Prüfung fehlgeschlagen: "));
    // The previous failure logged the same prefix, so a search would find that older line. The
    // count shows that this check added a line of its own.
    const int before = log.lines().size();
    EXPECT_FALSE(runCheck(checker).info);
    EXPECT_GT(log.lines().size(), before);
    EXPECT_TRUE(log.lines().last().startsWith("Update-Prüfung fehlgeschlagen: "));

    // Nobody listening.
    QUrl closed(server.base() + "/download/windows/version.json");
    server.close();
    // The address was put together while the server was still open. With the server closed, the
    // connection itself fails, which must end like any other failed check.
    AppUpdateChecker refused(closed);
    EXPECT_FALSE(runCheck(refused).info);
    EXPECT_TRUE(log.lines().last().startsWith("Update-Prüfung fehlgeschlagen: "));
}

TEST(AppUpdateCheckTest, TimeLimitCoversTheBody)
{
    // The body trickles in, so the connection is never idle, yet the whole request is too slow.
    LoopbackHttp server;
    LoopbackHttp::Response slow;
    slow.body = manifest(220300, "setup.exe", "ab");
    slow.trickleMs = 20;
    server.route("/download/windows/version.json", slow);
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base()));
    // The first value limits the whole check, the second the idle time of a download, both in
    // milliseconds. With 60000 for idling, just the 300 for the whole request can end this check.
    checker.setLimits({300, 60000});

    DebugLines log;
    QElapsedTimer timer;
    timer.start();
    auto result = runCheck(checker, 4000);
    ASSERT_TRUE(result.done);
    // Well above the 300 ms limit to allow for a slow machine, yet below the 4000 ms that runCheck
    // would wait.
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_FALSE(result.info);
    EXPECT_TRUE(log.contains("Update-Prüfung fehlgeschlagen: Zeitüberschreitung"));
}

// A blank server setting gives an empty address instead of a path without a host. A plain http
// server is refused with a log line; the local test server is reached over http in the other
// tests, so this rule does not apply to it.
TEST(AppUpdateCheckTest, BlankOrPlainServerIsNotAsked)
{
    EXPECT_TRUE(AppUpdateChecker::windowsSource("  ").isEmpty());
    EXPECT_EQ(AppUpdateChecker::windowsSource("https://dl.example/").toString(),
              "https://dl.example/download/windows/version.json");
    AppUpdateChecker plain(AppUpdateChecker::windowsSource("http://dl.example"));
    DebugLines log;
    EXPECT_FALSE(runCheck(plain).info);
    EXPECT_TRUE(log.contains("keine https-Adresse"));
}

// A download whose checksum fits returns its bytes and ends at progress 1.0. How progress is
// computed depends on the known total: the length given by the server, else the size from the
// manifest, else none.
TEST(AppUpdateDownloadTest, VerifiedDownloadReportsProgress)
{
    LoopbackHttp server;
    const QByteArray setup(100000, 'x');
    server.route("/setup.exe", 200, setup);
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base()));
    UpdateInfo info;
    info.version = "22.3.0";
    info.build = 220300;
    info.url = server.url("/setup.exe");
    info.sha256 = hex(setup);

    auto result = runDownload(checker, info);
    ASSERT_TRUE(result.done);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.bytes, setup);
    ASSERT_FALSE(result.progress.isEmpty());
    // The fallback of -1 turns a missing value into a plain mismatch; reading an empty optional
    // directly would be undefined.
    EXPECT_DOUBLE_EQ(result.progress.last().value_or(-1), 1.0);

    // Without a length and without a size the bar stays indeterminate.
    LoopbackHttp::Response unsized;
    unsized.body = setup;
    unsized.contentLength = false;
    server.route("/unsized.exe", unsized);
    info.url = server.url("/unsized.exe");
    auto indeterminate = runDownload(checker, info);
    EXPECT_EQ(indeterminate.bytes, setup);
    ASSERT_FALSE(indeterminate.progress.isEmpty());
    for (const auto& p : indeterminate.progress)
        EXPECT_FALSE(p.has_value());
    // The manifest's size stands in for the missing length.
    info.size = setup.size() * 2;
    // The size was set to twice the real length, so 100000 of 200000 bytes end at 0.5. This shows
    // that the total really came from the manifest.
    auto sized = runDownload(checker, info);
    EXPECT_NEAR(sized.progress.last().value_or(-1), 0.5, 1e-9);
}

TEST(AppUpdateDownloadTest, ErrorsCarryTheGermanTexts)
{
    LoopbackHttp server;
    server.route("/gone.exe", 404, "nope");
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base()));
    UpdateInfo info;
    info.version = "22.3.0";
    info.build = 220300;
    // The address has not been set yet, so this message concerns the missing setup and not a
    // failed request.
    EXPECT_EQ(runDownload(checker, info).error, "Für diese Version gibt es kein Installationsprogramm.");
    info.url = server.url("/gone.exe");
    EXPECT_EQ(runDownload(checker, info).error, "Download fehlgeschlagen (HTTP 404).");
}

// A wrong checksum may mean that the server was updated between check and download. The manifest
// is therefore read once more, and the download is repeated just if it now names another checksum.
TEST(AppUpdateDownloadTest, ChecksumMismatchIsRetriedOnlyWithANewChecksum)
{
    LoopbackHttp server;
    const QByteArray good("the real setup");
    const QByteArray bad("a damaged setup");
    server.route("/setup.exe", 200, bad);
    server.route("/setup2.exe", 200, good);
    const QByteArray manifestPath = "/download/windows/version.json";
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base()));
    UpdateInfo info;
    info.version = "22.3.0";
    info.build = 220300;
    info.url = server.url("/setup.exe");
    info.sha256 = hex(good);

    // The manifest still names the same checksum: refused after one re-read.
    server.route(manifestPath, 200, manifest(220300, "setup.exe", hex(good)));
    DebugLines log;
    auto refused = runDownload(checker, info);
    // No damaged bytes may reach the caller: the error comes with an empty array, and the single
    // read of the manifest shows that the retry does not loop.
    EXPECT_EQ(refused.error, "Die heruntergeladene Datei ist beschädigt. Bitte später noch einmal versuchen.");
    EXPECT_TRUE(refused.bytes.isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("Update: Prüfsumme passt nicht (%1 Byte), version.json wird neu gelesen").arg(bad.size())));
    EXPECT_EQ(server.count(manifestPath), 1);

    // A re-read manifest with a new checksum and file: that download counts, without another retry.
    LoopbackHttp fresh;
    fresh.route("/setup.exe", 200, bad);
    fresh.route("/setup2.exe", 200, good);
    // Relative to /download/windows/, the two steps up lead to /setup2.exe at the root, so the
    // repeated download must also use the new address, not the old one with a new checksum.
    fresh.route(manifestPath, 200, manifest(220300, "../../setup2.exe", hex(good)));
    AppUpdateChecker second(AppUpdateChecker::windowsSource(fresh.base()));
    info.url = fresh.url("/setup.exe");
    // Matches neither file, so the first download has to fail and cause the re-read. The result
    // then has to fit the checksum from the new manifest.
    info.sha256 = hex("stale");
    auto retried = runDownload(second, info);
    EXPECT_TRUE(retried.error.isEmpty()) << retried.error.toStdString();
    EXPECT_EQ(retried.bytes, good);

    // retry off: no re-read at all.
    const int reads = fresh.count(manifestPath);
    DownloadResult once;
    // The empty braces pass no progress callback, which the download has to cope with. The final
    // false switches the retry off, so the mismatch is reported at once and the manifest count
    // stays unchanged.
    second.download(
        info, {},
        [&](QByteArray, std::exception_ptr e) {
            once.done = true;
            once.error = e ? "x" : "";
        },
        false);
    waitFor([&] { return once.done; });
    EXPECT_EQ(once.error, "x");
    EXPECT_EQ(fresh.count(manifestPath), reads);
}

// The idle limit counts from the last data received, not from the start of the download. A
// transfer that falls silent is aborted, while a slow one that keeps sending completes.
TEST(AppUpdateDownloadTest, StalledDownloadIsAborted)
{
    LoopbackHttp server;
    LoopbackHttp::Response stalled;
    stalled.body = QByteArray(1000, 'x');
    stalled.stallAfter = 100;
    server.route("/setup.exe", stalled);
    AppUpdateChecker checker(AppUpdateChecker::windowsSource(server.base()));
    // 20000 ms for a check and 300 ms of silence in a download. The stalled reply stops after 100
    // of its 1000 bytes and runs into the second value.
    checker.setLimits({20000, 300});
    UpdateInfo info;
    info.version = "22.3.0";
    info.build = 220300;
    info.url = server.url("/setup.exe");
    info.sha256 = hex(stalled.body);

    // A slow but steady download is not a stall.
    LoopbackHttp::Response steady;
    steady.body = QByteArray(40, 'y');
    // Gaps of 20 ms stay far below the idle limit of 300 ms, however many of them the transfer
    // has.
    steady.trickleMs = 20;
    server.route("/steady.exe", steady);

    auto result = runDownload(checker, info, 4000);
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.error, "Der Download ist abgebrochen. Bitte später noch einmal versuchen.");

    info.url = server.url("/steady.exe");
    // The same info is used again, so the checksum has to change together with the address;
    // otherwise the download would fail as damaged.
    info.sha256 = hex(steady.body);
    auto ok = runDownload(checker, info, 4000);
    EXPECT_TRUE(ok.error.isEmpty()) << ok.error.toStdString();
    EXPECT_EQ(ok.bytes, steady.body);
}

namespace {

// Records what the installer asks for without starting a process or ending the test program. The
// -1 in `delay` and `code` means that exitAfter was not called, and `starts` decides whether the
// start is reported as successful.
class FakeLauncher : public InstallerLauncher {
public:
    // The parameters hide the fields of the same name, hence this-> on the left side.
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        this->program = program;
        this->arguments = arguments;
        return starts;
    }
    void exitAfter(int delayMs, int exitCode) override
    {
        delay = delayMs;
        code = exitCode;
    }
    bool starts = true;
    QString program;
    QStringList arguments;
    int delay = -1;
    int code = -1;
};

} // namespace

// The version comes from the manifest and becomes part of a file name. Slashes, backslashes, the
// other characters Windows forbids and control characters each turn into an underscore; in the
// second case "|?*" and \x01 give the four at the end.
TEST(AppUpdateInstallerTest, SetupFileNameReplacesForbiddenCharacters)
{
    EXPECT_EQ(AppUpdateInstaller::setupFileName("22.3.0"), "ZARNOVA_Setup_22.3.0.exe");
    EXPECT_EQ(AppUpdateInstaller::setupFileName("22/3\\0:b<e>t\"a|?*\x01"), "ZARNOVA_Setup_22_3_0_b_e_t_a____.exe");
    // The dots may stay because the slashes are replaced: ".._.._x" is one plain file name and no
    // longer a path out of the folder.
    EXPECT_EQ(AppUpdateInstaller::setupFileName("../../x"), "ZARNOVA_Setup_.._.._x.exe");
    // Has to exist before setupFolder() is called, whose result is expected below this folder.
    TempFolder temp;
    EXPECT_EQ(AppUpdateInstaller::setupFolder(), temp.path() + "/ZARNOVA_Update");
}

// The setup is started first, and the program's own exit is scheduled afterwards, 800 ms later
// with code 0. The four switches have to arrive in this order as separate arguments.
TEST(AppUpdateInstallerTest, LauncherGetsTheSilentSwitches)
{
    UpdateInfo info;
    info.version = "22.3.0";
    FakeLauncher launcher;
    DebugLines log;
    AppUpdateInstaller::launch(info, "C:/Temp/ZARNOVA_Update/ZARNOVA_Setup_22.3.0.exe", launcher);
    EXPECT_EQ(launcher.program, "C:/Temp/ZARNOVA_Update/ZARNOVA_Setup_22.3.0.exe");
    EXPECT_EQ(launcher.arguments, (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}));
    EXPECT_EQ(launcher.delay, 800);
    EXPECT_EQ(launcher.code, 0);
    EXPECT_TRUE(log.contains("Update V22.3.0: starte C:/Temp/ZARNOVA_Update/ZARNOVA_Setup_22.3.0.exe"));

    // A setup that does not start must not end the program.
    FakeLauncher broken;
    broken.starts = false;
    // The exception must be thrown before exitAfter is reached. The delay still being -1 shows
    // that the program would keep running when the setup did not start.
    EXPECT_THROW(AppUpdateInstaller::launch(info, "x.exe", broken), AppUpdateException);
    EXPECT_EQ(broken.delay, -1);
}

// The file is written before the platform makes a difference, so its content is checked on every
// system. On Windows it is then handed to the launcher; elsewhere install() throws and refers to
// the package manager.
TEST(AppUpdateInstallerTest, InstallWritesTheFileAndRefersToThePackageManager)
{
    TempFolder temp;
    UpdateInfo info;
    info.version = "22.3.0/beta";
    const QByteArray bytes("MZ setup bytes");
    // The slash in "22.3.0/beta" has become an underscore; otherwise the name would point into a
    // subfolder.
    const QString path = temp.path() + "/ZARNOVA_Update/ZARNOVA_Setup_22.3.0_beta.exe";
    FakeLauncher launcher;
#ifdef Q_OS_WIN
    AppUpdateInstaller::install(info, bytes, launcher);
    EXPECT_EQ(launcher.program, path);
#else
    try {
        AppUpdateInstaller::install(info, bytes, launcher);
        // Returning normally would be wrong on this branch, and without this line the test would
        // pass unnoticed in that case.
        ADD_FAILURE() << "install returned";
    } catch (const AppUpdateException& e) {
        EXPECT_EQ(e.message(), "Updates werden auf diesem System über die Paketverwaltung installiert.");
    }
    EXPECT_TRUE(launcher.program.isEmpty());
#endif
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}
