/*
 * Checks what the participants part draws from a project's plans. The revision paths are sorted
 * into folders, the first pages of a few PDFs per folder are read on a worker, and building and
 * trade suggestions come from the plan fields and folder names. The callbacks wrap these functions
 * for whichever project is active when they are called. The builders at the top make small
 * projects and plans whose paths mostly need not exist, since only the reading test opens files.
 */
#include "modules.h"
#include "shell/plans/shell_participants.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/pdf_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Two projects, so that each test can show that the other one's plans stay out.
const QString projectA = QStringLiteral("p-a");
const QString projectB = QStringLiteral("p-b");

// No path means a revision without a file. An empty string is still a path that is set, and one
// test passes it as such.
PlanRevision revisionAt(const QString& label, const std::optional<QString>& path)
{
    PlanRevision revision;
    revision.id = QStringLiteral("rev-") + label;
    revision.revision = label;
    revision.localPath = path;
    return revision;
}

// One revision is made for each path, labelled "0", "1" and so on. The plan id also serves as the
// plan number.
ProjectPlan planOf(const QString& projectId, const QString& planId, const QStringList& paths,
                   const QString& building = {}, qint64 sortOrder = 0)
{
    ProjectPlan plan;
    plan.projectId = projectId;
    plan.planId = planId;
    plan.number = planId;
    plan.building = building;
    plan.sortOrder = sortOrder;
    for (qsizetype i = 0; i < paths.size(); ++i)
        plan.revisions.append(revisionAt(QString::number(i), paths[i]));
    return plan;
}

// Left out, the client is empty, which is the state in which it may still be filled in.
ProjectInfo projectOf(const QString& id, const QString& client = {})
{
    ProjectInfo project;
    project.id = id;
    project.number = id;
    project.name = QStringLiteral("Projekt ") + id;
    project.client = client;
    return project;
}

// One page with the line of text in its title block.
void writeTitleBlockPdf(const QString& path, const QString& line)
{
    // The folder must exist before the file is written, and callers pass paths in folders not yet
    // made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test runs on after a failure.
    ASSERT_TRUE(ZarnPdfFixture::write(
        path, {{QSizeF(595, 420), [line](QPainter& painter) { ZarnPdfFixture::text(painter, 40, 380, line, 10); }}}));
}

// The member order matters: freshStart() runs as the initializer of appData, and so before the
// state is constructed.
struct ParticipantState {
    QString appData = freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    ParticipantState()
    {
        state.projects = {projectOf(projectA), projectOf(projectB)};
        state.activeProjectId = projectA;
    }
};

TEST(ShellParticipantsTest, TitleBlockFoldersKeepTheFirstThreePathsOfEachFolderBelowTheCommonOne)
{
    const QString root = QStringLiteral("/data/Projekt/Pläne/");
    QList<ProjectPlan> plans = {
        // Placed second by its sort order although it comes first in the list.
        planOf(projectA, QStringLiteral("e-1"), {root + QStringLiteral("Elektro/E-101.PDF")}, {}, 1),
        planOf(projectA, QStringLiteral("a-1"),
               {root + QStringLiteral("Architektur/A-101_e.pdf"), root + QStringLiteral("Architektur/A-101_b.pdf"),
                root + QStringLiteral("Architektur/A-101_d.pdf"), root + QStringLiteral("Architektur/A-101_a.pdf"),
                root + QStringLiteral("Architektur/A-101_c.pdf")}),
        // Backslashes and another letter case still share the common folder.
        planOf(projectA, QStringLiteral("h-1"),
               {QStringLiteral("\\DATA\\projekt\\PLÄNE\\Haustechnik\\Lüftung\\H-1.pdf"),
                root + QStringLiteral("Haustechnik/Notiz.dwg"), root + QStringLiteral("Haustechnik/ohne.pdf")}),
        planOf(projectB, QStringLiteral("x-1"), {QStringLiteral("/anderswo/X-1.pdf")}),
    };
    // Leaves "ohne.pdf" without a path. With the DWG beside it, nothing directly in Haustechnik
    // counts any more, so that folder must not appear.
    plans[2].revisions[2].localPath.reset();

    const QList<TitleBlockFolder> folders = ShellParticipants::titleBlockFolders(plans, projectA);
    // Architektur, Haustechnik/Lüftung and Elektro. The path of the other project must not count
    // for the common folder either, or the names would start further up.
    ASSERT_EQ(folders.size(), 3);
    // The folders follow the plan order: a-1 and h-1 have sort order 0, and e-1 with 1 comes last.
    // The paths are sorted before the cut to three, so e, b, d, a, c becomes a, b, c.
    EXPECT_EQ(folders[0].folder, QStringLiteral("Architektur"));
    EXPECT_EQ(folders[0].paths, QStringList({root + QStringLiteral("Architektur/A-101_a.pdf"),
                                             root + QStringLiteral("Architektur/A-101_b.pdf"),
                                             root + QStringLiteral("Architektur/A-101_c.pdf")}));
    // The folder name is given with forward slashes, although the path was written with
    // backslashes.
    EXPECT_EQ(folders[1].folder, QStringLiteral("Haustechnik/Lüftung"));
    EXPECT_EQ(folders[2].folder, QStringLiteral("Elektro"));
    // The upper-case ending counts as a PDF too.
    EXPECT_EQ(folders[2].paths, QStringList({root + QStringLiteral("Elektro/E-101.PDF")}));

    const QList<TitleBlockFolder> oneFolder = ShellParticipants::titleBlockFolders(
        {planOf(projectA, QStringLiteral("a-1"), {root + QStringLiteral("A-1.pdf"), root + QStringLiteral("A-2.pdf")}),
         planOf(projectA, QStringLiteral("a-2"), {root + QStringLiteral("A-3.pdf")})},
        projectA);
    ASSERT_EQ(oneFolder.size(), 1);
    // With all files in one folder, that folder is itself the common one, and nothing is left for
    // the name.
    EXPECT_EQ(oneFolder[0].folder, QString());
    // The three paths come from two plans: the limit is per folder, not per plan.
    EXPECT_EQ(oneFolder[0].paths.size(), 3);

    EXPECT_TRUE(ShellParticipants::titleBlockFolders(plans, QStringLiteral("p-none")).isEmpty());
}

TEST(ShellParticipantsTest, ReadsTheFirstPageTextsOnAWorkerAndSkipsFilesThatDoNotOpen)
{
    ParticipantState fixture;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Pläne/");
    QStringList architecture;
    // Written out of order, so that the a, b, c expected below can only come from sorting.
    for (const QString& letter :
         {QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")}) {
        architecture.append(root + QStringLiteral("Architektur/A-101_%1.pdf").arg(letter));
        writeTitleBlockPdf(architecture.last(), QStringLiteral("Bauherr: Muster AG Index %1").arg(letter));
    }
    // One file that is no PDF and one that does not exist: both must be skipped without stopping
    // the rest.
    const QString damaged = root + QStringLiteral("Statik/S-1.pdf");
    QDir().mkpath(root + QStringLiteral("Statik"));
    writeFile(damaged, "kein PDF");
    fixture.state.plans = {
        planOf(projectA, QStringLiteral("a-1"), architecture),
        planOf(projectA, QStringLiteral("s-1"), {damaged, root + QStringLiteral("Statik/fehlt.pdf")})};

    QList<std::pair<int, int>> progress;
    // Optional, to tell "no answer yet" from an answer that is an empty list.
    std::optional<QList<PlanFolderText>> result;
    ShellParticipants::callbacksFor(fixture.state)
        .readPlanTitleBlocks(
            [&](int done, int total) {
                progress.append({done, total});
            },
            [&](QList<PlanFolderText> texts) { result = std::move(texts); });
    // The reading works on copies: the workspace may change meanwhile.
    fixture.state.plans.clear();
    // The answer comes later from the worker, so the test has to wait for it before looking at the
    // result.
    ASSERT_TRUE(settle([&] { return result.has_value(); }));

    // Neither file of Statik could be read, and a folder without texts is left out.
    ASSERT_EQ(result->size(), 1);
    EXPECT_EQ(result->at(0).folder, QStringLiteral("Architektur"));
    ASSERT_EQ(result->at(0).texts.size(), 3);
    // The expected letter is counted up from 'a', so the texts must come in the order of the
    // sorted paths.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(result->at(0).texts[i].contains(QStringLiteral("Index ") + QChar(u'a' + i)))
            << result->at(0).texts[i].toStdString();
    // Read and skipped files alike count: three of the architecture, two of the structure.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(5, 5));
}

TEST(ShellParticipantsTest, WithoutPlanPdfsTheAnswerIsEmptyAtOnce)
{
    ParticipantState fixture;
    // The active project has just a DWG. The only PDF belongs to the other project and must not
    // start a reading.
    fixture.state.plans = {planOf(projectA, QStringLiteral("a-1"), {QStringLiteral("/p/A-1.dwg")}),
                           planOf(projectB, QStringLiteral("b-1"), {QStringLiteral("/p/B-1.pdf")})};
    bool progressed = false;
    std::optional<QList<PlanFolderText>> result;
    ShellParticipants::readPlanTitleBlocks(
        fixture.state, projectA, [&](int, int) { progressed = true; },
        [&](QList<PlanFolderText> texts) { result = std::move(texts); });
    // Checked without waiting: with nothing to read, the answer is given before the call returns.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    EXPECT_FALSE(progressed);
}

TEST(ShellParticipantsTest, RoughSourceOffersBuildingsOfThreePlansAndEachTradeCodeOnce)
{
    // Makes `count` plans of one building without revisions, so they add to the buildings and not
    // to the trades.
    const auto plans = [](const QString& building, int count) {
        QList<ProjectPlan> list;
        for (int i = 0; i < count; ++i)
            list.append(planOf(projectA, building + QString::number(i), {}, building));
        return list;
    };
    QList<ProjectPlan> all;
    // Only Haus B passes here. Haus A has too few plans, and the names for the whole site and the
    // blank one are left out although they have three each.
    all << plans(QStringLiteral("Haus B"), 3) << plans(QStringLiteral("Haus A"), 2)
        << plans(QStringLiteral("Gesamtanlage"), 3) << plans(QStringLiteral("Alle Häuser"), 3)
        << plans(QStringLiteral("GESAMT Süd"), 3) << plans(QStringLiteral("   "), 3);
    // Trimmed before counting: two written with blanks and one without make three.
    all << planOf(projectA, QStringLiteral("c-1"), {}, QStringLiteral(" Haus C "))
        << planOf(projectA, QStringLiteral("c-2"), {}, QStringLiteral("Haus C"))
        << planOf(projectA, QStringLiteral("c-3"), {}, QStringLiteral("Haus C  "));
    // Other projects' plans count nowhere.
    all << planOf(projectB, QStringLiteral("x-1"), {}, QStringLiteral("Haus A"));
    // A trade is a folder name that starts with a number. "241.1 - Elektroanlagen" shows a code
    // with a dot and a dash before the name, and the folder may stand at any depth. The empty path
    // gives nothing.
    all << planOf(projectA, QStringLiteral("t-1"),
                  {QStringLiteral("C:\\Pläne\\211 Baumeister\\Grundriss.pdf"),
                   QStringLiteral("/Pläne/Elektro/241.1 - Elektroanlagen/E-1.pdf"), QString()});
    // Uses code 211 a second time under another name. The folder "Rohbau" above it has no number
    // and names no trade.
    all << planOf(projectA, QStringLiteral("t-2"),
                  {QStringLiteral("/Pläne/Rohbau/211 Rohbau/A-2.pdf"),
                   // The file name is no folder: it names no trade.
                   QStringLiteral("/Pläne/311 Maler.pdf"), QStringLiteral("ohne Ordner.pdf")});
    all << planOf(projectB, QStringLiteral("x-2"), {QStringLiteral("/B/271 Gipser/B.pdf")});

    const RoughPlanSource source = ShellParticipants::roughPlanSource(all, projectA);
    // Haus A has two plans here and its third in the other project, so it stays below three. Haus
    // C reaches three once its blanks are trimmed.
    EXPECT_EQ(source.buildings, QStringList({QStringLiteral("Haus B"), QStringLiteral("Haus C")}));
    // Code 211 appears once, with the name met first: "Baumeister" and not "Rohbau". The two
    // remaining fields of each trade stay unset.
    EXPECT_EQ(source.trades,
              QList<RoughTrade>({{QStringLiteral("211"), QStringLiteral("Baumeister"), {}, std::nullopt},
                                 {QStringLiteral("241.1"), QStringLiteral("Elektroanlagen"), {}, std::nullopt}}));

    const RoughPlanSource none = ShellParticipants::roughPlanSource(all, QStringLiteral("p-none"));
    EXPECT_TRUE(none.buildings.isEmpty());
    EXPECT_TRUE(none.trades.isEmpty());
}

TEST(ShellParticipantsTest, ClientIsSetOnlyWhereNoneIsAndThenSaved)
{
    ParticipantState fixture;
    fixture.state.projects = {projectOf(projectA), projectOf(projectB, QStringLiteral("Gemeinde Vaduz"))};
    // Counts the change signals, which shows whether a refused call was really without effect.
    QSignalSpy changes(&fixture.state, &ZarnovaShellState::changed);
    const ShellParticipantCallbacks callbacks = ShellParticipants::callbacksFor(fixture.state);

    // A found name of blanks, an unknown project and a set client change nothing.
    callbacks.setProjectClientIfEmpty(QStringLiteral("   "));
    ShellParticipants::setProjectClientIfEmpty(fixture.state, QStringLiteral("p-none"), QStringLiteral("Muster AG"));
    fixture.state.activeProjectId = projectB;
    callbacks.setProjectClientIfEmpty(QStringLiteral("Muster AG"));
    EXPECT_EQ(fixture.state.projects[0].client, QString());
    EXPECT_EQ(fixture.state.projects[1].client, QStringLiteral("Gemeinde Vaduz"));
    // Three calls have been refused by now, and none of them may announce a change.
    EXPECT_EQ(changes.count(), 0);

    // Bound to the project active at the call, not at the binding.
    fixture.state.activeProjectId = projectA;
    // The name is trimmed before it is stored, as the next check shows.
    callbacks.setProjectClientIfEmpty(QStringLiteral("  Muster AG "));
    EXPECT_EQ(fixture.state.projects[0].client, QStringLiteral("Muster AG"));
    EXPECT_EQ(changes.count(), 1);

    // Saves run in order: once this one is done, the client's save is written too.
    bool saved = false;
    fixture.state.saveWorkspace([&] { saved = true; });
    ASSERT_TRUE(settle([&] { return saved; }));
    EXPECT_TRUE(readFile(ZarnovaShellState::workspaceFile()).contains("Muster AG"));
}

TEST(ShellParticipantsTest, CallbacksFollowTheActiveProject)
{
    ParticipantState fixture;
    fixture.state.plans = {planOf(projectA, QStringLiteral("a-1"), {QStringLiteral("/A/211 Baumeister/A.pdf")}),
                           planOf(projectB, QStringLiteral("b-1"), {QStringLiteral("/B/271 Gipser/B.pdf")})};
    const ShellParticipantCallbacks callbacks = ShellParticipants::callbacksFor(fixture.state);
    // value(0) gives a default trade if the list is empty, so a failure shows as a wrong code and
    // not as an access out of range.
    EXPECT_EQ(callbacks.roughPlanSource().trades.value(0).code, QStringLiteral("211"));
    fixture.state.activeProjectId = projectB;
    // The same callbacks object, bound before the switch, now answers for the other project.
    EXPECT_EQ(callbacks.roughPlanSource().trades.value(0).code, QStringLiteral("271"));
}

} // namespace
