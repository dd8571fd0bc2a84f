#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Programs started without waiting for them and without holding their streams.
namespace DetachedProcess {

// Starts `program` with `arguments`; the new process id, or nothing with `error` set.
std::optional<qint64> start(const QString& program, const QStringList& arguments, QString* error = nullptr);

// Asks the process `pid` to end, but only while it still runs `program` with `firstArgument`
// as its first argument: a recorded id may by now belong to an unrelated process. False when
// nothing was ended.
bool end(qint64 pid, const QString& program, const QString& firstArgument);

// True while a process with that id exists (and is not a finished child waiting to be reaped).
bool running(qint64 pid);

} // namespace DetachedProcess
