#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The support package: one ZIP in the data folder's "Support" with the user's description, a
// short description of the system and the error logs of today and yesterday, no project data.
// Also the prepared mail to the support team. Plain synchronous file work that throws ZarnError;
// screens run it on a worker.
class SupportPackage {
public:
    // The support team's address for the prepared mail; used only when it holds an "@".
    static inline const ZarnSetting<QString> emailSetting{QStringLiteral("support.email")};
    // The build's own support address (ZARN_SUPPORT_EMAIL), empty unless the distributor set one.
    static QString builtInEmail();
    // The trimmed setting when it holds an "@", else the built-in address.
    static QString supportAddress(const QString& setting);

    static constexpr qint64 maxLogBytes = 2097152;

    // Writes "ZARNOVA_Support_<stamp>.zip" into the output folder (made with its parents) and
    // answers its path; a file of the same name is replaced. No log folder: no log found.
    static QString create(const QString& contact, const QString& dataDirectory, const QString& description,
                          bool withLogs, const std::optional<QString>& logFolder, const QString& outputFolder,
                          const QString& page);
    // The text of "system.txt", lines ending CR LF.
    static QString systemInfo(const QString& dataDirectory, const ZarnDateTime& created, const QString& page);
    // The text of "beschreibung.txt", lines ending CR LF.
    static QString descriptionText(const QString& description, const QString& contact);
    // "2026-03-05_141203" of the local time.
    static QString stamp(const ZarnDateTime& time);
    // "mailto:<address>?subject=…&body=…" for the link handler.
    static QString mailto(const QString& description, const QString& page, const QString& address,
                          const QString& packagePath);
    // The subject's summary of the description: one line, at most 58 characters.
    static QString summary(const QString& description);
    // Bearer tokens, JWT-shaped texts, "dpapi:" values and the values of apikey, access_token,
    // refresh_token and password parameters become "***"; other bytes stay as they are.
    static QByteArray withoutSecrets(const QByteArray& log);
    // Percent-encoding as a URI component: all but letters, digits and -_.!~*'() as %XX.
    static QString encodeComponent(const QString& text);

private:
    // "2026-03-05" of the local time.
    static QString date(const ZarnDateTime& time);
};
