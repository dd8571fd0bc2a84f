#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <type_traits>

// The one diagnostic log: logs/zarnova_YYYY-MM-DD.log in the data folder, one line an entry,
// tags "START", "INFO", "FEHLER", "TEMPO". Writes never fail towards the caller.
class ErrorLog {
public:
    // Creates the log folder, makes the current log, prunes old files, installs the hooks
    // (Qt message handler, event-dispatch guard, terminate handler) and writes START.
    static ErrorLog* init(const QString& dataDirectory);
    // Like init, but without installing the hooks again: for a further window of this process.
    static ErrorLog* initWindow(const QString& dataDirectory);
    static ErrorLog* current();

    static void info(const QString& text);
    // A "TEMPO" line: timings that are not one action's (measure writes those).
    static void tempo(const QString& text);
    // A "FEHLER" line on the current log (nothing while there is none).
    static void error(const QString& text);

    void write(const QString& tag, const QString& text) const;
    QStringList tail() const;
    QString todayFile() const;
    const QString& directory() const { return m_directory; }

    // The event-dispatch guard: runs one event delivery; an exception escaping the handler is
    // written as "FEHLER" and to standard error, and the event counts as not handled.
    static bool guardedNotify(const std::function<bool()>& dispatch);
    // For errors nobody caught, above all in background jobs: "FEHLER" plus standard error.
    static void reportUncaught(std::exception_ptr error);
    // The text of an exception for the log ("unbekannter Fehler" for a non-standard one).
    static QString describe(std::exception_ptr error);
    // The same with the technical cause a ZarnError carries behind its sentence: for the log only.
    static QString cause(std::exception_ptr error);

    static QString fileNameFor(const QDateTime& when);
    static QString two(int value);

    // Runs the action, writes "TEMPO" with "<label>: <ms> ms" and returns its result; a
    // failing action still leaves its TEMPO line and its exception goes on.
    template <class F> static auto measure(const QString& label, F&& action) -> std::invoke_result_t<F>
    {
        QElapsedTimer timer;
        timer.start();
        struct Guard {
            const QString& label;
            QElapsedTimer& timer;
            ~Guard() { writeTempo(label, timer.elapsed()); }
        } guard{label, timer};
        return std::forward<F>(action)();
    }

    explicit ErrorLog(QString directory);

private:
    static ErrorLog* start(const QString& dataDirectory, bool installHooks);
    static void writeTempo(const QString& label, qint64 ms);
    QString fileFor(const QDateTime& now) const;
    void prune() const;

    QString m_directory;
};
