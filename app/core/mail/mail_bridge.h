#pragma once

#include "core/format/zarn_json.h"
#include "core/mail/mail_account.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// The failure of the mail bridge: one German sentence for the user, which is also its text.
class OutlookException : public ZarnError {
public:
    explicit OutlookException(const QString& message) : ZarnError(message) {}
};

struct OutlookFolderResult {
    QString root;
    QString rootId;
    QString storeId;
    int created = 0;
};

// One mail as the bridge lists it.
struct OutlookMail {
    QString entryId;
    QString messageId;
    QString folder;
    QString subject;
    QString senderName;
    QString senderEmail;
    QString to;
    ZarnDateTime received;
    QStringList attachments;
    QString preview;
    bool sent = false;

    static OutlookMail fromJson(const ordered_json& json);
};

// The one road to the mail program. Each call writes a request file into the bridge folder, runs
// the bridge as a child process, waits for it within a limit and reads its result file. On Windows
// the child is the built-in PowerShell script driving the desktop mail program; elsewhere it is
// the program zarnova_mail_bridge beside this one, which answers the same files over the IMAP
// account. Every call blocks until the child has ended: run it on a worker (ZarnTask).
class PowerShellOutlookBridge {
public:
    static constexpr int defaultLimitMs = 180'000;
    static constexpr int listLimitMs = 360'000;
    // Request and result files left by an earlier run (a crash) are removed after this age.
    static constexpr qint64 staleSeconds = 9'060;
    // A child past its limit is asked to end, then killed after this grace.
    static constexpr int endGraceMs = 2'000;
    static inline const char* scriptName = "zarn_outlook_v1.ps1";
    // Names another bridge program (tests); set but empty means there is none.
    static inline const char* programVariable = "ZARNOVA_MAIL_BRIDGE";

    // The account goes with every request outside Windows; without one nothing is started there.
    explicit PowerShellOutlookBridge(QString directory, std::optional<MailAccount> account = std::nullopt);
    // The filing's three calls can be stood in for (tests, benchmarks).
    virtual ~PowerShellOutlookBridge() = default;

    const QString& directory() const { return m_directory; }

    virtual OutlookFolderResult ensureFolders(const QStringList& root, const QList<QStringList>& folders) const;
    virtual std::vector<OutlookMail> listMails(const QStringList& root, const QString& rootId,
                                               const QString& storeId) const;
    // Entry id to (error, saved path); an empty list starts nothing.
    virtual QMap<QString, std::pair<std::optional<QString>, std::optional<QString>>>
    saveMany(const QList<std::pair<QString, QString>>& items) const;
    ordered_json open(const QString& entryId) const;
    ordered_json showFolder(const QStringList& root, const QString& rootId, const QString& storeId) const;

    // One exchange: the request out, the child run, the result object back or OutlookException.
    // Request and result files are gone when it returns, whatever happened.
    ordered_json run(const ordered_json& request, int limitMs = defaultLimitMs) const;

    // The mapping of the mail program's known failures to what a user can do about them.
    static QString friendly(const QString& error);
    // The built-in script text (Windows).
    static QByteArray scriptText();
    // Writes the script file (byte-order mark, then the text) when it is missing or differs;
    // true when it was written.
    static bool ensureScript(const QString& directory);
    // The bridge program outside Windows: ZARNOVA_MAIL_BRIDGE when set, else the program beside
    // this one; empty when there is none.
    static QString programPath();

private:
    QString m_directory;
    std::optional<MailAccount> m_account;
};
