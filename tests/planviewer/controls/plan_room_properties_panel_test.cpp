// The inspector's card of a selected room on the page: its figures and origin, the deviation from
// the stamp, a stamp room without contour, the room modes of its buttons, and the state of its LV
// assignments and quantity states.
#include "planviewer/rooms/plan_room_properties_panel.h"

#include "planviewer/controls/core_links_panel.h"
#include "planviewer/page/plan_properties_panel.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace ViewerPageEnv;

namespace {

// Shared setup of the tests below: a page with a loaded plan, and helpers that read the inspector
// by object name. The member order matters: the page is built after the environment and destroyed
// before it, and the session reference is taken from the finished page. The helpers look the card
// up on each call, because a notification may replace it and a kept pointer would then dangle.
struct RoomPanelViewer {
    Env env;
    std::unique_ptr<PlanViewerPage> page = loadedPage(twoPagePlan(), QSize(1700, 1000));
    PlanViewerSession& session = page->session();

    // Loading the plan can leave a save pending, so the tests start only when it is through, or
    // fail here after 3 s.
    RoomPanelViewer()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session.savePending(); }, 3000));
    }

    PlanPropertiesPanel& properties() { return *page->findChild<PlanPropertiesPanel*>(QStringLiteral("pv.inspector")); }
    // Null when the inspector has no content or shows another card. The tests that go on to use
    // the card rely on a room being selected.
    PlanRoomProperties* card()
    {
        QWidget* content = properties().content();
        return content ? content->findChild<PlanRoomProperties*>(QStringLiteral("pv.inspector.room")) : nullptr;
    }
    // Adds a copy of the room to the active plan and selects it by its id. The path is set first
    // so that the room belongs to the plan on the page, and the notification comes last, when list
    // and selection already agree. The reference returned is to the stored room, not to the
    // argument, so writing through it changes the document.
    ZarnRoom& select(ZarnRoom room)
    {
        room.planPath = *session.document().activePlanPath();
        const RoomList list = session.document().activeRooms();
        list->push_back(std::move(room));
        arrangeSelection(session).selectedRoomId = list->back().id;
        session.notify(PlanChange::selection);
        return list->back();
    }
    // The room last added, which is the selected one after a single select(). Writing to it tells
    // nobody; call changed() afterwards so that the card follows.
    ZarnRoom& stored() { return session.document().activeRooms()->back(); }
    // The stored room changed in place, as the plan's editing does.
    void changed() { session.notify(PlanChange::rooms); }

    QString text(const QString& name)
    {
        QLabel* label = card() ? card()->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // For names that several rows share, such as the quantity states: the texts of all matching
    // labels. Unlike text() it needs a card.
    QStringList texts(const QString& name)
    {
        QStringList out;
        for (QLabel* label : card()->findChildren<QLabel*>(name))
            out << label->text();
        return out;
    }
    QString tile(const QString& key)
    {
        QWidget* tile = card()->findChild<QWidget*>(QStringLiteral("pv.inspector.room.tile.") + key);
        QLabel* value = tile ? tile->findChild<QLabel*>(QStringLiteral("pv.inspector.room.tileValue")) : nullptr;
        return value ? value->text() : QStringLiteral("<none>");
    }
    QPushButton* button(const QString& name) { return card()->findChild<QPushButton*>(name); }
    QString buttonText(const QString& name)
    {
        QPushButton* found = button(name);
        // As shown: "&&" is a plain "&".
        return found ? found->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : QStringLiteral("<none>");
    }
    // The assertion leaves only this helper, so the test runs on after a missing button. A
    // disabled button ignores click(), so its state has to be checked separately.
    void press(const QString& name)
    {
        QPushButton* found = button(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        found->click();
    }
};

// 21,5 m² and 18,6 m, 2,5 m high, with one door of 1 × 2 m.
ZarnRoom office()
{
    ZarnRoom r;
    r.id = QStringLiteral("r1");
    // The blanks around the number are deliberate: the card's title is expected as "0.12 · Büro",
    // without them.
    r.number = QStringLiteral(" 0.12 ");
    r.name = QStringLiteral("Büro");
    r.level = QStringLiteral("EG");
    r.planRevision = QStringLiteral("B");
    // Four corners are enough to make this a room with a contour. The area and perimeter below are
    // set by hand and not worked out from these points, so the expected figures follow from them
    // alone.
    r.boundary = {QPointF(100, 100), QPointF(250, 100), QPointF(250, 220), QPointF(100, 220)};
    r.areaSquareMeters = 21.5;
    r.perimeterMeters = 18.6;
    r.heightMeters = 2.5;
    RoomOpening door;
    door.id = QStringLiteral("o1");
    door.kind = QStringLiteral("Tür");
    door.widthMeters = 1;
    door.heightMeters = 2;
    r.openings = {door};
    r.createdAt = ZarnDateTime::local(2024, 3, 5, 9);
    return r;
}

} // namespace

TEST(PlanRoomProperties, TheCardShowsTheRoomItsFiguresAndItsOrigin)
{
    RoomPanelViewer v;
    ZarnRoom room = office();
    // With a stamp area of 20 m² against 21,5 m² measured, the card gains the deviation tile and
    // the stamp block, which office() alone does not have.
    room.declaredAreaSquareMeters = 20;
    room.floorFinish = QStringLiteral("Parkett");
    room.captureSource = RoomCaptureSource::ai;
    // Shown as a whole percentage in the origin line: 81,5 % becomes 82 %.
    room.recognitionConfidence = 0.815;
    v.select(room);
    // These two are assertions because most of the helpers used below dereference the card.
    ASSERT_EQ(v.properties().card(), PlanPropertiesPanel::Card::room);
    ASSERT_NE(v.card(), nullptr);
    EXPECT_EQ(v.text("pv.inspector.room.headTitle"), "RAUM");
    EXPECT_NE(v.card()->findChild<CoreLinksPanel*>(), nullptr);
    EXPECT_EQ(v.text("pv.inspector.room.title"), "0.12 · Büro");
    EXPECT_EQ(v.text("pv.inspector.room.subtitle"), "EG · Rev. B");

    // The figures follow from office(): volume 21,5 × 2,5 = 53,75; gross wall 18,6 × 2,5 = 46,5;
    // less the door's 1 × 2 = 2 that leaves 44,5 net. The skirting loses only the door's width,
    // 18,6 − 1 = 17,6. The deviation is 21,5 − 20 = 1,5, and 1,5 / 20 = 7,5 %. Only the floor
    // finish was set, so the stamp has no wall or ceiling tile.
    const QList<std::pair<QString, QString>> tiles{{"area", "21,50 m²"},
                                                   {"perimeter", "18,60 m"},
                                                   {"deviation", "+1,50 m² · +7,50 %"},
                                                   {"height", "2,50 m"},
                                                   {"volume", "53,75 m³"},
                                                   {"grossWallArea", "46,50 m²"},
                                                   {"auto.floor", "21,50 m²"},
                                                   {"auto.ceiling", "21,50 m²"},
                                                   {"auto.wall", "46,50 m²"},
                                                   {"auto.skirting", "18,60 m"},
                                                   {"auto.openings", "1 Einträge · 2,00 m²"},
                                                   {"auto.netWall", "44,50 m²"},
                                                   {"auto.netSkirting", "17,60 m"},
                                                   {"stamp.area", "20,00 m²"},
                                                   {"stamp.floor", "Parkett"},
                                                   {"stamp.wall", "<none>"},
                                                   {"stamp.ceiling", "<none>"}};
    for (const auto& [key, value] : tiles)
        EXPECT_EQ(v.tile(key), value) << key.toStdString();

    EXPECT_EQ(v.buttonText("pv.inspector.room.stamp"), "Raumstempel verschieben");
    EXPECT_EQ(v.buttonText("pv.inspector.room.contour"), "Raumkontur bearbeiten");
    // The vertex buttons exist only during contour editing, which is off here.
    EXPECT_EQ(v.buttonText("pv.inspector.room.insertVertex"), "<none>");
    EXPECT_EQ(v.buttonText("pv.inspector.room.edit"), "Raumdaten bearbeiten");
    EXPECT_EQ(v.buttonText("pv.inspector.room.openings"), "Tür- & Fensteröffnungen");
    EXPECT_EQ(v.buttonText("pv.inspector.room.toLv"), "Raum → LV → Mengen");
    EXPECT_EQ(v.buttonText("pv.inspector.room.delete"), "Raum löschen");
    EXPECT_EQ(v.card()->findChild<QWidget*>("pv.inspector.room.assignments"), nullptr);
    EXPECT_EQ(v.text("pv.inspector.room.noStates"), "Noch keine Raummenge mit einer LV-Position verknüpft.");
    EXPECT_EQ(v.text("pv.inspector.room.origin"), "Aus Raumstempel übernommen · Sicherheit 82 % · 05.03.2024");
}

TEST(PlanRoomProperties, TheDeviationFromTheStampAreaFollowsTheRoom)
{
    RoomPanelViewer v;
    // office() leaves the stamp area unset, which is not the same as the zero used in the last
    // case below.
    v.select(office());
    // Without a stamp area or finish: neither the tile nor the stamp block.
    EXPECT_EQ(v.tile("deviation"), "<none>");
    EXPECT_EQ(v.text("pv.inspector.room.stampHeading"), "<none>");

    struct Case {
        double declared;
        double measured;
        const char* shown;
    };
    // The percentage refers to the stamp area: 18 − 20 = −2, and −2 / 20 = −10 %. A difference of
    // −0,0001 rounds to zero and must then carry a plus sign, not appear as "-0,00".
    for (const Case& c : {Case{20, 21.5, "+1,50 m² · +7,50 %"}, Case{20, 18, "-2,00 m² · -10,00 %"},
                          Case{20, 20, "+0,00 m² · +0,00 %"}, Case{20, 19.9999, "+0,00 m² · +0,00 %"},
                          // No percentage of nothing.
                          Case{0, 21.5, "+21,50 m² · —"}}) {
        v.stored().declaredAreaSquareMeters = c.declared;
        v.stored().areaSquareMeters = c.measured;
        // The two writes above go straight into the stored room, so without this the card would
        // still show the previous case.
        v.changed();
        EXPECT_EQ(v.tile("deviation"), c.shown) << c.declared << " " << c.measured;
    }
    // The last case left a stamp area of 0. That is still a given value, so the block stays and
    // shows it.
    EXPECT_EQ(v.text("pv.inspector.room.stampHeading"), "RAUMSTEMPEL");
    EXPECT_EQ(v.tile("stamp.area"), "0,00 m²");
}

TEST(PlanRoomProperties, AStampRoomBeforeItsContourIsTracedShowsWhatIsMissing)
{
    RoomPanelViewer v;
    ZarnRoom room;
    room.id = QStringLiteral("stamp-1");
    // Measured and stamp area are equal, so the deviation is a plain zero although no contour
    // exists. Number, name, level, revision, height and confidence stay unset to bring out their
    // placeholders.
    room.areaSquareMeters = 20;
    room.declaredAreaSquareMeters = 20;
    room.captureSource = RoomCaptureSource::ai;
    room.createdAt = ZarnDateTime::local(2024, 11, 1, 8);
    v.select(room);
    EXPECT_EQ(v.text("pv.inspector.room.title"), "Unbenannter Raum");
    EXPECT_EQ(v.text("pv.inspector.room.subtitle"), "Ebene — · Rev. —");
    EXPECT_EQ(v.tile("area"), "20,00 m²");
    EXPECT_EQ(v.tile("deviation"), "+0,00 m² · +0,00 %");
    // Each of these needs the contour or the height, so a dash stands there. The floor and ceiling
    // show it too, although the room has an area of 20 m²: that figure alone does not fill them.
    for (const char* key : {"height", "volume", "grossWallArea", "auto.floor", "auto.ceiling", "auto.skirting",
                            "auto.netWall", "auto.netSkirting"})
        EXPECT_EQ(v.tile(QString::fromLatin1(key)), "—") << key;
    EXPECT_EQ(v.tile("auto.wall"), "Raumhöhe fehlt");
    EXPECT_EQ(v.tile("auto.openings"), "0 Einträge · 0,00 m²");
    // Without a recognition confidence the middle part of the line is left out, not shown as 0 %.
    EXPECT_EQ(v.text("pv.inspector.room.origin"), "Aus Raumstempel übernommen · 01.11.2024");

    // With a height the wall area still lacks the contour, not the height.
    v.stored().heightMeters = 2.6;
    v.changed();
    EXPECT_EQ(v.tile("auto.wall"), "—");

    // The same button has another job here: a room without contour is traced first, while office()
    // offers editing.
    EXPECT_EQ(v.buttonText("pv.inspector.room.contour"), "Raum manuell umfahren");
    EXPECT_EQ(v.text("pv.inspector.room.traceHint"), "<none>");
    v.press("pv.inspector.room.contour");
    EXPECT_TRUE(v.session.state().roomTracing);
    // The id ties the tracing to this stamp room. The local room can still be used for comparison,
    // since select() stored a copy.
    EXPECT_EQ(v.session.state().retraceRoomId, std::optional<QString>(room.id));
    EXPECT_EQ(v.buttonText("pv.inspector.room.contour"), "Raum wird umfahren…");
    EXPECT_EQ(v.text("pv.inspector.room.traceHint"),
              "Eckpunkte der Raumkontur im Plan anklicken. Mit Haken oben oder Enter abschließen.");
}

TEST(PlanRoomProperties, TheStampAndContourButtonsSwitchTheRoomModes)
{
    RoomPanelViewer v;
    v.select(office());
    // Both refer to the session's own state, so the expectations after each press read what the
    // button has just changed.
    PlanViewerPageState& s = arrangeState(v.session);
    PlanSelection& sel = arrangeSelection(v.session);
    // Starts with another tool so that the switch to the select tool by the stamp button can be
    // seen.
    s.tool = PlanTool::length;

    v.press("pv.inspector.room.stamp");
    EXPECT_TRUE(s.stampMoveMode);
    EXPECT_EQ(s.tool, PlanTool::select);
    EXPECT_EQ(v.buttonText("pv.inspector.room.stamp"), "Stempel verschieben beenden");
    EXPECT_EQ(v.text("pv.inspector.room.stampHint"), "Im Plan klicken oder ziehen, um den Raumstempel frei zu "
                                                     "positionieren. Die Raumkontur bleibt unverändert.");
    // Dragging the stamp moves nothing the card shows: it stays.
    const QPointer<PlanRoomProperties> before = v.card();
    v.stored().stampPosition = QPointF(180, 160);
    v.changed();
    // The guarded pointer turns null once its card is deleted, so a rebuilt card fails the
    // comparison even if it shows the same content.
    EXPECT_EQ(v.card(), before.data());

    v.press("pv.inspector.room.contour");
    // Stamp moving and contour editing exclude each other; starting one ends the other, in both
    // directions.
    EXPECT_TRUE(s.roomBoundaryEdit);
    EXPECT_FALSE(s.stampMoveMode);
    EXPECT_EQ(v.buttonText("pv.inspector.room.contour"), "Kontur bearbeiten beenden");
    EXPECT_EQ(v.text("pv.inspector.room.contourHint"),
              "Eckpunkt anklicken und ziehen. Fläche und Umfang werden sofort neu berechnet.");
    EXPECT_EQ(v.buttonText("pv.inspector.room.insertVertex"), "Punkt +");
    ASSERT_NE(v.button("pv.inspector.room.deleteVertex"), nullptr);
    EXPECT_FALSE(v.button("pv.inspector.room.deleteVertex")->isEnabled());

    // Set directly instead of by a click in the plan, so the selection notification has to follow
    // before the delete button becomes enabled.
    sel.selectedVertexIndex = 1;
    v.session.notify(PlanChange::selection);
    EXPECT_TRUE(v.button("pv.inspector.room.deleteVertex")->isEnabled());
    v.press("pv.inspector.room.insertVertex");
    EXPECT_TRUE(s.vertexInsertMode);
    // Insert mode drops the selected vertex, and with it the delete button is disabled again.
    EXPECT_FALSE(sel.selectedVertexIndex);
    EXPECT_EQ(v.buttonText("pv.inspector.room.insertVertex"), "Abbrechen");
    EXPECT_EQ(v.text("pv.inspector.room.contourHint"), "Jetzt im Plan auf die gewünschte Kante klicken.");
    EXPECT_FALSE(v.button("pv.inspector.room.deleteVertex")->isEnabled());

    // The stamp ends contour edit with its insert mode and vertex.
    sel.selectedVertexIndex = 2;
    v.press("pv.inspector.room.stamp");
    EXPECT_TRUE(s.stampMoveMode);
    EXPECT_FALSE(s.roomBoundaryEdit);
    EXPECT_FALSE(s.vertexInsertMode);
    EXPECT_FALSE(sel.selectedVertexIndex);
    EXPECT_EQ(v.buttonText("pv.inspector.room.insertVertex"), "<none>");
    // A second press on the same button switches the mode off.
    v.press("pv.inspector.room.stamp");
    EXPECT_FALSE(s.stampMoveMode);
    EXPECT_EQ(v.buttonText("pv.inspector.room.stamp"), "Raumstempel verschieben");
}

TEST(PlanRoomProperties, AHeightChangeMakesTheAssignmentStaleUntilTheUpdateKeepsTheOldStateAsHistory)
{
    RoomPanelViewer v;
    // The position must exist before the assignment refers to it by "lv1"; its number and title
    // appear in the state's text.
    arrangeDocument(v.session).lvPositions = {LvPosition(
        QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Wandanstrich"), QString(), QStringLiteral("m²"))};
    const ZarnRoom& room = v.select(office());
    arrangeDocument(v.session).roomLvAssignments = {{QStringLiteral("a1"), room.id, QStringLiteral("grossWallArea"),
                                                     QStringLiteral("lv1"), ZarnDateTime::local(2024, 3, 5, 10)}};
    // Records the quantity for the assignment set above: 18,6 × 2,5 = 46,5 m². Only from then on
    // is there a state that can grow old.
    v.session.rooms().syncRoomAssignments(room);
    v.changed();

    // Looked up on each use, since the changes below may replace the card and the box with it.
    const auto box = [&v] { return v.card()->findChild<QWidget*>("pv.inspector.room.assignments"); };
    ASSERT_NE(box(), nullptr);
    EXPECT_FALSE(box()->property("stale").toBool());
    EXPECT_EQ(v.text("pv.inspector.room.assignmentCount"), "1 gespeicherte LV-Zuordnung(en)");
    EXPECT_EQ(v.text("pv.inspector.room.assignmentState"), "Alle Raum-LV-Mengen sind aktuell.");
    EXPECT_EQ(v.button("pv.inspector.room.syncLv"), nullptr);
    EXPECT_EQ(v.text("pv.inspector.room.statesHeading"), "LV-MENGEN");
    EXPECT_EQ(v.texts("pv.inspector.room.stateLabel"), QStringList{"Brutto-Wandfläche"});
    EXPECT_EQ(v.texts("pv.inspector.room.stateDetail"), QStringList{"46,50 m² → 01 Wandanstrich"});

    // The gross wall area is now 18,6 × 3 = 55,8 m², while the recorded state keeps 46,5. The
    // difference makes the assignment stale until the button is pressed.
    v.stored().heightMeters = 3;
    v.changed();
    EXPECT_TRUE(box()->property("stale").toBool());
    EXPECT_EQ(v.text("pv.inspector.room.assignmentState"),
              "1 Zuordnung(en) sind nach Raumänderungen zu aktualisieren.");
    EXPECT_EQ(v.texts("pv.inspector.room.stateDetail"), QStringList{"46,50 m² → 01 Wandanstrich · älterer Stand"});
    EXPECT_EQ(v.buttonText("pv.inspector.room.syncLv"), "LV-Mengen aktualisieren");

    v.press("pv.inspector.room.syncLv");
    EXPECT_FALSE(box()->property("stale").toBool());
    EXPECT_EQ(v.text("pv.inspector.room.assignmentState"), "Alle Raum-LV-Mengen sind aktuell.");
    EXPECT_EQ(v.button("pv.inspector.room.syncLv"), nullptr);
    // The update adds a state and leaves the old one in place, marked as older.
    EXPECT_EQ(v.texts("pv.inspector.room.stateDetail"),
              (QStringList{"46,50 m² → 01 Wandanstrich · älterer Stand", "55,80 m² → 01 Wandanstrich"}));
    std::vector<bool> current;
    for (QWidget* row : v.card()->findChildren<QWidget*>("pv.inspector.room.state"))
        current.push_back(row->property("current").toBool());
    EXPECT_EQ(current, (std::vector<bool>{false, true}));

    // The older state's close button takes only that state.
    QToolButton* remove = v.card()->findChild<QToolButton*>("pv.inspector.room.removeState");
    ASSERT_NE(remove, nullptr);
    // findChild returns the first match, and the older state is listed first; the tooltip confirms
    // that this is the history entry.
    EXPECT_EQ(remove->toolTip(), "Historienstand entfernen");
    remove->click();
    EXPECT_EQ(v.texts("pv.inspector.room.stateDetail"), QStringList{"55,80 m² → 01 Wandanstrich"});
    // The row is gone from the document as well, not only from the card, and the current link is
    // kept.
    EXPECT_EQ(v.session.document().data().quantitySourceLinks.size(), 1u);
}
