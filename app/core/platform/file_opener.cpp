#include "core/platform/file_opener.h"

#include <QDebug>

#ifdef Q_OS_WIN
#include <QDir>
#include <QProcess>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

bool FileOpener::tryOpen(const QString& path, QString* error)
{
    QString failure;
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
