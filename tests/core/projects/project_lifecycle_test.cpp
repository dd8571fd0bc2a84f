/*
 * Checks what happens to projects as they are archived, reactivated, duplicated, purged and
 * imported as packages. The plain TEST cases compare decisions and texts on a workspace filled by
 * hand, while the ProjectLifecycleStored cases run on the database fixture because rows, cover
 * images and viewer files are involved. A deletion passes through several calls in order: plan it,
 * ask what the remaining projects still use, purge the stored data, remove the covers, then drop
 * the projects from the workspace. Much of the file guards one rule: two ids can lead to the same
 * file names, and deleting or importing one project must not damage the files of another.
 */
#include "core/projects/project_lifecycle.h"

#include "core/plan/planviewer_storage.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "support/database_fixture.h"
#include "support/file_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Number and name are built from the id, so "a" becomes "N-a" and "Projekt a". Later expectations
// such as "N-a-KOPIE" and "Projekt p.1 – Import" depend on these prefixes, so changing them here
// breaks those texts.
ProjectInfo project(const QString& id, const QString& status = QStringLiteral("Aktiv"))
{
    ProjectInfo p;
    p.id = id;
    p.number = QStringLiteral("N-") + id;
    p.name = QStringLiteral("Projekt ") + id;
    p.status = status;
    return p;
}

// The plan id doubles as the plan number; what ties a plan to its project is projectId, which
// removal, duplication and the starter check go by.
ProjectPlan plan(const QString& projectId, const QString& planId)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = planId;
    return p;
}

// Carries just an id and the owning project, which is enough for removal by project and for the
// untouched-starter check. The same shape serves for document folders and for documents.
ordered_json owned(const QString& id, const QString& projectId)
{
    return ordered_json{{"id", id.toStdString()}, {"projectId", projectId.toStdString()}};
}

// A workspace document holding exactly the given records.
void fill(ZarnWorkspace& workspace, const QList<ProjectInfo>& projects, const QString& active,
          const QList<ProjectPlan>& plans = {})
{
    // Built from an empty ShellWorkspace and handed over as a whole, so filling the same workspace
    // again drops the plans of the previous call. The starter test uses this to take its plan away
    // before it tries a document.
    ShellWorkspace data;
    data.projects = projects;
    data.plans = plans;
    data.activeProjectId = active;
    workspace.replace(data);
}

// Keeps the list order, so a comparison with the result checks the order of the projects as well
// as which ones are left.
QStringList ids(const QList<ProjectInfo>& projects)
{
    QStringList out;
    for (const ProjectInfo& p : projects)
        out << p.id;
    return out;
}

} // namespace

// Runs each case on a workspace of its own and compares three things separately: the return value,
// the active project and the status of the target. They can disagree, since a status may change
// while the active project stays.
TEST(ProjectLifecycle, ArchiveAndReactivateMoveTheActiveProject)
{
    struct Case {
        const char* what;
        QList<ProjectInfo> projects;
        QString active;
        bool archive;
        QString target;
        // What archive or reactivate returns. It tells whether the active project changed, not
        // whether the call did anything: archiving "b" while "a" is active sets the status of "b"
        // and still returns false.
        bool switched;
        QString activeAfter;
        QString statusAfter;
    };
    const QString archived = QStringLiteral("Archiviert");
    // In the first case "a" is active and gets archived; "b" comes next but is archived already,
    // so the choice falls on "c". In the second case there is no such project, so "a" stays active
    // although it is now archived itself.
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
        // The pointer can be dereferenced without a check because the target of each case is in
        // that case's own project list.
        EXPECT_EQ(workspace.findProject(c.target)->status, c.statusAfter) << c.what;
    }

    // An id that is not in the workspace must leave it alone: the call returns false and no
    // changed signal goes out. The spy is created after the fill, so filling the workspace cannot
    // add to its count.
    ZarnWorkspace workspace;
    fill(workspace, {project("a")}, "a");
    QSignalSpy changes(&workspace, &ZarnWorkspace::changed);
    EXPECT_FALSE(ProjectLifecycle::archive(workspace, QStringLiteral("nope")));
    EXPECT_FALSE(ProjectLifecycle::reactivate(workspace, QStringLiteral("nope")));
    EXPECT_TRUE(changes.isEmpty());
}

TEST(ProjectLifecycle, PurgePlanKeepsEachIdOnceAndNamesItsBackup)
{
    // "a" is listed twice here and "c" twice among the cloud ids below. Both lists must come out
    // without repeats and in the order of first appearance, so the cloud ids c, b, c become c, b.
    const QList<ProjectInfo> projects = {project("a"), project("b"), project("a")};
    const ProjectLifecycle::PurgePlan one = ProjectLifecycle::planPurge(projects, {"c", "b", "c"}, {});
    EXPECT_EQ(one.ids, QStringList({"a", "b"})) << "cloud ids stay in the cloud unless all go";
    EXPECT_EQ(one.cloudIds, QStringList({"c", "b"}));
    EXPECT_EQ(one.backupReason(), "vor_projekt_loeschen");

    // With all set, the ids become the union of both sides: the local a and b first, then c, which
    // exists only in the cloud. "b" is on both sides and still appears once.
    const ProjectLifecycle::PurgePlan all = ProjectLifecycle::planPurge(projects, {"c", "b"}, {.all = true});
    EXPECT_EQ(all.ids, QStringList({"a", "b", "c"}));
    EXPECT_EQ(all.backupReason(), "vor_alle_projekte_loeschen");
    // The flags choose the backup reason: none gives the single-project text, all the one for all
    // projects, and remote the one for a deletion that arrived through synchronisation. An empty
    // list of cloud ids does not matter here.
    EXPECT_EQ(ProjectLifecycle::planPurge(projects, {}, {.remote = true}).backupReason(),
              "vor_abgleich_projekt_entfernt");
}

TEST(ProjectLifecycle, PurgeReportAndLogLine)
{
    // The two results differ in the backup path. With a path the report ends in a "Sicherung:"
    // sentence, without one that sentence is left out altogether.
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
    // One local project gives the singular text with its row count. In the second case two
    // projects give the plural, and the cloud part counts the single cloud id "s" and the 4 files
    // passed in. The remote reports name the projects by number and name instead and leave out the
    // row count, for one project as for two.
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

    // The log line lists ids where the report shows numbers and names, so log entries can be
    // matched to stored rows. A remote plan gets the "Abgleich" wording in front.
    EXPECT_EQ(ProjectLifecycle::purgeLogLine(cases[1].plan, noBackup), "Projekte gelöscht: s, h – 3 Einträge");
    EXPECT_EQ(ProjectLifecycle::purgeLogLine(cases[2].plan, noBackup),
              "Abgleich: in der Cloud gelöschte Projekte entfernt: s – 3 Einträge");
}

TEST(ProjectLifecycle, RemovingProjectsTakesTheirRecordsAndNeverEmptiesTheList)
{
    // The active project "b" owns one record of each kind: plan 2, a structure, folder f1 and
    // document d1. The others own plan 1, f2 and d2, so a count of 1 after the removal shows that
    // the records of "b" went and the rest stayed.
    ZarnWorkspace workspace;
    fill(workspace, {project("a"), project("b"), project("c")}, "b", {plan("a", "1"), plan("b", "2")});
    workspace.setStructure(ProjectStructure(QStringLiteral("b")));
    workspace.setDocuments({owned("f1", "b"), owned("f2", "c")}, {owned("d1", "b"), owned("d2", "a")});

    // The name passed last becomes the project manager of the starter project that is created once
    // the list would be empty, as the final removal below shows.
    ProjectLifecycle::removeFromWorkspace(workspace, {"b"}, QStringLiteral("Anna"));
    EXPECT_EQ(ids(workspace.projects()), QStringList({"a", "c"}));
    EXPECT_EQ(workspace.plans().size(), 1);
    EXPECT_EQ(workspace.plans().first().projectId, "a");
    EXPECT_EQ(workspace.findStructure(QStringLiteral("b")), nullptr);
    EXPECT_EQ(workspace.documentFolders().size(), 1);
    EXPECT_EQ(workspace.documents().size(), 1);
    EXPECT_EQ(workspace.activeProjectId(), "a") << "the active project went: the first one left";

    // "c" goes while "a" is active, so the active project must not be chosen anew; that happens
    // when the active one itself is removed.
    ProjectLifecycle::removeFromWorkspace(workspace, {"c"}, QStringLiteral("Anna"));
    EXPECT_EQ(workspace.activeProjectId(), "a") << "the active project stays";

    // Removing the last project leaves one entry, not none: a starter takes its place and becomes
    // active. The size is asserted before first() is called, because first() on an empty list is
    // undefined.
    ProjectLifecycle::removeFromWorkspace(workspace, {"a"}, QStringLiteral("Anna"));
    ASSERT_EQ(workspace.projects().size(), 1);
    const ProjectInfo& starter = workspace.projects().first();
    EXPECT_TRUE(starter.id.startsWith("project-"));
    EXPECT_EQ(starter.number, "P-0001");
    EXPECT_EQ(starter.name, "Erstes Projekt");
    EXPECT_EQ(starter.projectManager, "Anna");
    EXPECT_EQ(workspace.activeProjectId(), starter.id);
    // The starter counts as untouched although its project manager is "Anna", so that field is not
    // a sign of use.
    EXPECT_TRUE(ProjectLifecycle::isUntouchedStarter(workspace, starter));
}

TEST(ProjectLifecycle, AStarterIsUntouchedOnlyWhileItHoldsNothing)
{
    ZarnWorkspace workspace;
    // Starts from an empty manager name, the other input a starter can be made from; it must count
    // as untouched too.
    ProjectInfo starter = ProjectLifecycle::starterProject({});
    fill(workspace, {starter}, starter.id);
    EXPECT_TRUE(ProjectLifecycle::isUntouchedStarter(workspace, starter));

    // Each of these changes must be enough by itself. The name differs by one trailing space, so
    // it is compared exactly and not trimmed.
    const QList<std::function<void(ProjectInfo&)>> touched = {
        [](ProjectInfo& p) { p.name = "Erstes Projekt "; },
        [](ProjectInfo& p) { p.colorValue = 0xFF00AA00; },
        [](ProjectInfo& p) { p.description = "x"; },
        [](ProjectInfo& p) { p.imagePath = "/c.png"; },
    };
    for (const auto& touch : touched) {
        // The change is made to a copy and the workspace keeps the original starter. The check
        // must therefore read these fields from the project it is given, not look them up by id.
        ProjectInfo changed = starter;
        touch(changed);
        EXPECT_FALSE(ProjectLifecycle::isUntouchedStarter(workspace, changed));
    }
    // Records in the workspace that carry the starter's id count as use as well, even when the
    // project's own fields are unchanged.
    fill(workspace, {starter}, starter.id, {plan(starter.id, "1")});
    EXPECT_FALSE(ProjectLifecycle::isUntouchedStarter(workspace, starter)) << "a plan";
    // Filling again removes the plan, so the document added next is the only thing that can turn
    // the answer to false.
    fill(workspace, {starter}, starter.id);
    workspace.setDocuments({}, {owned("d", starter.id)});
    EXPECT_FALSE(ProjectLifecycle::isUntouchedStarter(workspace, starter)) << "a document";
}

// Gives the tests that need a database a suite of their own; they use db() and scalar() of the
// fixture to insert rows and read them back.
class ProjectLifecycleStored : public ZarnDatabaseFixture {};

TEST_F(ProjectLifecycleStored, DuplicateAddsTheCopyWithItsCoverAndMakesItActive)
{
    // The cover is written to a fresh directory. The copy's path is later expected under
    // projectImagesDirectory, which shows that the copy got a file of its own and does not just
    // point at this one.
    const QString cover = QDir(ZarnTestEnv::freshDir(QStringLiteral("covers"))).filePath(QStringLiteral("c.png"));
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    // Closing writes out the buffered bytes, so the cover is complete on disk before duplicate
    // reads it.
    file.close();

    ZarnWorkspace workspace;
    ProjectInfo source = project("a");
    source.imagePath = cover;
    source.countryProfile = QStringLiteral("DE");
    // "b" is active and has a plan of its own. That way the test can see that the copy takes over
    // as the active project and that just the plan of "a" is copied.
    fill(workspace, {source, project("b")}, "b", {plan("a", "1"), plan("b", "2")});

    // An id that is not found gives an empty optional, with no exception and no project added; the
    // last project and the message checked below would otherwise be off.
    EXPECT_FALSE(ProjectLifecycle::duplicate(workspace, QStringLiteral("nope"), 7, QStringLiteral("2026-01-01")));
    const std::optional<ProjectLifecycle::Duplicate> copy =
        ProjectLifecycle::duplicate(workspace, QStringLiteral("a"), 7, QStringLiteral("2026-01-01T10:00:00"));
    ASSERT_TRUE(copy);
    // The copy is looked up through the id in the result, and the pointer is asserted before the
    // lines below read from it.
    const ProjectInfo* added = workspace.findProject(copy->projectId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(workspace.projects().last().id, copy->projectId);
    EXPECT_EQ(workspace.activeProjectId(), copy->projectId);
    EXPECT_EQ(added->number, "N-a-KOPIE");
    EXPECT_EQ(workspace.plansOf(copy->projectId).size(), 1);
    EXPECT_EQ(copy->profile.countryCode(), "DE");
    // The counts in the message come from what was copied: "a" has no structure, hence 0
    // buildings, and one of the two plans in the workspace.
    EXPECT_EQ(copy->message, "Projekt a – Kopie vollständig dupliziert: 0 Gebäude/Objekte und 1 Pläne.");
    EXPECT_TRUE(added->imagePath.startsWith(ZarnWorkspace::projectImagesDirectory())) << added->imagePath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(added->imagePath));
    EXPECT_TRUE(QFileInfo::exists(cover)) << "the source keeps its cover";
}

TEST_F(ProjectLifecycleStored, PurgeStoredBacksUpAndRemovesTheRowsAndViewerFiles)
{
    // Two rows go in and one is purged, so the counts below show both that "gone" is removed and
    // that the statement did not reach "kept".
    ZarnTestDatabase::insertProject(QStringLiteral("gone"));
    ZarnTestDatabase::insertProject(QStringLiteral("kept"));
    // The path is asked of PlanviewerStorage and not written out, so the test follows however the
    // id is turned into a file name.
    const QString viewerFile = PlanviewerStorage(QStringLiteral("gone")).stateFile();
    QFile file(viewerFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();

    // No PurgeKept is passed here, so nothing is marked as still used by other projects and the
    // viewer file must go.
    const ProjectPurgeResult result = ProjectLifecycle::purgeStored({"gone"}, QStringLiteral("vor_projekt_loeschen"));
    // Checks for at least one changed row, the one in projects, without pinning how many the purge
    // counts in other tables.
    EXPECT_GE(result.rowsChanged, 1);
    ASSERT_TRUE(result.backupPath);
    EXPECT_TRUE(QFileInfo::exists(*result.backupPath));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'gone'")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'kept'")).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(viewerFile));
}

namespace {

// A package as the export writes it and the import reads it, with a cover when given.
ProjectPackageContents packaged(const ProjectInfo& source, const QList<ProjectPlan>& plans = {},
                                const QList<ProjectStructure>& structures = {}, const QByteArray& cover = {})
{
    // Works on a copy because the image path is replaced when cover bytes are given. Those bytes
    // are first written to a file, since a project refers to its cover by path. Without bytes the
    // path stays as the caller set it.
    ProjectInfo project = source;
    if (!cover.isEmpty())
        project.imagePath =
            ZarnTestFiles::write(ZarnTestEnv::freshDir(QStringLiteral("source")) + QStringLiteral("/c.jpg"), cover);
    // Goes through real zip bytes: build writes the package, decode opens it and read parses it.
    // Whatever is lost on either side therefore shows up in the tests that use this helper.
    SafeZipArchive archive = SafeZip::decode(ProjectPackage::build(project, plans, structures, QStringLiteral("t")));
    return ProjectPackage::read(archive);
}

// Deletes the projects as the projects page does, after their cloud step.
void purge(ZarnWorkspace& workspace, const QStringList& projectIds)
{
    // Each id must be in the workspace, because the result of findProject is dereferenced
    // unchecked.
    QList<ProjectInfo> projects;
    for (const QString& id : projectIds)
        projects.append(*workspace.findProject(id));
    const ProjectLifecycle::PurgePlan plan = ProjectLifecycle::planPurge(projects, {}, {});
    // Collects what the projects outside the plan still use. The same result goes into both
    // deletion steps below, so stored data and cover images are spared by one common answer;
    // leaving it out of either call would delete files that a remaining project names.
    const ProjectLifecycle::PurgeKept kept = ProjectLifecycle::keptBeside(workspace, plan.ids);
    ProjectLifecycle::purgeStored(plan.ids, plan.backupReason(), kept);
    ProjectLifecycle::removeCoverImages(plan.projects, kept);
    // The workspace comes last, after rows and files are gone. The empty name means that a starter
    // created here has no project manager.
    ProjectLifecycle::removeFromWorkspace(workspace, plan.ids, {});
}

QStringList viewerFiles(const QString& projectId)
{
    // Pairs the state file with its ".bak" neighbour, as both belong to the project and have to
    // stay or go together.
    const QString file = PlanviewerStorage(projectId).stateFile();
    return {file, file + QStringLiteral(".bak")};
}

} // namespace

TEST(ProjectLifecycle, AnImportCollidesWhenItsFilesWouldBearAnotherProjectsNames)
{
    struct Case {
        QString existing;
        QString incoming;
        bool collides;
    };
    // A dot, slash or colon in an id ends up like an underscore in a file name, so "p.1" meets
    // "p_1" and also "p:1". Letter case does not separate ids either: "P_1" meets "p.1". A hyphen
    // is kept, so "p-1" stays apart from "p_1", and "p_11" shows that a shared beginning is no
    // collision. A space can meet a missing character, as in " p1" and "p1", or an underscore, as
    // in "p1 " and "p1_".
    const QList<Case> cases = {
        {"p_1", "p.1", true},   {"p_1", "p/1", true},
        {"p.1", "p:1", true},   {"p1", " p1", true},
        {"p1_", "p1 ", true},   {"P_1", "p.1", true},
        {"p_1", "p_1", true},   {"p_1", "p-1", false},
        {"p_1", "p_11", false}, {"project-1", "project-2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.existing + " / " + c.incoming).toStdString());
        ZarnWorkspace workspace;
        ProjectInfo there = project(c.existing);
        // Both projects get fixed numbers that differ. With the helper's default, the pair "p_1"
        // and "p_1" would share the number as well, and it would be unclear what caused the
        // collision.
        there.number = QStringLiteral("A-1");
        fill(workspace, {there}, there.id);
        ProjectPackageContents contents;
        contents.project = project(c.incoming);
        contents.project.number = QStringLiteral("B-1");
        EXPECT_EQ(ProjectLifecycle::importCollides(workspace, contents), c.collides);
    }
}

TEST_F(ProjectLifecycleStored, ImportsWhoseFileNamesMeetKeepBothCoversThroughEitherDeletion)
{
    // Runs the whole story twice, because sparing the files of the first project when the copy
    // goes does not prove the opposite direction. Database and workspace are new in each pass.
    for (const bool copyGoesFirst : {true, false}) {
        SCOPED_TRACE(copyGoesFirst ? "the copy is deleted" : "the first import is deleted");
        ZarnTestDatabase::fresh();
        ZarnWorkspace workspace;
        fill(workspace, {project("other")}, "other");

        ProjectInfo first = project("p_1");
        first.number = QStringLiteral("P-1");
        const ProjectPackageContents firstPackage = packaged(first, {}, {}, "eins");
        ASSERT_FALSE(ProjectLifecycle::importCollides(workspace, firstPackage));
        // With false the package comes in under its own id, here "p_1".
        EXPECT_EQ(ProjectLifecycle::importPackage(workspace, firstPackage, false, 0).projectId, "p_1");
        const QString firstCover = workspace.findProject("p_1")->imagePath;
        // Viewer files are put in place for "p_1", since "p.1" would lead to the same names. They
        // must outlive the deletion of the copy.
        for (const QString& file : viewerFiles("p_1"))
            ZarnTestFiles::write(file, "{}");

        ProjectInfo second = project("p.1");
        second.number = QStringLiteral("P-2");
        const ProjectPackageContents secondPackage = packaged(second, {}, {}, "zwei");
        ASSERT_TRUE(ProjectLifecycle::importCollides(workspace, secondPackage));
        // The refusal has to come before anything is written. The workspace still holds "other"
        // and "p_1", and the first cover still reads "eins"; had the second cover been stored
        // first, it would read "zwei".
        EXPECT_THROW(ProjectLifecycle::importPackage(workspace, secondPackage, false, 0), ZarnError);
        EXPECT_EQ(workspace.projects().size(), 2) << "a refused import adds nothing";
        EXPECT_EQ(ZarnTestFiles::read(firstCover), "eins");

        // With true the package is imported as a copy and its id is built from the number passed
        // in, so 42 gives "project-42". The new id no longer leads to the file names of "p_1",
        // which is why the covers get different paths.
        const ProjectLifecycle::PackageImport copy =
            ProjectLifecycle::importPackage(workspace, secondPackage, true, 42);
        EXPECT_EQ(copy.projectId, "project-42");
        EXPECT_EQ(copy.message, "Projekt p.1 – Import wurde importiert (0 Pläne).");
        EXPECT_EQ(workspace.activeProjectId(), "project-42");
        const QString secondCover = workspace.findProject(copy.projectId)->imagePath;
        EXPECT_NE(secondCover, firstCover);
        EXPECT_EQ(ZarnTestFiles::read(firstCover), "eins");
        EXPECT_EQ(ZarnTestFiles::read(secondCover), "zwei");

        purge(workspace, {copyGoesFirst ? copy.projectId : QStringLiteral("p_1")});
        // Each branch checks both sides: the deleted project's own cover is gone, and the
        // remaining project's cover still has its content. Reading the content and not just
        // testing for the file also catches an overwritten cover.
        if (copyGoesFirst) {
            EXPECT_EQ(ZarnTestFiles::read(firstCover), "eins");
            for (const QString& file : viewerFiles("p_1"))
                EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
            EXPECT_FALSE(QFileInfo::exists(secondCover));
        } else {
            EXPECT_EQ(ZarnTestFiles::read(secondCover), "zwei");
            EXPECT_FALSE(QFileInfo::exists(firstCover));
            EXPECT_FALSE(QFileInfo::exists(viewerFiles("p_1")[0]));
        }
    }
}

TEST_F(ProjectLifecycleStored, APurgeLeavesTheFilesAnotherProjectNames)
{
    // Two projects of an older import that already share their cover and viewer file.
    const QString folder = ZarnWorkspace::projectImagesDirectory();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both projects name this one cover, and their ids lead to the same viewer files, so neither
    // file belongs to one of them alone.
    const QString cover = ZarnTestFiles::write(folder + QStringLiteral("/p_1_cover.jpg"), "geteilt");
    ProjectInfo underscore = project("p_1");
    underscore.imagePath = cover;
    ProjectInfo dot = project("p.1");
    dot.imagePath = cover;
    ZarnWorkspace workspace;
    fill(workspace, {underscore, dot}, "p_1");
    for (const QString& file : viewerFiles("p_1"))
        ZarnTestFiles::write(file, "{}");

    // "p_1" remains and still names the cover and the viewer files, so deleting "p.1" must leave
    // them in place.
    purge(workspace, {"p.1"});
    EXPECT_EQ(ZarnTestFiles::read(cover), "geteilt");
    for (const QString& file : viewerFiles("p_1"))
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();

    // Nothing in the workspace names the files any more, so the same call now has to remove them,
    // including the ".bak" file. Sparing shared files must not turn into leaving them behind for
    // good.
    purge(workspace, {"p_1"});
    EXPECT_FALSE(QFileInfo::exists(cover)) << "the last one to name them takes them";
    for (const QString& file : viewerFiles("p_1"))
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(ProjectLifecycleStored, APurgeHandsAReadingOnToTheProjectWhosePlanStillUsesTheFile)
{
    ZarnTestDatabase::insertProject(QStringLiteral("a"));
    ZarnTestDatabase::insertProject(QStringLiteral("b"));
    // Both readings belong to project "a", but the first file is also used by a plan of "b". The
    // rows hold lower-case paths with backslashes while the plans below write
    // "C:/Plaene/Geteilt.PDF", so the match has to disregard case and the kind of slash.
    for (const QString& file : {QStringLiteral("c:\\plaene\\geteilt.pdf"), QStringLiteral("c:\\plaene\\eigen.pdf")})
        ZarnTestDatabase::insertRow(db(), QStringLiteral("plan_readings"),
                                    {{QStringLiteral("file_path"), file},
                                     {QStringLiteral("project_id"), QStringLiteral("a")},
                                     {QStringLiteral("plan_id"), QStringLiteral("a-1")},
                                     {QStringLiteral("source"), QStringLiteral("titleBlock")}});
    ZarnWorkspace workspace;
    ProjectPlan duplicate = plan("b", "b-1");
    PlanRevision revision;
    revision.id = QStringLiteral("r");
    revision.localPath = QStringLiteral("C:/Plaene/Geteilt.PDF");
    duplicate.revisions = {revision};
    ProjectPlan own = plan("a", "a-1");
    // The revision is used a second time. The list in the other plan already holds its own copy,
    // so the new path affects only the plan of "a".
    revision.localPath = QStringLiteral("C:/Plaene/Eigen.pdf");
    own.revisions = {revision};
    fill(workspace, {project("a"), project("b")}, "a", {own, duplicate});

    purge(workspace, {"a"});
    // Joins the remaining rows into one string, so a single comparison shows that the reading of
    // "eigen.pdf" is gone and that "geteilt.pdf" now belongs to project "b" and plan "b-1". A
    // second row would appear after a semicolon.
    const QString rows = QStringLiteral("SELECT group_concat(file_path || '=' || project_id || '/' || plan_id, ';') "
                                        "FROM plan_readings");
    EXPECT_EQ(scalar(rows).toString(), QStringLiteral("c:\\plaene\\geteilt.pdf=b/b-1"));
}

TEST_F(ProjectLifecycleStored, APackageRoundTripKeepsTheWholeProject)
{
    // The fields get values of their own, so one that is dropped or swapped on the way through the
    // package shows up in the JSON comparison at the end. A new field that a package should carry
    // belongs here too.
    ProjectInfo source = project("project-9");
    source.location = QStringLiteral("Vaduz");
    source.client = QStringLiteral("Gemeinde");
    source.type = QStringLiteral("Umbau");
    source.phase = QStringLiteral("Vergabe");
    source.status = QStringLiteral("Pausiert");
    source.projectManager = QStringLiteral("Anna");
    source.startDate = QStringLiteral("2026-01-05");
    source.endDate = QStringLiteral("2027-03-31");
    source.description = QStringLiteral("Zwei Häuser");
    source.colorValue = 0xFF00AA00;
    source.countryProfile = QStringLiteral("AT");
    source.classificationSystem = QStringLiteral("OENORM_B1801");
    source.librarySystem = QStringLiteral("LB");
    source.exchangeFormat = QStringLiteral("A2063");
    source.currency = QStringLiteral("EUR");

    ProjectPlan section = plan("project-9", "s1");
    section.title = QStringLiteral("Schnitt A-A");
    section.discipline = QStringLiteral("Architektur");
    section.planType = QStringLiteral("Schnitt");
    section.planStatus = QStringLiteral("Freigegeben");
    section.description = QStringLiteral("gültig");
    section.building = QStringLiteral("Haus A");
    section.floor = QStringLiteral("EG");
    section.buildingId = QStringLiteral("b1");
    section.levelId = QStringLiteral("l1");
    section.sortOrder = 3;
    PlanRevision current;
    current.id = QStringLiteral("s1-b");
    current.revision = QStringLiteral("B");
    current.date = QStringLiteral("02.02.2026");
    current.status = QStringLiteral("Aktuell");
    current.isCurrent = true;
    current.localPath = QStringLiteral("C:/Plaene/S1_B.pdf");
    current.fileName = QStringLiteral("S1_B.pdf");
    // Left almost empty on purpose of contrast: the filled revision tests the values, this one
    // that unset fields come back unset. Its place after the current revision is part of the
    // comparison.
    PlanRevision old;
    old.id = QStringLiteral("s1-a");
    old.revision = QStringLiteral("A");
    section.revisions = {current, old};
    ProjectPlan floor = plan("project-9", "g1");
    floor.planType = QStringLiteral("Ansicht");

    RoomInfo room;
    room.id = QStringLiteral("r1");
    room.number = QStringLiteral("0.01");
    room.name = QStringLiteral("Büro");
    room.usage = QStringLiteral("Arbeit");
    room.area = 12.5;
    room.height = 2.6;
    room.wall = QStringLiteral("Putz");
    room.ceiling = QStringLiteral("Beton");
    room.floor = QStringLiteral("Parkett");
    // Building "b1" and level "l1" are the ids that the section plan refers to, so the links
    // between plan and structure are carried through the round trip as well.
    const ProjectStructure structure(
        QStringLiteral("project-9"),
        {BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"),
                      {LevelInfo(QStringLiteral("l1"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss"), {room})})});

    const ProjectPackageContents contents = packaged(source, {section, floor}, {structure}, "bild");
    ZarnWorkspace workspace;
    fill(workspace, {project("other")}, "other");
    ASSERT_FALSE(ProjectLifecycle::importCollides(workspace, contents));
    // Imported under its own id, so plans and structure can be compared with their sources
    // directly, without allowing for a changed project id.
    ProjectLifecycle::importPackage(workspace, contents, false, 0);

    // The cover is stored under a path chosen by the import, so this one field is taken over from
    // the result. Its content is checked instead, and the remaining fields must match the source.
    ProjectInfo expected = source;
    expected.imagePath = workspace.findProject("project-9")->imagePath;
    EXPECT_EQ(ZarnTestFiles::read(expected.imagePath), "bild");
    EXPECT_EQ(workspace.findProject("project-9")->toJson(), expected.toJson());
    const QList<ProjectPlan> imported = workspace.plansOf("project-9");
    ASSERT_EQ(imported.size(), 2);
    // The plans are compared by position, section first and floor second, so a changed order fails
    // just like a changed field. The size is asserted beforehand to keep the index in range.
    for (qsizetype i = 0; i < imported.size(); ++i)
        EXPECT_EQ(imported[i].toJson(), (i == 0 ? section : floor).toJson());
    ASSERT_NE(workspace.findStructure("project-9"), nullptr);
    EXPECT_EQ(workspace.findStructure("project-9")->toJson(), structure.toJson());
}
