/*
 * Tests the performance project in three layers: the seeder that makes pins and records from a
 * list of plans, the choice of plans and the log format, and complete runs that read a folder of
 * PDFs into a workspace and database. The seeder gets invented plans and mostly fixed times, so
 * its results can be worked out by hand. For the runs a fixture supplies the host callbacks, waits
 * for the outcome and counts rows and backup files; progress lines and project switches gather in
 * its fields. The "own" project lies beside the generated one and has to stay as it is.
 */
#include "core/demo/performance_project_seeder.h"
#include "core/demo/performance_run.h"
#include "core/domain/workspace_records.h"
#include "core/workspace/zarn_workspace.h"
#include "own_project_fixture.h"
#include "support/database_fixture.h"
#include "support/floor_plan_fixture.h"

#include "core/util/zarn_error.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Leaves the page size unset, so the margin limits in the pin test rest on the size a PerfPlan
// starts with.
QList<PerfPlan> generatedPlans(int n)
{
    QList<PerfPlan> plans;
    for (int k = 1; k <= n; ++k) {
        PerfPlan plan;
        plan.planId = QStringLiteral("p%1").arg(k);
        plan.revisionId = plan.planId + QStringLiteral("-a");
        plan.pdfPath = QStringLiteral("/plaene/P%1.pdf").arg(k);
        plan.fileName = QStringLiteral("P%1.pdf").arg(k);
        plan.planNumber = QStringLiteral("G-%1").arg(k);
        plan.revision = QStringLiteral("A");
        plans.append(plan);
    }
    return plans;
}

// Pin id to pin, for pins made in one call.
std::map<int, ordered_json> byIndex(const PerfPins& pins, std::map<int, int>* planOf = nullptr)
{
    // planOf receives the position, counted from 1, of the pin's plan within byPlan. An index met
    // twice would overwrite the first pin and show up as a map that is too small.
    std::map<int, ordered_json> out;
    int plan = 0;
    for (const auto& [path, list] : pins.byPlan) {
        ++plan;
        for (const ordered_json& pin : list) {
            // The number starts after the first six characters of the id.
            const int i = QString::fromStdString(pin["id"].get<std::string>()).mid(6).toInt();
            out[i] = pin;
            if (planOf)
                (*planOf)[i] = plan;
        }
    }
    return out;
}

TEST(PerformanceSeeder, PinsGoRoundThePlansNumberedApartAndInsideTheMargins)
{
    const QList<PerfPlan> plans = generatedPlans(3);
    const ZarnDateTime now = ZarnDateTime::local(2026, 3, 29, 12); // a change of summer time lies behind
    // Indexes 0, 10 and 20 become tasks, the other 22 defects.
    const PerfPins pins = PerformanceProjectSeeder::pins(plans, 25, plans, now);
    ASSERT_EQ(pins.byPlan.size(), 3u);
    EXPECT_EQ(pins.tasks, 3);
    EXPECT_EQ(pins.defects, 22);
    std::map<int, int> planOf;
    const std::map<int, ordered_json> all = byIndex(pins, &planOf);
    ASSERT_EQ(all.size(), 25u);
    // Collected plan by plan, not by pin index: the defects of one plan are numbered through
    // before the next plan begins.
    QList<int> defectNumbers;
    for (const auto& [path, list] : pins.byPlan)
        for (const ordered_json& pin : list)
            if (pin["type"] == "defect")
                defectNumbers << pin["projectNumber"].get<int>();
    QList<int> oneTo22;
    for (int n = 1; n <= 22; ++n)
        oneTo22 << n;
    EXPECT_EQ(defectNumbers, oneTo22); // in plan order
    for (const auto& [i, pin] : all) {
        // Pins are dealt out in turn: index 4 goes to plan 4 % 3 + 1 = 2.
        EXPECT_EQ(planOf[i], i % 3 + 1) << i;
        EXPECT_EQ(pin["type"] == "task", i % 10 == 0) << i;
        const double dx = pin["position"]["dx"].get<double>();
        const double dy = pin["position"]["dy"].get<double>();
        // An 8 % margin on each side, shifted by 8 points: 2384 * 0.08 + 8 = 198.72 and 2384 *
        // 0.92 + 8 = 2201.28. The limits for dy follow from 1684 in the same way.
        EXPECT_GE(dx, 198.72);
        EXPECT_LT(dx, 2201.28);
        EXPECT_GE(dy, 1684 * 0.08 + 8);
        EXPECT_LT(dy, 1684 * 0.92 + 8);
        const ZarnDateTime created = *ZarnDateTime::parse(QString::fromStdString(pin["createdAt"].get<std::string>()));
        const ZarnDateTime due = *ZarnDateTime::parse(QString::fromStdString(pin["dueDate"].get<std::string>()));
        EXPECT_LE(created, now);
        const qint64 days = created.date().daysTo(due.date());
        EXPECT_GE(days, 14);
        EXPECT_LT(days, 44);
        EXPECT_EQ(created.time(), due.time()); // whole days, also across the change of time
        EXPECT_EQ(pin["description"], "Leistungstest " + plans[i % 3].planNumber.toStdString());
    }
    // Tasks have their own count: index 10 is the second task although nine defects lie between it
    // and the first.
    EXPECT_EQ(all.at(0)["projectNumber"], 1);
    EXPECT_EQ(all.at(10)["projectNumber"], 2);
    EXPECT_EQ(all.at(20)["projectNumber"], 3);

    // Another run, another time: the same pins, only the dates follow.
    const ZarnDateTime later = now.addMicros(qint64(86400) * 1000000 * 3);
    const std::map<int, ordered_json> again = byIndex(PerformanceProjectSeeder::pins(plans, 25, plans, later));
    // Compares the fields that must not depend on the time; creation and due dates are left out.
    for (const auto& [i, pin] : all)
        for (const char* key : {"title", "company", "trade", "status", "priority", "position", "type"})
            EXPECT_EQ(again.at(i)[key], pin[key]) << i << key;
    EXPECT_NE(again.at(0)["createdAt"], all.at(0)["createdAt"]);
}

TEST(PerformanceSeeder, NoPinsForZeroAndAllPlansWhenThereAreNoPinPlans)
{
    const QList<PerfPlan> plans = generatedPlans(2);
    const PerfPins none = PerformanceProjectSeeder::pins(plans, 0, plans, ZarnClock::nowLocal());
    EXPECT_TRUE(none.byPlan.empty());
    EXPECT_EQ(none.defects + none.tasks, 0);
    // With no plans given for the pins, the third argument steps in, and the 4 pins spread over
    // its 2 plans.
    const PerfPins fallback = PerformanceProjectSeeder::pins({}, 4, plans, ZarnClock::nowLocal());
    EXPECT_EQ(fallback.byPlan.size(), 2u);
    const ordered_json state = PerformanceProjectSeeder::planviewerState(fallback, {}, plans, ZarnClock::nowLocal());
    EXPECT_EQ(state["openPdfPaths"], ordered_json::array({"/plaene/P1.pdf"}));
    ASSERT_EQ(state["planRecords"].size(), 2u);
    // The record id is perf-record- followed by the revision id, here p2-a.
    EXPECT_EQ(state["planRecords"][1]["id"], "perf-record-p2-a");
    EXPECT_EQ(state["planRecords"][1]["projectId"], "perf-qlt");
    // Empty input must still give [] and {}: a default ordered_json is null and would compare
    // unequal.
    const ordered_json empty = PerformanceProjectSeeder::planviewerState({}, {}, {}, ZarnClock::nowLocal());
    EXPECT_EQ(empty["openPdfPaths"], ordered_json::array());
    EXPECT_EQ(empty["projectObjectsByPlan"], ordered_json::object());
}

TEST(PerformanceSeeder, ProjectRecordIsTheSwissTestProjectForAYear)
{
    // projectJson() takes no time as an argument, so the clock is overridden; the end date is the
    // same day a year later.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 2, 5, 9));
    const ProjectInfo project = ProjectInfo::fromJson(PerformanceProjectSeeder::projectJson());
    EXPECT_EQ(project.id, QStringLiteral("perf-qlt"));
    EXPECT_EQ(project.number, QStringLiteral("TEST-QLT"));
    EXPECT_EQ(project.name, QStringLiteral("Leistungstest – echte Pläne QLT II"));
    const ordered_json json = PerformanceProjectSeeder::projectJson();
    EXPECT_EQ(json["startDate"], "05.02.2026");
    EXPECT_EQ(json["endDate"], "05.02.2027");
    // 0xFF7B5CC4 lies above the signed 32-bit range, so a value narrowed to int would turn
    // negative and fail.
    EXPECT_EQ(json["colorValue"], 0xFF7B5CC4LL);
    EXPECT_EQ(json["currency"], "CHF");
}

class PerformanceRunTest : public OwnProjectFixture {
protected:
    // Builds callbacks that answer before they return and record into this fixture, so a host must
    // not outlive the test. A test can swap a single callback before the run, as the failing
    // import does.
    PerformanceRunHost host()
    {
        PerformanceRunHost h;
        h.shown = [] { return true; };
        h.redraw = [this](const std::function<void()>& change, bool switched) {
            change();
            switches += switched ? 1 : 0;
        };
        // Keeps the last of the lines passed; for an empty list value(-1) gives an empty string
        // instead of failing.
        h.progress = [this](const QStringList& lines) { progress << lines.value(lines.size() - 1); };
        h.save = [this](std::function<void()> done) {
            save();
            done();
        };
        h.applyPlanImport = [this](const QString& id, const std::vector<PlanImportCandidate>& candidates,
                                   bool structure) { return PlanImport::apply(workspace, id, candidates, structure); };
        h.refreshCounts = [](std::function<void()> done) { done(); };
        return h;
    }

    // Waits up to two minutes for the callback. A refusal or a failure arrives as a field of the
    // outcome, not as an exception. On a timeout the test fails and a default outcome comes back.
    PerformanceRunOutcome run(const QString& folder, int count, PerformanceRunHost h)
    {
        std::optional<PerformanceRunOutcome> outcome;
        PerformanceRun::run(&context, workspace, folder, count, std::move(h),
                            [&](const PerformanceRunOutcome& o) { outcome = o; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 120000));
        return outcome.value_or(PerformanceRunOutcome{});
    }

    static int count(const QString& sql) { return scalar(sql).toInt(); }
    // Counts all such backups in the data directory, so a second run in the same test brings the
    // count to 2.
    static int backups()
    {
        return int(QDir(service().dataDirectory() + QStringLiteral("/backups"))
                       .entryList({QStringLiteral("*_before_performance_test*")}, QDir::Files)
                       .size());
    }

    QStringList progress;
    int switches = 0;
};

TEST_F(PerformanceRunTest, AnEmptyOrMissingFolderIsRefusedBeforeAnythingChanges)
{
    QTemporaryDir dir;
    for (const QString& folder : {QString(), QStringLiteral("   "), dir.filePath(QStringLiteral("fehlt"))}) {
        const PerformanceRunOutcome outcome = run(folder, 10, host());
        EXPECT_EQ(outcome.refused, QStringLiteral("Bitte einen vorhandenen Planordner wählen."));
        EXPECT_TRUE(outcome.lines.isEmpty());
    }
    // The backup is the first step of a run, so finding none means that the refusal came before
    // it.
    EXPECT_EQ(backups(), 0);
    EXPECT_FALSE(workspace.findProject(QStringLiteral("perf-qlt")));
    EXPECT_EQ(PerformanceRun::countOf(QStringLiteral("abc")), 2000);
    EXPECT_EQ(PerformanceRun::countOf(QStringLiteral(" 35 ")), 35);
}

TEST_F(PerformanceRunTest, BuildsTheProjectFromTheFolderAndASecondRunReplacesThePins)
{
    QTemporaryDir plans;
    ZarnFloorPlanFixture::writeAll(plans.path());
    const QString ownBefore = workspace.findProject(QStringLiteral("own"))->name;
    // countOf() cannot read abc as a number and falls back to 2000; every tenth pin is a task,
    // hence the 200 below.
    const PerformanceRunOutcome first = run(plans.path(), PerformanceRun::countOf(QStringLiteral("abc")), host());
    ASSERT_FALSE(first.failed) << first.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = 'perf-qlt'")), 2000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = 'perf-qlt' AND kind = "
                                   "'task'")),
              200);
    EXPECT_EQ(backups(), 1);
    ASSERT_TRUE(first.backup);
    EXPECT_TRUE(first.backup->contains(QStringLiteral("before_performance_test")));
    EXPECT_EQ(workspace.activeProjectId(), QStringLiteral("perf-qlt"));
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(workspace.findProject(QStringLiteral("own"))->name, ownBefore);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = 'own'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_standard_profiles WHERE project_id = 'perf-qlt'")), 1);

    const QStringList& lines = first.lines;
    // Four result lines, a blank one and ten timings make 4 + 1 + 10 = 15. The assertion guards
    // the index accesses that follow.
    ASSERT_GE(lines.size(), 15);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^12 PDF-Dateien gefunden, \\d+ übernommen \\(\\d+ MB\\)$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" zusätzliche Revisionen")));
    EXPECT_EQ(lines[2], QStringLiteral("%1 Pläne in der Planliste des Planviewers")
                            .arg(workspace.plansOf(QStringLiteral("perf-qlt")).size()));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("1800 Mängel und 200 Aufgaben auf ")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("(2000 in die Mängelliste übernommen)")));
    EXPECT_EQ(lines[4], QString());
    const QStringList labels{QStringLiteral("Datenbank sichern"),
                             QStringLiteral("Alte Testdaten entfernen"),
                             QStringLiteral("Projekt anlegen"),
                             QStringLiteral("Planordner lesen"),
                             QStringLiteral("Pläne übernehmen"),
                             QStringLiteral("Arbeitsbereich speichern"),
                             QStringLiteral("Seitengrößen von "),
                             QStringLiteral("2000 Mängel anlegen"),
                             QStringLiteral("Mängelzähler aktualisieren"),
                             QStringLiteral("Gesamt")};
    ASSERT_EQ(lines.size(), 5 + labels.size());
    // The label padded to 44 characters, a space, the time right-aligned in seven places, then ms.
    const QRegularExpression padded(QStringLiteral("^.{44} [ 0-9]{6}[0-9] ms$"));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(lines[5 + i].startsWith(labels[i])) << lines[5 + i].toStdString();
        EXPECT_TRUE(padded.match(lines[5 + i]).hasMatch()) << lines[5 + i].toStdString();
    }
    // The tail is taken from the value itself, since the time varies; what is compared is the
    // label and its padding to 44.
    EXPECT_EQ(progress.value(0), QStringLiteral("Datenbank sichern").leftJustified(44) + progress.value(0).mid(44));

    const qsizetype planCount = workspace.plansOf(QStringLiteral("perf-qlt")).size();
    // The same folder again: the pins stay at 2000 instead of growing to 4000, no second project
    // appears, and a further backup is made.
    const PerformanceRunOutcome second = run(plans.path(), 2000, host());
    ASSERT_FALSE(second.failed) << second.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = 'perf-qlt'")), 2000);
    EXPECT_EQ(workspace.plansOf(QStringLiteral("perf-qlt")).size(), planCount); // replaced, not added again
    EXPECT_EQ(second.lines[2], lines[2]);
    int perfProjects = 0;
    for (const ProjectInfo& p : workspace.projects())
        perfProjects += p.id == u"perf-qlt" ? 1 : 0;
    EXPECT_EQ(perfProjects, 1);
    EXPECT_EQ(backups(), 2);
}

TEST_F(PerformanceRunTest, AFailureInThePlanImportEndsWithAbgebrochenAfterTheFirstSteps)
{
    QTemporaryDir plans;
    ZarnFloorPlanFixture::write(plans.path(), QStringLiteral("grundriss_eg.pdf"));
    PerformanceRunHost h = host();
    // The return type is written out because a body that just throws would be deduced as void.
    h.applyPlanImport = [](const QString&, const std::vector<PlanImportCandidate>&, bool) -> PlanImportCounts {
        throw ZarnError(QStringLiteral("Plan kaputt."));
    };
    const PerformanceRunOutcome outcome = run(plans.path(), 5, std::move(h));
    EXPECT_TRUE(outcome.failed);
    // Four finished steps and the message: the import fails as the fifth step and gets no timing
    // line.
    ASSERT_EQ(outcome.lines.size(), 5);
    EXPECT_TRUE(outcome.lines[0].startsWith(QStringLiteral("Datenbank sichern ")));
    EXPECT_TRUE(outcome.lines[3].startsWith(QStringLiteral("Planordner lesen ")));
    EXPECT_EQ(outcome.lines.last(), QStringLiteral("Abgebrochen: Plan kaputt."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = 'perf-qlt'")), 0);
}

TEST(PerformanceRunPlans, CurrentRevisionWithAFileAndFloorPlanTypesForThePins)
{
    auto plan = [](const QString& id, const QString& type, const QList<PlanRevision>& revisions) {
        ProjectPlan p;
        p.projectId = QStringLiteral("perf-qlt");
        p.planId = id;
        p.number = id.toUpper();
        p.planType = type;
        p.revisions = revisions;
        return p;
    };
    auto revision = [](const QString& id, bool current, const std::optional<QString>& path) {
        PlanRevision r;
        r.id = id;
        r.revision = id.right(1);
        r.isCurrent = current;
        r.localPath = path;
        r.fileName = id + QStringLiteral(".pdf");
        return r;
    };
    ProjectPlan foreign = plan(QStringLiteral("x"), QStringLiteral("Grundriss"),
                               {revision(QStringLiteral("x-a"), true, QStringLiteral("/x.pdf"))});
    foreign.projectId = QStringLiteral("own");
    // Each plan is a case: a has an older revision beside the current one, b has none marked
    // current, c has a current one without a file, d has no revisions, and foreign belongs to
    // another project.
    const QList<ProjectPlan> plans{
        plan(QStringLiteral("a"), QStringLiteral("Schnitt"),
             {revision(QStringLiteral("a-a"), false, QStringLiteral("/a1.pdf")),
              revision(QStringLiteral("a-b"), true, QStringLiteral("/a2.pdf"))}),
        plan(QStringLiteral("b"), QStringLiteral("Polierplan"),
             {revision(QStringLiteral("b-a"), false, QStringLiteral("/b.pdf"))}),
        plan(QStringLiteral("c"), QStringLiteral("Grundriss"), {revision(QStringLiteral("c-a"), true, std::nullopt)}),
        plan(QStringLiteral("d"), QStringLiteral("Grundriss"), {}),
        foreign,
    };
    // a and b remain: a gives its current revision, b falls back to the one it has. A Schnitt gets
    // no pins, whereas a Polierplan counts among the floor plans, so b alone is in pins.
    const PerformanceRun::Plans sets = PerformanceRun::plansOf(plans, QStringLiteral("perf-qlt"));
    ASSERT_EQ(sets.test.size(), 2);
    EXPECT_EQ(sets.test[0].revisionId, QStringLiteral("a-b"));
    EXPECT_EQ(sets.test[0].pdfPath, QStringLiteral("/a2.pdf"));
    EXPECT_EQ(sets.test[1].revisionId, QStringLiteral("b-a"));
    EXPECT_EQ(sets.test[1].pageWidth, 2384);
    ASSERT_EQ(sets.pins.size(), 1);
    EXPECT_EQ(sets.pins[0].planId, QStringLiteral("b"));

    QList<ProjectPlan> many;
    for (int i = 0; i < 130; ++i)
        many << plan(QStringLiteral("g%1").arg(i), QStringLiteral("Grundriss"),
                     {revision(QStringLiteral("g%1-a").arg(i), true, QStringLiteral("/g%1.pdf").arg(i))});
    // The plans for pins stop at 120, here out of 130.
    EXPECT_EQ(PerformanceRun::plansOf(many, QStringLiteral("perf-qlt")).pins.size(), 120);
    // Gesamt has 6 characters, so 38 spaces fill it to 44. Then come the separating space and 1234
    // padded to seven places, which makes four spaces before the number.
    EXPECT_EQ(PerformanceRun::stepLine(QStringLiteral("Gesamt"), 1234),
              QStringLiteral("Gesamt") + QString(38, QLatin1Char(' ')) + QStringLiteral("    1234 ms"));
}

} // namespace
