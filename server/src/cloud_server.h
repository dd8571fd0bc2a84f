#pragma once

#include "router.h"
#include "settings.h"

#include <memory>

namespace httplib {
class ContentReader;
} // namespace httplib

namespace ZarnCloud {

class AccessLog;

// The HTTPS server: checks the key and the path on the headers, routes by prefix and runs each
// call in one transaction of the database pool. Never linked into the program.
class CloudServer {
public:
    explicit CloudServer(Settings settings);
    ~CloudServer();

    // Binds to listen_host and port (0: a free one) and returns the port. Throws a German
    // std::runtime_error when the certificate, the key or the address does not work.
    int bind();
    // Serves until stop().
    void run();
    void stop();

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);
    // A request with a body: uploads are streamed into the storage, other bodies read up to
    // max_body_bytes, then dispatched.
    void readBody(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);
    // One call in one transaction of the pool, with the caller resolved when the route needs one.
    void runCall(const httplib::Request& request, httplib::Response& response, bool needsUser,
                 const ApiHandler& handler);

    Settings m_settings;
    Router m_router;
    std::unique_ptr<PgPool> m_pool;
    std::unique_ptr<AccessLog> m_log;
    struct Http;
    std::unique_ptr<Http> m_http;
};

// The connection keywords of the server's own login, the password read from its file.
PgConnectParams serverConnectParams(const Settings& settings);
// The administrator's login (peer authentication on the socket) for migrations and accounts.
PgConnectParams adminConnectParams(const Settings& settings, const std::string& database);

} // namespace ZarnCloud
