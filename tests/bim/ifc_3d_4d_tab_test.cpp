// The tab "Termine" over a page state without a viewer: the key day, the colours sent to the
// viewer, the task rows and linking the selection on the database.
#include "bim/ifc_3d_4d_tab.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/data/bim/bim_schedule_repository.h"
#include "core/diagnostics/error_log.h"
#include "support/database_fixture.h"
#include "support/schedule_4d_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Here "g" is an element's id and "t" its IFC type. Tests link W1 at first; W2 to W4 start without
// a task, so they can be linked later or stay uncoloured.
const char* const scheduleMeta = R"({"elements": [
    {"g": "W1", "t": "IFCWALL"}, {"g": "W2", "t": "IFCWALL"}, {"g": "W3", "t": "IFCWALL"},
    {"g": "W4", "t": "IFCWALL"}, {"g": "S1", "t": "IFCSLAB"}, {"g": "S2", "t": "IFCSLAB"}]})";

// Tasks of June 2024: R-010 with W1 linked directly and the slabs through its scope, D-020 with
// the slabs through its scope only, E-030 without elements.
class Ifc3d4dTabView : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The log is global to the process, so it is set up only if no earlier test has done so.
        if (!ErrorLog::current())
            ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertRow(db(), "bim_models", {{"id", "m1"}, {"project_id", "p1"}});
        Ifc3dPageArgs args;
        args.projectId = "p1";
        args.modelId = "m1";
        state = std::make_unique<Ifc3dPageState>(args);
        state->setModel("k", Ifc3dModelData::fromJson(scheduleMeta));
        // Set before the tab exists, so nothing the tab sends is missed. QJsonObject keeps its
        // keys sorted, which is why messages can be compared as exact strings with "cmd" before
        // "ghost" before "groups".
        state->setTransport([this](const QJsonObject& message) {
            sent << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
        });
        tab = std::make_unique<Ifc3d4dTab>(*state, [this](const QString& text) { said << text; });
        tab->resize(440, 640);
        tab->show();
    }

    // The tab refers to the state and has to go first. Both are reset here because sent and said
    // are declared after them and would otherwise be destroyed earlier, although the callbacks
    // still point to them. The database stays up until background work has ended.
    void TearDown() override
    {
        tab.reset();
        state.reset();
        ZarnAsync::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }

    // Position n1 is in the scope of both t1 and t2 and covers the slabs S1 and S2. R-010 thus has
    // 1 direct element and 2 through its scope, 3 in all, and shares the slabs with D-020.
    static void plan()
    {
        Schedule4dFixture::task("t1", "R-010", "Rohbau Keller", "2024-06-03", "2024-06-21",
                                {{"trade", "Rohbau"}, {"progress", 40}});
        Schedule4dFixture::task("t2", "D-020", "Decken", "2024-06-10", "2024-06-28");
        Schedule4dFixture::task("t3", "E-030", "Elektro", "2024-06-17", "2024-06-28");
        Schedule4dFixture::positions({"n1"});
        Schedule4dFixture::scope("t1", {"n1"});
        Schedule4dFixture::scope("t2", {"n1"});
        Schedule4dFixture::takeOff("n1", "m1", "S1");
        Schedule4dFixture::takeOff("n1", "m1", "S2");
        BimScheduleRepository().link({"W1"}, "m1", "p1", "t1");
    }

    // The links belong to the page state, so what a test loads here is what the tab shows.
    Ifc3d4dLinks& links() { return Ifc3d4dLinks::of(*state); }

    // Waits for the callback of this very read by comparing with the count before it. A failed
    // assertion leaves only this helper, not the calling test.
    void load()
    {
        const qsizetype before = loads;
        links().load4d([this] { ++loads; });
        ASSERT_TRUE(ZarnSettle::until([&] { return loads > before; }));
    }

    template <class T = QWidget> T* control(const QString& name) const { return tab->findChild<T*>(name); }

    // A missing label reads as an empty string, so a comparison fails with a message instead of
    // crashing.
    QString text(const QString& name) const
    {
        auto* label = control<QLabel>(name);
        return label ? label->text() : QString();
    }

    // Sends a real mouse click to the head of the task's row. The first tap opens the task,
    // another one on the open task closes it.
    void tap(const QString& code)
    {
        QWidget* head = control("bim4d.task." + code);
        ASSERT_TRUE(head) << code.toStdString();
        QTest::mouseClick(head, Qt::LeftButton, {}, head->rect().center());
    }

    // Goes in as the viewer's own selection message and replaces the former selection. For an
    // empty list "last" is an empty string.
    void select(const QStringList& guids)
    {
        QJsonArray list;
        for (const QString& guid : guids)
            list.append(guid);
        state->onMessage({{"type", "selection"}, {"guids", list}, {"last", guids.value(0)}});
    }

    std::unique_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3d4dTab> tab;
    QStringList sent;
    QStringList said;
    qsizetype loads = 0;
};

} // namespace

TEST_F(Ifc3d4dTabView, AProjectWithoutUsableTasksShowsOnlyTheHint)
{
    // A task without an end date is no usable task: with this one alone the tab behaves as if the
    // schedule were empty.
    Schedule4dFixture::task("tx", "X-1", "Ohne Ende", "2024-06-03", "");
    load();
    EXPECT_TRUE(control("bim4d.hint")->isVisible());
    EXPECT_EQ(text("bim4d.hint"), "Im Bauzeitenplan des Projekts gibt es noch keine Vorgänge. Termine → "
                                  "Bauzeitenplan anlegen, dann hier Bauteile zuordnen.");
    EXPECT_FALSE(control("bim4d.day")->isVisible());
    EXPECT_FALSE(links().data().day.has_value());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Ifc3d4dTabView, TheKeyDayStartsTodayMovesByWeeksAndStaysInTheTaskRange)
{
    plan();
    qint64 now = ZarnDateTime::local(2024, 6, 7, 15, 30).microsSinceEpoch();
    // The clock calls the lambda for the time, so assigning to now later in the test moves "today"
    // without a new override.
    const ZarnClock::Override clock([&now] { return now; });
    load();
    EXPECT_EQ(links().data().day, ZarnDateTime::local(2024, 6, 7, 15, 30)) << "now, with its time of day";
    EXPECT_EQ(text("bim4d.day"), "07.06.2024");
    EXPECT_EQ(text("bim4d.range"), "03.06.2024 – 28.06.2024");
    auto* slider = control<QSlider>("bim4d.slider");
    // The slider counts days from the first start: 3 to 28 June is 25 steps, and 7 June is step 4.
    EXPECT_EQ(slider->maximum(), 25);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_TRUE(sent.isEmpty()) << "no colours while the switch is off";

    // 7 June less a week would be 31 May, which lies before the range, so the day stops at 3 June,
    // now at midnight.
    control<QToolButton>("bim4d.back")->click();
    EXPECT_EQ(links().data().day, ZarnDateTime::local(2024, 6, 3)) << "a week back four days in: the start";
    EXPECT_EQ(slider->value(), 0);
    // With the switch off a change of day still sends a paint command, but one without groups,
    // which leaves nothing coloured.
    EXPECT_EQ(sent.last(), R"({"cmd":"paint","groups":[]})");
    control<QToolButton>("bim4d.forward")->click();
    EXPECT_EQ(text("bim4d.day"), "10.06.2024");
    // Step 18 from 3 June is 21 June.
    slider->setValue(18);
    EXPECT_EQ(links().data().day, ZarnDateTime::local(2024, 6, 21));
    now = ZarnDateTime::local(2024, 8, 1, 9).microsSinceEpoch();
    control<QPushButton>("bim4d.today")->click();
    EXPECT_EQ(links().data().day, ZarnDateTime::local(2024, 6, 28)) << "today after the end: the end";

    // A later read keeps the chosen day.
    load();
    EXPECT_EQ(links().data().day, ZarnDateTime::local(2024, 6, 28));
}

TEST_F(Ifc3d4dTabView, TheSwitchColoursTheModelAndEveryNewViewerGetsTheColoursAgain)
{
    plan();
    // On 24 June R-010 is past its end of 21 June at 40 %, D-020 runs until the 28th, and E-030
    // also runs but has no elements to count.
    const ZarnClock::Override clock(ZarnDateTime::local(2024, 6, 24, 10));
    load();
    EXPECT_EQ(text("bim4d.count.planned"), "Noch nicht begonnen 0");
    // R-010 is late on the 24th, D-020 active: the slabs of both count once, as late.
    EXPECT_EQ(text("bim4d.count.late"), "Verspätet 3");
    // Late outranks active for an element with several tasks. D-020 has nothing but the two slabs,
    // so no element is left for this count.
    EXPECT_EQ(text("bim4d.count.active"), "In Arbeit 0");
    EXPECT_EQ(text("bim4d.countLine"), "3 Bauteile mit Terminen – direkt zugeordnet oder über die LV-Positionen im "
                                       "Leistungsumfang des Vorgangs.");
    control<QCheckBox>("bim4d.paint")->click();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last(), R"({"cmd":"paint","ghost":true,"groups":[{"color":"#D94A4A","guids":["W1","S1","S2"]}]})");
    sent.clear();
    // The message a viewer sends once it can take commands. Other commands may go out in answer to
    // it, so the paint command is searched for among them and not expected last.
    state->onMessage({{"type", "ready"}});
    EXPECT_TRUE(
        sent.contains(R"({"cmd":"paint","ghost":true,"groups":[{"color":"#D94A4A","guids":["W1","S1","S2"]}]})"))
        << sent.join("\n").toStdString();
    control<QCheckBox>("bim4d.paint")->click();
    EXPECT_EQ(sent.last(), R"({"cmd":"paint","groups":[]})");
    sent.clear();
    state->onMessage({{"type", "ready"}});
    // After switching off, a new viewer gets no paint command at all, not even one with empty
    // groups.
    for (const QString& message : sent)
        EXPECT_FALSE(message.contains("paint")) << message.toStdString();
}

TEST_F(Ifc3d4dTabView, RowsOpenSelectTheirElementsAndLinkTheSelection)
{
    plan();
    const ZarnClock::Override clock(ZarnDateTime::local(2024, 6, 12, 10));
    load();
    ASSERT_EQ(tab->rows().size(), 3);
    EXPECT_EQ(tab->rows()[0].count, "3 Bauteile");
    // The count covers both ways of linking, while "direkt" covers W1 alone: 1 direct and 2 slabs
    // make "3 Bauteile".
    EXPECT_EQ(tab->rows()[0].subline, "03.06.2024 – 21.06.2024 · 40 % · Rohbau · 1 direkt");
    EXPECT_EQ(tab->rows()[2].count, "–");

    // A task without elements opens and leaves the selection as it is.
    select({"W4"});
    // Cleared after the selection, so that anything sent from here on comes from the tap.
    sent.clear();
    tap("E-030");
    EXPECT_EQ(links().data().openTask, "t3");
    EXPECT_EQ(state->selection(), QStringList{"W4"});
    EXPECT_TRUE(sent.isEmpty());

    // Only through its scope: nothing to unlink.
    tap("D-020");
    EXPECT_EQ(state->selection(), (QStringList{"S1", "S2"}));
    EXPECT_EQ(sent.last(), R"({"cmd":"selectMany","guids":["S1","S2"]})");
    ASSERT_TRUE(control<QPushButton>("bim4d.unlink"));
    // Unlinking removes direct links only, and the selected slabs have none to this task.
    EXPECT_FALSE(control<QPushButton>("bim4d.unlink")->isEnabled());
    EXPECT_EQ(control<QPushButton>("bim4d.link")->text(), "Auswahl zuordnen (2)");

    tap("R-010");
    select({"W1", "W2", "W3", "W4"});
    auto* link = control<QPushButton>("bim4d.link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "Auswahl zuordnen (4)");
    EXPECT_TRUE(control<QPushButton>("bim4d.unlink")->isEnabled());
    // Four walls are selected but W1 is linked already, so the message reports 3. The row then
    // shows 4 direct links and, with the two slabs, 6 elements.
    link->click();
    // Message and row both follow the database work, so the wait asks for both and assumes no
    // order between them.
    ASSERT_TRUE(ZarnSettle::until([&] { return !said.isEmpty() && tab->rows()[0].count == u"6 Bauteile"; }));
    EXPECT_EQ(said.first(), "3 Bauteile mit R-010 · Rohbau Keller verbunden.");
    EXPECT_EQ(tab->rows()[0].subline, "03.06.2024 – 21.06.2024 · 40 % · Rohbau · 4 direkt");

    select({"W2", "S1"});
    // W2 loses its direct link and S1 has none to lose: one element is reported as released, and
    // the row drops from 6 to 5.
    control<QPushButton>("bim4d.unlink")->click();
    ASSERT_TRUE(ZarnSettle::until([&] { return said.size() == 2 && tab->rows()[0].count == u"5 Bauteile"; }));
    EXPECT_EQ(said.last(), "1 Bauteile von R-010 · Rohbau Keller gelöst.") << "S1 stays through the scope";

    tap("R-010");
    EXPECT_FALSE(links().data().openTask.has_value());
    EXPECT_FALSE(control<QPushButton>("bim4d.link"));
}

TEST_F(Ifc3d4dTabView, TheSearchKeepsTasksByLabelOrTrade)
{
    plan();
    // This label does not contain the search text and the trade is in capitals, so the task is
    // found by its trade and without regard to case.
    Schedule4dFixture::task("t4", "M-040", "Mauerwerk", "2024-06-05", "2024-06-07", {{"trade", "ROHBAU"}});
    load();
    control<QLineEdit>("bim4d.search")->setText("rohbau");
    QStringList codes;
    for (const Ifc3d4dRow& row : tab->rows())
        codes << row.code;
    EXPECT_EQ(codes, (QStringList{"R-010", "M-040"}));
    EXPECT_TRUE(control("bim4d.task.M-040"));
    // The rows' widgets follow the filter too: a task that does not match has no head left to
    // click.
    EXPECT_FALSE(control("bim4d.task.D-020"));
}

TEST_F(Ifc3d4dTabView, OfTwoReadsOnTheirWayTheOneStartedLastWins)
{
    plan();
    int first = 0, second = 0;
    {
        // While the worker is held, two reads and a write between them line up. They run once the
        // block ends, so the first read sees three tasks and the second one four.
        ZarnTestDatabase::HeldWorker held;
        links().load4d([&first] { ++first; });
        ZarnAsync::run(
            state.get(), [] { Schedule4dFixture::task("t9", "Z-090", "Neu", "2024-07-01", "2024-07-05"); }, [] {},
            [](std::exception_ptr) {});
        links().load4d([&second] { ++second; });
    }
    ASSERT_TRUE(ZarnSettle::until([&] { return second == 1; }));
    // The callback of an overtaken read is not called at all, so code must not wait for each
    // load4d to report back.
    EXPECT_EQ(first, 0) << "the older read is dropped";
    // The three tasks of plan() and Z-090, which was written before the second read.
    EXPECT_EQ(links().data().tasks.size(), 4);
}
