/*
 * Turns the textual settings into the typed fields of Settings, and refuses with a SettingsError
 * whatever has the wrong form. A configuration file goes line by line from readFile through
 * setAssignment into set, which alone knows the names and their ranges; a single override enters
 * at setAssignment. A later value replaces an earlier one, so overrides have to be applied after
 * the file. Nothing is undone on an error: settings read before the bad line stay as they were
 * set.
 */
#include "settings.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <regex>

namespace ZarnCloud {

namespace {

// The whole text has to be the number: from_chars skips no blanks and takes no plus sign, and
// "80x" fails because the parse ends before the text does. Both bounds are allowed values. For
// std::size_t a minus sign is refused too, and T has to be named there because the int bounds
// would contradict the deduction.
template <typename T> T number(const std::string& name, const std::string& value, T low, T high)
{
    T out{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (error != std::errc() || end != value.data() + value.size() || out < low || out > high)
        throw SettingsError("Die Einstellung " + name + " braucht eine Zahl von " + std::to_string(low) + " bis " +
                            std::to_string(high) + ", nicht \"" + value + "\".");
    return out;
}

std::string trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

} // namespace

void Settings::set(const std::string& name, const std::string& value)
{
    const int maxInt = std::numeric_limits<int>::max();
    // Names are matched exactly, including case. pg_port is checked as a number but kept as text,
    // so "05432" becomes "5432".
    if (name == "listen_host")
        listenHost = value;
    else if (name == "port")
        port = number(name, value, 0, 65535);
    else if (name == "port_file")
        portFile = value;
    else if (name == "tls_cert")
        tlsCert = value;
    else if (name == "tls_key")
        tlsKey = value;
    else if (name == "anon_key") {
        // Compiled once, at the first use. regex_match needs the entire value to fit, so a key has
        // exactly 17 + 31 = 48 characters.
        static const std::regex form("zarn_publishable_[A-Za-z0-9_-]{31}");
        if (!std::regex_match(value, form))
            throw SettingsError("Der Schlüssel anon_key beginnt mit \"zarn_publishable_\" und hat danach 31 Zeichen "
                                "(Buchstaben, Ziffern, \"-\" und \"_\").");
        anonKey = value;
    } else if (name == "pg_host")
        pgHost = value;
    else if (name == "pg_port")
        pgPort = std::to_string(number(name, value, 1, 65535));
    else if (name == "pg_database")
        pgDatabase = value;
    else if (name == "pg_user")
        pgUser = value;
    else if (name == "pg_password_file")
        pgPasswordFile = value;
    else if (name == "pg_admin_user")
        pgAdminUser = value;
    else if (name == "sql_dir")
        sqlDir = value;
    else if (name == "access_log")
        accessLog = value;
    else if (name == "storage_dir")
        storageDir = value;
    else if (name == "threads")
        threads = number(name, value, 1, 256);
    else if (name == "access_token_lifetime")
        accessTokenLifetime = number(name, value, 1, maxInt);
    else if (name == "refresh_reuse_interval")
        refreshReuseInterval = number(name, value, 0, 3600);
    else if (name == "confirm") {
        if (value != "auto" && value != "admin")
            throw SettingsError("Die Einstellung confirm ist \"auto\" oder \"admin\", nicht \"" + value + "\".");
        confirm = value;
    } else if (name == "max_body_bytes")
        maxBodyBytes = number<std::size_t>(name, value, 1024, std::size_t(1) << 40);
    else if (name == "max_path_length")
        maxPathLength = number<std::size_t>(name, value, 64, 8192);
    else if (name == "signin_max_failures")
        signinMaxFailures = number(name, value, 1, 1000);
    else if (name == "signin_window")
        signinWindow = number(name, value, 1, 86400);
    else
        throw SettingsError("Unbekannte Einstellung \"" + name + "\".");
}

void Settings::setAssignment(const std::string& assignment)
{
    // Only the first '=' separates, so "a=b=c" sets a to "b=c". An empty value is passed on, an
    // empty name is not.
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        throw SettingsError("Eine Einstellung wird als name=wert angegeben, nicht \"" + assignment + "\".");
    set(trimmed(assignment.substr(0, eq)), trimmed(assignment.substr(eq + 1)));
}

void Settings::readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw SettingsError("Die Konfigurationsdatei " + path + " lässt sich nicht lesen.");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        try {
            setAssignment(text);
        } catch (const SettingsError& error) {
            // Adds the file and the line, counted from 1 with blank and comment lines included.
            throw SettingsError(path + ", Zeile " + std::to_string(number) + ": " + error.what());
        }
    }
}

std::string readSecretFile(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        throw SettingsError("Die Geheimnisdatei " + path + " lässt sich nicht lesen.");
    // getline removes only the '\n', so a file with Windows line ends would leave '\r' in the
    // secret. Other blanks stay part of it, and an empty first line gives an empty secret without
    // an error.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace ZarnCloud
