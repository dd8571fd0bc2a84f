/*
 * Checks how a defect report run turns issues in the test database into PDF files. The tests add
 * issues for one project, describe the run with scopeOf() and input(), and pass it through the
 * fixture's run(), which hands the shared repository and a progress callback to the code under
 * test. They then compare the returned result with the disk, the progress texts, the log and,
 * where pdftotext is installed, the text of the PDF. File naming and scope wording need no
 * database and are tested without the fixture. The project row and the log have to exist before a
 * run, which SetUp() takes care of.
 */
#include "core/reports/defect_report_run.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"
#include "support/test_ids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using ZarnIssueFixture::add;

namespace {

using ZarnTestIds::project;
// The run gets this fixed time rather than the clock, so expected file names can end in 2026-03-14
// and two runs in one test aim at the same file.
const ZarnDateTime day = ZarnDateTime::local(2026, 3, 14, 9, 15);
constexpr auto defect = ProjectIssueKind::defect;
constexpr auto task = ProjectIssueKind::task;
constexpr auto opened = ProjectIssueStatus::open;
constexpr auto done = ProjectIssueStatus::done;

// An absent firm means all firms and absent ids mean no selection. An empty id set is something
// else: a selection of zero entries. Photos, excerpts, history and confirmation keep their
// defaults here, so a test that needs them sets them on the returned options.
DefectReportOptions scopeOf(bool tasks, bool withDone, std::optional<QString> firm = std::nullopt,
                            std::optional<QSet<QString>> ids = std::nullopt)
{
    DefectReportOptions options;
    options.includeTasks = tasks;
    options.includeDone = withDone;
    options.company = std::move(firm);
    options.onlyIssueIds = std::move(ids);
    return options;
}

class DefectReportRunTest : public ZarnDatabaseFixture {
protected:
    // The base class goes first because the project row needs an open database. The log is set up
    // here since tempoLines() reads it through ErrorLog::current().
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(project);
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    }
    // Leaves perFirm and folder untouched. A test with Target::folder has to fill in folder itself
    // before it calls run().
    DefectReportRun input(QList<DefectReportOptions> reports, DefectReportRun::Target target) const
    {
        DefectReportRun run;
        run.projectId = project;
        run.name = QStringLiteral("Neubau Nord");
        run.number = QStringLiteral("P-042");
        run.time = day;
        run.reports = std::move(reports);
        run.target = target;
        return run;
    }
    // The callback is passed in either case. With a null progress pointer it drops the texts, so
    // callers that don't check progress can leave the argument out.
    DefectReportRun::Result run(const DefectReportRun& given, QStringList* progress = nullptr)
    {
        return DefectReportRun::run(given, issues, [progress](const QString& text) {
            if (progress)
                *progress << text;
        });
    }
    // Keeps the log's order, so callers can pick lines by index. A successful run for one report
    // adds two: first the loading line, then the PDF line.
    static QStringList tempoLines()
    {
        QStringList lines;
        for (const QString& line : ErrorLog::current()->tail())
            if (line.contains(QStringLiteral("[TEMPO] Mängelbericht: ")))
                lines << line;
        return lines;
    }
    ProjectIssueRepository issues;
};

} // namespace

// A run of separators shrinks to a single underscore: in "Bau/Tech  AG: Nord" the slash, the
// double space and the colon with its space become one each, giving Bau_Tech_AG_Nord. The umlaut
// in the fixed part stays. An empty number still leaves its underscore, so the name then starts
// with one.
TEST(DefectReportRunNames, FileNamesAreSafeAndDated)
{
    struct Case {
        const char* number;
        std::optional<QString> firm;
        const char* name;
    };
    for (const Case& c : {
             Case{"P-042", QStringLiteral("Muster Bau GmbH"), "P-042_Mängelbericht_Muster_Bau_GmbH_2026-03-14.pdf"},
             Case{"P-042", std::nullopt, "P-042_Mängelbericht_2026-03-14.pdf"},
             Case{"P-042", QStringLiteral("Bau/Tech  AG: Nord"), "P-042_Mängelbericht_Bau_Tech_AG_Nord_2026-03-14.pdf"},
             Case{"24 / 7", std::nullopt, "24_7_Mängelbericht_2026-03-14.pdf"},
             Case{"", std::nullopt, "_Mängelbericht_2026-03-14.pdf"},
         })
        EXPECT_EQ(DefectReportRun::fileName(QString::fromUtf8(c.number), c.firm, day), QString::fromUtf8(c.name))
            << c.name;
}

// The parts come in a fixed order: firm, selection, kinds, status. The selection part depends on
// whether an id set is present, not on whether it holds anything, so an empty set yields "0
// ausgewählte Einträge" while an absent one yields no such part.
TEST(DefectReportRunNames, TheScopeNamesFirmSelectionKindsAndStatus)
{
    // Only the number of ids shows in the text, so they need not belong to stored issues.
    const QSet<QString> three{"a", "b", "c"};
    struct Case {
        DefectReportOptions options;
        const char* scope;
    };
    for (const Case& c : {
             Case{scopeOf(false, false), "Alle Firmen · Mängel · nur offene"},
             Case{scopeOf(false, false, std::nullopt, three),
                  "Alle Firmen · 3 ausgewählte Einträge · Mängel · nur offene"},
             Case{scopeOf(true, true, QStringLiteral("Maler Huber")),
                  "Firma: Maler Huber · Mängel und Aufgaben · inkl. erledigte"},
             Case{scopeOf(false, false, std::nullopt, QSet<QString>{}),
                  "Alle Firmen · 0 ausgewählte Einträge · Mängel · nur offene"},
         })
        EXPECT_EQ(DefectReportRun::scope(c.options), QString::fromUtf8(c.scope)) << c.scope;
    EXPECT_EQ(DefectReportRun::defaultIntroduction(),
              "Sehr geehrte Damen und Herren,\n\nim Zuge der Begehung wurden die nachstehend aufgeführten Mängel "
              "festgestellt. Wir bitten Sie, diese bis zu den angegebenen Fristen zu beheben und die Behebung "
              "schriftlich zu bestätigen.");
}

// Firm names are trimmed but keep their case, so "zimmerei Ost" and "Zimmerei Ost" stay two firms
// with one open entry each. Case is ignored only in sorting, which is why "alpha Dach" precedes
// "Bau AG". An entry in progress counts as open; done and closed ones list the firm with a count
// of 0. Blank or missing firms give no name.
TEST_F(DefectReportRunTest, CompaniesCountOpenEntriesAndSortWithoutCase)
{
    add(project, defect, "Riss", opened, QStringLiteral("  zimmerei Ost "));
    add(project, task, "Fuge", ProjectIssueStatus::inProgress, QStringLiteral("Zimmerei Ost"));
    add(project, defect, "Kratzer", done, QStringLiteral("Bau AG"));
    add(project, defect, "Fleck", ProjectIssueStatus::closed, QStringLiteral("Bau AG"));
    add(project, ProjectIssueKind::rfi, "Frage", opened, QStringLiteral("Planer GmbH"));
    add(project, defect, "Ohne Firma", opened, QStringLiteral("   "));
    add(project, defect, "Auch ohne", opened);
    add(project, task, "Dach", opened, QStringLiteral("alpha Dach"));

    const DefectReportCompanies companies = DefectReportCompanies::of(issues.list(project));
    // The list also backs up the next check: value() returns 0 for an absent key as well, so only
    // the name here shows that Bau AG is really listed.
    EXPECT_EQ(companies.names, (QStringList{"alpha Dach", "Bau AG", "Zimmerei Ost", "zimmerei Ost"}));
    EXPECT_EQ(companies.openCounts.value("Bau AG"), 0) << "listed with nothing open";
    EXPECT_EQ(companies.openCounts.value("zimmerei Ost"), 1) << "trimmed";
    EXPECT_EQ(companies.openCounts.value("Zimmerei Ost"), 1);
    // Asks contains() instead of value(), because a count of 0 would not tell a left out firm from
    // one with nothing open. The firm's only entry is an RFI, which is neither defect nor task.
    EXPECT_FALSE(companies.openCounts.contains("Planer GmbH"));
    // With false, firms without open entries drop out, here Bau AG. With true, the full list comes
    // back in the same order.
    EXPECT_EQ(companies.withFiles(false), (QStringList{"alpha Dach", "Zimmerei Ost", "zimmerei Ost"}));
    EXPECT_EQ(companies.withFiles(true), companies.names);
}

TEST_F(DefectReportRunTest, OneFileGoesIntoTheProjectFolderAndReplacesTheDaysFile)
{
    add(project, defect, "Riss Wand", opened, QStringLiteral("Bau AG"));
    QStringList progress;
    const DefectReportRun::Result first =
        run(input({scopeOf(false, false)}, DefectReportRun::Target::project), &progress);
    // Stops the test here if the list is empty, since the lines below index into it.
    ASSERT_EQ(first.files.size(), 1);
    const QString folder = ZarnDatabase::instance().dataDirectory() + QStringLiteral("/Berichte/P-042");
    EXPECT_EQ(QFileInfo(first.files[0].path).absoluteFilePath(), folder + "/P-042_Mängelbericht_2026-03-14.pdf");
    EXPECT_EQ(first.files[0].fileName, "P-042_Mängelbericht_2026-03-14.pdf");
    EXPECT_EQ(QFileInfo(first.folder).absoluteFilePath(), folder);
    EXPECT_EQ(progress, QStringList{"PDF wird zusammengestellt (1 Einträge) …"});
    // Yields an empty array if the file can't be opened, so the check for the PDF header fails
    // instead of passing on nothing.
    const QByteArray before = [&] {
        QFile file(first.files[0].path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(before.startsWith("%PDF"));

    // This entry has no firm but still belongs in the report, because the scope covers all firms.
    // Its title is what tells the second file from the first.
    add(project, defect, "Fuge offen", opened);
    const DefectReportRun::Result second = run(input({scopeOf(false, false)}, DefectReportRun::Target::project));
    EXPECT_EQ(second.files[0].path, first.files[0].path);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"P-042_Mängelbericht_2026-03-14.pdf"})
        << "replaced, no temporary file left";
    // Only the text check depends on pdftotext. The path and folder checks above count on machines
    // without it too.
    if (ZarnPdfTools::available({"pdftotext"})) {
        EXPECT_TRUE(ZarnPdfTools::text(second.files[0].path).contains("Fuge offen"));
    }
}

// With Target::bytes the caller gets the PDF and a suggested name and does the saving. The report
// folder must not even be created as a side effect.
TEST_F(DefectReportRunTest, SaveAsGivesTheBytesAndWritesNothing)
{
    add(project, defect, "Riss Wand", opened, QStringLiteral("Bau AG"));
    const DefectReportRun::Result result =
        run(input({scopeOf(false, false, QStringLiteral("Bau AG"))}, DefectReportRun::Target::bytes));
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_TRUE(result.pdf.startsWith("%PDF"));
    EXPECT_EQ(result.fileName, "P-042_Mängelbericht_Bau_AG_2026-03-14.pdf");
    EXPECT_FALSE(QDir(ZarnDatabase::instance().dataDirectory() + QStringLiteral("/Berichte")).exists());
}

TEST_F(DefectReportRunTest, PerFirmFilesOneAfterAnotherIntoTheChosenFolder)
{
    add(project, defect, "Riss Wand", opened, QStringLiteral("Bau/Tech AG"));
    add(project, task, "Nur Aufgabe", opened, QStringLiteral("Maler Huber"));
    DefectReportOptions bau = scopeOf(false, false, QStringLiteral("Bau/Tech AG"));
    DefectReportOptions maler = scopeOf(false, false, QStringLiteral("Maler Huber"));
    // Both reports ask for a confirmation, so its absence from the second file must come from the
    // missing entries and not from the option.
    bau.confirmation = maler.confirmation = true;
    DefectReportRun given = input({bau, maler}, DefectReportRun::Target::folder);
    given.perFirm = true;
    given.folder = ZarnTestEnv::freshDir(QStringLiteral("chosen"));
    QStringList progress;
    const DefectReportRun::Result result = run(given, &progress);

    ASSERT_EQ(result.files.size(), 2);
    EXPECT_EQ(result.files[0].fileName, "P-042_Mängelbericht_Bau_Tech_AG_2026-03-14.pdf");
    EXPECT_EQ(result.files[1].fileName, "P-042_Mängelbericht_Maler_Huber_2026-03-14.pdf");
    EXPECT_EQ(result.folder, given.folder);
    EXPECT_EQ(QDir(given.folder).entryList(QDir::Files).size(), 2);
    // The firm is announced before its entry count, and the first report is finished before the
    // second starts. Maler Huber shows 0 because its task is outside the scope.
    EXPECT_EQ(progress, (QStringList{"Bericht für Bau/Tech AG …", "PDF wird zusammengestellt (1 Einträge) …",
                                     "Bericht für Maler Huber …", "PDF wird zusammengestellt (0 Einträge) …"}));
    // Placed after the file and progress checks, so those still run when the tool is missing.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    const QString withEntry = ZarnPdfTools::text(result.files[0].path);
    EXPECT_TRUE(withEntry.contains("Behebung bestätigt – Bau/Tech AG")) << withEntry.toStdString();
    // Tasks left out: the firm whose only open entry is a task still gets its file, empty.
    const QString empty = ZarnPdfTools::text(result.files[1].path);
    EXPECT_TRUE(empty.contains("Keine Einträge für diesen Umfang.")) << empty.toStdString();
    EXPECT_FALSE(empty.contains("Behebung bestätigt"));
}

// Both pins lie on the same plan page. The first run therefore renders one page and takes none
// from the cache; the second renders none and reports two from the cache, matching the two pins.
TEST_F(DefectReportRunTest, TempoLinesAndASecondRunFromTheCache)
{
    const QString plan = ZarnTestEnv::freshDir(QStringLiteral("plan")) + QStringLiteral("/EG.pdf");
    ASSERT_TRUE(ZarnPdfFixture::write(plan, {{QSizeF(842, 595), [](QPainter& p) { p.drawRect(100, 100, 400, 300); }}}));
    add(project, defect, "Riss", opened, {}, {ZarnIssueFixture::pin(plan, 300, 200)});
    add(project, defect, "Fuge", opened, {}, {ZarnIssueFixture::pin(plan, 500, 300)});
    DefectReportOptions options = scopeOf(false, false);
    options.planExcerpts = true;
    QStringList progress;
    run(input({options}, DefectReportRun::Target::project), &progress);
    EXPECT_TRUE(progress.contains("Planausschnitte 2 von 2"));
    run(input({options}, DefectReportRun::Target::project));

    const QStringList lines = tempoLines();
    // Two runs with two lines each. On a mismatch the whole log tail is printed, as the single
    // lines would not show what is missing.
    ASSERT_EQ(lines.size(), 4) << ErrorLog::current()->tail().join(QLatin1Char('\n')).toStdString();
    // Group 1 holds the rendered pages, group 2 those from the cache. The milliseconds vary from
    // run to run and are matched only as digits.
    const QRegularExpression loaded(QStringLiteral("Mängelbericht: 2 Einträge geladen in \\d+ ms \\((\\d+) Planseiten "
                                                   "gerendert, (\\d+) aus dem Zwischenspeicher\\)$"));
    // Index 0 is the loading line of the first run and index 2 that of the second; 1 and 3 are the
    // PDF lines.
    const QRegularExpressionMatch cold = loaded.match(lines[0]);
    const QRegularExpressionMatch warm = loaded.match(lines[2]);
    ASSERT_TRUE(cold.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(warm.hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(cold.captured(1), "1");
    EXPECT_EQ(cold.captured(2), "0");
    EXPECT_EQ(warm.captured(1), "0") << "the second run renders no page";
    EXPECT_EQ(warm.captured(2), "2");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Mängelbericht: PDF mit 2 Einträgen in \\d+ ms \\(\\d+,\\d MB\\)$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_FALSE(QDir(DefectReportRun::cacheDirectory()).entryList({"ex_*"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(DefectReportRun::cacheDirectory()).absolutePath(),
              QDir(ZarnDatabase::instance().dataDirectory() + QStringLiteral("/cache/plan_pages")).absolutePath());
}

TEST_F(DefectReportRunTest, AFailureReachesTheCallerAndEarlierFilesStay)
{
    add(project, defect, "Riss", opened, QStringLiteral("Bau AG"));
    add(project, defect, "Fuge", opened, QStringLiteral("Maler"));
    // The order matters: Bau AG has to be written before Maler fails, or the check for a surviving
    // file would prove nothing.
    DefectReportRun given =
        input({scopeOf(false, false, QStringLiteral("Bau AG")), scopeOf(false, false, QStringLiteral("Maler"))},
              DefectReportRun::Target::folder);
    given.perFirm = true;
    given.folder = ZarnTestEnv::freshDir(QStringLiteral("chosen"));
    // The second firm's name is taken by a folder, so its file cannot be written.
    ASSERT_TRUE(QDir(given.folder).mkdir(DefectReportRun::fileName(given.number, QStringLiteral("Maler"), day)));
    try {
        run(given);
        // Reached only if run() returns normally. Without it, a swallowed error would let the test
        // pass.
        FAIL() << "no error";
    } catch (const ZarnError& error) {
        EXPECT_TRUE(error.message().startsWith("Die Datei „")) << error.message().toStdString();
    }
    // A failed run isn't rolled back: what was written before the error stays in the folder.
    EXPECT_TRUE(QFileInfo::exists(given.folder + "/P-042_Mängelbericht_Bau_AG_2026-03-14.pdf"));

    // Provokes an error from the database instead of the file system. It comes last because the
    // issues can't be loaded properly once the table is gone, and the type of the error is left
    // open.
    db().execute(QStringLiteral("DROP TABLE project_issue_locations"));
    EXPECT_ANY_THROW(run(input({scopeOf(false, false)}, DefectReportRun::Target::project)));
}
