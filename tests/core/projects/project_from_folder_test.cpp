/*
 * Follows a project folder on its way to a finished project, in two stages. First the proposal
 * reads the folder and suggests number, name, location and country; then a run takes a request and
 * creates the project, its plans and its models while keeping a log. The run tests share a fixture
 * with a database, an error log and a host that holds just the workspace document. Results arrive
 * through callbacks and signals, so the helpers wait for them before a check reads anything.
 * Outcomes are then compared in the run's log, the document, the BIM repository and the error log.
 */
#include "core/projects/project_from_folder.h"

#include "core/data/bim/bim_repository.h"
#include "core/diagnostics/error_log.h"
#include "core/workspace/zarn_workspace.h"
#include "support/database_fixture.h"
#include "support/file_tree.h"
#include "support/ifc_fixture.h"
#include "support/project_folder_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The date is the same for each model, so it cannot influence a result; tests vary path,
// discipline and size. No file needs to exist at the path.
FolderModel folderModel(const QString& path, const QString& discipline = QStringLiteral("Architektur"),
                        qint64 size = 10)
{
    FolderModel m;
    m.path = path;
    m.discipline = discipline;
    m.size = size;
    m.datedByName = true;
    m.date = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    return m;
}

// Turns the callback-based reading into a plain call. The callbacks write into locals, so the
// function has to wait for one of them before it returns. After a failure or timeout it hands back
// an empty reading, and the caller's own checks then fail as well.
ProjectFolderReading readFolder(const QString& root, const ProjectFolderFields& fields = {})
{
    std::optional<ProjectFolderReading> reading;
    std::optional<QString> failure;
    QObject receiver;
    ProjectFolderProposal::read(
        root, fields, &receiver, [&](ProjectFolderReading r) { reading = std::move(r); },
        [&](const QString& message) { failure = message; });
    // Waiting for either outcome lets a failed reading end the wait at once instead of using up
    // the 30 seconds.
    EXPECT_TRUE(ZarnSettle::until([&] { return reading || failure; }, 30000));
    EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    return reading.value_or(ProjectFolderReading{});
}

// The workspace document alone stands in for the window.
class WorkspaceHost : public ProjectFromFolderHost {
public:
    ZarnWorkspace document;
    int todayShown = 0;
    // Optional hook that runs at the last moment before the project is added, so a test can change
    // the workspace while a run is already under way. When unset it is skipped.
    std::function<void()> beforeAdd;

    ZarnWorkspace& workspace() override { return document; }
    void addActiveProject(const ProjectInfo& project) override
    {
        if (beforeAdd)
            beforeAdd();
        // Adding comes first: if it throws, the active project is left as it was.
        document.addProject(project);
        document.setActiveProject(project.id);
    }
    void showToday() override { ++todayShown; }
};

// The id is fixed, so a test that needs a second project in the same workspace must give it
// another id.
ProjectInfo existingProject(const QString& number)
{
    ProjectInfo p;
    p.id = QStringLiteral("project-1");
    p.number = number;
    p.name = QStringLiteral("Bestand");
    return p;
}

class ProjectFromFolderRunTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Opened, so there is a database file to back up.
        ZarnDatabase::instance().database();
        // Runs after the base SetUp and the opening of the database, whose data directory it uses.
        // The text that logText() searches comes from this log.
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
        host = std::make_shared<WorkspaceHost>();
        ShellWorkspace start;
        // One project exists and is active before each run, so the tests can tell that the new
        // project is appended and that the active project changes.
        start.projects = {existingProject(QStringLiteral("P-001"))};
        start.activeProjectId = start.projects.first().id;
        host->document.replace(start);
        root = ZarnTestEnv::freshDir(QStringLiteral("projektordner"));
    }

    // Only the folder content varies. Number, name and country are fixed here rather than taken
    // from the proposal, so the expected log lines follow from these values. Phase and the
    // switches for plans and models keep their defaults; tests override the switches after the
    // call.
    ProjectFromFolderRequest request(const ProjectFolderContent& content)
    {
        ProjectFromFolderRequest r;
        r.number = QStringLiteral("ABC1");
        r.name = QStringLiteral("Haus Lindenweg");
        r.location = QStringLiteral("Vaduz, Liechtenstein");
        r.projectManager = QStringLiteral("Eva Muster");
        r.country = QStringLiteral("LI");
        r.content = content;
        return r;
    }

    // Runs to the end; the progress lines of the models as they were shown.
    QStringList runToEnd(ProjectFromFolderRun& run)
    {
        QStringList progress;
        // Progress lines are replaced in the log as the run advances, so they have to be caught on
        // each change signal. Split at spaces, "IFC-Modelle werden gelesen … 1/2: name" has the
        // counter "1/2:" as field 4, counted from 0.
        QObject::connect(&run, &ProjectFromFolderRun::changed, [&] {
            const QString last = run.log().isEmpty() ? QString() : run.log().last();
            if (last.startsWith(QStringLiteral("IFC-Modelle werden gelesen … ")))
                progress << last.section(QLatin1Char(' '), 4, 4);
        });
        // A fixed elapsed time keeps the closing line stable: 12340 ms always prints as "Fertig in
        // 12.3 s". It is set before the start so that the run cannot finish with the real time.
        run.setElapsedForTests([] { return qint64(12340); });
        run.start();
        EXPECT_TRUE(ZarnSettle::until([&] { return run.done(); }, 60000));
        // Being done does not have to mean that background work has ended, so the helper also
        // waits for idle before the checks read the results.
        ZarnAsync::waitForIdle();
        return progress;
    }

    // Joins the tail into one string so that a test can search it without knowing which entry
    // holds the text.
    QString logText() const { return ErrorLog::current()->tail().join(QLatin1Char('\n')); }

    std::shared_ptr<WorkspaceHost> host;
    QString root;
};

} // namespace

TEST(ProjectFolderProposal, ReadsTheFolderIntoSummaryAndFields)
{
    const QString root = ProjectFolderFixture::write(ZarnTestEnv::freshDir(QStringLiteral("ordner")));
    const ProjectFolderReading reading = readFolder(root);
    // Three models are found but two count as the newest state, so one file is an older version of
    // another.
    EXPECT_EQ(ProjectFolderProposal::summary(reading.content),
              QStringLiteral("3 PDF · 3 IFC-Modelle (neuester Stand: 2) · 1 DWG · 0 DXF · Häuser A"));
    EXPECT_EQ(reading.fields.number, QStringLiteral("ABC1"));
    EXPECT_EQ(reading.fields.name, QStringLiteral("Haus Lindenweg"));
    EXPECT_EQ(reading.fields.location, QStringLiteral("Vaduz, Liechtenstein"));
    EXPECT_EQ(reading.fields.country, QStringLiteral("LI"));

    // What was typed stays; the country follows the place found.
    const ProjectFolderReading typed = readFolder(
        root, {QStringLiteral("P-9"), QStringLiteral("Eigen"), QStringLiteral("Schaan"), QStringLiteral("AT")});
    EXPECT_EQ(typed.fields.number, QStringLiteral("P-9"));
    EXPECT_EQ(typed.fields.name, QStringLiteral("Eigen"));
    EXPECT_EQ(typed.fields.location, QStringLiteral("Schaan"));
    EXPECT_EQ(typed.fields.country, QStringLiteral("LI"));
}

// The scan counts both files without judging their content. The first is not IFC, so the name can
// only come from the second. No place is found, which leaves the location empty, while the country
// is LI although the caller passed none.
TEST(ProjectFolderProposal, WithoutAPlaceTheFirstNameIsCutAndUnreadableModelsAreSkipped)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("ohne-ort"));
    ZarnTestFiles::write(root + QStringLiteral("/ABC1-AR-MODEL-A-GES.ifc"), QByteArrayLiteral("kein IFC"));
    ZarnTestFiles::write(root + QStringLiteral("/ABC1-TW-MODEL-A-GES.ifc"), IfcFixture::house4());
    const ProjectFolderReading reading = readFolder(root);
    EXPECT_EQ(reading.content.models.size(), 2u);
    EXPECT_EQ(reading.fields.name, QStringLiteral("Haus Lindenweg"));
    EXPECT_TRUE(reading.fields.location.isEmpty());
    EXPECT_EQ(reading.fields.country, QStringLiteral("LI"));
}

TEST(ProjectFolderProposal, RefusesABlankOrMissingFolderAndReportsAFailedReading)
{
    EXPECT_EQ(ProjectFolderProposal::folderRefusal(QStringLiteral("  ")), QStringLiteral("Ordner nicht gefunden."));
    EXPECT_EQ(ProjectFolderProposal::folderRefusal(QStringLiteral("/gibt/es/nicht")),
              QStringLiteral("Ordner nicht gefunden."));
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("da"));
    // Surrounding spaces are ignored, so a padded path to an existing folder is accepted and no
    // refusal comes back.
    EXPECT_FALSE(ProjectFolderProposal::folderRefusal(QStringLiteral(" ") + root + QStringLiteral(" ")));

    // Gone between the check and the scan.
    std::optional<QString> failure;
    QObject receiver;
    // A subfolder that does not exist stands for one that vanished. The error must arrive through
    // the failure callback, not as an exception in the caller.
    ProjectFolderProposal::read(
        root + QStringLiteral("/weg"), {}, &receiver, [](ProjectFolderReading) {},
        [&](const QString& message) { failure = message; });
    ASSERT_TRUE(ZarnSettle::until([&] { return failure.has_value(); }));
    // Only the start of the message is compared, because the rest describes the underlying error.
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Ordner konnte nicht gelesen werden: "))) << failure->toStdString();
}

TEST(ProjectFolderProposal, NumberIsTheMostFrequentCodeOfAllModels)
{
    // In the first case ABC1 occurs five times and XYZ twice, and the files under "alt" count too.
    // In the second, AB is more frequent but too short, so the single "abc1" wins in upper case.
    // In the tie both codes occur twice; "a/XYZ-1.ifc" sorts first, so XYZ wins although QRS is
    // listed first.
    const struct {
        QStringList names;
        std::optional<QString> number;
    } cases[] = {
        {{"ABC1-AR-1.ifc", "ABC1-TW-1.ifc", "ABC1-HT-1.ifc", "alt/ABC1-AR-0.ifc", "alt/ABC1-TW-0.ifc", "XYZ-AR-1.ifc",
          "XYZ-TW-1.ifc"},
         QStringLiteral("ABC1")},
        // A two-character code is none; lower case counts as upper case.
        {{"AB-AR.ifc", "AB-TW.ifc", "AB-HT.ifc", "abc1-AR.ifc"}, QStringLiteral("ABC1")},
        {{"1AB-AR.ifc", "Modell.ifc", "AB-X.ifc"}, std::nullopt},
        // A tie goes to the code met first in path order, whatever the listing order.
        {{"b/QRS-1.ifc", "c/QRS-2.ifc", "b/XYZ-2.ifc", "a/XYZ-1.ifc"}, QStringLiteral("XYZ")},
    };
    for (const auto& c : cases) {
        ProjectFolderContent content;
        for (const QString& name : c.names)
            content.models.push_back(folderModel(QStringLiteral("/p/") + name));
        EXPECT_EQ(ProjectFolderProposal::numberFrom(content), c.number) << c.names.join(' ').toStdString();
    }
}

TEST(ProjectFolderProposal, PlaceAndNameFromProjectAndSite)
{
    const struct {
        const char* project;
        const char* site;
        const char* name;
        const char* location;
        const char* country;
    } cases[] = {
        {"Haus Lindenweg", "9490 Vaduz", "Haus Lindenweg", "Vaduz, Liechtenstein", "LI"},
        {"HB Wohnanlage Nord, Bauteil 2", "A-5020 Salzburg", "Wohnanlage Nord", "Salzburg, Österreich", "AT"},
        {"TB Brücke", "8001 Zürich", "Brücke", "Zürich, Schweiz", "CH"},
        {"Büro", "80331 München", "Büro", "München, Deutschland", "DE"},
    };
    for (const auto& c : cases) {
        ProjectFolderFields fields;
        // Starts with AT so that the other rows prove that the country is overwritten by the one
        // belonging to the postal code.
        fields.country = QStringLiteral("AT");
        std::optional<QString> first;
        // True means that the site text held a place. Name, location and country are then filled
        // together, the name without its two-letter prefix and without the part after the comma.
        EXPECT_TRUE(
            ProjectFolderProposal::offer(fields, first, QString::fromUtf8(c.project), QString::fromUtf8(c.site)));
        EXPECT_EQ(fields.name, QString::fromUtf8(c.name));
        EXPECT_EQ(fields.location, QString::fromUtf8(c.location));
        EXPECT_EQ(fields.country, QString::fromUtf8(c.country));
    }
    // No place: nothing filled, the first name remembered for later.
    ProjectFolderFields fields;
    std::optional<QString> first;
    EXPECT_FALSE(
        ProjectFolderProposal::offer(fields, first, QStringLiteral("NB Halle, Los 1"), QStringLiteral("Feld")));
    // The second offer must not replace the remembered name: completing the fields still gives
    // "Halle" from the first offer, not "Andere".
    EXPECT_FALSE(ProjectFolderProposal::offer(fields, first, QStringLiteral("Andere"), QString()));
    EXPECT_TRUE(fields.name.isEmpty());
    ProjectFolderProposal::complete(fields, first, {});
    EXPECT_EQ(fields.name, QStringLiteral("Halle"));
}

TEST(ProjectFolderProposal, TriesArchitectureFirstThenSmallerFilesAtMostSix)
{
    ProjectFolderContent content;
    // The sizes run from 100 down to 93, and the architecture model is the largest at 500. It
    // still comes first; then 93, 94, 95, 96 and 97 fill the remaining five places, so 98, 99 and
    // 100 are left out.
    for (int i = 0; i < 8; ++i)
        content.models.push_back(
            folderModel(QStringLiteral("/p/X%1-TW-MODEL-A.ifc").arg(i), QStringLiteral("Tragwerk"), 100 - i));
    content.models.push_back(folderModel(QStringLiteral("/p/Z-AR-MODEL-A.ifc"), QStringLiteral("Architektur"), 500));
    const std::vector<FolderModel> tried = ProjectFolderProposal::modelsToTry(content);
    ASSERT_EQ(tried.size(), 6u);
    EXPECT_EQ(tried[0].discipline, QStringLiteral("Architektur"));
    EXPECT_EQ(tried[1].size, 93);
    EXPECT_EQ(tried[5].size, 97);
}

TEST(ProjectFromFolderRun, RecordChecksAndSeconds)
{
    ProjectFromFolderRequest request;
    request.number = QStringLiteral(" ABC1 ");
    request.name = QStringLiteral(" Haus ");
    request.country = QStringLiteral("AT");
    request.phase = QStringLiteral("Ausschreibung");
    request.content.root = QStringLiteral("/daten/ABC1");
    // The number for the id and the date are passed in, which makes the whole record predictable.
    // Number and name are trimmed on the way.
    const ProjectInfo record = ProjectFromFolderRun::projectRecord(request, 42, QDate(2026, 3, 7));
    EXPECT_EQ(record.id, QStringLiteral("project-42"));
    EXPECT_EQ(record.number, QStringLiteral("ABC1"));
    EXPECT_EQ(record.name, QStringLiteral("Haus"));
    EXPECT_EQ(record.type, QStringLiteral("Neubau"));
    EXPECT_EQ(record.status, QStringLiteral("Aktiv"));
    EXPECT_EQ(record.phase, QStringLiteral("Ausschreibung"));
    EXPECT_EQ(record.startDate, QStringLiteral("07.03.2026"));
    EXPECT_TRUE(record.endDate.isEmpty());
    EXPECT_EQ(record.description, QStringLiteral("Angelegt aus dem Projektordner /daten/ABC1"));
    EXPECT_EQ(record.colorValue, 0xFF1677D2);
    // Classification, library, exchange format and currency are set as one group by the country,
    // so they are compared together with it.
    EXPECT_EQ(QStringList({record.countryProfile, record.classificationSystem, record.librarySystem,
                           record.exchangeFormat, record.currency}),
              QStringList({"AT", "OENORM_B1801", "LB", "A2063", "EUR"}));

    ZarnWorkspace workspace;
    ShellWorkspace data;
    data.projects = {existingProject(QStringLiteral("P-001"))};
    workspace.replace(data);
    EXPECT_EQ(ProjectFromFolderRun::refusal(workspace, QStringLiteral(" "), QStringLiteral("Name")),
              QStringLiteral("Projektnummer und Projektname sind Pflichtfelder."));
    EXPECT_EQ(ProjectFromFolderRun::refusal(workspace, QStringLiteral("N"), QString()),
              QStringLiteral("Projektnummer und Projektname sind Pflichtfelder."));
    // The duplicate check trims and ignores case, so " p-001 " collides with the existing "P-001".
    EXPECT_EQ(ProjectFromFolderRun::refusal(workspace, QStringLiteral(" p-001 "), QStringLiteral("Name")),
              QStringLiteral("Diese Projektnummer ist bereits vorhanden."));
    EXPECT_FALSE(ProjectFromFolderRun::refusal(workspace, QStringLiteral("P-002"), QStringLiteral("Name")));

    // Tenths are rounded, with halves going up: 49 ms gives 0.0, 950 ms gives 1.0 and 12350 ms
    // gives 12.4. Longer times stay in seconds, so 61999 ms is 62.0.
    const std::pair<qint64, const char*> times[] = {{12340, "12.3"}, {0, "0.0"},      {49, "0.0"},
                                                    {950, "1.0"},    {12350, "12.4"}, {61999, "62.0"}};
    for (const auto& [ms, text] : times)
        EXPECT_EQ(ProjectFromFolderRun::seconds(ms), QLatin1String(text)) << ms;
}

TEST_F(ProjectFromFolderRunTest, MakesProjectPlansAndModelsWithItsLog)
{
    ProjectFolderFixture::write(root);
    const ProjectFolderReading reading = readFolder(root);
    ProjectFromFolderRun run(host, request(reading.content));
    const QStringList progress = runToEnd(run);

    const QString id = run.projectId();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(host->document.activeProjectId(), id);
    const ProjectInfo* project = host->document.findProject(id);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(host->document.projects().last().id, id);
    EXPECT_EQ(project->description, QStringLiteral("Angelegt aus dem Projektordner ") + root);
    EXPECT_EQ(project->startDate, ZarnClock::today().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(project->phase, QStringLiteral("Ausführung / Bau"));
    EXPECT_EQ(host->todayShown, 1);

    // The model counters are missing here because the closing line for the models replaces them.
    // Three PDF files give two plans and one further revision.
    EXPECT_EQ(run.log(),
              QStringList({"Projekt wird angelegt …", "Projekt angelegt (LI · BKP · CHF)", "Pläne werden gelesen …",
                           "2 Pläne, 1 weitere Revisionen · 1 Häuser/Bereiche, 2 Geschosse",
                           "2 IFC-Modelle übernommen (Modelle / BIM; „In Projektstruktur“ verknüpft Geschosse)",
                           "Fertig in 12.3 s. Weiter geht es auf „Heute“ mit dem Projektstart."}));
    // The counter runs to two, not three: the older version of a model is not taken over.
    EXPECT_EQ(progress, QStringList({"1/2:", "2/2:"}));

    int plans = 0;
    // Adds one for each plan that belongs to the new project; plans of other projects do not
    // count.
    for (const ProjectPlan& plan : host->document.plans())
        plans += plan.projectId == id;
    EXPECT_EQ(plans, 2);
    const QList<BimModelRecord> models = BimRepository().models(id);
    ASSERT_EQ(models.size(), 2);
    QStringList names;
    for (const BimModelRecord& model : models)
        names << model.fileName();
    // Sorted so that the check does not depend on the order in which the repository returns the
    // models.
    names.sort();
    EXPECT_EQ(names, QStringList({"ABC1-AR-MODEL-A-GES_03.05.2024.ifc", "ABC1-TW-MODEL-A-GES.ifc"}));

    // The country's standards must also reach the database as a profile row under the new
    // project's id, not just the project in the document.
    const ZarnRow profile =
        ZarnDatabase::instance()
            .database()
            .rawQuery(QStringLiteral("SELECT * FROM project_standard_profiles WHERE project_id = ?"), {id})
            .value(0);
    EXPECT_EQ(profile.value(QStringLiteral("classification_system")).toString(), QStringLiteral("BKP"));

    // Must stop the test when no backup exists, since the next lines dereference the value.
    ASSERT_TRUE(run.backupFile());
    EXPECT_TRUE(QFileInfo(*run.backupFile()).fileName().contains(QStringLiteral("before_project_from_folder")));
    EXPECT_TRUE(QFileInfo::exists(*run.backupFile()));
    // The steps of the run are written as one entry, joined by " | ", not as one entry per step.
    EXPECT_TRUE(logText().contains(QStringLiteral("[INFO] Projekt aus Ordner: Projekt wird angelegt … | Projekt "
                                                  "angelegt (LI · BKP · CHF) | Pläne werden gelesen …")))
        << logText().toStdString();
}

TEST_F(ProjectFromFolderRunTest, WithBothBoxesOffOnlyTheProjectIsMade)
{
    ProjectFolderFixture::write(root);
    ProjectFromFolderRequest r = request(readFolder(root).content);
    r.takePlans = false;
    r.takeModels = false;
    r.country = QStringLiteral("DE");
    ProjectFromFolderRun run(host, r);
    runToEnd(run);
    // A switched-off part leaves no line in the log, not even one with a count of zero. DE brings
    // DIN_276 and EUR.
    EXPECT_EQ(run.log(), QStringList({"Projekt wird angelegt …", "Projekt angelegt (DE · DIN_276 · EUR)",
                                      "Fertig in 12.3 s. Weiter geht es auf „Heute“ mit dem Projektstart."}));
    EXPECT_TRUE(BimRepository().models(run.projectId()).isEmpty());
    for (const ProjectPlan& plan : host->document.plans())
        EXPECT_NE(plan.projectId, run.projectId());
}

TEST_F(ProjectFromFolderRunTest, AnUnreadableModelIsSkippedAndCounted)
{
    ZarnTestFiles::write(root + QStringLiteral("/ABC1-AR-MODEL-A-GES.ifc"), IfcFixture::house2x3());
    ZarnTestFiles::write(root + QStringLiteral("/ABC1-EL-MODEL-A-GES.ifc"), QByteArrayLiteral("kaputt"));
    ZarnTestFiles::write(root + QStringLiteral("/ABC1-TW-MODEL-A-GES.ifc"), IfcFixture::house4());
    ProjectFromFolderRequest r = request(readFolder(root).content);
    r.takePlans = false;
    ProjectFromFolderRun run(host, r);
    const QStringList progress = runToEnd(run);

    // A skipped model does not advance the counter: the unreadable second file is shown as 2/3,
    // and the third file is shown as 2/3 again.
    EXPECT_EQ(progress, QStringList({"1/3:", "2/3:", "2/3:"}));
    const QStringList& log = run.log();
    // The size is asserted first because the following checks index into the list. The progress
    // line of the skipped model stays, followed by the reason for skipping it.
    ASSERT_EQ(log.size(), 6);
    EXPECT_EQ(log[2], QStringLiteral("IFC-Modelle werden gelesen … 2/3: ABC1-EL-MODEL-A-GES.ifc"));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("ABC1-EL-MODEL-A-GES.ifc übersprungen: "))) << log[3].toStdString();
    // Longer than the fixed start means that some reason follows, whatever its wording.
    EXPECT_GT(log[3].size(), QStringLiteral("ABC1-EL-MODEL-A-GES.ifc übersprungen: ").size());
    EXPECT_TRUE(log[4].startsWith(QStringLiteral("2 IFC-Modelle übernommen"))) << log[4].toStdString();
    EXPECT_EQ(BimRepository().models(run.projectId()).size(), 2);
}

TEST_F(ProjectFromFolderRunTest, AFailureEndsTheRunAndKeepsWhatWasDone)
{
    ProjectFolderFixture::write(root);
    // Another window took the number while the dialog was open.
    host->beforeAdd = [this] {
        // Only the number clashes, and only when case is ignored: "abc1" against "ABC1". The
        // separate id keeps this project distinct from the existing one. The hook runs inside the
        // host's add call, so the clash appears after the run has started.
        ProjectInfo other = existingProject(QStringLiteral("abc1"));
        other.id = QStringLiteral("project-2");
        host->document.addProject(other);
    };
    ProjectFromFolderRun run(host, request(readFolder(root).content));
    runToEnd(run);
    EXPECT_TRUE(run.done());
    // The run stops at the failed step: no lines for plans or models and no closing time. It still
    // counts as done, has no project id and does not open the today view.
    EXPECT_EQ(run.log(),
              QStringList({"Projekt wird angelegt …", "Abgebrochen: Diese Projektnummer ist bereits vorhanden."}));
    EXPECT_TRUE(run.projectId().isEmpty());
    EXPECT_EQ(host->todayShown, 0);
    // The backup is made before the project is added, so it exists even though the run failed.
    ASSERT_TRUE(run.backupFile());
    EXPECT_TRUE(QFileInfo::exists(*run.backupFile()));
    // The error entry names the step that failed and gives the message without the "Abgebrochen: "
    // that the run's own log puts before it.
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "[FEHLER] Projekt aus Ordner: Diese Projektnummer ist bereits vorhanden. (Schritt: Projekt anlegen)")))
        << logText().toStdString();
}
