// The room-to-LV dialog, the synchronise action and the take-off by finish without widgets: what
// they tell and what reaches the stored state.
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "support/qt_printers.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Runs the room controller against a session with a stored project and checks both the messages to
// the user and the records that end up in the state file. Callbacks on the recording host stand in
// for the dialogs: one returns an edited selection, the other applies finish choices while it is
// "open". Rooms bundles host, session and access to the document, and savedState() forces a save
// and parses the file. The tests build up state step by step, so the counts in later messages
// depend on the earlier calls.
const QString roomLvProject = QStringLiteral("p-room-lv");
const QString roomLvPlan = QStringLiteral("/p/EG.pdf");

// Area and perimeter fit a square of 5 m a side and are set directly, so changing the height later
// leaves them alone.
ZarnRoom lvOffice(const QString& id = QStringLiteral("r1"), const QString& floor = QStringLiteral("Parkett"))
{
    ZarnRoom r;
    r.id = id;
    r.planPath = roomLvPlan;
    r.planRevision = QStringLiteral("A");
    r.number = id;
    r.name = QStringLiteral("Büro");
    r.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
    r.areaSquareMeters = 25;
    r.perimeterMeters = 20;
    r.heightMeters = 2.5;
    r.floorFinish = floor;
    r.wallFinish = QStringLiteral("Anstrich");
    return r;
}

// Declaration order matters: the loaded session is given the host's address, and the session
// reference is bound to the object that loaded owns. In reverse order of destruction the host goes
// last.
struct Rooms {
    RecordingHost host;
    LoadedSession loaded{roomLvProject, &host};
    PlanViewerSession& session = *loaded.session;

    PlanStateDocument& doc() { return arrangeDocument(session); }
    // Gives the live room in the document, not a copy, so tests can change it in place. The room
    // list must have been inserted before, as the lookup is dereferenced unchecked.
    ZarnRoom& stored(int index = 0) { return (*doc().roomsByPlan.find(roomLvPlan))->at(size_t(index)); }

    // The state document as the save wrote it.
    ordered_json savedState()
    {
        // The spy is connected before the save is scheduled. wait() reacts to a signal arriving
        // while it runs the event loop, and the file is read once the save has been announced.
        QSignalSpy saved(&session, &PlanViewerSession::stateSaved);
        session.scheduleSave();
        EXPECT_TRUE(saved.wait(5000));
        QFile file(ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') +
                   PlanviewerStorage::stateFileName(roomLvProject));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return ZarnJson::parse(file.readAll());
    }
};

// Keeps the order of the stored array, so index 0 is the first record written. A missing key makes
// at() throw instead of giving an empty list.
QStringList idsAt(const ordered_json& state, const char* key)
{
    QStringList ids;
    for (const ordered_json& record : state.at(key))
        ids << ZarnJson::toQString(record.at("id").get<std::string>());
    return ids;
}

} // namespace

TEST(RoomLvSession, TheDialogSavesTheTicksWithTheirStatesAndTellsWhatChanged)
{
    Rooms r;
    r.doc().roomsByPlan.insert(roomLvPlan, makePlanList<ZarnRoom>({lvOffice()}));
    // With no LV position the call ends in a message, before a dialog callback has been set.
    r.session.rooms().showRoomToLvDialog(r.stored());
    EXPECT_EQ(r.host.snacks, QStringList{"Lege zuerst mindestens eine LV-Position an."});

    r.doc().lvPositions = {LvPosition(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Parkett"), QString(),
                                      QStringLiteral("m²")),
                           LvPosition(QStringLiteral("lv2"), QStringLiteral("02"), QStringLiteral("Sockelleiste"),
                                      QString(), QStringLiteral("m"))};
    QString heading;
    // The selection arrives by value, already holding one entry per metric, and the callback adds
    // a position to two of them. Returning it stands for pressing save.
    r.host.roomLvDialog = [&](const RoomLvDialogContent& content, RoomLvSelection selection) {
        heading = content.heading;
        selection[0].second << QStringLiteral("lv1"); // floorArea
        selection[1].second << QStringLiteral("lv2"); // perimeter
        return std::optional(selection);
    };
    r.session.rooms().showRoomToLvDialog(r.stored());
    EXPECT_EQ(heading, "r1 · Büro");
    // Two ticks on a room without assignments make two new records, and each gets its first
    // quantity state.
    EXPECT_EQ(r.host.snacks.last(),
              "Raum-LV: 2 Zuordnung(en) gespeichert · 2 neu · 0 entfernt · 2 Mengenstand/-stände aktualisiert.");

    const ordered_json state = r.savedState();
    const QStringList assignments = idsAt(state, "roomLvAssignments");
    ASSERT_EQ(assignments.size(), 2);
    // Ids of one save share a number and differ in a running index and the position id, as in
    // rlv_17_0_lv1 and rlv_17_1_lv2. The captured number is used to build the second id that is
    // expected.
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("^rlv_(\\d+)_0_lv1$")).match(assignments[0]);
    ASSERT_TRUE(first.hasMatch()) << assignments[0].toStdString();
    EXPECT_EQ(assignments[1], QStringLiteral("rlv_%1_1_lv2").arg(first.captured(1)));
    const QStringList states = idsAt(state, "quantitySourceLinks");
    ASSERT_EQ(states.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^qsrc_room_\\d+_0_floorArea_lv1$")).match(states[0]).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^qsrc_room_\\d+_1_perimeter_lv2$")).match(states[1]).hasMatch());
    // The source id joins the room id and the metric with a bar, so one room can have a separate
    // state per metric.
    EXPECT_EQ(state.at("quantitySourceLinks").at(0).at("sourceId"), "r1|floorArea");
    EXPECT_EQ(state.at("quantitySourceLinks").at(0).at("sourceKind"), "room");

    // Saved without a change: nothing new, nothing removed, nothing to update.
    r.host.roomLvDialog = [](const RoomLvDialogContent&, const RoomLvSelection& selection) {
        return std::optional(selection);
    };
    r.session.rooms().showRoomToLvDialog(r.stored());
    EXPECT_EQ(r.host.snacks.last(),
              "Raum-LV: 2 Zuordnung(en) gespeichert · 0 neu · 0 entfernt · 0 Mengenstand/-stände aktualisiert.");
    // Cancelled: nothing changes and nothing is told.
    const qsizetype told = r.host.snacks.size();
    // Clearing the callback plays the cancelled dialog. The number of messages is compared because
    // last() would still return the previous one.
    r.host.roomLvDialog = {};
    r.session.rooms().showRoomToLvDialog(r.stored());
    EXPECT_EQ(r.host.snacks.size(), told);
    EXPECT_EQ(r.doc().roomLvAssignments.size(), 2u);
}

TEST(RoomLvSession, TheSynchroniseActionAddsStatesOnlyForChangedFigures)
{
    Rooms r;
    r.doc().roomsByPlan.insert(roomLvPlan, makePlanList<ZarnRoom>({lvOffice()}));
    r.session.rooms().syncRoomLvQuantities(r.stored());
    EXPECT_EQ(r.host.snacks.last(), "Für diesen Raum sind noch keine LV-Zuordnungen gespeichert.");

    r.doc().lvPositions = {LvPosition(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Anstrich"),
                                      QString(), QStringLiteral("m²"))};
    // Both metrics point to the same position, so assignments are told apart by metric as well as
    // by position. No quantity states exist yet, which makes both of them due.
    r.doc().roomLvAssignments = {
        {QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("floorArea"), QStringLiteral("lv1"), {}},
        {QStringLiteral("a2"), QStringLiteral("r1"), QStringLiteral("netWallArea"), QStringLiteral("lv1"), {}}};
    // A value copy that keeps the height of 2.5 when the stored room is changed further down.
    const ZarnRoom copy = r.stored();
    r.session.rooms().syncRoomLvQuantities(copy);
    EXPECT_EQ(r.host.snacks.last(), "2 Raum-LV-Menge(n) wurden mit neuem Mengenstand aktualisiert.");
    // The first call stored the current figures, so a repeated call finds no difference and adds
    // no state.
    r.session.rooms().syncRoomLvQuantities(copy);
    EXPECT_EQ(r.host.snacks.last(), "Alle gespeicherten Raum-LV-Mengen sind bereits aktuell.");

    // The stored room changes after the caller copied it: the stored one counts.
    r.stored().heightMeters = 3;
    // Raising the height from 2.5 to 3 changes the wall area but not the floor area, so one of the
    // two assignments is out of date.
    EXPECT_EQ(r.session.rooms().staleRoomAssignmentCount(copy), 1);
    r.session.rooms().syncRoomLvQuantities(copy);
    EXPECT_EQ(r.host.snacks.last(), "1 Raum-LV-Menge(n) wurden mit neuem Mengenstand aktualisiert.");
    const std::vector<QuantitySourceLink> states = r.session.rooms().roomQuantityLinks(copy);
    // Two states from the first run plus one new wall state. The old wall state is kept at index 1
    // and the new one is appended at the end.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(r.session.rooms().roomQuantityLinkLabel(states.back(), copy), "Netto-Wandfläche");
    EXPECT_FALSE(r.session.rooms().roomQuantityLinkIsCurrent(states[1], copy))
        << "the wall state before the new height";

    r.session.rooms().removeRoomQuantityLink(states.back());
    EXPECT_EQ(r.session.rooms().roomQuantityLinks(copy).size(), 2u);
    // With the newest wall state gone, the one for the old height is the latest left, so the
    // assignment counts as out of date again.
    EXPECT_EQ(r.session.rooms().staleRoomAssignmentCount(copy), 1);
    EXPECT_EQ(idsAt(r.savedState(), "quantitySourceLinks").size(), 2);
}

TEST(RoomLvSession, TheTakeOffByFinishOpensOnlyWithGroupsAndAppliesChoicesInOneChange)
{
    Rooms r;
    r.session.rooms().showRoomFinishQuantities();
    EXPECT_EQ(r.host.snacks.last(), "Noch keine umfahrenen Räume mit Ausbau. Zuerst „Alle Räume erkennen“ oder im "
                                    "Planmanager „Pläne lesen“.");

    r.doc().roomsByPlan.insert(roomLvPlan, makePlanList<ZarnRoom>({lvOffice(), lvOffice(QStringLiteral("r2"))}));
    r.doc().lvPositions = {LvPosition(QStringLiteral("p"), QStringLiteral("01"), QStringLiteral("Parkett"), QString(),
                                      QStringLiteral("m²")),
                           LvPosition(QStringLiteral("s"), QStringLiteral("02"), QStringLiteral("Sockelleiste Parkett"),
                                      QString(), QStringLiteral("m")),
                           LvPosition(QStringLiteral("w"), QStringLiteral("03"), QStringLiteral("Wandanstrich"),
                                      QString(), QStringLiteral("m²"))};
    int opened = 0;
    // The choices are applied from inside the callback, while the controller is still in the call
    // that opened the dialog. pending() supplies the suggested position for the three groups.
    r.host.finishDialog = [&] {
        ++opened;
        r.session.rooms().applyFinishChoices(FinishTakeoff(r.doc()).pending());
    };
    r.session.rooms().showRoomFinishQuantities();
    EXPECT_EQ(opened, 1);
    // Two rooms in each of three groups give six assignments and six quantities.
    EXPECT_EQ(r.host.snacks.last(),
              "Aufmaß nach Ausbau: 3 Gruppen · 6 Raum-Zuordnungen neu · 6 Mengen ins LV übernommen.");
    for (const FinishGroup& group : r.session.rooms().finishGroups())
        EXPECT_TRUE(r.session.rooms().groupAssignedLv(group)) << group.key().toStdString();

    const QStringList ids = idsAt(r.savedState(), "roomLvAssignments");
    ASSERT_EQ(ids.size(), 6);
    for (const QString& id : ids)
        EXPECT_TRUE(id.startsWith(QLatin1String("rlv_finish_"))) << id.toStdString();

    // "Lösen" of the floor: its assignments go, no state is added.
    const size_t states = r.doc().quantitySourceLinks.size();
    // A choice without a position releases the group. The key consists of the surface and the
    // finish in lower case.
    r.session.rooms().applyFinishChoices({{QStringLiteral("floor|parkett"), std::nullopt}});
    EXPECT_EQ(r.host.snacks.last(),
              "Aufmaß nach Ausbau: 1 Gruppe · 0 Raum-Zuordnungen neu · 0 Mengen ins LV übernommen.");
    // The two floor assignments are gone from the six, one per room, while the recorded quantity
    // states remain.
    EXPECT_EQ(r.doc().roomLvAssignments.size(), 4u);
    EXPECT_EQ(r.doc().quantitySourceLinks.size(), states);
}
