/*
 * Moves the mail account between the stored settings, edits given as JSON and the JSON handed out.
 * load fills an account without checking it; changedBy works on a copy and checks the result, and
 * save checks again before it writes. A new password is protected as soon as it is read, so the
 * account carries only that form.
 */
#include "core/mail/mail_account.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/security/dpapi_windows.h"
#include "core/util/zarn_error.h"

#include <QHostAddress>

namespace {

// 993 for "ssl"; 143 for all other values.
int defaultPort(const QString& security)
{
    return security == QLatin1String("ssl") ? 993 : 143;
}

} // namespace

MailAccount MailAccount::load(WorkspaceRepository& repository)
{
    MailAccount account;
    account.host = repository.read(hostSetting).trimmed();
    // Only an absent value becomes "ssl". The security has to be known before the port, whose
    // fallback depends on it.
    account.security = repository.stored(securitySetting).value_or(QStringLiteral("ssl")).trimmed();
    bool ok = false;
    const int port = repository.read(portSetting).toInt(&ok);
    // Text that is no number or lies outside 1 to 65535 falls back: "70000" with "starttls" gives
    // 143.
    account.port = ok && port > 0 && port <= 65535 ? port : defaultPort(account.security);
    account.user = repository.read(userSetting);
    account.address = repository.read(addressSetting).trimmed();
    const QString password = repository.read(passwordSetting);
    // A value stored in the clear by hand is never passed on as it is.
    account.protectedPassword = Dpapi::isProtected(password) ? password : Dpapi::protect(password);
    return account;
}

void MailAccount::save(WorkspaceRepository& repository) const
{
    // Runs before the first write, so a rejected account changes no setting.
    check();
    repository.write(hostSetting, host);
    repository.write(portSetting, QString::number(port));
    repository.write(securitySetting, security);
    repository.write(userSetting, user);
    repository.write(addressSetting, address);
    repository.write(passwordSetting, protectedPassword);
}

MailAccount MailAccount::changedBy(const ordered_json& changes) const
{
    if (!changes.is_object())
        throw ZarnError(QStringLiteral("Die Kontodaten müssen ein JSON-Objekt sein."));
    // All edits go to the copy, so an error on any key leaves this account as it was.
    MailAccount next = *this;
    const auto text = [&](const char* key, QString& field) {
        // A missing key keeps the old value. It must be ruled out first, because operator[] on a
        // const object needs the key to exist.
        if (!changes.contains(key))
            return;
        if (!changes[key].is_string())
            throw ZarnError(QStringLiteral("Der Wert „%1“ muss ein Text sein.").arg(QLatin1String(key)));
        field = ZarnJson::toQString(changes[key].get<std::string>());
    };
    text("host", next.host);
    next.host = next.host.trimmed();
    text("security", next.security);
    next.security = next.security.trimmed().toLower();
    text("user", next.user);
    text("address", next.address);
    next.address = next.address.trimmed();
    // A port in the changes wins. Otherwise a real change of security resets it, from "ssl" to
    // "starttls" to 143, while naming the same security again keeps a custom port.
    if (changes.contains("port")) {
        if (!changes["port"].is_number_integer())
            throw ZarnError(QStringLiteral("Der Port muss eine ganze Zahl sein."));
        next.port = int(changes["port"].get<qint64>());
    } else if (changes.contains("security") && next.security != security) {
        next.port = defaultPort(next.security);
    }
    if (changes.contains("password")) {
        QString clear;
        text("password", clear);
        // An empty password removes the stored one. For any other, an empty protected form counts
        // as failure, so the password is not lost silently.
        next.protectedPassword = clear.isEmpty() ? QString() : Dpapi::protect(clear);
        if (!clear.isEmpty() && next.protectedPassword.isEmpty())
            throw ZarnError(QStringLiteral("Das Kennwort konnte nicht geschützt gespeichert werden."));
    }
    // The combined result is checked, as a new security may not suit the host kept from before.
    next.check();
    return next;
}

void MailAccount::check() const
{
    if (security != QLatin1String("ssl") && security != QLatin1String("starttls") && security != QLatin1String("none"))
        throw ZarnError(QStringLiteral("Die Verbindungssicherheit muss „ssl“, „starttls“ oder „none“ sein."));
    if (port < 1 || port > 65535)
        throw ZarnError(QStringLiteral("Der Port muss zwischen 1 und 65535 liegen."));
    // An empty host passes, so an account not yet filled in can be saved; isConfigured tells
    // whether it is complete.
    if (security == QLatin1String("none") && !host.isEmpty() && !isLoopback(host))
        throw ZarnError(QStringLiteral("Ohne Verschlüsselung ist nur ein Mailserver auf diesem Rechner erlaubt."));
}

// Contains the protected password under "secret"; for display use publicJson, which gives only a
// yes or no.
ordered_json MailAccount::requestJson() const
{
    return {{"host", ZarnJson::str(host)},         {"port", port},
            {"security", ZarnJson::str(security)}, {"user", ZarnJson::str(user)},
            {"address", ZarnJson::str(address)},   {"secret", ZarnJson::str(protectedPassword)}};
}

ordered_json MailAccount::publicJson() const
{
    return {{"host", ZarnJson::str(host)},         {"port", port},
            {"security", ZarnJson::str(security)}, {"user", ZarnJson::str(user)},
            {"address", ZarnJson::str(address)},   {"hasPassword", hasPassword()}};
}

bool MailAccount::isLoopback(const QString& host)
{
    const QString name = host.trimmed().toLower();
    if (name == QLatin1String("localhost"))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}
