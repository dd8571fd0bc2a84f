/*
 * Checks the rules a workspace keeps for its list of projects: numbers are unique regardless of
 * case, ids are unique, and the last project can go only if a starter takes its place. A refused
 * call is compared by its message and must leave the stored projects as they were. Successful
 * changes are watched through the changed signal, whose argument says what was touched and for
 * which projects.
 */
#include "core/workspace/zarn_workspace.h"

#include "core/util/zarn_error.h"
#include "support/error_of.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

ProjectInfo project(const QString& id, const QString& number)
{
    ProjectInfo p;
    p.id = id;
    p.number = number;
    p.name = QStringLiteral("Projekt ") + id;
    return p;
}

// Loads the projects with replace(), which takes them as given; the tests use this to start from
// states such as a number stored twice or an active id without a project. Without an active id the
// first project is used, so the list must not be empty then.
struct Workspace {
    ZarnWorkspace document;
    explicit Workspace(const QList<ProjectInfo>& projects, const QString& active = {})
    {
        ShellWorkspace data;
        data.projects = projects;
        data.activeProjectId = active.isEmpty() ? projects.first().id : active;
        document.replace(data);
    }
};

const QString taken = QStringLiteral("Diese Projektnummer ist bereits vorhanden.");

} // namespace

TEST(ZarnWorkspaceProjects, ProjectNumbersStayUniqueAfterLowerCasing)
{
    Workspace w({project("a", "P-1"), project("b", "P-2")});
    EXPECT_EQ(errorOf([&] { w.document.checkProjectNumber("p-1"); }), taken);
    // The second argument names the project that is left out of the comparison, so a project may
    // keep its own number.
    EXPECT_NO_THROW(w.document.checkProjectNumber("P-1", "a")) << "its own number";
    EXPECT_NO_THROW(w.document.checkProjectNumber("P-3"));

    EXPECT_EQ(errorOf([&] { w.document.addProject(project("c", "p-2")); }), taken);
    EXPECT_EQ(errorOf([&] { w.document.addProject(project("a", "P-9")); }),
              "Ein Projekt mit dieser Kennung gibt es bereits.");
    w.document.addProject(project("c", "P-3"));
    EXPECT_EQ(w.document.projects().size(), 3);

    ProjectInfo renamed = project("b", "P-1");
    EXPECT_EQ(errorOf([&] { w.document.updateProject(renamed); }), taken);
    // The refused update has not reached the stored project.
    EXPECT_EQ(w.document.findProject("b")->number, "P-2");
    EXPECT_EQ(errorOf([&] { w.document.updateProject(project("x", "P-7")); }), "Das Projekt gibt es nicht mehr.");
}

TEST(ZarnWorkspaceProjects, ANumberTakenTwiceAlreadyDoesNotBlockOtherChanges)
{
    Workspace w({project("a", "P-1"), project("b", "p-1")});
    ProjectInfo archived = *w.document.findProject("b");
    archived.status = QStringLiteral("Archiviert");
    QSignalSpy changes(&w.document, &ZarnWorkspace::changed);
    // "P-1" and "p-1" clash from the start, but the update keeps the number of "b", so the clash
    // does not block the new status.
    w.document.updateProject(archived);
    EXPECT_EQ(w.document.findProject("b")->status, "Archiviert");
    ASSERT_EQ(changes.size(), 1);
    // The spy stores each signal as a list of QVariants: the first call, its first argument,
    // turned back into WorkspaceChanges.
    EXPECT_TRUE(changes.first().first().value<WorkspaceChanges>().has(WorkspaceChange::projects));
}

TEST(ZarnWorkspaceProjects, TheLastProjectGoesOnlyForAStarter)
{
    Workspace w({project("a", "P-1"), project("b", "P-2")}, "dangling");
    EXPECT_EQ(errorOf([&] {
                  w.document.removeProjects({"a", "b"});
              }),
              "Das letzte Projekt kann nicht entfernt werden.");
    EXPECT_EQ(w.document.projects().size(), 2);

    QSignalSpy changes(&w.document, &ZarnWorkspace::changed);
    w.document.removeProjects({"b"});
    EXPECT_EQ(w.document.activeProjectId(), "a") << "an active id without its project moves to the first";
    ASSERT_EQ(changes.size(), 1);
    const WorkspaceChanges removed = changes.first().first().value<WorkspaceChanges>();
    EXPECT_TRUE(removed.has(WorkspaceChange::activeProject));
    // Only the removed project is listed, although the active project moved to "a" in the same
    // change.
    EXPECT_EQ(removed.projectIds, QSet<QString>({"b"}));

    // The callback supplies the replacement, which becomes the only project and the active one.
    w.document.removeProjects({"a"}, [] { return project("s", "P-0001"); });
    ASSERT_EQ(w.document.projects().size(), 1);
    EXPECT_EQ(w.document.projects().first().id, "s");
    EXPECT_EQ(w.document.activeProjectId(), "s");

    EXPECT_EQ(errorOf([&] { w.document.setActiveProject("nope"); }), "Das Projekt gibt es nicht mehr.");
}
