/*
 * Reads the JSON line that describes the running test cloud, once per process, and builds HTTPS
 * clients, extra server processes and calls of the operator's script on it. info() is the gate:
 * clients, extra servers and cloudDev() all read paths or keys through it, so a test must have
 * seen it non-null before using them. Answers pass through toReply(), which turns transport
 * failures and bodies that are not JSON into plain values a test can compare.
 */
#include "cloud_env.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace CloudEnv {

namespace {

// A variable set to the empty string counts as unset.
std::string envOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Every early return leaves port at 0, which info() reports as no cloud.
Info load()
{
    Info out;
    out.dir = envOr("ZARN_CLOUD_ENV_DIR", ZARN_CLOUD_ENV_DIR);
    std::ifstream in(out.dir + "/cloud.json");
    std::string line;
    if (!in || !std::getline(in, line))
        return out;
    // With exceptions switched off, bad JSON gives a discarded value, which is_object() rejects
    // just like an array.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object())
        return out;
    out.url = j.value("url", "");
    out.anonKey = j.value("anonKey", "");
    out.ca = j.value("ca", "");
    out.pgSocket = j.value("pgSocket", "");
    out.pgUser = j.value("pgUser", "");
    out.pgDatabase = j.value("pgDatabase", "");
    out.accessLog = j.value("accessLog", "");
    const auto colon = out.url.rfind(':');
    out.port = colon == std::string::npos ? 0 : std::atoi(out.url.c_str() + colon + 1);
    // Signal 0 delivers nothing and only tests that the process exists, so a file left by an ended
    // run yields no port. Values up to 0 are excluded first because kill() would address process
    // groups with them.
    const int pid = j.value("pid", 0);
    if (pid <= 0 || ::kill(pid, 0) != 0)
        out.port = 0;
    return out;
}

Reply toReply(const httplib::Result& result)
{
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded())
        reply.body = nullptr;
    return reply;
}

} // namespace

const Info* info()
{
    // Loaded on the first call and kept, so the pointer stays valid, but a cloud started or
    // stopped later goes unnoticed.
    static const Info loaded = load();
    return loaded.port > 0 ? &loaded : nullptr;
}

// An empty apiKey selects the fixture's key; a test that wants to be refused has to pass a wrong
// one.
Client::Client(int port, std::string apiKey)
    : m_client(std::make_unique<httplib::SSLClient>("127.0.0.1", port)),
      m_apiKey(apiKey.empty() && info() ? info()->anonKey : std::move(apiKey))
{
    m_client->set_ca_cert_path(info()->ca.c_str());
    m_client->enable_server_certificate_verification(true);
    m_client->set_keep_alive(true);
    m_client->set_read_timeout(20);
}

// The key is added only when the caller's headers carry none; Authorization is left to the caller.
Reply Client::sendRaw(const std::string& method, const std::string& target, const std::string& body,
                      const httplib::Headers& headers)
{
    httplib::Headers all = headers;
    if (!m_apiKey.empty() && !all.count("apikey"))
        all.emplace("apikey", m_apiKey);
    const char* type = "application/json; charset=utf-8";
    if (method == "GET")
        return toReply(m_client->Get(target.c_str(), all));
    if (method == "POST")
        return toReply(m_client->Post(target.c_str(), all, body, type));
    if (method == "PUT")
        return toReply(m_client->Put(target.c_str(), all, body, type));
    if (method == "PATCH")
        return toReply(m_client->Patch(target.c_str(), all, body, type));
    return toReply(m_client->Delete(target.c_str(), all, body, type));
}

// Without a bearer the API key is sent in its place. A null body goes out empty, an empty object
// as "{}".
Reply Client::send(const std::string& method, const std::string& target, const nlohmann::json& body,
                   const std::string& bearer)
{
    httplib::Headers headers{{"Authorization", "Bearer " + (bearer.empty() ? m_apiKey : bearer)}};
    return sendRaw(method, target, body.is_null() ? std::string() : body.dump(), headers);
}

ExtraServer::ExtraServer(const std::vector<std::string>& sets)
{
    static std::atomic<int> counter{0};
    m_portFile = info()->dir + "/log/extra-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".port";
    // A leftover file of the same name would be taken for the new server's port.
    std::remove(m_portFile.c_str());
    std::vector<std::string> args{ZARN_CLOUD_SERVER_BIN,
                                  "serve",
                                  "--config",
                                  info()->dir + "/server.conf",
                                  "--set",
                                  "port=0",
                                  "--set",
                                  "port_file=" + m_portFile,
                                  "--set",
                                  "access_log=",
                                  "--set",
                                  "threads=4"};
    for (const std::string& s : sets) {
        args.push_back("--set");
        args.push_back(s);
    }
    m_pid = ::fork();
    // execv() returns only on failure; _exit() then ends the child without running the exit
    // handlers copied from the test process.
    if (m_pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Waits up to 200 times 25 ms, about 5 seconds. A port still 0 afterwards means the server did
    // not come up, which the test has to check.
    for (int i = 0; i < 200 && m_port == 0; ++i) {
        std::ifstream in(m_portFile);
        in >> m_port;
        if (m_port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

ExtraServer::~ExtraServer()
{
    // A failed fork leaves -1, and kill(-1) would signal every process the user may reach.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    std::remove(m_portFile.c_str());
}

std::string freshEmail(const std::string& tag)
{
    static std::mt19937_64 random{std::random_device{}()};
    std::ostringstream out;
    out << tag << '-' << ::getpid() << '-' << std::hex << random() << "@test.zarnova.de";
    return out.str();
}

int cloudDev(const std::string& arguments, const std::string& input, std::string* output)
{
    // The name varies only by process, so calls within one process must not overlap.
    const std::string outFile = info()->dir + "/log/cli-" + std::to_string(::getpid()) + ".out";
    // The arguments reach the shell unquoted: several words are possible, and quoting is up to the
    // caller.
    const std::string command = std::string("ZARN_CLOUD_SERVER='") + ZARN_CLOUD_SERVER_BIN + "' '" + ZARN_CLOUD_DEV +
                                "' " + arguments + " --dir '" + info()->dir + "' >'" + outFile + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe)
        return -1;
    std::fwrite(input.data(), 1, input.size(), pipe);
    // pclose() ends the script's input and waits for it, so the output file is complete only after
    // this.
    const int status = ::pclose(pipe);
    if (output) {
        std::ifstream in(outFile);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    std::remove(outFile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The status is dropped: a refused sign-up returns the error body, and no answer at all returns
// null.
nlohmann::json signUp(Client& client, const std::string& email, const std::string& password,
                      const std::string& displayName)
{
    return client
        .send("POST", "/auth/v1/signup",
              {{"email", email}, {"password", password}, {"data", {{"display_name", displayName}}}})
        .body;
}

} // namespace CloudEnv
