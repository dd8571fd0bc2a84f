#pragma once

#include "core/update/app_update.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Starts the setup program and ends this program; a test puts a fake in its place.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts `program` detached; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the program with `exitCode` after `delayMs`, letting the event loop run until then.
    virtual void exitAfter(int delayMs, int exitCode) = 0;

    // The launcher that really starts the process and quits the application.
    static InstallerLauncher& system();
};

// Writes the verified setup program to the temporary folder and starts it silently.
class AppUpdateInstaller {
public:
    // <temp>/ZARNOVA_Update
    static QString setupFolder();
    // "ZARNOVA_Setup_" + version + ".exe", with every character Windows forbids in a file name and
    // every path separator replaced by "_".
    static QString setupFileName(const QString& version);
    static const QStringList& silentArguments();
    static constexpr int exitDelayMs = 800;

    // Writes the bytes (replacing an older file), flushes them to disk and reads them back against
    // the checksum. Returns the file path; raises AppUpdateException on failure.
    static QString writeSetup(const UpdateInfo& info, const QByteArray& bytes);
    // Starts the written setup with the silent switches, then ends the program with exit code 0.
    static void launch(const UpdateInfo& info, const QString& path, InstallerLauncher& launcher);
    // Write, then on Windows launch. Elsewhere the file is kept, and the install raises
    // AppUpdateException: updates come through the package manager there.
    static void install(const UpdateInfo& info, const QByteArray& bytes,
                        InstallerLauncher& launcher = InstallerLauncher::system());
};
