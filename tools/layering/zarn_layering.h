#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The layering check over the includes of app/: which room may include which, which files
// belong into the widget-free libraries, where a screen may reach the database, and what a
// module sees of the shell and of the other modules, and which of the plan viewer's folders may
// include which (none but page/ includes page/, document/ no other folder, interaction/ no
// controls/). The cloud server (server/) and app/
// include nothing of each other, and the server no Qt.
namespace ZarnLayering {

namespace Rule {
inline constexpr const char* widgets = "Widgets in widgetfreier Bibliothek";
inline constexpr const char* shellInPlanViewer = "Shell im Planviewer";
inline constexpr const char* internals = "Interna eines anderen Raums";
inline constexpr const char* cycle = "Kreis zwischen Räumen";
inline constexpr const char* engine = "Engine bindet Raum ein";
inline constexpr const char* database = "Datenbank ohne ZarnAsync";
inline constexpr const char* allowlist = "Ausnahme ohne Anlass";
inline constexpr const char* door = "Shell an der Tür vorbei";
inline constexpr const char* module = "Modul bindet Modul ein";
inline constexpr const char* registration = "Registrierung außerhalb der Komposition";
inline constexpr const char* viewerModule = "Planviewer bindet Modul ein";
inline constexpr const char* viewerFeature = "Planviewer-Bereich bindet fremden Bereich ein";
inline constexpr const char* viewerPage = "Planviewer-Bereich bindet page/ ein";
inline constexpr const char* viewerDocument = "Planviewer-Dokument bindet anderen Bereich ein";
inline constexpr const char* viewerInteraction = "Planviewer-Steuerung bindet Bedienelemente ein";
inline constexpr const char* appServer = "App und Cloud-Server binden einander ein";
inline constexpr const char* serverQt = "Qt im Cloud-Server";
} // namespace Rule

struct Violation {
    std::string file; // relative to the source root, with '/'
    int line = 0;
    std::string rule;
    std::string text;
};

struct Options {
    std::filesystem::path sourceRoot;
    // Qt's QtWidgets include folder; without it only <QtWidgets/...> counts as a Widgets header.
    std::filesystem::path widgetsIncludeDir;
    // Include folders of the Qt modules the widget-free libraries link: a name found there too
    // (QtWidgets keeps forwarding headers such as qaction.h) is not a Widgets header.
    std::vector<std::filesystem::path> otherIncludeDirs;
};

struct Report {
    std::vector<Violation> violations; // sorted by file, line, rule
    std::size_t files = 0;
    std::size_t includes = 0;
    std::size_t rooms = 0;
};

// Throws std::runtime_error (German message) when the tree cannot be checked at all: no app/
// folder, no widget patterns in CMakeLists.txt, an allowlist line without a reason.
Report check(const Options& options);

// "<file>:<line>: <rule>: <text>"
std::string format(const Violation& violation);

// The room of a path below app/ ("shell/a.h" -> "app/shell", "shell/issues/a.h" -> "app/shell/issues",
// "core/data/issues/r.h" -> "app/core/data/issues", "core/data/zarn_database.h" -> "app/core/data",
// "main.h" -> "app").
std::string roomOf(const std::string& appRelativePath);

// The source with comments blanked and the contents of string and character literals blanked;
// newlines and offsets stay where they were.
std::string blankCommentsAndLiterals(const std::string& source);

} // namespace ZarnLayering
