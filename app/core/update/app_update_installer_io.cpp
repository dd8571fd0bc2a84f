/*
 * Turns the setup bytes into a running installer: they are written to a folder under the temp
 * path, the written file is compared with them, and on Windows it is started and the end of this
 * program is scheduled. The steps build on each other, and a failed one throws AppUpdateException
 * with the text for the user, so the later ones do not run. Starting and quitting go through an
 * InstallerLauncher that the caller can replace.
 */
#include "core/update/app_update_installer_io.h"

#include "core/platform/durable_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdlib>

namespace {

class SystemLauncher final : public InstallerLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }

    void exitAfter(int delayMs, int exitCode) override
    {
        // Without an application object there is no event loop to wait in, so the process ends at
        // once and the delay is ignored.
        if (!QCoreApplication::instance())
            std::exit(exitCode);
        QTimer::singleShot(delayMs, QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); });
    }
};

[[noreturn]] void fail(const QString& text)
{
    throw AppUpdateException(text);
}

} // namespace

InstallerLauncher& InstallerLauncher::system()
{
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held.
    static SystemLauncher launcher;
    return launcher;
}

QString AppUpdateInstaller::setupFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("ZARNOVA_Update"));
}

// Dots are kept and each replaced character becomes one "_": "22.3/1" gives
// "ZARNOVA_Setup_22.3_1.exe".
QString AppUpdateInstaller::setupFileName(const QString& version)
{
    QString safe = version;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        if (u < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    return QStringLiteral("ZARNOVA_Setup_") + safe + QStringLiteral(".exe");
}

const QStringList& AppUpdateInstaller::silentArguments()
{
    static const QStringList arguments{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                       QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")};
    return arguments;
}

QString AppUpdateInstaller::writeSetup(const UpdateInfo& info, const QByteArray& bytes)
{
    const QString folder = setupFolder();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Der Ordner für das Update konnte nicht angelegt werden."));
    const QString path = QDir(folder).filePath(setupFileName(info.version));

    if (!ZarnPlatform::writeFileAtomically(path, bytes))
        fail(QStringLiteral("Das Installationsprogramm konnte nicht gespeichert werden."));

    // What is started must be what was verified, not what some other process put there since.
    QFile written(path);
    // The reference hash comes from the bytes in memory, not from info.sha256, so this step proves
    // only that the file matches what the caller passed in.
    const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (!written.open(QIODevice::ReadOnly) ||
        QCryptographicHash::hash(written.readAll(), QCryptographicHash::Sha256) != expected)
        fail(QStringLiteral("Die heruntergeladene Datei ist beschädigt. Bitte später noch einmal versuchen."));
    return path;
}

void AppUpdateInstaller::launch(const UpdateInfo& info, const QString& path, InstallerLauncher& launcher)
{
    qDebug().noquote() << QStringLiteral("Update ") + info.label() + QStringLiteral(": starte ") + path;
    // The exit is scheduled only after a successful start; when the start fails, the exception
    // leaves this program running.
    if (!launcher.startDetached(path, silentArguments()))
        fail(QStringLiteral("Das Installationsprogramm konnte nicht gestartet werden."));
    launcher.exitAfter(exitDelayMs, 0);
}

void AppUpdateInstaller::install(const UpdateInfo& info, const QByteArray& bytes, InstallerLauncher& launcher)
{
    const QString path = writeSetup(info, bytes);
#ifdef Q_OS_WIN
    launch(info, path, launcher);
#else
    Q_UNUSED(path);
    Q_UNUSED(launcher);
    fail(QStringLiteral("Updates werden auf diesem System über die Paketverwaltung installiert."));
#endif
}
