/*
 * Tests how a shell's workspace is cut into cloud entries and how pulled entries are merged back.
 * An entry is known by its kind and project, and the hash stored in the fake cloud's metadata
 * stands for its last uploaded form, so comparing it with the local entry's hash tells whether the
 * user changed something since. The helpers at the top build a workspace with two projects, pulled
 * rows and stored hashes. The first tests call the merge functions directly; the later ones go
 * through a whole sync run, which has to save before it confirms the pull, and through the start
 * with its timer and hook.
 */
#include "modules.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_cloud.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/fake_cloud.h"

#include "core/cloud/workspace_entries.h"
#include "core/util/zarn_error.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

// The number is the id in capitals, so "p-1" becomes "P-1" and projects differ without further
// arguments.
ProjectInfo cloudProject(const QString& id, const QString& name = QStringLiteral("Wohnbau"))
{
    ProjectInfo p;
    p.id = id;
    p.number = id.toUpper();
    p.name = name;
    return p;
}

ProjectPlan cloudPlan(const QString& projectId, const QString& planId, const QString& title)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = planId.toUpper();
    p.title = title;
    return p;
}

ordered_json record(const char* projectId, const char* id, const char* name, bool system = false)
{
    return ordered_json{{"id", id},     {"projectId", projectId}, {"parentId", nullptr},
                        {"name", name}, {"isSystem", system},     {"sortOrder", 0}};
}

// Data of p-1 and p-2 is mixed on purpose. The foreign plan pl-9 sits between the two plans of
// p-1, so a missing project filter or a changed order shows up in the checks.
ShellWorkspace sampleWorkspace()
{
    ShellWorkspace w;
    w.projects = {cloudProject(QStringLiteral("p-1")), cloudProject(QStringLiteral("p-2"))};
    w.plans = {cloudPlan(QStringLiteral("p-1"), QStringLiteral("pl-1"), QStringLiteral("Grundriss EG")),
               cloudPlan(QStringLiteral("p-2"), QStringLiteral("pl-9"), QStringLiteral("Fremd")),
               cloudPlan(QStringLiteral("p-1"), QStringLiteral("pl-2"), QStringLiteral("Grundriss OG"))};
    w.projectStructures = {ProjectStructure(
        QStringLiteral("p-1"), {BuildingInfo(QStringLiteral("b-1"), QStringLiteral("A"), QStringLiteral("Haus A"))})};
    w.documentFolders = {record("p-1", "f-own", "Eigener Ordner"), record("p-2", "f-2", "Anderes"),
                         record("p-1", "system:p-1:01", "01 Projektgrundlagen", true)};
    // Holds only three fields. Further ones, such as the status checked in the first test, have to
    // be filled in when the entry is built.
    ordered_json doc = ordered_json::object();
    doc["id"] = "d-1";
    doc["projectId"] = "p-1";
    doc["title"] = "Baubewilligung";
    w.documents = {doc};
    w.activeProjectId = QStringLiteral("p-1");
    return w;
}

// ordered_json keeps insertion order, so the list shows the order in which the entries were
// written, not an alphabetical one.
QStringList keys(const ordered_json& map)
{
    QStringList list;
    for (auto it = map.begin(); it != map.end(); ++it)
        list << QString::fromStdString(it.key());
    return list;
}

QMap<QString, QString> hashes(const ordered_json& map)
{
    QMap<QString, QString> result;
    for (auto it = map.begin(); it != map.end(); ++it)
        result.insert(QString::fromStdString(it.key()), WorkspaceEntries::entryHash(it.value()));
    return result;
}

// The row has its own project id besides whatever the data says, and several cases let the two
// differ. Passing std::nullopt as data makes a row without content.
WorkspaceRow row(const QString& kind, std::optional<ordered_json> data, bool deleted = false,
                 const QString& projectId = QStringLiteral("p-1"))
{
    return WorkspaceRow{std::move(data), deleted, kind, projectId};
}

// Stores the hash of the current local entry, as the last upload would have.
void markUploaded(FakeCloud& cloud, const ShellWorkspace& w, const QString& kind)
{
    const ordered_json map = ShellCloud::workspaceMap(w, QStringLiteral("p-1"));
    // The kind must exist in the map of p-1, because at() throws for a missing key.
    cloud.setMeta(WorkspaceEntries::metaKey(QStringLiteral("p-1"), kind),
                  WorkspaceEntries::entryHash(map.at(kind.toStdString())));
}

// Puts id and title into one string, such as "pl-1=Neu", so that a single comparison covers
// content, order and number of plans.
QStringList planTitles(const ShellWorkspace& w)
{
    QStringList titles;
    for (const ProjectPlan& p : w.plans)
        titles << p.planId + QLatin1Char('=') + p.title;
    return titles;
}

QStringList folderIds(const ShellWorkspace& w)
{
    QStringList ids;
    for (const ordered_json& f : w.documentFolders)
        ids << ZarnJson::readString(f, "id");
    return ids;
}

} // namespace

// Fixes which entries a project yields and their order, then shows that hashes depend on content
// alone: two separately built but equal workspaces give the same ones.
TEST(ShellCloud, WorkspaceEntriesOfOneProjectInKeyOrderWithStableHashes)
{
    ShellWorkspace w = sampleWorkspace();
    const ordered_json map = ShellCloud::workspaceMap(w, QStringLiteral("p-1"));
    EXPECT_EQ(keys(map), (QStringList{"project", "structure", "plan.pl-1", "plan.pl-2", "doc.d-1", "folders"}));
    EXPECT_EQ(map["folders"]["items"].size(), 2u);  // own and system folder of p-1, not p-2's
    EXPECT_EQ(map["doc.d-1"]["status"], "Aktuell"); // the document's full JSON form
    // An unknown project gives an empty map, not a map of empty entries.
    EXPECT_TRUE(ShellCloud::workspaceMap(w, QStringLiteral("nowhere")).empty());
    w.projectStructures.clear();
    EXPECT_FALSE(ShellCloud::workspaceMap(w, QStringLiteral("p-1")).contains("structure"));

    ShellWorkspace same = sampleWorkspace();
    const QMap<QString, QString> before = hashes(ShellCloud::workspaceMap(same, QStringLiteral("p-1")));
    EXPECT_EQ(before, hashes(ShellCloud::workspaceMap(sampleWorkspace(), QStringLiteral("p-1"))));
    // Index 2 is pl-2, because the foreign plan pl-9 holds index 1.
    same.plans[2].title = QStringLiteral("Grundriss 1. OG");
    const QMap<QString, QString> after = hashes(ShellCloud::workspaceMap(same, QStringLiteral("p-1")));
    // One comparison covers both directions: for plan.pl-2 the hashes must differ, for every other
    // key they must be equal. The key is printed to show which entry broke the rule.
    for (const QString& key : before.keys())
        EXPECT_EQ(before[key] == after[key], key != QLatin1String("plan.pl-2")) << key.toStdString();
}

// Runs one pulled row per case against a fresh sample workspace. A row is applied when no hash is
// stored or when the local entry still matches the stored one; a local edit wins over the pull.
TEST(ShellCloud, PulledEntriesFollowTheApplyRule)
{
    // The project id inside the data is deliberately wrong. After the merge the plan must belong
    // to the row's project, p-1.
    const ordered_json pulledPl1 =
        cloudPlan(QStringLiteral("other"), QStringLiteral("pl-1"), QStringLiteral("Neu")).toJson();
    // Here too the id inside the data must give way to the project id of the row, which is p-1 in
    // one case and p-3 in another.
    ordered_json pulledProject = cloudProject(QStringLiteral("ignored"), QStringLiteral("Umbenannt")).toJson();
    struct Case {
        const char* name;
        QStringList uploaded; // kinds whose local entry was uploaded unchanged
        bool editLocally;     // pl-1 changed locally after its upload
        WorkspaceRow pulled;
        // The expected flag of the merge. It also decides whether the second half of the loop,
        // with the stored hash and the repeated merge, runs for the case.
        bool changed;
        std::function<void(const ShellWorkspace&)> check;
    };
    const QList<Case> cases = {
        {"unchanged local plan is replaced in place",
         {"plan.pl-1"},
         false,
         row("plan.pl-1", pulledPl1),
         true,
         [](const ShellWorkspace& w) {
             // The plan stays in first position. Removing and appending it would put pl-1 behind
             // pl-2.
             EXPECT_EQ(planTitles(w), (QStringList{"pl-1=Neu", "pl-9=Fremd", "pl-2=Grundriss OG"}));
             EXPECT_EQ(w.plans[0].projectId, "p-1");
         }},
        {"locally edited plan keeps the local version",
         {"plan.pl-1"},
         true,
         row("plan.pl-1", pulledPl1),
         false,
         [](const ShellWorkspace& w) { EXPECT_EQ(w.plans[0].title, "lokal"); }},
        {"no stored hash: the remote plan wins",
         {},
         false,
         row("plan.pl-1", pulledPl1),
         true,
         [](const ShellWorkspace& w) { EXPECT_EQ(w.plans[0].title, "Neu"); }},
        {"unknown plan is appended",
         {},
         false,
         row("plan.pl-7", cloudPlan("x", "pl-7", "Schnitt").toJson()),
         true,
         [](const ShellWorkspace& w) { EXPECT_EQ(planTitles(w).last(), "pl-7=Schnitt"); }},
        {"deleted entry is ignored",
         {},
         false,
         row("plan.pl-1", pulledPl1, true),
         false,
         [](const ShellWorkspace& w) { EXPECT_EQ(w.plans[0].title, "Grundriss EG"); }},
        {"entry without data is ignored",
         {},
         false,
         row("plan.pl-1", std::nullopt),
         false,
         [](const ShellWorkspace& w) { EXPECT_EQ(w.plans.size(), 3); }},
        {"project is replaced under its own id",
         {"project"},
         false,
         row("project", pulledProject),
         true,
         [](const ShellWorkspace& w) {
             EXPECT_EQ(w.projects.size(), 2);
             EXPECT_EQ(w.projects[0].id, "p-1");
             EXPECT_EQ(w.projects[0].name, "Umbenannt");
         }},
        {"new project is appended",
         {},
         false,
         row("project", pulledProject, false, "p-3"),
         true,
         [](const ShellWorkspace& w) { EXPECT_EQ(w.projects.last().id, "p-3"); }},
        {"folders without an object change nothing",
         {},
         false,
         row("folders", ordered_json{{"items", ordered_json::array({1, "x"})}}),
         false,
         [](const ShellWorkspace& w) {
             // Neither 1 nor "x" is an object. Reading the list as an empty one would delete both
             // folders of p-1, so the row is dropped as a whole.
             EXPECT_EQ(folderIds(w), (QStringList{"f-own", "f-2", "system:p-1:01"}));
         }},
        {"folders replace all of the project's, system folders included",
         {},
         false,
         row("folders", ordered_json{{"items", ordered_json::array({record("zz", "f-new", "Neu"), 5})}}),
         true,
         [](const ShellWorkspace& w) {
             // The two folders of p-1 are gone, the one of p-2 stays, and the new one follows it.
             // The number 5 in the pulled list is skipped without spoiling the valid folder beside
             // it.
             EXPECT_EQ(folderIds(w), (QStringList{"f-2", "f-new"}));
             EXPECT_EQ(ZarnJson::readString(w.documentFolders[1], "projectId"), "p-1");
         }},
        {"structure keeps its place and takes the buildings",
         {},
         false,
         row("structure", ProjectStructure(QStringLiteral("zz"), {BuildingInfo("b-9", "B", "Haus B")}).toJson()),
         true,
         [](const ShellWorkspace& w) {
             ASSERT_EQ(w.projectStructures.size(), 1);
             // The structure came in under "zz" but must replace the one of p-1 and not add a
             // second.
             EXPECT_EQ(w.projectStructures[0].projectId, "p-1");
             EXPECT_EQ(w.projectStructures[0].buildings[0].id, "b-9");
         }},
        {"document is replaced by id",
         {},
         false,
         row("doc.d-1", ordered_json{{"id", "d-1"}, {"title", "Neu"}}),
         true,
         [](const ShellWorkspace& w) {
             ASSERT_EQ(w.documents.size(), 1);
             EXPECT_EQ(ZarnJson::readString(w.documents[0], "title"), "Neu");
             // The pulled document names no project at all, so this value is taken from the row.
             EXPECT_EQ(ZarnJson::readString(w.documents[0], "projectId"), "p-1");
         }},
        {"unknown kind is skipped",
         {},
         false,
         row("weather", ordered_json::object()),
         false,
         [](const ShellWorkspace& w) { EXPECT_EQ(w.plans.size(), 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cloud and workspace are new for each case, so no stored hash or merged entry carries
        // over into the next.
        FakeCloud cloud;
        ShellWorkspace w = sampleWorkspace();
        // Has to come before the local edit: the hash must describe the old title, so that the
        // edited plan no longer matches it.
        for (const QString& kind : c.uploaded)
            markUploaded(cloud, w, kind);
        if (c.editLocally)
            w.plans[0].title = QStringLiteral("lokal");
        const ShellCloud::Merge merge = ShellCloud::mergeWorkspaceRows(w, {c.pulled}, cloud);
        EXPECT_EQ(merge.changed, c.changed);
        EXPECT_TRUE(merge.failures.isEmpty());
        c.check(w);
        // Where nothing was applied there need not be a stored hash, for example for a deleted
        // row, and the checks below would not hold.
        if (!c.changed)
            continue;
        // The stored hash is that of the entry as it now is, so it is not uploaded again; merging
        // the same row twice (overlapping runs) gives the same lists.
        const ordered_json map = ShellCloud::workspaceMap(w, c.pulled.projectId);
        EXPECT_EQ(cloud.meta(WorkspaceEntries::metaKey(c.pulled.projectId, c.pulled.kind)),
                  WorkspaceEntries::entryHash(map.at(c.pulled.kind.toStdString())));
        // The map is keyed by id, so a plan appended twice could hide behind one key such as
        // plan.pl-7. Counting the lists themselves brings such a duplicate to light.
        const auto sizes = [](const ShellWorkspace& x) {
            return QList<qsizetype>{x.projects.size(), x.plans.size(), x.projectStructures.size(), x.documents.size(),
                                    x.documentFolders.size()};
        };
        const QList<qsizetype> before = sizes(w);
        // Now the stored hash matches the local entry, so the row meets an unchanged entry and is
        // allowed to replace it with the same content.
        ShellCloud::mergeWorkspaceRows(w, {c.pulled}, cloud);
        EXPECT_EQ(ShellCloud::workspaceMap(w, c.pulled.projectId), map);
        EXPECT_EQ(sizes(w), before);
    }
}

// The bad row stands first on purpose: only then does the plan applied after it prove that the
// merge went on.
TEST(ShellCloud, UnreadableEntryIsLoggedAndTheNextOneStillApplies)
{
    FakeCloud cloud;
    ShellWorkspace w = sampleWorkspace();
    // A planId that is a number instead of a text makes the first row unreadable. It must end up
    // in the failures and leave no half-read plan in the list.
    const ShellCloud::Merge merge = ShellCloud::mergeWorkspaceRows(
        w, {row("plan.pl-5", ordered_json{{"planId", 5}}), row("plan.pl-1", cloudPlan("p-1", "pl-1", "Neu").toJson())},
        cloud);
    EXPECT_TRUE(merge.changed);
    ASSERT_EQ(merge.failures.size(), 1);
    EXPECT_TRUE(merge.failures[0].startsWith("Cloud-Projektdaten plan.pl-5 p-1 nicht übernommen: "));
    EXPECT_EQ(planTitles(w), (QStringList{"pl-1=Neu", "pl-9=Fremd", "pl-2=Grundriss OG"}));
}

TEST(ShellCloud, CloudProjectsBecomeLocalOnlyWithAMetaMap)
{
    FakeCloud cloud;
    ShellWorkspace w = sampleWorkspace();
    // The same data serves for p-1 and p-new, so the different outcomes come only from whether the
    // project already exists locally. Its id "x" must not be taken over.
    ordered_json meta = cloudProject(QStringLiteral("x"), QStringLiteral("Schulhaus")).toJson();
    const ShellCloud::Merge merge = ShellCloud::mergeCloudProjects(
        w,
        {CloudProject{QStringLiteral("p-1"), meta}, CloudProject{QStringLiteral("p-empty"), ordered_json::object()},
         CloudProject{QStringLiteral("p-new"), meta}},
        cloud);
    EXPECT_TRUE(merge.changed);
    ASSERT_EQ(w.projects.size(), 3);
    EXPECT_EQ(w.projects[0].name, "Wohnbau"); // a local project is not replaced from the list
    EXPECT_EQ(w.projects[2].id, "p-new");
    // The hash is stored along with the new project, so the next run does not treat it as a local
    // change. The key consists of "ws", the project id and the kind.
    EXPECT_EQ(cloud.meta("ws:p-new:project"), WorkspaceEntries::entryHash(w.projects[2].toJson()));
    // The project without data leaves no trace, neither in the list nor as a stored hash.
    EXPECT_FALSE(cloud.meta("ws:p-empty:project"));

    // The id matches no project, so the repair picks the first one. The second call finds a valid
    // id and returns false, which tells the caller that nothing changed.
    w.activeProjectId = QStringLiteral("gone");
    EXPECT_TRUE(ShellCloud::repairActiveProject(w));
    EXPECT_EQ(w.activeProjectId, "p-1");
    EXPECT_FALSE(ShellCloud::repairActiveProject(w));
}

// Follows a complete run: pull, merge, save, confirm. Were the pull confirmed before the save, a
// failed save could lose the pulled rows, because the cursor would already be past them.
TEST(ShellCloud, SyncMergesSavesAndOnlyThenConfirmsThePull)
{
    freshStart();
    FakeCloud cloud;
    cloud.signedInAs = CloudSession{QStringLiteral("u 1&x"), QStringLiteral("a@b.ch"), {}};
    cloud.uploadProjectId = QStringLiteral("p-1");
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    bool loaded = false;
    state->loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));
    // Replaces the loaded projects and plans with a known minimum, so that the plan found after
    // the run can only come from the pull.
    state->projects = {cloudProject(QStringLiteral("p-1"))};
    state->plans.clear();
    state->activeProjectId = QStringLiteral("p-1");
    // The spaces at both ends are there to be trimmed; the fake must receive "Anna Muster".
    state->companyUserName = QStringLiteral("  Anna Muster ");

    SyncPullResult pull;
    pull.workspaceRows = {row("plan.pl-4", cloudPlan("p-1", "pl-4", "Ansicht Nord").toJson())};
    pull.pendingCursor = 42;
    cloud.pull = pull;
    bool done = false;
    ShellCloud::cloudSync(*state, [&] { done = true; });
    // Checked right after the call and before events are processed, when the run cannot have
    // reported its end yet.
    EXPECT_EQ(cloud.confirms, 0); // the save comes first
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(cloud.confirms, 1);
    // The name travels with the run, which sends it from its worker.
    EXPECT_EQ(cloud.displayNames, QStringList{"Anna Muster"});
    ASSERT_EQ(state->plans.size(), 1);
    EXPECT_EQ(state->plans[0].title, "Ansicht Nord");
    EXPECT_TRUE(cloud.uploaded.contains("project"));
    // Reads the file itself, since the list in memory would look right without any save.
    const QString stored = QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile()));
    EXPECT_TRUE(stored.contains("Ansicht Nord"));

    // Not signed in (no result): nothing is merged and nothing confirmed.
    cloud.pull.reset();
    done = false;
    ShellCloud::cloudSync(*state, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    // The run still reports its end, but the count stays at the 1 of the first run.
    EXPECT_EQ(cloud.confirms, 1);

    // While a purge runs, the run does not even start.
    state->moduleState<ShellProjectsState>().purgeRunning = true;
    // The count is taken as a reference because the runs above already raised it.
    const int runs = cloud.syncRuns;
    ShellCloud::cloudSync(*state);
    EXPECT_EQ(cloud.syncRuns, runs);
}

// The two blocks start the same fake cloud with two short-lived states, first successfully and
// then with an error. The last part relies on both states being destroyed by then.
TEST(ShellCloud, StartSetsTheTimerAndAFailingStartOnlyLogs)
{
    freshStart();
    FakeCloud cloud;
    {
        ZarnovaShellState state{ShellModules::standard()};
        cloud.signedInAs.reset();
        ShellCloud::startCloud(state);
        ASSERT_NE(state.cloudSyncTimer, nullptr);
        // The interval is in milliseconds, so a sync is due every two minutes.
        EXPECT_EQ(state.cloudSyncTimer->interval(), 120000);
        EXPECT_TRUE(state.cloudSyncTimer->isActive());
        EXPECT_EQ(cloud.syncRuns, 0); // signed out: no run at start
        // The hook is kept in the fake cloud, which outlives the state of this block. It is called
        // again at the end of the test.
        EXPECT_TRUE(static_cast<bool>(cloud.syncHook));
    }
    {
        ZarnovaShellState state{ShellModules::standard()};
        cloud.startError = QStringLiteral("Keine Verbindung.");
        ShellCloud::startCloud(state);
        // A failed start must leave no timer behind, or the shell would keep trying to sync with a
        // cloud that never started.
        EXPECT_EQ(state.cloudSyncTimer, nullptr);
        EXPECT_TRUE(logText().contains("Cloud-Start fehlgeschlagen: Keine Verbindung."));
    }
    // The hook of a shell that is gone does nothing but finish.
    bool finished = false;
    // The caller waits for the callback, so the hook has to call it even without a shell, and must
    // not touch the destroyed states.
    cloud.syncHook([&] { finished = true; });
    EXPECT_TRUE(finished);
}
