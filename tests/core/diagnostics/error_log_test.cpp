/*
 * Checks the daily log file by writing through ErrorLog and reading the result back, either as raw
 * bytes or through tail. Tests that write begin with a fresh data folder and an init call, which
 * puts a START line first and makes that log the current one for the static calls. The expected
 * line counts therefore include that START line. Pruning also happens inside init, so its test has
 * to lay out the old files beforehand.
 */
#include "core/diagnostics/error_log.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A file that cannot be opened reads as empty, so a missing log shows up as a failed line count in
// the caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The return type has to stay void because ASSERT_TRUE returns from the function on failure. It
// ends only this helper, not the calling test. The folder of the path must already exist.
void touch(const QString& path, const QByteArray& content = "x\n")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString logName(int daysBack)
{
    return ErrorLog::fileNameFor(QDateTime::currentDateTime().addDays(-daysBack));
}

} // namespace

TEST(ErrorLogTest, FileNameAndPadding)
{
    EXPECT_EQ(ErrorLog::fileNameFor(QDateTime(QDate(2025, 3, 5), QTime(8, 5, 9))), "zarnova_2025-03-05.log");
    EXPECT_EQ(ErrorLog::two(9), "09");
    EXPECT_EQ(ErrorLog::two(10), "10");
    // Padding sets a minimum width of two and never cuts: 9 becomes 09, while 123 keeps its three
    // digits.
    EXPECT_EQ(ErrorLog::two(123), "123");
}

TEST(ErrorLogTest, InitWritesStartLineAndSecondInitAppends)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    ASSERT_EQ(ErrorLog::current(), log);
    EXPECT_EQ(log->directory(), data + "/logs");
    EXPECT_EQ(log->todayFile(), data + "/logs/" + ErrorLog::fileNameFor(QDateTime::currentDateTime()));

    // Same folder and same day, so this must append a second START line to the file and not
    // truncate it.
    ErrorLog::init(data);
    ErrorLog::info(QStringLiteral("Größe: 5"));
    const QByteArray bytes = readAll(log->todayFile());
    // The umlauts are stored as plain UTF-8 without a byte order mark, and lines end in LF alone
    // on every platform.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    ASSERT_EQ(lines.size(), 4); // two START lines, one INFO line, the final LF
    const QRegularExpression start(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[START\\] ZARNOVA gestartet$"));
    EXPECT_TRUE(start.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(start.match(lines[1]).hasMatch());
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" [INFO] Größe: 5")));
    EXPECT_EQ(lines[3], "");
}

TEST(ErrorLogTest, InitWindowAddsItsOwnStartLine)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog::init(data);
    ErrorLog* second = ErrorLog::initWindow(data);
    EXPECT_EQ(ErrorLog::current(), second);
    // Both logs write to the same file of the day, so the tail of the second one shows the START
    // line of the first as well.
    EXPECT_EQ(second->tail().filter(QStringLiteral("[START]")).size(), 2);
}

TEST(ErrorLogTest, MessageHandlerPassesOnAndSkipsNullMessages)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    qDebug().noquote() << "ZARNOVA test message";
    // Installing nullptr returns the handler that was active, which is the only way to get hold of
    // it. It is put back at once and then called directly with a null message. That call must add
    // no line, so START and the one debug message make two.
    QtMessageHandler handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(handler);
    handler(QtDebugMsg, QMessageLogContext(), QString());
    const QStringList lines = log->tail();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [INFO] ZARNOVA test message")));
}

TEST(ErrorLogTest, ErrorHooksWriteFehlerWithEmptyTrace)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    // The exception must not leave guardedNotify: it is logged and turned into false, while a
    // normal result is passed through unchanged.
    const bool handled = ErrorLog::guardedNotify([]() -> bool { throw std::runtime_error("kaputt"); });
    EXPECT_FALSE(handled);
    EXPECT_TRUE(ErrorLog::guardedNotify([] { return true; }));
    ErrorLog::reportUncaught(std::make_exception_ptr(std::logic_error("nicht gefangen")));
    // An int carries no message text, so the log falls back to a fixed wording.
    ErrorLog::reportUncaught(std::make_exception_ptr(42));
    const QStringList lines = log->tail();
    // One START line plus three errors of two lines each, the message and an empty trace line: 1 +
    // 3 * 2 = 7.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [FEHLER] kaputt")));
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" [FEHLER] nicht gefangen")));
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral(" [FEHLER] unbekannter Fehler")));
}

TEST(ErrorLogTest, TailGivesTheLastSixtyLines)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    for (int i = 2; i <= 60; ++i)
        log->write(QStringLiteral("INFO"), QString::number(i));
    QStringList lines = log->tail();
    ASSERT_EQ(lines.size(), 60);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("[START]")));
    log->write(QStringLiteral("INFO"), QStringLiteral("61"));
    lines = log->tail();
    ASSERT_EQ(lines.size(), 60);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("[INFO] 2")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[INFO] 61")));
    QFile::remove(log->todayFile());
    EXPECT_TRUE(log->tail().isEmpty());
}

TEST(ErrorLogTest, PruneDeletesOnlyMatchingFilesPastTheCutOff)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    const QString logs = data + "/logs";
    QDir().mkpath(logs + "/sub");
    const QString old = logName(31);
    const QStringList kept = {
        logName(1),
        logName(29),
        old.toUpper(),                           // prefix in capitals
        old + ".bak",                            // a further extension
        QStringLiteral("zarnova_2020-1-05.log"), // one-digit month
        QStringLiteral("notes.txt"),
        QStringLiteral("xzarnova_2020-01-05.log"),
        QStringLiteral("reference_expected.json"), // the reference suite's baseline between versions
    };
    // All these files were created a moment ago, so the age must come from the date in the name
    // and not from the file time. The cut-off lies between 29 days, which stays, and 30 days,
    // which goes.
    const QStringList deleted = {old, logName(30), QStringLiteral("zarnova_2020-01-05.log")};
    for (const QString& name : kept + deleted)
        touch(logs + "/" + name);
    // The name alone would qualify for deletion, but pruning does not descend into subfolders.
    touch(logs + "/sub/" + old);

    ErrorLog::init(data);
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(logs + "/" + name)) << name.toStdString();
    for (const QString& name : deleted)
        EXPECT_FALSE(QFile::exists(logs + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(logs + "/sub/" + old));
}

TEST(ErrorLogTest, MeasureWritesTempoAlsoWhenTheActionThrows)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    EXPECT_EQ(ErrorLog::measure(QStringLiteral("Mängelliste laden"), [] { return 7; }), 7);
    // The time is logged even though the action throws, and the exception still reaches the
    // caller. Measuring adds no FEHLER line of its own.
    EXPECT_THROW(ErrorLog::measure(QStringLiteral("Import"), []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    const QStringList lines = log->tail();
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression tempo(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[TEMPO\\] Mängelliste laden: \\d+ ms$"));
    EXPECT_TRUE(tempo.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("[TEMPO] Import: ")));
    EXPECT_EQ(lines.filter(QStringLiteral("[FEHLER]")).size(), 0);
}

TEST(ErrorLogTest, MissingLogFolderLosesEntriesSilently)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    // The folder disappears after init. Later writes must neither throw nor bring it back, and
    // tail must cope with the missing file.
    QDir(log->directory()).removeRecursively();
    ErrorLog::info(QStringLiteral("verloren"));
    ErrorLog::error(QStringLiteral("verloren"));
    EXPECT_TRUE(log->tail().isEmpty());
}
