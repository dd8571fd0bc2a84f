#pragma once

// A stand-in for the browser of the detached 3D window: a script named "chromium" alone on PATH
// while the object lives. It writes its arguments one per line, its process id, and then waits
// until it is ended; it never loads the page. Each file appears whole (written aside, then
// renamed), so a reader that sees it never reads it half written.
#include "support/test_env.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTest>

class FakeBrowser {
public:
    // PATH is set before the caller starts threads that read the environment.
    FakeBrowser() : m_path(qgetenv("PATH"))
    {
        m_dir = ZarnTestEnv::freshDir(QStringLiteral("fake-browser"));
        const QString script = m_dir + QStringLiteral("/chromium");
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("#!/bin/sh\n"
                                      "PATH=/usr/bin:/bin\n"
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1.part'; done\n"
                                      "mv '%1.part' '%1'\n"
                                      "echo $$ > '%2.part'\n"
                                      "mv '%2.part' '%2'\n"
                                      "exec sleep 600\n")
                           .arg(argsFile(), pidFile())
                           .toUtf8());
            file.close();
        }
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", m_dir.toLocal8Bit());
    }
    ~FakeBrowser() { qputenv("PATH", m_path); }
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    QString dir() const { return m_dir; }
    QString program() const { return m_dir + QStringLiteral("/chromium"); }

    // The arguments of its last start, waited for up to the time given; empty when it did not start.
    QStringList arguments(int waitMs = 5000) const
    {
        waitForStart(waitMs);
        QFile file(argsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    qint64 pid(int waitMs = 5000) const
    {
        waitForStart(waitMs);
        QFile file(pidFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    // Forgets the last start, so the next one is seen alone.
    void reset() const
    {
        QFile::remove(argsFile());
        QFile::remove(pidFile());
    }

private:
    void waitForStart(int waitMs) const
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(pidFile()) && clock.elapsed() < waitMs)
            QTest::qWait(20);
    }

    QString argsFile() const { return m_dir + QStringLiteral("/args.log"); }
    QString pidFile() const { return m_dir + QStringLiteral("/pid"); }

    QByteArray m_path;
    QString m_dir;
};
