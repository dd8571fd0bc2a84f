// Door and window openings on a shown plan, driven like a user: the list and entry dialogs, the
// two presses on a wall, the card in the inspector, deleting with undo.
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/rooms/plan_opening_properties_panel.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ViewerPageEnv;

namespace {

// A document length at 1:100 in metres.
double metres(double length)
{
    // One unit is 1/72 inch on paper, that is 25.4 / 72 mm; times 100 for the scale and divided by
    // 1000 for metres. A length of 250 units gives 8.819 m.
    return length * 25.4 / 72 * 100 / 1000;
}

// A page showing a plan at zoom 1 with a square room of 300 units (about 10.58 m) a side.
struct OpeningsFixture {
    // The page is declared after the environment and the file path, so it is destroyed before
    // them.
    Env env;
    QString pdf = twoPagePlan();
    std::unique_ptr<PlanViewerPage> page = loadedPage(pdf, QSize(1500, 900));
    QString roomId = QStringLiteral("room-1");

    // Must succeed before the other helpers are used, since it loads the plan and adds the room
    // they refer to. It returns false instead of asserting, so that each test can stop itself with
    // ASSERT_TRUE.
    bool ready()
    {
        PdfViewerController& c = page->session().pdfController();
        // Zoom and position are set after the restoring of the view has ended; otherwise a restore
        // still under way could replace them.
        if (!QTest::qWaitFor([&] { return c.isReady() && !page->session().state().restoringView; }, 6000))
            return false;
        c.setZoom(1.0);
        // Brings the room into view, so that the clicks between about 60 and 460 units land on the
        // visible plan.
        c.showPoint(QPointF(300, 300), 1.0, 0);
        // The tests compare exact contour points, which snapping to plan geometry could shift.
        s().snapEnabled = false;
        // Keys typed into the card's fields reach them, not the plan.
        page->activateWindow();
        if (!QTest::qWaitForWindowActive(page.get()))
            return false;
        ZarnRoom room;
        room.id = roomId;
        room.number = QStringLiteral("1.04");
        room.name = QStringLiteral("Büro");
        room.planPath = *page->session().document().activePlanPath();
        // The corner order fixes the edge numbers: edge 0 runs from (100, 100) to (400, 100), and
        // the closing edge 3 lies at x = 100.
        room.boundary = {{100, 100}, {400, 100}, {400, 400}, {100, 400}};
        // This door has measures but no points on the contour, so it counts as not placed. It
        // takes index 0, and the openings added by the tests follow from index 1.
        RoomOpening existing;
        existing.id = QStringLiteral("o-first");
        existing.kind = QStringLiteral("Tür");
        existing.widthMeters = 0.9;
        existing.heightMeters = 2.1;
        room.openings = {existing};
        // Written straight into the document, which leaves no undo entry. The refresh below makes
        // the page pick up the room and its selection.
        page->session().document().activeRooms()->push_back(room);
        sel().selectedRoomId = roomId;
        page->session().refresh();
        return true;
    }
    PlanViewerPageState& s() { return arrangeState(page->session()); }
    PlanSelection& sel() { return arrangeSelection(page->session()); }
    PlanViewerSession& session() { return page->session(); }
    ZarnRoom& room() { return page->session().document().activeRooms()->front(); }
    QWidget* viewer() const { return page->pdfArea()->viewer(); }
    // Takes document coordinates and rounds them to a whole pixel in the viewer. The plan must be
    // shown, as the conversion result is dereferenced unchecked.
    void click(const QPointF& doc)
    {
        const QPoint at = page->session().pdfController().documentToLocal(doc)->toPoint();
        QTest::mouseClick(viewer(), Qt::LeftButton, {}, at);
    }
    // Hands the key directly to the page's handler, so it works whichever widget has the focus.
    // Typing into a field goes through retype() instead.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        page->handleGlobalKeyEvent(&event);
    }
    // A refresh may replace the card and leave the old one waiting for deletion. Sending the
    // deferred deletions first keeps findChild() from returning that old card. The result is null
    // when no opening card is shown.
    PlanOpeningProperties* card()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page->findChild<PlanOpeningProperties*>(QStringLiteral("pv.inspector.opening"));
    }
    QString row(const QString& label)
    {
        for (PlanPropertyRow* r : card()->findChildren<PlanPropertyRow*>())
            if (r->label()->text() == label)
                return r->value()->text();
        return QStringLiteral("<none>");
    }
    // Null when the card does not have the field, which is how the tests check that a door has no
    // sill.
    QLineEdit* cardField(const char* name)
    {
        return card()->findChild<QLineEdit*>(QStringLiteral("pv.inspector.opening.") + QLatin1String(name));
    }
    // Replaces the field's text key by key, as typed.
    void retype(QLineEdit* edit, const QString& text)
    {
        // With the whole text selected, the first key typed replaces it. An empty text would send
        // no key at all, so Delete clears the selection in that case.
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
};

// Has to be called before the step that opens the dialog, because a modal dialog holds up that
// step until it is closed.
void onDialog(const QString& name, std::function<void(QDialog*)> act)
{
    onModalNamed(name, std::move(act));
}

QLineEdit* field(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("opening.") + QLatin1String(name));
}

// Sets the text in one go, without single key events. A missing field ends just this helper and
// marks the test as failed.
void setText(QDialog* dialog, const char* name, const QString& text)
{
    QLineEdit* edit = field(dialog, name);
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(text);
}

// Searching for QAbstractButton finds a button by name whatever its concrete class.
void pressIn(QDialog* dialog, const QString& name)
{
    auto* button = dialog->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

QString labelIn(QDialog* dialog, const QString& name)
{
    auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

TEST(RoomOpeningsPage, TwoPressesOnAWallPlaceADoorWithItsMeasuredWidth)
{
    OpeningsFixture f;
    ASSERT_TRUE(f.ready());
    // Choosing to place a door leaves the list dialog and arms the placement, so the state can be
    // read as soon as the next call returns.
    onDialog(QStringLiteral("openings"), [](QDialog* list) { pressIn(list, QStringLiteral("openings.placeDoor")); });
    f.session().rooms().showRoomOpeningsDialog(f.room());
    ASSERT_EQ(f.s().openingPlacementRoomId, f.roomId);
    EXPECT_EQ(f.s().openingPlacementKind, QStringLiteral("Tür"));
    EXPECT_EQ(f.s().tool, PlanTool::select);
    EXPECT_EQ(snackText(*f.page), QStringLiteral("Tür: ersten Punkt auf der Raumkontur anklicken."));

    // The first press lands on the nearest wall, however far from it.
    f.click({150, 60});
    // The press at (150, 60) is 40 units above the top edge and is projected straight down to
    // (150, 100).
    ASSERT_EQ(f.s().openingPlacementStart, QPointF(150, 100));
    EXPECT_EQ(f.s().openingPlacementSegmentIndex, 0);
    EXPECT_EQ(snackText(*f.page), QStringLiteral("Jetzt zweiten Punkt auf derselben Wand anklicken."));
    // A slip of a few millimetres is no opening and keeps the first point.
    f.click({150, 101});
    // The press at (150, 101) is projected back to (150, 100), so the span has no width. The list
    // still holds just the door from the fixture.
    EXPECT_EQ(f.room().openings.size(), 1);
    EXPECT_EQ(f.s().openingPlacementStart, QPointF(150, 100));

    // The preview under the pointer and the second press both run along that edge only.
    const std::optional<PlanRoomController::OpeningPlacementSpan> preview =
        f.session().rooms().openingPlacementSpan({460, 60});
    ASSERT_TRUE(preview);
    // The point (460, 60) is projected to (460, 100), past the end of the edge, and is held at the
    // corner (400, 100). The span is 400 − 150 = 250 units, or 8.819 m.
    EXPECT_EQ(preview->end, QPointF(400, 100));
    EXPECT_NEAR(preview->widthMeters, metres(250), 1e-9);

    // Far beside the wall: projected onto the first press's edge and held at its corner.
    QString startWidth;
    // Prepared before the second press, which opens the entry dialog. The width is read first to
    // see what the dialog was prefilled with.
    onDialog(QStringLiteral("opening"), [&](QDialog* entry) {
        startWidth = field(entry, "width")->text();
        // For a placed opening the width typed here does not count: the stored one stays at the
        // measured 8.819 m, while the typed height is taken over.
        setText(entry, "width", QStringLiteral("1,01"));
        setText(entry, "height", QStringLiteral("2,135"));
        pressIn(entry, QStringLiteral("opening.accept"));
    });
    f.click({460, 60});
    const double measured = metres(250);
    // The field shows the width rounded to three decimals; the stored value below is compared
    // without rounding.
    EXPECT_EQ(startWidth, QString::number(measured, 'f', 3));
    ASSERT_EQ(f.room().openings.size(), 2);
    // A reference into the list, valid as long as the list is not changed. That is why a copy is
    // taken before the deletion.
    const RoomOpening& placed = f.room().openings.at(1);
    EXPECT_EQ(placed.boundaryStart, QPointF(150, 100));
    EXPECT_EQ(placed.boundaryEnd, QPointF(400, 100));
    EXPECT_EQ(placed.wallSegmentIndex, 0);
    EXPECT_NEAR(placed.widthMeters, measured, 1e-9);
    EXPECT_DOUBLE_EQ(placed.heightMeters, 2.135);
    EXPECT_FALSE(f.s().openingPlacementRoomId);
    EXPECT_FALSE(f.s().openingPlacementStart);
    EXPECT_TRUE(f.session().savePending());

    // Selected by a press on it, deleted with the key and brought back where it stood, selected.
    f.click({300, 102});
    ASSERT_EQ(f.sel().selectedOpeningId, placed.id);
    ASSERT_NE(f.card(), nullptr);
    // The card counts edges from one, so index 0 appears as "1".
    EXPECT_EQ(f.row(QStringLiteral("Wandkante")), QStringLiteral("1"));
    EXPECT_EQ(f.row(QStringLiteral("Geometrie")), QStringLiteral("Im Plan verknüpft"));
    const RoomOpening before = placed;
    f.key(Qt::Key_Delete);
    ASSERT_EQ(f.room().openings.size(), 1);
    EXPECT_FALSE(f.sel().selectedOpeningId);
    // Clearing the room selection shows that undo brings back the selected room as well, not just
    // the opening.
    f.sel().selectedRoomId.reset();
    f.key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(f.room().openings.size(), 2);
    // Undo puts the opening back at index 1, and the comparison covers its whole content.
    EXPECT_EQ(f.room().openings.at(1), before);
    EXPECT_EQ(f.sel().selectedOpeningId, before.id);
    EXPECT_EQ(f.sel().selectedOpeningRoomId, f.roomId);
    EXPECT_EQ(f.sel().selectedRoomId, f.roomId);
}

TEST(RoomOpeningsPage, AnArmedPlacementEndsWithEscapeAToolOrAnotherMode)
{
    OpeningsFixture f;
    ASSERT_TRUE(f.ready());
    // Each entry is a way to leave the placement, paired with a name that tells a failing run
    // apart from the others.
    const std::vector<std::pair<const char*, std::function<void()>>> endings{
        {"Esc", [&] { f.key(Qt::Key_Escape); }},
        {"tool change", [&] { f.session().setTool(PlanTool::length); }},
        {"room capture", [&] { f.session().rooms().activateRoomCapture(); }},
        {"object mode", [&] { f.session().projectObjects().activateProjectObjectTool(ProjectObjectType::defect); }},
    };
    for (const auto& [what, end] : endings) {
        f.session().rooms().startOpeningPlacement(f.room(), QStringLiteral("Fenster"));
        // A press on the left edge sets the first point, so room, kind, start and edge index are
        // filled before the placement is ended.
        f.click({100, 250});
        ASSERT_TRUE(f.s().openingPlacementStart) << what;
        end();
        EXPECT_FALSE(f.s().openingPlacementRoomId) << what;
        EXPECT_FALSE(f.s().openingPlacementKind) << what;
        EXPECT_FALSE(f.s().openingPlacementStart) << what;
        EXPECT_FALSE(f.s().openingPlacementSegmentIndex) << what;
        // Some endings leave another tool or mode active; the next round starts again from the
        // select tool.
        f.session().setTool(PlanTool::select);
    }
    // Four interrupted placements added nothing to the door from the fixture.
    EXPECT_EQ(f.room().openings.size(), 1);

    // A room without a contour cannot take a placed opening.
    f.room().boundary.clear();
    f.session().rooms().startOpeningPlacement(f.room(), QStringLiteral("Tür"));
    // Without edges there is nothing to project a press onto, so the placement is not armed and
    // the message asks for the contour first.
    EXPECT_FALSE(f.s().openingPlacementRoomId);
    EXPECT_EQ(snackText(*f.page), QStringLiteral("Zuerst die Raumkontur messen."));
}

// The dialogs run nested in one blocking call, so the steps are written last to first: the list
// adds a window, then addDoor runs, then removeAll. Each handler registers its successor before
// the press that leads to it. The checks at the end work on values collected on the way.
TEST(RoomOpeningsPage, TheEntryDialogRefusesInvalidInputAndTheListShowsTheNewWindow)
{
    OpeningsFixture f;
    ASSERT_TRUE(f.ready());
    QStringList refusals;
    QString title, rowText, emptyText;
    // Starts as true, so the check at the end also fails if the door step did not run.
    bool sillShownForDoor = true;
    // Each step waits for the list to be the open dialog again.
    const auto removeAll = [&](QDialog* list) {
        // Removing index 0 moves the rest up, so the same button deletes the fixture's door, the
        // window and the new door in turn.
        for (int i = 0; i < 3; ++i)
            pressIn(list, QStringLiteral("openings.delete.0"));
        emptyText = labelIn(list, QStringLiteral("openings.empty"));
        pressIn(list, QStringLiteral("openings.done"));
    };
    const auto addDoor = [&](QDialog* list) {
        // Index 1 is the window just added, behind the fixture's door.
        rowText = labelIn(list, QStringLiteral("openings.subtitle.1"));
        onDialog(QStringLiteral("opening"), [&](QDialog* door) {
            setText(door, "width", QStringLiteral("0,8"));
            setText(door, "height", QStringLiteral("2"));
            auto* kind = door->findChild<QComboBox*>(QStringLiteral("opening.kind"));
            // Switching to window makes the sill field available for typing, and switching back to
            // door must hide it again, even with a value in it.
            kind->setCurrentIndex(1);
            setText(door, "sill", QStringLiteral("0,5"));
            kind->setCurrentIndex(0);
            // isVisibleTo() tells whether the field itself is hidden within the dialog,
            // independent of the dialog's own visibility on screen.
            sillShownForDoor = field(door, "sill")->isVisibleTo(door);
            onDialog(QStringLiteral("openings"), removeAll);
            pressIn(door, QStringLiteral("opening.accept"));
        });
        pressIn(list, QStringLiteral("openings.addDoor"));
    };
    onDialog(QStringLiteral("openings"), [&](QDialog* list) {
        onDialog(QStringLiteral("opening"), [&](QDialog* entry) {
            title = labelIn(entry, QStringLiteral("opening.title"));
            setText(entry, "width", QStringLiteral("1,2"));
            setText(entry, "height", QStringLiteral("1,4"));
            setText(entry, "sill", QStringLiteral("0,9"));
            // A count has to be a whole number of at least one: 1.5 fails the first condition and
            // 0 the second. The dialog stays open after both.
            for (const QString& count : {QStringLiteral("1.5"), QStringLiteral("0")}) {
                setText(entry, "count", count);
                pressIn(entry, QStringLiteral("opening.accept"));
                refusals << snackText(*f.page);
                EXPECT_TRUE(entry->isVisible());
            }
            setText(entry, "count", QStringLiteral("1"));
            // With the count valid again, the zero width is the sole reason for the third refusal.
            setText(entry, "width", QStringLiteral("0"));
            pressIn(entry, QStringLiteral("opening.accept"));
            refusals << snackText(*f.page);
            // What was typed stays.
            EXPECT_EQ(field(entry, "sill")->text(), QStringLiteral("0,9"));
            setText(entry, "width", QStringLiteral("1,2"));
            onDialog(QStringLiteral("openings"), addDoor);
            pressIn(entry, QStringLiteral("opening.accept"));
        });
        pressIn(list, QStringLiteral("openings.addWindow"));
    });
    // Adding and deleting through the dialogs must leave the undo history as long as it is here.
    const size_t undoBefore = f.page->session().history().undoEntries().size();
    f.session().rooms().showRoomOpeningsDialog(f.room());

    EXPECT_EQ(title, QStringLiteral("Fenster hinzufügen"));
    EXPECT_EQ(refusals, QStringList(3, QStringLiteral("Bitte gültige Maße und Anzahl eingeben.")));
    // The area is 1.2 × 1.4 = 1.68 m² for one window.
    EXPECT_EQ(rowText, QStringLiteral("1,20 × 1,40 m · BRH 0,90 m · 1,68 m²"));
    EXPECT_FALSE(sillShownForDoor);
    EXPECT_EQ(emptyText, QStringLiteral("Noch keine Türen oder Fenster erfasst."));
    EXPECT_TRUE(f.room().openings.isEmpty());
    EXPECT_EQ(f.page->session().history().undoEntries().size(), undoBefore);
}

TEST(RoomOpeningsPage, TheCardWritesEachValidKeystrokeToItsOwnOpening)
{
    OpeningsFixture f;
    ASSERT_TRUE(f.ready());
    RoomOpening window;
    window.id = QStringLiteral("o-window");
    window.kind = QStringLiteral("Fenster");
    window.widthMeters = 1.2;
    window.heightMeters = 1.4;
    window.sillHeightMeters = 0.9;
    f.room().openings.append(window);
    // Sets the selection directly and refreshes, which brings up the card for that opening. Room
    // and opening id are set together because the opening is looked up inside its room.
    const auto select = [&](const QString& id) {
        f.sel().selectedOpeningRoomId = f.roomId;
        f.sel().selectedOpeningId = id;
        f.session().refresh();
    };

    // Not placed: no edge, no link; a door has no sill field.
    select(QStringLiteral("o-first"));
    ASSERT_NE(f.card(), nullptr);
    EXPECT_EQ(f.row(QStringLiteral("Wandkante")), QStringLiteral("—"));
    EXPECT_EQ(f.row(QStringLiteral("Geometrie")), QStringLiteral("Nicht verknüpft"));
    EXPECT_EQ(f.cardField("sill"), nullptr);
    EXPECT_EQ(f.card()->findChild<QLabel*>(QStringLiteral("pv.inspector.opening.head"))->text(),
              QStringLiteral("TÜRÖFFNUNG"));
    // The trailing blank is kept. Trimming on each keystroke would make it impossible to type a
    // text of several words.
    f.retype(f.cardField("component"), QStringLiteral("T01 "));
    EXPECT_EQ(f.room().openings.at(0).component, QStringLiteral("T01 "));

    select(window.id);
    ASSERT_NE(f.cardField("sill"), nullptr);
    // The field shows a decimal point, yet a typed comma is accepted as well, as "1,5" does below.
    EXPECT_EQ(f.cardField("width")->text(), QStringLiteral("1.20"));
    EXPECT_EQ(f.cardField("component")->text(), QString());
    QLineEdit* count = f.cardField("count");
    // The keys pass through "1", "1." and "1.5". The first is valid and equals the present count,
    // the later ones are not whole numbers and leave it alone.
    f.retype(count, QStringLiteral("1.5"));
    EXPECT_EQ(f.room().openings.at(1).count, 1);
    f.retype(count, QStringLiteral("3"));
    EXPECT_EQ(f.room().openings.at(1).count, 3);
    QLineEdit* width = f.cardField("width");
    f.retype(width, QStringLiteral("x"));
    // An invalid text stays in the field but does not reach the opening, which keeps its last
    // valid width.
    EXPECT_DOUBLE_EQ(f.room().openings.at(1).widthMeters, 1.2);
    f.retype(width, QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(f.room().openings.at(1).widthMeters, 1.5);
    // The field keeps its focus while the area follows.
    EXPECT_EQ(f.cardField("width"), width);
    // The area covers the whole count: 1.5 × 1.4 × 3 = 6.30 m².
    EXPECT_EQ(f.row(QStringLiteral("Öffnungsfläche")), QStringLiteral("6,30 m²"));
    // An emptied sill field removes the value altogether instead of storing zero.
    f.retype(f.cardField("sill"), QString());
    EXPECT_FALSE(f.room().openings.at(1).sillHeightMeters);
    // Typing in the card changes the opening directly and adds no undo entries.
    EXPECT_TRUE(f.page->session().history().undoEntries().empty());

    // Deleting from the card.
    QTest::mouseClick(f.card()->findChild<QPushButton*>(QStringLiteral("pv.inspector.deleteOpening")), Qt::LeftButton);
    // The selected window is removed and the door from the fixture remains.
    EXPECT_EQ(f.room().openings.size(), 1);
    EXPECT_FALSE(f.sel().selectedOpeningId);
}
