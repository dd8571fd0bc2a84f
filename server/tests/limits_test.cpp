/*
 * Tests what the server does at its edges: oversized paths and bodies, plain HTTP on the TLS port,
 * and the content of the access log. The size limits run against an extra server with a small body
 * limit, the other two tests against the fixture's server. The order of requests matters in the
 * first test, because a later request on the same client shows whether the connection survived the
 * refusal before it.
 */
#include "cloud_env.h"

#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class CloudLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CloudEnv::info())
            GTEST_SKIP() << "Die Test-Cloud (cloud_env) läuft nicht.";
    }
};

TEST_F(CloudLimits, LongPathAndLargeBodyAreRefusedBeforeTheHandler)
{
    // The limit is 1 MiB; the bodies below have 2 << 20 = 2097152 bytes, twice as much.
    CloudEnv::ExtraServer small({"max_body_bytes=1048576"});
    ASSERT_GT(small.port(), 0);
    CloudEnv::Client client(small.port());

    // "/auth/v1/" has 9 characters, so this path is exactly 2048 long and still gets routed to a
    // 404. The next one, at 2049, is refused for its length.
    EXPECT_EQ(client.send("GET", "/auth/v1/" + std::string(2048 - 9, 'a')).status, 404);
    EXPECT_EQ(client.send("GET", "/auth/v1/" + std::string(2048 - 8, 'a')).status, 414);
    const CloudEnv::Reply large = client.sendRaw("PATCH", "/rest/v1/projects?id=eq.1", std::string(2 << 20, 'x'), {});
    EXPECT_EQ(large.status, 413);
    // A refused request with a body leaves the connection usable for the next one.
    CloudEnv::Client keyless(small.port(), "falsch");
    EXPECT_EQ(keyless.sendRaw("PATCH", "/rest/v1/projects", std::string(2 << 20, 'x'), {}).status, 413);
    // Unread bytes of the refused body would be taken for the start of this request; a proper 401
    // shows that they were not.
    EXPECT_EQ(keyless.sendRaw("POST", "/auth/v1/signup", "{\"email\":\"x@y.de\"}", {}).status, 401);
    std::string longPath(2049, 'p');
    longPath[0] = '/';
    // The key is wrong as well, so 414 shows that the length is checked before the key.
    EXPECT_EQ(keyless.send("GET", longPath).status, 414);
    EXPECT_EQ(keyless.send("GET", "/health").status, 401);
    EXPECT_EQ(client.send("GET", "/health").status, 200);
}

TEST_F(CloudLimits, PlainHttpGetsNoAnswer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(CloudEnv::info()->port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Bounds the wait at 5 seconds for a server that keeps the connection open in silence.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error instead of a SIGPIPE that
    // would end the test process.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char buffer[256];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    // A closed connection, a timeout and bytes such as a TLS alert all pass; only an HTTP status
    // line fails.
    EXPECT_TRUE(got <= 0 || std::string(buffer, static_cast<std::size_t>(got)).rfind("HTTP/", 0) != 0);
}

TEST_F(CloudLimits, AccessLogHasALinePerRequestAndNoSecret)
{
    CloudEnv::Client client(CloudEnv::info()->port);
    const std::string email = CloudEnv::freshEmail("log");
    const nlohmann::json session = CloudEnv::signUp(client, email);
    const std::string access = session["access_token"];
    // The fresh address in the query makes this path unique, so its line can be found among those
    // of other tests.
    ASSERT_EQ(client.send("GET", "/auth/v1/user?probe=" + email, nullptr, access).status, 200);
    const std::string user = session["user"]["id"];

    std::ifstream in(CloudEnv::info()->accessLog);
    std::string line;
    bool found = false;
    bool signUpNamed = false;
    // The secrets are searched for in every line, also those of other tests. The log is read
    // straight after the replies, so a request's line must be written by then.
    while (std::getline(in, line)) {
        EXPECT_EQ(line.find(access), std::string::npos);
        EXPECT_EQ(line.find(session["refresh_token"].get<std::string>()), std::string::npos);
        EXPECT_EQ(line.find(CloudEnv::info()->anonKey), std::string::npos);
        EXPECT_EQ(line.find("geheim-123"), std::string::npos);
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        // The sign-up request carries no user token, yet its line must name the account it
        // created.
        signUpNamed = signUpNamed || (entry["path"] == "/auth/v1/signup" && entry["user"] == user);
        if (entry["path"] == "/auth/v1/user?probe=" + email) {
            found = true;
            EXPECT_EQ(entry["method"], "GET");
            EXPECT_EQ(entry["status"], 200);
            EXPECT_EQ(entry["user"], user);
            EXPECT_TRUE(entry["ms"].is_number());
            EXPECT_TRUE(entry["time"].is_string());
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(signUpNamed);
}

} // namespace
