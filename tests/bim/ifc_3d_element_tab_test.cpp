// The element tab "Bauteil" over a page state without a viewer: its content, the room picker, the
// room actions on the database and their messages.
#include "bim/ifc_3d_element_tab.h"
#include "bim/ifc_3d_room_picker.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/diagnostics/error_log.h"
#include "support/database_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds a room whose building is fixed to "Haus A". The source defaults to "manual", a link made
// by hand, so a test names it only when the link comes from elsewhere, such as "ifc_space".
BimRoomRef tabRoom(const QString& id, const QString& number, const QString& name, const QString& level,
                   const QString& source = QStringLiteral("manual"))
{
    // The fields are filled by position: id, number, name, level, building, source. Nearly all are
    // strings, so a swapped pair would still compile and show up only in wrong labels.
    return {id, number, name, level, QStringLiteral("Haus A"), source};
}

// Reduces rooms to their ids in list order, so an expectation checks both which rooms are there
// and how they are sorted.
QStringList roomIds(const QList<BimRoomRef>& rooms)
{
    QStringList ids;
    for (const BimRoomRef& room : rooms)
        ids << room.roomId;
    return ids;
}

} // namespace

// The row acts on the whole selection when the shown element is part of it, otherwise on the shown
// element alone. The first two cases differ in just that: D1 with four selected gives "4 zuweisen
// …", D1 beside a selection of W1 and F1 gives "Ändern …" for D1.
TEST(Ifc3dElementTabRules, TheRoomRowActsOnTheSelectionOnlyWhenItHoldsTheElement)
{
    // The keys are element guids. D1 and D2 share a room but differ in the source of the link. D3
    // is linked to a room with a blank number and no name: its value is the dash, yet it counts as
    // linked and its button reads "Ändern …".
    const QMap<QString, BimRoomRef> rooms{{"D1", tabRoom("r-flur", "0.14", "Flur", "EG")},
                                          {"D2", tabRoom("r-flur", "0.14", "Flur", "EG", "ifc_space")},
                                          {"D3", tabRoom("r-x", " ", "", "EG")}};
    // Each case gives the shown element and the selection, then the expected targets, value,
    // button text and link state. The texts are UTF-8 literals and are converted with fromUtf8
    // before the comparison.
    const struct {
        const char* guid;
        QStringList selection;
        QStringList targets;
        const char* value;
        const char* button;
        bool linked;
    } cases[] = {
        {"D1", {"D1", "W1", "F1", "C1"}, {"D1", "W1", "F1", "C1"}, "0.14 · Flur", "4 zuweisen …", true},
        {"D1", {"W1", "F1"}, {"D1"}, "0.14 · Flur", "Ändern …", true},
        {"W1", {"W1"}, {"W1"}, "–", "Zuweisen …", false},
        {"W1", {}, {"W1"}, "–", "Zuweisen …", false},
        {"D2", {"D2"}, {"D2"}, "0.14 · Flur (aus dem Modell)", "Ändern …", true},
        {"D3", {"D3"}, {"D3"}, "–", "Ändern …", true},
    };
    for (const auto& c : cases) {
        const Ifc3dRoomRow row = Ifc3dElementTabRules::roomRow(c.guid, c.selection, rooms);
        EXPECT_EQ(row.targets, c.targets) << c.guid;
        EXPECT_EQ(row.value, QString::fromUtf8(c.value)) << c.guid;
        EXPECT_EQ(row.button, QString::fromUtf8(c.button)) << c.guid;
        EXPECT_EQ(row.linked, c.linked) << c.guid;
    }
}

// The arguments of shown are the rooms, the storey of the element and the search text. The storey
// only moves rooms to the front, while the search text removes those that don't match.
TEST(Ifc3dRoomPickerRules, TheSearchReadsLevelsTooAndTheElementsStoreyComesFirst)
{
    // The EG rooms stand last in the given order, so moving them forward is visible. "Flurebene"
    // is the level of a room without a name, which lets a search for "flur" hit a level instead of
    // a name.
    const QList<BimRoomRef> rooms{tabRoom("r-og", "1.01", "Büro", "1.OG"), tabRoom("r-107", "1.07", "", "Flurebene"),
                                  tabRoom("r-flur", "0.14", "Flur", "EG"), tabRoom("r-bad", "0.15", "Bad", "EG")};
    // The sort is stable: r-flur stays before r-bad within EG, and r-og before r-107 among the
    // rest.
    EXPECT_EQ(roomIds(Ifc3dRoomPicker::shown(rooms, "EG", "")), (QStringList{"r-flur", "r-bad", "r-og", "r-107"}));
    // A search of nothing but spaces filters nothing, the same as an empty one.
    EXPECT_EQ(roomIds(Ifc3dRoomPicker::shown(rooms, "", "  ")), roomIds(rooms)) << "no storey: the given order";
    // The spaces around the text are dropped and letter case is ignored. r-flur matches by its
    // name and r-107 by its level "Flurebene", while r-bad and r-og drop out.
    EXPECT_EQ(roomIds(Ifc3dRoomPicker::shown(rooms, "EG", " flur ")), (QStringList{"r-flur", "r-107"}));
    // The building name is searched as well, so the four rooms of "Haus A" match.
    EXPECT_EQ(roomIds(Ifc3dRoomPicker::shown(rooms, "EG", "HAUS A")).size(), 4);
    EXPECT_TRUE(Ifc3dRoomPicker::shown(rooms, "EG", "keller").isEmpty());
    EXPECT_EQ(Ifc3dRoomPicker::subLine(rooms[0]), "1.OG · Haus A");
    // With neither level nor building the line is empty, with no separator left over.
    EXPECT_EQ(Ifc3dRoomPicker::subLine({"r", "1", "", "", "", "manual"}), "");
}

namespace {

// A wall and two doors in the space of the hall, a table in a space without a project room, a
// column on the upper floor without a centre.
const char* const tabMeta = R"({
  "elements": [
    {"g": "W1", "t": "IFCWALL", "n": "Wand Flur", "s": "S-EG", "m": "Mauerwerk", "q": [1, 2, 3, 4, 5, 6],
     "p": [1, 1, 1]},
    {"g": "D1", "t": "IFCDOOR", "n": "Tür 1", "s": "S-EG", "p": [1, 2, 1]},
    {"g": "D2", "t": "IFCDOOR", "n": "Tür 2", "s": "S-EG", "p": [2, 2, 1]},
    {"g": "F1", "t": "IFCFURNISHINGELEMENT", "n": "Tisch", "s": "S-EG", "p": [6, 2, 1]},
    {"g": "C1", "t": "IFCCOLUMN", "n": "Stütze", "s": "S-OG"}
  ],
  "storeys": [{"g": "S-EG", "n": "EG"}, {"g": "S-OG", "n": "OG"}],
  "spaces": [
    {"g": "SP-A", "n": "0.14", "l": "Flur", "z": [0, 3], "f": [0, 0, 4, 0, 4, 4, 0, 0, 4, 4, 0, 4]},
    {"g": "SP-B", "n": "0.20", "l": "Lager", "z": [0, 3], "f": [5, 0, 9, 0, 9, 4, 5, 0, 9, 4, 5, 4]}
  ]
})";

// Sets up a project with one building, three levels, four rooms and a model with two spaces, then
// shows the tab over it. Tests drive the tab through selection messages and buttons, or call the
// link actions directly. They check the stored links, the tab's content and the recorded messages.
class Ifc3dElementTabView : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // A log already set up in this process is kept. One must exist before the test for failed
        // reads asks current() for its last lines.
        if (!ErrorLog::current())
            ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        ZarnTestDatabase::insertProject("p1");
        row("buildings", {{"id", "b-a"}, {"project_id", "p1"}, {"name", "Haus A"}, {"sort_order", 1}});
        // The upper floor comes first in the project's order.
        row("levels", {{"id", "l-og"}, {"building_id", "b-a"}, {"name", "1.OG"}, {"sort_order", 1}});
        row("levels", {{"id", "l-fe"}, {"building_id", "b-a"}, {"name", "Flurebene"}, {"sort_order", 2}});
        row("levels", {{"id", "l-eg"}, {"building_id", "b-a"}, {"name", "EG"}, {"sort_order", 3}});
        // Rooms are listed by number within their level in the expected orders, as here: 0.14
        // before 0.15. See room() for their equal sort_order.
        room("r-og", "l-og", "1.01", "Büro");
        room("r-107", "l-fe", "1.07", "");
        room("r-flur", "l-eg", "0.14", "Flur");
        room("r-bad", "l-eg", "0.15", "Bad");
        row("bim_models", {{"id", "m1"}, {"project_id", "p1"}});
        // SP-A is tied to the project room r-flur, while SP-B has an empty room id. The automatic
        // assignment can therefore link elements in SP-A but has to report SP-B as a space without
        // a project room.
        row("bim_spaces", {{"id", "m1:SP-A"}, {"model_id", "m1"}, {"guid", "SP-A"}, {"room_id", "r-flur"}});
        row("bim_spaces", {{"id", "m1:SP-B"}, {"model_id", "m1"}, {"guid", "SP-B"}, {"room_id", ""}});

        Ifc3dPageArgs args;
        args.projectId = "p1";
        args.modelId = "m1";
        args.modelName = "Haus A Architektur";
        // The state is created before the tab, which is handed a reference to it, and the model is
        // set before the tab is first shown.
        state = std::make_unique<Ifc3dPageState>(args);
        state->setModel("k", Ifc3dModelData::fromJson(tabMeta));
        // Records each message with its display time in milliseconds. The same callback goes to
        // the tab's host and to direct calls of the link actions, so both end up in one list.
        say = [this](const QString& text, int ms) { said << std::make_pair(text, ms); };
        Ifc3dElementTabHost host;
        // Records the guid instead of opening a dialog, so a test can see for which element the
        // button asked.
        host.createIssue = [this](const QString& guid) { issueFor << guid; };
        host.say = say;
        tab = std::make_unique<Ifc3dElementTab>(*state, host);
        tab->resize(440, 640);
        tab->show();
    }

    // Takes things down in reverse order of use: dialogs still open from a failed or ended test,
    // then the tab, then the state it refers to, then the database.
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top))
                delete dialog;
        tab.reset();
        state.reset();
        ZarnDatabaseFixture::TearDown();
    }

    static void row(const QString& table, const QVariantMap& values)
    {
        ZarnTestDatabase::insertRow(db(), table, values);
    }
    // Every room gets the sort_order 1, so that column can't decide between two rooms of one
    // level. The order between levels comes from the levels' own sort_order.
    static void room(const QString& id, const QString& level, const QString& number, const QString& name)
    {
        row("rooms", {{"id", id},
                      {"project_id", "p1"},
                      {"building_id", "b-a"},
                      {"level_id", level},
                      {"number", number},
                      {"name", name},
                      {"sort_order", 1}});
    }

    // The link object that belongs to this page state. Tests use it to start actions without a
    // button and to read the rooms and issues it has loaded, which may lag behind the database.
    Ifc3dElementLinks& links() { return Ifc3dElementLinks::of(*state); }

    // Sends the selection message the page state expects from a viewer. The tab shows the element
    // in "last", which need not be among the selected guids.
    void select(const QStringList& guids, const QString& last)
    {
        QJsonArray list;
        for (const QString& guid : guids)
            list.append(guid);
        state->onMessage({{"type", "selection"}, {"guids", list}, {"last", last}});
    }

    // Finds a control by object name in the tab's current content and returns null when there is
    // none. Tests rely on the null to prove that a button is absent, and ask again after a change
    // instead of keeping an old pointer.
    template <class T = QPushButton> T* control(const QString& name) const
    {
        return tab->widget() ? tab->widget()->findChild<T*>(name) : nullptr;
    }

    // The picker is a top-level window, so it isn't found below the tab. A closed dialog that
    // still exists is hidden and doesn't count as open.
    static QDialog* picker()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top);
                dialog && dialog->isVisible() && dialog->objectName() == u"ifc3dRooms")
                return dialog;
        return nullptr;
    }

    // Room id and source of each element's live link, as stored.
    static QMap<QString, QString> stored()
    {
        // Reads through a repository of its own and not through links(), so it shows what was
        // written even when the loaded rooms aren't up to date yet. An entry looks like D1 →
        // "r-flur/manual".
        QMap<QString, QString> out;
        const QMap<QString, BimRoomRef> rooms = BimRoomRepository().roomsOfModel("p1", "m1");
        for (auto it = rooms.cbegin(); it != rooms.cend(); ++it)
            out.insert(it.key(), it->roomId + "/" + it->source);
        return out;
    }

    // Waits until more than the given number of messages has come. A test that expects a further
    // message passes the count so far, otherwise an earlier one would end the wait at once.
    bool saidSomething(qsizetype before = 0)
    {
        return ZarnSettle::until([&] { return said.size() > before; });
    }

    // Declared before the tab, so that it is destroyed after it even without TearDown.
    std::unique_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dElementTab> tab;
    Ifc3dElementLinks::Say say;
    QList<std::pair<QString, int>> said;
    QStringList issueFor;
};

} // namespace

// Follows one link from the button through the picker to the database and back into the tab, then
// removes it again.
TEST_F(Ifc3dElementTabView, FourSelectedElementsGoToTheChosenRoomAndComeOffItTogether)
{
    EXPECT_TRUE(control<QLabel>("ifc3d.element.hint")) << "nothing selected yet";
    select({"D1", "W1", "F1", "C1"}, "D1");
    ASSERT_EQ(tab->content().guid, "D1");
    EXPECT_EQ(tab->content().name, "Tür 1");
    // D1 is shown and selected, so the button stands for the four selected elements. None of them
    // has a room yet, hence no button to release one.
    QPushButton* assign = control("ifc3d.element.assignRoom");
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->text(), "4 zuweisen …");
    EXPECT_FALSE(control<QToolButton>("ifc3d.element.unassignRoom"));

    assign->click();
    // The picker need not be there when click() returns, so the test waits for it.
    ASSERT_TRUE(ZarnSettle::until([] { return picker() != nullptr; }));
    QDialog* dialog = picker();
    EXPECT_EQ(dialog->windowTitle(), "4 Bauteile einem Raum zuweisen");
    auto* search = dialog->findChild<QLineEdit*>("ifc3dRooms.search");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), "Raumnummer oder Name");
    EXPECT_EQ(dialog->focusWidget(), search);
    // The element's storey EG first, then the project's order.
    QStringList order;
    // The prefix "ifc3dRooms.room." has 16 characters, so mid(16) leaves the room id. findChildren
    // follows the object tree, which stands in here for the order on the screen.
    for (QPushButton* entry : dialog->findChildren<QPushButton*>())
        if (entry->objectName().startsWith("ifc3dRooms.room."))
            order << entry->objectName().mid(16);
    EXPECT_EQ(order, (QStringList{"r-flur", "r-bad", "r-og", "r-107"}));
    search->setText("flur");
    QStringList shown;
    // The search hides entries but keeps their buttons, so each one can still be found by name and
    // asked whether it is hidden.
    for (const QString& id : order)
        if (!dialog->findChild<QPushButton*>("ifc3dRooms.room." + id)->isHidden())
            shown << id;
    EXPECT_EQ(shown, (QStringList{"r-flur", "r-107"}));
    // A click on a room is the choice itself, with no confirmation after it.
    dialog->findChild<QPushButton*>("ifc3dRooms.room.r-flur")->click();

    ASSERT_TRUE(saidSomething());
    EXPECT_EQ(said.first(), std::make_pair(QStringLiteral("4 Bauteile → Raum 0.14 · Flur"), 5000));
    EXPECT_EQ(stored(),
              (QMap<QString, QString>{
                  {"C1", "r-flur/manual"}, {"D1", "r-flur/manual"}, {"F1", "r-flur/manual"}, {"W1", "r-flur/manual"}}));
    // The links are in the database by the time the message comes, but the tab works from its
    // loaded rooms. These are waited for separately before its content is checked.
    ASSERT_TRUE(ZarnSettle::until([&] { return links().rooms().size() == 4; }));
    EXPECT_EQ(tab->content().room.value, "0.14 · Flur");
    auto* unlink = control<QToolButton>("ifc3d.element.unassignRoom");
    ASSERT_TRUE(unlink);
    EXPECT_EQ(unlink->toolTip(), "Raum lösen");
    // Releasing uses the same targets as assigning: one click on D1's button clears the four
    // selected elements.
    unlink->click();
    ASSERT_TRUE(ZarnSettle::until([&] { return links().rooms().isEmpty(); }));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(tab->content().room.value, "–");

    // The shown element outside the selection acts alone.
    select({"W1", "F1"}, "D1");
    EXPECT_EQ(control("ifc3d.element.assignRoom")->text(), "Zuweisen …");
    EXPECT_EQ(tab->content().room.targets, QStringList{"D1"});
}

// Covers leaving the picker without a choice and choosing by keyboard, both for a single element,
// where the title has no count.
TEST_F(Ifc3dElementTabView, OneElementPickedWithReturnAndCancelChangesNothing)
{
    select({"C1"}, "C1");
    control("ifc3d.element.assignRoom")->click();
    ASSERT_TRUE(ZarnSettle::until([] { return picker() != nullptr; }));
    EXPECT_EQ(picker()->windowTitle(), "Raum zuweisen");
    picker()->findChild<QPushButton*>("ifc3dRooms.cancel")->click();
    // Gives the dialog up to 500 ms to go away. The result isn't checked, because what matters are
    // the two expectations after it: no link and no message.
    ZarnSettle::until([] { return picker() == nullptr; }, 500);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(said.isEmpty());

    // Return in the search takes the first room still shown.
    control("ifc3d.element.assignRoom")->click();
    ASSERT_TRUE(ZarnSettle::until([] { return picker() != nullptr; }));
    auto* search = picker()->findChild<QLineEdit*>("ifc3dRooms.search");
    // "0.1" is contained in 0.14 and 0.15 but not in 1.01 or 1.07. r-flur is the first of the two
    // left, so Return must take it.
    search->setText("0.1");
    emit search->returnPressed();
    ASSERT_TRUE(saidSomething());
    // A single element is reported as "1 Bauteil", not in the plural.
    EXPECT_EQ(said.first().first, "1 Bauteil → Raum 0.14 · Flur");
    EXPECT_EQ(stored(), (QMap<QString, QString>{{"C1", "r-flur/manual"}}));
}

TEST_F(Ifc3dElementTabView, ALinkFromTheModelSaysSoUntilItIsChangedByHand)
{
    // This write goes past links(), so loadRooms() is needed before the tab can know of it.
    BimRoomRepository().assign("p1", "m1", {"D1"}, "r-flur", "ifc_space");
    links().loadRooms();
    select({"D1"}, "D1");
    ASSERT_TRUE(ZarnSettle::until([&] { return !links().rooms().isEmpty(); }));
    EXPECT_EQ(tab->content().room.value, "0.14 · Flur (aus dem Modell)");
    EXPECT_EQ(control("ifc3d.element.assignRoom")->text(), "Ändern …");
    // Assigning by hand replaces both the room and the source, which is why the addition "(aus dem
    // Modell)" disappears. The empty callback means that no message is wanted.
    links().assign({"D1"}, {"r-bad", "0.15", "Bad", "EG", "Haus A", "manual"}, {});
    ASSERT_TRUE(ZarnSettle::until([&] { return links().rooms().value("D1").roomId == u"r-bad"; }));
    EXPECT_EQ(tab->content().room.value, "0.15 · Bad");
}

TEST_F(Ifc3dElementTabView, TheAutomaticAssignmentKeepsLinksMadeByHandAndSaysWhatItDid)
{
    // Without a source the link is stored as "manual", which is what protects it from the
    // automatic assignment.
    BimRoomRepository().assign("p1", "m1", {"D2"}, "r-bad");
    // Elements are matched by position. D1 at (1, 2, 1) and D2 at (2, 2, 1) lie in SP-A, whose two
    // triangles cover 0 to 4 both ways. F1 at (6, 2, 1) lies in SP-B, from 5 to 9. C1 has no
    // position and can't be matched.
    links().autoRooms(say);
    ASSERT_TRUE(saidSomething());
    // The wall stays out, D1 goes to the hall's room, D2 keeps its own, the table's space has none.
    EXPECT_EQ(said.last(),
              std::make_pair(QStringLiteral("1 Bauteile über 2 Räume im Modell zugeordnet · 1 Räume noch ohne Raum der "
                                            "Projektstruktur („In Projektstruktur übernehmen“) · 1 von Hand "
                                            "zugewiesene bleiben"),
                             8000));
    EXPECT_EQ(stored(), (QMap<QString, QString>{{"D1", "r-flur/ifc_space"}, {"D2", "r-bad/manual"}}));
    // The second run starts after the rooms of the first have been loaded.
    ASSERT_TRUE(ZarnSettle::until([&] { return links().rooms().size() == 2; }));
    links().autoRooms(say);
    ASSERT_TRUE(saidSomething(1));
    // D1 already has the room of its space, so a repeated run counts no new link, although it
    // still finds elements in two spaces.
    EXPECT_TRUE(said.last().first.startsWith("0 Bauteile über 2 Räume im Modell zugeordnet"));

    // No element in any space.
    state->setModel("k2", Ifc3dModelData::fromJson(R"({"elements": [{"g": "D9", "t": "IFCDOOR", "p": [50, 50, 1]}],
        "spaces": [{"g": "SP-A", "z": [0, 3], "f": [0, 0, 4, 0, 4, 4]}]})"));
    links().autoRooms(say);
    ASSERT_TRUE(saidSomething(2));
    EXPECT_EQ(said.last(), std::make_pair(QStringLiteral("0 Bauteile über 0 Räume im Modell zugeordnet"), 8000));
}

// With no room to choose from, the button gives a hint on where rooms come from instead of opening
// an empty picker.
TEST_F(Ifc3dElementTabView, AProjectWithoutRoomsSaysWhereRoomsComeFrom)
{
    db().execute("DELETE FROM rooms");
    select({"D1"}, "D1");
    control("ifc3d.element.assignRoom")->click();
    ASSERT_TRUE(saidSomething());
    EXPECT_EQ(said.first(), std::make_pair(QStringLiteral("Im Projekt sind noch keine Räume angelegt – zuerst „Pläne "
                                                          "lesen“ und das Raumbuch übernehmen."),
                                           4000));
    EXPECT_FALSE(picker());
}

TEST_F(Ifc3dElementTabView, FailedRoomActionsSayWhatFailed)
{
    // Must come before the triggers, since they would block this link too. It gives the three
    // actions something they could damage.
    BimRoomRepository().assign("p1", "m1", {"D1"}, "r-bad");
    // RAISE(ABORT) makes any update or insert on the link table fail. Deletes stay possible, so
    // the failure of "Raum lösen" shows that releasing a room isn't a plain delete.
    for (const char* change : {"UPDATE", "INSERT"})
        db().execute(QStringLiteral("CREATE TRIGGER no_link_%1 BEFORE %1 ON zarn_entity_links BEGIN SELECT "
                                    "RAISE(ABORT, 'gesperrt'); END")
                         .arg(QLatin1String(change)));
    const struct {
        const char* action;
        std::function<void()> run;
    } cases[] = {
        {"Raum zuweisen",
         [&] {
             links().assign({"D1"}, {"r-flur", "0.14", "Flur", "EG", "Haus A", "manual"}, say);
         }},
        {"Raum lösen", [&] { links().unassign({"D1"}, say); }},
        {"Räume aus dem Modell", [&] { links().autoRooms(say); }},
    };
    // The messages pile up in one list, so the count is taken before each run and the wait is for
    // one more.
    for (const auto& c : cases) {
        const qsizetype before = said.size();
        c.run();
        ASSERT_TRUE(saidSomething(before)) << c.action;
        EXPECT_TRUE(said.last().first.startsWith(QString::fromUtf8(c.action) + " fehlgeschlagen: "))
            << said.last().first.toStdString();
    }
    // D1 still has its old room after three failed actions. An assignment that had released the
    // old link and then failed on the new one would show up here as a missing entry.
    EXPECT_EQ(stored(), (QMap<QString, QString>{{"D1", "r-bad/manual"}})) << "each action whole or not at all";
}

TEST_F(Ifc3dElementTabView, FailedReadsKeepWhatWasShownAndWriteItToTheLog)
{
    BimRoomRepository().assign("p1", "m1", {"D1"}, "r-flur");
    bool done = false;
    // The callback tells when reading has ended. The test waits for it before it changes the
    // tables, so the one room is surely loaded.
    links().loadRooms([&] { done = true; });
    ASSERT_TRUE(ZarnSettle::until([&] { return done; }));
    ASSERT_EQ(links().rooms().size(), 1);
    // With the tables renamed, the queries for rooms and issues fail in the database itself.
    db().execute("ALTER TABLE rooms RENAME TO rooms_away");
    db().execute("ALTER TABLE project_issues RENAME TO issues_away");
    done = false;
    // Rooms are read from within the callback of the issues, so "done" means both have ended. It
    // also shows that the callback runs after a failed read.
    links().loadIssues([&] { links().loadRooms([&] { done = true; }); });
    ASSERT_TRUE(ZarnSettle::until([&] { return done; }));
    EXPECT_EQ(links().rooms().size(), 1);
    const QString log = ErrorLog::current()->tail().join('\n');
    EXPECT_TRUE(log.contains("Räume am Modell nicht lesbar: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Mängel am Modell nicht lesbar: ")) << log.toStdString();
}

TEST_F(Ifc3dElementTabView, IssuesAtTheElementAndItsDefectButton)
{
    NewBimIssue defect;
    defect.projectId = "p1";
    defect.modelId = "m1";
    defect.guid = "D1";
    defect.title = "Tür klemmt";
    BimIssueRepository().create(defect);
    // Copies the defect's project, model and element. The kind decides the number: the defect gets
    // M-0001 and the task A-0001, each kind counting from one.
    NewBimIssue task = defect;
    task.kind = ProjectIssueKind::task;
    task.status = ProjectIssueStatus::done;
    task.title = "Beschlag prüfen";
    BimIssueRepository().create(task);
    NewBimIssue elsewhere = defect;
    elsewhere.guid = "D2";
    BimIssueRepository().create(elsewhere);
    select({"D1"}, "D1");
    links().loadIssues();
    // links() holds the issues of the whole model, three here. The tab shows the two at D1 and
    // leaves out the one at D2.
    ASSERT_TRUE(ZarnSettle::until([&] { return links().issues().size() == 3; }));
    EXPECT_EQ(tab->content().issues,
              (QList<Ifc3dIssueLine>{{"M-0001", "Tür klemmt", false}, {"A-0001", "Beschlag prüfen", true}}));
    EXPECT_TRUE(control<QWidget>("ifc3d.element.issue.M-0001"));
    control("ifc3d.element.createIssue")->click();
    EXPECT_EQ(issueFor, QStringList{"D1"});

    select({"W1"}, "W1");
    EXPECT_TRUE(control<QLabel>("ifc3d.element.noIssues"));
    EXPECT_FALSE(tab->content().properties) << "no summary: no properties";
    EXPECT_EQ(tab->content().rows.size(), 3) << "Bauteilart, Material, Geschoss";
}
