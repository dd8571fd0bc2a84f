// zarn_cloud_server: serve | migrate | user add|confirm|password|revoke
#include "cloud_server.h"
#include "migrations.h"
#include "pg.h"
#include "settings.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <set>
#include <thread>

namespace {

// Gives 2, so a script can tell a wrong command line from a failed run, which ends with 1.
int usage()
{
    std::cerr << "Aufruf: zarn_cloud_server serve --config <Datei> [--set name=wert]...\n"
                 "       zarn_cloud_server migrate --config <Datei> [--skip NNNN]... [--set name=wert]...\n"
                 "       zarn_cloud_server user add|confirm|password|revoke --config <Datei> <E-Mail> "
                 "[--unconfirmed] [--name <Anzeigename>]\n"
                 "  (user add und user password lesen das Passwort aus der ersten Zeile der Standardeingabe)\n";
    return 2;
}

// The parsed command line. parse() accepts the options with each command, but skip is read by
// migrate alone, and email, name and unconfirmed by user alone.
struct Arguments {
    std::string command;
    std::string action;
    std::string config;
    std::vector<std::string> sets;
    std::set<int> skip;
    std::string email;
    std::string name;
    bool unconfirmed = false;
};

// Options may stand in any order after the command; user also needs its action directly behind it.
// "user add --config c.json X" gives action "add", config "c.json" and email "X". The command
// itself is not checked here: an unknown one passes and ends in usage() in main().
bool parse(int argc, char** argv, Arguments& out)
{
    if (argc < 2)
        return false;
    out.command = argv[1];
    int i = 2;
    if (out.command == "user") {
        if (argc < 3)
            return false;
        out.action = argv[i++];
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option in last place has no value, so it matches no branch that needs one. It cannot
        // pass as the e-mail either, because that branch refuses a leading "--", and parsing
        // fails.
        const bool hasValue = i + 1 < argc;
        // The ++i in these branches consumes the value, so the loop does not read it again as an
        // argument. For --skip, "0002" becomes 2, the same number listMigrations() takes from a
        // file name.
        if (arg == "--config" && hasValue)
            out.config = argv[++i];
        else if (arg == "--set" && hasValue)
            out.sets.push_back(argv[++i]);
        else if (arg == "--skip" && hasValue)
            out.skip.insert(std::atoi(argv[++i]));
        else if (arg == "--name" && hasValue)
            out.name = argv[++i];
        else if (arg == "--unconfirmed")
            out.unconfirmed = true;
        else if (arg.rfind("--", 0) != 0 && out.command == "user" && out.email.empty())
            out.email = arg;
        else
            return false;
    }
    return !out.config.empty() && (out.command != "user" || !out.email.empty());
}

// The order matters: the built-in SQL folder is set first, then the file is read, and the --set
// assignments come last in the order given, so that they act on what the file left.
ZarnCloud::Settings loadSettings(const Arguments& args)
{
    ZarnCloud::Settings settings;
    settings.sqlDir = ZARN_CLOUD_SQL_DIR;
    settings.readFile(args.config);
    for (const std::string& assignment : args.sets)
        settings.setAssignment(assignment);
    return settings;
}

// Writes beside the target and renames at the end, so a process waiting for the file finds no
// half-written number under the final name. Both names share one folder, which keeps the rename
// within one file system.
void writePortFile(const std::string& path, int port)
{
    const std::string temporary = path + ".tmp";
    {
        // The stream lives in this inner block, so it is flushed and closed before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        if (!out)
            throw std::runtime_error("Die Portdatei " + path + " lässt sich nicht schreiben.");
    }
    std::filesystem::rename(temporary, path);
}

int serve(const ZarnCloud::Settings& settings)
{
    // Signals go to one waiting thread, never into the request threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before any thread is started, because threads inherit the mask. A blocked signal
    // stays pending, so a SIGTERM during bind() is still there when the waiter calls sigwait().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection the client has closed could end the whole process; now
    // the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    ZarnCloud::CloudServer server(settings);
    const int port = server.bind();
    // Only after bind(), since a configured port 0 becomes a real number there.
    if (!settings.portFile.empty())
        writePortFile(settings.portFile, port);
    std::cerr << "zarn_cloud_server: https://" << settings.listenHost << ':' << port << '\n';
    std::thread waiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.run();
    // run() also returns when listening failed: wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The waiter holds a reference to server, so it must have ended before server is destroyed on
    // return.
    waiter.join();
    return 0;
}

// Drops one trailing carriage return, so input with Windows line ends does not add a character to
// the password. At the end of input the result is empty and goes to the database as it is.
std::string passwordFromStdin()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Turns the codes the SQL functions answer with into German text for both add and password; an
// unknown code is shown unchanged.
std::string passwordProblem(const std::string& code)
{
    if (code == "weak_password")
        return "Das Passwort ist zu kurz (mindestens 8 Zeichen).";
    if (code == "long_password")
        return "Das Passwort darf höchstens 72 Byte lang sein.";
    if (code == "invalid_email")
        return "Die E-Mail-Adresse ist ungültig.";
    if (code == "user_exists")
        return "Für diese E-Mail gibt es schon ein Konto.";
    return "Unerwarteter Fehler: " + code;
}

// Runs one action with the administrator's login. Success prints one JSON line to standard output
// and gives 0; a refusal goes to standard error and gives 1.
int user(const Arguments& args, const ZarnCloud::Settings& settings)
{
    using nlohmann::json;
    ZarnCloud::PgConnection db(ZarnCloud::adminConnectParams(settings, settings.pgDatabase));
    if (args.action == "add") {
        const json metadata = args.name.empty() ? json::object() : json{{"display_name", args.name}};
        // The last parameter has the opposite sense of the option: --unconfirmed sends "false".
        // The answer is a JSON object, and an "error" key in it marks a refusal.
        const json result =
            json::parse(db.exec("SELECT zarn.auth_create_user($1, $2, $3::jsonb, $4)",
                                {args.email, passwordFromStdin(), metadata.dump(), args.unconfirmed ? "false" : "true"})
                            .scalar());
        if (result.contains("error")) {
            std::cerr << passwordProblem(result["error"].get<std::string>()) << '\n';
            return 1;
        }
        std::cout << result["user"].dump() << '\n';
        return 0;
    }
    if (args.action == "confirm") {
        // "t" is PostgreSQL's text form of true; false, NULL and no row all count as no account.
        if (db.exec("SELECT zarn.auth_admin_confirm($1)", {args.email}).scalar() != "t") {
            std::cerr << "Kein Konto für " << args.email << ".\n";
            return 1;
        }
        std::cout << json{{"email", args.email}, {"confirmed", true}}.dump() << '\n';
        return 0;
    }
    if (args.action == "password") {
        // Three outcomes: empty (NULL or no row) means no account, "ok" means done, and anything
        // else is a code for passwordProblem().
        const std::string result =
            db.exec("SELECT zarn.auth_admin_set_password($1, $2)", {args.email, passwordFromStdin()}).scalar();
        if (result.empty()) {
            std::cerr << "Kein Konto für " << args.email << ".\n";
            return 1;
        }
        if (result != "ok") {
            std::cerr << passwordProblem(result) << '\n';
            return 1;
        }
        std::cout << json{{"email", args.email}, {"password", "neu"}}.dump() << '\n';
        return 0;
    }
    if (args.action == "revoke") {
        // The answer must be a number; on other text std::stoi throws, and main() reports that
        // with exit code 1.
        const std::string count = db.exec("SELECT zarn.auth_admin_revoke($1)", {args.email}).scalar();
        std::cout << json{{"email", args.email}, {"revokedSessions", std::stoi(count)}}.dump() << '\n';
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!parse(argc, argv, args))
        return usage();
    // Errors from the settings, the database and the JSON parser all derive from std::exception,
    // so they end here as one line and exit code 1.
    try {
        const ZarnCloud::Settings settings = loadSettings(args);
        if (args.command == "serve")
            return serve(settings);
        if (args.command == "migrate") {
            const ZarnCloud::MigrationReport report = ZarnCloud::migrate(settings, args.skip);
            std::cout << nlohmann::json{{"applied", report.applied}, {"skipped", report.skipped}}.dump() << '\n';
            return 0;
        }
        if (args.command == "user")
            return user(args, settings);
        return usage();
    } catch (const std::exception& error) {
        std::cerr << "zarn_cloud_server: " << error.what() << '\n';
        return 1;
    }
}
