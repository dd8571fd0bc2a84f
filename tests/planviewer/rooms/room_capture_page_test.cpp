// Rooms on a shown plan, driven like a user: the trace with the pointer, the room dialog, the
// rooms tab.
#include "core/plan/planviewer_storage.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/plan_rooms_sidebar.h"
#include "planviewer/rooms/room_dialog.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ViewerPageEnv;

namespace {

// A page showing a plan at zoom 1 (one view pixel per document unit) at 1:100, snapping off.
struct PageFixture {
    // Declared first so that the environment is set up before the plan and the page, and torn down
    // after them.
    Env env;
    QString pdf = twoPagePlan();
    std::unique_ptr<PlanViewerPage> page = loadedPage(pdf, QSize(1100, 760));

    // To be called and checked before anything else in a test. It waits for the restored view
    // first, because a restore ending later could replace the zoom and place set here, and pointer
    // positions would no longer fit.
    bool ready()
    {
        PdfViewerController& c = page->session().pdfController();
        if (!QTest::qWaitFor([&] { return c.isReady() && !page->session().state().restoringView; }, 6000))
            return false;
        c.setZoom(1.0);
        c.showPoint(QPointF(300, 300), 1.0, 0);
        s().snapEnabled = false;
        return true;
    }
    PlanViewerPageState& s() { return arrangeState(page->session()); }
    PlanSelection& sel() { return arrangeSelection(page->session()); }
    QWidget* viewer() const { return page->pdfArea()->viewer(); }
    // Takes document coordinates and adds no page offset. The optional is dereferenced unchecked,
    // so ready() must have succeeded.
    QPoint at(const QPointF& doc) const { return page->session().pdfController().documentToLocal(doc)->toPoint(); }
    void click(const QPointF& doc) { QTest::mouseClick(viewer(), Qt::LeftButton, {}, at(doc)); }
    void press(const char* name)
    {
        auto* button = page->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // A click on a disabled button would simply do nothing and the test would fail somewhere
        // later; asking first names the button at fault.
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Reads the state file from disk, not from memory. As long as the file can't be opened the
    // result is an empty value, so a test can call this repeatedly while it waits for the save.
    ordered_json savedState() const
    {
        QFile file(ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') +
                   PlanviewerStorage::stateFileName(project));
        return file.open(QIODevice::ReadOnly) ? ZarnJson::parse(file.readAll()) : ordered_json();
    }
    // Without the flush, findChild() could return a tab that is about to be deleted, since it has
    // the same name. Fetch the pointer again after switching tabs.
    PlanRoomsSidebar* roomsTab()
    {
        // The content of a tab left before is deleted as the loop turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page->findChild<PlanRoomsSidebar*>(QStringLiteral("pv.rooms"));
    }
};

// Acts on the room dialog once it is open: it comes a turn after the key or press that asked for
// it and runs its own loop.
void onRoomDialog(std::function<void(QDialog*)> act)
{
    // To be registered before the key or press that opens the dialog, because the dialog's own
    // loop then holds up the code that follows.
    onModalNamed(QStringLiteral("room"), std::move(act));
}

QLineEdit* field(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The field is cleared first, so the text replaces what was prefilled, and an empty text leaves
// the field empty. A failed check leaves only this helper and not the calling test.
void type(QDialog* dialog, const char* name, const QString& text)
{
    QLineEdit* edit = field(dialog, name);
    ASSERT_NE(edit, nullptr) << name;
    edit->clear();
    // Key by key with the character as the key's text, umlauts too.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

void pressIn(QDialog* dialog, const char* name)
{
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

QString titleOf(QDialog* dialog)
{
    // A missing title label gives an empty text, which then fails the comparison instead of
    // crashing inside the dialog's loop.
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("room.title"));
    return title ? title->text() : QString();
}

// A side of 100 units at 72 units per inch is 35.28 mm on paper, or 3.528 m at 1:100. That gives
// the 12.445 m² and 14.111 m the tests expect.
const QList<QPointF> square{{100, 100}, {200, 100}, {200, 200}, {100, 200}};

} // namespace

TEST(RoomCapturePage, ASquareTracedWithThePointerBecomesARoomThroughTheDialog)
{
    PageFixture f;
    ASSERT_TRUE(f.ready());
    f.press("pv.sidebar.tab.5");
    PlanRoomsSidebar* tab = f.roomsTab();
    ASSERT_NE(tab, nullptr);
    f.press("pv.rooms.capture");
    ASSERT_TRUE(f.s().roomTracing);
    for (const QPointF& corner : square)
        f.click(corner);
    // The fourth corner doesn't close the outline by itself; the trace stays open until Enter is
    // pressed.
    ASSERT_EQ(f.s().tracePoints.size(), 4);

    QString title, area;
    // Title and area are copied out while the dialog is open, as its labels can't be relied on
    // after it has closed. The checks follow once the room exists.
    onRoomDialog([&](QDialog* dialog) {
        title = titleOf(dialog);
        area = dialog->findChild<QLabel*>(QStringLiteral("room.area"))->text();
        type(dialog, "room.number", QStringLiteral("1.01"));
        type(dialog, "room.name", QStringLiteral("Büro"));
        type(dialog, "room.height", QStringLiteral("2,70"));
        pressIn(dialog, "room.save");
    });
    QTest::keyClick(f.viewer(), Qt::Key_Return);
    // This wait also turns the loop in which the dialog opens and is filled in. The room joins the
    // document when it is saved, so a room in the list means the dialog has been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.page->session().document().activeRooms()->empty(); }, 3000));
    EXPECT_EQ(title, QStringLiteral("Raum anlegen"));
    EXPECT_EQ(area, QStringLiteral("12,45 m²"));
    EXPECT_FALSE(f.s().roomTracing);
    EXPECT_TRUE(f.s().tracePoints.isEmpty());

    // The file is written some time after the document has changed, so it is read until the room
    // turns up in it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ordered_json saved = f.savedState();
            return saved.contains("roomsByPlan") && !saved["roomsByPlan"][f.pdf.toStdString()].empty();
        },
        3000));
    const ordered_json room = f.savedState()["roomsByPlan"][f.pdf.toStdString()][0];
    // The id is made of digits alone. The values after it show what the dialog adds to a hand
    // trace: the source "manual" and the status "confirmed".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(QString::fromStdString(room["id"])).hasMatch());
    EXPECT_EQ(room["number"], "1.01");
    EXPECT_EQ(room["name"], "Büro");
    EXPECT_EQ(room["captureSource"], "manual");
    EXPECT_EQ(room["reviewStatus"], "confirmed");
    EXPECT_NEAR(room["areaSquareMeters"].get<double>(), 12.445, 0.001);
    EXPECT_NEAR(room["perimeterMeters"].get<double>(), 14.111, 0.001);
    // The height was typed as "2,70": the comma is read as the decimal sign and the file holds the
    // number 2.7.
    EXPECT_DOUBLE_EQ(room["heightMeters"].get<double>(), 2.7);

    auto* summary = tab->findChild<QLabel*>(QStringLiteral("pv.rooms.summary"));
    EXPECT_EQ(summary->text(), QStringLiteral("1 Räume auf diesem Plan"));
    ASSERT_EQ(tab->model()->rowCount(), 1);
    EXPECT_EQ(tab->model()->at(0).title, QStringLiteral("1.01 · Büro"));
    // The level was left empty and shows as a dash, and the area of about 12.445 is rounded to two
    // decimals with a comma.
    EXPECT_EQ(tab->model()->at(0).subtitle, QStringLiteral("Ebene — · 12,45 m²"));
    EXPECT_TRUE(tab->model()->at(0).selected);
}

TEST(RoomCapturePage, TwoPointsWarnAndACancelledDialogLeavesTheTraceForTheNextEnter)
{
    PageFixture f;
    ASSERT_TRUE(f.ready());
    f.page->session().rooms().activateRoomCapture();
    f.click(square[0]);
    f.click(square[1]);
    // With two points Enter brings a message in place of the dialog, and the trace is kept, so one
    // more click is enough to go on.
    QTest::keyClick(f.viewer(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !snackText(*f.page).isEmpty(); }, 10000));
    EXPECT_EQ(snackText(*f.page), QStringLiteral("Für einen Raum sind mindestens 3 Punkte erforderlich."));
    EXPECT_EQ(f.s().tracePoints.size(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    f.click(square[2]);
    int asked = 0;
    // Esc the first time, "Abbrechen" the second.
    const std::function<void(QDialog*)> cancel = [&](QDialog* dialog) {
        // Counts the dialogs answered. The wait below compares the count with the round, so a
        // dialog that never opened can't pass for one that was cancelled.
        ++asked;
        EXPECT_EQ(titleOf(dialog), QStringLiteral("Raum anlegen"));
        type(dialog, "room.name", QStringLiteral("Küche"));
        if (asked == 1)
            QTest::keyClick(field(dialog, "room.name"), Qt::Key_Escape);
        else
            pressIn(dialog, "room.cancel");
    };
    for (int round = 1; round <= 2; ++round) {
        onRoomDialog(cancel);
        QTest::keyClick(f.viewer(), Qt::Key_Return);
        // Both conditions are needed: the count rises while the dialog is still open, and the
        // state is to be checked only after it has closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked == round && !QApplication::activeModalWidget(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.page->session().document().activeRooms()->empty());
        EXPECT_TRUE(f.s().roomTracing);
        // Cancelling drops the typed name but neither the points nor the trace mode, so the second
        // round starts from the same three points.
        EXPECT_EQ(f.s().tracePoints.size(), 3);
    }
}

TEST(RoomCapturePage, ArmingTheStampModeEndsContourEdit)
{
    PageFixture f;
    ASSERT_TRUE(f.ready());
    ZarnRoom room;
    room.id = QStringLiteral("r");
    room.planPath = f.pdf;
    room.boundary = square;
    f.page->session().document().activeRooms()->push_back(room);
    f.sel().selectedRoomId = room.id;
    f.page->session().rooms().toggleSelectedRoomBoundaryEdit();
    // Set by hand, so that the inner mode of the contour edit is on as well and has to be ended
    // together with it.
    f.s().vertexInsertMode = true;
    f.page->session().rooms().activateRoomAutoDetection();
    EXPECT_TRUE(f.s().roomAutoDetect);
    // One check for all three: the contour edit, its insert mode and the selected room must be
    // gone. The selection is an optional, so it counts as true while it holds an id.
    EXPECT_FALSE(f.s().roomBoundaryEdit || f.s().vertexInsertMode || f.sel().selectedRoomId);
}

namespace {

// What one run of the dialog leaves behind: whether it was saved, the room afterwards, the
// messages shown, and three texts read before typing, of which the last is the dialog's title.
struct DialogOutcome {
    bool saved = false;
    ZarnRoom room;
    QStringList complaints;
    QStringList shown; // height and stamp area as prefilled
};

// Opens the dialog over room, types the texts into the named fields and saves; when the dialog
// is still open afterwards it is cancelled.
DialogOutcome runDialog(const ZarnRoom& start, const QList<std::pair<const char*, QString>>& typed, bool isNew = true)
{
    DialogOutcome out;
    out.room = start;
    onRoomDialog([&](QDialog* dialog) {
        out.shown << field(dialog, "room.height")->text() << field(dialog, "room.declaredArea")->text()
                  << titleOf(dialog);
        for (const auto& [name, text] : typed)
            type(dialog, name, text);
        pressIn(dialog, "room.save");
        // A refused save leaves the dialog open, and edit() doesn't return while it is. Cancelling
        // lets the run end, with the complaint already recorded.
        if (dialog->isVisible())
            pressIn(dialog, "room.cancel");
    });
    // The dialog works on the copy in the outcome, so the caller's room stays as it was and can be
    // compared. Complaints go to the callback, which collects them in order.
    out.saved = RoomDialog::edit(nullptr, out.room, isNew, [&](const QString& text) { out.complaints << text; });
    return out;
}

} // namespace

TEST(RoomDialogTest, NumbersTrimmedTextsAndTheStampArea)
{
    Env env;
    ZarnRoom traced;
    traced.boundary = square;
    traced.areaSquareMeters = 12.445;
    traced.heightMeters = 3;
    traced.reviewStatus = RoomReviewStatus::proposed;
    // The same room without an outline and measured area, as for a room known only from its stamp.
    ZarnRoom stamped = traced;
    stamped.boundary.clear();
    stamped.areaSquareMeters = 0;

    const QString heightMessage = QStringLiteral("Bitte eine gültige Raumhöhe eingeben.");
    const QString areaMessage = QStringLiteral("Bitte eine gültige Raumfläche eingeben.");
    // The start room is held by reference, so the rooms above must outlive the table. Height,
    // declared area and area are the values expected after a save.
    struct Case {
        const char* name;
        const ZarnRoom& start;
        QString heightText;
        QString areaText;
        std::optional<double> height;
        std::optional<double> declared;
        double area;
        QString complaint; // empty: saved
    };
    // Zero, negative numbers, words and a thousands point are refused. The last two cases type the
    // same 24.5: without an outline it becomes the room's area too, while the traced room keeps
    // its measured 12.445 and stores the typed one beside it.
    const Case cases[] = {
        {"comma", traced, QStringLiteral("2,70"), {}, 2.7, {}, 12.445, {}},
        {"point", traced, QStringLiteral("2.70"), {}, 2.7, {}, 12.445, {}},
        {"zero", traced, QStringLiteral("0"), {}, 3, {}, 12.445, heightMessage},
        {"negative", traced, QStringLiteral("-1"), {}, 3, {}, 12.445, heightMessage},
        {"text", traced, QStringLiteral("abc"), {}, 3, {}, 12.445, heightMessage},
        {"thousands", traced, QStringLiteral("1.234,5"), {}, 3, {}, 12.445, heightMessage},
        {"empty removes", traced, QStringLiteral(""), {}, {}, {}, 12.445, {}},
        {"bad area", traced, {}, QStringLiteral("viel"), 3, {}, 12.445, areaMessage},
        {"stamp room", stamped, {}, QStringLiteral("24,5"), 3, 24.5, 24.5, {}},
        {"traced room", traced, {}, QStringLiteral("24,5"), 3, 24.5, 12.445, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<const char*, QString>> typed;
        // Asks for null, not for empty: a null text leaves the field as prefilled, while an empty
        // one is typed and so removes the height.
        if (!c.heightText.isNull())
            typed.append({"room.height", c.heightText});
        if (!c.areaText.isNull())
            typed.append({"room.declaredArea", c.areaText});
        const DialogOutcome out = runDialog(c.start, typed);
        EXPECT_EQ(out.saved, c.complaint.isEmpty());
        EXPECT_EQ(out.complaints, c.complaint.isEmpty() ? QStringList() : QStringList{c.complaint});
        if (!out.saved) {
            // Cancelled after the refusal: nothing changed.
            EXPECT_EQ(out.room, c.start);
            // The expected values below describe a saved room, so a refused case ends here.
            continue;
        }
        EXPECT_EQ(out.room.heightMeters, c.height);
        EXPECT_EQ(out.room.declaredAreaSquareMeters, c.declared);
        EXPECT_DOUBLE_EQ(out.room.areaSquareMeters, c.area);
        // The rooms start as proposed; saving them in the dialog is what confirms them.
        EXPECT_EQ(out.room.reviewStatus, RoomReviewStatus::confirmed);
    }

    // Texts are trimmed; the numbers show with two decimals and a point; an existing room has
    // its own title.
    ZarnRoom named = traced;
    named.heightMeters = 2.7;
    named.declaredAreaSquareMeters = 24.5;
    // Neither height nor area is typed, so the check of 2.7 at the end shows that the prefilled
    // "2.70" is read back as the same number.
    const DialogOutcome out = runDialog(named,
                                        {{"room.number", QStringLiteral("  1.01 ")},
                                         {"room.level", QStringLiteral(" EG ")},
                                         {"room.name", QStringLiteral(" Büro  ")},
                                         {"room.wall", QStringLiteral(" Putz ")},
                                         {"room.ceiling", QStringLiteral(" Farbe")},
                                         {"room.floor", QStringLiteral("Parkett ")}},
                                        false);
    EXPECT_EQ(out.shown,
              (QStringList{QStringLiteral("2.70"), QStringLiteral("24.50"), QStringLiteral("Raum bearbeiten")}));
    ASSERT_TRUE(out.saved);
    EXPECT_EQ(QStringList({out.room.number, out.room.level, out.room.name, out.room.wallFinish, out.room.ceilingFinish,
                           out.room.floorFinish}),
              (QStringList{"1.01", "EG", "Büro", "Putz", "Farbe", "Parkett"}));
    EXPECT_EQ(out.room.heightMeters, 2.7);
}

TEST(RoomsTab, RowsSortByTextAndTheControlsNeedAPlan)
{
    const auto room = [](const char* level, const char* number, const char* name) {
        ZarnRoom r;
        r.level = QString::fromUtf8(level);
        r.number = QString::fromUtf8(number);
        r.name = QString::fromUtf8(name);
        r.id = QStringList{r.level, r.number, r.name}.join(QLatin1Char('|'));
        return r;
    };
    // Rows go by level and then by number, both compared as text: "10" comes before "2", an empty
    // text before any other, and "og" after "UG" because capitals sort before small letters. A
    // number of blanks alone counts as none, so a room without a name becomes "Unbenannter Raum".
    const std::vector<ZarnRoom> rooms{room("UG", "1", "Keller"), room("OG", "2", "Bad"),  room("OG", "10", "Flur"),
                                      room("", "  ", ""),        room("og", "1", "Kind"), room("OG", "", "Abstell")};
    QStringList titles;
    for (const PlanRoomRow& row : PlanRoomsSidebar::rowsOf(rooms, std::nullopt))
        titles << row.title + QStringLiteral(" / ") + row.subtitle;
    EXPECT_EQ(
        titles,
        (QStringList{QStringLiteral("Unbenannter Raum / Ebene — · 0,00 m²"), QStringLiteral("Abstell / OG · 0,00 m²"),
                     QStringLiteral("10 · Flur / OG · 0,00 m²"), QStringLiteral("2 · Bad / OG · 0,00 m²"),
                     QStringLiteral("1 · Keller / UG · 0,00 m²"), QStringLiteral("1 · Kind / og · 0,00 m²")}));

    // Without a plan: no rooms, and none of the three ways to capture one.
    Env env;
    auto page = loadedPage();
    page->session().navigation().setLeftSidebarTab(PlanViewerPageState::roomsSidebarTab);
    // As in roomsTab(): removes the content of the tab shown before, so that the lookup finds the
    // live one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* tab = page->findChild<PlanRoomsSidebar*>(QStringLiteral("pv.rooms"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("pv.rooms.summary"))->text(),
              QStringLiteral("0 Räume auf diesem Plan"));
    EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("pv.rooms.empty"))->isVisibleTo(tab));
    for (const char* name : {"pv.rooms.capture", "pv.rooms.empty.capture", "pv.rooms.empty.fromStamp"})
        EXPECT_FALSE(tab->findChild<QAbstractButton*>(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST(RoomsTab, ATapOnARowSelectsItsRoomAndTheRowsFollowTheRooms)
{
    PageFixture f;
    ASSERT_TRUE(f.ready());
    f.page->session().navigation().setLeftSidebarTab(PlanViewerPageState::roomsSidebarTab);
    PlanRoomsSidebar* tab = f.roomsTab();
    ASSERT_NE(tab, nullptr);
    // Added in the order 2, 1, so the rows can't simply follow the list: room "1" has to come
    // first and room "2" second.
    for (const char* number : {"2", "1"}) {
        ZarnRoom room;
        room.id = QString::fromLatin1(number);
        room.planPath = f.pdf;
        room.number = room.id;
        f.page->session().document().activeRooms()->push_back(room);
    }
    // The rooms were put into the list directly, so the tab learns of them only through this
    // refresh.
    f.page->session().refresh();
    ASSERT_EQ(tab->model()->rowCount(), 2);
    EXPECT_EQ(tab->model()->at(0).id, QStringLiteral("1"));
    EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("pv.rooms.empty"))->isVisibleTo(tab));

    QListView* list = tab->list();
    // visualRect() is given in coordinates of the viewport, so the click has to go there and not
    // to the list itself. Row 1 holds room "2" after sorting.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(tab->model()->index(1, 0)).center());
    EXPECT_EQ(f.sel().selectedRoomId, std::optional(QStringLiteral("2")));
    EXPECT_TRUE(tab->model()->at(1).selected);
    EXPECT_FALSE(tab->model()->at(0).selected);
}

TEST(SelectedMarkupFrame, ALonePointHasAFixedSquareAndHalfOpenMoveArea)
{
    PageFixture f;
    ASSERT_TRUE(f.ready());
    PlanViewerSession& session = f.page->session();
    // The note has a start point and no extent, so a frame around its bounds would be empty; the
    // fixed square gives it something to grab.
    PlanMarkup note(QStringLiteral("mk-1"), f.pdf, PlanMarkupKind::note, ZarnClock::nowLocal(), QPointF(200, 200), 1);
    session.document().activeMarkups()->push_back(note);
    f.sel().selectedMarkupId = note.id;

    const std::optional<QRectF> frame = session.markups().selectedMarkupLocalSelectionRect();
    ASSERT_TRUE(frame);
    const QPointF center = *session.pdfController().documentToLocal(note.start);
    EXPECT_EQ(*frame, QRectF(center - QPointF(14, 14), QSizeF(28, 28)));

    // The move area reaches 4 beyond the frame: 36 × 36, its right and bottom edges outside.
    const QRectF move = frame->adjusted(-4, -4, 4, 4);
    struct Hit {
        QPointF at;
        bool inside;
    };
    // Measured from the centre, the area runs from -18 to 18. The edge at -18 is inside and -18.01
    // is not; at the far side 17.99 is inside and 18 is not.
    for (const Hit h : {Hit{move.topLeft(), true}, Hit{move.bottomRight() - QPointF(0.01, 0.01), true},
                        Hit{QPointF(move.right(), center.y()), false}, Hit{QPointF(center.x(), move.bottom()), false},
                        Hit{QPointF(move.left() - 0.01, center.y()), false}})
        EXPECT_EQ(session.markups().hitSelectedMarkupSelection(h.at), h.inside) << h.at.x() << "," << h.at.y();

    // Corners within 14 pixels; where two are in reach the first of top-left, top-right,
    // bottom-left, bottom-right wins.
    EXPECT_EQ(session.markups().hitSelectedMarkupResizeHandle(frame->topLeft() - QPointF(14, 0)), 0);
    // The reach includes its limit: a point exactly 14 pixels away still hits the corner, one at
    // 14.01 hits none.
    EXPECT_EQ(session.markups().hitSelectedMarkupResizeHandle(frame->topLeft() - QPointF(14.01, 0)), std::nullopt);
    EXPECT_EQ(session.markups().hitSelectedMarkupResizeHandle(frame->bottomRight() + QPointF(0, 14)), 3);
    // The frame is 28 wide, so the middle of an edge is exactly 14 from both its corners. The top
    // gives 0 over 1, the bottom 2 over 3 and the right edge 1 over 3.
    EXPECT_EQ(session.markups().hitSelectedMarkupResizeHandle(QPointF(center.x(), frame->top())), 0);
    EXPECT_EQ(session.markups().hitSelectedMarkupResizeHandle(QPointF(center.x(), frame->bottom())), 2);
    EXPECT_EQ(session.markups().hitSelectedMarkupResizeHandle(QPointF(frame->right(), center.y())), 1);
}
