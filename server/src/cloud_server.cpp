/*
 * Serves the cloud's HTTPS interface and runs each routed call in one database transaction. A
 * request passes the pre-routing hook, which checks path length and API key, then dispatch()
 * directly or by way of readBody(), and ends in runCall(), which resolves the user, calls the
 * handler and commits. Thread-local variables carry the start time, the user and a pending refusal
 * between these steps, which works because one thread serves a request from hook to log line.
 * bind() has to succeed before run(); stop() does nothing until then.
 */
#include "cloud_server.h"

#include "rest_query.h"
#include "storage_api.h"
#include "tokens.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <optional>
#include <unistd.h>

namespace ZarnCloud {

namespace {

// Filled by the pre-routing hook and read by the logger; both run on the thread that serves
// the request.
thread_local std::chrono::steady_clock::time_point t_started;
thread_local std::string t_user;

// Seconds and milliseconds come from the same reading of the clock, so they cannot straddle a
// second. The fraction is padded: 42 ms is written as ".042Z". gmtime_r fills a local struct, as
// several threads may log at once.
std::string utcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return text;
}

// The scheme is compared without regard to case, and "Bearer " with nothing behind it gives ""
// like a missing header. runCall() treats an empty token as no user.
std::string bearerOf(const httplib::Request& request)
{
    const std::string header = request.get_header_value("Authorization");
    if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0)
        return header.substr(7);
    return {};
}

// A refusal decided on the headers of a request that has a body: the library reads the body first
// (it would take unread bytes for the next request on the connection), then dispatch answers.
thread_local std::optional<std::pair<int, std::string>> t_refusal;

// A missing Content-Length and one of zeros only both mean no body. The pre-routing hook relies on
// this: if a body went unnoticed here, its bytes would be read as the next request.
bool hasBody(const httplib::Request& request)
{
    return request.get_header_value_count("Transfer-Encoding") > 0 ||
           request.get_header_value("Content-Length").find_first_not_of("0") != std::string::npos;
}

// The declared length of a body; nullopt for a chunked one.
std::optional<std::size_t> declaredLength(const httplib::Request& request)
{
    if (request.get_header_value_count("Transfer-Encoding") > 0)
        return std::nullopt;
    const std::string text = request.get_header_value("Content-Length");
    // At most 18 digits are accepted because such a number always fits into 64 bits, so stoull()
    // cannot overflow. A longer or non-numeric text gives nullopt like a chunked body: readBody()
    // then refuses an upload with 411 and counts other bodies while reading. No header at all
    // means length 0.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return text.empty() ? std::optional<std::size_t>(0) : std::nullopt;
    return static_cast<std::size_t>(std::stoull(text));
}

// Reads and drops a body the server refuses, so the connection stays usable.
void drain(const httplib::ContentReader& reader)
{
    // Returning true keeps the library reading to the end of the body; false would break off and
    // leave the rest on the connection.
    reader([](const char*, std::size_t) { return true; });
}

// What the log takes from the request line: a method of capitals and a path from "/", nothing
// else, so that no stray body text lands in the file.
std::string loggedMethod(const std::string& method)
{
    const bool plain = !method.empty() && method.size() <= 10 &&
                       method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    return plain ? method : "?";
}

std::string loggedPath(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : "?";
}

// Clients that leave Nagle's algorithm on (Qt's HTTP stack does) write a request body in chunks
// and hold back the rest until the first chunk is acknowledged, and Linux delays that
// acknowledgement by 40 ms on a connection of requests and answers: 40 ms lost per call with a
// body of more than one chunk. Acknowledging each incoming record at once ends the wait.
void acknowledgeAtOnce(int writing, int, int contentType, const void*, std::size_t, SSL* ssl, void*)
{
#ifdef TCP_QUICKACK
    // OpenSSL calls this for many kinds of message; the header of an incoming record is the one
    // that marks new data. The option is set again each time because Linux does not keep quick
    // acknowledgement on permanently.
    if (writing || contentType != SSL3_RT_HEADER)
        return;
    const int fd = SSL_get_fd(ssl);
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)writing;
    (void)contentType;
    (void)ssl;
#endif
}

} // namespace

// One JSON line per request: never a header or a body, so no token reaches the file.
class AccessLog {
public:
    // An empty path turns the log off: m_fd stays -1 and write() returns at once. A path that
    // cannot be opened throws and so stops the server from being constructed. The mode 0600
    // applies only when the file is created here.
    explicit AccessLog(const std::string& path)
    {
        if (!path.empty()) {
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (m_fd < 0)
                throw std::runtime_error("Das Zugriffsprotokoll " + path + " lässt sich nicht öffnen.");
        }
    }
    ~AccessLog()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void write(const httplib::Request& request, const httplib::Response& response)
    {
        if (m_fd < 0)
            return;
        nlohmann::ordered_json line;
        line["time"] = utcNow();
        line["method"] = loggedMethod(request.method);
        line["path"] = loggedPath(request.target.empty() ? request.path : request.target);
        line["status"] = response.status;
        const auto elapsed = std::chrono::steady_clock::now() - t_started;
        // A zero start time means the pre-routing hook has never run on this thread, so there is
        // nothing to measure from. Otherwise the value is rounded to a tenth: 12.34 ms becomes
        // 123.4, then 123, then 12.3.
        line["ms"] = t_started.time_since_epoch().count() == 0
                         ? 0.0
                         : std::round(std::chrono::duration<double, std::milli>(elapsed).count() * 10) / 10;
        line["user"] = t_user.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t_user);
        // A path may hold bytes that are not UTF-8; "replace" substitutes them, where the default
        // of dump() would throw from inside the logger.
        const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        // The line is built before the lock is taken, so threads wait for each other only during
        // the write. A failed write is ignored: the request has its answer regardless of the log.
        std::lock_guard lock(m_mutex);
        [[maybe_unused]] const ssize_t written = ::write(m_fd, text.data(), text.size());
    }

private:
    int m_fd = -1;
    std::mutex m_mutex;
};

struct CloudServer::Http {
    std::unique_ptr<httplib::SSLServer> server;
};

PgConnectParams serverConnectParams(const Settings& settings)
{
    PgConnectParams params{{"host", settings.pgHost},
                           {"port", settings.pgPort},
                           {"dbname", settings.pgDatabase},
                           {"user", settings.pgUser},
                           {"application_name", "zarn_cloud_server"},
                           {"connect_timeout", "10"}};
    // Without a password file the key is left out altogether, which differs from passing an empty
    // password.
    if (!settings.pgPasswordFile.empty())
        params["password"] = readSecretFile(settings.pgPasswordFile);
    return params;
}

PgConnectParams adminConnectParams(const Settings& settings, const std::string& database)
{
    return {{"host", settings.pgHost},
            {"port", settings.pgPort},
            {"dbname", database},
            {"user", settings.pgAdminUser},
            {"application_name", "zarn_cloud_admin"},
            {"connect_timeout", "10"}};
}

// The initialisers after the first read m_settings, since the parameter has been moved from. The
// connection pool gets the same number as the worker threads in bind(), matching the one lease
// that runCall() takes per request.
CloudServer::CloudServer(Settings settings)
    : m_settings(std::move(settings)),
      m_pool(std::make_unique<PgPool>(serverConnectParams(m_settings), m_settings.threads)),
      m_log(std::make_unique<AccessLog>(m_settings.accessLog)), m_http(std::make_unique<Http>())
{
    addAuthRoutes(m_router);
    addRestRoutes(m_router);
    addStorageRoutes(m_router);
}

// Defined here because the unique_ptr members need the complete types AccessLog and Http to delete
// them.
CloudServer::~CloudServer() = default;

// Sets up the server completely and takes the port, but accepts nothing until run(). Returns the
// port in use, which matters when the settings say 0 and the system picks one. The new server
// reaches m_http only at the end, so a failure on the way leaves the object as it was.
int CloudServer::bind()
{
    auto server = std::make_unique<httplib::SSLServer>(m_settings.tlsCert.c_str(), m_settings.tlsKey.c_str());
    if (!server->is_valid())
        throw std::runtime_error("Das TLS-Zertifikat " + m_settings.tlsCert + " oder sein Schlüssel " +
                                 m_settings.tlsKey + " lässt sich nicht laden.");
    SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_2_VERSION);
    SSL_CTX_set_msg_callback(server->ssl_context(), acknowledgeAtOnce);

    const int threads = m_settings.threads;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // Uploads of files are streamed and may be larger than other bodies; readBody() holds those to
    // max_body_bytes.
    server->set_payload_max_length(std::max(m_settings.maxBodyBytes, *bucketLimit("projektdateien")));
    server->set_read_timeout(30);
    server->set_write_timeout(60);
    // The library keeps a worker thread on a connection until it closes, so a short idle time
    // gives threads back to other clients.
    server->set_keep_alive_timeout(5);
    server->set_keep_alive_max_count(1000);
    server->set_tcp_nodelay(true);

    // Runs before routing for each path, so even /health needs the API key. The thread-local
    // values are cleared first because the thread has served other requests. A refusal without a
    // body is answered at once; with a body it stays in t_refusal, and "Unhandled" lets the
    // request go on to where the body is read.
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        t_started = std::chrono::steady_clock::now();
        t_user.clear();
        t_refusal.reset();
        if (request.path.size() > m_settings.maxPathLength)
            t_refusal.emplace(414, "Der Pfad der Anfrage ist zu lang.");
        else if (!sameSecret(request.get_header_value("apikey"), m_settings.anonKey))
            t_refusal.emplace(401, "Invalid API key");
        if (!t_refusal || hasBody(request))
            return httplib::Server::HandlerResponse::Unhandled;
        replyError(response, t_refusal->first, t_refusal->second);
        t_refusal.reset();
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    const auto reading = [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) { readBody(request, response, reader); };
    // The form with a ContentReader hands readBody() the unread stream, so it can compare the
    // declared length with the limit before it takes in any data. GET has only the plain form and
    // goes straight to dispatch().
    server->Post(".*", reading);
    server->Put(".*", reading);
    server->Patch(".*", reading);
    server->Delete(".*", reading);
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // The library calls this for its own errors and for error statuses set by the handlers
        // alike. A body that is already there comes from replyError() and must not be overwritten.
        if (!response.body.empty())
            return;
        if (response.status == 413)
            replyError(response, 413, "Die Anfrage ist zu groß.");
        else if (response.status == 414)
            replyError(response, 414, "Der Pfad der Anfrage ist zu lang.");
        else if (response.status == 400)
            replyError(response, 400, "Die Anfrage ist ungültig.");
    });
    // Receives what runCall() rethrows. The details go to stderr only; the client gets a fixed
    // text.
    server->set_exception_handler([](const httplib::Request& request, httplib::Response& response,
                                     std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            std::cerr << "zarn_cloud_server: " << request.method << ' ' << request.path << ": " << error.what() << '\n';
        } catch (...) {
            std::cerr << "zarn_cloud_server: " << request.method << ' ' << request.path << ": unbekannter Fehler\n";
        }
        replyError(response, 500, "Interner Fehler des Cloud-Servers.");
    });
    server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        m_log->write(request, response);
    });

    if (!m_settings.storageDir.empty()) {
        auto lease = m_pool->acquire();
        // A database error here is reported and the start goes on without the cleaning; any other
        // exception ends bind().
        try {
            cleanStorageFolder(*lease, m_settings);
        } catch (const PgError& error) {
            std::cerr << "zarn_cloud_server: Dateiablage nicht aufgeräumt: " << error.what() << '\n';
        }
    }

    int port = m_settings.port;
    if (port == 0) {
        port = server->bind_to_any_port(m_settings.listenHost);
        if (port < 0)
            throw std::runtime_error("Der Server kann an " + m_settings.listenHost + " keinen Port belegen.");
    } else if (!server->bind_to_port(m_settings.listenHost, port)) {
        throw std::runtime_error("Der Server kann " + m_settings.listenHost + ":" + std::to_string(port) +
                                 " nicht belegen (schon in Gebrauch?).");
    }
    m_http->server = std::move(server);
    return port;
}

void CloudServer::run()
{
    // Blocks until stop() is called from elsewhere, and dereferences the server without a check,
    // so bind() must have succeeded.
    m_http->server->listen_after_bind();
}

void CloudServer::stop()
{
    if (m_http->server)
        m_http->server->stop();
}

// Reached directly for requests without a streamed body, and a second time from readBody() once
// the body is in memory. By then readBody() has dealt with a refusal, so the first check applies
// to the direct way.
void CloudServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    if (t_refusal) {
        replyError(response, t_refusal->first, t_refusal->second);
        t_refusal.reset();
        return;
    }
    // Answered outside the router and without a user or transaction. It tries a real query, so
    // "ok" says that the database responds and not just that the process is alive.
    if (request.path == "/health" && request.method == "GET") {
        try {
            auto lease = m_pool->acquire();
            lease->exec("SELECT 1");
            replyJson(response, 200, {{"status", "ok"}});
        } catch (const PgError&) {
            replyError(response, 503, "Die Datenbank ist nicht erreichbar.");
        }
        return;
    }
    // find() reports through pathKnown whether the path exists under another method, which
    // separates 405 from 404.
    bool pathKnown = false;
    const ApiRoute* route = m_router.find(request.method, request.path, pathKnown);
    if (!route) {
        if (pathKnown)
            replyError(response, 405, "Diese Methode gibt es für " + request.path + " nicht.");
        else
            replyError(response, 404, "Unbekannter Pfad " + request.path + ".");
        return;
    }
    runCall(request, response, route->needsUser, route->handler);
}

// Chooses between two ways: an upload to a known bucket is streamed to storage without being held
// in memory, anything else is collected and given to dispatch(). On each way that ends in a
// refusal, the body is read to its end, so the next request on the connection starts in the right
// place.
void CloudServer::readBody(const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader)
{
    const std::optional<std::size_t> length = declaredLength(request);
    // The target is used rather than the path because it is still percent-encoded; the part from
    // "?" on is cut off. An unknown bucket leaves bucketMax empty, and the request is then treated
    // as an ordinary body.
    const std::optional<UploadTarget> upload = request.method == "POST"
                                                   ? uploadTargetOf(request.target.substr(0, request.target.find('?')))
                                                   : std::optional<UploadTarget>();
    const std::optional<std::size_t> bucketMax = upload ? bucketLimit(upload->bucket) : std::nullopt;
    // An upload's length is judged before a byte of it is read.
    const std::size_t limit = bucketMax ? *bucketMax : m_settings.maxBodyBytes;
    // Tested before t_refusal, so a body that is too large gets 413 even when the API key is wrong
    // as well. A length equal to the limit is allowed.
    if (length && *length > limit) {
        drain(reader);
        replyError(response, 413,
                   bucketMax ? "Die Datei ist zu groß (höchstens " + std::to_string(limit) + " Bytes)."
                             : std::string("Die Anfrage ist zu groß."));
        t_refusal.reset();
        return;
    }
    if (t_refusal) {
        drain(reader);
        replyError(response, t_refusal->first, t_refusal->second);
        t_refusal.reset();
        return;
    }
    // Uploads bypass the router, so the demand for a user is made here by passing true to
    // runCall().
    if (bucketMax) {
        if (!length) {
            drain(reader);
            replyError(response, 411, "Beim Hochladen fehlt die Länge der Datei.");
            return;
        }
        // Set as soon as storeUpload() asks for data. The stream can be read only once, so drain()
        // may run only if it was never started.
        bool read = false;
        runCall(request, response, true, [&](ApiCall& call) {
            storeUpload(call, *upload, *length,
                        [&reader, &read](const std::function<bool(const char*, std::size_t)>& sink) {
                            read = true;
                            return reader([&sink](const char* data, std::size_t size) { return sink(data, size); });
                        });
        });
        // Refused before the body was read (no user, no right, an existing name): drop it.
        if (!read)
            drain(reader);
        return;
    }
    std::string body;
    bool tooLarge = false;
    reader([&](const char* data, std::size_t size) {
        // The flag stays set once raised. With a limit of 100 and 90 bytes held, a chunk of 20 is
        // dropped; without the flag a later chunk of 5 would fit again and leave a body with a
        // gap. Reading goes on to the end either way, but memory stays within the limit.
        tooLarge = tooLarge || body.size() + size > limit;
        if (!tooLarge)
            body.append(data, size);
        return true;
    });
    if (tooLarge) {
        replyError(response, 413, "Die Anfrage ist zu groß.");
        return;
    }
    // The request is const and its body was taken from the stream, so the handlers get a copy with
    // the body filled in.
    httplib::Request withBody = request;
    withBody.body = std::move(body);
    dispatch(withBody, response);
}

// Commits only when the handler returns normally; an exception rolls everything back. An error
// reply without an exception is therefore committed, which the sign-in calls use. Handlers can
// leave functions in call.whenDone, and these learn whether the commit took place.
void CloudServer::runCall(const httplib::Request& request, httplib::Response& response, bool needsUser,
                          const ApiHandler& handler)
{
    std::vector<std::function<void(bool)>> whenDone;
    bool committed = false;
    try {
        auto lease = m_pool->acquire();
        PgRequestTransaction transaction(*lease, std::string());
        ApiCall call{request, response, *lease, m_settings, std::string(), bearerOf(request), {}};
        try {
            if (needsUser) {
                if (!call.bearerToken.empty())
                    // The token's digest stays in the transaction, so a function can name the caller's session.
                    call.uid = lease
                                   ->exec("SELECT set_config('zarn.uid', coalesce(zarn.auth_resolve($1)::text, ''), "
                                          "true), set_config('zarn.access', encode($1, 'hex'), true)",
                                          {byteaText(sha256(call.bearerToken))})
                                   .scalar();
                if (call.uid.empty()) {
                    replyError(response, 401, "Der Zugangsschlüssel ist abgelaufen oder unbekannt.");
                    return;
                }
                // Set before the handler so that the log names the user even if the handler
                // throws. The second assignment after the commit picks up a user who has only just
                // signed in.
                t_user = call.uid;
            }
            handler(call);
            transaction.commit();
            committed = true;
            t_user = call.uid;
        } catch (...) {
            // The call object is destroyed while the exception passes, so its functions are moved
            // out first; otherwise they would never hear of the failure.
            whenDone = std::move(call.whenDone);
            throw;
        }
        whenDone = std::move(call.whenDone);
    } catch (const ApiError& error) {
        // The transaction is rolled back: a refused call leaves nothing behind.
        replyError(response, error.status(), error.what());
    } catch (const PgError& error) {
        std::cerr << "zarn_cloud_server: " << request.method << ' ' << request.path << ": " << error.what() << '\n';
        // An empty SQLSTATE means the error did not come from a statement the database judged, so
        // it is reported as unreachable. With a state, such as 23505 for a duplicate key, the
        // database did answer and the fault is an internal one.
        if (error.sqlState().empty())
            replyError(response, 503, "Die Datenbank ist nicht erreichbar.");
        else
            replyError(response, 500, "Interner Fehler des Cloud-Servers.");
    } catch (...) {
        for (const auto& done : whenDone)
            done(false);
        throw;
    }
    // Runs after the inner block has ended, so the transaction is closed and the lease given back.
    // committed is still false after an ApiError or PgError, including one thrown by commit()
    // itself.
    for (const auto& done : whenDone)
        done(committed);
}

} // namespace ZarnCloud
