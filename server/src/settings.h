#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace ZarnCloud {

inline constexpr const char* kDefaultAnonKey = "zarn_publishable_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug9";

// A setting that cannot be read; the message is German and names the setting.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's settings: "name=value" lines of its configuration file, then `--set` overrides.
struct Settings {
    std::string listenHost = "127.0.0.1";
    int port = 54321; // 0: the system picks one, written to portFile
    std::string portFile;
    std::string tlsCert;
    std::string tlsKey;
    std::string anonKey = kDefaultAnonKey;
    std::string pgHost; // the socket folder of the cluster
    std::string pgPort = "5432";
    std::string pgDatabase = "zarn";
    std::string pgUser = "zarn_server";
    std::string pgPasswordFile;
    std::string pgAdminUser = "zarn_admin";
    std::string sqlDir;
    std::string accessLog;
    std::string storageDir; // the folder of the stored files; empty: no file storage
    int threads = 16;
    int accessTokenLifetime = 3600;
    int refreshReuseInterval = 10;
    std::string confirm = "auto"; // "auto": confirmed at sign-up; "admin": by the operator
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::size_t maxPathLength = 2048;
    int signinMaxFailures = 5;
    int signinWindow = 60;

    // Throws SettingsError for an unknown name or a value of the wrong form.
    void set(const std::string& name, const std::string& value);
    // Reads the file; blank lines and lines starting with '#' are skipped.
    void readFile(const std::string& path);
    // "name=value" as given to --set.
    void setAssignment(const std::string& assignment);
};

// The first line of a file (a secret), without its line end. Throws SettingsError.
std::string readSecretFile(const std::string& path);

} // namespace ZarnCloud
