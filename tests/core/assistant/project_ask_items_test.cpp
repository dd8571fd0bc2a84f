/*
 * Checks how project data becomes the uniform items that questions are answered from. The fixture
 * writes one small project to the database and keeps its plan in memory; items() reads the
 * records, joins them with the plan and appends the built-in help articles. One test looks at the
 * fields of the items, the next runs real questions over the same list, and the last covers the
 * text helpers for quantities and houses. Positions in the list matter, because the first test
 * reaches the items by index.
 */
#include "core/assistant/project_ask_items.h"
#include "core/assistant/project_question_engine.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_database.h"
#include "core/help/help_library.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestDatabase::insertRow;

// Project p1: a plan, a defect and a task of the firm "Bauer Bodenbau", a schedule task and an LV
// position about screed, the firm as participant for screed, and the manual.
class ProjectAskItemsStore : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        // A second project without records of its own; items() is built for p1.
        ZarnTestDatabase::insertProject("p2");
        ProjectIssueRepository issues(ZarnDatabase::instance());
        // Numbers are given out by the repository per kind, so one issue of each kind yields
        // M-0001 and A-0001, which the tests below rely on.
        for (const auto& [kind, title] : {std::pair{ProjectIssueKind::defect, QStringLiteral("Risse im Belag")},
                                          std::pair{ProjectIssueKind::task, QStringLiteral("Abnahme vorbereiten")}}) {
            NewProjectIssue issue;
            issue.projectId = "p1";
            issue.kind = kind;
            issue.title = title;
            // The firm is stored in the payload; from there it must reach the item's company
            // field, where the question "bauer" finds it.
            issue.payload = {{"company", "Bauer Bodenbau GmbH"}};
            issues.create(issue);
        }
        ScheduleTask task;
        task.id = "t1";
        task.projectId = "p1";
        task.code = "V-010";
        task.title = "Estrich EG";
        task.building = "Haus B";
        task.startDate = QDate(2026, 6, 1);
        task.endDate = QDate(2026, 6, 12);
        // One day after the planned start, so that the two dates can be told apart in the item.
        task.actualStart = QDate(2026, 6, 2);
        // Not a whole number, to show that the status text drops the fraction: 40.4 becomes "40
        // %".
        task.progress = 40.4;
        task.isMilestone = true;
        ProjectScheduleRepository(ZarnDatabase::instance()).saveTask(task);
        // Snapshot, tender and position are inserted in this order because each later row refers
        // to the id of the one before.
        insertRow(db(), "calculation_snapshots",
                  {{"id", "s1"}, {"project_id", "p1"}, {"revision_code", "A"}, {"revision_no", 1}});
        insertRow(db(), "ava_tenders",
                  {{"id", "lv1"},
                   {"project_id", "p1"},
                   {"source_snapshot_id", "s1"},
                   {"tender_code", "LV01"},
                   {"title", "Rohbau"},
                   {"created_at", "2026-01-01T00:00:00Z"}});
        insertRow(db(), "ava_lv_nodes",
                  {{"id", "n1"},
                   {"tender_id", "lv1"},
                   {"node_type", "position"},
                   {"position_no", "01.0010"},
                   {"short_text", "Zementestrich 60 mm"},
                   {"unit", "m2"},
                   {"quantity", 125.5},
                   {"calculation_total", 0},
                   {"sort_order", 1}});
        CompanyDirectoryRepository(ZarnDatabase::instance())
            .addParticipant("p1", "Bauer Bodenbau GmbH", QString(), ProjectCompanyRole::contractor, "Estricharbeiten");
        // Plans are not read from the database here; build() receives them as an argument, so this
        // one is only kept in the member.
        ProjectPlan plan;
        plan.projectId = "p1";
        plan.planId = "plan1";
        plan.number = "A-101";
        plan.title = "Grundriss EG";
        plan.building = "Haus B";
        plan.floor = "EG";
        plans = {plan};
    }

    // Must run after SetUp(), since it reads the database anew on each call. Help articles come
    // last, which leaves the project's six items at indexes 0 to 5.
    QList<AskItem> items()
    {
        QList<AskItem> all =
            ProjectAskItems::build("p1", plans, {}, ProjectAskItems::read(ZarnDatabase::instance(), "p1"));
        for (const HelpArticle& article : HelpLibrary::builtIn().articles)
            all << ProjectAskItems::ofArticle(article.id, article.title, article.chapter, article.keywords,
                                              article.body);
        return all;
    }

    QList<ProjectPlan> plans;
};

// Writes an item as kind and number, which is easier to compare than ids made by the database. A
// company has no number and appears as "company." with nothing after the dot.
QStringList keysOf(const ProjectAnswer& answer)
{
    QStringList keys;
    for (const AskItem& item : answer.items)
        keys << askKindName(item.kind) + QLatin1Char('.') + item.number;
    return keys;
}

} // namespace

TEST_F(ProjectAskItemsStore, EverySourceGivesItsItemsWithTheirFields)
{
    const QList<AskItem> all = items();
    // Stops the test here if items are missing, because the code below reads indexes up to 6
    // without checking.
    ASSERT_GT(all.size(), 6);
    QStringList kinds;
    for (qsizetype i = 0; i < 6; ++i)
        kinds << askKindName(all[i].kind);
    EXPECT_EQ(kinds, QStringList({"plan", "defect", "task", "schedule", "lv", "company"}));
    // The plan says "Haus B"; the item keeps the bare letter so that different spellings of a
    // house compare equal.
    EXPECT_EQ(all[0].house, "B");
    EXPECT_EQ(all[0].level, "EG");
    EXPECT_EQ(all[1].number, "M-0001");
    EXPECT_EQ(all[1].company, "Bauer Bodenbau GmbH");

    const AskItem& task = all[3];
    EXPECT_EQ(task.number, "V-010");
    EXPECT_EQ(task.status, "40 % · Meilenstein");
    EXPECT_TRUE(task.open);
    EXPECT_EQ(task.start, QDate(2026, 6, 2)) << "the actual start wins";
    EXPECT_EQ(task.end, QDate(2026, 6, 12));
    EXPECT_EQ(task.house, "B");

    EXPECT_EQ(all[4].number, "01.0010");
    EXPECT_EQ(all[4].title, "Zementestrich 60 mm");
    // Title of the tender, then quantity and unit, with a German decimal comma: 125.5 becomes
    // "125,5".
    EXPECT_EQ(all[4].status, "Rohbau · 125,5 m2");
    EXPECT_FALSE(all[4].open);

    const AskItem& firm = all[5];
    EXPECT_EQ(firm.title, "Bauer Bodenbau GmbH");
    EXPECT_TRUE(firm.status.startsWith("Ausführende Firma · Estricharbeiten")) << firm.status.toStdString();
    EXPECT_EQ(firm.trade, "Estricharbeiten");

    const AskItem& help = all[6];
    EXPECT_EQ(help.kind, AskKind::help);
    EXPECT_FALSE(help.status.isEmpty()) << "the chapter";
    EXPECT_EQ(all.size(), 6 + HelpLibrary::builtIn().articles.size());
}

TEST_F(ProjectAskItemsStore, QuestionsFindTheProjectsItems)
{
    const QList<AskItem> all = items();
    // Lies between the start on 2 June and the end on 12 June, so the schedule task is running and
    // not yet overdue.
    const ZarnDateTime now = ZarnDateTime::local(2026, 6, 3, 9);
    const ProjectAnswer firm = ProjectQuestionEngine::ask("bauer", all, now);
    // The firm is found through the company field of the defect and the task, neither of which
    // names it in its title, and through its own entry. Case does not matter.
    EXPECT_EQ(keysOf(firm), QStringList({"defect.M-0001", "task.A-0001", "company."}));

    const ProjectAnswer screed = ProjectQuestionEngine::ask("Estrich", all, now);
    // A word of the firm's trade, so it must stand in firm, trade, person or title: the firm's
    // defect about its floor is not about screed. Dated open items come before undated ones.
    EXPECT_EQ(keysOf(screed), QStringList({"schedule.V-010", "lv.01.0010", "company."}));

    const ProjectAnswer howTo = ProjectQuestionEngine::ask("Wie lege ich ein Projekt an?", all, now);
    // With an empty answer the loop below would check nothing.
    ASSERT_FALSE(howTo.items.isEmpty());
    QStringList ids;
    for (const AskItem& item : howTo.items) {
        // A how-to question is answered from the manual alone, even though the word "Projekt"
        // could fit other items.
        EXPECT_EQ(item.kind, AskKind::help);
        ids << item.id;
    }
    EXPECT_TRUE(ids.contains("projekt-anlegen")) << ids.join(' ').toStdString();
}

TEST(ProjectAskItems, QuantityAndHouseAreWrittenForQuestions)
{
    // Decimals appear only where needed, so 3.0 gives "3", and thousands get a dot. Zero is a real
    // quantity, while a missing one becomes a dash.
    const QList<std::pair<std::optional<double>, QString>> quantities = {
        {125.5, "125,5"}, {3.0, "3"}, {1234.25, "1.234,25"}, {0.0, "0"}, {std::nullopt, "–"}};
    for (const auto& [value, text] : quantities)
        EXPECT_EQ(ProjectAskItems::quantity(value), text) << text.toStdString();
    // Shortened to a capital letter only if the text is a single letter, with or without "Haus"
    // before it; outer and doubled spaces are ignored. "Haus 1" and "Haus AB" stay as they are,
    // and so does "Reihenhaus C", where "haus" is merely the end of a longer word.
    const QList<std::pair<QString, QString>> houses = {
        {"Haus A", "A"},      {"haus  c", "C"},       {"HAUS b", "B"}, {" b ", "B"},
        {"Haus 1", "Haus 1"}, {"Haus AB", "Haus AB"}, {"", ""},        {"Reihenhaus C", "Reihenhaus C"}};
    for (const auto& [input, expected] : houses)
        EXPECT_EQ(ProjectAskItems::house(input), expected) << input.toStdString();
}
