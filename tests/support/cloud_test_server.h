#pragma once

// The throw-away cloud of the test run (CTest fixture cloud_env, scripts/cloud-dev) as the Qt
// tests and benchmarks see it. The including target defines ZARN_CLOUD_ENV_DIR, ZARN_CLOUD_DEV
// and ZARN_CLOUD_SERVER_BIN.
#include "core/format/zarn_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <optional>
#include <signal.h>
#include <sys/types.h>

namespace CloudTestServer {

struct Info {
    QString dir;
    QString url;
    QString anonKey;
    QString ca;
    QString accessLog;
};

// None when the fixture's server is not running.
inline std::optional<Info> info()
{
    const QString dir = qEnvironmentVariable("ZARN_CLOUD_ENV_DIR", QStringLiteral(ZARN_CLOUD_ENV_DIR));
    QFile file(dir + QStringLiteral("/cloud.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<ordered_json> json = ZarnJson::tryParse(file.readLine().trimmed());
    if (!json || !json->is_object())
        return std::nullopt;
    const qint64 pid = ZarnJson::readInt(*json, "pid");
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return std::nullopt;
    return Info{dir, ZarnJson::readString(*json, "url"), ZarnJson::readString(*json, "anonKey"),
                ZarnJson::readString(*json, "ca"), ZarnJson::readString(*json, "accessLog")};
}

// A new address per call, so tests running side by side never share an account.
inline QString freshEmail(const QString& tag)
{
    return QStringLiteral("%1-%2-%3@test.zarnova.de")
        .arg(tag)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

// `scripts/cloud-dev <arguments> --dir <fixture>` with `input` on its standard input; the exit code.
inline int cloudDev(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARN_CLOUD_SERVER"), QStringLiteral(ZARN_CLOUD_SERVER_BIN));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZARN_CLOUD_DEV), arguments + QStringList{QStringLiteral("--dir"), info()->dir});
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A second server process on the fixture's database with settings of its own (name=value) and
// an access log of its own.
class ExtraServer {
public:
    explicit ExtraServer(const QStringList& sets = {})
    {
        const Info fixture = *info();
        static int counter = 0;
        const QString stem =
            fixture.dir + QStringLiteral("/log/qt-extra-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
        m_portFile = stem + QStringLiteral(".port");
        m_accessLog = stem + QStringLiteral(".access.log");
        QFile::remove(m_portFile);
        QFile::remove(m_accessLog);
        QStringList args{QStringLiteral("serve"),
                         QStringLiteral("--config"),
                         fixture.dir + QStringLiteral("/server.conf"),
                         QStringLiteral("--set"),
                         QStringLiteral("port=0"),
                         QStringLiteral("--set"),
                         QStringLiteral("port_file=") + m_portFile,
                         QStringLiteral("--set"),
                         QStringLiteral("access_log=") + m_accessLog,
                         QStringLiteral("--set"),
                         QStringLiteral("threads=4")};
        for (const QString& set : sets)
            args << QStringLiteral("--set") << set;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZARN_CLOUD_SERVER_BIN), args);
        m_process.waitForStarted();
        for (int i = 0; i < 400 && m_port == 0; ++i) {
            QFile file(m_portFile);
            if (file.open(QIODevice::ReadOnly))
                m_port = file.readAll().trimmed().toInt();
            if (m_port == 0)
                QThread::msleep(25);
        }
    }
    ~ExtraServer()
    {
        thaw();
        stop();
        QFile::remove(m_portFile);
        QFile::remove(m_accessLog);
    }
    ExtraServer(const ExtraServer&) = delete;
    ExtraServer& operator=(const ExtraServer&) = delete;

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // The access log's lines as JSON objects. The server writes a request's line after its answer
    // has gone out, so a read right after a call could miss it: the log is read until it has held
    // still for a while.
    QList<ordered_json> accessLines() const
    {
        QList<ordered_json> lines = readAccessLog();
        for (int still = 0, round = 0; still < 3 && round < 75; ++round) {
            QThread::msleep(40);
            QList<ordered_json> again = readAccessLog();
            still = again.size() == lines.size() ? still + 1 : 0;
            lines = std::move(again);
        }
        return lines;
    }
    // Lines whose path starts with the text (and of that method, when one is given).
    int requestsTo(const QString& pathStart, const QString& method = {}) const
    {
        int count = 0;
        for (const ordered_json& line : accessLines())
            count += ZarnJson::readString(line, "path").startsWith(pathStart) &&
                             (method.isEmpty() || ZarnJson::readString(line, "method") == method)
                         ? 1
                         : 0;
        return count;
    }
    QList<ordered_json> readAccessLog() const
    {
        QList<ordered_json> lines;
        QFile file(m_accessLog);
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        while (!file.atEnd())
            if (std::optional<ordered_json> line = ZarnJson::tryParse(file.readLine().trimmed()))
                lines.append(*line);
        return lines;
    }
    void freeze()
    {
        if (m_process.state() == QProcess::Running && !m_frozen) {
            ::kill(pid_t(m_process.processId()), SIGSTOP);
            m_frozen = true;
        }
    }
    void thaw()
    {
        if (m_frozen) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_frozen = false;
        }
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // A graceful stop waits for idle keep-alive connections; the database keeps nothing of it.
            m_process.terminate();
            if (!m_process.waitForFinished(1000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

private:
    QProcess m_process;
    QString m_portFile;
    QString m_accessLog;
    int m_port = 0;
    bool m_frozen = false;
};

} // namespace CloudTestServer
