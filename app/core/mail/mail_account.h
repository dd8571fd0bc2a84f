#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"

#include <QString>

class WorkspaceRepository;

// The IMAP account behind the mail bridge outside Windows. The password is kept only in its
// protected form ("dpapi:…"); the bridge program unprotects it for the one connection.
struct MailAccount {
    QString host;
    int port = 993;
    // "ssl" (TLS from the start), "starttls" or "none" (loopback only).
    QString security = QStringLiteral("ssl");
    QString user;
    QString address;
    QString protectedPassword;

    static inline const ZarnSetting<QString> hostSetting{QStringLiteral("mail.imap.host")};
    static inline const ZarnSetting<QString> portSetting{QStringLiteral("mail.imap.port")};
    static inline const ZarnSetting<QString> securitySetting{QStringLiteral("mail.imap.security")};
    static inline const ZarnSetting<QString> userSetting{QStringLiteral("mail.imap.user")};
    static inline const ZarnSetting<QString> addressSetting{QStringLiteral("mail.imap.address")};
    static inline const ZarnSetting<QString> passwordSetting{QStringLiteral("mail.imap.password")};

    bool isConfigured() const { return !host.trimmed().isEmpty() && !user.trimmed().isEmpty(); }
    bool hasPassword() const { return !protectedPassword.isEmpty(); }

    static MailAccount load(WorkspaceRepository& repository);
    // Checks the account first (ZarnError with a German sentence).
    void save(WorkspaceRepository& repository) const;

    // This account with the keys of changes applied: "host", "port", "security", "user",
    // "address" and "password" (clear text in, kept protected). Raises ZarnError on bad values.
    MailAccount changedBy(const ordered_json& changes) const;
    // Raises ZarnError when the account cannot be used as it is.
    void check() const;

    // What a request carries: host, port, security, user, address and the protected secret.
    ordered_json requestJson() const;
    // What may be shown: everything but the secret, and whether one is stored.
    ordered_json publicJson() const;

    static bool isLoopback(const QString& host);
};
