/*
 * Checks the generator that turns a list of trades and buildings into a first construction
 * schedule. Each trade gets a phase from its code or name. Trades are then merged, laid out per
 * building with a takt between the buildings, framed by milestones and linked by dependencies. The
 * tests address tasks by title and compare links as text, so the wording of titles is part of what
 * they check. The last test feeds a generated plan to the schedule calculation to show that dates
 * and dependencies agree.
 */
#include "core/schedule/rough_schedule.h"
#include "core/schedule/schedule_calculation.h"
#include "core/util/zarn_clock.h"

#include <gtest/gtest.h>

namespace {

using Calc = ScheduleCalculation;

// Shared default start, 3 March 2025. Many expected dates below are counted from it and shift if
// it changes.
const QDate monday(2025, 3, 3);

// The source text stays unset, so tests built on this see only code, name and company.
RoughTrade trade(const QString& code, const QString& name, const QString& company = QString())
{
    return RoughTrade{code, name, company, std::nullopt};
}

// Builds with one building and a takt of 10 workdays unless told otherwise. No id maker is set, so
// ids come from the clock; a test that compares ids has to override the clock or call build
// itself.
RoughScheduleResult plan(const QList<RoughTrade>& trades, const QStringList& buildings = {"Haus 1"}, int takt = 10,
                         const QDate& start = monday)
{
    RoughSchedule::Options options;
    options.responsible = QStringLiteral("Bauleitung");
    options.taktWorkdays = takt;
    return RoughSchedule::build(buildings, QStringLiteral("p1"), start, trades, options);
}

// Returns a reference into the result, so the result must be a named object and must not be
// reassigned while the reference is in use. A missing title fails the test without stopping it.
const ScheduleTask& titled(const RoughScheduleResult& result, const QString& title)
{
    for (const ScheduleTask& task : result.tasks) {
        if (task.title == title)
            return task;
    }
    // Static, so that the reference returned after a failure stays valid. Its empty fields then
    // usually make the following checks fail as well.
    static const ScheduleTask none;
    ADD_FAILURE() << "no task " << title.toStdString();
    return none;
}

QStringList titles(const RoughScheduleResult& result)
{
    QStringList list;
    for (const ScheduleTask& task : result.tasks)
        list.append(task.title);
    return list;
}

// "from>to relation lag" by title.
QStringList links(const RoughScheduleResult& result)
{
    // Dependencies hold only ids, and these change with the build moment. Replacing them by titles
    // keeps the expected lists readable and stable. An id that matches no task would show up as an
    // empty title.
    QHash<QString, QString> titleOf;
    for (const ScheduleTask& task : result.tasks)
        titleOf.insert(task.id, task.title);
    QStringList list;
    for (const ScheduleDependency& d : result.dependencies)
        list.append(QStringLiteral("%1>%2 %3 %4")
                        .arg(titleOf.value(d.predecessorId), titleOf.value(d.successorId), code(d.relation))
                        .arg(d.lagWorkdays));
    return list;
}

TEST(RoughScheduleTest, MergesOneMainCodeIntoOneTaskPerBuilding)
{
    // Freezes the clock until the end of the test, so the creation time checked below is exact.
    const ZarnClock::Override clock(ZarnDateTime::utc(2025, 2, 20, 9, 0));
    const RoughScheduleResult result =
        plan({trade("211.1", "Baumeister", "A"), trade("211.5", "Betonarbeiten", "B")}, {"Haus 1"});

    // Both trades share the main code 211 and the phase, so they become one task. With the start
    // and the two milestones of the building that makes four.
    ASSERT_EQ(result.tasks.size(), 4);
    EXPECT_EQ(titles(result), QStringList({"Baubeginn", "211 Baumeister (+1) · Haus 1", "Rohbau fertig · Haus 1",
                                           "Übergabe · Haus 1"}));
    // The merged task takes its name and trade text from 211.1, and "(+1)" counts the further
    // trade. Two different companies leave the company field empty; both go into the notes, and
    // the responsible falls back to the option.
    const ScheduleTask& shell = result.tasks.at(1);
    EXPECT_EQ(shell.notes, "Grobplan aus Gewerken – Dauer prüfen · Enthält: 211.1 Baumeister, 211.5 Betonarbeiten "
                           "· Firmen: A, B");
    EXPECT_EQ(shell.company, "");
    EXPECT_EQ(shell.responsible, "Bauleitung");
    EXPECT_EQ(shell.trade, "211.1 Baumeister");
    EXPECT_EQ(shell.building, "Haus 1");
    EXPECT_EQ(shell.startDate, monday);
    // Start and end both count: eight weeks of Monday to Friday end on Friday 25 April. Easter
    // Monday, 21 April 2025, is counted as a workday.
    EXPECT_EQ(shell.endDate, QDate(2025, 4, 25)); // 40 workdays
    EXPECT_EQ(Calc::workdayDuration(shell.startDate, shell.endDate), 40);
    // Both milestones fall on the workday after Friday 25 April, which is Monday the 28th, and
    // last no longer than that day.
    for (const qsizetype i : {2, 3}) {
        EXPECT_TRUE(result.tasks.at(i).isMilestone);
        EXPECT_EQ(result.tasks.at(i).startDate, QDate(2025, 4, 28));
        EXPECT_EQ(result.tasks.at(i).endDate, QDate(2025, 4, 28));
    }
    const ScheduleTask& start = result.tasks.first();
    EXPECT_TRUE(start.isMilestone);
    EXPECT_EQ(start.building, "Gesamt");
    EXPECT_EQ(start.trade, "");
    EXPECT_EQ(start.notes, "");

    // Codes count from 1 in list order and the sort order goes up in tens, so the third task is
    // G-003 with 30.
    for (qsizetype i = 0; i < result.tasks.size(); ++i) {
        const ScheduleTask& task = result.tasks.at(i);
        EXPECT_EQ(task.code, QStringLiteral("G-00%1").arg(i + 1));
        EXPECT_EQ(task.sortOrder, 10 * (i + 1));
        EXPECT_EQ(task.projectId, "p1");
        EXPECT_EQ(task.status, "planned");
        EXPECT_EQ(task.progress, 0.0);
        EXPECT_FALSE(task.actualStart || task.actualEnd);
        EXPECT_EQ(task.createdAt, ZarnDateTime::utc(2025, 2, 20, 9, 0));
        EXPECT_EQ(task.updatedAt, task.createdAt);
    }
    // The start milestone is linked start to start, as the shell begins on the same day. Both
    // closing milestones hang on the shell task itself, not on each other.
    EXPECT_EQ(links(result), QStringList({"Baubeginn>211 Baumeister (+1) · Haus 1 SS 0",
                                          "211 Baumeister (+1) · Haus 1>Rohbau fertig · Haus 1 FS 0",
                                          "211 Baumeister (+1) · Haus 1>Übergabe · Haus 1 FS 0"}));
    EXPECT_TRUE(result.unplaced.isEmpty());
}

TEST(RoughScheduleTest, IdsComeFromTheMakerOrFromTheBuildMomentWithOneCounter)
{
    // The microseconds of the override reappear in every id checked below.
    const ZarnClock::Override clock(ZarnDateTime::fromMicrosSinceEpoch(1740042000123456, true));
    const QList<RoughTrade> trades = {trade("211", "Baumeister")};
    const RoughScheduleResult preview = plan(trades);
    // Tasks and dependencies draw from one counter. The shell is number 2, its link to the start
    // is made straight after it as 3, and the next task gets 4.
    EXPECT_EQ(preview.tasks.at(0).id, "schedule-task-1740042000123456-1");
    EXPECT_EQ(preview.tasks.at(1).id, "schedule-task-1740042000123456-2");
    EXPECT_EQ(preview.dependencies.at(0).id, "schedule-dependency-1740042000123456-3");
    EXPECT_EQ(preview.tasks.at(2).id, "schedule-task-1740042000123456-4");
    EXPECT_EQ(preview.dependencies.at(0).createdAt, ZarnDateTime::fromMicrosSinceEpoch(1740042000123456, true));

    RoughSchedule::Options options;
    int made = 0;
    // The maker receives just the prefix and must supply uniqueness itself. It captures the
    // counter by reference, so the counter has to outlive the build call.
    options.newId = [&](const QString& prefix) { return prefix + QStringLiteral("#") + QString::number(++made); };
    const RoughScheduleResult stored = RoughSchedule::build({}, "p1", monday, trades, options);
    // The maker is called in the same order as the built-in numbering: start 1, shell 2, link 3.
    EXPECT_EQ(stored.tasks.at(1).id, "schedule-task#2");
    EXPECT_EQ(stored.dependencies.at(0).id, "schedule-dependency#3");
    EXPECT_EQ(stored.dependencies.at(0).projectId, "p1");
    EXPECT_EQ(stored.tasks.at(1).responsible, ""); // no responsible given
}

TEST(RoughScheduleTest, PhasesByCodeThenByName)
{
    // A well-formed code decides alone: " 211.1 " named "Maler" is shell work, although that name
    // without a code gives phase 8. The name is used when the code is empty or malformed. A single
    // digit after the dot counts as tens, so 281.8 is 80 and lands in phase 5 like 281.0 and
    // 281.08, while 281.81 goes to phase 7.
    const struct {
        const char* code;
        const char* name;
        int number; // -1: no phase
        const char* phaseName;
        int workdays;
    } cases[] = {
        {"281.0", "", 5, "Ausbau", 10},
        {"281", "", 5, "Ausbau", 10},
        {"281.08", "", 5, "Ausbau", 10},
        {"281.8", "", 5, "Ausbau", 10}, // sub 80
        {"281.1", "", 7, "Ausbau", 15},
        {"281.6", "", 7, "Ausbau", 15},
        {"281.81", "", 7, "Ausbau", 15},
        {"291", "Baumeister", -1, "", 0}, // by code only, even without a phase
        {"091", "Baumeister", -1, "", 0},
        {"111", "", 0, "Vorbereitung", 20},
        {"201", "", 0, "Vorbereitung", 20},
        {"210", "Baumeister", -1, "", 0},
        {"212", "", 1, "Rohbau", 40},
        {"216", "", 2, "Rohbau", 25},
        {"215", "", 3, "Gebäudehülle", 25},
        {"221", "", 3, "Gebäudehülle", 25},
        {"250", "", 3, "Installationen", 40},
        {"271", "", 4, "Ausbau", 25},
        {"261", "", 6, "Ausbau", 20},
        {"277", "", 6, "Ausbau", 20},
        {"284", "", 7, "Ausbau", 15},
        {"286", "", 8, "Ausbau", 15},
        {"287", "", 9, "Ausbau", 5},
        {"279", "", 7, "Ausbau", 15},
        {"289", "", 7, "Ausbau", 15},
        {"358", "", 8, "Betriebseinrichtung", 10},
        {"421", "", 8, "Umgebung", 30},
        {"711", "Baumeister", -1, "", 0},
        {" 211.1 ", "Maler", 1, "Rohbau", 40},   // trimmed code decides
        {"21", "Estrich", 5, "Ausbau", 10},      // not a code: by name
        {"211.123", "Fliesen", 7, "Ausbau", 15}, // three sub digits are no code
        {"", "Elektroinstallationen", 3, "Installationen", 40},
        {"", "Bauleitung Planung", -1, "", 0},
        {"", "Dachdecker", 3, "Gebäudehülle", 25},
        {"", "Baustelleneinrichtung", 0, "Vorbereitung", 20},
        {"", "Außentüren", 3, "Gebäudehülle", 25},
        {"", "Gipser", 4, "Ausbau", 25},
        {"", "Innentüren", 6, "Ausbau", 20},
        {"", "Parkett", 7, "Ausbau", 15},
        {"", "MALER", 8, "Ausbau", 15},
        {"", "Schlussreinigung", 9, "Ausbau", 5},
        {"", "Küchenbau", 8, "Betriebseinrichtung", 10},
        {"", "Landschaftsbau", 8, "Umgebung", 30},
        {"", "Sonstiges", -1, "", 0},
    };
    for (const auto& c : cases) {
        const std::optional<RoughPhase> phase =
            RoughSchedule::phaseOf(trade(QString::fromUtf8(c.code), QString::fromUtf8(c.name)));
        // Without a phase there is nothing to compare, so the row ends here.
        if (c.number < 0) {
            EXPECT_FALSE(phase) << c.code << " " << c.name;
            continue;
        }
        // Fatal, because the next check dereferences the optional.
        ASSERT_TRUE(phase) << c.code << " " << c.name;
        // The last field marks work done once for the whole site: preparation, which is number 0,
        // and the outdoor works. The outdoor works share number 8 with painting and kitchens, so
        // they are recognised by name.
        EXPECT_EQ(*phase, (RoughPhase{c.number, QString::fromUtf8(c.phaseName), c.workdays,
                                      c.number == 0 || QString::fromUtf8(c.phaseName) == "Umgebung"}))
            << c.code << " " << c.name;
    }
}

TEST(RoughScheduleTest, PlacesMergesAndReportsTradesWithoutPhase)
{
    const RoughScheduleResult result =
        plan({trade("281.0", "Unterlagsboden"), trade("281.6", "Parkett"), trade("281.1", "Bodenbeläge"),
              trade("291", "Architekt"), trade("091", "Bauherr"), trade("", "Elektroinstallationen"),
              trade("", "Bauleitung Planung"), trade("", ""), trade("291", "Architekt")});
    // Trades without a phase keep the input order and their repeats. The entry with neither code
    // nor name is dropped silently.
    EXPECT_EQ(result.unplaced, QStringList({"291 Architekt", "091 Bauherr", "Bauleitung Planung", "291 Architekt"}));
    // One main code does not merge across phases: 281.0 stays alone in phase 5, while 281.1 and
    // 281.6 join in phase 7. The merged name comes from 281.1 although 281.6 was given first.
    EXPECT_EQ(titles(result),
              QStringList({"Baubeginn", "Elektroinstallationen · Haus 1", "281.0 Unterlagsboden · Haus 1",
                           "281 Bodenbeläge (+1) · Haus 1", "Übergabe · Haus 1"}));
    const ScheduleTask& floors = titled(result, "281 Bodenbeläge (+1) · Haus 1");
    EXPECT_EQ(floors.notes, "Grobplan aus Gewerken – Dauer prüfen · Enthält: 281.1 Bodenbeläge, 281.6 Parkett");
    // Merging keeps the duration of the phase, 15 workdays, rather than adding up two trades.
    EXPECT_EQ(Calc::workdayDuration(floors.startDate, floors.endDate), 15);
    const ScheduleTask& screed = titled(result, "281.0 Unterlagsboden · Haus 1");
    // The "Enthält" part is added only for merged tasks.
    EXPECT_EQ(screed.notes, "Grobplan aus Gewerken – Dauer prüfen");
    EXPECT_EQ(Calc::workdayDuration(screed.startDate, screed.endDate), 10);
    // Phase 5 waits for phase 3 only because it is all installations.
    EXPECT_EQ(screed.startDate, Calc::addWorkdays(titled(result, "Elektroinstallationen · Haus 1").endDate, 1));
    EXPECT_EQ(floors.startDate, Calc::addWorkdays(screed.endDate, 1));
}

TEST(RoughScheduleTest, OneTradeListedTwiceIsPlannedOnce)
{
    // First without company, then with: the company and its label as the trade text join.
    RoughScheduleResult result =
        plan({trade("", "Elektroinstallationen"), trade("232", "Elektro-Installationen", "Elektro AG")});
    // Start, one task and the handover: the hyphen and the capital letter do not make the second
    // entry a different trade.
    ASSERT_EQ(result.tasks.size(), 3);
    // Code and name come from different entries: the code from the second, since the first has
    // none, and the name from the first.
    EXPECT_EQ(result.tasks.at(1).title, "232 Elektroinstallationen · Haus 1");
    EXPECT_EQ(result.tasks.at(1).company, "Elektro AG");
    // A known company takes the place of the responsible given in the options.
    EXPECT_EQ(result.tasks.at(1).responsible, "Elektro AG");
    EXPECT_EQ(result.tasks.at(1).trade, "232 Elektro-Installationen");

    // Two companies: the first stays.
    result = plan({trade("211", "Baumeister", "A"), trade("211", "Baumeister", "B")});
    // Four tasks, so the second company adds no further one; shell work brings the "Rohbau fertig"
    // milestone with it.
    ASSERT_EQ(result.tasks.size(), 4);
    EXPECT_EQ(result.tasks.at(1).company, "A");

    // One name under two codes is one trade.
    result = plan({trade("211.1", "Baumeister"), trade("212", "Bau-Meister")});
    // The first entry wins with its code. There is no "(+1)", because this is a repeat and not a
    // merge of two trades.
    EXPECT_EQ(titles(result),
              QStringList({"Baubeginn", "211.1 Baumeister · Haus 1", "Rohbau fertig · Haus 1", "Übergabe · Haus 1"}));

    // Names without a letter or digit do not make different codes one trade.
    result = plan({trade("211", ""), trade("214", "–")});
    // The double space in "211  · Haus 1" comes from the empty name between the code and the
    // building. It has to stay in the expected text.
    EXPECT_EQ(titles(result), QStringList({"Baubeginn", "211  · Haus 1", "214 – · Haus 1", "Rohbau fertig · Haus 1",
                                           "Übergabe · Haus 1"}));
}

TEST(RoughScheduleTest, BuildingsFollowEachOtherByTheTakt)
{
    const QList<RoughTrade> shell = {trade("211", "Baumeister")};
    RoughScheduleResult result = plan(shell, {"Haus A", "Haus B"}, 10);
    EXPECT_EQ(titled(result, "211 Baumeister · Haus A").startDate, monday);
    // Ten workdays after Monday 3 March are two weeks, hence the 17th.
    EXPECT_EQ(titled(result, "211 Baumeister · Haus B").startDate, QDate(2025, 3, 17));
    // The takt is stored as the lag of the link, so a later recalculation keeps the distance
    // between the buildings.
    EXPECT_EQ(links(result).filter("Baubeginn>"),
              QStringList({"Baubeginn>211 Baumeister · Haus A SS 0", "Baubeginn>211 Baumeister · Haus B SS 10"}));

    // With a preparation chain the buildings follow its end.
    result = plan({trade("211", "Baumeister"), trade("", "Baugrube"), trade("111", "Baustelleneinrichtung")},
                  {"Haus A", "Haus B"}, 10);
    // The preparation tasks form a chain ordered by the plan, not by the input: the pit was listed
    // before the site setup but follows it.
    const ScheduleTask& site = titled(result, "111 Baustelleneinrichtung");
    const ScheduleTask& pit = titled(result, "Baugrube");
    EXPECT_EQ(site.startDate, monday);
    EXPECT_EQ(site.building, "Gesamt");
    EXPECT_EQ(pit.startDate, Calc::addWorkdays(site.endDate, 1));
    // First workday after the preparation. Every building counts its takt from here, not from the
    // building before it.
    const QDate base = Calc::addWorkdays(pit.endDate, 1);
    EXPECT_EQ(titled(result, "211 Baumeister · Haus A").startDate, base);
    EXPECT_EQ(titled(result, "211 Baumeister · Haus B").startDate, Calc::addWorkdays(base, 10));
    // Links come out chain first, then building by building: the milestone of Haus A stands before
    // anything of Haus B.
    EXPECT_EQ(
        links(result).mid(0, 4),
        QStringList({"Baubeginn>111 Baustelleneinrichtung SS 0", "111 Baustelleneinrichtung>Baugrube FS 0",
                     "Baugrube>211 Baumeister · Haus A FS 0", "211 Baumeister · Haus A>Rohbau fertig · Haus A FS 0"}));
    // Haus B waits for the pit with a lag of 10 and has no need of a link to Haus A for its start.
    EXPECT_TRUE(links(result).contains("Baugrube>211 Baumeister · Haus B FS 10"));

    // Takt 0 starts them together.
    result = plan(shell, {"Haus A", "Haus B"}, 0);
    EXPECT_EQ(titled(result, "211 Baumeister · Haus B").startDate, monday);
    EXPECT_TRUE(links(result).contains("Baubeginn>211 Baumeister · Haus B SS 0"));
}

TEST(RoughScheduleTest, InstallationsRunBesideTheNextPhase)
{
    const RoughScheduleResult result =
        plan({trade("221", "Fenster"), trade("231", "Elektroanlagen"), trade("271", "Gipser")});
    const ScheduleTask& windows = titled(result, "221 Fenster · Haus 1");
    const ScheduleTask& electrics = titled(result, "231 Elektroanlagen · Haus 1");
    const ScheduleTask& plaster = titled(result, "271 Gipser · Haus 1");
    EXPECT_EQ(windows.startDate, monday);
    // Windows and electrics are both phase 3, so they start together.
    EXPECT_EQ(electrics.startDate, monday);
    EXPECT_EQ(Calc::workdayDuration(electrics.startDate, electrics.endDate), 40);
    // The plaster waits for the windows alone. These take 25 workdays, to 4 April, so it starts on
    // Monday 7 April while the electrics run on to 25 April.
    EXPECT_EQ(plaster.startDate, Calc::addWorkdays(windows.endDate, 1));
    EXPECT_LT(plaster.startDate, electrics.endDate);
    EXPECT_EQ(titles(result).filter("Rohbau fertig").size(), 0); // neither phase 1 nor 2
    // The handover follows the latest end. The plaster finishes on 9 May, two weeks after the
    // electrics.
    EXPECT_EQ(titled(result, "Übergabe · Haus 1").startDate, Calc::addWorkdays(plaster.endDate, 1));
}

TEST(RoughScheduleTest, ShellDoneFollowsTheLastShellPhase)
{
    // Phases 1 and 2: after phase 2.
    RoughScheduleResult result = plan({trade("211", "Baumeister"), trade("214", "Holzbau"), trade("221", "Fenster")});
    EXPECT_EQ(titles(result), QStringList({"Baubeginn", "211 Baumeister · Haus 1", "214 Holzbau · Haus 1",
                                           "Rohbau fertig · Haus 1", "221 Fenster · Haus 1", "Übergabe · Haus 1"}));
    // With both shell phases present the milestone moves behind the timber work instead of the
    // master builder's.
    EXPECT_EQ(titled(result, "Rohbau fertig · Haus 1").startDate,
              Calc::addWorkdays(titled(result, "214 Holzbau · Haus 1").endDate, 1));
    EXPECT_TRUE(links(result).contains("214 Holzbau · Haus 1>Rohbau fertig · Haus 1 FS 0"));
    // The milestone is no predecessor: the envelope follows the timber work.
    EXPECT_TRUE(links(result).contains("214 Holzbau · Haus 1>221 Fenster · Haus 1 FS 0"));

    // Phase 2 alone.
    result = plan({trade("214", "Holzbau")});
    // Either shell phase is enough for the milestone; it does not need phase 1.
    EXPECT_EQ(titles(result).filter("Rohbau fertig").size(), 1);
}

TEST(RoughScheduleTest, OutdoorWorksEndWithTheLastHandover)
{
    RoughScheduleResult result = plan({trade("211", "Baumeister"), trade("421", "Gärtner")});
    const ScheduleTask& handover = titled(result, "Übergabe · Haus 1");
    const ScheduleTask& garden = titled(result, "421 Gärtner");
    EXPECT_EQ(garden.building, "Gesamt");
    // Planned backwards from the handover: 30 workdays that end on 28 April begin 29 workdays
    // earlier, on Tuesday 18 March.
    EXPECT_EQ(garden.startDate, Calc::addWorkdays(handover.startDate, -29));
    EXPECT_EQ(garden.endDate, handover.startDate);
    // Finish to finish, because the garden's end is tied to the handover and not its start.
    EXPECT_TRUE(links(result).contains("Übergabe · Haus 1>421 Gärtner FF 0"));
    EXPECT_EQ(titles(result).filter("Gesamtübergabe").size(), 0);

    // Too short a building: it starts with the construction and runs its 30 workdays.
    result = plan({trade("287", "Reinigung"), trade("421", "Gärtner")});
    // Cleaning takes 5 workdays, so the handover is on 10 March and counting back 30 would pass
    // the start of construction. The start is held at 3 March, and the end moves to 11 April,
    // after the handover.
    EXPECT_EQ(titled(result, "421 Gärtner").startDate, monday);
    EXPECT_EQ(titled(result, "421 Gärtner").endDate, Calc::addWorkdays(monday, 29));

    // Two buildings: the later handover is the anchor, and the whole handover follows it.
    result = plan({trade("211", "Baumeister"), trade("421", "Gärtner")}, {"Haus A", "Haus B"}, 10);
    // Haus B starts on 17 March and ends on 9 May, so its handover on 12 May is later than that of
    // Haus A on 28 April.
    const ScheduleTask& last = titled(result, "Übergabe · Haus B");
    EXPECT_EQ(titled(result, "421 Gärtner").endDate, last.startDate);
    EXPECT_EQ(titles(result).last(), "Gesamtübergabe");
    EXPECT_EQ(result.tasks.last().startDate, last.startDate);
    EXPECT_EQ(result.tasks.last().building, "Gesamt");
    // Start to start with no lag puts the overall handover on the same day as the last building's.
    EXPECT_EQ(links(result).last(), "Übergabe · Haus B>Gesamtübergabe SS 0");
}

TEST(RoughScheduleTest, WithoutBuildingsOrTradesThePlanStaysSmall)
{
    RoughScheduleResult result = plan({trade("211", "Baumeister")}, {});
    // An empty building list still gives one round of tasks, titled and filed under "Gesamt".
    EXPECT_EQ(titles(result),
              QStringList({"Baubeginn", "211 Baumeister · Gesamt", "Rohbau fertig · Gesamt", "Übergabe · Gesamt"}));
    result = plan({trade("", "Bauleitung Planung")}, {"Haus 1", "Haus 2"});
    // With no trade to place, the two buildings get no handover of their own, and the lone start
    // milestone needs no link.
    EXPECT_EQ(titles(result), QStringList({"Baubeginn"}));
    EXPECT_TRUE(result.dependencies.isEmpty());
    // A Saturday start begins on Monday.
    EXPECT_EQ(plan({}, {}, 10, QDate(2025, 3, 1)).tasks.first().startDate, monday);
}

TEST(RoughScheduleTest, TheSameInputGivesTheSamePlanAndItsDependenciesHold)
{
    // Covers site-wide work at both ends, a merge under 211, a split under 281 and installations
    // beside other phases, so that the links are tested in combination.
    const QList<RoughTrade> trades = {
        trade("111", "Baustelleneinrichtung", "Bau AG"),
        trade("211.1", "Baumeister", "Bau AG"),
        trade("211.5", "Beton", "Bau AG"),
        trade("214", "Holzbau"),
        trade("221", "Fenster", "Glas GmbH"),
        trade("231", "Elektro"),
        trade("244", "Lüftung"),
        trade("271", "Gipser"),
        trade("281.0", "Unterlagsboden"),
        trade("281.6", "Parkett"),
        trade("285", "Maler"),
        trade("287", "Reinigung"),
        trade("421", "Gärtner"),
        trade("358", "Küche"),
    };
    // The clock is not frozen here, so ids and creation times may differ between the two builds.
    // The comparison therefore leaves them out and checks the links by title.
    const RoughScheduleResult first = plan(trades, {"Haus A", "Haus B", "Haus C"}, 15);
    const RoughScheduleResult second = plan(trades, {"Haus A", "Haus B", "Haus C"}, 15);
    ASSERT_EQ(first.tasks.size(), second.tasks.size());
    for (qsizetype i = 0; i < first.tasks.size(); ++i) {
        EXPECT_EQ(first.tasks.at(i).code, second.tasks.at(i).code);
        EXPECT_EQ(first.tasks.at(i).title, second.tasks.at(i).title);
        EXPECT_EQ(first.tasks.at(i).startDate, second.tasks.at(i).startDate);
        EXPECT_EQ(first.tasks.at(i).endDate, second.tasks.at(i).endDate);
    }
    EXPECT_EQ(links(first), links(second));
    // The merged shell with one company keeps it and its member's trade text.
    const ScheduleTask& shell = titled(first, "211 Baumeister (+1) · Haus B");
    // Both members name the same company, so the merged task keeps it, and the notes need no list
    // of companies.
    EXPECT_EQ(shell.company, "Bau AG");
    EXPECT_EQ(shell.trade, "211.1 Baumeister");
    EXPECT_EQ(shell.notes, "Grobplan aus Gewerken – Dauer prüfen · Enthält: 211.1 Baumeister, 211.5 Beton");

    // Recalculating the generated plan moves nothing: its dates already satisfy its dependencies.
    const QList<ScheduleTask> recalculated = Calc::recalculate(first.tasks, first.dependencies);
    // Fatal, since the loop indexes both lists with one counter.
    ASSERT_EQ(recalculated.size(), first.tasks.size());
    for (qsizetype i = 0; i < recalculated.size(); ++i) {
        // A difference here means that a link and the date computed for it disagree, and a user's
        // first recalculation would move the task.
        EXPECT_EQ(recalculated.at(i).startDate, first.tasks.at(i).startDate) << first.tasks.at(i).title.toStdString();
        EXPECT_EQ(recalculated.at(i).endDate, first.tasks.at(i).endDate) << first.tasks.at(i).title.toStdString();
    }
    // Three buildings still share a single overall handover.
    EXPECT_EQ(titles(first).filter("Gesamtübergabe").size(), 1);
}

} // namespace
