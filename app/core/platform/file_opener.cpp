#include "core/platform/file_opener.h"

#include <QDebug>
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

} // namespace

FileOpener::Override::Override(Handler open) : m_previous(std::exchange(openOverride(), std::move(open))) {}

FileOpener::Override::~Override()
{
    openOverride() = std::move(m_previous);
}

bool FileOpener::tryOpen(const QString& path, QString* error)
{
    QString failure;
    if (const Handler& handler = openOverride()) {
        const bool opened = handler(path, &failure);
        if (error)
            *error = failure;
        return opened;
    }
#ifdef Q_OS_WIN
    // An argument list, no command shell: the path needs no quoting.
    QProcess process;
    process.setProgram(QStringLiteral("explorer"));
    process.setArguments({QDir::toNativeSeparators(path)});
    if (!process.startDetached())
        failure = process.errorString();
#else
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        failure = QStringLiteral("kein Programm zum Öffnen gefunden");
#endif
    if (error)
        *error = failure;
    return failure.isEmpty();
}

QString FileOpener::open(const QString& path)
{
    QString error;
    if (!tryOpen(path, &error))
        qDebug().noquote() << (QStringLiteral("Datei nicht ge\u00f6ffnet (") + path + QStringLiteral("): ") + error);
    return error;
}
