#include "core/diagnostics/error_log.h"

// Temporary minimal log until the full implementation lands.
namespace {
ErrorLog* currentLog = nullptr;
}

ErrorLog::ErrorLog(QString directory) : m_directory(std::move(directory)) {}
ErrorLog* ErrorLog::init(const QString& dataDirectory) { return currentLog = new ErrorLog(dataDirectory + QStringLiteral("/logs")); }
ErrorLog* ErrorLog::initWindow(const QString& dataDirectory) { return init(dataDirectory); }
ErrorLog* ErrorLog::current() { return currentLog; }
void ErrorLog::info(const QString&) {}
void ErrorLog::error(const QString&) {}
void ErrorLog::write(const QString&, const QString&) const {}
QStringList ErrorLog::tail() const { return {}; }
QString ErrorLog::todayFile() const { return {}; }
QString ErrorLog::fileNameFor(const QDateTime&) { return {}; }
QString ErrorLog::two(int v) { return QString::number(v); }
void ErrorLog::writeTempo(const QString&, qint64) {}
void ErrorLog::prune() const {}
