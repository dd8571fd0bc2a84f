// Capturing, re-tracing and editing rooms on a session without widgets; the host answers the room
// dialog.
#include "core/plans/plan_room_contours.h"
#include "core/plans/plan_room_import.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test builds its own CaptureFixture, writes page state and selection directly where a user
// would click, calls the room controller and then reads back the room list, the selection, the
// undo history and the host's messages. Closing a trace for a new room opens the host dialog only
// later from the event loop, so those tests wait through finish() or processEvents(). Re-traces,
// vertex edits and deletions are checked straight after the call. Capture, re-trace and dialog
// edits leave the undo history empty, while vertex insertion and room deletion are taken back and
// repeated through undo and redo.
const QString captureProject = QStringLiteral("p-room-capture");
const QString capturePlan = QStringLiteral("/plans/eg.pdf");

// 100 document units at 1:100 in metres.
constexpr double side = 100 * 25.4 / 72 * 100 / 1000;

// Member order matters: host comes first because loaded receives its address, and the references
// below are bound from the session that loaded provides. Members are destroyed in reverse, so host
// also outlives loaded.
struct CaptureFixture {
    RecordingHost host;
    LoadedSession loaded{captureProject, &host};
    PlanViewerSession& session = *loaded.session;
    PlanStateDocument& doc = arrangeDocument(session);
    PlanViewerPageState& s = arrangeState(session);
    PlanSelection& sel = arrangeSelection(session);
    // Raised by the dialog handlers. finish() watches it, and the tests use it to prove that a
    // dialog did or did not open.
    int dialogs = 0;

    CaptureFixture()
    {
        // Path, name and active index belong together: index 0 makes the one listed plan the
        // active one, and setting it to -1 later stands for no open plan.
        doc.openPdfPaths << capturePlan;
        doc.openPdfNames << QStringLiteral("EG");
        doc.activePdfIndex = 0;
        PlanRecord record;
        // A captured room is expected to carry this revision, which it can only get from the
        // record stored under the plan's path.
        record.revision = QStringLiteral("C");
        doc.planRecords.insert(capturePlan, record);
    }

    // The dialog saves what answer writes; none cancels it.
    void answerDialog(std::function<void(ZarnRoom&)> answer)
    {
        host.roomDialog = [this, answer](ZarnRoom& room, bool) {
            // Counted before the answer is looked at, so a cancelled dialog counts as well.
            ++dialogs;
            if (!answer)
                return false;
            answer(room);
            return true;
        };
    }

    // Closes the trace and waits until the dialog it asks for has run.
    void finish()
    {
        // Taken before the close, so the wait looks for one more dialog than before and finish()
        // can be called repeatedly in one test.
        const int before = dialogs;
        session.rooms().finishRoomCapture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs > before; }, 10000));
        // Lets events still queued after the dialog run, so callers see the settled state.
        QCoreApplication::processEvents();
    }

    // Returns a reference into the session's own room list, so callers can set further fields on
    // the stored room. Do not keep it across another addRoom, since growing the list may move its
    // rooms.
    ZarnRoom& addRoom(const QString& id, const QList<QPointF>& boundary)
    {
        ZarnRoom room;
        room.id = id;
        room.planPath = capturePlan;
        room.boundary = boundary;
        // Fills in area and perimeter before the room is stored, so tests that compare figures
        // start from values matching the boundary.
        session.rooms().recalculateRoomGeometry(room);
        session.document().activeRooms()->push_back(room);
        return session.document().activeRooms()->back();
    }
};

// The first corner is not repeated at the end; the closing edge is implied. Each edge is 100
// units, about 3.528 m, which gives an area of about 12.445 m² and a perimeter of about 14.11 m.
const QList<QPointF> captureSquare{{100, 100}, {200, 100}, {200, 200}, {100, 200}};

} // namespace

TEST(RoomCaptureTest, ASavedTraceBecomesAConfirmedManualRoomWithoutUndo)
{
    CaptureFixture f;
    f.session.rooms().activateRoomCapture();
    ASSERT_TRUE(f.s.roomTracing);
    f.s.tracePoints = captureSquare;
    bool askedNew = false;
    // Set directly instead of through answerDialog, because the test also needs the isNew flag
    // that answerDialog drops.
    f.host.roomDialog = [&](ZarnRoom& room, bool isNew) {
        askedNew = isNew;
        // The dialog sees the figures of the trace.
        EXPECT_NEAR(room.areaSquareMeters, side * side, 1e-9);
        EXPECT_NEAR(room.perimeterMeters, 4 * side, 1e-9);
        room.number = QStringLiteral("1.01");
        // finish() waits for this counter; without the increment it would run into its 10 second
        // limit and fail.
        ++f.dialogs;
        return true;
    };
    f.finish();

    EXPECT_TRUE(askedNew);
    ASSERT_EQ(f.session.document().activeRooms()->size(), 1u);
    const ZarnRoom& room = f.session.document().activeRooms()->at(0);
    // The generated id must consist of decimal digits only.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(room.id).hasMatch()) << room.id.toStdString();
    EXPECT_EQ(room.number, QStringLiteral("1.01"));
    EXPECT_EQ(room.planPath, capturePlan);
    EXPECT_EQ(room.planRevision, QStringLiteral("C"));
    EXPECT_EQ(room.captureSource, RoomCaptureSource::manual);
    EXPECT_EQ(room.reviewStatus, RoomReviewStatus::confirmed);
    EXPECT_EQ(room.boundary, captureSquare);
    EXPECT_EQ(f.sel.selectedRoomId, std::optional(room.id));
    EXPECT_FALSE(f.s.roomTracing);
    EXPECT_TRUE(f.s.tracePoints.isEmpty());
    // Capturing leaves nothing to undo, yet the new room still has to be saved.
    EXPECT_TRUE(f.session.history().undoEntries().empty());
    EXPECT_TRUE(f.session.savePending());
    EXPECT_TRUE(f.host.snacks.isEmpty());
}

TEST(RoomCaptureTest, TooFewPointsOrACancelledDialogKeepTheTrace)
{
    CaptureFixture f;
    // An empty function makes the handler return false, which is a cancel.
    f.answerDialog(nullptr);
    f.session.rooms().activateRoomCapture();
    // Two points, one short of the minimum for a contour.
    f.s.tracePoints = captureSquare.mid(0, 2);
    f.session.rooms().finishRoomCapture();
    // Gives a wrongly requested dialog the chance to open, so the zero count below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host.snacks, QStringList{QStringLiteral("Für einen Raum sind mindestens 3 Punkte erforderlich.")});
    EXPECT_EQ(f.s.tracePoints, captureSquare.mid(0, 2));
    EXPECT_EQ(f.dialogs, 0);

    // Cancelled: nothing added, the trace and the armed capture stay, and a second close asks again.
    f.s.tracePoints = captureSquare;
    f.finish();
    EXPECT_TRUE(f.session.document().activeRooms()->empty());
    EXPECT_TRUE(f.s.roomTracing);
    EXPECT_EQ(f.s.tracePoints, captureSquare);
    f.finish();
    EXPECT_EQ(f.dialogs, 2);

    // Two closes before the dialog opens (the press and the double click of one gesture) ask once.
    f.answerDialog([](ZarnRoom&) {});
    f.session.rooms().finishRoomCapture();
    f.session.rooms().finishRoomCapture();
    // Waits for the stored room rather than the dialog count; the extra event pass after it would
    // bring up a second dialog if the second close had queued one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.session.document().activeRooms()->empty(); }, 10000));
    QCoreApplication::processEvents();
    // Two cancelled dialogs from above plus a single one for the double close.
    EXPECT_EQ(f.dialogs, 3);
    EXPECT_EQ(f.session.document().activeRooms()->size(), 1u);

    // Without an open plan the same message; nothing is asked.
    f.doc.activePdfIndex = -1;
    f.s.tracePoints = captureSquare;
    f.session.rooms().finishRoomCapture();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host.snacks.size(), 2);
    EXPECT_EQ(f.dialogs, 3);
}

TEST(RoomCaptureTest, ARetraceChangesOnlyTheContourAndItsFigures)
{
    CaptureFixture f;
    ZarnRoom& room = f.addRoom(QStringLiteral("17"), {{0, 0}, {50, 0}, {50, 50}});
    room.number = QStringLiteral("2.04");
    room.name = QStringLiteral("Flur");
    room.level = QStringLiteral("OG");
    // Source, review status, stamp position, declared area and opening are given distinctive
    // values so that a re-trace resetting one of them fails the comparison below.
    room.captureSource = RoomCaptureSource::geometry;
    room.reviewStatus = RoomReviewStatus::proposed;
    room.stampPosition = QPointF(20, 20);
    room.declaredAreaSquareMeters = 8.5;
    RoomOpening door;
    door.id = QStringLiteral("door-1");
    room.openings = {door};
    // A copy, because room refers to the stored entry that the re-trace changes.
    const ZarnRoom before = room;
    f.sel.selectedRoomId = room.id;
    // Contour edit, a selected vertex and another tool are all active on purpose; starting the
    // re-trace has to end each of them but keep the room selected.
    f.s.roomBoundaryEdit = true;
    f.sel.selectedVertexIndex = 1;
    f.s.tool = PlanTool::area;

    f.session.rooms().startSelectedRoomManualTrace();
    EXPECT_TRUE(f.s.roomTracing);
    EXPECT_EQ(f.s.retraceRoomId, std::optional(before.id));
    EXPECT_FALSE(f.s.roomBoundaryEdit || f.sel.selectedVertexIndex);
    EXPECT_EQ(f.s.tool, PlanTool::select);
    EXPECT_EQ(f.sel.selectedRoomId, std::optional(before.id));
    EXPECT_EQ(f.host.snacks.value(0), QStringLiteral("Raum manuell umfahren: Eckpunkte der Raumkontur anklicken und "
                                                     "mit Haken oder Enter abschließen."));

    f.s.tracePoints = captureSquare;
    f.session.rooms().finishRoomCapture();
    // A re-trace writes to the existing room without asking the dialog, and the result is there
    // without an event loop pass.
    EXPECT_EQ(f.dialogs, 0);
    ZarnRoom expected = before;
    expected.boundary = captureSquare;
    // Area and perimeter are taken from the result so that the equality check covers the remaining
    // fields; the area is then checked on its own and the perimeter through the message.
    expected.areaSquareMeters = f.session.document().activeRooms()->at(0).areaSquareMeters;
    expected.perimeterMeters = f.session.document().activeRooms()->at(0).perimeterMeters;
    EXPECT_EQ(f.session.document().activeRooms()->at(0), expected);
    EXPECT_NEAR(expected.areaSquareMeters, side * side, 1e-9);
    EXPECT_FALSE(f.s.roomTracing || f.s.retraceRoomId);
    EXPECT_TRUE(f.session.history().undoEntries().empty());
    // 3.528 m squared is 12.445 m², shown as 12,45, and four sides make 14,11 m.
    EXPECT_EQ(f.host.snacks.last(), QStringLiteral("Raumgeometrie gespeichert · 12,45 m² · Umfang 14,11 m"));
}

TEST(RoomCaptureTest, AnInsertedVertexSitsOnTheEdgeAndUndoRedoTakeItsSelection)
{
    CaptureFixture f;
    f.addRoom(QStringLiteral("r"), {{0, 0}, {100, 0}, {0, 100}});
    f.sel.selectedRoomId = QStringLiteral("r");
    f.session.rooms().toggleSelectedRoomBoundaryEdit();
    ASSERT_TRUE(f.s.roomBoundaryEdit);
    f.s.vertexInsertMode = true;

    struct Case {
        QPointF press;
        int index;
        QPointF point;
    };
    // Beside the hypotenuse, at its foot; beyond the end of the first edge, on its end point.
    for (const Case c : {Case{{60, 60}, 2, {50, 50}}, Case{{130, -10}, 1, {100, 0}}}) {
        SCOPED_TRACE(c.index);
        const ZarnRoom before = f.session.document().activeRooms()->at(0);
        f.session.rooms().insertRoomVertexAt(c.press);
        // Only used until the undo below; after that the room is looked up again, since undo and
        // redo may replace the list's entries.
        const ZarnRoom& room = f.session.document().activeRooms()->at(0);
        ASSERT_EQ(room.boundary.size(), 4);
        EXPECT_EQ(room.boundary.at(c.index), c.point);
        EXPECT_EQ(f.sel.selectedVertexIndex, std::optional(c.index));
        EXPECT_FALSE(f.s.vertexInsertMode);
        EXPECT_TRUE(f.session.savePending());

        f.session.undo();
        EXPECT_EQ(f.session.document().activeRooms()->at(0).boundary, before.boundary);
        EXPECT_DOUBLE_EQ(f.session.document().activeRooms()->at(0).areaSquareMeters, before.areaSquareMeters);
        EXPECT_FALSE(f.sel.selectedVertexIndex);
        f.session.redo();
        EXPECT_EQ(f.session.document().activeRooms()->at(0).boundary.at(c.index), c.point);
        EXPECT_EQ(f.sel.selectedVertexIndex, std::optional(c.index));
        // Back to the triangle, so that the next case and the deletion below start from three
        // corners.
        f.session.undo();
    }

    // The triangle keeps its three corners.
    f.sel.selectedVertexIndex = 0;
    f.session.rooms().deleteSelectedRoomVertex();
    EXPECT_EQ(f.session.document().activeRooms()->at(0).boundary.size(), 3);
    EXPECT_EQ(f.host.snacks.last(), QStringLiteral("Ein Raum benötigt mindestens 3 Eckpunkte."));
}

TEST(RoomCaptureTest, ContourEditNeedsAContourAndArmingACaptureEndsIt)
{
    CaptureFixture f;
    // Two points enclose no area, so the room exists but has no contour to edit.
    f.addRoom(QStringLiteral("line"), {{0, 0}, {100, 0}});
    f.sel.selectedRoomId = QStringLiteral("line");
    f.session.rooms().toggleSelectedRoomBoundaryEdit();
    EXPECT_FALSE(f.s.roomBoundaryEdit);
    EXPECT_EQ(f.host.snacks.value(0), QStringLiteral("Dieser Raum hat noch keine bearbeitbare Kontur."));
    f.sel.selectedRoomId.reset();
    f.session.rooms().toggleSelectedRoomBoundaryEdit();
    // With no room selected, toggling gives a message as well.
    EXPECT_EQ(f.host.snacks.size(), 2);

    // Arming the capture ends contour edit, which would otherwise take the presses first.
    f.addRoom(QStringLiteral("r"), captureSquare);
    f.sel.selectedRoomId = QStringLiteral("r");
    f.session.rooms().toggleSelectedRoomBoundaryEdit();
    ASSERT_TRUE(f.s.roomBoundaryEdit);
    f.sel.selectedVertexIndex = 2;
    f.s.vertexInsertMode = true;
    f.session.rooms().activateRoomCapture();
    EXPECT_TRUE(f.s.roomTracing);
    EXPECT_FALSE(f.s.roomBoundaryEdit || f.s.vertexInsertMode || f.sel.selectedVertexIndex || f.sel.selectedRoomId);
    EXPECT_EQ(f.s.leftSidebarTab, PlanViewerPageState::roomsSidebarTab);
    // Toggling again ends the trace instead.
    f.sel.selectedRoomId = QStringLiteral("r");
    f.session.rooms().toggleSelectedRoomBoundaryEdit();
    EXPECT_TRUE(f.s.roomBoundaryEdit);
    EXPECT_FALSE(f.s.roomTracing);
}

TEST(RoomCaptureTest, AnEditedRoomIsLookedUpAgainAfterTheDialog)
{
    CaptureFixture f;
    // Without a contour there is no outline to compute an area from, so the area entered in the
    // dialog has to survive. It is set after addRoom, which recalculates the figures.
    f.addRoom(QStringLiteral("r"), {});
    f.session.document().activeRooms()->back().areaSquareMeters = 3;
    f.session.document().activeRooms()->back().reviewStatus = RoomReviewStatus::proposed;
    ZarnRoom copy = f.session.document().activeRooms()->back();
    f.answerDialog([](ZarnRoom& room) {
        room.name = QStringLiteral("Lager");
        room.areaSquareMeters = 24.5;
        room.reviewStatus = RoomReviewStatus::confirmed;
    });
    ASSERT_TRUE(f.session.rooms().editRoomDialog(copy));
    const ZarnRoom& stored = f.session.document().activeRooms()->back();
    EXPECT_EQ(stored.name, QStringLiteral("Lager"));
    EXPECT_EQ(stored.areaSquareMeters, 24.5);
    EXPECT_EQ(stored.reviewStatus, RoomReviewStatus::confirmed);
    // The accepted values go both to the stored room and to the caller's copy.
    EXPECT_EQ(copy, stored);
    EXPECT_TRUE(f.session.savePending());
    EXPECT_TRUE(f.session.history().undoEntries().empty());

    // A room gone while the dialog was open takes nothing.
    f.host.roomDialog = [&f](ZarnRoom& room, bool) {
        // The handler accepts, but the id no longer matches a stored room. The edit must then
        // report false and leave the caller's copy as it was, so the dialog cannot be working on
        // that copy directly.
        f.session.document().activeRooms()->clear();
        room.name = QStringLiteral("Weg");
        return true;
    };
    EXPECT_FALSE(f.session.rooms().editRoomDialog(copy));
    EXPECT_EQ(copy.name, QStringLiteral("Lager"));
}

TEST(RoomCaptureTest, ARowOfTheRoomsTabSelectsItsRoom)
{
    CaptureFixture f;
    f.addRoom(QStringLiteral("r"), captureSquare);
    f.sel.selectedMeasurementId = QStringLiteral("m");
    f.sel.selectedObjectId = QStringLiteral("o");
    // Choosing a room drops the selected measurement and object, but a selected markup stays.
    f.sel.selectedMarkupId = QStringLiteral("mk");
    f.session.rooms().selectRoomFromList(QStringLiteral("r"));
    EXPECT_EQ(f.sel.selectedRoomId, std::optional(QStringLiteral("r")));
    EXPECT_FALSE(f.sel.selectedMeasurementId || f.sel.selectedObjectId);
    EXPECT_EQ(f.sel.selectedMarkupId, std::optional(QStringLiteral("mk")));
    EXPECT_EQ(f.host.focusRequests, 1);
}

TEST(RoomCaptureTest, ADeletedRoomStaysDeletedWhenItsStampIsReadAgain)
{
    CaptureFixture f;
    f.host.confirmDeletes = true;
    // The stored contours of the plan, as "Pläne lesen" leaves them: stamp 1.02 with an outline.
    PlanRoomContours contours;
    contours.path = capturePlan;
    contours.scale = 100;
    PlanRoomContourEntry entry;
    entry.stamp.number = QStringLiteral("1.02");
    entry.stamp.name = QStringLiteral("Bad");
    entry.contour = QList<QPointF>{{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    contours.rooms = {entry};
    // Merges into a fresh JSON export, so the document itself stays untouched and the check can be
    // repeated after each step. The result is the number of rooms a new reading would add.
    const auto readStampsAgain = [&] {
        ordered_json state = f.doc.toJson();
        return PlanRoomImport::merge(state, contours).added;
    };
    const auto taken = [&f] {
        const QStringList* numbers = f.doc.importedStampRoomsByPlan.find(capturePlan);
        // Keeps a plan without an entry apart from a plan whose list is empty.
        return numbers ? *numbers : QStringList{QStringLiteral("<none>")};
    };

    // Taken from the stamp in the viewer: not yet listed, so a reading would add it a second time
    // were it deleted without being listed.
    f.addRoom(QStringLiteral("s1"), captureSquare).number = QStringLiteral(" 1.02 ");
    f.addRoom(QStringLiteral("blank"), captureSquare).number = QStringLiteral("  ");
    ASSERT_EQ(taken(), QStringList{QStringLiteral("<none>")});

    f.sel.selectedRoomId = QStringLiteral("blank");
    f.session.rooms().deleteSelectedRoom();
    EXPECT_EQ(f.session.document().activeRooms()->size(), 1u);
    EXPECT_EQ(taken(), QStringList{QStringLiteral("<none>")}) << "a blank number lists nothing";

    f.sel.selectedRoomId = QStringLiteral("s1");
    f.session.rooms().deleteSelectedRoom();
    EXPECT_TRUE(f.session.document().activeRooms()->empty());
    EXPECT_EQ(taken(), QStringList{QStringLiteral("1.02")});
    // The room is gone, so only the listed number keeps the stamp from being added again.
    EXPECT_EQ(readStampsAgain(), 0);

    // Undo brings the room back once; the stamp stays taken, so reading it adds no copy.
    f.session.undo();
    ASSERT_EQ(f.session.document().activeRooms()->size(), 1u);
    EXPECT_EQ(f.session.document().activeRooms()->front().id, QStringLiteral("s1"));
    EXPECT_EQ(f.sel.selectedRoomId, std::optional(QStringLiteral("s1")));
    EXPECT_EQ(taken(), QStringList{QStringLiteral("1.02")});
    EXPECT_EQ(readStampsAgain(), 0);

    f.session.redo();
    EXPECT_TRUE(f.session.document().activeRooms()->empty());
    // Still a single entry: repeating the deletion does not list the number twice.
    EXPECT_EQ(taken(), QStringList{QStringLiteral("1.02")});
    EXPECT_EQ(readStampsAgain(), 0);
    EXPECT_TRUE(f.session.savePending());
}
