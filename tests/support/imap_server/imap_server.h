#pragma once

#include "core/format/zarn_json.h"
#include "core/mail/mail_account.h"
#include "core/security/dpapi_windows.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <optional>
#include <unistd.h>

// The test run's IMAP server (the CTest fixture imap_env, tests/support/imap_server/imap-server):
// its account, mail put straight into its maildir, and a few raw commands to look at what the
// bridge did. Absent when dovecot is not installed; the tests skip then.
class ZarnImapServer {
public:
    static std::optional<ZarnImapServer> find(const QString& envDir)
    {
        QFile file(QDir(envDir).filePath(QStringLiteral("imap.json")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const std::optional<ordered_json> json = ZarnJson::tryParse(file.readAll());
        if (!json || !json->is_object())
            return std::nullopt;
        ZarnImapServer server;
        server.m_json = *json;
        QFile password(ZarnJson::readText(*json, "passwordFile"));
        if (!password.open(QIODevice::ReadOnly))
            return std::nullopt;
        server.m_password = QString::fromUtf8(password.readAll()).trimmed();
        return server;
    }

    int port() const { return int(ZarnJson::readInt(m_json, "port")); }
    int tlsPort() const { return int(ZarnJson::readInt(m_json, "tlsPort")); }
    QString ca() const { return ZarnJson::readText(m_json, "ca"); }
    QString user() const { return ZarnJson::readText(m_json, "user"); }
    QString maildir() const { return ZarnJson::readText(m_json, "maildir"); }
    const QString& password() const { return m_password; }

    // The account over TLS (the test CA must be trusted through SSL_CERT_FILE).
    MailAccount account(const QString& address = QStringLiteral("bauleitung@example.org")) const
    {
        MailAccount account;
        account.host = QStringLiteral("127.0.0.1");
        account.port = tlsPort();
        account.security = QStringLiteral("ssl");
        account.user = user();
        account.address = address;
        account.protectedPassword = Dpapi::protect(m_password);
        return account;
    }

    // A mailbox folder made on disk, as another mail program would leave it.
    void makeFolder(const QString& name) const
    {
        const QString dir = QDir(maildir()).filePath(name);
        for (const char* sub : {"cur", "new", "tmp"}) {
            QDir().mkpath(QDir(dir).filePath(QLatin1String(sub)));
            own(QDir(dir).filePath(QLatin1String(sub)));
        }
    }

    // Puts one message (CRLF lines) into a folder with that received time; returns its bytes.
    QByteArray deliver(const QString& folder, const QByteArray& message, const QDateTime& received) const
    {
        static std::atomic<int> counter{0};
        makeFolder(folder);
        const QString name = QStringLiteral("%1.M%2P%3.zarn:2,S")
                                 .arg(received.toSecsSinceEpoch())
                                 .arg(counter.fetch_add(1))
                                 .arg(::getpid());
        const QString path = QDir(QDir(maildir()).filePath(folder)).filePath(QStringLiteral("cur/") + name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(message);
            file.flush();
            file.setFileTime(received, QFileDevice::FileModificationTime);
            file.close();
        }
        own(path);
        return message;
    }

    // The mailbox names of LIST or LSUB answer lines, as the server spells them.
    static QStringList mailboxNames(const QStringList& lines)
    {
        QStringList names;
        for (const QString& line : lines) {
            if (line.endsWith(QLatin1Char('"')))
                names.push_back(line.section(QLatin1Char('"'), -2, -2));
            else
                names.push_back(line.section(QLatin1Char(' '), -1));
        }
        return names;
    }

    // Removes the folder and every folder below it; the parent too when nothing else is left in it.
    void removeFolderTree(const QString& folder, const QString& parent = {}) const
    {
        QStringList below = mailboxNames(raw({QStringLiteral("LIST \"\" \"%1/*\"").arg(folder)}));
        std::sort(below.begin(), below.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        below.append(folder);
        QStringList commands;
        for (const QString& name : below)
            commands << QStringLiteral("UNSUBSCRIBE \"%1\"").arg(name) << QStringLiteral("DELETE \"%1\"").arg(name);
        raw(commands);
        if (!parent.isEmpty() && mailboxNames(raw({QStringLiteral("LIST \"\" \"%1/*\"").arg(parent)})).isEmpty())
            raw({QStringLiteral("UNSUBSCRIBE \"%1\"").arg(parent), QStringLiteral("DELETE \"%1\"").arg(parent)});
    }

    // The untagged lines of commands sent after a plain login on the loopback port.
    QStringList raw(const QStringList& commands) const
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port()));
        if (!socket.waitForConnected(5'000))
            return {};
        QStringList lines;
        QByteArray buffer;
        const auto readUntil = [&](const QByteArray& tag) {
            while (true) {
                const qsizetype end = buffer.indexOf("\r\n");
                if (end < 0) {
                    if (!socket.waitForReadyRead(5'000))
                        return;
                    buffer += socket.readAll();
                    continue;
                }
                const QByteArray line = buffer.left(end);
                buffer.remove(0, end + 2);
                if (tag.isEmpty() || line.startsWith(tag + ' '))
                    return;
                lines.push_back(QString::fromUtf8(line));
            }
        };
        readUntil({});
        socket.write("a LOGIN " + user().toUtf8() + " " + m_password.toUtf8() + "\r\n");
        readUntil("a");
        lines.clear();
        int n = 0;
        for (const QString& command : commands) {
            const QByteArray tag = "c" + QByteArray::number(++n);
            socket.write(tag + ' ' + command.toUtf8() + "\r\n");
            readUntil(tag);
        }
        socket.write("z LOGOUT\r\n");
        socket.waitForBytesWritten(1'000);
        return lines;
    }

private:
    // The server runs as another user under root: what the test writes must be its, up to the
    // maildir.
    void own(const QString& path) const
    {
        if (::geteuid() != 0)
            return;
        const uid_t uid = uid_t(ZarnJson::readInt(m_json, "uid"));
        const gid_t gid = gid_t(ZarnJson::readInt(m_json, "gid"));
        const QString root = QDir(maildir()).absolutePath();
        QString at = QFileInfo(path).absoluteFilePath();
        while (at.startsWith(root)) {
            [[maybe_unused]] const int ignored = ::chown(at.toLocal8Bit().constData(), uid, gid);
            if (at == root)
                break;
            at = QFileInfo(at).absolutePath();
        }
    }

    ordered_json m_json;
    QString m_password;
};
