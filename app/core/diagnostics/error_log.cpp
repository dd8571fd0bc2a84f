/*
 * Writes diagnostic entries to one text file per day and feeds uncaught problems into it. The
 * static functions go through a process-wide pointer to the current log, which any thread may
 * read; before the first start they do nothing. Starting a log sets that pointer first, then
 * clears out old files, installs the process hooks if asked and hands the task runner its failure
 * writer. Entries all end in one write function that serialises threads and swallows its own
 * errors. Exceptions are turned into text by two helpers, a short one and one with the technical
 * detail.
 */
#include "core/diagnostics/error_log.h"

#include "core/util/zarn_error.h"

#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "core/util/zarn_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<ErrorLog*> currentLog{nullptr};
// One append at a time inside this process, so lines of worker threads never interleave.
std::mutex writeMutex;
// A write that itself prints a Qt message must not loop back into the log.
thread_local bool writing = false;

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;

// Bypasses Qt's message functions, so text printed here does not come back through the message
// handler.
void writeStderr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The handler that was there before still gets the message first, so console output continues
    // as usual. Standard error is the fallback when there was none.
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        writeStderr(message + QLatin1Char('\n'));
    // A null message is skipped; an empty but non-null one still makes an entry.
    if (!message.isNull())
        ErrorLog::info(message);
}

void terminateHandler()
{
    if (auto error = std::current_exception())
        ErrorLog::error(ErrorLog::describe(error) + QLatin1Char('\n'));
    else
        ErrorLog::error(QStringLiteral("std::terminate\n"));
    // The earlier handler normally ends the process. The abort below covers the case that there is
    // none or that it returns, since a terminate handler must not return.
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

void installHooksOnce()
{
    // A second installation would get messageHandler itself back as the previous handler, and each
    // message would then call it without end. The flag covers the whole process, whatever the
    // number of logs.
    static std::once_flag once;
    std::call_once(once, [] {
        previousMessageHandler = qInstallMessageHandler(messageHandler);
        previousTerminate = std::set_terminate(terminateHandler);
    });
}

} // namespace

ErrorLog::ErrorLog(QString directory) : m_directory(std::move(directory)) {}

ErrorLog* ErrorLog::start(const QString& dataDirectory, bool installHooks)
{
    const QString folder = dataDirectory + QStringLiteral("/logs");
    QDir().mkpath(folder);
    // Earlier logs stay alive: callers may still hold them.
    auto* log = new ErrorLog(folder);
    // Set before the hooks go in, so the first message they catch already has a log. A later start
    // replaces it, and the static functions then write to the newer one.
    currentLog = log;
    log->prune();
    if (installHooks)
        installHooksOnce();
    // The task runner is below the log and cannot call it; it is handed the writer instead.
    ZarnTask::setFailureLog([](std::exception_ptr error) {
        ErrorLog::error(QStringLiteral("Hintergrundauftrag abgebrochen: ") + cause(error));
    });
    log->write(QStringLiteral("START"), QStringLiteral("ZARNOVA gestartet"));
    return log;
}

ErrorLog* ErrorLog::init(const QString& dataDirectory)
{
    return start(dataDirectory, true);
}

ErrorLog* ErrorLog::initWindow(const QString& dataDirectory)
{
    // Everything but the hooks is repeated: this window's log becomes the current one and gets its
    // own START entry.
    return start(dataDirectory, false);
}

ErrorLog* ErrorLog::current()
{
    return currentLog;
}

void ErrorLog::info(const QString& text)
{
    if (auto* log = current())
        log->write(QStringLiteral("INFO"), text);
}

void ErrorLog::tempo(const QString& text)
{
    if (auto* log = current())
        log->write(QStringLiteral("TEMPO"), text);
}

void ErrorLog::error(const QString& text)
{
    if (auto* log = current())
        log->write(QStringLiteral("FEHLER"), text);
}

void ErrorLog::write(const QString& tag, const QString& text) const
{
    // Set while this thread is writing. A Qt message caused by the file access comes back here
    // through messageHandler and is dropped; other threads have their own flag.
    if (writing)
        return;
    writing = true;
    try {
        // One reading gives both the time in the line and the file name, so an entry made just
        // before midnight lands in its own day's file. The line looks like "09:05:03 [INFO] text".
        const QDateTime now = ZarnClock::nowLocal().toQDateTime();
        const QTime t = now.time();
        const QString line = two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second()) +
                             QStringLiteral(" [") + tag + QStringLiteral("] ") + text + QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        std::lock_guard lock(writeMutex);
        // Opened anew for each entry, so the change of day needs no extra step. The file is
        // declared after the lock and thus closed, with its data flushed, before the next thread
        // gets in. If it cannot be opened, the entry is lost.
        QFile file(fileFor(now));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(bytes);
    } catch (...) {
        // A lost entry is never the caller's problem.
    }
    // Reached after an exception too, because the catch above swallows it; otherwise this thread
    // would stay silent from then on.
    writing = false;
}

QStringList ErrorLog::tail() const
{
    try {
        QFile file(todayFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The final line break leaves an empty last piece, which is not a line.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        // Keeps the newest 60 lines: of 75, the first 15 are skipped. An entry with line breaks in
        // its text counts as several.
        if (lines.size() > 60)
            lines = lines.mid(lines.size() - 60);
        return lines;
    } catch (...) {
        return {};
    }
}

QString ErrorLog::todayFile() const
{
    return fileFor(ZarnClock::nowLocal().toQDateTime());
}

QString ErrorLog::fileFor(const QDateTime& now) const
{
    return m_directory + QLatin1Char('/') + fileNameFor(now);
}

QString ErrorLog::fileNameFor(const QDateTime& when)
{
    const QDate d = when.date();
    // Month and day have two digits, so prune() can match the names and sorting by name is sorting
    // by date.
    return QStringLiteral("zarnova_") + QString::number(d.year()) + QLatin1Char('-') + two(d.month()) +
           QLatin1Char('-') + two(d.day()) + QStringLiteral(".log");
}

QString ErrorLog::two(int value)
{
    // 7 becomes "07"; values with two or more digits stay as they are.
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

void ErrorLog::writeTempo(const QString& label, qint64 ms)
{
    // Called from the destructor in measure(), so it also runs while an exception is passing
    // through.
    tempo(label + QStringLiteral(": ") + QString::number(ms) + QStringLiteral(" ms"));
}

void ErrorLog::prune() const
{
    static const QRegularExpression pattern(QStringLiteral("^zarnova_(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    try {
        // 30 days in microseconds; the LL keeps the product in 64 bits, as it would overflow an
        // int.
        const qint64 cutOff = ZarnClock::nowLocal().microsSinceEpoch() - 30LL * 24 * 3600 * 1000000;
        const QDir dir(m_directory);
        if (!dir.exists())
            return;
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // The age comes from the date in the name, not from the file's timestamps. Files with
            // other names are left alone.
            const auto match = pattern.match(entry.fileName());
            if (!match.hasMatch())
                continue;
            const QStringList parts = match.captured(1).split(QLatin1Char('-'));
            // Counted from the start of the file's day: at noon, the file from 30 days ago is 30.5
            // days old and goes, the one from 29 days ago stays.
            const ZarnDateTime midnight = ZarnDateTime::local(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
            if (midnight.microsSinceEpoch() < cutOff && !QFile::remove(entry.filePath()))
                return; // the first failure ends the pass
        }
    } catch (...) {
    }
}

QString ErrorLog::describe(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to look inside an exception_ptr. A null pointer skips it and ends
        // at the fallback text.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unbekannter Fehler");
}

QString ErrorLog::cause(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        // The detail is added only when it says something new, as "message (detail)". Other
        // exceptions fall through to describe().
        if (!e.detail().isEmpty() && e.detail() != e.message())
            return e.message() + QStringLiteral(" (") + e.detail() + QLatin1Char(')');
    } catch (...) {
    }
    return describe(error);
}

bool ErrorLog::guardedNotify(const std::function<bool()>& dispatch)
{
    try {
        return dispatch();
    } catch (...) {
        // Nothing is rethrown, so the exception does not travel on into Qt's event loop.
        const QString text = cause(std::current_exception());
        // Straight to standard error: through the message handler it would be logged twice.
        error(text + QLatin1Char('\n'));
        writeStderr(QStringLiteral("ZARNOVA event handler failed: ") + text + QLatin1Char('\n'));
        return false;
    }
}

void ErrorLog::reportUncaught(std::exception_ptr failure)
{
    // The parameter is called `failure` here because one named `error` would hide the static
    // function called next.
    const QString text = cause(failure);
    error(text + QLatin1Char('\n'));
    writeStderr(QStringLiteral("ZARNOVA uncaught error: ") + text + QLatin1Char('\n'));
}
