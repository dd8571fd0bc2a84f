// The performance test project and the reference suite: the seeder's pins over generated plans,
// the test page's run on the stored workspace, the suite's results and the stand-in files.
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/demo/performance_project_seeder.h"
#include "core/demo/performance_run.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/testing/reference_suite.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "support/reference_fixture.h"

#include <QEventLoop>
#include <QHash>

namespace {

using ZarnJson::str;

// Works on plans that exist only in memory: it makes M of them, lets the seeder spread the pins,
// and reports each pin with the number of its plan. No workspace file is read or written here, so
// the result depends on the two counts, the clock and the seeder.
ordered_json perfPins(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("plans"), QStringLiteral("count")});
    const int planCount = args.requireIntOption(QStringLiteral("plans"));
    const int count = args.requireIntOption(QStringLiteral("count"));
    // Zero is let through for both counts and gives an empty plan list or a pin count of 0. A
    // negative plan count would otherwise just skip the loop below and look like an empty run.
    if (planCount < 0 || count < 0)
        throw ZarnError(QStringLiteral("--plans und --count dürfen nicht negativ sein."));
    QList<PerfPlan> plans;
    // The seeder groups its pins by PDF path, so this map leads from the path back to the running
    // number k that is printed as "plan".
    QHash<QString, int> numberOf;
    for (int k = 1; k <= planCount; ++k) {
        PerfPlan plan;
        plan.planId = QStringLiteral("perf-plan-%1").arg(k);
        plan.revisionId = plan.planId + QStringLiteral("-a");
        // The number is padded to three digits and not cut: k = 7 gives
        // TEST_G-007_Grundriss_RevA.pdf, k = 1000 gives TEST_G-1000_Grundriss_RevA.pdf. planNumber
        // below uses the same padding and has to stay in step with the file name.
        plan.fileName = QStringLiteral("TEST_G-%1_Grundriss_RevA.pdf").arg(k, 3, 10, QLatin1Char('0'));
        plan.pdfPath = QStringLiteral("Plaene/") + plan.fileName;
        plan.planNumber = QStringLiteral("G-%1").arg(k, 3, 10, QLatin1Char('0'));
        plan.title = QStringLiteral("Grundriss %1").arg(k);
        plan.revision = QStringLiteral("A");
        plan.status = QStringLiteral("Freigegeben");
        plans.append(plan);
        // The key must be exactly the pdfPath given to the seeder. A path that is not in the map
        // would be printed as plan 0, a number the loop never hands out.
        numberOf.insert(plan.pdfPath, k);
    }
    const PerfPins made = PerformanceProjectSeeder::pins(plans, count, plans, ZarnClock::nowLocal());
    // In pin order, as they were drawn.
    std::vector<ordered_json> byIndex(std::size_t(made.defects + made.tasks));
    for (const auto& [path, list] : made.byPlan)
        for (const ordered_json& pin : list) {
            // The first six characters of the id are skipped and the rest is read as the pin's
            // place in the drawing order, so six characters followed by 12 give slot 12. The
            // numbers have to run from 0 to defects + tasks - 1, because the vector has just that
            // many slots and the access is not range-checked.
            const int index = QString::fromStdString(pin["id"].get<std::string>()).mid(6).toInt();
            byIndex[std::size_t(index)] = {{"id", pin["id"]},
                                           {"type", pin["type"]},
                                           {"projectNumber", pin["projectNumber"]},
                                           {"plan", numberOf.value(path)},
                                           {"position", pin["position"]},
                                           {"title", pin["title"]},
                                           {"company", pin["company"]},
                                           {"status", pin["status"]}};
        }
    // The slots are moved into the array in index order, which undoes the grouping by plan.
    // byIndex holds only emptied values afterwards and must not be read again.
    ordered_json pins = ordered_json::array();
    for (ordered_json& pin : byIndex)
        pins.push_back(std::move(pin));
    // plansWithPins is the number of groups the seeder returned, which can differ from the number
    // of plans asked for.
    return {{"defects", made.defects},
            {"tasks", made.tasks},
            {"plansWithPins", made.byPlan.size()},
            {"page", {PerformanceProjectSeeder::defaultPageWidth, PerformanceProjectSeeder::defaultPageHeight}},
            {"pins", pins}};
}

// Runs the performance test on the stored workspace with a host that has no page behind it. The
// run reports through a callback, and this function waits for that callback in a local event loop
// before it prints the outcome.
ordered_json perfRun(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("folder"), QStringLiteral("defects")});
    const QString folder = args.option(QStringLiteral("folder")).value_or(QString());
    // A missing --defects reaches countOf as an empty string, so the default count is decided
    // there and not in this tool.
    const int count = PerformanceRun::countOf(args.option(QStringLiteral("defects")).value_or(QString()));
    const QString file = ZarnWorkspace::workspaceFile();
    ZarnWorkspace workspace;
    // The stored data goes in first and only then is the workspace marked as loaded, so the mark
    // never stands on an empty workspace.
    workspace.replace(loadProbeWorkspace(file));
    workspace.markLoaded();
    // The steps' TEMPO entries go to the data folder's log, as in the program.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    // The host gives the run what the page would give it. Here the test always counts as shown, a
    // redraw only carries out its change, and progress lines are dropped.
    PerformanceRunHost host;
    host.shown = [] { return true; };
    host.redraw = [](const std::function<void()>& change, bool) { change(); };
    host.progress = [](const QStringList&) {};
    // The file is written before done is called, so the run goes on only once the data is stored.
    // The lambdas hold references to locals of this function, which is fine as long as the run
    // ends before the function returns.
    host.save = [&](std::function<void()> done) {
        storeProbeWorkspace(workspace.data(), file);
        done();
    };
    host.applyPlanImport = [&](const QString& projectId, const std::vector<PlanImportCandidate>& candidates,
                               bool createStructure) {
        return PlanImport::apply(workspace, projectId, candidates, createStructure);
    };
    host.refreshCounts = [](std::function<void()> done) { done(); };
    QEventLoop loop;
    // Stays empty until the callback has run, which lets the code below tell "not finished" from a
    // finished run with no lines.
    std::optional<PerformanceRunOutcome> outcome;
    PerformanceRun::run(&loop, workspace, folder, count, host, [&](const PerformanceRunOutcome& result) {
        outcome = result;
        loop.quit();
    });
    // The callback may already have come inside run(). Its quit() then met a loop that was not
    // running and had no effect, so entering the loop now would wait for an end that has already
    // passed.
    if (!outcome)
        loop.exec();
    // The loop can also end without a result, for instance when the application itself is told to
    // quit.
    if (!outcome)
        throw ZarnError(QStringLiteral("Der Leistungstest wurde nicht fertig."));
    // A refused run becomes an error carrying the run's own text, so no JSON with empty lines is
    // printed for it.
    if (!outcome->refused.isEmpty())
        throw ZarnError(outcome->refused);
    ordered_json lines = ordered_json::array();
    for (const QString& line : outcome->lines)
        lines.push_back(str(line));
    // backup and log are null when there is none. The active project is read from the workspace in
    // memory after the run, so it shows what the run left behind.
    return {{"lines", lines},
            {"failed", outcome->failed},
            {"backup", outcome->backup ? str(*outcome->backup) : ordered_json()},
            {"active", str(workspace.activeProjectId())},
            {"log", ErrorLog::current() ? str(ErrorLog::current()->todayFile()) : ordered_json()}};
}

ordered_json referenceRun(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("dir")});
    const QString root = args.option(QStringLiteral("dir")).value_or(ReferenceSuite::defaultRoot());
    QEventLoop loop;
    QList<ReferenceResult> results;
    // A flag of its own is needed because an empty result list is also a valid end of the suite.
    // As in perfRun, it keeps the loop from being entered after the callback has already come.
    bool finished = false;
    ReferenceSuite::run(&loop, root, {}, [&](const QList<ReferenceResult>& all) {
        results = all;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    // The result files are written whether or not cases failed, and before the counts are made.
    const QStringList files = ReferenceSuite::writeFiles(ZarnDatabase::instance().dataDirectory(), results);
    ordered_json list = ordered_json::array();
    int ok = 0;
    for (const ReferenceResult& result : results) {
        list.push_back(result.toJson());
        // Only the passed cases are counted; the failed ones are the rest. With 10 results of
        // which 8 are ok, the output has ok 8 and failed 2.
        ok += result.ok ? 1 : 0;
    }
    return {{"root", str(root)},
            {"ok", ok},
            {"failed", results.size() - ok},
            {"results", list},
            {"files", {str(files.value(0)), str(files.value(1))}}};
}

ordered_json referenceFixture(const QStringList& arguments)
{
    const QString dir = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<Ordner>"));
    ordered_json files = ordered_json::array();
    for (const QString& path : ReferenceFixture::writeAll(dir))
        files.push_back(str(path));
    return {{"files", files}};
}

} // namespace

QList<ZarnToolCommand> probePerfCommands()
{
    return {
        {QStringLiteral("perf"), QStringLiteral("perf pins --plans M --count N | run --folder D [--defects T]"),
         QStringLiteral("die Pins des Leistungstests über M erzeugten Plänen (nichts gespeichert); der Leistungstest "
                        "wie auf der Seite „Leistungstest“, auf dem gespeicherten Arbeitsbereich"),
         [](const QStringList& a) {
             // value(0) gives an empty string when no word follows the command, so a bare "perf"
             // ends in the error below. mid(1) drops the sub-command, so the parser sees only its
             // options.
             if (a.value(0) == QLatin1String("pins"))
                 return perfPins(a.mid(1));
             if (a.value(0) == QLatin1String("run"))
                 return perfRun(a.mid(1));
             throw ZarnError(QStringLiteral("perf erwartet „pins“ oder „run“."));
         }},
        {QStringLiteral("reference"), QStringLiteral("reference run [--dir D] | fixture <Ordner>"),
         QStringLiteral("die Referenzprüfung der Leser (schreibt reference_expected.json und reference_results.json "
                        "in „logs“); eigene Ersatzdateien an den Pfaden der Referenzfälle"),
         [](const QStringList& a) {
             if (a.value(0) == QLatin1String("run"))
                 return referenceRun(a.mid(1));
             if (a.value(0) == QLatin1String("fixture"))
                 return referenceFixture(a.mid(1));
             throw ZarnError(QStringLiteral("reference erwartet „run“ oder „fixture“."));
         }},
    };
}
