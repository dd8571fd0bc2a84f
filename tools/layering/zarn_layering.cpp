/*
 * Checks the includes and database calls of a source tree against layer rules and collects the
 * violations in a Report. check first reads all files under app/, blanks their comments and
 * literals, gives each file its room and resolves its includes to project files; the passes after
 * that work on this prepared data. Widgets, includes and database calls are checked file by file,
 * cycles on the graph of all rooms, and the border between app/ and server/ in a pass that reads
 * the server files itself. Exceptions that were not needed are reported last, and the violations
 * are then sorted.
 */
#include "zarn_layering.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <queue>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace fs = std::filesystem;

namespace ZarnLayering {
namespace {

// Relative to the source root; the same text serves as the file name in violations about the list
// itself.
const char* const allowlistFile = "tools/layering/allowed.txt";

struct Include {
    int line = 0;
    std::string spelled; // between the quotes or angle brackets
    bool angle = false;
    std::string target; // app-relative path of the project file it names; empty for others
};

// text and code have the same length and the same line breaks, so an offset found in one holds in
// the other, and lineStarts serves both.
struct SourceFile {
    std::string appPath; // relative to app/
    std::string room;
    std::string text;
    std::string code; // comments and literals blanked
    std::vector<std::size_t> lineStarts;
    std::vector<Include> includes;

    int lineAt(std::size_t offset) const
    {
        // Counts the line starts at or before the offset, which is the line number counted from 1.
        // With starts {0, 10, 25}, offset 12 gives 2, and so does offset 10.
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin());
    }
    std::string shown() const { return "app/" + appPath; }
};

// The build target a file belongs to. app also takes the widget files that lie in the folders of
// the other two.
enum class Library { core, planViewer, app };

struct Patterns {
    std::regex coreWidgets;
    // Files of app/core that match coreWidgets and still build without widgets.
    std::regex coreWidgetExceptions;
    std::regex planViewerWidgets;
};

bool isIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    // The size is compared first because the subtraction would wrap around for a string shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Undoes the escapes of a quoted CMake argument: the text `\\.h` becomes the pattern `\.h`. A
// backslash at the very end is kept.
std::string cmakeUnescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The widget patterns come from CMakeLists.txt itself, so the check sorts files exactly as the build does.
std::regex cmakePattern(const std::string& cmake, const std::string& name)
{
    // Captures the quoted value of set(NAME "..."). The group steps over escaped characters, so a
    // `\"` does not end the value, and the first such assignment in the text is used.
    const std::regex assignment("set\\(\\s*" + name + "\\s+\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)");
    std::smatch match;
    if (!std::regex_search(cmake, match, assignment))
        throw std::runtime_error("CMakeLists.txt setzt " + name + " nicht");
    try {
        return std::regex(cmakeUnescape(match[1].str()));
    } catch (const std::regex_error&) {
        throw std::runtime_error(name + " in CMakeLists.txt ist kein lesbarer regulärer Ausdruck");
    }
}

// The patterns see a path such as "/app/core/ui/x.h" and may match any part of it, since this is a
// search and not a full match.
bool matches(const std::regex& pattern, const std::string& appPath)
{
    return std::regex_search("/app/" + appPath, pattern);
}

Library libraryOf(const std::string& appPath, const Patterns& patterns)
{
    // A core file moves to the app library when the widget pattern matches and the exception
    // pattern does not; the plan viewer has no exceptions.
    if (startsWith(appPath, "core/"))
        return matches(patterns.coreWidgets, appPath) && !matches(patterns.coreWidgetExceptions, appPath)
                   ? Library::app
                   : Library::core;
    if (startsWith(appPath, "planviewer/"))
        return matches(patterns.planViewerWidgets, appPath) ? Library::app : Library::planViewer;
    return Library::app;
}

// Modules are the four rooms below the frame's folder and every top folder of app/ but the core,
// the frame and the plan viewer library; the frame's other sub-folders (services/) are the frame's.
bool isModuleRoom(const std::string& room)
{
    static const std::set<std::string> shellModules{"app/shell/projects", "app/shell/issues", "app/shell/plans",
                                                    "app/shell/admin"};
    static const std::set<std::string> notModules{"core", "shell", "planviewer"};
    if (shellModules.count(room))
        return true;
    // "app/abc" leaves "abc", which is a module. "app/core/util" leaves a name with a slash and
    // "app" leaves nothing, so neither is one.
    const std::string top = startsWith(room, "app/") ? room.substr(4) : std::string();
    return !top.empty() && top.find('/') == std::string::npos && !notModules.count(top);
}

bool isFrameRoom(const std::string& room)
{
    return room == "app/shell" || (startsWith(room, "app/shell/") && !isModuleRoom(room));
}

// What a module may include of the frame.
bool isDoor(const std::string& appPath)
{
    return appPath == "shell/shell_context.h" || appPath == "shell/shell_module_registry.h" ||
           startsWith(appPath, "shell/services/");
}

// A module's registration header: "<name>_module.h" directly in the module's folder.
bool isRegistration(const std::string& appPath, const std::string& room)
{
    const fs::path path(appPath);
    // roomOf folds deeper folders into their room, so the parent folder is compared too:
    // "shell/plans/sub/x_module.h" has the room app/shell/plans but does not lie directly in it.
    return isModuleRoom(room) && "app/" + path.parent_path().generic_string() == room &&
           endsWith(path.filename().string(), "_module.h");
}

// Selects the files whose database calls are checked. The exception pattern plays no part here, so
// a core file it keeps in the core library still counts as a screen.
bool isScreen(const std::string& appPath, const Patterns& patterns)
{
    const std::string stem = fs::path(appPath).stem().string();
    return startsWith(appPath, "shell/") || isModuleRoom(roomOf(appPath)) || startsWith(appPath, "core/ui/") ||
           (startsWith(appPath, "core/") && matches(patterns.coreWidgets, appPath)) ||
           (startsWith(appPath, "planviewer/") && matches(patterns.planViewerWidgets, appPath)) ||
           (appPath.find('/') == std::string::npos && stem == "root_app");
}

// The folder of a plan viewer file right below app/planviewer/; empty at its top and outside it.
std::string viewerFolderOf(const std::string& appPath)
{
    if (!startsWith(appPath, "planviewer/"))
        return {};
    // 11 is the length of "planviewer/". "planviewer/page/x.h" gives "page", while
    // "planviewer/x.h" has no further slash and gives an empty folder.
    const std::size_t slash = appPath.find('/', 11);
    return slash == std::string::npos ? std::string() : appPath.substr(11, slash - 11);
}

// page/ composes the viewer, document/ is the base of all folders, and controls/ and interaction/
// serve every feature; each other folder is one feature, which none but page/ and itself may
// include.
bool isViewerFeature(const std::string& folder)
{
    return !folder.empty() && folder != "page" && folder != "document" && folder != "controls" &&
           folder != "interaction";
}

// Internal are implementation files, files whose stem ends in "_internal", and everything below a
// folder named internal or detail at any depth. checkIncludes reports them only when the includer
// is in another room.
bool isInternal(const std::string& appPath)
{
    const fs::path path(appPath);
    const std::string ext = path.extension().string();
    if (ext == ".cpp" || ext == ".cc" || ext == ".cxx" || endsWith(path.stem().string(), "_internal"))
        return true;
    for (const auto& part : path.parent_path())
        if (part == "internal" || part == "detail")
            return true;
    return false;
}

// A text that ends in a line break gets one more start equal to its size, an empty last line that
// callers must be able to handle.
std::vector<std::size_t> lineStartsOf(const std::string& text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

// Preprocessor lines (with their continuation lines) blanked, so a macro or an include is no call.
std::string blankDirectives(std::string code)
{
    bool continued = false;
    std::size_t begin = 0;
    while (begin < code.size()) {
        std::size_t end = code.find('\n', begin);
        if (end == std::string::npos)
            end = code.size();
        // The search does not stop at the line end, so on a blank line it finds a later line or
        // nothing; the comparison with end rules both out.
        const std::size_t first = code.find_first_not_of(" \t", begin);
        if (continued || (first < end && code[first] == '#')) {
            // Blanks before the line end are skipped, among them the carriage return of Windows
            // line ends, which would otherwise hide the continuation backslash.
            std::size_t last = end;
            while (last > begin && std::isspace(static_cast<unsigned char>(code[last - 1])))
                --last;
            // Has to be read before the fill below, which wipes out the backslash.
            continued = last > begin && code[last - 1] == '\\';
            // The line break at end stays, so offsets and line numbers are unchanged for the scan
            // that follows.
            std::fill(code.begin() + long(begin), code.begin() + long(end), ' ');
        }
        begin = end + 1;
    }
    return code;
}

// Uses both versions of the file: code tells whether the line really starts with a directive,
// since a commented-out include is blank there, and text supplies the name, which is blanked in
// code as a literal. The targets stay empty until check resolves them.
std::vector<Include> includesOf(const SourceFile& file)
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]*)[>"])");
    std::vector<Include> found;
    for (std::size_t i = 0; i < file.lineStarts.size(); ++i) {
        const std::size_t begin = file.lineStarts[i];
        const std::size_t end = i + 1 < file.lineStarts.size() ? file.lineStarts[i + 1] : file.text.size();
        const std::size_t first = file.code.find_first_not_of(" \t", begin);
        if (first >= end || file.code[first] != '#')
            continue;
        const std::string line = file.text.substr(begin, end - begin);
        std::smatch match;
        if (std::regex_search(line, match, directive))
            found.push_back({int(i) + 1, match[2].str(), match[1].str() == "<", {}});
    }
    return found;
}

// A quoted name is looked up beside the including file first and then from app/, an angled one
// only from app/. "../b.h" in "shell/plans/a.cpp" becomes "shell/b.h". Paths are only normalised
// as text and compared with the known files; the disk is not read. An empty result means the name
// is no project file.
std::string resolve(const std::string& includer, const Include& include, const std::set<std::string>& files)
{
    if (!include.angle) {
        const std::string beside =
            (fs::path(includer).parent_path() / include.spelled).lexically_normal().generic_string();
        if (files.count(beside))
            return beside;
    }
    const std::string fromApp = fs::path(include.spelled).lexically_normal().generic_string();
    return files.count(fromApp) ? fromApp : std::string();
}

// Tells whether a header from outside the project belongs to Qt Widgets, by its name or by the
// include folder that holds it.
class WidgetsHeaders {
public:
    explicit WidgetsHeaders(const Options& options) : options_(options) {}

    bool contains(const std::string& name)
    {
        if (name == "QtWidgets" || startsWith(name, "QtWidgets/"))
            return true;
        // Without the folder only names that spell out QtWidgets are recognised.
        if (options_.widgetsIncludeDir.empty())
            return false;
        const auto known = cache_.find(name);
        if (known != cache_.end())
            return known->second;
        std::error_code error;
        // The name counts only if the widgets folder has it and none of the other folders does.
        // The error code overload makes a failed lookup count as not found instead of throwing.
        bool widgets = fs::is_regular_file(options_.widgetsIncludeDir / name, error);
        for (const fs::path& other : options_.otherIncludeDirs)
            widgets = widgets && !fs::is_regular_file(other / name, error);
        // Many files include the same headers, so each answer is kept, a negative one as well.
        cache_[name] = widgets;
        return widgets;
    }

private:
    // Only a reference is held, so the options must outlive this object; in check they are the
    // caller's.
    const Options& options_;
    std::map<std::string, bool> cache_;
};

// Keeps the core and plan viewer libraries free of widgets, both by foreign headers and by project
// files that the build puts into the app library. Files of the app library may include either.
void checkWidgets(const SourceFile& file, const Patterns& patterns, WidgetsHeaders& widgets,
                  std::vector<Violation>& out)
{
    const Library library = libraryOf(file.appPath, patterns);
    if (library == Library::app)
        return;
    const char* name = library == Library::core ? "zarn_core" : "zarn_planviewer";
    for (const Include& include : file.includes) {
        const std::string quoted = include.angle ? "<" + include.spelled + ">" : "\"" + include.spelled + "\"";
        // An empty target marks a header from outside the project, for which only the question of
        // Qt Widgets remains.
        if (include.target.empty()) {
            if (widgets.contains(include.spelled))
                out.push_back({file.shown(), include.line, Rule::widgets,
                               std::string(name) + " bindet den Widgets-Header " + quoted + " ein"});
            continue;
        }
        const Library reached = libraryOf(include.target, patterns);
        // The core reaches only itself, the plan viewer itself and the core. A widget file in
        // core/ belongs to the app library and is therefore out of reach for both.
        if (reached == Library::core || (reached == Library::planViewer && library == Library::planViewer))
            continue;
        out.push_back({file.shown(), include.line, Rule::widgets,
                       std::string(name) + " bindet " + quoted + " ein, das nicht zu " + name +
                           (library == Library::planViewer ? " oder zarn_core" : "") + " gehört"});
    }
}

// Puts each project include through four independent groups of rules: plan viewer against shell
// and modules, folders within the plan viewer, modules against frame and internals, and the data
// room. Within a group the first rule that applies wins, so one include can give several
// violations but at most one per group.
void checkIncludes(const SourceFile& file, const std::map<std::string, std::string>& roomOfFile,
                   std::vector<Violation>& out)
{
    // The only rooms besides its own that the room app/core/data may include.
    static const std::set<std::string> foundation{"app/core/util", "app/core/format", "app/core/diagnostics",
                                                  "app/core/platform"};
    for (const Include& include : file.includes) {
        if (include.target.empty())
            continue;
        const std::string quoted = "\"" + include.spelled + "\"";
        // The lookup cannot fail: resolve returns only paths of files that were read, and check
        // enters the rooms of all files before this runs.
        const std::string& targetRoom = roomOfFile.at(include.target);
        if (startsWith(file.appPath, "planviewer/") &&
            (startsWith(include.target, "shell/") || include.target == "main.h"))
            out.push_back({file.shown(), include.line, Rule::shellInPlanViewer, "bindet " + quoted + " ein"});
        else if (startsWith(file.appPath, "planviewer/") && isModuleRoom(targetRoom))
            out.push_back({file.shown(), include.line, Rule::viewerModule,
                           "bindet " + quoted + " aus dem Modul " + targetRoom + " ein"});
        const std::string viewerFrom = viewerFolderOf(file.appPath);
        const std::string viewerTo = viewerFolderOf(include.target);
        // document/ is what every folder builds on, interaction/ what the widgets build on; the
        // widgets and controllers of a folder get what they use of the others handed in by page/,
        // which composes them and which none includes.
        const bool inViewer = startsWith(file.appPath, "planviewer/");
        // viewerTo is empty for targets at the top of planviewer/ and outside it, so document/ may
        // include those as far as this rule goes.
        if (inViewer && viewerFrom == "document" && !viewerTo.empty() && viewerTo != viewerFrom)
            out.push_back({file.shown(), include.line, Rule::viewerDocument,
                           "bindet " + quoted + " aus dem Bereich planviewer/" + viewerTo +
                               " ein; document/ ist die Grundlage aller Bereiche und bindet keinen ein"});
        else if (inViewer && isViewerFeature(viewerTo) && viewerFrom != viewerTo && viewerFrom != "page")
            out.push_back({file.shown(), include.line, Rule::viewerFeature,
                           "bindet " + quoted + " aus dem Bereich planviewer/" + viewerTo +
                               " ein; nur page/ setzt die Bereiche zusammen"});
        else if (inViewer && viewerTo == "page" && viewerFrom != "page")
            out.push_back({file.shown(), include.line, Rule::viewerPage,
                           "bindet " + quoted +
                               " ein; nur page/ setzt den Planviewer zusammen, kein "
                               "anderer Bereich bindet page/ ein"});
        else if (inViewer && viewerFrom == "interaction" && viewerTo == "controls")
            out.push_back({file.shown(), include.line, Rule::viewerInteraction,
                           "bindet " + quoted + " ein; controls/ baut auf interaction/ auf, nicht umgekehrt"});
        // An include gets one line: a module rule's line stands for the internals one too.
        const bool fromModule = isModuleRoom(file.room);
        // Another module's file is reported here even if it is also internal or a registration
        // header; the later branches apply only when this one does not.
        if (fromModule && targetRoom != file.room && isModuleRoom(targetRoom))
            out.push_back({file.shown(), include.line, Rule::module,
                           "bindet " + quoted + " aus dem Modul " + targetRoom + " ein"});
        else if (fromModule && isFrameRoom(targetRoom) && !isDoor(include.target))
            out.push_back({file.shown(), include.line, Rule::door,
                           "bindet " + quoted +
                               " ein, das nicht zur Tür der Shell gehört (shell_context.h, "
                               "shell_module_registry.h, services/)"});
        else if (targetRoom != file.room && isRegistration(include.target, targetRoom) &&
                 file.appPath != "modules.cpp" && file.appPath != "main.cpp")
            out.push_back({file.shown(), include.line, Rule::registration,
                           "bindet " + quoted + " ein, das nur app/modules.cpp und app/main.cpp einbinden dürfen"});
        else if (targetRoom != file.room && isInternal(include.target))
            out.push_back({file.shown(), include.line, Rule::internals,
                           "bindet " + quoted + " ein, intern im Raum " + targetRoom});
        // Folders below core/data are rooms of their own, such as "app/core/data/abc". Including
        // one from core/data itself is reported, while files inside those folders are not held to
        // this rule.
        if (file.room == "app/core/data" && targetRoom != file.room && !foundation.count(targetRoom))
            out.push_back({file.shown(), include.line, Rule::engine,
                           "bindet " + quoted + " aus dem Raum " + targetRoom + " ein"});
    }
}

struct Edge {
    std::string file;
    int line = 0;
};

// Builds a graph with the rooms as nodes and the includes between them as edges, then reports each
// circle found with one example include per step.
void checkCycles(const std::vector<SourceFile>& files, const std::map<std::string, std::string>& roomOfFile,
                 std::vector<Violation>& out)
{
    std::map<std::pair<std::string, std::string>, Edge> edges; // the first include that makes each edge
    std::map<std::string, std::set<std::string>> next;
    for (const SourceFile& file : files)
        for (const Include& include : file.includes) {
            if (include.target.empty())
                continue;
            const std::string& to = roomOfFile.at(include.target);
            // emplace keeps the entry that came first. As check sorts the files by path, the
            // example of an edge is its first include in that order, the same on every run.
            if (to != file.room &&
                edges.emplace(std::make_pair(file.room, to), Edge{file.shown(), include.line}).second)
                next[file.room].insert(to);
        }

    // Each edge on a circle gets the shortest circle through it; a circle seen from another edge counts once.
    std::set<std::vector<std::string>> seen;
    for (const auto& [edge, example] : edges) {
        const auto& [from, to] = edge;
        // Breadth-first search from the edge's end back to its start. parent names the room each
        // one was reached from and doubles as the visited set; the starting room is its own
        // parent.
        std::map<std::string, std::string> parent{{to, to}};
        std::queue<std::string> queue;
        queue.push(to);
        // Rooms are reached in order of distance, so stopping as soon as from turns up gives a
        // shortest way back.
        while (!queue.empty() && !parent.count(from)) {
            const std::string room = queue.front();
            queue.pop();
            for (const std::string& after : next[room])
                if (parent.emplace(after, room).second)
                    queue.push(after);
        }
        // No way back means that the edge lies on no circle.
        if (!parent.count(from))
            continue;
        std::vector<std::string> circle{from};
        // Walks the parents from the start of the edge to its end. For the edge A → B with the way
        // back B → C → A this collects A, C, B, which the reversal below turns into A, B, C.
        for (std::string room = from; room != to; room = parent[room])
            circle.push_back(parent[room]);
        std::reverse(circle.begin() + 1, circle.end()); // from, to, ..., the room before from
        // Puts the alphabetically smallest room first, so that the same circle found from B → C or
        // C → A becomes the same list and seen rejects it.
        std::rotate(circle.begin(), std::min_element(circle.begin(), circle.end()), circle.end());
        if (!seen.insert(circle).second)
            continue;
        std::string text = circle.front();
        for (std::size_t i = 0; i < circle.size(); ++i) {
            // The remainder leads from the last room back to the first. Each neighbouring pair is
            // an edge of the graph, so at() finds it.
            const Edge& step = edges.at({circle[i], circle[(i + 1) % circle.size()]});
            text += " → " + circle[(i + 1) % circle.size()] + " (" + step.file + ":" + std::to_string(step.line) + ")";
        }
        // The circle has at least two rooms, since edges within one room are never stored. The
        // violation is placed at the include that makes the first step.
        const Edge& first = edges.at({circle[0], circle[1]});
        out.push_back({first.file, first.line, Rule::cycle, text});
    }
}

std::size_t skipSpace(const std::string& s, std::size_t i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

// The bracket that closes the one at `open`, or the end of the text.
std::size_t closing(const std::string& s, std::size_t open)
{
    const char opener = s[open];
    const char closer = opener == '(' ? ')' : opener == '{' ? '}' : '>';
    // Counts only the kind of bracket that stands at open. It relies on blanked code, where
    // brackets in comments and literals are gone.
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == opener)
            ++depth;
        else if (s[i] == closer && --depth == 0)
            return i;
    }
    return s.size();
}

std::string identifierAt(const std::string& s, std::size_t i)
{
    std::size_t end = i;
    while (end < s.size() && isIdentChar(s[end]))
        ++end;
    return s.substr(i, end - i);
}

// `.name(` or `->name(` at `i`: the member's name with its operator, else nothing.
std::optional<std::string> memberCallAt(const std::string& s, std::size_t i)
{
    std::string op;
    // closing returns the text's size when no bracket matches, and callers add 1 to that; compare
    // would throw for a position past the end.
    if (i >= s.size())
        return std::nullopt;
    if (s.compare(i, 1, ".") == 0)
        op = ".";
    else if (s.compare(i, 2, "->") == 0)
        op = "->";
    else
        return std::nullopt;
    const std::size_t nameAt = skipSpace(s, i + op.size());
    const std::string name = identifierAt(s, nameAt);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return std::nullopt;
    const std::size_t after = skipSpace(s, nameAt + name.size());
    if (after >= s.size() || s[after] != '(')
        return std::nullopt;
    // Blanks between the parts are dropped, so `-> load (` gives "->load()".
    return op + name + "()";
}

// Goes by the spelling alone, not by a type: variables such as planRepo count just as classes
// named PlanRepository do.
bool isRepositoryName(std::string_view name)
{
    return endsWith(name, "Repository") || endsWith(name, "repository") || endsWith(name, "Repo") ||
           endsWith(name, "repo");
}

struct DatabaseUse {
    std::size_t offset = 0;
    std::string what;
};

// Goes through the code token by token and collects two things: the bracket ranges of
// ZarnAsync::run calls, and the places that use the database. It does not relate them to each
// other; checkDatabase does that once both lists are complete.
void scanDatabaseUses(const std::string& code, std::vector<std::pair<std::size_t, std::size_t>>& asyncRanges,
                      std::vector<DatabaseUse>& uses)
{
    for (std::size_t i = 0; i < code.size();) {
        // Looks only at the first character of an identifier, so no token is read from its middle.
        if (!isIdentChar(code[i]) || (i > 0 && isIdentChar(code[i - 1]))) {
            ++i;
            continue;
        }
        const std::string token = identifierAt(code, i);
        const std::size_t end = i + token.size();
        const std::size_t k = skipSpace(code, end);
        const bool scoped = code.compare(k, 2, "::") == 0;
        const std::size_t memberAt = scoped ? skipSpace(code, k + 2) : code.size();
        if (token == "ZarnAsync" && scoped && identifierAt(code, memberAt) == "run") {
            // 3 is the length of "run". Template arguments may stand before the bracket, as in
            // `ZarnAsync::run<T>(...)`, and are skipped.
            std::size_t open = skipSpace(code, memberAt + 3);
            if (open < code.size() && code[open] == '<')
                open = skipSpace(code, closing(code, open) + 1);
            if (open < code.size() && code[open] == '(')
                asyncRanges.emplace_back(open, closing(code, open));
        } else if (token == "ZarnDatabase" && scoped && identifierAt(code, memberAt) == "instance" &&
                   code.compare(skipSpace(code, memberAt + 8), 1, "(") == 0) {
            // The folder getters only compose paths; everything else on the service may run SQL.
            static const std::set<std::string> pathGetters = {
                ".dataDirectory()", ".databaseFile()", ".backupDirectory()", ".pendingRestoreFile()", ".lockFile()"};
            // 8 is the length of "instance". What follows the closing bracket decides:
            // `ZarnDatabase::instance().lockFile()` is no use, while any other member call counts.
            const std::size_t open = skipSpace(code, memberAt + 8);
            const auto member = memberCallAt(code, skipSpace(code, closing(code, open) + 1));
            // Without a member call directly behind it, as in `auto& db =
            // ZarnDatabase::instance();`, it is a use too, because the later calls through db are
            // not followed.
            if (!member || !pathGetters.count(*member))
                uses.push_back({i, "ZarnDatabase::instance()"});
        } else if (!std::isdigit(static_cast<unsigned char>(token[0])) && isRepositoryName(token)) {
            // First the call on a named object, `planRepo.load()`, then the one on a temporary,
            // `PlanRepository(db).load()`. A plain declaration such as `PlanRepository
            // planRepo(db);` fits neither and is no use.
            if (const auto call = memberCallAt(code, k))
                uses.push_back({i, token + *call});
            else if (k < code.size() && (code[k] == '(' || code[k] == '{')) {
                if (const auto onTemporary = memberCallAt(code, skipSpace(code, closing(code, k) + 1)))
                    uses.push_back({i, token + (code[k] == '(' ? "(…)" : "{…}") + *onTemporary});
            }
        }
        // Continues right behind the token, not behind its brackets, so uses inside the arguments
        // are found as well.
        i = end;
    }
}

void checkDatabase(const SourceFile& file, std::vector<Violation>& out)
{
    std::vector<std::pair<std::size_t, std::size_t>> asyncRanges;
    std::vector<DatabaseUse> uses;
    // The blanked copy has the same length as the file, so the offsets in uses can be passed to
    // lineAt.
    scanDatabaseUses(blankDirectives(file.code), asyncRanges, uses);
    std::map<int, std::string> byLine;
    for (const DatabaseUse& use : uses) {
        // A use is allowed when it stands between the brackets of a ZarnAsync::run call, for
        // example in a lambda passed to it.
        const bool inAsync = std::any_of(asyncRanges.begin(), asyncRanges.end(), [&](const auto& range) {
            return use.offset > range.first && use.offset < range.second;
        });
        if (inAsync)
            continue;
        // Several uses on one line become one violation with the texts joined by commas, such as
        // "aRepo.load(), bRepo.save()".
        std::string& text = byLine[file.lineAt(use.offset)];
        text += (text.empty() ? "" : ", ") + use.what;
    }
    for (const auto& [line, text] : byLine)
        out.push_back({file.shown(), line, Rule::database, text + " außerhalb von ZarnAsync::run"});
}

struct AllowEntry {
    int line = 0;
    bool used = false;
};

// Each line holds a path, a gap and a reason; empty lines and lines starting with # are skipped. A
// missing list gives no entries, whereas an entry without a reason ends the whole check with an
// exception.
std::map<std::string, AllowEntry> readAllowlist(const fs::path& root)
{
    std::map<std::string, AllowEntry> entries;
    std::ifstream in(root / allowlistFile);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t gap = line.find_first_of(" \t");
        if (gap == std::string::npos || trim(line.substr(gap)).empty())
            throw std::runtime_error(std::string(allowlistFile) + ":" + std::to_string(number) +
                                     ": Ausnahme ohne Begründung");
        // The line number is kept for reporting an entry that is not needed. When a path is listed
        // twice, the later line replaces the earlier one.
        entries[line.substr(0, gap)] = {number, false};
    }
    return entries;
}

} // namespace

// Maps a file to the folder the rules treat as one unit, folding deeper folders into it.
// "main.cpp" gives "app", "shell/plans/sub/x.h" gives "app/shell/plans", "core/util/x.h" gives
// "app/core/util" and "core/data/abc/x.h" gives "app/core/data/abc".
std::string roomOf(const std::string& appRelativePath)
{
    std::vector<std::string> dirs;
    for (const auto& part : fs::path(appRelativePath).parent_path()) {
        if (part == "internal" || part == "detail")
            break; // never a room of its own: it belongs to the folder around it
        dirs.push_back(part.string());
    }
    if (dirs.empty())
        return "app";
    if (dirs[0] == "shell" && dirs.size() >= 2)
        return "app/shell/" + dirs[1];
    // Outside shell and core only the top folder counts. Files directly in core/ form the room
    // "app/core".
    if (dirs[0] != "core" || dirs.size() == 1)
        return "app/" + dirs[0];
    if (dirs[1] == "data" && dirs.size() >= 3)
        return "app/core/data/" + dirs[2];
    return "app/core/" + dirs[1];
}

// Replaces comments and the contents of literals by blanks, one for each character, and keeps line
// breaks, so offsets and line numbers match the original. The quotes around a literal stay;
// comments vanish with their marks.
std::string blankCommentsAndLiterals(const std::string& s)
{
    std::string out = s;
    const std::size_t n = s.size();
    const auto blank = [&](std::size_t from, std::size_t to) {
        // The second bound is needed because an escape at the end of the text can carry the
        // caller's position past it.
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            std::size_t end = i;
            // A backslash right before the line break continues a line comment, so both are
            // stepped over and the next line belongs to the comment too.
            while (end < n && s[end] != '\n')
                end += s[end] == '\\' && end + 1 < n && s[end + 1] == '\n' ? 2 : 1;
            blank(i, end);
            i = end;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const std::size_t close = s.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? n : close + 2;
            blank(i, end);
            i = end;
        } else if (c == '"' || c == '\'') {
            std::size_t k = i + 1;
            // A step of 2 passes an escaped character, so the inner quote of `"a\"b"` does not end
            // the literal. The line end does stop it, which keeps a lone quote from swallowing the
            // rest of the file.
            while (k < n && s[k] != c && s[k] != '\n')
                k += s[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = std::min(k + 1, n);
        } else if (isIdentChar(c)) {
            const bool number = std::isdigit(static_cast<unsigned char>(c));
            std::size_t end = i;
            // 1'000 is a number with digit separators, not a character literal
            while (end < n &&
                   (isIdentChar(s[end]) || (number && s[end] == '\'' && end + 1 < n && isIdentChar(s[end + 1]))))
                ++end;
            const std::string_view token(s.data() + i, end - i);
            const bool raw = token == "R" || token == "u8R" || token == "uR" || token == "UR" || token == "LR";
            // In a raw string the delimiter stands between the quote and the bracket. Without a
            // raw prefix, or without a bracket, the token is just passed and a quote behind it is
            // read as an ordinary literal.
            const std::size_t open = raw && end < n && s[end] == '"' ? s.find('(', end + 1) : std::string::npos;
            if (open == std::string::npos) {
                i = end;
                continue;
            }
            // For `R"x(...)x"` this is `)x"`. Only this sequence ends the literal, so quotes,
            // backslashes and line breaks inside have no effect.
            const std::string terminator = ")" + s.substr(end + 1, open - end - 1) + "\"";
            const std::size_t close = s.find(terminator, open + 1);
            // Points at the closing quote, which is left standing as it is for ordinary literals.
            const std::size_t stop = close == std::string::npos ? n : close + terminator.size() - 1;
            blank(end + 1, stop);
            i = std::min(stop + 1, n);
        } else {
            ++i;
        }
    }
    return out;
}

namespace {

bool isQtHeader(const std::string& spelled)
{
    // Fits module names such as "QtCore" or "QtCore/QString" and class headers such as "QString";
    // a capital must follow the Q or Qt.
    static const std::regex qt(R"(^(Qt[A-Z][A-Za-z]*(/.*)?|Q[A-Z][A-Za-z]*)$)");
    return std::regex_match(spelled, qt);
}

// app/ and server/ are separate programs: neither includes a file of the other.
void checkServer(const Options& options, const std::vector<SourceFile>& appFiles, const std::set<std::string>& appPaths,
                 Report& report)
{
    const auto quotedOf = [](const Include& include) {
        return include.angle ? "<" + include.spelled + ">" : "\"" + include.spelled + "\"";
    };
    for (const SourceFile& file : appFiles) {
        for (const Include& include : file.includes) {
            // The path the include would have if it started from the file's own folder:
            // "../../server/x.h" in app/shell/a.cpp leads to "server/x.h". The spelling itself is
            // tested as well, for names given from the source root.
            const std::string beside = (fs::path("app") / fs::path(file.appPath).parent_path() / include.spelled)
                                           .lexically_normal()
                                           .generic_string();
            const std::string spelled = fs::path(include.spelled).lexically_normal().generic_string();
            if (startsWith(beside, "server/") || startsWith(spelled, "server/"))
                report.violations.push_back(
                    {file.shown(), include.line, Rule::appServer, "bindet " + quotedOf(include) + " aus server/ ein"});
        }
    }
    const fs::path serverDir = options.sourceRoot / "server";
    // A tree without server/ is valid; the app files have been checked by now.
    if (!fs::is_directory(serverDir))
        return;
    static const std::set<std::string> sourceExtensions{".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl"};
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(serverDir))
        if (entry.is_regular_file() && sourceExtensions.count(entry.path().extension().string()))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        // appPath and room stay empty for server files, as includesOf needs only the text, the
        // blanked code and the line starts.
        SourceFile file;
        const std::string shown = path.lexically_relative(options.sourceRoot).generic_string();
        file.text = readFile(path);
        file.code = blankCommentsAndLiterals(file.text);
        file.lineStarts = lineStartsOf(file.text);
        for (const Include& include : includesOf(file)) {
            const std::string beside =
                (fs::path(shown).parent_path() / include.spelled).lexically_normal().generic_string();
            const std::string spelled = fs::path(include.spelled).lexically_normal().generic_string();
            std::error_code error;
            const bool besideExists = fs::exists(options.sourceRoot / beside, error);
            // Three ways lead into app/: a relative path that ends there, a name given from the
            // source root, and a quoted name that fits a file relative to app/. The last counts
            // only if no file of that name lies beside the includer, since that one would be found
            // first.
            if (startsWith(beside, "app/") || startsWith(spelled, "app/") ||
                (!include.angle && !besideExists && appPaths.count(spelled)))
                report.violations.push_back(
                    {shown, include.line, Rule::appServer, "bindet " + quotedOf(include) + " aus app/ ein"});
            // Only the angled form is tested, so a quoted name that looks like a Qt header gives
            // no violation here.
            if (include.angle && isQtHeader(include.spelled))
                report.violations.push_back(
                    {shown, include.line, Rule::serverQt, "bindet " + quotedOf(include) + " ein"});
        }
        ++report.files;
    }
}

} // namespace

std::string format(const Violation& violation)
{
    return violation.file + ":" + std::to_string(violation.line) + ": " + violation.rule + ": " + violation.text;
}

// Throws std::runtime_error when app/ is missing, when CMakeLists.txt lacks one of the patterns or
// holds an unreadable one, and when an exception has no reason. Rule breaks are never thrown but
// returned in the report.
Report check(const Options& options)
{
    const fs::path appDir = options.sourceRoot / "app";
    if (!fs::is_directory(appDir))
        throw std::runtime_error("kein Ordner app/ unter " + options.sourceRoot.string());
    const std::string cmake = readFile(options.sourceRoot / "CMakeLists.txt");
    const Patterns patterns{cmakePattern(cmake, "ZARN_CORE_WIDGET_PATTERN"),
                            cmakePattern(cmake, "ZARN_CORE_WIDGET_EXCEPTION"),
                            cmakePattern(cmake, "ZARN_PLANVIEWER_WIDGET_PATTERN")};
    std::map<std::string, AllowEntry> allowlist = readAllowlist(options.sourceRoot);

    static const std::set<std::string> sourceExtensions{".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl"};
    std::vector<SourceFile> files;
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(appDir)) {
        if (!entry.is_regular_file() || !sourceExtensions.count(entry.path().extension().string()))
            continue;
        SourceFile file;
        file.appPath = entry.path().lexically_relative(appDir).generic_string();
        file.room = roomOf(file.appPath);
        file.text = readFile(entry.path());
        file.code = blankCommentsAndLiterals(file.text);
        file.lineStarts = lineStartsOf(file.text);
        paths.insert(file.appPath);
        files.push_back(std::move(file));
    }
    // The order of a directory walk is not defined; sorting makes the example includes in
    // checkCycles the same on every run.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.appPath < b.appPath; });

    Report report;
    std::map<std::string, std::string> roomOfFile;
    // Needs the complete set of paths, as an include may name any file; that is why reading and
    // resolving are two loops.
    for (SourceFile& file : files) {
        roomOfFile[file.appPath] = file.room;
        file.includes = includesOf(file);
        for (Include& include : file.includes) {
            include.target = resolve(file.appPath, include, paths);
            // Counts only includes that name a project file.
            report.includes += include.target.empty() ? 0 : 1;
        }
    }

    WidgetsHeaders widgets(options);
    for (const SourceFile& file : files) {
        checkWidgets(file, patterns, widgets, report.violations);
        checkIncludes(file, roomOfFile, report.violations);
        if (!isScreen(file.appPath, patterns))
            continue;
        std::vector<Violation> database;
        checkDatabase(file, database);
        const auto allowed = allowlist.find(file.shown());
        // An exception covers all database violations of its file, which are dropped as a whole.
        // It counts as used only if there were any.
        if (allowed != allowlist.end())
            allowed->second.used = !database.empty();
        else
            report.violations.insert(report.violations.end(), database.begin(), database.end());
    }
    checkCycles(files, roomOfFile, report.violations);
    checkServer(options, files, paths, report);
    // Reports entries for files without such calls, and also those whose path is no screen or no
    // file at all, because nothing ever marked them as used.
    for (const auto& [path, entry] : allowlist)
        if (!entry.used)
            report.violations.push_back({allowlistFile, entry.line, Rule::allowlist, path + " braucht keine Ausnahme"});

    std::sort(report.violations.begin(), report.violations.end(), [](const Violation& a, const Violation& b) {
        return std::tie(a.file, a.line, a.rule, a.text) < std::tie(b.file, b.line, b.rule, b.text);
    });
    // Added to, not assigned, because checkServer has already counted the server files.
    report.files += files.size();
    // Many files share a room, so the set reduces them to the number of different rooms; server
    // files have none.
    std::set<std::string> rooms;
    for (const auto& [path, room] : roomOfFile)
        rooms.insert(room);
    report.rooms = rooms.size();
    return report;
}

} // namespace ZarnLayering
