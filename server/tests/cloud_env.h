#pragma once

#include <httplib.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The throw-away cloud of the test run (CTest fixture cloud_env, scripts/cloud-dev) as the tests
// see it: its JSON line, clients with the test CA, extra servers on the same cluster and the
// operator's commands.
namespace CloudEnv {

struct Info {
    std::string dir;
    std::string url;
    std::string anonKey;
    std::string ca;
    std::string pgSocket;
    std::string pgUser;
    std::string pgDatabase;
    std::string accessLog;
    int port = 0;
};

// Null when the fixture is not running (the test then skips).
const Info* info();

struct Reply {
    int status = 0; // 0: no answer
    nlohmann::json body;
    std::string text;
};

// A client with the test CA and the publishable key; one keep-alive connection.
class Client {
public:
    explicit Client(int port, std::string apiKey = {});
    Reply send(const std::string& method, const std::string& target, const nlohmann::json& body = nullptr,
               const std::string& bearer = {});
    Reply sendRaw(const std::string& method, const std::string& target, const std::string& body,
                  const httplib::Headers& headers);

private:
    std::unique_ptr<httplib::SSLClient> m_client;
    std::string m_apiKey;
};

// A second server process on the fixture's cluster with settings of its own (name=value).
class ExtraServer {
public:
    explicit ExtraServer(const std::vector<std::string>& sets);
    ~ExtraServer();
    int port() const { return m_port; }
    int pid() const { return m_pid; }
    std::string portFile() const { return m_portFile; }

private:
    int m_pid = -1;
    int m_port = 0;
    std::string m_portFile;
};

// A new address per call, so tests running side by side never share an account.
std::string freshEmail(const std::string& tag);

// Runs `scripts/cloud-dev <arguments>` with the text on its standard input; the exit code.
int cloudDev(const std::string& arguments, const std::string& input = {}, std::string* output = nullptr);

// Signs up (auto-confirmed on the fixture's server) and returns the token answer.
nlohmann::json signUp(Client& client, const std::string& email, const std::string& password = "geheim-123",
                      const std::string& displayName = "Test");

} // namespace CloudEnv
