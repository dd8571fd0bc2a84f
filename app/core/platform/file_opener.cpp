/*
 * Starts the system's program for a path or a link and reports whether that start succeeded.
 * tryOpen and tryOpenLink ask the handler in openOverride first and launch something only when
 * none is set. The launch result travels as a text through openerStarted, where empty means
 * success; open adds the log line on failure.
 */
#include "core/platform/file_opener.h"

#include <QDebug>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <QDir>
#include <QProcess>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace {

FileOpener::Handler& openOverride()
{
    static FileOpener::Handler handler;
    return handler;
}

// The answer of the test's or the probe's handler, while one is set.
std::optional<bool> openedByOverride(const QString& target, QString* error)
{
    const FileOpener::Handler& handler = openOverride();
    if (!handler)
        return std::nullopt;
    // The handler gets a valid pointer even when the caller passed null for the error.
    QString failure;
    const bool opened = handler(target, &failure);
    if (error)
        *error = failure;
    return opened;
}

bool openerStarted(const QString& failure, QString* error)
{
    // Written on success too, so an older text in the caller's variable is cleared.
    if (error)
        *error = failure;
    return failure.isEmpty();
}

#ifdef Q_OS_WIN
// An argument list, no command shell: nothing needs quoting.
QString startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    return process.startDetached() ? QString() : process.errorString();
}
#endif

} // namespace

// The replaced handler is kept, so overrides nest: with B made after A, the end of B brings A
// back. They must therefore end in reverse order.
FileOpener::Override::Override(Handler open) : m_previous(std::exchange(openOverride(), std::move(open))) {}

FileOpener::Override::~Override()
{
    openOverride() = std::move(m_previous);
}

bool FileOpener::tryOpen(const QString& path, QString* error)
{
    // Tests whether a handler answered, not what it said: an answer of false also returns here,
    // and no program is started.
    if (const std::optional<bool> opened = openedByOverride(path, error))
        return *opened;
#ifdef Q_OS_WIN
    return openerStarted(startDetached(QStringLiteral("explorer"), {QDir::toNativeSeparators(path)}), error);
#else
    return openerStarted(QDesktopServices::openUrl(QUrl::fromLocalFile(path))
                             ? QString()
                             : QStringLiteral("kein Programm zum Öffnen gefunden"),
                         error);
#endif
}

bool FileOpener::tryOpenLink(const QString& address, QString* error)
{
    if (const std::optional<bool> opened = openedByOverride(address, error))
        return *opened;
#ifdef Q_OS_WIN
    return openerStarted(
        startDetached(QStringLiteral("rundll32"), {QStringLiteral("url.dll,FileProtocolHandler"), address}), error);
#else
    // Percent-encoded parts (the text of a prepared mail) stay as they are.
    return openerStarted(
        QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8()))
            ? QString()
            : QStringLiteral("kein Programm für „%1“ gefunden").arg(address.section(QLatin1Char(':'), 0, 0)),
        error);
#endif
}

QString FileOpener::open(const QString& path)
{
    QString error;
    if (!tryOpen(path, &error))
        qDebug().noquote() << (QStringLiteral("Datei nicht ge\u00f6ffnet (") + path + QStringLiteral("): ") + error);
    return error;
}
