/*
 * Tests the include and call checker on small source trees written to disk. Each case of a table
 * plants files in a fresh Tree, runs the checker and compares the rule, file and line of the
 * violations with an expected list. Further tests cover circles between rooms, the mapping from a
 * path to its room, setups the checker refuses and the counts it reports. The planted sources are
 * text for the checker to read and are not compiled.
 */
#include "zarn_layering.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;
using namespace ZarnLayering;

namespace {

using Found = std::tuple<std::string, std::string, int>; // rule, file, line

// One file to write into a Tree. The path is relative to the tree's root, not to app, since cases
// also plant files below server/src and tools/layering. Each newline in the content ends a line,
// and the expected line numbers count these lines from 1.
struct Planted {
    std::string path;
    std::string content;
};

// A tiny source tree with its own widget patterns and a stand-in for Qt's include folders.
class Tree {
public:
    // Lays the ground the tests share: the widget patterns, the Qt folders and an empty app
    // folder. freshDir() gives each Tree a folder of its own, so files from one case cannot show
    // up in another.
    Tree() : root_(ZarnTestEnv::freshDir(QStringLiteral("layering")).toStdString())
    {
        // These patterns decide which files count as widget files: those below app/core/ui except
        // glyphs, those named update_banner, and viewer files ending in _widget or _page. So
        // tool_widget.cpp may include QWidget while page/session.cpp may not. Four backslashes
        // here become two in the written file, which a CMake string reads as one, leaving an
        // escaped dot.
        write("CMakeLists.txt",
              "set(ZARN_CORE_WIDGET_PATTERN \"/app/core/ui/|/update_banner\\\\.\")\n"
              "set(ZARN_CORE_WIDGET_EXCEPTION \"/app/core/ui/glyphs\\\\.\")\n"
              "set(ZARN_PLANVIEWER_WIDGET_PATTERN \"/app/planviewer/.*_(widget|page)\\\\.(h|cpp)$\")\n");
        write("qt/QtWidgets/QWidget", "");
        write("qt/QtWidgets/qaction.h", "");
        write("qt/QtGui/qaction.h", "");
        fs::create_directories(root_ / "app");
    }

    // Replaces a file that already exists, as the stream opens it truncated. The setup tests rely
    // on this to swap the constructor's CMakeLists.txt for one without patterns.
    void write(const std::string& path, const std::string& content)
    {
        // A file stream does not create folders, so the parents have to exist first. Binary mode
        // below keeps each newline a single byte on every platform.
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path, std::ios::binary) << content;
    }

    void plant(const std::vector<Planted>& files)
    {
        for (const Planted& file : files)
            write(file.path, file.content);
    }

    // Runs the checker on the tree as it is on disk now, with the planted qt folders in place of
    // an installed Qt. The namespace has to be spelled out, because the plain name would find this
    // member function first.
    Report check() const { return ZarnLayering::check({root_, root_ / "qt/QtWidgets", {root_ / "qt/QtGui"}}); }

    // Reduces the report to what the cases compare. The wording of a violation is left out here;
    // the test for circles checks it through format().
    std::vector<Found> found() const
    {
        std::vector<Found> all;
        for (const Violation& v : check().violations)
            all.emplace_back(v.rule, v.file, v.line);
        return all;
    }

private:
    // The tree does not delete this folder itself; it goes with the process's temporary root at
    // tear-down.
    fs::path root_;
};

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits and underscores. The order of the expected list counts: by path, then by
// line, with different rules mixed. An empty list means that nothing may be reported.
struct Case {
    const char* name;
    std::vector<Planted> files;
    std::vector<Found> expected;
};

// GoogleTest finds this function through the argument's namespace and uses it to show the
// parameter. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table{
        {"widgets_headers_in_core",
         {{"app/core/util/a.cpp",
           "#include <QString>\n#include <QWidget>\n#include <QtWidgets/QPushButton>\n#include <qaction.h>\n"}},
         {{Rule::widgets, "app/core/util/a.cpp", 2}, {Rule::widgets, "app/core/util/a.cpp", 3}}},
        {"core_reaches_a_widget_file_and_the_shell",
         {{"app/core/util/a.h", "#include \"core/ui/button.h\"\n#include \"shell/s.h\"\n#include \"b.h\"\n"
                                "#include \"core/ui/glyphs.h\"\n"},
          {"app/core/util/b.h", ""},
          {"app/core/ui/button.h", ""},
          {"app/core/ui/glyphs.h", ""},
          {"app/shell/s.h", ""}},
         {{Rule::widgets, "app/core/util/a.h", 1}, {Rule::widgets, "app/core/util/a.h", 2}}},
        {"widgets_where_they_belong",
         {{"app/core/ui/button.cpp", "#include <QWidget>\n"},
          {"app/core/update/update_banner.cpp", "#include <QWidget>\n#include \"core/ui/button.h\"\n"},
          {"app/core/ui/button.h", ""},
          {"app/shell/s.cpp", "#include <QWidget>\n"},
          {"app/planviewer/controls/tool_widget.cpp",
           "#include <QWidget>\n#include \"planviewer/document/session.h\"\n"},
          {"app/planviewer/document/session.h", "#include \"core/util/b.h\"\n#include <QPainter>\n"},
          {"app/core/util/b.h", ""}},
         {}},
        {"plan_viewer_session_reaches_widgets",
         {{"app/planviewer/page/session.cpp", "#include \"planviewer/controls/tool_widget.h\"\n#include <QWidget>\n"},
          {"app/planviewer/controls/tool_widget.h", ""}},
         {{Rule::widgets, "app/planviewer/page/session.cpp", 1},
          {Rule::widgets, "app/planviewer/page/session.cpp", 2}}},
        {"shell_and_entry_from_the_plan_viewer",
         {{"app/planviewer/controls/tool_widget.cpp", "#include \"shell/s.h\"\n#include \"main.h\"\n"},
          {"app/shell/s.h", ""},
          {"app/main.h", ""}},
         {{Rule::shellInPlanViewer, "app/planviewer/controls/tool_widget.cpp", 1},
          {Rule::shellInPlanViewer, "app/planviewer/controls/tool_widget.cpp", 2}}},
        {"plan_viewer_features_and_modules",
         {{"app/planviewer/rooms/room_widget.cpp",
           "#include \"planviewer/rooms/room_painter.h\"\n#include \"planviewer/measurements/dialogs.h\"\n"
           "#include \"planviewer/controls/chip.h\"\n#include \"planviewer/document/model.h\"\n"
           "#include \"reports/section.h\"\n"},
          {"app/planviewer/controls/chip.cpp", "#include \"planviewer/markups/markup_painter.h\"\n"},
          {"app/planviewer/interaction/router.h", "#include \"planviewer/tools/tool.h\"\n"},
          {"app/planviewer/page/session.h", "#include \"planviewer/rooms/room_painter.h\"\n"
                                            "#include \"planviewer/tools/tool.h\"\n"},
          {"app/planviewer/quantities.cpp", "#include \"planviewer/rooms/room_painter.h\"\n"},
          {"app/shell/plans/plan_page.h", "#include \"planviewer/rooms/room_painter.h\"\n"},
          {"app/planviewer/rooms/room_painter.h", ""},
          {"app/planviewer/measurements/dialogs.h", ""},
          {"app/planviewer/markups/markup_painter.h", ""},
          {"app/planviewer/tools/tool.h", ""},
          {"app/planviewer/controls/chip.h", ""},
          {"app/planviewer/document/model.h", ""},
          {"app/reports/section.h", ""}},
         {{Rule::viewerFeature, "app/planviewer/controls/chip.cpp", 1},
          {Rule::viewerFeature, "app/planviewer/interaction/router.h", 1},
          {Rule::viewerFeature, "app/planviewer/quantities.cpp", 1},
          {Rule::viewerFeature, "app/planviewer/rooms/room_widget.cpp", 2},
          {Rule::viewerModule, "app/planviewer/rooms/room_widget.cpp", 5}}},
        {"plan_viewer_session_only_for_page",
         {{"app/planviewer/rooms/room_widget.cpp", "#include \"planviewer/page/plan_viewer_session.h\"\n"
                                                   "#include \"planviewer/document/plan_viewer_model.h\"\n"},
          {"app/planviewer/controls/chip.cpp", "#include \"planviewer/page/plan_viewer_session.h\"\n"},
          {"app/planviewer/page/plan_side_panels.cpp", "#include \"planviewer/page/plan_viewer_session.h\"\n"},
          {"app/shell/plans/plan_page.cpp", "#include \"planviewer/page/plan_viewer_session.h\"\n"},
          {"app/planviewer/page/plan_viewer_session.h", "#include \"planviewer/document/plan_viewer_model.h\"\n"},
          {"app/planviewer/document/plan_viewer_model.h", ""}},
         {{Rule::viewerPage, "app/planviewer/controls/chip.cpp", 1},
          {Rule::viewerPage, "app/planviewer/rooms/room_widget.cpp", 1}}},
        {"plan_viewer_page_and_document",
         {{"app/planviewer/markups/markup_card.cpp", "#include \"planviewer/page/plan_properties_panel.h\"\n"
                                                     "#include \"planviewer/document/plan_history.h\"\n"
                                                     "#include \"planviewer/controls/inspector_host.h\"\n"},
          {"app/planviewer/interaction/router.cpp", "#include \"planviewer/page/plan_toolbar.h\"\n"
                                                    "#include \"planviewer/document/plan_history.h\"\n"
                                                    "#include \"planviewer/controls/inspector_host.h\"\n"},
          {"app/planviewer/controls/zoom_control.cpp", "#include \"planviewer/interaction/router.h\"\n"},
          {"app/planviewer/page/plan_viewer_page.cpp", "#include \"planviewer/page/plan_properties_panel.h\"\n"
                                                       "#include \"planviewer/markups/markup_card.h\"\n"
                                                       "#include \"planviewer/document/plan_history.h\"\n"},
          {"app/planviewer/document/plan_history.h", "#include \"planviewer/document/plan_command.h\"\n"
                                                     "#include \"planviewer/interaction/router.h\"\n"
                                                     "#include \"planviewer/markups/markup_card.h\"\n"
                                                     "#include \"planviewer/page/plan_toolbar.h\"\n"},
          {"app/shell/plans/plan_page.cpp", "#include \"planviewer/page/plan_properties_panel.h\"\n"},
          {"app/planviewer/page/plan_properties_panel.h", ""},
          {"app/planviewer/page/plan_toolbar.h", ""},
          {"app/planviewer/markups/markup_card.h", ""},
          {"app/planviewer/interaction/router.h", ""},
          {"app/planviewer/controls/inspector_host.h", ""},
          {"app/planviewer/document/plan_command.h", ""}},
         {{Rule::viewerDocument, "app/planviewer/document/plan_history.h", 2},
          {Rule::viewerDocument, "app/planviewer/document/plan_history.h", 3},
          {Rule::viewerDocument, "app/planviewer/document/plan_history.h", 4},
          {Rule::viewerPage, "app/planviewer/interaction/router.cpp", 1},
          {Rule::viewerInteraction, "app/planviewer/interaction/router.cpp", 3},
          {Rule::viewerPage, "app/planviewer/markups/markup_card.cpp", 1}}},
        {"internals_of_another_room",
         {{"app/shell/s.cpp", "#include \"core/plan/internal/geo.h\"\n#include \"core/util/u_internal.h\"\n"
                              "#include \"core/util/u.cpp\"\n#include \"core/plan/plan.h\"\n"},
          {"app/core/plan/plan.h", "#include \"internal/geo.h\"\n"},
          {"app/core/plan/internal/geo.h", ""},
          {"app/core/util/u_internal.h", ""},
          {"app/core/util/u.cpp", "#include \"u_internal.h\"\n"}},
         {{Rule::internals, "app/shell/s.cpp", 1},
          {Rule::internals, "app/shell/s.cpp", 2},
          {Rule::internals, "app/shell/s.cpp", 3}}},
        {"an_internal_folder_of_the_engine_stays_the_engine",
         {{"app/core/data/zarn_db.cpp", "#include \"core/data/internal/stmt.h\"\n"},
          {"app/core/data/issues/repo.cpp",
           "#include \"core/data/internal/stmt.h\"\n#include \"core/data/zarn_db.h\"\n"},
          {"app/core/data/internal/stmt.h", ""},
          {"app/core/data/zarn_db.h", ""}},
         {{Rule::internals, "app/core/data/issues/repo.cpp", 1}}},
        {"engine_reaches_rooms_beyond_the_foundation",
         {{"app/core/data/zarn_schema.cpp", "#include \"core/util/u.h\"\n#include \"core/format/f.h\"\n"
                                            "#include \"core/domain/rec.h\"\n#include \"issues/issue_tables.h\"\n"},
          {"app/core/util/u.h", ""},
          {"app/core/format/f.h", ""},
          {"app/core/domain/rec.h", ""},
          {"app/core/data/issues/issue_tables.h", ""}},
         {{Rule::engine, "app/core/data/zarn_schema.cpp", 3}, {Rule::engine, "app/core/data/zarn_schema.cpp", 4}}},
        {"database_outside_the_worker",
         {{"app/shell/s.cpp", "#include \"core/data/workspace_repository.h\"\n"
                              "void A::f()\n"
                              "{\n"
                              "    const auto v = ZarnDatabase::instance().readAppSetting(k);\n"
                              "    state.issueRepository.list(id);\n"
                              "    repository->save(x);\n"
                              "    WorkspaceRepository(db).load();\n"
                              "    ZarnAsync::run(this, [] { return 1; }, [](int) {}, [](std::exception_ptr) {});\n"
                              "    issueRepository.count();\n"
                              "}\n"}},
         {{Rule::database, "app/shell/s.cpp", 4},
          {Rule::database, "app/shell/s.cpp", 5},
          {Rule::database, "app/shell/s.cpp", 6},
          {Rule::database, "app/shell/s.cpp", 7},
          {Rule::database, "app/shell/s.cpp", 9}}},
        {"database_on_the_worker_and_what_is_no_call",
         {{"app/shell/s.cpp",
           "#include \"core/data/workspace_repository.h\"\n"
           "// ZarnDatabase::instance() is reached on the worker only\n"
           "#define DB ZarnDatabase::instance()\n"
           "WorkspaceRepository workspaceRepository;\n"
           "A::A() : workspaceRepository(database) {}\n"
           "QString WorkspaceRepository::load() { return {}; }\n"
           "void A::f()\n"
           "{\n"
           "    log(\"ZarnDatabase::instance().x()\", ')');\n"
           "    const QString dir = ZarnDatabase::instance().dataDirectory();\n"
           "    ZarnAsync::run(\n"
           "        this, [id] { log(R\"x(a\" ) \")x\");\n"
           "                     return ProjectIssueRepository(ZarnDatabase::instance()).changeStamp(id); },\n"
           "        [](int) {}, [](std::exception_ptr) {});\n"
           "}\n"},
          {"app/core/data/x.cpp", "void f() { ZarnDatabase::instance().exec(); }\n"}},
         {}},
        {"screens_are_the_widget_files",
         {{"app/root_app.cpp", "void f() { ZarnDatabase::instance().x(); }\n"},
          {"app/core/ui/x.cpp", "void f() { ZarnDatabase::instance().x(); }\n"},
          {"app/core/update/update_banner.cpp", "void f() { ZarnDatabase::instance().x(); }\n"},
          {"app/planviewer/controls/tool_widget.cpp", "void f() { ZarnDatabase::instance().x(); }\n"},
          {"app/planviewer/page/session.cpp", "void f() { ZarnDatabase::instance().x(); }\n"},
          {"app/main.cpp", "void f() { ZarnDatabase::instance().x(); }\n"}},
         {{Rule::database, "app/core/ui/x.cpp", 1},
          {Rule::database, "app/core/update/update_banner.cpp", 1},
          {Rule::database, "app/planviewer/controls/tool_widget.cpp", 1},
          {Rule::database, "app/root_app.cpp", 1}}},
        {"allowlist_covers_its_file_and_must_be_needed",
         {{"tools/layering/allowed.txt",
           "# path  reason\napp/shell/start.cpp  before the first frame\napp/shell/clean.cpp  once needed\n"},
          {"app/shell/start.cpp", "void f() { ZarnDatabase::instance().x(); }\n"},
          {"app/shell/clean.cpp", "void f() {}\n"}},
         {{Rule::allowlist, "tools/layering/allowed.txt", 3}}},
        {"modules_see_the_shell_through_its_door",
         {{"app/modules.cpp", "#include \"costs/costs_module.h\"\n#include \"shell/issues/issues_module.h\"\n"},
          {"app/main.cpp", "#include \"costs/costs_module.h\"\n#include \"shell/zarnova_shell.h\"\n"},
          {"app/costs/costs_module.h", "#include \"shell/shell_module_registry.h\"\n"},
          {"app/costs/costs_module.cpp", "#include \"costs_module.h\"\n#include \"costs/parts/cost_table.h\"\n"},
          {"app/costs/parts/cost_table.h",
           "#include \"shell/shell_context.h\"\n#include \"shell/services/plan_lookup.h\"\n"
           "#include \"planviewer/page/session.h\"\n#include \"core/util/u.h\"\n"},
          {"app/shell/issues/issues_module.h", "#include \"shell/shell_module_registry.h\"\n"},
          {"app/shell/issues/issues_module.cpp", "#include \"shell/issues/issues_module.h\"\n"
                                                 "#include \"internal/rows.h\"\n"},
          {"app/shell/issues/internal/rows.h", "#include \"shell/services/plan_lookup.h\"\n"},
          {"app/shell/services/plan_lookup.h", "#include \"core/util/u.h\"\n"},
          {"app/shell/zarnova_shell.h", "#include \"shell/shell_context.h\"\n#include \"services/plan_lookup.h\"\n"},
          {"app/shell/shell_context.h", ""},
          {"app/shell/shell_module_registry.h", ""},
          {"app/planviewer/page/session.h", ""},
          {"app/core/util/u.h", ""}},
         {}},
        {"module_reaches_past_the_door",
         {{"app/costs/x.cpp", "#include \"shell/zarnova_shell.h\"\n#include \"shell/shell_context.h\"\n"},
          {"app/shell/issues/issue_list.cpp", "#include \"shell/shell_plan_dialogs_internal.h\"\n"},
          {"app/shell/zarnova_shell.h", "#include \"shell/shell_context.h\"\n"},
          {"app/shell/shell_plan_dialogs_internal.h", ""},
          {"app/shell/shell_context.h", ""}},
         {{Rule::door, "app/costs/x.cpp", 1}, {Rule::door, "app/shell/issues/issue_list.cpp", 1}}},
        {"module_includes_another_module",
         {{"app/shell/issues/issue_list.cpp", "#include \"shell/projects/project_list.h\"\n"},
          {"app/reports/report_page.cpp", "#include \"costs/cost_table.h\"\n#include \"costs/costs_module.h\"\n"
                                          "#include \"plans/plan_page.cpp\"\n"},
          {"app/shell/projects/project_list.h", ""},
          {"app/costs/cost_table.h", ""},
          {"app/costs/costs_module.h", ""},
          {"app/plans/plan_page.cpp", ""}},
         {{Rule::module, "app/reports/report_page.cpp", 1},
          {Rule::module, "app/reports/report_page.cpp", 2},
          {Rule::module, "app/reports/report_page.cpp", 3},
          {Rule::module, "app/shell/issues/issue_list.cpp", 1}}},
        {"registration_only_from_the_composition_root",
         {{"app/shell/shell_modules.cpp", "#include \"costs/costs_module.h\"\n#include \"costs/parts/part_module.h\"\n"
                                          "#include \"shell/shell_module_registry.h\"\n"},
          {"app/root_app.cpp", "#include \"shell/plans/plans_module.h\"\n"},
          {"app/costs/costs_module.h", ""},
          {"app/costs/parts/part_module.h", ""},
          {"app/shell/plans/plans_module.h", ""},
          {"app/shell/shell_module_registry.h", ""}},
         {{Rule::registration, "app/root_app.cpp", 1}, {Rule::registration, "app/shell/shell_modules.cpp", 1}}},
        {"module_files_are_screens",
         {{"app/plans/plan_page.cpp",
           "void P::load()\n"
           "{\n"
           "    planRepository.list(projectId);\n"
           "    ZarnAsync::run(this, [=] { return planRepository.list(projectId); }, done, failed);\n"
           "}\n"},
          {"app/companies/company_model.h", "inline int n() { return ZarnDatabase::instance().count(); }\n"}},
         {{Rule::database, "app/companies/company_model.h", 1}, {Rule::database, "app/plans/plan_page.cpp", 3}}},
        {"app_and_server_apart",
         {{"app/core/util/u.h", "#include \"../../../server/src/pg.h\"\n#include \"core/util/v.h\"\n"},
          {"app/core/util/v.h", ""},
          {"server/src/pg.h", "#include <libpq-fe.h>\n"},
          {"server/src/a.cpp", "#include \"core/util/v.h\"\n#include <QString>\n#include \"pg.h\"\n"
                               "#include <QtCore/QDir>\n#include \"../../app/core/util/u.h\"\n"}},
         {{Rule::appServer, "app/core/util/u.h", 1},
          {Rule::appServer, "server/src/a.cpp", 1},
          {Rule::serverQt, "server/src/a.cpp", 2},
          {Rule::serverQt, "server/src/a.cpp", 4},
          {Rule::appServer, "server/src/a.cpp", 5}}},
    };
    return table;
}

class LayeringRules : public testing::TestWithParam<Case> {};

TEST_P(LayeringRules, FindsExactlyThePlantedViolations)
{
    Tree tree;
    tree.plant(GetParam().files);
    EXPECT_EQ(tree.found(), GetParam().expected);
}

// The generator uses the case's name instead of a running number, giving for example
// Cases/LayeringRules.FindsExactlyThePlantedViolations/widgets_headers_in_core. A single case can
// then be picked with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Cases, LayeringRules, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LayeringCycles, EachCircleOnceWithAnIncludeForEveryEdge)
{
    Tree tree;
    tree.plant({{"app/core/a/a.h", "#include \"core/b/b.h\"\n"},
                {"app/core/b/b.cpp", "#include \"core/b/b.h\"\n#include \"core/c/c.h\"\n"},
                {"app/core/b/b.h", "#include \"core/a/a.h\"\n"},
                {"app/core/c/c.h", "#include \"core/a/a.h\"\n"},
                {"app/core/d/d.h", "#include \"core/a/a.h\"\n"}});
    std::vector<std::string> lines;
    for (const Violation& v : tree.check().violations)
        lines.push_back(format(v));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "app/core/a/a.h:1: Kreis zwischen Räumen: app/core/a → app/core/b (app/core/a/a.h:1) → "
                         "app/core/a (app/core/b/b.h:1)",
                         "app/core/a/a.h:1: Kreis zwischen Räumen: app/core/a → app/core/b (app/core/a/a.h:1) → "
                         "app/core/c (app/core/b/b.cpp:2) → app/core/a (app/core/c/c.h:1)",
                     }));
}

TEST(LayeringRooms, RoomOfAPath)
{
    // Paths are relative to app. Folders below costs and planviewer belong to that one room, while
    // those below core, core/data and shell are rooms of their own, such as core/data/issues.
    // Folders named internal or detail fold into the room above them, so
    // core/data/issues/detail/rows.h is in app/core/data/issues. Files directly in app form the
    // room app.
    const std::vector<std::pair<std::string, std::string>> table{
        {"main.h", "app"},
        {"shell/zarnova_shell.h", "app/shell"},
        {"planviewer/page/plan_viewer_session.h", "app/planviewer"},
        {"core/plan/plan_geometry.h", "app/core/plan"},
        {"core/plan/detail/clip.h", "app/core/plan"},
        {"core/data/zarn_database.h", "app/core/data"},
        {"core/data/internal/statement.h", "app/core/data"},
        {"core/data/issues/issue_repository.h", "app/core/data/issues"},
        {"core/data/issues/detail/rows.h", "app/core/data/issues"},
        {"modules.cpp", "app"},
        {"shell/issues/issue_center_page.h", "app/shell/issues"},
        {"shell/issues/internal/rows.h", "app/shell/issues"},
        {"shell/services/plan_lookup.h", "app/shell/services"},
        {"shell/detail/frame.h", "app/shell"},
        {"costs/parts/cost_table.h", "app/costs"},
    };
    // The path is streamed into the message because the rows share one assertion, whose line alone
    // would not tell which row failed.
    for (const auto& [path, room] : table)
        EXPECT_EQ(roomOf(path), room) << path;
}

// An exception, not a violation, is expected when the checker's own inputs are unusable, so that a
// broken setup cannot pass as a tree without findings.
TEST(LayeringSetup, RefusesATreeItCannotJudge)
{
    Tree noPatterns;
    // This overwrites the constructor's file, so none of the three pattern variables is set any
    // more.
    noPatterns.write("CMakeLists.txt", "project(x)\n");
    EXPECT_THROW(noPatterns.check(), std::runtime_error);

    Tree bareAllowance;
    // An allowlist entry needs a reason after its path. This line ends after app/main.cpp, whereas
    // the entries in the table's allowlist case go on with text such as "once needed".
    bareAllowance.write("tools/layering/allowed.txt", "app/main.cpp\n");
    EXPECT_THROW(bareAllowance.check(), std::runtime_error);
}

// An empty result alone could also mean that nothing was read, so the counts are checked as well.
TEST(LayeringSetup, CleanTreeCountsWhatItRead)
{
    Tree tree;
    tree.plant({{"app/main.cpp", "#include \"main.h\"\n#include \"shell/s.h\"\n"},
                {"app/main.h", "#include <QStringList>\n"},
                {"app/shell/s.h", "#include \"core/util/u.h\"\n"},
                {"app/core/util/u.h", ""}});
    const Report report = tree.check();
    EXPECT_TRUE(report.violations.empty());
    EXPECT_EQ(report.files, 4u);
    // Of the four include lines, three name files of the tree: main.h, shell/s.h and
    // core/util/u.h. The Qt header QStringList is not counted.
    EXPECT_EQ(report.includes, 3u);
    // main.cpp and main.h share the room app; app/shell and app/core/util are the other two.
    EXPECT_EQ(report.rooms, 3u);
}

} // namespace
