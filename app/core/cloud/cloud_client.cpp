/*
 * Talks to the cloud's auth, table and storage endpoints with blocking HTTP calls and keeps the
 * connection settings and the signed-in session. Auth and table requests pass through _send, which
 * throws on an HTTP error status; storage requests pass through _storage, which leaves the status
 * to its caller; both end in sendRaw. Calls made as the signed-in user take their token from
 * requireSession, which first renews a session near its expiry. m_lock guards config, session,
 * remember flag and pending renewal and is released before network or database work, while
 * m_storeLock orders session writes. Either load or saveConfig must have set a config before a
 * request.
 */
#include "core/cloud/cloud_client.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/net/zarn_http.h"
#include "core/platform/session_store_io.h"
#include "core/security/dpapi_windows.h"
#include "core/util/zarn_clock.h"

#include <QDebug>
#include <QUrl>

namespace {

const QString secretKeyPrefix = QStringLiteral("zarn_secret_");
const QString notConfiguredText =
    QStringLiteral("Die Cloud ist noch nicht eingerichtet (Projekt-URL und Schlüssel fehlen).");
const QString signedOutText = QStringLiteral("Nicht angemeldet.");
const QString offlineText =
    QStringLiteral("Keine Verbindung zur Cloud – Internet prüfen. Es wird lokal weitergearbeitet.");
const QString timeoutText = QStringLiteral("Die Cloud antwortet nicht (Zeitüberschreitung).");
// A session counts as due this long before its real expiry, so that a token does not lapse while a
// request is on its way.
constexpr int refreshMarginSeconds = 90;
// Serves both as the requested page size and as the test for the last page, so the two cannot
// drift apart.
constexpr int listPage = 1000;
// Paths per delete request: 1200 files go out as 500, 500 and 200.
constexpr int deleteChunk = 500;

// Request paths bring their own leading slash, so a base URL that kept one would yield a double
// slash.
QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QDateTime clockNow()
{
    return QDateTime::fromMSecsSinceEpoch(ZarnClock::nowMillis());
}

WorkspaceRepository settings()
{
    return WorkspaceRepository(ZarnDatabase::instance());
}

// The answer text as UTF-8 (malformed sequences replaced): none when empty, JSON when it reads,
// else the text itself.
std::optional<ordered_json> decodedBody(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return std::nullopt;
    // Encoding the decoded text again hands the parser well-formed UTF-8 even if the answer was
    // not.
    if (std::optional<ordered_json> parsed = ZarnJson::tryParse(text.toUtf8()))
        return parsed;
    return ZarnJson::str(text);
}

// Later headers replace earlier ones of the same name.
void putHeaders(CloudHeaders& into, const CloudHeaders& given)
{
    for (const auto& header : given) {
        bool replaced = false;
        for (auto& existing : into) {
            // Header names are case-insensitive in HTTP. Replacing instead of appending is what
            // lets endAtServer put its own Authorization in place of the one _send sets.
            if (existing.first.compare(header.first, Qt::CaseInsensitive) == 0) {
                existing.second = header.second;
                replaced = true;
            }
        }
        if (!replaced)
            into.append(header);
    }
}

// JSON null counts as an empty list; unreadable text or any other non-array throws, so callers can
// loop over the result without checking it.
ordered_json storageJson(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    std::optional<ordered_json> parsed = ZarnJson::tryParse(text.toUtf8());
    if (!parsed)
        throw ZarnError(QStringLiteral("Die Dateiliste der Cloud ist nicht lesbar."));
    if (parsed->is_null())
        return ordered_json::array();
    if (!parsed->is_array())
        throw ZarnError(QStringLiteral("Die Dateiliste der Cloud ist nicht lesbar."));
    // Dereferencing the optional gives an lvalue, so without the move the whole list would be
    // copied.
    return std::move(*parsed);
}

QByteArray jsonBytes(const ordered_json& value)
{
    return ZarnJson::writeUtf8(value);
}

// Needed for storage calls with a JSON body, because _storage sets no content type itself, unlike
// _send.
const CloudHeaders jsonContent{{"Content-Type", "application/json"}};

// The two tokens of a stored session or a token answer; none without an access token.
std::optional<CloudSession> cloudTokensOf(const ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    CloudSession session;
    session.accessToken = ZarnJson::readText(json, "access_token");
    if (session.accessToken.isEmpty())
        return std::nullopt;
    session.refreshToken = ZarnJson::readText(json, "refresh_token");
    return session;
}

} // namespace

// Checks the form only: an https URL and a key of at least 21 characters. While it fails,
// readyConfig throws and neither _send nor _storage sends anything.
bool CloudConfig::isComplete() const
{
    return url.startsWith(QLatin1String("https://")) && anonKey.size() > 20;
}

ordered_json CloudSession::toJson() const
{
    ordered_json out = ordered_json::object();
    out["access_token"] = ZarnJson::toStd(accessToken);
    out["refresh_token"] = ZarnJson::toStd(refreshToken);
    // Written in UTC with milliseconds, so the stored moment does not depend on the time zone in
    // force when it is read back.
    out["expires_at"] = ZarnJson::toStd(expiresAt.toUTC().toString(Qt::ISODateWithMs));
    out["user_id"] = ZarnJson::toStd(userId);
    out["email"] = ZarnJson::toStd(email);
    out["display_name"] = ZarnJson::toStd(displayName);
    return out;
}

std::optional<CloudSession> CloudSession::fromJson(const ordered_json& json)
{
    std::optional<CloudSession> tokens = cloudTokensOf(json);
    if (!tokens)
        return std::nullopt;
    CloudSession session = std::move(*tokens);
    session.userId = ZarnJson::readText(json, "user_id");
    session.email = ZarnJson::readText(json, "email");
    session.displayName = ZarnJson::readText(json, "display_name");
    const std::optional<ZarnDateTime> expiry = ZarnDateTime::parse(ZarnJson::readText(json, "expires_at"));
    // An unreadable expiry becomes the present moment. expiresSoon is then true at once, so the
    // session is renewed before use instead of being trusted for an unknown time.
    session.expiresAt = expiry && expiry->isValid() ? expiry->toLocal().toQDateTime() : clockNow();
    return session;
}

std::optional<CloudSession> CloudSession::fromAuthResponse(const ordered_json& json)
{
    std::optional<CloudSession> tokens = cloudTokensOf(json);
    if (!tokens)
        return std::nullopt;
    CloudSession session = std::move(*tokens);
    const auto expiresIn = json.find("expires_in");
    // The answer gives a lifetime, not a moment; without a number one hour is assumed. With 3600
    // received at 12:00:00 the session expires at 13:00:00, and expiresSoon turns true just after
    // 12:58:30.
    const qint64 seconds =
        expiresIn != json.end() && expiresIn->is_number() ? qint64(expiresIn->get<double>()) : qint64(3600);
    session.expiresAt = clockNow().addSecs(seconds);
    const auto user = json.find("user");
    // A missing user does not reject the session: the tokens stand, and the user fields are read
    // from an empty object.
    const ordered_json userObject = user != json.end() && user->is_object() ? *user : ordered_json::object();
    session.userId = ZarnJson::readText(userObject, "id");
    session.email = ZarnJson::readText(userObject, "email");
    const auto meta = userObject.find("user_metadata");
    if (meta != userObject.end() && meta->is_object())
        session.displayName = ZarnJson::readText(*meta, "display_name");
    return session;
}

// Also true long after the expiry, so a session stored by an earlier run is renewed before its
// first use.
bool CloudSession::expiresSoon() const
{
    return clockNow() > expiresAt.addSecs(-refreshMarginSeconds);
}

// Created on first use; C++ guarantees that this happens once even if several threads arrive
// together.
CloudClient& CloudClient::instance()
{
    static CloudClient client;
    return client;
}

CloudClient::CloudClient() = default;

// Recognises a secret key by its prefix, by the plain role name, or by the role inside a token of
// three dot-separated parts. For the last, the middle part is decoded: {"role":"service_role"}
// gives true, {"role":"anon"} gives false, and whatever cannot be decoded or parsed gives false.
bool CloudClient::isSecretKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.startsWith(secretKeyPrefix) || trimmed.contains(QLatin1String("service_role")))
        return true;
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    // Strict decoding makes a part with foreign characters fail here; the lenient default would
    // skip them and decode the rest.
    const auto payload = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return false;
    const std::optional<ordered_json> json = ZarnJson::tryParse(QString::fromUtf8(*payload).toUtf8());
    if (!json || !json->is_object())
        return false;
    const auto role = json->find("role");
    return role != json->end() && role->is_string() && role->get<std::string>() == "service_role";
}

// Works on local values and takes the lock only for the three assignments at the end, so other
// threads see config, session and remember flag change together.
void CloudClient::load()
{
    WorkspaceRepository store = settings();
    QString url = store.read(urlSetting).trimmed();
    QString key = store.read(keySetting).trimmed();
    // The built-in connection applies only when both settings are empty. A URL stored without a
    // key is kept as it is and leaves the config incomplete.
    if (url.isEmpty() && key.isEmpty()) {
        const CloudConfig builtIn = defaultConfig();
        url = builtIn.url;
        key = builtIn.anonKey;
    }
    if (isSecretKey(key)) {
        // Only saveConfig checks what it stores; a key put there otherwise is never sent.
        ErrorLog::info(QStringLiteral("Cloud: ein geheimer Schlüssel ist eingetragen; die Cloud bleibt bis zur "
                                      "Eingabe des öffentlichen Schlüssels aus."));
        // The empty key fails isComplete, which is what keeps the cloud switched off.
        key.clear();
    }
    const CloudConfig config{withoutTrailingSlashes(url), key};

    const std::optional<QString> stored = store.stored(sessionSetting);
    std::optional<QString> text;
    // A stored session that cannot be unprotected counts as absent, so loading goes on and the
    // user can sign in again.
    try {
        text = Dpapi::unprotect(stored);
    } catch (const ZarnError&) {
        text = std::nullopt;
    }
    // Replaces a session stored unprotected by its protected form, or by an empty entry when
    // protection does not take. The text was read before this, so the rewrite does not change what
    // is loaded below.
    if (stored && !stored->isEmpty() && !Dpapi::isProtected(*stored)) {
        const QString protectedText = Dpapi::protect(*stored);
        store.write(sessionSetting, Dpapi::isProtected(protectedText) ? protectedText : QString());
    }
    bool remember = true;
    if (!text || text->isEmpty()) {
        const std::optional<QString> memory = SessionStore::read();
        if (memory && !memory->isEmpty()) {
            text = memory;
            // A session found only in SessionStore was not kept in the settings. With the flag
            // off, _storeSession puts its renewals back into SessionStore too.
            remember = false;
        }
    }
    std::optional<CloudSession> session;
    if (text && !text->isEmpty()) {
        if (const std::optional<ordered_json> json = ZarnJson::tryParse(text->toUtf8()))
            session = CloudSession::fromJson(*json);
    }
    const std::lock_guard guard(m_lock);
    m_config = config;
    m_remember = remember;
    m_session = session;
}

// Both checks come before the first write, so a rejected entry leaves the stored and the current
// config untouched. Status 0 marks an error that carries no HTTP status.
void CloudClient::saveConfig(const QString& url, const QString& key)
{
    if (isSecretKey(key))
        throw CloudException(QStringLiteral("Das ist ein geheimer Schlüssel (service_role / secret) – bitte den anon- "
                                            "bzw. publishable-Schlüssel verwenden."),
                             0);
    if (!url.trimmed().startsWith(QLatin1String("https://")))
        throw CloudException(QStringLiteral("Die Project URL beginnt mit https://"), 0);
    const CloudConfig config{withoutTrailingSlashes(url.trimmed()), key.trimmed()};
    WorkspaceRepository store = settings();
    store.write(urlSetting, config.url);
    store.write(keySetting, config.anonKey);
    const std::lock_guard guard(m_lock);
    m_config = config;
}

bool CloudClient::isConfigured() const
{
    const std::lock_guard guard(m_lock);
    return m_config && m_config->isComplete();
}

std::optional<CloudConfig> CloudClient::config() const
{
    const std::lock_guard guard(m_lock);
    return m_config;
}

std::optional<CloudSession> CloudClient::session() const
{
    const std::lock_guard guard(m_lock);
    return m_session;
}

// False while signed out, whatever the flag says, because the flag alone only decides where the
// next stored session goes.
bool CloudClient::remembered() const
{
    const std::lock_guard guard(m_lock);
    return m_session && m_remember;
}

// Returns a copy, so one request works with a matching URL and key even if saveConfig replaces
// them meanwhile.
CloudConfig CloudClient::readyConfig() const
{
    const std::lock_guard guard(m_lock);
    if (!m_config || !m_config->isComplete())
        throw CloudException(notConfiguredText, 0);
    return *m_config;
}

// Returns none when signed out and the held session while it is fresh; otherwise it blocks for a
// renewal, whose errors pass to the caller. It takes m_lock itself, so it must not be called with
// that lock held.
std::optional<CloudSession> CloudClient::validSession()
{
    std::optional<CloudSession> current = session();
    if (!current || !current->expiresSoon())
        return current;
    return refreshShared(*current);
}

// Lets concurrent callers share one renewal, since a refresh token is used up by its use. The
// first caller publishes a future in m_refresh and does the work; later ones wait on it. Three
// threads arriving together cause one request and receive the same session or the same exception.
std::optional<CloudSession> CloudClient::refreshShared(const CloudSession& current)
{
    std::shared_future<std::optional<CloudSession>> pending;
    std::optional<std::promise<std::optional<CloudSession>>> mine;
    {
        const std::lock_guard guard(m_lock);
        // A sign-out may have come between the caller's look at the session and this lock.
        if (!m_session)
            return std::nullopt;
        // Another caller may have finished a refresh since this one looked.
        if (!m_session->expiresSoon())
            return m_session;
        if (m_refresh) {
            pending = *m_refresh;
        } else {
            // The promise and its future are set up under the lock, so that no second caller can
            // start a renewal of its own.
            mine.emplace();
            pending = mine->get_future().share();
            m_refresh = pending;
        }
    }
    if (mine) {
        try {
            CloudSession base = current;
            // Another window of this user may have refreshed the stored session already, which
            // used up the refresh token this process holds.
            if (std::optional<CloudSession> stored = storedSession();
                stored && stored->accessToken != current.accessToken) {
                base = *stored;
            }
            std::optional<CloudSession> fresh;
            // A session another window has already renewed is adopted without a request, and needs
            // no storing because it came from the store. If the stored one is due as well, its
            // newer refresh token is used for the request.
            if (base.accessToken != current.accessToken && !base.expiresSoon()) {
                const std::lock_guard guard(m_lock);
                m_session = base;
                fresh = base;
            } else {
                fresh = _refresh(base);
            }
            mine->set_value(fresh);
        } catch (...) {
            // Hands the failure to the waiting threads and, through pending.get below, to this
            // caller. Without it they would get a broken promise error instead of the cause.
            mine->set_exception(std::current_exception());
        }
        // Cleared only after the result is set: a caller arriving in between finds a fresh session
        // or the finished future. Clearing it after a failure too lets the next call try again.
        const std::lock_guard guard(m_lock);
        m_refresh.reset();
    }
    return pending.get();
}

// Reads the session from the settings without changing the one in memory. Any ZarnError counts as
// none, and refreshShared then goes on with the session it holds.
std::optional<CloudSession> CloudClient::storedSession()
{
    {
        // The inner block releases the lock before the database is read.
        const std::lock_guard guard(m_lock);
        if (!m_remember)
            return std::nullopt;
    }
    try {
        const std::optional<QString> text = Dpapi::unprotect(settings().stored(sessionSetting));
        if (!text || text->isEmpty())
            return std::nullopt;
        const std::optional<ordered_json> json = ZarnJson::tryParse(text->toUtf8());
        return json ? CloudSession::fromJson(*json) : std::nullopt;
    } catch (const ZarnError&) {
        return std::nullopt;
    }
}

std::optional<CloudSession> CloudClient::_refresh(const CloudSession& session)
{
    ordered_json body = ordered_json::object();
    body["refresh_token"] = ZarnJson::toStd(session.refreshToken);
    CloudReply reply;
    try {
        // Sent without user authorization on purpose: that would lead through requireSession back
        // into refreshShared, where this thread would wait for the future it has yet to fulfil.
        reply = _send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), false, body);
    } catch (const CloudException& error) {
        // With these statuses the server has refused the refresh token, so the session is dropped.
        // Other failures, such as status 0 while offline or a 500, keep it for a later attempt.
        if (error.status() == 400 || error.status() == 401)
            _storeSession(std::nullopt);
        throw;
    }
    std::optional<CloudSession> fresh = reply.body ? CloudSession::fromAuthResponse(*reply.body) : std::nullopt;
    // A successful answer without an access token stores none here, which signs the user out.
    _storeSession(fresh);
    return fresh;
}

// Sets the session in memory and then in one of two places: the settings if it is remembered and
// could be protected, otherwise SessionStore. The place not used is emptied, and none empties
// both.
void CloudClient::_storeSession(const std::optional<CloudSession>& session)
{
    // Held to the end, so that two writers cannot leave one session in memory and the other in the
    // store. m_lock is taken inside it; code holding m_lock must therefore not call this method.
    const std::lock_guard order(m_storeLock);
    bool remember = false;
    {
        const std::lock_guard guard(m_lock);
        m_session = session;
        remember = m_remember;
    }
    WorkspaceRepository store = settings();
    bool writtenProtected = false;
    if (!session || !remember) {
        store.write(sessionSetting, QString());
    } else {
        // The result is tested before it is written, so a text that did not come out protected
        // does not reach the settings.
        const QString protectedText = Dpapi::protect(ZarnJson::writeString(session->toJson()));
        writtenProtected = Dpapi::isProtected(protectedText);
        store.write(sessionSetting, writtenProtected ? protectedText : QString());
    }
    if (session && !writtenProtected)
        SessionStore::write(ZarnJson::writeString(session->toJson()));
    else
        SessionStore::write(std::nullopt);
}

// Being signed out raises 401, the status a server refusal has, so callers can treat both alike. A
// failed renewal throws its own error instead.
CloudSession CloudClient::requireSession()
{
    std::optional<CloudSession> session = validSession();
    if (!session)
        throw CloudException(signedOutText, 401);
    return *session;
}

// Returns whatever HTTP status arrives, errors included, and throws only when the exchange itself
// fails. Connection, timeout and size failures carry status 0; the rest become a ZarnError with
// the detail.
CloudRawReply CloudClient::sendRaw(const QByteArray& method, const QString& url, const CloudHeaders& headers,
                                   const QByteArray& body, int headSeconds, int bodySeconds, qint64 maxBytes)
{
    ZarnHttpRequest request;
    request.method = method;
    // Tolerant mode lets QUrl correct small slips, such as a stray percent sign, instead of
    // rejecting the URL.
    request.url = QUrl(url, QUrl::TolerantMode);
    request.headers = headers;
    request.body = body;
    request.headTimeoutMs = headSeconds * 1000;
    request.bodyTimeoutMs = bodySeconds * 1000;
    // Looked up for each request; an unset variable gives an empty path.
    request.extraCaFile = qEnvironmentVariable("ZARNOVA_CLOUD_CA");
    request.maxBodyBytes = maxBytes;
    const ZarnHttpResponse response = ZarnHttp::send(request);
    switch (response.failure) {
    case ZarnHttpResponse::Failure::none:
        return {response.status, response.body};
    case ZarnHttpResponse::Failure::connection:
        throw CloudException(offlineText, 0);
    case ZarnHttpResponse::Failure::timeout:
        throw CloudException(timeoutText, 0);
    case ZarnHttpResponse::Failure::tooLarge:
        // Divided as double so that fractions survive: 1572864 bytes read as 1.5 MiB.
        throw CloudException(QStringLiteral("Die Datei ist größer als %1 MiB.").arg(double(maxBytes) / (1024 * 1024)),
                             0);
    case ZarnHttpResponse::Failure::other:
        break;
    }
    throw ZarnError(QStringLiteral("Die Anfrage an die Cloud ist fehlgeschlagen."), response.detail);
}

// With auth the bearer is the user's access token, without it the public key; the apikey header
// carries the public key in both cases. Getting the token may renew the session, which comes back
// into this method once with auth off.
CloudReply CloudClient::_send(const QByteArray& method, const QString& path, bool auth,
                              const std::optional<ordered_json>& body, const CloudHeaders& headers)
{
    const CloudConfig config = readyConfig();
    QString bearer = config.anonKey;
    if (auth)
        bearer = requireSession().accessToken;
    CloudHeaders all{{"apikey", config.anonKey.toUtf8()},
                     {"Authorization", "Bearer " + bearer.toUtf8()},
                     {"Content-Type", "application/json; charset=utf-8"},
                     {"Accept", "application/json"}};
    // Applied last, so that a caller's header wins over the defaults above.
    putHeaders(all, headers);
    const CloudRawReply raw = sendRaw(method, config.url + path, all, body ? jsonBytes(*body) : QByteArray(), 20, 60);
    CloudReply reply{decodedBody(raw.body), raw.status};
    if (reply.status >= 400)
        throw CloudException(_errorText(reply.status, reply.body), reply.status);
    return reply;
}

// Needs a signed-in user. It returns error statuses instead of throwing, because uploadObject has
// to tell an existing object from a failure. The given timeout covers the body; the response head
// has 30 seconds.
CloudRawReply CloudClient::_storage(const QByteArray& method, const QString& path, const QByteArray& bytes,
                                    const CloudHeaders& headers, int timeoutSeconds, qint64 maxBytes)
{
    const CloudConfig config = readyConfig();
    const CloudSession session = requireSession();
    CloudHeaders all{{"apikey", config.anonKey.toUtf8()}, {"Authorization", "Bearer " + session.accessToken.toUtf8()}};
    putHeaders(all, headers);
    return sendRaw(method, config.url + QStringLiteral("/storage/v1/") + path, all, bytes, 30, timeoutSeconds,
                   maxBytes);
}

// Takes the first of the four fields that is not null, then translates the messages it knows. A
// body that is not an object gives no message, so plain text with status 500 ends as "Cloud-Fehler
// 500".
QString CloudClient::_errorText(int status, const std::optional<ordered_json>& body)
{
    QString message;
    if (body && body->is_object()) {
        for (const char* key : {"msg", "message", "error_description", "error"}) {
            const auto found = body->find(key);
            if (found != body->end() && !found->is_null()) {
                message = ZarnJson::textForm(*found);
                break;
            }
        }
    }
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("invalid login credentials")))
        return QStringLiteral("E-Mail oder Passwort stimmt nicht.");
    if (lower.contains(QLatin1String("email not confirmed")))
        return QStringLiteral("Die E-Mail-Adresse ist noch nicht bestätigt – bitte den Link in der Bestätigungs-Mail "
                              "öffnen.");
    if (lower.contains(QLatin1String("user already registered")))
        return QStringLiteral("Für diese E-Mail gibt es schon ein Konto – bitte anmelden.");
    if (lower.contains(QLatin1String("password should be")))
        return QStringLiteral("Das Passwort ist zu kurz (mindestens 8 Zeichen).");
    // Tested after the known messages, so a wrong password answered with 401 is not reported as an
    // expired sign-in.
    if (status == 401)
        return QStringLiteral("Die Anmeldung ist abgelaufen – bitte neu anmelden.");
    if (message.isEmpty())
        return QStringLiteral("Cloud-Fehler ") + QString::number(status);
    return message;
}

// Encodes segment by segment so that the slashes stay separators: "a b/c#1.pdf" becomes
// "a%20b/c%231.pdf".
QString CloudClient::_encodeKey(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('/'));
    for (QString& part : parts)
        // As a URI component: letters, digits and -_.!~*'() stay.
        part = QString::fromLatin1(QUrl::toPercentEncoding(part, "!*'()"));
    return parts.join(QLatin1Char('/'));
}

// Keeps a value from breaking up the query it is put into: "a&b" becomes "a%26b" and does not
// start a new parameter.
QString CloudClient::queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

CloudSession CloudClient::signIn(const QString& email, const QString& password)
{
    ordered_json body = ordered_json::object();
    body["email"] = ZarnJson::toStd(email.trimmed());
    // Unlike the address, the password is not trimmed, since spaces can belong to it.
    body["password"] = ZarnJson::toStd(password);
    const CloudReply reply = _send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), false, body);
    const std::optional<CloudSession> session = reply.body ? CloudSession::fromAuthResponse(*reply.body) : std::nullopt;
    if (!session)
        throw CloudException(QStringLiteral("Anmeldung fehlgeschlagen."), 0);
    {
        const std::lock_guard guard(m_lock);
        // Must come before _storeSession, which reads the flag; otherwise a sign-in following an
        // unremembered session would not reach the settings.
        m_remember = true;
    }
    _storeSession(session);
    return *session;
}

// Returns none when the server accepts the request but sends no access token; the session held
// until then stays in place.
std::optional<CloudSession> CloudClient::signUp(const QString& email, const QString& password,
                                                const QString& displayName)
{
    ordered_json body = ordered_json::object();
    body["email"] = ZarnJson::toStd(email.trimmed());
    body["password"] = ZarnJson::toStd(password);
    body["data"] = ordered_json::object();
    body["data"]["display_name"] = ZarnJson::toStd(displayName.trimmed());
    const CloudReply reply = _send("POST", QStringLiteral("/auth/v1/signup"), false, body);
    std::optional<CloudSession> session = reply.body ? CloudSession::fromAuthResponse(*reply.body) : std::nullopt;
    if (session) {
        {
            const std::lock_guard guard(m_lock);
            m_remember = true;
        }
        _storeSession(session);
    }
    return session;
}

void CloudClient::resetPassword(const QString& email)
{
    ordered_json body = ordered_json::object();
    body["email"] = ZarnJson::toStd(email.trimmed());
    _send("POST", QStringLiteral("/auth/v1/recover"), false, body);
}

// The local session goes first, so signing out takes effect even without a connection.
void CloudClient::signOut()
{
    if (const std::optional<CloudSession> ended = forgetSession())
        endAtServer(*ended);
}

std::optional<CloudSession> CloudClient::forgetSession()
{
    // Copied before it is erased, because endAtServer still needs its access token.
    const std::optional<CloudSession> ended = session();
    _storeSession(std::nullopt);
    const std::lock_guard guard(m_lock);
    m_remember = true;
    return ended;
}

// Passes the token explicitly, since the session is already forgotten and requireSession would
// throw. A failure is only logged: locally the user is signed out by now.
void CloudClient::endAtServer(const CloudSession& ended)
{
    try {
        _send("POST", QStringLiteral("/auth/v1/logout?scope=local"), false, ordered_json::object(),
              {{"Authorization", "Bearer " + ended.accessToken.toUtf8()}});
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Cloud-Abmeldung am Server fehlgeschlagen: ") +
                                  ErrorLog::describe(std::current_exception());
    }
}

// Sends nothing when signed out or when the trimmed name is empty or unchanged.
void CloudClient::updateDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    const std::optional<CloudSession> current = session();
    if (!current || trimmed.isEmpty() || trimmed == current->displayName)
        return;
    ordered_json body = ordered_json::object();
    body["data"] = ordered_json::object();
    body["data"]["display_name"] = ZarnJson::toStd(trimmed);
    _send("PUT", QStringLiteral("/auth/v1/user"), true, body);
    // Read again because the request may have renewed the tokens; storing the earlier copy would
    // bring back used ones. After a sign-out in the meantime nothing is stored.
    if (std::optional<CloudSession> now = session()) {
        now->displayName = trimmed;
        _storeSession(now);
    }
}

// The query goes into the URL as given, so values in it must be encoded beforehand, as queryValue
// does. An empty answer gives no rows, while one entry that is not an object makes the whole call
// throw.
QList<ordered_json> CloudClient::select(const QString& table, const QString& query)
{
    const CloudReply reply = _send("GET", QStringLiteral("/rest/v1/") + table + QLatin1Char('?') + query);
    QList<ordered_json> rows;
    if (!reply.body)
        return rows;
    if (!reply.body->is_array())
        throw ZarnError(QStringLiteral("Die Cloud hat keine Zeilenliste geliefert."));
    for (const ordered_json& row : *reply.body) {
        if (!row.is_object())
            throw ZarnError(QStringLiteral("Die Cloud hat keine Zeilenliste geliefert."));
        rows.append(row);
    }
    return rows;
}

// The query selects the rows to change, and the Prefer header asks the server not to send them
// back.
CloudReply CloudClient::update(const QString& table, const QString& query, const ordered_json& values)
{
    return _send("PATCH", QStringLiteral("/rest/v1/") + table + QLatin1Char('?') + query, true, values,
                 {{"Prefer", "return=minimal"}});
}

CloudReply CloudClient::deleteRows(const QString& table, const QString& query)
{
    return _send("DELETE", QStringLiteral("/rest/v1/") + table + QLatin1Char('?') + query, true, std::nullopt,
                 {{"Prefer", "return=minimal"}});
}

// None stands for an empty answer. An answer that is not JSON comes back as a JSON string, so
// callers have to check the type.
std::optional<ordered_json> CloudClient::rpc(const QString& function, const ordered_json& params)
{
    return _send("POST", QStringLiteral("/rest/v1/rpc/") + function, true, params).body;
}

// Asks for one page only, the 100 newest entries; older ones are left out.
QStringList CloudClient::listObjects(const QString& prefix)
{
    ordered_json body = ordered_json::object();
    body["prefix"] = ZarnJson::toStd(prefix);
    body["limit"] = 100;
    body["offset"] = 0;
    body["sortBy"] = ordered_json::object();
    body["sortBy"]["column"] = "created_at";
    body["sortBy"]["order"] = "desc";
    const CloudRawReply reply = _storage("POST", QStringLiteral("object/list/") + QLatin1String(defaultBucket),
                                         jsonBytes(body), jsonContent, 60);
    if (reply.status >= 400)
        throw CloudException(QStringLiteral("Dateiliste nicht geladen (%1).").arg(reply.status), reply.status);
    QStringList names;
    for (const ordered_json& entry : storageJson(reply.body)) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        // Entries without an id are folders, the same test by which deleteObjectsUnder decides to
        // descend.
        if (id == entry.end() || id->is_null())
            continue;
        const auto name = entry.find("name");
        names.append(name == entry.end() ? QString() : ZarnJson::textForm(*name));
    }
    return names;
}

// True means stored, false that the key is already taken. The x-upsert header tells the server not
// to overwrite, so a repeated upload leaves the first content in place.
bool CloudClient::uploadObject(const QString& key, const QByteArray& bytes, const QString& contentType,
                               const QString& bucket)
{
    const CloudRawReply reply =
        _storage("POST", QStringLiteral("object/") + bucket + QLatin1Char('/') + _encodeKey(key), bytes,
                 {{"Content-Type", contentType.toUtf8()}, {"x-upsert", "false"}}, 300);
    if (reply.status < 400)
        return true;
    const QString text = QString::fromUtf8(reply.body);
    // The text is searched as well, so that a duplicate reported with another status than 409 also
    // counts as existing.
    if (reply.status == 409 || text.contains(QLatin1String("already exists")) ||
        text.contains(QLatin1String("Duplicate")))
        return false;
    throw CloudException(QStringLiteral("Datei nicht hochgeladen (%1): ").arg(reply.status) + text.left(200),
                         reply.status);
}

// Holds the whole file in memory. Exceeding maxBytes throws from sendRaw with status 0, whereas a
// server refusal carries its HTTP status.
QByteArray CloudClient::downloadObject(const QString& key, const QString& bucket, qint64 maxBytes)
{
    const CloudRawReply reply =
        _storage("GET", QStringLiteral("object/authenticated/") + bucket + QLatin1Char('/') + _encodeKey(key), {}, {},
                 300, maxBytes);
    if (reply.status >= 400)
        throw CloudException(QStringLiteral("Datei nicht geladen (%1).").arg(reply.status), reply.status);
    return reply.body;
}

// Works on a fixed bucket, unlike deleteObjectsUnder. The paths travel in the JSON body and so are
// not percent-encoded.
void CloudClient::deleteObjects(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    ordered_json body = ordered_json::object();
    body["prefixes"] = ordered_json::array();
    for (const QString& path : paths)
        body["prefixes"].push_back(ZarnJson::toStd(path));
    const CloudRawReply reply =
        _storage("DELETE", QStringLiteral("object/profilbilder"), jsonBytes(body), jsonContent, 60);
    if (reply.status >= 400)
        throw CloudException(QStringLiteral("Datei nicht gelöscht (%1).").arg(reply.status), reply.status);
}

// Collects the paths of the whole tree first and deletes afterwards, because deleting while paging
// would shift the offsets and skip files. Returns the number of files collected.
int CloudClient::deleteObjectsUnder(const QString& prefix)
{
    QStringList files;
    const std::function<void(const QString&)> walk = [&](const QString& folder) {
        // Pages until one comes back short: 2500 entries are read at offsets 0, 1000 and 2000.
        // Exactly 1000 entries cost a second request, which returns an empty page.
        for (int offset = 0;; offset += listPage) {
            ordered_json body = ordered_json::object();
            body["prefix"] = ZarnJson::toStd(folder);
            body["limit"] = listPage;
            body["offset"] = offset;
            const CloudRawReply reply = _storage("POST", QStringLiteral("object/list/") + QLatin1String(defaultBucket),
                                                 jsonBytes(body), jsonContent, 60);
            if (reply.status >= 400)
                throw CloudException(QStringLiteral("Dateiliste nicht geladen (%1).").arg(reply.status), reply.status);
            const ordered_json entries = storageJson(reply.body);
            for (const ordered_json& entry : entries) {
                if (!entry.is_object())
                    continue;
                const auto name = entry.find("name");
                if (name == entry.end() || name->is_null())
                    continue;
                const QString path = folder + ZarnJson::textForm(*name);
                const auto id = entry.find("id");
                if (id == entry.end() || id->is_null())
                    walk(path + QLatin1Char('/'));
                else
                    files.append(path);
            }
            if (entries.size() < std::size_t(listPage))
                break;
        }
    };
    // The closing slash confines the listing to this folder: "p1" becomes "p1/" and does not match
    // "p10/". It also separates folder and name when the paths are put together.
    walk(prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/'));
    for (qsizetype start = 0; start < files.size(); start += deleteChunk) {
        ordered_json body = ordered_json::object();
        body["prefixes"] = ordered_json::array();
        for (const QString& path : files.mid(start, deleteChunk))
            body["prefixes"].push_back(ZarnJson::toStd(path));
        const CloudRawReply reply = _storage("DELETE", QStringLiteral("object/") + QLatin1String(defaultBucket),
                                             jsonBytes(body), jsonContent, 120);
        // Chunks deleted before a failure stay deleted; calling again lists and removes what is
        // left.
        if (reply.status >= 400)
            throw CloudException(QStringLiteral("Dateien nicht gelöscht (%1).").arg(reply.status), reply.status);
    }
    return int(files.size());
}
