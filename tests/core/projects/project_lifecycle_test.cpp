#include "core/projects/project_lifecycle.h"

#include "core/plan/planviewer_storage.h"
#include "core/workspace/zarn_workspace.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

ProjectInfo project(const QString& id, const QString& status = QStringLiteral("Aktiv"))
{
    ProjectInfo p;
    p.id = id;
    p.number = QStringLiteral("N-") + id;
    p.name = QStringLiteral("Projekt ") + id;
    p.status = status;
    return p;
}

ProjectPlan plan(const QString& projectId, const QString& planId)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = planId;
    return p;
}

ordered_json owned(const QString& id, const QString& projectId)
{
    return ordered_json{{"id", id.toStdString()}, {"projectId", projectId.toStdString()}};
}

// A workspace document holding exactly the given records.
void fill(ZarnWorkspace& workspace, const QList<ProjectInfo>& projects, const QString& active,
          const QList<ProjectPlan>& plans = {})
{
    ShellWorkspace data;
    data.projects = projects;
    data.plans = plans;
    data.activeProjectId = active;
    workspace.replace(data);
}

QStringList ids(const QList<ProjectInfo>& projects)
{
    QStringList out;
    for (const ProjectInfo& p : projects)
        out << p.id;
    return out;
}

} // namespace

TEST(ProjectLifecycle, ArchiveAndReactivateMoveTheActiveProject)
{
    struct Case {
        const char* what;
        QList<ProjectInfo> projects;
        QString active;
        bool archive;
        QString target;
        bool switched;
        QString activeAfter;
        QString statusAfter;
    };
    const QString archived = QStringLiteral("Archiviert");
    const QList<Case> cases = {
        {"the active one goes to the first other that is not archived",
         {project("a"), project("b", archived), project("c")},
         "a",
         true,
         "a",
         true,
         "c",
         archived},
        {"with every other archived it stays active",
         {project("a"), project("b", archived)},
         "a",
         true,
         "a",
         false,
         "a",
         archived},
        {"another one leaves the active project", {project("a"), project("b")}, "a", true, "b", false, "a", archived},
        {"reactivating makes it active", {project("a"), project("b", archived)}, "a", false, "b", true, "b", "Aktiv"},
        {"the active one reactivated stays",
         {project("a", archived), project("b")},
         "a",
         false,
         "a",
         false,
         "a",
         "Aktiv"},
    };
    for (const Case& c : cases) {
        ZarnWorkspace workspace;
        fill(workspace, c.projects, c.active);
        const bool switched = c.archive ? ProjectLifecycle::archive(workspace, c.target)
                                        : ProjectLifecycle::reactivate(workspace, c.target);
        EXPECT_EQ(switched, c.switched) << c.what;
        EXPECT_EQ(workspace.activeProjectId(), c.activeAfter) << c.what;
        EXPECT_EQ(workspace.findProject(c.target)->status, c.statusAfter) << c.what;
    }

    ZarnWorkspace workspace;
    fill(workspace, {project("a")}, "a");
    QSignalSpy changes(&workspace, &ZarnWorkspace::changed);
    EXPECT_FALSE(ProjectLifecycle::archive(workspace, QStringLiteral("nope")));
    EXPECT_FALSE(ProjectLifecycle::reactivate(workspace, QStringLiteral("nope")));
    EXPECT_TRUE(changes.isEmpty());
}

TEST(ProjectLifecycle, PurgePlanKeepsEachIdOnceAndNamesItsBackup)
{
    const QList<ProjectInfo> projects = {project("a"), project("b"), project("a")};
    const ProjectLifecycle::PurgePlan one = ProjectLifecycle::planPurge(projects, {"c", "b", "c"}, {});
    EXPECT_EQ(one.ids, QStringList({"a", "b"})) << "cloud ids stay in the cloud unless all go";
    EXPECT_EQ(one.cloudIds, QStringList({"c", "b"}));
    EXPECT_EQ(one.backupReason(), "vor_projekt_loeschen");

    const ProjectLifecycle::PurgePlan all = ProjectLifecycle::planPurge(projects, {"c", "b"}, {.all = true});
    EXPECT_EQ(all.ids, QStringList({"a", "b", "c"}));
    EXPECT_EQ(all.backupReason(), "vor_alle_projekte_loeschen");
    EXPECT_EQ(ProjectLifecycle::planPurge(projects, {}, {.remote = true}).backupReason(),
              "vor_abgleich_projekt_entfernt");
}

TEST(ProjectLifecycle, PurgeReportAndLogLine)
{
    ProjectPurgeResult saved;
    saved.rowsChanged = 12;
    saved.backupPath = QStringLiteral("/b/x.sqlite.bak");
    const ProjectPurgeResult noBackup{3, std::nullopt};
    ProjectInfo school = project("s");
    school.number = "P-1";
    school.name = "Schule";
    ProjectInfo hall = project("h");
    hall.number = "P-2";
    hall.name = "Halle";

    struct Case {
        ProjectLifecycle::PurgePlan plan;
        ProjectPurgeResult result;
        int cloudFiles;
        QString report;
    };
    const QList<Case> cases = {
        {ProjectLifecycle::planPurge({school}, {}, {}), saved, 0,
         "Projekt gelöscht (12 Einträge). Sicherung: /b/x.sqlite.bak"},
        {ProjectLifecycle::planPurge({school, hall}, {"s"}, {.all = true}), noBackup, 4,
         "2 Projekte gelöscht (3 Einträge, in der Cloud 1 Projekte und 4 Dateien)."},
        {ProjectLifecycle::planPurge({school}, {}, {.remote = true}), noBackup, 0,
         "Projekt P-1 Schule wurde auf einem anderen Gerät gelöscht und hier entfernt."},
        {ProjectLifecycle::planPurge({school, hall}, {}, {.remote = true}), saved, 0,
         "2 Projekte (P-1 Schule, P-2 Halle) wurden auf einem anderen Gerät gelöscht und hier entfernt. Sicherung: "
         "/b/x.sqlite.bak"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectLifecycle::purgeReport(c.plan, c.result, c.cloudFiles), c.report);

    EXPECT_EQ(ProjectLifecycle::purgeLogLine(cases[1].plan, noBackup), "Projekte gelöscht: s, h – 3 Einträge");
    EXPECT_EQ(ProjectLifecycle::purgeLogLine(cases[2].plan, noBackup),
              "Abgleich: in der Cloud gelöschte Projekte entfernt: s – 3 Einträge");
}

TEST(ProjectLifecycle, RemovingProjectsTakesTheirRecordsAndNeverEmptiesTheList)
{
    ZarnWorkspace workspace;
    fill(workspace, {project("a"), project("b"), project("c")}, "b", {plan("a", "1"), plan("b", "2")});
    workspace.setStructure(ProjectStructure(QStringLiteral("b")));
    workspace.setDocuments({owned("f1", "b"), owned("f2", "c")}, {owned("d1", "b"), owned("d2", "a")});

    ProjectLifecycle::removeFromWorkspace(workspace, {"b"}, QStringLiteral("Anna"));
    EXPECT_EQ(ids(workspace.projects()), QStringList({"a", "c"}));
    EXPECT_EQ(workspace.plans().size(), 1);
    EXPECT_EQ(workspace.plans().first().projectId, "a");
    EXPECT_EQ(workspace.findStructure(QStringLiteral("b")), nullptr);
    EXPECT_EQ(workspace.documentFolders().size(), 1);
    EXPECT_EQ(workspace.documents().size(), 1);
    EXPECT_EQ(workspace.activeProjectId(), "a") << "the active project went: the first one left";

    ProjectLifecycle::removeFromWorkspace(workspace, {"c"}, QStringLiteral("Anna"));
    EXPECT_EQ(workspace.activeProjectId(), "a") << "the active project stays";

    ProjectLifecycle::removeFromWorkspace(workspace, {"a"}, QStringLiteral("Anna"));
    ASSERT_EQ(workspace.projects().size(), 1);
    const ProjectInfo& starter = workspace.projects().first();
    EXPECT_TRUE(starter.id.startsWith("project-"));
    EXPECT_EQ(starter.number, "P-0001");
    EXPECT_EQ(starter.name, "Erstes Projekt");
    EXPECT_EQ(starter.projectManager, "Anna");
    EXPECT_EQ(workspace.activeProjectId(), starter.id);
    EXPECT_TRUE(ProjectLifecycle::isUntouchedStarter(workspace, starter));
}

TEST(ProjectLifecycle, AStarterIsUntouchedOnlyWhileItHoldsNothing)
{
    ZarnWorkspace workspace;
    ProjectInfo starter = ProjectLifecycle::starterProject({});
    fill(workspace, {starter}, starter.id);
    EXPECT_TRUE(ProjectLifecycle::isUntouchedStarter(workspace, starter));

    const QList<std::function<void(ProjectInfo&)>> touched = {
        [](ProjectInfo& p) { p.name = "Erstes Projekt "; },
        [](ProjectInfo& p) { p.colorValue = 0xFF00AA00; },
        [](ProjectInfo& p) { p.description = "x"; },
        [](ProjectInfo& p) { p.imagePath = "/c.png"; },
    };
    for (const auto& touch : touched) {
        ProjectInfo changed = starter;
        touch(changed);
        EXPECT_FALSE(ProjectLifecycle::isUntouchedStarter(workspace, changed));
    }
    fill(workspace, {starter}, starter.id, {plan(starter.id, "1")});
    EXPECT_FALSE(ProjectLifecycle::isUntouchedStarter(workspace, starter)) << "a plan";
    fill(workspace, {starter}, starter.id);
    workspace.setDocuments({}, {owned("d", starter.id)});
    EXPECT_FALSE(ProjectLifecycle::isUntouchedStarter(workspace, starter)) << "a document";
}

class ProjectLifecycleStored : public ZarnDatabaseFixture {};

TEST_F(ProjectLifecycleStored, DuplicateAddsTheCopyWithItsCoverAndMakesItActive)
{
    const QString cover = QDir(ZarnTestEnv::freshDir(QStringLiteral("covers"))).filePath(QStringLiteral("c.png"));
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();

    ZarnWorkspace workspace;
    ProjectInfo source = project("a");
    source.imagePath = cover;
    source.countryProfile = QStringLiteral("DE");
    fill(workspace, {source, project("b")}, "b", {plan("a", "1"), plan("b", "2")});

    EXPECT_FALSE(ProjectLifecycle::duplicate(workspace, QStringLiteral("nope"), 7, QStringLiteral("2026-01-01")));
    const std::optional<ProjectLifecycle::Duplicate> copy =
        ProjectLifecycle::duplicate(workspace, QStringLiteral("a"), 7, QStringLiteral("2026-01-01T10:00:00"));
    ASSERT_TRUE(copy);
    const ProjectInfo* added = workspace.findProject(copy->projectId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(workspace.projects().last().id, copy->projectId);
    EXPECT_EQ(workspace.activeProjectId(), copy->projectId);
    EXPECT_EQ(added->number, "N-a-KOPIE");
    EXPECT_EQ(workspace.plansOf(copy->projectId).size(), 1);
    EXPECT_EQ(copy->profile.countryCode(), "DE");
    EXPECT_EQ(copy->message, "Projekt a – Kopie vollständig dupliziert: 0 Gebäude/Objekte und 1 Pläne.");
    EXPECT_TRUE(added->imagePath.startsWith(ZarnWorkspace::projectImagesDirectory())) << added->imagePath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(added->imagePath));
    EXPECT_TRUE(QFileInfo::exists(cover)) << "the source keeps its cover";
}

TEST_F(ProjectLifecycleStored, PurgeStoredBacksUpAndRemovesTheRowsAndViewerFiles)
{
    ZarnTestDatabase::insertProject(QStringLiteral("gone"));
    ZarnTestDatabase::insertProject(QStringLiteral("kept"));
    const QString viewerFile = PlanviewerStorage(QStringLiteral("gone")).stateFile();
    QFile file(viewerFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();

    const ProjectPurgeResult result = ProjectLifecycle::purgeStored({"gone"}, QStringLiteral("vor_projekt_loeschen"));
    EXPECT_GE(result.rowsChanged, 1);
    ASSERT_TRUE(result.backupPath);
    EXPECT_TRUE(QFileInfo::exists(*result.backupPath));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'gone'")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'kept'")).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(viewerFile));
}
