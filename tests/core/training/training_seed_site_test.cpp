/*
 * Runs the training site seeding against a test database and compares the stored rows and German
 * log lines with fixed values. The pure rules (model quantities, task states, pin ids, protocol
 * lines) are tested first without a database. For the rest, PreparedProject saves a workspace and
 * its tenders, and a Site built on it writes the model, plans, schedule, diary and protocols. The
 * steps share the database and build on each other: plans() fails until model() has run, and the
 * schedule is linked to model components. The last test changes the packed scenario while it is
 * being loaded to reach the tolerated variations and the error messages.
 */
#include "core/training/training_seed_commercial.h"
#include "core/training/training_seed_site.h"

#include "core/data/bim/bim_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/workspace/workspace_document.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/training/training_project_seeder.h"
#include "core/util/zarn_clock.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Seeder = TrainingProjectSeeder;
using Site = TrainingSiteSeed;

// get<std::string>() throws when the JSON value is not a string, so a field of the wrong type ends
// the test with an exception instead of comparing as empty text.
QString s(const ordered_json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Asks the singleton again on every call, so no reference is held across the
// ZarnTestDatabase::fresh() that begins each PreparedProject.
ZarnConnection& db()
{
    return ZarnDatabase::instance().database();
}

// Returns the first selected column as text, one entry per row, so a query that needs several
// fields joins them with ||. The default argument binds the project id to a single placeholder; a
// query by model id has to pass its own list. An SQL NULL turns into an empty string here.
QStringList column(const QString& sql, const QVariantList& args = {TrainingProjectSeeder::projectId()})
{
    QStringList values;
    for (const ZarnRow& row : db().rawQuery(sql, args))
        values << row.values().value(0).toString();
    return values;
}

// The packed scenario, its data file changed by `edit` and its model's text by `model` before the
// seeder reads them.
Seeder::AssetLoader editedScenario(std::function<void(ordered_json&)> edit, std::function<void(QByteArray&)> model = {})
{
    // Both functions are captured by value because the loader is kept by the seeder and runs after
    // this call has returned. What they capture by reference themselves must still outlive the
    // seeder.
    return [edit, model](const QString& path) {
        // Reads from the installed bundle, so bundled() has to succeed before a project is built
        // with this loader.
        QByteArray bytes = Seeder::_bundle(path);
        // The model edit is optional, and calling an empty std::function would throw, hence the
        // test before the call. `edit` has no such test and must be callable, which is why a case
        // without changes passes an empty lambda.
        if (model && path.endsWith(u".ifc"))
            model(bytes);
        if (path.endsWith(u"/daten.json")) {
            // Parsing into ordered_json keeps the keys in file order, so the scenario written back
            // differs from the packed one just where `edit` touched it.
            ordered_json data = ZarnJson::parse(bytes);
            edit(data);
            bytes = ZarnJson::writeUtf8(data);
        }
        return bytes;
    };
}

// The workspace as the training action saves it before the seeding, and for each scenario
// position that the model measures a tender node as the LV step leaves it.
struct PreparedProject {
    // Filled in two stages: the seeder in the initialiser list, the parts in the constructor body
    // once the fresh database is there. A Site is constructed from both, so the project has to
    // stay alive as long as its Site.
    Seeder seeder;
    TrainingProjectParts parts;

    // The order matters: fresh database, workspace parts, saved workspace, then the tenders, which
    // are created under the project id that the workspace introduces. An empty loader leaves the
    // choice of source to the seeder.
    explicit PreparedProject(QDate today, Seeder::AssetLoader loader = {}) : seeder(today, std::move(loader))
    {
        // Every instance begins with this call, which lets the failure loop build one project
        // after another within a single test.
        ZarnTestDatabase::fresh();
        parts = seeder.prepareWorkspace();
        ShellWorkspace workspace;
        workspace.projects = {ProjectInfo::fromJson(parts.project)};
        workspace.projectStructures = {ProjectStructure::fromJson(parts.structure)};
        for (const ordered_json& plan : parts.plans)
            workspace.plans.append(ProjectPlan::fromJson(plan));
        workspace.documents = parts.documents;
        workspace.activeProjectId = Seeder::projectId();
        WorkspaceRepository(ZarnDatabase::instance())
            .saveWorkspace(WorkspaceDocument::buildEnvelope(workspace, ZarnClock::nowLocal().toIso8601()));
        CostControllingRepository costs(ZarnDatabase::instance());
        // Creates one tender per LV under its title, which is how the Holzbau query further down
        // finds its rows again.
        for (const ordered_json& lv : seeder.data()["lvs"]) {
            const QString tender =
                costs.createManualAvaTender(Seeder::projectId(), QStringLiteral("AT_OENORM"), s(lv["titel"]))
                    .value(QStringLiteral("id"))
                    .toString();
            // Positions without components get no node, since the model has nothing to measure for
            // them. The ordinal key becomes the position number. The 1.0 and 10.0 are fillers: the
            // Holzbau quantities expected later are 139.44, 134.18 and 8, so a node that the model
            // step left untouched would show up.
            for (const auto& [ordinal, position] : lv["positionen"].items())
                if (!position["bauteile"].empty())
                    costs.createAvaLvNode(tender, QStringLiteral("position"), QString::fromStdString(ordinal),
                                          s(position["kurztext"]), 1.0, s(position["einheit"]), 10.0);
        }
    }
};

// Installs the scenario bundle from the test program's folder. Tests that build a PreparedProject
// assert this first, so a missing bundle is reported as such and not as a string of later
// mismatches.
bool bundled()
{
    return Seeder::installBundled(QCoreApplication::applicationDirPath());
}

} // namespace

// A quantity is taken from the model when its unit can be measured, the LV states an amount and
// the sum over the components lies within two percent of it. The result carries the model's sum,
// not the LV's figure.
TEST(TrainingSiteSeed, ModelQuantitiesOnlyWhereTheModelAgreesWithinTwoPercent)
{
    // Every inner pair begins with a string, so the JSON library reads the nested braces as an
    // object keyed by component and not as an array of arrays.
    const ordered_json components{
        {"S1", {{"guid", "g1"}, {"name", "Stütze 1"}, {"geschoss", "EG"}, {"einheit", "Stk"}, {"menge", 1}}},
        {"S2", {{"guid", "g2"}, {"name", "Stütze 2"}, {"geschoss", "EG"}, {"einheit", "Stk"}, {"menge", 1}}},
        {"S3", {{"guid", "g3"}, {"name", "Stütze 3"}, {"geschoss", "EG"}, {"einheit", "Stk"}, {"menge", 1}}},
        {"S4", {{"guid", "g4"}, {"name", "Stütze 4"}, {"geschoss", "EG"}, {"einheit", "Stk"}, {"menge", 1}}},
        {"F1", {{"guid", "f1"}, {"name", "Boden 1"}, {"geschoss", "EG"}, {"einheit", "m²"}, {"menge", 60.0}}},
        {"F2", {{"guid", "f2"}, {"name", "Boden 2"}, {"geschoss", "EG"}, {"einheit", "m²"}, {"menge", 41.5}}},
        {"F3", {{"guid", "f3"}, {"name", "Boden 3"}, {"geschoss", "EG"}, {"einheit", "m²"}, {"menge", 1.0}}},
        {"L1", {{"guid", "l1"}, {"name", "Leiste"}, {"geschoss", "EG"}, {"einheit", "m"}, {"menge", 40.0}}},
    };
    const auto position = [](const char* unit, double quantity, ordered_json keys) {
        return ordered_json{{"einheit", unit}, {"menge", quantity}, {"bauteile", keys}};
    };
    const ordered_json four{"S1", "S2", "S3", "S4"};
    // The deviation is measured against the LV quantity: 4 for 4.08 is off by 0.08 / 4.08 = 1.96 %
    // and passes, while 4 for 4.1 is off by 2.4 % and gives nothing. In the mixed-unit case F1 and
    // F2 alone would hit 101.5 exactly, so the refusal can come from L1's unit alone. The unknown
    // key X9 is merely skipped, because the other two still add up to the expected sum.
    const std::tuple<const char*, ordered_json, std::optional<double>> cases[] = {
        {"4 Stk for 3.93", position("Stk", 3.93, four), 4},
        {"4 Stk for 4.08", position("Stk", 4.08, four), 4},
        {"4 Stk for 4.1 (2.4 %)", position("Stk", 4.1, four), std::nullopt},
        {"101.5 m² for 100 (1.5 %)", position("m²", 100, {"F1", "F2"}), 101.5},
        {"102.5 m² for 100 (2.5 %)", position("m²", 100, {"F1", "F2", "F3"}), std::nullopt},
        {"one component in m among m²", position("m²", 101.5, {"F1", "F2", "L1"}), std::nullopt},
        {"a key not among the components", position("m²", 101.5, {"F1", "X9", "F2"}), 101.5},
        {"a unit the model does not give", position("PA", 1, {"S1"}), std::nullopt},
        {"no quantity in the LV", position("Stk", 0, four), std::nullopt},
        {"only unknown keys", position("m", 40, {"X1"}), std::nullopt},
        {"length", position("m", 40.5, {"L1"}), 40},
    };
    for (const auto& [name, entry, sum] : cases) {
        // Whether there is a result is asserted before the sum is looked at, so the skip below is
        // reached just for cases that expect none.
        const std::optional<TrainingModelQuantity> quantity = Site::modelQuantity(entry, components);
        ASSERT_EQ(quantity.has_value(), sum.has_value()) << name;
        if (!quantity)
            continue;
        // Adds up the single inputs because the sum has to be right in the parts that get stored
        // per component. For F1 and F2 that is 60.0 + 41.5 = 101.5.
        double total = 0;
        for (const BimQuantityInput& input : quantity->inputs)
            total += input.value;
        EXPECT_DOUBLE_EQ(total, *sum) << name;
    }
    const std::optional<TrainingModelQuantity> columns = Site::modelQuantity(position("Stk", 4, four), components);
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->kind, BimQuantityKind::count);
    // The inputs follow the order of the position's keys, so index 3 belongs to S4, and guid, name
    // and storey are carried over from the component.
    EXPECT_EQ(columns->inputs[3].guid, "g4");
    EXPECT_EQ(columns->inputs[3].name, "Stütze 4");
    EXPECT_EQ(columns->inputs[3].storey, "EG");
    EXPECT_EQ(Site::quantityKind(QStringLiteral("m²")), BimQuantityKind::area);
    EXPECT_EQ(Site::quantityKind(QStringLiteral("m³")), BimQuantityKind::volume);
}

// Progress is the share of calendar days with both ends counted: from 3 to 16 May are 14 days, 3
// to 10 May are 8, and 8 / 14 gives 57 percent. A task that is still running is capped at 95, so
// 100 stays reserved for completed ones.
TEST(TrainingSiteSeed, TaskStateOnTheDayInWholeCalendarDays)
{
    const QDate today(2027, 5, 10);
    struct Case {
        const char* name;
        QDate start;
        QDate end;
        // Input: the end the scenario states as a fact, if there is one. The last member, `ended`,
        // is the actual end expected in the result, which stays empty as long as the stated day
        // lies in the future.
        std::optional<QDate> actualEnd;
        const char* status;
        double progress;
        bool started;
        std::optional<QDate> ended;
    };
    // Share above 95: 1 April to 11 May are 41 days, 40 of them reached, which is 97 percent and
    // is cut to 95. A task ending today has reached all its days but still counts as running
    // unless an actual end says otherwise. With an actual end on 12 May the share is still taken
    // over the planned 14 days; over the 10 days to that end it would be 80.
    const Case cases[] = {
        {"running, 8 of 14 days", {2027, 5, 3}, {2027, 5, 16}, {}, "in_progress", 57, true, {}},
        {"completed by its end", {2027, 5, 3}, {2027, 5, 5}, {}, "completed", 100, true, QDate(2027, 5, 5)},
        {"planned", {2027, 5, 11}, {2027, 5, 28}, {}, "planned", 0, false, {}},
        {"share above 95", {2027, 4, 1}, {2027, 5, 11}, {}, "in_progress", 95, true, {}},
        {"ending today still runs", {2027, 5, 6}, {2027, 5, 10}, {}, "in_progress", 95, true, {}},
        {"milestone on today", {2027, 5, 10}, {2027, 5, 10}, {}, "in_progress", 95, true, {}},
        {"actual end today, planned later",
         {2027, 5, 3},
         {2027, 5, 20},
         QDate(2027, 5, 10),
         "completed",
         100,
         true,
         QDate(2027, 5, 10)},
        {"actual end after its plan",
         {2027, 3, 29},
         {2027, 4, 16},
         QDate(2027, 4, 19),
         "completed",
         100,
         true,
         QDate(2027, 4, 19)},
        {"actual end still to come", {2027, 5, 3}, {2027, 5, 16}, QDate(2027, 5, 12), "in_progress", 57, true, {}},
    };
    for (const Case& c : cases) {
        const TrainingTaskState state = Site::taskState(c.start, c.end, c.actualEnd, today);
        EXPECT_EQ(state.status, c.status) << c.name;
        EXPECT_EQ(state.progress, c.progress) << c.name;
        // A started task reports its planned start as the actual one; a planned task must report
        // no start at all, not an invalid date.
        EXPECT_EQ(state.actualStart, c.started ? std::optional(c.start) : std::nullopt) << c.name;
        EXPECT_EQ(state.actualEnd, c.ended) << c.name;
    }
    // Across the spring change of summer time a day is still a day.
    EXPECT_EQ(Site::taskState({2027, 3, 22}, {2027, 4, 4}, {}, {2027, 3, 29}).progress, 57);
}

TEST(TrainingSiteSeed, SmallRules)
{
    // Pin ids are padded to two digits, so they sort as text in numeric order up to 99; the query
    // over legacy_id below relies on that order.
    EXPECT_EQ(Site::pinId(1), "ovrs-pin-01");
    EXPECT_EQ(Site::pinId(9), "ovrs-pin-09");
    EXPECT_EQ(Site::pinId(10), "ovrs-pin-10");
    // Zero takes the plural in German, so just a count of one gets the singular form.
    EXPECT_EQ(Site::protocolLine(0), "Protokolle: 0 Besprechungen");
    EXPECT_EQ(Site::protocolLine(1), "Protokolle: 1 Besprechung");
    EXPECT_EQ(Site::protocolLine(2), "Protokolle: 2 Besprechungen");
    EXPECT_EQ(TrainingSeedCommercial::tradeName(QStringLiteral("08")), "Bodenbeläge");
    // A trade number without a name gives no value instead of an empty name, so a caller can tell
    // the two apart.
    EXPECT_EQ(TrainingSeedCommercial::tradeName(QStringLiteral("02")), std::nullopt);
}

// Runs the unedited scenario with 10 May 2027 as today and compares every step's rows and log
// line. The fixed counts and dates follow from the packed data and this date, so a change to the
// scenario needs the matching change here.
TEST(TrainingSiteSeed, TheScenarioOnTheTenthOfMay)
{
    ASSERT_TRUE(bundled()) << "schulung.rcc beside the test program";
    PreparedProject project(QDate(2027, 5, 10));
    const QString id = Seeder::projectId();
    Site site(project.seeder, project.parts, ZarnDatabase::instance());
    // The elements of a braced list are evaluated from left to right, which guarantees that the
    // model is read before the plans, schedule and diary. The same calls as arguments in
    // parentheses would have no fixed order.
    const QStringList log{site.model(), site.plans(), site.schedule(), site.diary()};
    const QStringList closing = site.protocols();

    // The model: storeys and spaces linked, take-offs only from the model's components.
    BimRepository models(ZarnDatabase::instance());
    // Asserted rather than expected, because first() on an empty list is not allowed and the
    // queries below depend on this id.
    ASSERT_EQ(models.models(id).size(), 1);
    const QString modelId = models.models(id).first().id;
    QStringList storeys;
    for (const BimStoreyRecord& storey : models.storeys(modelId))
        storeys << storey.name + u'=' + storey.levelId;
    EXPECT_EQ(storeys, (QStringList{"Gründung=ovrs-gruendung", "EG=ovrs-eg", "Dach=ovrs-dach"}));
    QStringList spaces;
    for (const BimSpaceRecord& space : models.spaces(modelId))
        spaces << space.number;
    EXPECT_EQ(spaces, (QStringList{"EG.01", "EG.02", "EG.03", "EG.04", "EG.05", "EG.06"}));
    // Read from the table itself to show the stored link from a space to a room of the workspace,
    // not merely the number taken from the model.
    EXPECT_EQ(column(QStringLiteral("SELECT room_id FROM bim_spaces WHERE model_id = ? ORDER BY number"), {modelId}),
              (QStringList{"ovrs-raum-eg-01", "ovrs-raum-eg-02", "ovrs-raum-eg-03", "ovrs-raum-eg-04",
                           "ovrs-raum-eg-05", "ovrs-raum-eg-06"}));
    // One take-off per measured component. The same 35 returns below as the sum of the builds
    // links and in the schedule's log line.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM quantity_items WHERE project_id = ? AND id LIKE 'bimq:%' "
                                    "AND deleted_at IS NULL"))
                  .value(0),
              "35");
    // These nodes were created with filler values, so the figures show that the model step wrote
    // its quantities into the LV.
    EXPECT_EQ(column(QStringLiteral("SELECT n.quantity FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = n.tender_id "
                                    "WHERE t.project_id = ? AND t.title = 'Holzbau' ORDER BY n.position_no")),
              (QStringList{"139.44", "134.18", "8"}));
    // Beginning and end are compared separately, which leaves the total number of components open
    // while the counts of storeys, spaces and positions are fixed.
    EXPECT_TRUE(log[0].startsWith("BIM: IFC-Gesamtmodell mit ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(" Bauteilen, 3 Geschossen und 6 Räumen verknüpft, 8 LV-Positionen mit Mengen aus "
                                "dem Modell"))
        << log[0].toStdString();

    // The plan viewer's state, its rooms and issues, and the defect at the model.
    const QStringList states = column(QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ?"));
    ASSERT_EQ(states.size(), 1);
    const ordered_json state = ZarnJson::parse(states[0]);
    QStringList keys;
    for (const auto& [key, value] : state.items())
        keys << QString::fromStdString(key);
    // ordered_json iterates in insertion order, so this comparison fixes the sequence of the keys
    // as well as their names.
    EXPECT_EQ(keys, (QStringList{"openPdfPaths", "openPdfNames", "selectedScale", "selectedScaleByPlan", "planRecords",
                                 "roomsByPlan", "lvPositions", "measurementsByPlan", "projectObjectsByPlan",
                                 "markupsByPlan"}));
    EXPECT_EQ(s(state["openPdfNames"][0]), "SV-A-101_Grundriss_EG.pdf");
    EXPECT_EQ(state["selectedScaleByPlan"].size(), 11u);
    QStringList favourites;
    for (const ordered_json& record : state["planRecords"])
        if (record["favorite"].get<bool>())
            favourites << s(record["id"]);
    EXPECT_EQ(favourites, QStringList{"ovrs-record-ovrs-plan-a101"});
    // The plans are keyed by something this test does not spell out, so the first entry is taken.
    // The reference points into `state`, which therefore has to outlive it.
    const ordered_json& room = state["roomsByPlan"].begin().value()[0];
    EXPECT_EQ(s(room["id"]), "pv-ovrs-raum-eg-01");
    // Area and perimeter fit together: a rectangle of 7.8 by 4.8 m has 37.44 m² and a perimeter of
    // 25.2 m.
    EXPECT_DOUBLE_EQ(room["areaSquareMeters"].get<double>(), 37.44);
    EXPECT_DOUBLE_EQ(room["perimeterMeters"].get<double>(), 25.2);
    const ordered_json& pin = state["projectObjectsByPlan"].begin().value()[0];
    EXPECT_EQ(s(pin["id"]), "ovrs-pin-01");
    EXPECT_EQ(s(pin["company"]), "Stahlbau Beispiel GmbH");
    EXPECT_EQ(s(pin["trade"]), "Metallbau / Schlosser");
    EXPECT_EQ(s(pin["responsible"]), "Paul Probe");
    // A date without a time is written as midnight with milliseconds and without a zone suffix.
    EXPECT_EQ(s(pin["createdAt"]), "2027-05-04T00:00:00.000");
    EXPECT_EQ(s(pin["description"]), "Sockelblech an der Eingangstür verbogen, vor Übergabe tauschen. Schulungsdaten.");
    EXPECT_EQ(
        column(QStringLiteral("SELECT COUNT(*) FROM plan_rooms WHERE project_id = ? AND deleted_at IS NULL")).value(0),
        "6");
    EXPECT_EQ(column(QStringLiteral("SELECT legacy_id || ' ' || status FROM project_issues WHERE project_id = ? AND "
                                    "legacy_source = 'planviewer' AND deleted_at IS NULL ORDER BY legacy_id")),
              (QStringList{"ovrs-pin-01 open", "ovrs-pin-02 open", "ovrs-pin-03 open", "ovrs-pin-04 inProgress",
                           "ovrs-pin-05 open", "ovrs-pin-06 open"}));
    // The inner join drops issues without a located_at link, so the list holds just the defect
    // placed at the model. Its target is the model id, a colon and the component's guid, which
    // makes modelId part of the expected text.
    const QStringList defect = column(
        QStringLiteral("SELECT i.title || ' | ' || l.target_id FROM project_issues i JOIN zarn_entity_links l ON "
                       "l.source_id = i.id AND l.relation_type = 'located_at' WHERE i.project_id = ?"));
    EXPECT_EQ(defect, QStringList{"Holzstütze D7: Anschluss Riemenboden festlegen (Kollision K-001) | " + modelId +
                                  ":1SkiTWPD07zarnova00027"});
    EXPECT_EQ(log[1], "Pläne: 11 Pläne, 6 Räume im Grundriss, 6 Mängel, Aufgaben und Rückfragen im Plan, 1 Mangel am "
                      "Modell");

    // The schedule as of today.
    QMap<QString, ScheduleTask> tasks;
    // Inserting under an existing code would replace the earlier task, so the size of 19 also
    // shows that no code occurs twice.
    for (const ScheduleTask& task : ProjectScheduleRepository(ZarnDatabase::instance()).listTasks(id))
        tasks.insert(task.code, task);
    ASSERT_EQ(tasks.size(), 19);
    // T04 has the 57 percent of the 8 of 14 days worked out in the task state test. T05 is
    // completed by its end, and T06 is still planned and must not carry an actual start.
    EXPECT_EQ(tasks["T04"].status, "in_progress");
    EXPECT_EQ(tasks["T04"].progress, 57);
    EXPECT_EQ(tasks["T05"].status, "completed");
    EXPECT_EQ(tasks["T05"].actualEnd, QDate(2027, 5, 5));
    EXPECT_EQ(tasks["T06"].status, "planned");
    EXPECT_EQ(tasks["T06"].actualStart, std::nullopt);
    EXPECT_EQ(tasks["T02"].actualEnd, QDate(2027, 4, 19));
    EXPECT_EQ(tasks["T04"].company, "Holzbau Muster GmbH");
    EXPECT_EQ(tasks["T04"].trade, "Holzbau");
    EXPECT_EQ(tasks["T04"].notes, "Wände in Elementbauweise");
    EXPECT_EQ(tasks["M0"].trade, "Bauherr");
    EXPECT_EQ(tasks["M0"].company, "");
    // 190 is 19 times ten, which fits the last of the 19 tasks with sort numbers in steps of ten.
    EXPECT_EQ(tasks["M1"].sortOrder, 190);
    EXPECT_EQ(tasks["M1"].responsible, "Paul Probe");
    const QList<ScheduleDependency> dependencies =
        ProjectScheduleRepository(ZarnDatabase::instance()).listDependencies(id);
    EXPECT_EQ(dependencies.size(), 17);
    const std::optional<ScheduleBaseline> baseline =
        ProjectScheduleRepository(ZarnDatabase::instance()).latestBaseline(id);
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->title, "Basisplan zum Auftrag (Schulungsdaten)");
    // Counts the components linked to each task: 15 + 1 + 12 + 1 + 6 = 35, the number the log line
    // gives for the 4D link. Tasks without components do not appear in the grouping.
    EXPECT_EQ(
        column(QStringLiteral("SELECT source_id || ' ' || COUNT(*) FROM zarn_entity_links WHERE project_id = ? "
                              "AND relation_type = 'builds' AND deleted_at IS NULL GROUP BY source_id ORDER BY "
                              "source_id")),
        (QStringList{"ovrs-task-T02 15", "ovrs-task-T03 1", "ovrs-task-T04 12", "ovrs-task-T06 1", "ovrs-task-T13 6"}));
    EXPECT_EQ(log[2], "Termine: 19 Vorgänge von der Vergabe bis zur Übergabe, mit Abhängigkeiten, Basisplan und 35 "
                      "Modellbauteilen (4D)");

    // The diary up to today and the protocol.
    const QList<DailyReport> days = DailyReportRepository(ZarnDatabase::instance()).listForProject(id);
    ASSERT_EQ(days.size(), 6);
    // The list runs from the newest day to the oldest, so last() is the first day on site, whose
    // entries are checked in detail below.
    EXPECT_EQ(days.first().dayKey(), "2027-05-07");
    EXPECT_EQ(days.last().dayKey(), "2027-04-12");
    EXPECT_EQ(days.last().workforceEntries.value(0).company, "Beispiel Bau GmbH");
    EXPECT_EQ(days.last().workforceEntries.value(0).workers, 4);
    // The report must point to the copy made while preparing the workspace, not to the bare file
    // name that the scenario uses.
    EXPECT_EQ(days.last().photoPaths, QStringList{project.parts.photoPaths.value("Foto 1.jpg")});
    EXPECT_EQ(s((*days.last().weather)["source"]), "fiktiv (Schulungsdaten)");
    EXPECT_EQ(s((*days.last().weather)["resolvedLocation"]), "Musterdorf");
    EXPECT_EQ(days.last().notes, "Schulungsdaten");
    EXPECT_EQ(log[3], "Bautagebuch: 6 Tage mit Wetter, Personal und Ereignissen");
    const QList<ProjectProtocol> protocols = ProjectProtocolRepository(ZarnDatabase::instance()).listForProject(id);
    ASSERT_EQ(protocols.size(), 1);
    EXPECT_EQ(protocols[0].title, "Baubesprechung Nr. 7");
    EXPECT_EQ(protocols[0].protocolDate.date(), QDate(2027, 5, 6));
    EXPECT_TRUE(protocols[0].summary.endsWith(" (Schulungsdaten)"));
    EXPECT_FALSE(protocols[0].participants.contains(u"ROH-"));
    // The closing lines come from protocols() and are therefore requested last. The date in the
    // third line is the seeder's today, written the German way.
    EXPECT_EQ(closing, (QStringList{"Protokolle: 1 Besprechung",
                                    "Dokumente: 20 Dateien (IFC-Modell, 15 LVs nach "
                                    "ÖNORM A 2063)",
                                    "Alle Termine sind so verschoben, dass heute (10.05.2027) mitten in der "
                                    "Ausführung liegt."}));
}

// The first block changes details that the seeding has to tolerate and checks what is stored
// instead. The table after it holds changes that must stop the seeding, each with its exact German
// message.
TEST(TrainingSiteSeed, ScenarioVariationsAndTheirFailures)
{
    ASSERT_TRUE(bundled());
    // The return type is spelled out as a reference: without it the lambda would return a copy,
    // and the edits below would be lost.
    const auto scenario = [](ordered_json& data) -> ordered_json& { return data["szenario"]; };
    {
        // An unknown person, a successor named twice, a photo without a copy, a day after today; a
        // storey "OG" and a space without number in the model.
        PreparedProject project(QDate(2027, 5, 10), editedScenario(
                                                        [&](ordered_json& data) {
                                                            // Entries are plain arrays addressed by position;
                                                            // element 9 names the responsible person by key. An
                                                            // unknown key ends up as an empty name, as checked
                                                            // further down.
                                                            scenario(data)["plan_eintraege"][0][9] = "niemand";
                                                            // The pair names the successor first and the
                                                            // predecessor second. Afterwards T04 may have a
                                                            // single predecessor row, the one to T01.
                                                            scenario(data)["abhaengigkeiten"].push_back({"T04", "T01"});
                                                            scenario(data)["bautagebuch"][0][5].push_back("Foto 9.jpg");
                                                        },
                                                        [](QByteArray& model) {
                                                            // Edits the text of the IFC file. The storey name no
                                                            // longer matches a level of the project, and the
                                                            // last space loses its number and with it the means
                                                            // to find its room.
                                                            model.replace("$,'Dach',$,$", "$,'OG',$,$");
                                                            model.replace("$,'EG.06',$", "$,$,$");
                                                        }));
        Site site(project.seeder, project.parts, ZarnDatabase::instance());
        site.model();
        const QString modelId = column(QStringLiteral("SELECT id FROM bim_models WHERE project_id = ?")).value(0);
        // Joining with || would give NULL if level_id were NULL, and the entry would then read as
        // empty. The expected "OG=" therefore shows that an unmatched storey stores an empty
        // string.
        EXPECT_EQ(column(QStringLiteral("SELECT name || '=' || level_id FROM bim_storeys WHERE model_id = ? ORDER BY "
                                        "sort_order"),
                         {modelId}),
                  (QStringList{"Gründung=ovrs-gruendung", "EG=ovrs-eg", "OG="}));
        // The space without a number sorts first because its number is an empty string, and its
        // room link is empty as well.
        EXPECT_EQ(column(QStringLiteral("SELECT number || '=' || room_id FROM bim_spaces WHERE model_id = ? ORDER BY "
                                        "number"),
                         {modelId}),
                  (QStringList{"=", "EG.01=ovrs-raum-eg-01", "EG.02=ovrs-raum-eg-02", "EG.03=ovrs-raum-eg-03",
                               "EG.04=ovrs-raum-eg-04", "EG.05=ovrs-raum-eg-05"}));
        site.plans();
        site.schedule();
        EXPECT_EQ(site.diary(), "Bautagebuch: 6 Tage mit Wetter, Personal und Ereignissen");
        const ordered_json state = ZarnJson::parse(
            column(QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ?")).value(0));
        EXPECT_EQ(s(state["projectObjectsByPlan"].begin().value()[0]["responsible"]), "");
        EXPECT_EQ(column(QStringLiteral("SELECT predecessor_id FROM schedule_dependencies WHERE project_id = ? AND "
                                        "successor_id = 'ovrs-task-T04'")),
                  QStringList{"ovrs-task-T01"});
        // The added photo has no prepared copy and is left out, so the count stays at one instead
        // of storing a path that leads nowhere.
        EXPECT_EQ(DailyReportRepository(ZarnDatabase::instance())
                      .listForProject(Seeder::projectId())
                      .last()
                      .photoPaths.size(),
                  1);
    }

    using Edit = std::function<void(ordered_json&)>;
    using Step = std::function<void(Site&)>;
    // The cases that fail in the schedule share these steps; the model and the plans have to get
    // through the edited data first.
    const Step throughSchedule = [](Site& site) {
        site.model();
        site.plans();
        site.schedule();
    };
    // Every row holds an edit, the steps to run and the message expected from them. The `scenario`
    // helper is captured by reference, which works because the table is used within the same
    // function.
    const std::tuple<const char*, Edit, Step, QString> failures[] = {
        {"a pin's LV without best bidder", [&](ordered_json& data) { data["lvs"][4]["bestbieter"] = "9"; },
         [](Site& site) {
             site.model();
             site.plans();
         },
         "Im Schulungsszenario hat das LV „06“ keinen Bestbieter."},
        {"no site manager", [&](ordered_json& data) { scenario(data)["personen"].erase("bauleitung"); },
         throughSchedule, "Im Schulungsszenario fehlt der Eintrag „bauleitung“."},
        {"a dependency on an unknown task",
         [&](ordered_json& data) {
             scenario(data)["abhaengigkeiten"].push_back({"T04", "T99"});
         },
         throughSchedule, "Im Schulungsszenario gibt es keinen Vorgang „T99“."},
        {"an end before the start", [&](ordered_json& data) { scenario(data)["termine"][3][4] = "2027-04-01"; },
         throughSchedule, "Das Enddatum darf nicht vor dem Startdatum liegen."},
        {"no tasks",
         [&](ordered_json& data) {
             // The dependencies are emptied too, since they would otherwise name tasks that no
             // longer exist, which is the failure of another row. What remains is a baseline
             // without any task.
             scenario(data)["termine"] = ordered_json::array();
             scenario(data)["abhaengigkeiten"] = ordered_json::array();
         },
         [](Site& site) {
             site.model();
             site.schedule();
         },
         "Ein Basisplan benötigt mindestens einen Vorgang."},
        {"the plans before the model", [](ordered_json&) {}, [](Site& site) { site.plans(); },
         "Das Modell des Schulungsprojekts ist noch nicht eingelesen."},
    };
    for (const auto& [name, edit, steps, message] : failures) {
        // Built outside errorOf, so the edited scenario must still get through preparing the
        // workspace and creating the tenders. The error has to come from the steps themselves.
        PreparedProject project(QDate(2027, 5, 10), editedScenario(edit));
        Site site(project.seeder, project.parts, ZarnDatabase::instance());
        EXPECT_EQ(errorOf([&] { steps(site); }), message) << name;
    }
}
