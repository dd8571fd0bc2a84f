// Rooms from the room stamps of a shown plan: all stamps with their contours through the review
// dialog, and one stamp under a click through the room dialog.
#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "core/util/zarn_task.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/room_stamp_review_dialog.h"
#include "planviewer/support/viewer_page_env.h"
#include "support/floor_plan_fixture.h"
#include "support/room_grid_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ViewerPageEnv;

namespace {

// The viewer lays a single page out 8 points from the top left corner.
const QPointF firstPage(8, 8);

// Joined into one text so that a test can search for a message without knowing on which line it
// stands.
QString logText()
{
    return ErrorLog::current()->tail().join(QLatin1Char('\n'));
}

// A fresh copy of a fixture plan with its truth.
QString fixturePlan(const char* name, ordered_json* truth = nullptr)
{
    return ZarnFloorPlanFixture::write(ZarnTestEnv::freshDir(), QString::fromLatin1(name), truth);
}

// Acts on each modal dialog with the name once it is open; counts them.
class OnDialog : public QObject {
public:
    // A modal dialog can hold up the very call that opened it, so the test could not act on it
    // afterwards. The timer still runs in the dialog's event loop and finds it there. Create this
    // object before the step that opens the dialog, and keep it and whatever the action captures
    // by reference alive until the dialog is closed.
    OnDialog(const QString& name, std::function<void(QDialog*)> act) : m_name(name), m_act(std::move(act))
    {
        auto* poll = new QTimer(this);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != m_name || dialog == m_last)
                return;
            // Noted before the action runs, so later ticks pass over a dialog that is still open.
            // QPointer turns null when the dialog is destroyed, so a later dialog at the same
            // address still counts as a new one.
            m_last = dialog;
            ++count;
            // Outside the timer: the action may close the dialog.
            QTimer::singleShot(0, dialog, [this, dialog] { m_act(dialog); });
        });
        poll->start();
    }
    // Goes up before the action runs, so a raised count does not yet mean that the dialog has been
    // answered.
    int count = 0;

private:
    QString m_name;
    std::function<void(QDialog*)> m_act;
    QPointer<QDialog> m_last;
};

// A failed ASSERT leaves just this helper, not the test that called it. The button has to be
// enabled because a click on a disabled one would do nothing and the test would fail later, far
// from the cause.
void press(QWidget* in, const char* name)
{
    auto* button = in->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// A missing label gives a readable placeholder, so the comparison fails with the label's name
// instead of a crash on a null pointer.
QString labelText(QWidget* in, const QString& name)
{
    auto* label = in->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<%1 fehlt>").arg(name);
}

// Members are built in this order and destroyed in reverse: the environment exists before the page
// and outlives it, and the spy goes before the page whose snack bar it watches.
struct RecognitionPage {
    Env env;
    QString pdf;
    std::unique_ptr<PlanViewerPage> page;
    std::unique_ptr<QSignalSpy> snacks;

    explicit RecognitionPage(const QString& plan) : pdf(plan), page(loadedPage(plan, QSize(1200, 800)))
    {
        // Attached after the page is loaded, so messages shown before that are not among the
        // recorded ones.
        snacks = std::make_unique<QSignalSpy>(page->snackBar(), &ZarnSnackBar::shown);
    }
    PlanViewerSession& session() { return page->session(); }
    // Hands out the session's own list and not a copy: rooms pushed into it are what the next
    // recognition run finds as already captured.
    RoomList rooms() { return session().document().activeRooms(); }
    // Compares the number exactly, spaces included, so " 1.02 " has to be asked for with its
    // spaces. The pointer leads into the room list; fetch it again after a run that adds rooms,
    // since the list may have moved its elements.
    const ZarnRoom* room(const QString& number)
    {
        for (const ZarnRoom& r : *rooms())
            if (r.number == number)
                return &r;
        return nullptr;
    }
    // Recognises all stamps and waits for the run to end.
    bool recognizeAll()
    {
        session().rooms().recognizeAllRoomStamps();
        // Relies on the flag being up when the call above returns; otherwise the wait would end at
        // once. A run that fails or is cancelled has to lower it too. After 30 seconds the result
        // is false.
        return QTest::qWaitFor([&] { return !session().state().recognizingAllRooms; }, 30000);
    }
    // The latest message, or an empty text if none has been shown since the spy was attached.
    QString lastSnack() const { return snacks->isEmpty() ? QString() : snacks->last().at(0).toString(); }
};

// Every point of the contour lies on or in the outline (page points), given a little slack.
bool within(const QList<QPointF>& contour, const QRectF& outline, const QPointF& offset)
{
    // The truth is in points of its page, the contour in document coordinates, so the page's
    // corner is added first. With a page at 8, a left edge at 100 becomes 108 and points from 106
    // on are accepted.
    const QRectF area = outline.translated(offset).adjusted(-2, -2, 2, 2);
    // The size check comes first because all_of is true for an empty list, and a missing contour
    // would then pass.
    return contour.size() >= 3 &&
           std::all_of(contour.begin(), contour.end(), [&](const QPointF& p) { return area.contains(p); });
}

// The four numbers are two opposite corners, not a corner with width and height.
QRectF rectOf(const ordered_json& box)
{
    return QRectF(QPointF(box[0].get<double>(), box[1].get<double>()),
                  QPointF(box[2].get<double>(), box[3].get<double>()));
}

} // namespace

TEST(RoomRecognitionPage, AllStampsOfTheFloorPlanBecomeProposedRoomsWithTheirContoursAndWindows)
{
    // Done before the page is opened, so the run's timing line lands in the log that logText
    // reads.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    ordered_json truth;
    RecognitionPage f(fixturePlan("grundriss_eg.pdf", &truth));
    const ordered_json& stamped = truth["rooms"];
    // The texts below have the 8 written out, so a changed fixture is reported here first.
    ASSERT_EQ(stamped.size(), 8u);

    QString title, count, accept;
    // The texts are copied before the button is pressed, because the dialog is closed by the time
    // the checks run.
    OnDialog review(QStringLiteral("rooms.review"), [&](QDialog* dialog) {
        title = labelText(dialog, QStringLiteral("rooms.review.title"));
        count = labelText(dialog, QStringLiteral("rooms.review.count"));
        accept = dialog->findChild<QPushButton*>(QStringLiteral("rooms.review.accept"))->text();
        press(dialog, "rooms.review.accept");
    });
    ASSERT_TRUE(f.recognizeAll());
    EXPECT_EQ(review.count, 1);
    EXPECT_EQ(title, "8 Raumstempel erkannt · 8 mit Kontur");
    EXPECT_EQ(count, "8 von 8 ausgewählt");
    EXPECT_EQ(accept, "Auswahl übernehmen (8)");
    EXPECT_EQ(f.lastSnack(), "8 von 8 erkannten Raumstempeln übernommen · 8 mit Kontur. Räume ohne Kontur können "
                             "mit „Raum“ umfahren werden.");
    // The message is searched for up to the duration, which differs from run to run.
    EXPECT_TRUE(logText().contains(QStringLiteral("[TEMPO] Raumkonturen: 8 von 8 in "))) << logText().toStdString();

    ASSERT_EQ(f.rooms()->size(), 8u);
    EXPECT_EQ(f.session().selection().selectedRoomId, f.rooms()->front().id);
    // An id is made of digits, the page index (0 here) and a running index. The captured last part
    // is compared with the room's place in the list.
    const QRegularExpression roomId(QStringLiteral("^\\d+_0_(\\d+)$"));
    const QRegularExpression windowId(QStringLiteral("^\\d+_w\\d+$"));
    for (size_t i = 0; i < f.rooms()->size(); ++i) {
        const ZarnRoom& room = (*f.rooms())[i];
        // The matching entry is looked up by room number, so the order in the truth file does not
        // matter.
        const auto entry = std::find_if(stamped.begin(), stamped.end(), [&](const ordered_json& r) {
            return QString::fromStdString(r["number"].get<std::string>()) == room.number;
        });
        ASSERT_NE(entry, stamped.end()) << room.number.toStdString();
        const QRegularExpressionMatch id = roomId.match(room.id);
        ASSERT_TRUE(id.hasMatch()) << room.id.toStdString();
        EXPECT_EQ(id.captured(1).toInt(), int(i));
        EXPECT_EQ(room.captureSource, RoomCaptureSource::ai);
        EXPECT_EQ(room.reviewStatus, RoomReviewStatus::proposed);
        EXPECT_EQ(room.recognitionConfidence, 0.9);
        EXPECT_EQ(room.planPath, f.pdf);
        EXPECT_EQ(room.declaredAreaSquareMeters, (*entry)["ngf"].get<double>());
        // The declared area is read from the stamp, the other is measured from the contour. They
        // may differ by a tenth: for 28.4 m² anything from about 25.6 to 31.2 passes.
        EXPECT_NEAR(room.areaSquareMeters / *room.declaredAreaSquareMeters, 1, 0.1) << room.number.toStdString();
        EXPECT_GT(room.perimeterMeters, 0);
        EXPECT_EQ(room.heightMeters, 2.5);
        EXPECT_TRUE(within(room.boundary, rectOf((*entry)["box"]), firstPage)) << room.number.toStdString();
        ASSERT_TRUE(room.stampPosition);
        EXPECT_TRUE(rectOf((*entry)["stamp"]).translated(firstPage).contains(*room.stampPosition));
        // The raw text keeps the order of the stamp's lines: name, number, area.
        EXPECT_TRUE(
            room.stampRawText.startsWith(room.name + QStringLiteral("\nNr: ") + room.number + QStringLiteral("\nNGF ")))
            << room.stampRawText.toStdString();
        // The drawn windows only: the hall, which has none, gets none for its doors.
        EXPECT_EQ(std::size_t(room.openings.size()), (*entry)["windows"].size()) << room.number.toStdString();
        for (const RoomOpening& window : room.openings) {
            EXPECT_TRUE(windowId.match(window.id).hasMatch()) << window.id.toStdString();
            EXPECT_EQ(window.kind, "Fenster");
            EXPECT_EQ(window.heightMeters, 1.5);
            EXPECT_EQ(window.sillHeightMeters, 0.9);
            EXPECT_EQ(window.remark, "Aus dem Grundriss erkannt – Höhe und Brüstung prüfen");
            // The width must already be rounded to whole centimetres; 1.234 would be compared with
            // 1.23 and fail.
            EXPECT_EQ(window.widthMeters, std::round(window.widthMeters * 100) / 100);
            // Both ends are optional, so this has to stop the test before the start point is
            // dereferenced.
            ASSERT_TRUE(window.boundaryStart && window.boundaryEnd);
            EXPECT_TRUE(
                rectOf((*entry)["box"]).translated(firstPage).adjusted(-2, -2, 2, 2).contains(*window.boundaryStart));
        }
    }

    // The same stamps again: all of them are captured already, nothing changes and nothing is asked.
    const std::vector<ZarnRoom> before = *f.rooms();
    ASSERT_TRUE(f.recognizeAll());
    // Still 1 from the first run, which shows that no second dialog was opened.
    EXPECT_EQ(review.count, 1);
    EXPECT_EQ(f.lastSnack(), "Keine neuen sicheren Raumstempel in der PDF-Textebene gefunden. Vorhandene Räume "
                             "bleiben unverändert.");
    // The list was copied by value before the run, so every field of every room is compared with
    // its earlier state.
    EXPECT_EQ(*f.rooms(), before);
}

TEST(RoomRecognitionPage, CapturedRoomsOfTheSameNumberOnlyGetAMissingContour)
{
    RecognitionPage f(fixturePlan("grundriss_eg.pdf"));
    // Puts a captured room straight into the session. The invented name and the area of 3 make it
    // visible later which fields a run has replaced.
    const auto seed = [&](const QString& number, const QList<QPointF>& boundary) {
        ZarnRoom room;
        room.id = QStringLiteral("own-") + number;
        room.planPath = f.pdf;
        room.number = number;
        room.name = QStringLiteral("eigener Name");
        room.boundary = boundary;
        room.areaSquareMeters = 3;
        f.rooms()->push_back(room);
    };
    // A triangle is the smallest outline that counts as a contour, so this room must keep it.
    const QList<QPointF> ownContour{{20, 20}, {60, 20}, {60, 60}};
    seed(QStringLiteral("1.01"), {});
    // The spaces show that numbers are matched without their padding: this room takes the stamp
    // 1.02.
    seed(QStringLiteral(" 1.02 "), ownContour);

    // Cancelled: neither the candidates nor the missing contour are taken.
    QString text, title;
    // Captured by reference, so the same watcher cancels the first dialog and accepts the second
    // once this is changed.
    bool take = false;
    OnDialog review(QStringLiteral("rooms.review"), [&](QDialog* dialog) {
        title = labelText(dialog, QStringLiteral("rooms.review.title"));
        text = labelText(dialog, QStringLiteral("rooms.review.text"));
        press(dialog, take ? "rooms.review.accept" : "rooms.review.cancel");
    });
    ASSERT_TRUE(f.recognizeAll());
    // Of the 8 stamps, 1.01 and 1.02 are already captured, which leaves 6 candidates. Of those two
    // rooms only 1.01 lacks a contour, hence the one in the text below.
    EXPECT_EQ(title, "6 Raumstempel erkannt · 6 mit Kontur");
    EXPECT_TRUE(text.endsWith(QStringLiteral("umfahren werden. 1 schon erfasste Räume bekommen ihre Kontur.")))
        << text.toStdString();
    EXPECT_EQ(f.rooms()->size(), 2u);
    // The contour found for a captured room is part of what the dialog asks about, so cancelling
    // must discard it as well.
    EXPECT_TRUE(f.room(QStringLiteral("1.01"))->boundary.isEmpty());
    EXPECT_FALSE(f.session().state().recognizingAllRooms);

    take = true;
    ASSERT_TRUE(f.recognizeAll());
    EXPECT_EQ(review.count, 2);
    ASSERT_EQ(f.rooms()->size(), 8u);
    // Fetched after the run, because the 6 added rooms may have moved the list's elements.
    const ZarnRoom* own = f.room(QStringLiteral("1.01"));
    ASSERT_GE(own->boundary.size(), 3);
    EXPECT_EQ(own->name, "eigener Name");
    // The seeded 3 m² gives way to the area of the new contour, while the name entered before
    // stays.
    EXPECT_NEAR(own->areaSquareMeters, 14.0, 1.4);
    EXPECT_EQ(f.room(QStringLiteral(" 1.02 "))->boundary, ownContour);
    // The 7 are the 6 new rooms and 1.01 with its added contour; 1.02 had one already and is not
    // counted.
    EXPECT_EQ(f.lastSnack(), "6 von 6 erkannten Raumstempeln übernommen · 7 mit Kontur. Räume ohne Kontur können "
                             "mit „Raum“ umfahren werden.");

    // Only missing contours and no new stamp: taken at once, without asking.
    for (ZarnRoom& room : *f.rooms()) {
        // All contours go, including the one given to 1.02, so all 8 rooms are due. An area of 1
        // lets the check for more than 5 prove that it was measured anew.
        room.boundary.clear();
        room.areaSquareMeters = 1;
    }
    // Created before the run so that a save which happens during it is counted too.
    QSignalSpy saved(&f.session(), &PlanViewerSession::stateSaved);
    ASSERT_TRUE(f.recognizeAll());
    EXPECT_EQ(review.count, 2);
    EXPECT_EQ(f.lastSnack(), "Keine neuen Raumstempel · 8 vorhandene Räume haben jetzt eine Kontur.");
    for (const ZarnRoom& room : *f.rooms()) {
        EXPECT_GE(room.boundary.size(), 3) << room.number.toStdString();
        EXPECT_GT(room.areaSquareMeters, 5) << room.number.toStdString();
    }
    // On a busy machine the delayed save may already have run by now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved.count() > 0; }, 10000));
}

TEST(RoomRecognitionPage, PagesAreReadInTurnAndARoomDrawnTooLargeGetsNoContour)
{
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/raster.pdf");
    // Two pages with two columns and one row give 4 rooms, numbered 0 to 3 across the pages. Room
    // 3, the last on the second page, is the one drawn too large.
    ZarnRoomGridFixture::Sheet sheet;
    sheet.pages = 2;
    sheet.columns = 2;
    sheet.rows = 1;
    sheet.drawnLarger = {3};
    // Returns the rooms as drawn, in the order in which the run is expected to find them; the loop
    // below compares them by index.
    const QList<ZarnRoomGridFixture::Room> drawn = ZarnRoomGridFixture::write(path, sheet);
    RecognitionPage f(path);

    QString title;
    QStringList rows;
    OnDialog review(QStringLiteral("rooms.review"), [&](QDialog* dialog) {
        title = labelText(dialog, QStringLiteral("rooms.review.title"));
        auto* list = dialog->findChild<RoomStampReviewList*>(QStringLiteral("rooms.review.list"));
        // Read through the model and not from widgets. The cast relies on the list using a
        // RoomStampReviewModel.
        for (int i = 0; i < list->model()->rowCount(); ++i)
            rows << static_cast<RoomStampReviewModel*>(list->model())->at(i).subtitle;
        press(dialog, "rooms.review.accept");
    });
    ASSERT_TRUE(f.recognizeAll());
    EXPECT_EQ(title, "4 Raumstempel erkannt · 3 mit Kontur");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("NGF 20,00 m² · l.Rh 2,50 m · Kontur ✓ ("))) << rows[0].toStdString();
    // The stamp says 20 m² but the outline around it is larger, so the contour is rejected and the
    // row offers the room without one.
    EXPECT_EQ(rows[3], "NGF 20,00 m² · l.Rh 2,50 m · ohne Kontur");

    // Page 2 lies 8 points below page 1.
    const QPointF secondPage(8, 8 + sheet.pageSize.height() + 8);
    ASSERT_EQ(f.rooms()->size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const ZarnRoom& room = (*f.rooms())[i];
        const ZarnRoomGridFixture::Room& truth = drawn[qsizetype(i)];
        EXPECT_EQ(room.number, truth.number);
        // The last part keeps counting over the pages: the first room of the second page ends in
        // _1_2, not _1_0.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+_%1_%2$").arg(truth.page).arg(i)).match(room.id).hasMatch())
            << room.id.toStdString();
        // Without a contour the confidence drops from 0.9 to 0.7 and the area is the stamp's 20
        // m². Perimeter and windows stay empty, as there is no outline to take them from.
        if (truth.drawnLarger) {
            EXPECT_EQ(room.recognitionConfidence, 0.7);
            EXPECT_EQ(room.areaSquareMeters, 20.0);
            EXPECT_EQ(room.perimeterMeters, 0.0);
            EXPECT_TRUE(room.boundary.isEmpty());
            EXPECT_TRUE(room.openings.isEmpty());
        } else {
            EXPECT_EQ(room.recognitionConfidence, 0.9);
            // Each page has its own corner in the document, so a contour placed on the wrong page
            // falls outside its outline.
            EXPECT_TRUE(within(room.boundary, truth.outline, truth.page == 0 ? firstPage : secondPage))
                << room.number.toStdString();
        }
    }
    EXPECT_EQ(f.lastSnack(), "4 von 4 erkannten Raumstempeln übernommen · 3 mit Kontur. Räume ohne Kontur können "
                             "mit „Raum“ umfahren werden.");
}

TEST(RoomRecognitionPage, StampsWithoutNumberAreKnownByTheirNameAndArea)
{
    // Without a number line the scanner reads no name either: both stamps read "", "", 20 m².
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/ohne_nummern.pdf");
    ZarnRoomGridFixture::Sheet sheet;
    sheet.columns = 2;
    sheet.rows = 1;
    // With no number the two stamps on the sheet cannot be told apart, which the test needs.
    sheet.numbered = false;
    ZarnRoomGridFixture::write(path, sheet);
    RecognitionPage f(path);

    QString title;
    QStringList raw;
    OnDialog review(QStringLiteral("rooms.review"), [&](QDialog* dialog) {
        title = labelText(dialog, QStringLiteral("rooms.review.title"));
        // Appended rather than assigned, so the size check below also shows that the dialog came
        // up once.
        raw << labelText(dialog, QStringLiteral("rooms.review.raw"));
        press(dialog, "rooms.review.cancel");
    });
    ASSERT_TRUE(f.recognizeAll());
    // Two stamps are drawn, but both have the same empty name and the same 20 m², so the second
    // counts as a repeat of the first.
    EXPECT_EQ(title, "1 Raumstempel erkannt · 1 mit Kontur");
    // Neither an empty name nor a number line.
    ASSERT_EQ(raw.size(), 1);
    EXPECT_TRUE(raw[0].startsWith(QStringLiteral("NGF 20,00 m²\nl.Rh 2,50 m\nW: "))) << raw[0].toStdString();

    // A captured room without number of that name and area (to two decimals) is the same room.
    ZarnRoom captured;
    captured.id = QStringLiteral("own");
    captured.planPath = path;
    // A name of spaces equals the empty name of the stamp, and 20.004 is 20.00 at two decimals, so
    // both parts of the comparison match.
    captured.name = QStringLiteral(" ");
    captured.declaredAreaSquareMeters = 20.004;
    f.rooms()->push_back(captured);
    ASSERT_TRUE(f.recognizeAll());
    // The count is unchanged from the first run: with nothing new to offer, no dialog is opened.
    EXPECT_EQ(review.count, 1);
    EXPECT_EQ(f.lastSnack(), "Keine neuen sicheren Raumstempel in der PDF-Textebene gefunden. Vorhandene Räume "
                             "bleiben unverändert.");
    EXPECT_EQ(f.rooms()->size(), 1u);
}

TEST(RoomRecognitionPage, TheSameStampOnALaterPageIsTakenOnce)
{
    RecognitionPage f(fixturePlan("mehrseitig.pdf"));
    QString title;
    OnDialog review(QStringLiteral("rooms.review"), [&](QDialog* dialog) {
        title = labelText(dialog, QStringLiteral("rooms.review.title"));
        press(dialog, "rooms.review.cancel");
    });
    ASSERT_TRUE(f.recognizeAll());
    // Only the number of stamps matters here, so the number of contours after the dot is left
    // open.
    EXPECT_TRUE(title.startsWith(QStringLiteral("8 Raumstempel erkannt · "))) << title.toStdString();
    EXPECT_TRUE(f.rooms()->empty());
}

TEST(RoomRecognitionPage, TheReviewTicksPreviewsAndHandsBackTheTickedIds)
{
    // The dialog is tested alone, with a hand-made review and no page or PDF behind it.
    RoomStampReview content;
    const auto candidate = [](const QString& id, const QString& number, const QString& name) {
        ZarnRoom room;
        room.id = id;
        room.number = number;
        room.name = name;
        room.declaredAreaSquareMeters = 14;
        room.wallFinish = QStringLiteral("Putz");
        room.stampRawText = name + QStringLiteral("\nNr: ") + number;
        return room;
    };
    // The middle candidate has neither number nor name, and loses its area and raw text below, so
    // it shows the placeholder for each missing value.
    content.candidates = {candidate("a", "1.01", "Küche"), candidate("b", "", ""), candidate("c", "1.03", "Bad")};
    content.candidates[0].heightMeters = 2.5;
    content.candidates[1].declaredAreaSquareMeters.reset();
    content.candidates[1].stampRawText.clear();
    // Ratio of contour area to declared area, keyed by room id. "b" has no entry, which is what
    // makes its row say "ohne Kontur" and the title count 2 contours.
    content.contourRatios = {{"a", 1.04}, {"c", 0.97}};

    // Shared between the dialog and the test. It stays without a value on cancel and holds the
    // ticked ids on accept, so the two outcomes cannot be mixed up.
    auto taken = std::make_shared<std::optional<QStringList>>();
    // The dialog has no parent, so the test deletes it itself. If it were already gone, the
    // QPointer would be null and the delete would do nothing.
    QPointer<QDialog> dialog = RoomStampReviewDialog::make(nullptr, content, taken);
    dialog->show();
    auto* list = dialog->findChild<RoomStampReviewList*>(QStringLiteral("rooms.review.list"));
    auto* model = static_cast<RoomStampReviewModel*>(list->model());
    auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("rooms.review.accept"));
    EXPECT_EQ(dialog->windowTitle(), "3 Raumstempel erkannt · 2 mit Kontur");
    EXPECT_EQ(model->at(0).title, "1.01 · Küche");
    EXPECT_EQ(model->at(0).subtitle, "NGF 14,00 m² · l.Rh 2,50 m · Kontur ✓ (+4 %)");
    EXPECT_EQ(model->at(1).title, "— · Raum");
    EXPECT_EQ(model->at(1).subtitle, "NGF — · ohne Kontur");
    EXPECT_EQ(model->at(2).subtitle, "NGF 14,00 m² · Kontur ✓ (-3 %)");
    // The first candidate is previewed from the start, before any row is pressed.
    EXPECT_TRUE(model->at(0).previewed);
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.preview.Raumname")), "Küche");
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.preview.l.Rh")), "2,50 m");

    press(dialog, "rooms.review.none");
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.count")), "0 von 3 ausgewählt");
    EXPECT_EQ(accept->text(), "Auswahl übernehmen (0)");
    // With nothing ticked there is nothing to take over, so the button is disabled rather than
    // handing back an empty list.
    EXPECT_FALSE(accept->isEnabled());
    press(dialog, "rooms.review.all");
    EXPECT_EQ(accept->text(), "Auswahl übernehmen (3)");

    // Beside the check box a row is only previewed; on it, it is also unticked.
    ASSERT_TRUE(list->press(QStringLiteral("b"), false));
    // The second argument of press says whether the check box was hit. It was not, so all three
    // stay ticked while the preview moves to "b".
    EXPECT_EQ(list->selection(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(model->at(1).previewed);
    EXPECT_FALSE(model->at(0).previewed);
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.preview.Raumname")), "—");
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.preview.NGF")), "—");
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.raw")), "—");
    // A hit on the box does both at once: it unticks "a", leaving 2 of 3, and brings the preview
    // back to it.
    ASSERT_TRUE(list->press(QStringLiteral("a"), true));
    EXPECT_FALSE(model->at(0).checked);
    EXPECT_TRUE(model->at(0).previewed);
    EXPECT_EQ(labelText(dialog, QStringLiteral("rooms.review.count")), "2 von 3 ausgewählt");

    press(dialog, "rooms.review.accept");
    EXPECT_EQ(*taken, (QStringList{"b", "c"}));
    delete dialog.data();

    auto cancelled = std::make_shared<std::optional<QStringList>>();
    dialog = RoomStampReviewDialog::make(nullptr, content, cancelled);
    dialog->show();
    press(dialog, "rooms.review.cancel");
    EXPECT_EQ(*cancelled, std::nullopt);
    delete dialog.data();
}

TEST(RoomRecognitionPage, ContourDeviationIsAWholePercentWithItsSign)
{
    // The deviation is the ratio minus 1 in percent, rounded. 0.996 is -0.4 %, which becomes 0 and
    // must not keep its minus sign; 0.994 is -0.6 % and becomes -1.
    const std::pair<double, const char*> cases[] = {
        {1.04, "+4 %"}, {0.97, "-3 %"}, {1.0, "0 %"}, {0.996, "0 %"}, {0.994, "-1 %"}, {1.1, "+10 %"},
    };
    for (const auto& [ratio, text] : cases)
        EXPECT_EQ(PlanRoomController::contourDeviation(ratio), QString::fromUtf8(text)) << ratio;
}

TEST(RoomRecognitionPage, AClickOnAStampOpensTheRoomDialogAndSavingArmsTheTrace)
{
    ordered_json truth;
    RecognitionPage f(fixturePlan("grundriss_eg.pdf", &truth));
    PdfViewerController& view = f.session().pdfController();
    view.setZoom(1.0);
    const ordered_json* living = nullptr;
    // The pointer leads into truth, which therefore has to stay alive and unchanged while it is
    // used.
    for (const ordered_json& room : truth["rooms"])
        if (room["number"] == "1.04")
            living = &room;
    ASSERT_NE(living, nullptr);
    const QPointF stamp = rectOf((*living)["stamp"]).translated(firstPage).center();
    // The stamp is brought into view first, because the click below is sent to a position in the
    // viewer widget.
    view.showPoint(stamp, 1.0, 0);

    f.session().rooms().activateRoomAutoDetection();
    ASSERT_TRUE(f.session().state().roomAutoDetect);
    // The click takes the user's way through the widget. The position is rounded to whole pixels,
    // so it can miss the exact point by a fraction.
    const auto click = [&](const QPointF& doc) {
        QTest::mouseClick(f.page->pdfArea()->viewer(), Qt::LeftButton, {}, view.documentToLocal(doc)->toPoint());
    };

    // Cancelled: nothing is added and the mode stays armed.
    QStringList fields;
    bool save = false;
    OnDialog roomDialog(QStringLiteral("room"), [&](QDialog* dialog) {
        // The same watcher answers both dialogs, so the fields of the first are dropped before the
        // second is read.
        fields.clear();
        for (const char* name : {"room.number", "room.name", "room.height", "room.declaredArea", "room.wall",
                                 "room.ceiling", "room.floor"})
            fields << dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
        press(dialog, save ? "room.save" : "room.cancel");
    });
    click(stamp);
    // Both conditions are needed: the count already rises while the dialog is open, and the flag
    // alone could still be down just after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return roomDialog.count == 1 && !f.session().state().recognizingRoom; }, 10000));
    // The dialog writes its numbers with a decimal point.
    EXPECT_EQ(fields,
              (QStringList{"1.04", "Wohnen / Essen", "2.50", "28.40", "Putz, Anstrich", "Spachtelung", "Parkett"}));
    EXPECT_TRUE(f.rooms()->empty());
    EXPECT_TRUE(f.session().state().roomAutoDetect);

    save = true;
    click(stamp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roomDialog.count == 2 && !f.session().state().recognizingRoom; }, 10000));
    ASSERT_EQ(f.rooms()->size(), 1u);
    const ZarnRoom& room = f.rooms()->front();
    // A room from a single click has a plain number as its id, without the page and index parts of
    // a run over all stamps.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(room.id).hasMatch()) << room.id.toStdString();
    EXPECT_EQ(room.captureSource, RoomCaptureSource::ai);
    // Saving the dialog is a person's confirmation, so the room is confirmed at once, while rooms
    // from the review stay proposed.
    EXPECT_EQ(room.reviewStatus, RoomReviewStatus::confirmed);
    EXPECT_TRUE(room.confirmedAt);
    // No contour exists yet, so the area is the one declared on the stamp until the trace is
    // finished.
    EXPECT_EQ(room.areaSquareMeters, 28.4);
    EXPECT_EQ(room.declaredAreaSquareMeters, 28.4);
    EXPECT_TRUE(room.boundary.isEmpty());
    ASSERT_TRUE(room.stampPosition);
    // The slack of 1 covers the rounding of the click to whole pixels at zoom 1.
    EXPECT_LT(QLineF(*room.stampPosition, stamp).length(), 1.0);
    const PlanViewerPageState& s = f.session().state();
    const PlanSelection& sel = f.session().selection();
    EXPECT_EQ(sel.selectedRoomId, room.id);
    // Ties the coming trace to this room. Tracing replaces stamp detection, so the next click sets
    // a contour point instead of reading another stamp.
    EXPECT_EQ(s.retraceRoomId, room.id);
    EXPECT_TRUE(s.roomTracing);
    EXPECT_FALSE(s.roomAutoDetect);
    EXPECT_EQ(f.lastSnack(), "Raumstempel übernommen · 1.04 · Wohnen / Essen · jetzt Raumkontur anklicken. Beim "
                             "Abschließen berechnet ZARNOVA Fläche und Umfang gemeinsam.");
}

TEST(RoomRecognitionPage, AClickBesideEveryStampOrPageIsTold)
{
    RecognitionPage f(fixturePlan("grundriss_eg.pdf"));
    // The page starts at (8, 8), so this point lies in the margin. The answer comes within the
    // call, which is why nothing is waited for.
    f.session().rooms().recognizeRoomAt(QPointF(2, 2));
    EXPECT_EQ(f.lastSnack(), "Der Klick liegt nicht auf einer PDF-Seite.");
    EXPECT_FALSE(f.session().state().recognizingRoom);

    // Far from any text on the sheet.
    f.session().rooms().recognizeRoomAt(QPointF(1100, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.session().state().recognizingRoom; }, 10000));
    EXPECT_EQ(f.lastSnack(), "Rund um den Klick wurden keine Raumstempel-Texte gefunden. Bitte direkt auf den "
                             "Raumstempel klicken.");
    EXPECT_TRUE(f.rooms()->empty());
}

// A press on the title block is no room: it is told, no dialog opens and nothing changes.
TEST(RoomRecognitionPage, APressOnTheTitleBlockReadsNoRoom)
{
    RecognitionPage f(fixturePlan("grundriss_eg.pdf"));
    // The test opens the plan on its own to find out where the words are, so no coordinates have
    // to be written down here.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(f.pdf, PdfEngine::Use::reader);
    const PdfPageText text = pdf->pageText(0);
    const qsizetype at = text.text.indexOf(QStringLiteral("Familie Berger"));
    ASSERT_GE(at, 0);
    // Text positions and character boxes share one index. Two further on is the "m" of "Familie",
    // a spot well inside the words.
    const PdfCharBox& c = text.boxes[at + 2];
    // Character boxes have y upwards; the document has one unit per point from the page's corner.
    const QPointF onTitle =
        firstPage + QPointF((c.left + c.right) / 2, pdf->pageSize(0).height() - (c.top + c.bottom) / 2);

    f.session().rooms().activateRoomAutoDetection();
    // No dialog is expected. If one did open, this would cancel it, and the count would fail the
    // test instead of leaving it stuck.
    OnDialog roomDialog(QStringLiteral("room"), [](QDialog* dialog) { press(dialog, "room.cancel"); });
    f.session().rooms().recognizeRoomAt(onTitle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.session().state().recognizingRoom; }, 10000));
    // Waited for separately, so the check does not depend on the message being there as soon as
    // the flag is down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.lastSnack().isEmpty(); }, 10000));
    EXPECT_EQ(f.lastSnack(), "Der Klick liegt auf keinem Raumstempel. Bitte direkt auf den Raumstempel klicken.");
    EXPECT_EQ(roomDialog.count, 0);
    EXPECT_TRUE(f.rooms()->empty());
    // A missed press does not end the mode, so the user can try again at once.
    EXPECT_TRUE(f.session().state().roomAutoDetect);
}

TEST(RoomRecognitionPage, AFileGoneMeanwhileEndsTheRunAndAClosedViewerIsLeftAlone)
{
    RecognitionPage f(fixturePlan("grundriss_eg.pdf"));
    // The viewer keeps showing its document; the run reads the file anew.
    ASSERT_TRUE(QFile::rename(f.pdf, f.pdf + QStringLiteral(".weg")));
    ASSERT_TRUE(f.recognizeAll());
    // The start alone is compared, since the reason that follows is not fixed by this test.
    EXPECT_TRUE(
        f.lastSnack().startsWith(QStringLiteral("Automatische Raumerkennung konnte nicht abgeschlossen werden: ")))
        << f.lastSnack().toStdString();
    EXPECT_TRUE(f.rooms()->empty());
    // Put back because the second half needs runs that can really read the plan.
    ASSERT_TRUE(QFile::rename(f.pdf + QStringLiteral(".weg"), f.pdf));

    // Closed while the pages are read: nothing is asked and nothing changes.
    OnDialog review(QStringLiteral("rooms.review"), [&](QDialog* dialog) { press(dialog, "rooms.review.cancel"); });
    // Both kinds of run are started and the session is closed straight away, with no event
    // processing in between that could deliver a result.
    f.session().rooms().recognizeAllRoomStamps();
    f.session().rooms().recognizeRoomAt(QPointF(300, 250));
    f.session().closeDown();
    // Waits for the background work first; processing events earlier could miss a result that is
    // not posted yet.
    ZarnTask::waitForIdle();
    // The runs' results wait in the event queue: delivered now, they change nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(review.count, 0);
    EXPECT_TRUE(f.rooms()->empty());
    // From here on f.rooms() must not be called, as it goes through the page. The second round of
    // waiting delivers whatever is still queued after the page is gone.
    f.page.reset();
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
}

TEST(RoomRecognitionPage, TwoScalesInTheTitleBlockAreChosenInTheDialog)
{
    RecognitionPage f(fixturePlan("zwei_massstaebe.pdf"));
    ZarnSnackBar* snack = f.page->snackBar();
    // The offer to choose a scale appears some time after loading, so the test waits for its
    // action label before pressing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return snack->actionLabel() == QStringLiteral("Wählen"); }, 5000));
    QStringList options;
    OnDialog choice(QStringLiteral("pv.scale.pick"), [&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Maßstab für diesen Plan");
        // Collects every push button in the dialog, so the comparison below also fails if there is
        // one more than the two scales.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            options << button->objectName() + QLatin1Char('=') + button->text();
        press(dialog, "pv.scale.pick.50");
    });
    snack->pressAction();
    // Checked without waiting: pressAction comes back after the dialog has been answered.
    EXPECT_EQ(choice.count, 1);
    EXPECT_EQ(options, (QStringList{"pv.scale.pick.50=1:50", "pv.scale.pick.100=1:100"}));
    EXPECT_EQ(f.session().scale().activeSelectedScale(), "1:50");
    // The source tells a scale picked by the user from one found in some other way, so it has to
    // change together with the scale.
    EXPECT_EQ(f.session().scale().activeScaleSource(), "hand");
}
