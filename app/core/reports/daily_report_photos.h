#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The photos of a daily report: picked files are copied into the data folder's
// "Fotos/<project>/Tagesberichte" under the report's day, unless they already lie in the data
// folder. Plain synchronous file work; screens run it on the task runner.
namespace DailyReportPhotos {

// The folder of the project's report photos; `project` is the project number, or the project id
// when it has none, made file-name safe.
QString folder(const QString& dataDirectory, const QString& project);

// The path to keep for a picked photo: the picked path itself when it lies inside the data folder
// (compared on canonical paths) or when copying fails; otherwise the copy
// "<day>_<name>" ("<day>_<n>_<name>", n from 2, when that name is taken).
QString store(const QString& picked, const QDate& day, const QString& project, const QString& dataDirectory);

// The picked paths without empty and missing ones, each stored in turn.
QStringList storeAll(const QStringList& picked, const QDate& day, const QString& project, const QString& dataDirectory);

} // namespace DailyReportPhotos
