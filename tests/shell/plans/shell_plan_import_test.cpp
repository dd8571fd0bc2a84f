/*
 * Checks how PDF plans get into a project, on three levels. The first group calls the grouping and
 * storing step on bare lists, without a dialog. The second drives the shell with scripted file
 * dialogs: single PDFs, several in a row, and whole folders, including duplicates, missing fields,
 * a project switch and a refused save. The single-file dialog returns control at once and is
 * clicked directly, whereas the folder dialog blocks in its own loop and needs a timer that was
 * started beforehand. The last test checks in the real main window how the waiting message is
 * hidden.
 */
#include "core/data/zarn_connection.h"
#include "core/plans/plan_import.h"
#include "core/platform/titled_file_picker.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_clock.h"
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/dialog_parts.h"
#include "shell/plans/plan_import_dialog.h"
#include "shell/plans/plan_manager_page.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ShellTest;
using namespace DialogParts;

namespace {

const QString rheinblick = QStringLiteral("project-rheinblick");

// File dialogs answered from a script: the picked files, the chosen folder. Behind the titled
// picker, as the program installs it, so the requests carry the titles the user sees.
class ScriptedDialogs : public FileDialogService {
public:
    // Notes the request before answering, so a test can check what was asked even if the answer is
    // "cancelled".
    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        requests.append(request);
        return folder;
    }
    // Saving and picking a single file are answered as cancelled and are not recorded; the imports
    // tested here ask for several files or a folder.
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest& request) override
    {
        requests.append(request);
        return files;
    }

    // Without a value the dialog counts as cancelled. The list may hold empty entries, which one
    // test uses on purpose.
    std::optional<QStringList> files;
    std::optional<QString> folder;
    // Shared by both kinds of dialog in the order of the calls, so tests can tell by index which
    // button asked for what.
    QList<FileDialogRequest> requests;
};

// The sample workspace over a window that stands in for the main window.
struct Importing {
    // Comes before the state because members are initialised in declaration order and the state
    // has to start in fresh surroundings.
    QString appData = freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};
    // Records the texts whose message was withdrawn, separately from those shown, so that a
    // waiting message can be followed from start to end.
    QSignalSpy hidden{&state, &ZarnovaShellState::snackHidden};
    // Remains reachable after it has been wrapped and installed, so a test can set or reset the
    // answers at any time.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Fetched during member initialisation, that is before the constructor body installs the
    // scripted service. The destructor puts it back, and fixtures can therefore be nested.
    std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
    int doneCalls = 0;

    // Wraps the scripted answers in the titled picker and only then fills the state. The window
    // becomes the shell widget, so the single-file dialogs are found among its children.
    Importing()
    {
        FileDialogService::setInstance(std::make_shared<TitledFilePicker>(dialogs));
        state.projects = WorkspaceModels::sampleProjects();
        state.plans = WorkspaceModels::samplePlans();
        state.activeProjectId = rheinblick;
        window.resize(1200, 900);
        window.show();
        state.setShellWidget(&window);
    }
    ~Importing() { FileDialogService::setInstance(previous); }

    std::function<void()> done()
    {
        return [this] { ++doneCalls; };
    }
    // Counts over the whole test and compares exactly, so a test with several imports passes the
    // running total.
    bool finished(int calls = 1)
    {
        return settle([&] { return doneCalls == calls; });
    }
    // Skips dialogs that are closed but not yet deleted, so a lookup gives the one a user could
    // click now, or null.
    QDialog* dialog(const char* name)
    {
        for (auto* d : window.findChildren<QDialog*>(QLatin1String(name)))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Matches project and number together, because the same number may occur in several projects.
    // The pointer is good only until plans are added or removed.
    ProjectPlan* plan(const QString& number, const QString& projectId = rheinblick)
    {
        for (ProjectPlan& p : state.plans)
            if (p.projectId == projectId && p.number == number)
                return &p;
        return nullptr;
    }
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& snack : snacks)
            texts << snack.at(0).toString();
        return texts;
    }
    // Returns the raw text for simple contains checks. As the file is read on each call, the
    // function can be polled while a save is still on its way.
    QString storedWorkspace() const { return QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile())); }
    // Hands out the live structure of the project, so tests can both prepare buildings and see
    // what an import has added.
    ProjectStructure& structure() { return state.structureFor(rheinblick); }
};

// "Haus A" with the levels "UG" (code U1) and "EG", and "Haus B" with "1.OG".
void twoHouses(ZarnovaShellState& state)
{
    // In "Haus A" the level "UG" stands before "EG". A dialog that merely took the first level
    // would therefore be caught when a file name says EG.
    state.structureFor(rheinblick).buildings = {
        BuildingInfo(QStringLiteral("b-a"), QStringLiteral("A"), QStringLiteral("Haus A"),
                     {LevelInfo(QStringLiteral("l-ug"), QStringLiteral("U1"), QStringLiteral("UG")),
                      LevelInfo(QStringLiteral("l-eg"), QStringLiteral("EG"), QStringLiteral("EG"))}),
        BuildingInfo(QStringLiteral("b-b"), QStringLiteral("B"), QStringLiteral("Haus B"),
                     {LevelInfo(QStringLiteral("l-1og"), QStringLiteral("O1"), QStringLiteral("1.OG"))})};
}

QString text(QDialog* dialog, const char* name)
{
    return part<QLineEdit>(dialog, name)->text();
}

QString shown(QDialog* dialog, const char* name)
{
    return part<QComboBox>(dialog, name)->currentText();
}

QString noteShown(QDialog* dialog)
{
    // isVisibleTo asks whether the note would show within the dialog. A note that was hidden reads
    // as an empty text, whatever it still contains.
    auto* note = part<QLabel>(dialog, "plan.import.levelNote");
    return note && note->isVisibleTo(dialog) ? note->text() : QString();
}

QString errorLine(QDialog* dialog)
{
    // An error label that isn't on screen counts as no error, so text left over from an earlier
    // attempt doesn't matter.
    auto* error = part<QLabel>(dialog, "plan.import.error");
    return error && error->isVisible() ? error->text() : QString();
}

QStringList labels(const ProjectPlan& plan)
{
    // Puts a whole revision list into comparable text, top entry first, for example
    // "B|Aktuell|current" followed by "A|Archiv".
    QStringList list;
    for (const PlanRevision& r : plan.revisions)
        list << r.revision + QLatin1Char('|') + r.status + (r.isCurrent ? QStringLiteral("|current") : QString());
    return list;
}

// Building and floor texts, then the ids, joined by "|".
QString place(const ProjectPlan& plan)
{
    // Ids without a value become empty parts, so a plan with texts but no link to the structure
    // ends in "||". A linked one reads "Haus A|EG|b-a|l-eg".
    return QStringList{plan.building, plan.floor, plan.buildingId.value_or(QString()), plan.levelId.value_or(QString())}
        .join(QLatin1Char('|'));
}

// Answers the plan import dialog once it shows (it waits in its own loop).
void whenImportDialogShows(std::function<void(PlanImportDialog&)> act)
{
    // Must be set up before the import is called, since the blocking dialog would keep the test
    // from reaching any later line. Whatever the action captures by reference has to live until
    // the dialog has been answered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<PlanImportDialog*>(w); dialog && dialog->isVisible()) {
                // Stops before acting, so the action runs once even if it lets events through. The
                // timer has no parent and therefore arranges its own deletion.
                poll->stop();
                poll->deleteLater();
                // Returns straight afterwards, because the action may have closed the dialog and
                // the widget list of this loop is then out of date.
                act(*dialog);
                return;
            }
    });
    poll->start();
}

void confirmImport(PlanImportDialog& dialog)
{
    dialog.findChild<QPushButton*>(QStringLiteral("planImport.confirm"))->click();
}

// Small files with plan names: the scan reads names, sizes and times only.
QString folderWith(const QTemporaryDir& dir, const QStringList& names)
{
    for (const QString& name : names) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        writeFile(dir.filePath(name), "%PDF-1.4\n%%EOF\n");
    }
    return dir.path();
}

// ---- candidates for the grouping and storing step

PlanImportCandidate candidate(const QString& number, const QString& revision, const QString& house = {},
                              const QString& level = {}, const QString& status = QStringLiteral("In Bearbeitung"))
{
    // The title carries the revision label, so a test can tell which file a plan took its title
    // from: "Titel C" comes from revision C. The fixed modification time is what later appears as
    // the date 05.03.2026.
    PlanImportCandidate c;
    c.info.number = number;
    c.info.title = QStringLiteral("Titel ") + revision;
    c.info.revision = revision;
    c.info.discipline = QStringLiteral("Architektur");
    c.info.planType = QStringLiteral("Grundriss");
    c.info.house = house;
    c.info.level = level;
    c.info.status = status;
    c.fileName = number + QStringLiteral("_") + revision + QStringLiteral(".pdf");
    c.path = QStringLiteral("/plaene/") + c.fileName;
    c.modified = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    return c;
}

// The smallest setting for the storing step: two plain lists and the project "p1", without state,
// dialogs or saving.
struct Lists {
    QList<ProjectPlan> plans;
    QList<ProjectStructure> structures;

    // Works directly on the two lists, so calling it again builds on the result of the call
    // before.
    PlanImportCounts apply(const std::vector<PlanImportCandidate>& candidates, bool createStructure = true)
    {
        return PlanImport::apply(plans, structures, QStringLiteral("p1"), candidates, createStructure);
    }
    // Reports a failure unless the list holds exactly one plan, which shows that the files were
    // brought together and didn't become separate plans.
    const ProjectPlan& only() const
    {
        EXPECT_EQ(plans.size(), 1);
        return plans.first();
    }
    // Gives one text per building with its levels, for example "Haus B: UG,Gesamt". A building
    // without levels ends after the colon and the blank, as in "Haus B: ".
    QStringList buildings() const
    {
        QStringList list;
        for (const ProjectStructure& s : structures)
            for (const BuildingInfo& b : s.buildings) {
                QStringList levels;
                for (const LevelInfo& l : b.levels)
                    levels << l.name;
                list << b.name + QStringLiteral(": ") + levels.join(QLatin1Char(','));
            }
        return list;
    }
};

// A plan with one current revision. Its title "Alter Titel", status "Vorabzug" and sort order 4
// are distinctive, so a test sees at once whether an import replaced or kept them.
ProjectPlan knownPlan(const QString& number, const QString& revision)
{
    ProjectPlan plan;
    plan.projectId = QStringLiteral("p1");
    plan.planId = QStringLiteral("p1-known");
    plan.number = number;
    plan.title = QStringLiteral("Alter Titel");
    plan.planStatus = QStringLiteral("Vorabzug");
    plan.sortOrder = 4;
    PlanRevision r;
    r.id = QStringLiteral("p1-known-") + revision;
    r.revision = revision;
    r.status = QStringLiteral("Aktuell");
    r.isCurrent = true;
    r.localPath = QStringLiteral("/alt/") + revision + QStringLiteral(".pdf");
    plan.revisions = {r};
    return plan;
}

} // namespace

// ---- grouping and storing, without any dialog

TEST(PlanImportApply, RevisionsOfANewPlanAreOrderedWithTheHighestCurrent)
{
    // The order is neither the input order nor plain text order: 10 ranks above 9 and AA above Z.
    // In the last case a small "a" ranks above a capital "B", so here, unlike in the search for
    // duplicates, case does matter.
    const struct Case {
        QStringList labels;   // in input order
        QStringList expected; // top to bottom, current marked
    } cases[] = {
        {{"B", "A", "C"}, {"C|In Bearbeitung|current", "B|In Bearbeitung", "A|In Bearbeitung"}},
        {{"10", "9"}, {"10|In Bearbeitung|current", "9|In Bearbeitung"}},
        {{"AA", "Z"}, {"AA|In Bearbeitung|current", "Z|In Bearbeitung"}},
        {{"a", "B"}, {"a|In Bearbeitung|current", "B|In Bearbeitung"}},
    };
    for (const Case& c : cases) {
        Lists lists;
        std::vector<PlanImportCandidate> chosen;
        for (const QString& label : c.labels)
            chosen.push_back(candidate(QStringLiteral("PRJ-A-101"), label));
        // The counts are new plans first, then new revisions of known plans. Three files of one
        // new plan give {1, 0}, because its own revisions are not counted separately.
        EXPECT_EQ(lists.apply(chosen), (PlanImportCounts{1, 0})) << c.labels.join(',').toStdString();
        const ProjectPlan& plan = lists.only();
        EXPECT_EQ(labels(plan), c.expected) << c.labels.join(',').toStdString();
        // The title comes from the highest revision, not from the first file: with B, A, C it must
        // be "Titel C".
        EXPECT_EQ(plan.title, QStringLiteral("Titel ") + c.expected.first().section('|', 0, 0));
        // The first plan in an empty project starts at sort order 0.
        EXPECT_EQ(plan.sortOrder, 0);
        EXPECT_TRUE(plan.planId.startsWith("p1-"));
        for (const PlanRevision& r : plan.revisions) {
            EXPECT_TRUE(r.id.startsWith(plan.planId + "-")) << r.id.toStdString();
            // The candidate has no date of its own here; the day of its modification time is used
            // instead.
            EXPECT_EQ(r.date, "05.03.2026");
            EXPECT_EQ(r.localPath, "/plaene/PRJ-A-101_" + r.revision + ".pdf");
            EXPECT_EQ(r.fileName, "PRJ-A-101_" + r.revision + ".pdf");
        }
    }
}

TEST(PlanImportApply, NewRevisionsOfAKnownPlanTakeOverTitleAndStatusOfTheTopFile)
{
    Lists lists;
    lists.plans = {knownPlan(QStringLiteral("PRJ-A-101"), QStringLiteral("A"))};
    // The first number is written in small letters with blanks, yet both files belong to the known
    // plan. That gives no new plan and two new revisions.
    const PlanImportCounts counts = lists.apply(
        {candidate(QStringLiteral(" prj-a-101 "), QStringLiteral("C"), {}, {}, QStringLiteral("Freigegeben")),
         candidate(QStringLiteral("PRJ-A-101"), QStringLiteral("B"))});
    EXPECT_EQ(counts, (PlanImportCounts{0, 2}));
    const ProjectPlan& plan = lists.only();
    // C outranks B and the old A, so it takes the current flag. A goes from "Aktuell" to "Archiv",
    // while the imported files keep the status they came with.
    EXPECT_EQ(labels(plan), (QStringList{"C|Freigegeben|current", "B|In Bearbeitung", "A|Archiv"}));
    // The spelling the plan already had is kept, although the file on top wrote the number
    // differently. The sort order below is kept as well; title and status are not.
    EXPECT_EQ(plan.number, "PRJ-A-101");
    EXPECT_EQ(plan.title, "Titel C");
    EXPECT_EQ(plan.planStatus, "Freigegeben");
    EXPECT_EQ(plan.sortOrder, 4);
}

TEST(PlanImportApply, ALabelThePlanHasIsAddedAgainAndAnOlderTopLeavesTheTitle)
{
    Lists lists;
    lists.plans = {knownPlan(QStringLiteral("PRJ-A-101"), QStringLiteral("B"))};
    // Chosen anyway in the dialog: a further "B" on top, and it is the current one.
    EXPECT_EQ(lists.apply({candidate(QStringLiteral("PRJ-A-101"), QStringLiteral("B"))}), (PlanImportCounts{0, 1}));
    // Labels are not made unique at this stage. Both entries read "B", and it is the old one that
    // loses the current flag and is archived.
    EXPECT_EQ(labels(lists.only()), (QStringList{"B|In Bearbeitung|current", "B|Archiv"}));
    EXPECT_EQ(lists.only().title, "Titel B");

    // Older than what the plan has: added below the current one, the plan keeps its texts.
    lists.plans = {knownPlan(QStringLiteral("PRJ-A-101"), QStringLiteral("C"))};
    EXPECT_EQ(lists.apply({candidate(QStringLiteral("PRJ-A-101"), QStringLiteral("A"))}), (PlanImportCounts{0, 1}));
    // The added A is the first entry, yet the flag stays with C. Being first in the list and being
    // current are two separate things, and code that needs the valid revision has to go by the
    // flag.
    EXPECT_EQ(labels(lists.only()), (QStringList{"A|In Bearbeitung", "C|Aktuell|current"}));
    EXPECT_EQ(lists.only().title, "Alter Titel");
    EXPECT_EQ(lists.only().planStatus, "Vorabzug");
}

TEST(PlanImportApply, GroupsFollowTheirFirstNumberAndNewPlansGetTheNextSortOrders)
{
    Lists lists;
    lists.plans = {knownPlan(QStringLiteral("K-1"), QStringLiteral("A"))};
    // New plans continue from the highest sort order within their own project, here 7. The value
    // 50 in project "p2" must not influence them.
    lists.plans.first().sortOrder = 7;
    ProjectPlan other = knownPlan(QStringLiteral("X-9"), QStringLiteral("A"));
    other.projectId = QStringLiteral("p2");
    other.sortOrder = 50;
    lists.plans.append(other);
    // Four files form three groups, as "n-2" joins "N-2". X-9 exists only in the other project and
    // so counts as new here, which makes {3, 0}.
    const PlanImportCounts counts = lists.apply(
        {candidate(QStringLiteral("N-2"), QStringLiteral("A")), candidate(QStringLiteral("N-1"), QStringLiteral("A")),
         candidate(QStringLiteral("n-2"), QStringLiteral("B")), candidate(QStringLiteral("X-9"), QStringLiteral("A"))});
    EXPECT_EQ(counts, (PlanImportCounts{3, 0}));
    ASSERT_EQ(lists.plans.size(), 5);
    // The other project's X-9 is not this project's plan.
    EXPECT_EQ(lists.plans.at(2).number, "n-2");
    // The group that N-2 opened comes first with 7 + 1 = 8, though its shown number "n-2" stems
    // from the higher revision B. N-1 follows with 9 and X-9 with 10.
    EXPECT_EQ(lists.plans.at(2).sortOrder, 8);
    EXPECT_EQ(lists.plans.at(3).number, "N-1");
    EXPECT_EQ(lists.plans.at(3).sortOrder, 9);
    EXPECT_EQ(lists.plans.at(4).projectId, "p1");
    EXPECT_EQ(lists.plans.at(4).sortOrder, 10);
    EXPECT_EQ(lists.plans.at(2).revisions.size(), 2);
}

TEST(PlanImportApply, HousesAndLevelsAreFoundFallenBackToOrCreated)
{
    const auto house = [](const char* id, const char* code, const char* name, QList<LevelInfo> levels = {}) {
        return BuildingInfo(QString::fromUtf8(id), QString::fromUtf8(code), QString::fromUtf8(name), levels);
    };
    // The last level has the code "E0" and the name "Erdgeschoss". A file that says EG can find it
    // only if the two terms are treated as the same level.
    const QList<LevelInfo> levels{LevelInfo(QStringLiteral("l1"), QStringLiteral("U1"), QStringLiteral("UG")),
                                  LevelInfo(QStringLiteral("l2"), QStringLiteral("G"), QStringLiteral("Gesamt")),
                                  LevelInfo(QStringLiteral("l3"), QStringLiteral("E0"), QStringLiteral("Erdgeschoss"))};
    // Each row gives the buildings beforehand, what the file says, the flag, and then the plan's
    // texts and the structure afterwards. Without the flag the structure stays as it was and an
    // unknown "DG" ends at the first level "UG". With it, what is missing gets added, such as
    // "Gesamt" or a whole "Gesamtanlage".
    const struct Case {
        const char* what;
        QList<BuildingInfo> buildings;
        const char* house;
        const char* level;
        bool create;
        const char* building; // the plan's building and floor
        const char* floor;
        QStringList structure; // afterwards
    } cases[] = {
        {"one building takes a file without house",
         {house("b1", "B", "Haus B", {levels.at(0)})},
         "",
         "",
         false,
         "Haus B",
         "UG",
         {"Haus B: UG"}},
        {"also with the flag, and a missing Gesamt is made",
         {house("b1", "B", "Haus B", {levels.at(0)})},
         "",
         "",
         true,
         "Haus B",
         "Gesamt",
         {"Haus B: UG,Gesamt"}},
        {"several: the first without the flag",
         {house("b1", "B", "Haus B"), house("b2", "C", "Haus C")},
         "",
         "",
         false,
         "Haus B",
         "",
         {"Haus B: ", "Haus C: "}},
        {"several: a new Gesamtanlage with the flag",
         {house("b1", "B", "Haus B"), house("b2", "C", "Haus C")},
         "",
         "",
         true,
         "Gesamtanlage",
         "Gesamt",
         {"Haus B: ", "Haus C: ", "Gesamtanlage: Gesamt"}},
        {"Gesamt matches by name",
         {house("b1", "B", "Haus B", levels)},
         "",
         "",
         false,
         "Haus B",
         "Gesamt",
         {"Haus B: UG,Gesamt,Erdgeschoss"}},
        {"EG matches Erdgeschoss",
         {house("b1", "B", "Haus B", levels)},
         "Haus B",
         "EG",
         true,
         "Haus B",
         "Erdgeschoss",
         {"Haus B: UG,Gesamt,Erdgeschoss"}},
        {"a level matches by code",
         {house("b1", "B", "Haus B", levels)},
         "Haus B",
         "UG",
         true,
         "Haus B",
         "UG",
         {"Haus B: UG,Gesamt,Erdgeschoss"}},
        {"Gebäude C is Haus C",
         {house("b1", "X", "Gebäude C", levels)},
         "Haus C",
         "E0",
         false,
         "Gebäude C",
         "Erdgeschoss",
         {"Gebäude C: UG,Gesamt,Erdgeschoss"}},
        {"a house matches by code",
         {house("b1", "Haus D", "Nordflügel")},
         "Haus D",
         "EG",
         true,
         "Nordflügel",
         "EG",
         {"Nordflügel: EG"}},
        {"an unknown level falls back to the first",
         {house("b1", "B", "Haus B", levels)},
         "Haus B",
         "DG",
         false,
         "Haus B",
         "UG",
         {"Haus B: UG,Gesamt,Erdgeschoss"}},
        {"an unknown house falls back to the first",
         {house("b1", "B", "Haus B", levels)},
         "Haus Q",
         "DG",
         false,
         "Haus B",
         "UG",
         {"Haus B: UG,Gesamt,Erdgeschoss"}},
        {"no structure keeps the file's texts", {}, "Haus A", "EG", false, "Haus A", "EG", {}},
        {"no structure: both made with the flag", {}, "Haus A", "EG", true, "Haus A", "EG", {"Haus A: EG"}},
    };
    for (const Case& c : cases) {
        Lists lists;
        // Rows without buildings begin with no structure entry at all, so the check further down
        // proves that the import created one.
        if (!c.buildings.isEmpty())
            lists.structures = {ProjectStructure(QStringLiteral("p1"), c.buildings)};
        lists.apply({candidate(QStringLiteral("A-1"), QStringLiteral("A"), QString::fromUtf8(c.house),
                               QString::fromUtf8(c.level))},
                    c.create);
        const ProjectPlan& plan = lists.only();
        EXPECT_EQ(plan.building, QString::fromUtf8(c.building)) << c.what;
        EXPECT_EQ(plan.floor, QString::fromUtf8(c.floor)) << c.what;
        EXPECT_EQ(lists.buildings(), c.structure) << c.what;
        // A project without a structure gets one.
        ASSERT_EQ(lists.structures.size(), 1) << c.what;
        const ProjectStructure& s = lists.structures.first();
        // Searches by id, not by name, to show that the plan is linked to the structure and
        // doesn't just repeat its text.
        const BuildingInfo* building = nullptr;
        for (const BuildingInfo& b : s.buildings)
            if (plan.buildingId && b.id == *plan.buildingId)
                building = &b;
        // With no buildings and the flag off, the plan keeps the texts of the file but has no
        // building id; the expected name is empty for that row.
        EXPECT_EQ(building ? building->name : QString(), c.buildings.isEmpty() && !c.create ? "" : c.building)
            << c.what;
        // A level id is expected only if a building was found and the plan has a floor. "Haus B"
        // without levels gives a linked building, an empty floor and no level id.
        EXPECT_EQ(plan.levelId.has_value(), QString::fromUtf8(c.floor) != "" && (building != nullptr)) << c.what;
    }
}

TEST(PlanImportApply, MissingHousesAreMadeForKnownPlansTooWithoutMovingThem)
{
    Lists lists;
    lists.plans = {knownPlan(QStringLiteral("A-1"), QStringLiteral("A"))};
    // "Alt" is a building text without an id. The import adds "Haus F" with "DG" to the structure,
    // but the known plan must keep its old text and stay unlinked.
    lists.plans.first().building = QStringLiteral("Alt");
    lists.apply(
        {candidate(QStringLiteral("A-1"), QStringLiteral("B"), QStringLiteral("Haus F"), QStringLiteral("DG"))});
    EXPECT_EQ(lists.buildings(), (QStringList{"Haus F: DG"}));
    EXPECT_EQ(lists.only().building, "Alt");
    EXPECT_FALSE(lists.only().buildingId.has_value());
}

TEST(PlanImportApply, TheShellAppliesInOneStateChange)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    state.projects = WorkspaceModels::sampleProjects();
    state.plans = WorkspaceModels::samplePlans();
    QSignalSpy changes(&state, &ZarnovaShellState::changed);
    // A-B-201 is a known plan and gains one revision; the two files of N-1 form one new plan. That
    // makes {1, 1}, and the list grows by one.
    const PlanImportCounts counts = ShellPlans::applyPlanImport(
        state, rheinblick,
        {candidate(QStringLiteral("A-B-201"), QStringLiteral("B")),
         candidate(QStringLiteral("N-1"), QStringLiteral("A")), candidate(QStringLiteral("N-1"), QStringLiteral("B"))},
        true);
    EXPECT_EQ(counts, (PlanImportCounts{1, 1}));
    // Plans and structure are changed together before listeners are told, so they never see a
    // half-applied import.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(state.plans.size(), 5);
    EXPECT_EQ(state.plans.last().projectId, rheinblick);
}

// ---- the head of the plan manager

TEST(ShellPlanImport, PlanManagerHeadOffersTheImportsAfterTheDrawingButton)
{
    Importing i;
    i.state.setShown(true);
    auto* page = new PlanManagerPage(i.state, &i.window);
    page->setGeometry(i.window.rect());
    page->show();
    // Lets pending layout work run first, because the x positions compared below are meaningful
    // only once the buttons have been placed.
    QApplication::processEvents();
    QStringList order;
    for (const char* name : {"plans.openCad", "plans.importFolder", "plans.upload", "plans.new"}) {
        auto* button = page->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
        order << button->text();
    }
    EXPECT_EQ(order, (QStringList{"DWG/DXF öffnen", "Ordner importieren", "Pläne hochladen", "Neuer Plan"}));
    const auto x = [&](const char* name) { return page->findChild<QPushButton*>(QLatin1String(name))->x(); };
    EXPECT_LT(x("plans.openCad"), x("plans.importFolder"));
    EXPECT_LT(x("plans.importFolder"), x("plans.upload"));
    EXPECT_LT(x("plans.upload"), x("plans.new"));
    EXPECT_EQ(page->findChild<QPushButton*>("plans.new")->property("zarnKind").toString(), "filled");
    EXPECT_EQ(page->findChild<QPushButton*>("plans.upload")->property("zarnKind").toString(), "outlined");

    // Each asks its file dialog; nothing is picked here.
    for (const char* name : {"plans.upload", "plans.new", "plans.importFolder"})
        QTest::mouseClick(page->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    // No answers were set, so the three dialogs count as cancelled, but the requests were recorded
    // in the order of the clicks.
    ASSERT_EQ(i.dialogs->requests.size(), 3);
    // "Pläne hochladen" and "Neuer Plan" both begin with picking PDFs, hence the same title for
    // the first two requests.
    EXPECT_EQ(i.dialogs->requests.at(0).title, "Dateien auswählen");
    EXPECT_EQ(i.dialogs->requests.at(0).allowedExtensions, QStringList{"pdf"});
    EXPECT_EQ(i.dialogs->requests.at(1).title, "Dateien auswählen");
    EXPECT_EQ(i.dialogs->requests.at(2).title, "Planordner wählen (mit Unterordnern)");
    // The page refers to the fixture's state, so it is removed here while the state is certainly
    // still alive.
    delete page;
}

// ---- one PDF

TEST(ShellPlanImport, ANewPlanFromTheFileName)
{
    Importing i;
    twoHouses(i.state);
    // Fixes the clock, so the date offered by the dialog and stored in the revision can be
    // compared with a constant.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 9, 30));
    ShellPlans::importPlanPdf(i.state, QStringLiteral("PRJ_A-101-Grundriss-EG.pdf"),
                              QStringLiteral("/plaene/PRJ_A-101-Grundriss-EG.pdf"), i.done());
    QDialog* d = i.dialog("plan.import.dialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Plan importieren");
    EXPECT_NE(d->windowModality(), Qt::NonModal);
    EXPECT_EQ(part<QLabel>(d, "plan.import.file")->text(), "PRJ_A-101-Grundriss-EG.pdf");
    // The underscore of the file name has become a hyphen in the number. What follows the number
    // forms the title, and the revision starts at "A".
    EXPECT_EQ(text(d, "plan.import.number"), "PRJ-A-101");
    EXPECT_EQ(text(d, "plan.import.revision"), "A");
    EXPECT_EQ(text(d, "plan.import.title"), "Grundriss EG");
    EXPECT_EQ(text(d, "plan.import.date"), "05.03.2026");
    EXPECT_EQ(shown(d, "plan.import.discipline"), "Architektur");
    EXPECT_EQ(part<QComboBox>(d, "plan.import.discipline")->count(), 11);
    EXPECT_EQ(shown(d, "plan.import.building"), "Haus A");
    // EG of the file name, not the first level.
    EXPECT_EQ(shown(d, "plan.import.level"), "EG");
    EXPECT_EQ(noteShown(d), "");
    EXPECT_TRUE(part<QLabel>(d, "plan.import.hint")->text().startsWith("ZARNOVA prüft über die Plan-Nr."));

    press(d, "plan.import.confirm");
    ASSERT_TRUE(i.finished());
    const ProjectPlan* plan = i.plan(QStringLiteral("PRJ-A-101"));
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(plan->planId.startsWith(rheinblick + "-"));
    EXPECT_EQ(plan->title, "Grundriss EG");
    EXPECT_EQ(plan->discipline, "Architektur");
    EXPECT_EQ(plan->planType, "Grundriss");
    EXPECT_EQ(plan->planStatus, "In Bearbeitung");
    EXPECT_EQ(place(*plan), "Haus A|EG|b-a|l-eg");
    EXPECT_EQ(plan->sortOrder, 1);
    ASSERT_EQ(plan->revisions.size(), 1);
    const PlanRevision& r = plan->revisions.first();
    // The first revision of a new plan takes its id from the plan id and the label. Later
    // revisions get another form, as the next tests show.
    EXPECT_EQ(r.id, plan->planId + "-A");
    EXPECT_EQ(r.revision, "A");
    // A single imported PDF gets the status "Aktuell". The folder import differs: there the
    // revision keeps the status of the candidate.
    EXPECT_EQ(r.status, "Aktuell");
    EXPECT_TRUE(r.isCurrent);
    EXPECT_EQ(r.date, "05.03.2026");
    EXPECT_EQ(r.localPath, "/plaene/PRJ_A-101-Grundriss-EG.pdf");
    EXPECT_EQ(r.fileName, "PRJ_A-101-Grundriss-EG.pdf");
    EXPECT_EQ(i.snackTexts(), (QStringList{"PRJ-A-101 wurde in P-2026-001 importiert."}));
    // The file is read right after done, so the save must have been written by the time the
    // callback runs.
    EXPECT_TRUE(i.storedWorkspace().contains(plan->planId + "-A"));
}

TEST(ShellPlanImport, TheDialogStartsFromTheFileName)
{
    // "Schnitt Revision.pdf" shows the case without a recognisable number: the name without its
    // ending serves as the number. "Index C" in a name sets the revision, and the last two rows
    // must yield a discipline other than Architektur.
    const struct Case {
        const char* file;
        const char* number;
        const char* revision;
        const char* discipline;
    } cases[] = {
        {"PRJ_A-101-Grundriss-EG.pdf", "PRJ-A-101", "A", "Architektur"},
        // "ind" inside "Windfang": the parser's "0" stays.
        {"PRJ_A-102-Windfang-EG.pdf", "PRJ-A-102", "0", "Architektur"},
        {"Schnitt Revision.pdf", "Schnitt Revision", "0", "Architektur"},
        {"A 101 Grundriss Erdgeschoss Index C.pdf", "A 101", "C", "Architektur"},
        {"PLAN-E-12-W-C-Anlage_X.pdf", "E-12", "A", "Elektro"},
        {"PRJ-SA-PLAN-C-GR-E0-AP.pdf", "PRJ-SA-PLAN-C-GR-E0-AP", "A", "Sanitär"},
    };
    Importing i;
    for (const Case& c : cases) {
        ShellPlans::importPlanPdf(i.state, QString::fromUtf8(c.file), QStringLiteral("/p/") + QString::fromUtf8(c.file),
                                  i.done());
        QDialog* d = i.dialog("plan.import.dialog");
        ASSERT_NE(d, nullptr) << c.file;
        EXPECT_EQ(text(d, "plan.import.number"), QString::fromUtf8(c.number)) << c.file;
        EXPECT_EQ(text(d, "plan.import.revision"), QString::fromUtf8(c.revision)) << c.file;
        EXPECT_EQ(shown(d, "plan.import.discipline"), QString::fromUtf8(c.discipline)) << c.file;
        // The target is worked out before the click, since the callback may already have run by
        // the time press() returns.
        const int calls = i.doneCalls + 1;
        press(d, "plan.import.cancel");
        ASSERT_TRUE(i.finished(calls)) << c.file;
        QApplication::processEvents();
    }
    // Cancelled dialogs must leave neither a message nor a plan, however many were opened.
    EXPECT_TRUE(i.snackTexts().isEmpty());
    EXPECT_EQ(i.state.plans.size(), WorkspaceModels::samplePlans().size());
}

TEST(ShellPlanImport, ASecondFileOfTheNumberIsARevisionOnlyWhenNewAndConfirmed)
{
    Importing i;
    twoHouses(i.state);
    const QString file = QStringLiteral("PRJ_A-101-Grundriss-EG.pdf");
    ShellPlans::importPlanPdf(i.state, file, QStringLiteral("/plaene/") + file, i.done());
    press(i.dialog("plan.import.dialog"), "plan.import.confirm");
    ASSERT_TRUE(i.finished(1));
    // Remembers the plan by id, because the later steps change its title and place and the lookup
    // should not depend on them.
    const QString planId = i.plan(QStringLiteral("PRJ-A-101"))->planId;
    const QList<ProjectPlan> before = i.state.plans;

    // The same revision, also typed in another case and with blanks: reported, nothing changes.
    for (const auto& [number, revision] : {std::pair("PRJ-A-101", "A"), std::pair("  prj-a-101 ", " a")}) {
        // The file now comes from another folder. Whether a revision is already there is decided
        // by number and label, not by the path.
        ShellPlans::importPlanPdf(i.state, file, QStringLiteral("/neu/") + file, i.done());
        QDialog* d = i.dialog("plan.import.dialog");
        type(d, "plan.import.number", QString::fromUtf8(number));
        type(d, "plan.import.revision", QString::fromUtf8(revision));
        const int calls = i.doneCalls + 1;
        press(d, "plan.import.confirm");
        ASSERT_TRUE(i.finished(calls));
        QApplication::processEvents();
    }
    // The message repeats what was typed, trimmed but in its own spelling, hence "a" and
    // "prj-a-101" the second time. mid(1) leaves out the message of the first import.
    EXPECT_EQ(i.snackTexts().mid(1), (QStringList{"Revision A ist bei Plan PRJ-A-101 bereits vorhanden.",
                                                  "Revision a ist bei Plan prj-a-101 bereits vorhanden."}));
    EXPECT_EQ(i.state.plans.size(), before.size());
    EXPECT_EQ(i.plan(QStringLiteral("PRJ-A-101"))->revisions.size(), 1);

    // Revision B, asked and cancelled: no change.
    const QString second = QStringLiteral("PRJ_A-101-Grundriss-EG_Rev_B.pdf");
    ShellPlans::importPlanPdf(i.state, second, QStringLiteral("/neu/") + second, i.done());
    // The number is known and the label is new, so confirming doesn't import yet but opens a
    // second dialog that asks first.
    press(i.dialog("plan.import.dialog"), "plan.import.confirm");
    QDialog* ask = i.dialog("plan.import.newRevision.dialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), "Neue Revision erkannt");
    EXPECT_EQ(part<QLabel>(ask, "plan.import.newRevision.text")->text(),
              "PRJ-A-101 ist im Projekt bereits vorhanden.\n\nSoll PRJ_A-101-Grundriss-EG_Rev_B.pdf als Revision B "
              "angelegt und zur aktuellen Revision gemacht werden?");
    press(ask, "plan.import.newRevision.cancel");
    // The fourth call: one import, two duplicates and this cancelled question. Cancelling the
    // question ends the whole import, so done must run here too.
    ASSERT_TRUE(i.finished(4));
    EXPECT_EQ(i.plan(QStringLiteral("PRJ-A-101"))->revisions.size(), 1);

    // Confirmed, with other texts and place: B current, A archived.
    ShellPlans::importPlanPdf(i.state, second, QStringLiteral("/neu/") + second, i.done());
    QDialog* d = i.dialog("plan.import.dialog");
    EXPECT_EQ(text(d, "plan.import.revision"), "B");
    type(d, "plan.import.title", QStringLiteral("Grundriss EG neu"));
    choose(d, "plan.import.discipline", QStringLiteral("Tragwerk"));
    // Changing the building also renews the level list, and "1.OG", the only level of "Haus B", is
    // taken without being chosen.
    choose(d, "plan.import.building", QStringLiteral("Haus B"));
    type(d, "plan.import.date", QStringLiteral(" 01.02.2027 "));
    press(d, "plan.import.confirm");
    press(i.dialog("plan.import.newRevision.dialog"), "plan.import.newRevision.create");
    ASSERT_TRUE(i.finished(5));
    // The plan was not replaced: it keeps its id and number and takes over title, discipline and
    // place from the dialog along with the new revision.
    const ProjectPlan* plan = ShellPlans::findPlan(i.state, rheinblick, planId);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->number, "PRJ-A-101");
    EXPECT_EQ(plan->title, "Grundriss EG neu");
    EXPECT_EQ(plan->discipline, "Tragwerk");
    EXPECT_EQ(place(*plan), "Haus B|1.OG|b-b|l-1og");
    EXPECT_EQ(labels(*plan), (QStringList{"B|Aktuell|current", "A|Archiv"}));
    EXPECT_TRUE(plan->revisions.first().id.startsWith(planId + "-"));
    // A further revision does not use the plain "-B" ending. It only has to begin with the plan
    // id, so nothing should rebuild an id from plan and label.
    EXPECT_NE(plan->revisions.first().id, planId + "-B");
    EXPECT_EQ(plan->revisions.first().date, "01.02.2027");
    EXPECT_EQ(plan->revisions.first().localPath, "/neu/" + second);
    EXPECT_EQ(i.snackTexts().last(), "PRJ-A-101 · Revision B wurde angelegt.");
    EXPECT_EQ(i.state.plans.size(), before.size());
}

TEST(ShellPlanImport, GeschossAnlegenMakesTheFirstHouseAndLevelThatStayAfterCancel)
{
    Importing i;
    // The sample project has no buildings yet, so the dialog opens with nothing to choose for
    // building and level and shows a note instead.
    ShellPlans::importPlanPdf(i.state, QStringLiteral("PRJ_A-101-Grundriss-EG.pdf"), QStringLiteral("/p/a.pdf"),
                              i.done());
    QDialog* d = i.dialog("plan.import.dialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(part<QComboBox>(d, "plan.import.building")->currentIndex(), -1);
    EXPECT_EQ(part<QComboBox>(d, "plan.import.level")->count(), 0);
    EXPECT_EQ(noteShown(d), "Das Projekt hat noch kein Haus und kein Geschoss.");

    press(d, "plan.import.addLevel");
    QDialog* level = i.dialog("plan.import.newLevel.dialog");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->windowTitle(), "Haus und Geschoss anlegen");
    EXPECT_EQ(part<QLabel>(level, "plan.import.newLevel.text")->text(),
              "Das Projekt hat noch kein Haus. Es wird „Gebäude“ angelegt, umbenennen geht später unter Struktur.");
    auto* name = part<QLineEdit>(level, "plan.import.newLevel.name");
    // The name is filled in from the level found in the file name, here EG. The test then replaces
    // it, to show that what is typed decides.
    EXPECT_EQ(name->text(), "EG");
    EXPECT_EQ(name->placeholderText(), "z. B. EG, 1.OG, DG");
    type(level, "plan.import.newLevel.name", QStringLiteral(" 1.OG "));
    press(level, "plan.import.newLevel.create");
    QApplication::processEvents();

    ASSERT_EQ(i.structure().buildings.size(), 1);
    // Refers into the live structure. It stays usable to the end of the test because the cancelled
    // import doesn't change the building list.
    const BuildingInfo& building = i.structure().buildings.first();
    EXPECT_TRUE(building.id.startsWith("building-"));
    EXPECT_EQ(building.code, "Gebäude");
    EXPECT_EQ(building.name, "Gebäude");
    ASSERT_EQ(building.levels.size(), 1);
    EXPECT_TRUE(building.levels.first().id.startsWith("level-"));
    EXPECT_EQ(building.levels.first().code, "1.OG");
    EXPECT_EQ(building.levels.first().name, "1.OG");
    // The import dialog underneath must notice the new entries, select them and drop the note, so
    // the user can go on at once.
    EXPECT_EQ(shown(d, "plan.import.building"), "Gebäude");
    EXPECT_EQ(shown(d, "plan.import.level"), "1.OG");
    EXPECT_EQ(noteShown(d), "");

    press(d, "plan.import.cancel");
    ASSERT_TRUE(i.finished());
    // Creating a level is an action of its own: cancelling the import afterwards takes back
    // neither the building nor the level.
    EXPECT_EQ(i.structure().buildings.size(), 1);
    EXPECT_EQ(i.state.plans.size(), WorkspaceModels::samplePlans().size());
    // Saved at once, without waiting for an import.
    ASSERT_TRUE(settle([&] { return i.storedWorkspace().contains(building.levels.first().id); }));
    EXPECT_TRUE(i.snackTexts().isEmpty());
}

TEST(ShellPlanImport, AHouseWithoutLevelsGetsItsLevelFromTheDialog)
{
    Importing i;
    twoHouses(i.state);
    // Adds a third house without levels behind the two usual ones. It has to be chosen by hand, as
    // the dialog starts on the first house.
    i.structure().buildings.append(BuildingInfo(QStringLiteral("b-c"), QStringLiteral("C"), QStringLiteral("Haus C")));
    ShellPlans::importPlanPdf(i.state, QStringLiteral("A-17 Grundriss DG.pdf"), QStringLiteral("/p/a.pdf"), i.done());
    QDialog* d = i.dialog("plan.import.dialog");
    choose(d, "plan.import.building", QStringLiteral("Haus C"));
    EXPECT_EQ(part<QComboBox>(d, "plan.import.level")->count(), 0);
    EXPECT_EQ(noteShown(d), "Für dieses Haus gibt es noch kein Geschoss.");
    press(d, "plan.import.confirm");
    // Names just the missing field, as the others were filled from the file name and the chosen
    // house.
    EXPECT_EQ(errorLine(d), "Bitte noch ausfüllen: Geschoss.");

    press(d, "plan.import.addLevel");
    QDialog* level = i.dialog("plan.import.newLevel.dialog");
    ASSERT_NE(level, nullptr);
    // With a house already chosen, only a level has to be made. The title is shorter for that
    // reason, and the explanation about the first house is absent.
    EXPECT_EQ(level->windowTitle(), "Geschoss anlegen");
    EXPECT_EQ(level->findChild<QLabel*>("plan.import.newLevel.text"), nullptr);
    // An empty entry creates nothing.
    type(level, "plan.import.newLevel.name", QStringLiteral("  "));
    press(level, "plan.import.newLevel.create");
    QApplication::processEvents();
    EXPECT_TRUE(i.structure().buildings.last().levels.isEmpty());

    // The blank entry closed the dialog without a result, so it has to be opened again for the
    // second attempt.
    press(d, "plan.import.addLevel");
    level = i.dialog("plan.import.newLevel.dialog");
    type(level, "plan.import.newLevel.name", QStringLiteral("DG"));
    press(level, "plan.import.newLevel.create");
    QApplication::processEvents();
    EXPECT_EQ(i.structure().buildings.size(), 3);
    ASSERT_EQ(i.structure().buildings.last().levels.size(), 1);
    EXPECT_EQ(shown(d, "plan.import.level"), "DG");
    // The error disappears as soon as the new level is selected, before the next attempt to
    // confirm.
    EXPECT_EQ(errorLine(d), "");
    press(d, "plan.import.confirm");
    ASSERT_TRUE(i.finished());
    const ProjectPlan* plan = i.plan(QStringLiteral("A-17"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->building, "Haus C");
    EXPECT_EQ(plan->floor, "DG");
}

TEST(ShellPlanImport, TheFileLevelChoosesTheLevelOfTheHouse)
{
    // The file's level is compared with codes and names, and EG and Erdgeschoss are treated alike:
    // "Ebene 0" is found through its code, "Erdgeschoss" through its name. Dachgeschoss matches
    // nothing, so the first level "UG" is offered.
    const struct Case {
        const char* file;
        QList<LevelInfo> levels;
        const char* expected;
    } cases[] = {
        {"A 101 Grundriss Erdgeschoss.pdf",
         {LevelInfo("l1", "U1", "Keller"), LevelInfo("l2", "EG", "Ebene 0")},
         "Ebene 0"},
        {"A 101 Grundriss EG.pdf", {LevelInfo("l1", "U1", "UG"), LevelInfo("l2", "E0", "Erdgeschoss")}, "Erdgeschoss"},
        // No level in the name counts as EG.
        {"A 101 Schnitt.pdf", {LevelInfo("l1", "U1", "UG"), LevelInfo("l2", "EG", "EG")}, "EG"},
        {"A 101 Grundriss Dachgeschoss.pdf", {LevelInfo("l1", "U1", "UG"), LevelInfo("l2", "EG", "EG")}, "UG"},
    };
    for (const Case& c : cases) {
        // Each round builds a whole new fixture, so neither the structure nor the dialogs of one
        // case reach the next.
        Importing i;
        i.structure().buildings = {BuildingInfo("b1", "A", "Haus A", c.levels),
                                   BuildingInfo("b2", "B", "Haus B", {LevelInfo("l9", "EG", "Erdgeschoss B")})};
        ShellPlans::importPlanPdf(i.state, QString::fromUtf8(c.file), QStringLiteral("/p/x.pdf"), i.done());
        QDialog* d = i.dialog("plan.import.dialog");
        EXPECT_EQ(shown(d, "plan.import.level"), QString::fromUtf8(c.expected)) << c.file;
        // Another house matches again in its own levels.
        choose(d, "plan.import.building", QStringLiteral("Haus B"));
        // Checked for each file, since a change of house must not leave a level of the previous
        // house selected.
        EXPECT_EQ(shown(d, "plan.import.level"), "Erdgeschoss B") << c.file;
        press(d, "plan.import.cancel");
        ASSERT_TRUE(i.finished()) << c.file;
    }
}

TEST(ShellPlanImport, ImportierenNamesWhatIsMissing)
{
    Importing i;
    twoHouses(i.state);
    ShellPlans::importPlanPdf(i.state, QStringLiteral("PRJ_A-101-Grundriss-EG.pdf"), QStringLiteral("/p/a.pdf"),
                              i.done());
    QDialog* d = i.dialog("plan.import.dialog");
    type(d, "plan.import.number", QStringLiteral("  "));
    type(d, "plan.import.title", QString());
    press(d, "plan.import.confirm");
    // A number made of blanks is missing just like an empty title. The names follow the order of
    // the form, and the revision is not listed because it still has its default.
    EXPECT_EQ(errorLine(d), "Bitte noch ausfüllen: Plan-Nr., Bezeichnung.");
    EXPECT_TRUE(d->isVisible());
    type(d, "plan.import.revision", QString());
    press(d, "plan.import.confirm");
    EXPECT_EQ(errorLine(d), "Bitte noch ausfüllen: Plan-Nr., Bezeichnung, Revision.");
    // What was typed stays; the error goes once it is complete.
    type(d, "plan.import.number", QStringLiteral("N-1"));
    type(d, "plan.import.title", QStringLiteral("Neu"));
    type(d, "plan.import.revision", QStringLiteral("0"));
    press(d, "plan.import.confirm");
    ASSERT_TRUE(i.finished());
    ASSERT_NE(i.plan(QStringLiteral("N-1")), nullptr);
    // "0" is a valid label and must not be taken for an empty entry.
    EXPECT_EQ(i.plan(QStringLiteral("N-1"))->revisions.first().revision, "0");

    // Without any building all five are missing.
    Importing bare;
    // The second fixture lives inside the first. It is destroyed first and puts back the first
    // one's file dialogs, so the two restore in the right order.
    ShellPlans::importPlanPdf(bare.state, QStringLiteral("x.pdf"), QStringLiteral("/p/x.pdf"), bare.done());
    d = bare.dialog("plan.import.dialog");
    type(d, "plan.import.number", QString());
    type(d, "plan.import.title", QString());
    type(d, "plan.import.revision", QString());
    press(d, "plan.import.confirm");
    EXPECT_EQ(errorLine(d), "Bitte noch ausfüllen: Plan-Nr., Bezeichnung, Revision, Gebäude / Objekt, Geschoss.");
}

TEST(ShellPlanImport, ThreePickedFilesAreImportedOneAfterTheOther)
{
    Importing i;
    twoHouses(i.state);
    // Four entries but only three files: the empty path must be passed over without opening a
    // dialog or ending the series.
    i.dialogs->files = QStringList{"/p/N-10 Grundriss.pdf", "", "/p/N-20 Schnitt.pdf", "/p/N-30 Ansicht.pdf"};
    ShellPlans::showPlanUploadDialog(i.state, i.done());
    ASSERT_EQ(i.dialogs->requests.size(), 1);
    EXPECT_EQ(i.dialogs->requests.first().title, "Dateien auswählen");
    EXPECT_EQ(i.dialogs->requests.first().allowedExtensions, QStringList{"pdf"});

    QStringList seen;
    for (int step = 0; step < 3; ++step) {
        // The next dialog appears only after the previous one has been answered, so it has to be
        // waited for and not simply looked up.
        ASSERT_TRUE(settle([&] { return i.dialog("plan.import.dialog") != nullptr; })) << step;
        QDialog* d = i.dialog("plan.import.dialog");
        // Counts hidden dialogs as well, which shows that the previous one has really been deleted
        // and not just closed.
        EXPECT_EQ(i.window.findChildren<QDialog*>("plan.import.dialog").size(), 1) << step;
        seen << part<QLabel>(d, "plan.import.file")->text();
        // The second file is cancelled. That skips this one file and must not stop the third from
        // being offered.
        press(d, step == 1 ? "plan.import.cancel" : "plan.import.confirm");
        QApplication::processEvents();
    }
    // The callback runs once for the whole series, not once per file.
    ASSERT_TRUE(i.finished());
    EXPECT_EQ(seen, (QStringList{"N-10 Grundriss.pdf", "N-20 Schnitt.pdf", "N-30 Ansicht.pdf"}));
    EXPECT_NE(i.plan(QStringLiteral("N-10")), nullptr);
    EXPECT_EQ(i.plan(QStringLiteral("N-20")), nullptr);
    EXPECT_NE(i.plan(QStringLiteral("N-30")), nullptr);
    EXPECT_EQ(i.snackTexts(),
              (QStringList{"N-10 wurde in P-2026-001 importiert.", "N-30 wurde in P-2026-001 importiert."}));

    // Nothing picked: nothing opens.
    i.dialogs->files.reset();
    ShellPlans::showPlanUploadDialog(i.state, i.done());
    // The count has already risen when the call returns: with nothing picked there is nothing to
    // wait for.
    EXPECT_EQ(i.doneCalls, 2);
    EXPECT_EQ(i.dialog("plan.import.dialog"), nullptr);
}

// ---- a folder

TEST(ShellPlanImport, AFolderWithThreeRevisionsBecomesOnePlan)
{
    Importing i;
    twoHouses(i.state);
    QTemporaryDir dir;
    // The revisions lie in different folders and one has an ending in capitals, yet three PDFs
    // must be found. The text file is not a plan and is left out.
    const QString root =
        folderWith(dir, {"Architekt/PRJ_A-101-Grundriss-EG_Rev_A.pdf", "Architekt/PRJ_A-101-Grundriss-EG_Rev_C.pdf",
                         "Architekt/alt/PRJ_A-101-Grundriss-EG_Rev_B.PDF", "notiz.txt"});
    bool structureOffered = false;
    // Registered before the import starts, since the folder dialog will block. It also notes that
    // the structure option is ticked by default.
    whenImportDialogShows([&](PlanImportDialog& dialog) {
        structureOffered = dialog.findChild<QCheckBox*>("planImport.structure")->isChecked();
        confirmImport(dialog);
    });
    ShellPlans::importPlanFolder(i.state, root, i.done());
    // The message is there as soon as the call returns, while the folder is still being read.
    ASSERT_FALSE(i.snacks.isEmpty());
    EXPECT_EQ(i.snacks.first().at(0).toString(), "Planordner wird gelesen …");
    EXPECT_EQ(i.snacks.first().at(1).toInt(), 30000);
    ASSERT_TRUE(i.finished());
    EXPECT_TRUE(structureOffered);
    // Once the reading is done, the message is withdrawn exactly once and by its own text, not by
    // clearing whatever happens to be shown.
    ASSERT_EQ(i.hidden.size(), 1);
    EXPECT_EQ(i.hidden.first().at(0).toString(), "Planordner wird gelesen …");

    const ProjectPlan* plan = i.plan(QStringLiteral("PRJ-A-101"));
    ASSERT_NE(plan, nullptr);
    // Sorted by label: B lies in a subfolder and still ends up between C and A. The status stays
    // "In Bearbeitung" even for the current revision, as it is taken from the candidates.
    EXPECT_EQ(labels(*plan), (QStringList{"C|In Bearbeitung|current", "B|In Bearbeitung", "A|In Bearbeitung"}));
    // No house in the names and two in the project: a new one for the whole site.
    EXPECT_EQ(plan->building, "Gesamtanlage");
    EXPECT_EQ(plan->floor, "EG");
    EXPECT_EQ(i.structure().buildings.size(), 3);
    EXPECT_EQ(plan->revisions.first().localPath, QDir(root).filePath("Architekt/PRJ_A-101-Grundriss-EG_Rev_C.pdf"));
    EXPECT_EQ(i.snackTexts().last(), "1 Pläne und 0 neue Revisionen importiert.");
    // The log line contains a duration that changes from run to run, so it is matched by pattern.
    // The folder path is escaped because it may hold characters with a meaning in a pattern.
    const QString log = logText();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Planimport: 3 PDFs in \\d+ ms gelesen \\(") +
                                   QRegularExpression::escape(root) + QStringLiteral("\\)"))
                    .match(log)
                    .hasMatch())
        << log.toStdString();
    EXPECT_TRUE(log.contains("Planimport: 1 neue Pläne, 0 neue Revisionen"));
    EXPECT_TRUE(i.storedWorkspace().contains("PRJ_A-101-Grundriss-EG_Rev_C.pdf"));

    // Again: all three are there already, nothing is chosen, the dialog is cancelled.
    whenImportDialogShows([](PlanImportDialog& dialog) {
        // Files whose revision already exists are not ticked from the start, and without a chosen
        // file the import can't be confirmed.
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("planImport.confirm"))->isEnabled());
        dialog.findChild<QPushButton*>(QStringLiteral("planImport.cancel"))->click();
    });
    // The second run may add just one message, the one about reading. Cancelling the dialog brings
    // no summary.
    const int snacksBefore = int(i.snacks.size());
    ShellPlans::importPlanFolder(i.state, root, i.done());
    ASSERT_TRUE(i.finished(2));
    EXPECT_EQ(i.snacks.size(), snacksBefore + 1);
    EXPECT_EQ(i.plan(QStringLiteral("PRJ-A-101"))->revisions.size(), 3);
}

TEST(ShellPlanImport, FolderImportEndsWithAMessageWhenThereIsNothingToRead)
{
    Importing i;
    QTemporaryDir dir;
    // The folder exists and even has a subfolder with a file, but no PDF. This is the ordinary
    // empty case, in contrast to the missing folder below.
    folderWith(dir, {"leer/notiz.txt"});
    ShellPlans::importPlanFolder(i.state, dir.path(), i.done());
    ASSERT_TRUE(i.finished(1));
    EXPECT_EQ(i.snackTexts(),
              (QStringList{"Planordner wird gelesen …", "In diesem Ordner wurden keine PDF-Pläne gefunden."}));
    // An empty result is logged as well, with a count of 0, so the log shows that the folder was
    // read.
    EXPECT_TRUE(logText().contains(QStringLiteral("Planimport: 0 PDFs in ")));

    // This path was never created. The reading fails, and the message must name the folder and the
    // reason; done still runs.
    const QString missing = dir.filePath(QStringLiteral("fehlt"));
    ShellPlans::importPlanFolder(i.state, missing, i.done());
    ASSERT_TRUE(i.finished(2));
    EXPECT_EQ(i.snackTexts().last(), "Ordner konnte nicht gelesen werden: Der Ordner „" + missing +
                                         "“ ist nicht vorhanden oder nicht lesbar.");
    // Both runs withdrew their waiting message, the failed one included; otherwise it would stay
    // on screen beside the error.
    EXPECT_EQ(i.hidden.size(), 2);

    // The folder dialog cancelled: nothing at all.
    const qsizetype snacks = i.snacks.size();
    // Without a path the shell asks for a folder itself. No answer is set, so this counts as
    // cancelled: done runs at once and not even the waiting message appears.
    ShellPlans::importPlanFolder(i.state, std::nullopt, i.done());
    EXPECT_EQ(i.doneCalls, 3);
    EXPECT_EQ(i.snacks.size(), snacks);
    EXPECT_EQ(i.dialogs->requests.last().title, "Planordner wählen (mit Unterordnern)");
    EXPECT_EQ(i.state.plans.size(), WorkspaceModels::samplePlans().size());
}

TEST(ShellPlanImport, AProjectSwitchDuringTheScanStillImportsIntoTheFirstProject)
{
    Importing i;
    QTemporaryDir dir;
    // A-B-201 has A in the first project: B is its new revision there, also when the user has
    // switched to the other project meanwhile.
    i.dialogs->folder = folderWith(dir, {"A-B-201_Rev_B.pdf", "PRJ_A-300-Ansicht_Rev_A.pdf"});
    std::vector<PlanImportAction> actions;
    // Copies the action of each candidate while the dialog is open, because the dialog and its
    // state may be gone after the confirmation.
    whenImportDialogShows([&](PlanImportDialog& dialog) {
        for (const PlanImportCandidate& c : dialog.state().all())
            actions.push_back(c.action);
        dialog.findChild<QCheckBox*>("planImport.structure")->setChecked(false);
        confirmImport(dialog);
    });
    ShellPlans::importPlanFolder(i.state, std::nullopt, i.done());
    // The call has returned and the reading is still going on, so the switch falls before the
    // dialog appears. The project must have been fixed when the import started.
    i.state.activeProjectId = QStringLiteral("project-demo");
    ASSERT_TRUE(i.finished());
    // A-B-201 is rated as a new revision and PRJ-A-300 as a new plan, so the comparison too was
    // made with the first project's plans.
    EXPECT_EQ(actions, (std::vector{PlanImportAction::newRevision, PlanImportAction::newPlan}));
    EXPECT_NE(i.plan(QStringLiteral("PRJ-A-300")), nullptr);
    EXPECT_EQ(i.plan(QStringLiteral("PRJ-A-300"), QStringLiteral("project-demo")), nullptr);
    // The known plan gained B on top, with the status of the file. Together with the new plan this
    // gives the "1 Pläne und 1 neue Revisionen" of the message.
    EXPECT_EQ(labels(*i.plan(QStringLiteral("A-B-201"))).first(), "B|In Bearbeitung|current");
    EXPECT_EQ(i.snackTexts().last(), "1 Pläne und 1 neue Revisionen importiert.");
    // Without the structure flag no building was made for the project without one.
    EXPECT_TRUE(i.structure().buildings.isEmpty());
}

// A file and a folder imported while the database refuses the save: only the failure is told.
TEST(ShellPlanImport, ASaveTheDatabaseRefusesShowsOnlyTheFailure)
{
    Importing i;
    twoHouses(i.state);
    ZarnConnection& db = ZarnDatabase::instance().database();
    // The trigger makes each insert into this table fail with a text the test can recognise, so
    // the save breaks in the database while the connection itself keeps working.
    db.execute(QStringLiteral("CREATE TRIGGER locked BEFORE INSERT ON workspace_snapshots "
                              "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    ShellPlans::importPlanPdf(i.state, QStringLiteral("PRJ_A-101-Grundriss-EG.pdf"),
                              QStringLiteral("/plaene/PRJ_A-101-Grundriss-EG.pdf"), i.done());
    QDialog* d = i.dialog("plan.import.dialog");
    ASSERT_NE(d, nullptr);
    press(d, "plan.import.confirm");
    ASSERT_TRUE(i.finished());
    // The size is asserted first, as the text is read afterwards. A single message means that the
    // success message was dropped and not just followed by the error.
    ASSERT_EQ(i.snackTexts().size(), 1) << i.snackTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(i.snackTexts().first().startsWith(QStringLiteral("Speichern in der Datenbank fehlgeschlagen: ")))
        << i.snackTexts().first().toStdString();
    EXPECT_TRUE(i.snackTexts().first().contains(QStringLiteral("database is locked")));

    QTemporaryDir dir;
    i.dialogs->folder = folderWith(dir, {"PRJ_A-300-Ansicht_Rev_A.pdf"});
    // The folder import goes through its own dialog and its own summary, so it has to be checked
    // separately for the same rule.
    whenImportDialogShows([&](PlanImportDialog& dialog) { confirmImport(dialog); });
    ShellPlans::importPlanFolder(i.state, std::nullopt, i.done());
    ASSERT_TRUE(i.finished(2));
    // Lifts the block as soon as both imports have finished, before the results are checked.
    db.execute(QStringLiteral("DROP TRIGGER locked"));
    // The refused save does not undo the import in memory: the plan is in the state although the
    // database did not take it.
    EXPECT_NE(i.plan(QStringLiteral("PRJ-A-300")), nullptr);
    // Leaves out the first message, which belongs to the single PDF, so what follows concerns the
    // folder import only.
    const QStringList after = i.snackTexts().mid(1);
    // The word occurs in the success messages, so none of them may have been shown at any point of
    // the folder import.
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const QString& t) { return t.contains("importiert"); }))
        << after.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(after.last().startsWith(QStringLiteral("Speichern in der Datenbank fehlgeschlagen: ")))
        << after.join(QStringLiteral(" | ")).toStdString();
}

TEST(ShellPlanImport, TheWaitingMessageIsHiddenOnlyWhileItShows)
{
    freshStart();
    // Uses the real main window, because here it matters how the visible bar reacts and not just
    // which signals the state sends.
    ShellMainWindow w;
    ASSERT_TRUE(w.loaded());
    auto* bar = w.find<ZarnSnackBar>(QStringLiteral("shell.snack"));
    ASSERT_NE(bar, nullptr);
    w.state().showSnack(QStringLiteral("Planordner wird gelesen …"), 30000);
    EXPECT_TRUE(bar->isVisible());
    // The text serves as the key: the bar disappears because it shows exactly this message.
    w.state().hideSnack(QStringLiteral("Planordner wird gelesen …"));
    EXPECT_FALSE(bar->isVisible());

    // A newer message has taken the place of the first. Hiding the earlier text then has no
    // effect, so the end of a folder scan can't wipe away something the user has yet to read.
    w.state().showSnack(QStringLiteral("Etwas anderes"));
    w.state().hideSnack(QStringLiteral("Planordner wird gelesen …"));
    EXPECT_TRUE(bar->isVisible());
}
