#pragma once

#include "core/cloud/cloud_session.h"
#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <future>
#include <mutex>
#include <optional>

// What a JSON request answered: the decoded body (the raw text as a JSON string when it is no
// JSON, none when empty) and the status.
struct CloudReply {
    std::optional<ordered_json> body;
    int status = 0;
};

// A storage answer as it came, not judged.
struct CloudRawReply {
    int status = 0;
    QByteArray body;
};

using CloudHeaders = QList<QPair<QByteArray, QByteArray>>;

// The one client of the cloud backend: connection settings, the session and every auth, REST,
// RPC and storage request. Requests block the calling thread until answered: call them from
// worker threads (ZarnTask), never the UI thread. Any thread may use the client at once; the
// session sits behind one lock and every caller that finds it expiring shares one refresh.
class CloudClient {
public:
    static inline const ZarnSetting<QString> urlSetting{QStringLiteral("cloud.url")};
    static inline const ZarnSetting<QString> keySetting{QStringLiteral("cloud.anon_key")};
    static inline const ZarnSetting<QString> sessionSetting{QStringLiteral("cloud.session")};
    static constexpr const char* defaultBucket = "projektdateien";

    static CloudClient& instance();

    CloudClient();
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

    // The built-in connection used while both settings are empty.
    static CloudConfig defaultConfig();
    // A secret (server) key that the program must never send.
    static bool isSecretKey(const QString& key);

    // Reads the connection settings and the stored session; bad stored data leaves the client
    // signed out and never fails.
    void load();
    // Checks and stores a new connection; the session is kept. Throws CloudException (status 0).
    void saveConfig(const QString& url, const QString& key);
    bool isConfigured() const;
    std::optional<CloudConfig> config() const;
    // The current session without refreshing it.
    std::optional<CloudSession> session() const;
    // Whether the session lives in the protected setting (not only in this process's memory).
    bool remembered() const;
    // The current session, refreshed first when it expires soon; none when signed out.
    std::optional<CloudSession> validSession();

    CloudSession signIn(const QString& email, const QString& password);
    // None while the address still has to be confirmed.
    std::optional<CloudSession> signUp(const QString& email, const QString& password, const QString& displayName);
    void resetPassword(const QString& email);
    // Signs out on this computer whatever the server says.
    void signOut();
    // The local half of signOut(): forgets the session here and gives the one it was.
    std::optional<CloudSession> forgetSession();
    // The server's half: ends that session there; a failure goes to the debug output only.
    void endAtServer(const CloudSession& ended);
    void updateDisplayName(const QString& name);

    QList<ordered_json> select(const QString& table, const QString& query);
    CloudReply update(const QString& table, const QString& query, const ordered_json& values);
    CloudReply deleteRows(const QString& table, const QString& query);
    std::optional<ordered_json> rpc(const QString& function, const ordered_json& params = ordered_json::object());

    QStringList listObjects(const QString& prefix);
    // False when the object exists already.
    bool uploadObject(const QString& key, const QByteArray& bytes, const QString& contentType,
                      const QString& bucket = QString::fromLatin1(defaultBucket));
    // With `maxBytes` above 0 a larger object is not taken: a CloudException (status 0) says so.
    QByteArray downloadObject(const QString& key, const QString& bucket = QString::fromLatin1(defaultBucket),
                              qint64 maxBytes = 0);
    void deleteObjects(const QStringList& paths);
    // Deletes every file below the prefix (sub-folders depth first); the number of files found.
    int deleteObjectsUnder(const QString& prefix);

    CloudReply _send(const QByteArray& method, const QString& path, bool auth = true,
                     const std::optional<ordered_json>& body = std::nullopt, const CloudHeaders& headers = {});
    CloudRawReply _storage(const QByteArray& method, const QString& path, const QByteArray& bytes = {},
                           const CloudHeaders& headers = {}, int timeoutSeconds = 300, qint64 maxBytes = 0);
    static QString _errorText(int status, const std::optional<ordered_json>& body);
    static QString _encodeKey(const QString& key);
    // A value in a filter of a REST query, percent-encoded so that it stays one value.
    static QString queryValue(const QString& value);

    std::optional<CloudSession> _refresh(const CloudSession& session);
    void _storeSession(const std::optional<CloudSession>& session);

private:
    CloudConfig readyConfig() const;
    CloudSession requireSession();
    std::optional<CloudSession> refreshShared(const CloudSession& current);
    std::optional<CloudSession> storedSession();
    CloudRawReply sendRaw(const QByteArray& method, const QString& url, const CloudHeaders& headers,
                          const QByteArray& body, int headSeconds, int bodySeconds, qint64 maxBytes = 0);

    mutable std::mutex m_lock;
    std::optional<CloudConfig> m_config;
    std::optional<CloudSession> m_session;
    bool m_remember = true;
    std::optional<std::shared_future<std::optional<CloudSession>>> m_refresh;
    // Keeps the stored session in the order the sessions were made current.
    std::mutex m_storeLock;
};
