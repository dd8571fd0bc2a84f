// The room-to-LV dialog and the finish dialog as the user works them.
#include "core/ui/zarn_dialog_fit.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/room_finish_dialog.h"
#include "planviewer/rooms/room_lv_dialog.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Builds the two dialogs on hand-made rooms and LV positions, shows them, and drives them through
// their list views and buttons. The room-to-LV dialog is tested without a session: it takes
// prepared content and a selection and hands its result back through a shared optional. The finish
// dialog works on a live session, so its effects are read from the state document and from the
// messages the recording host collects. Rows and click targets are found by string keys such as
// "floor|parkett", built from a surface and the finish text in lower case.
const QString lvDialogPlan = QStringLiteral("/p/EG.pdf");

// The figures fit a square of 5 m a side, 25 m² and 20 m around, but are set by hand and not
// derived from the boundary. Passing std::nullopt as height gives a room whose wall area and
// volume cannot be worked out. The id doubles as the room number, so it shows up in headings.
ZarnRoom room(const QString& id, std::optional<double> height = 2.5)
{
    ZarnRoom r;
    r.id = id;
    r.planPath = lvDialogPlan;
    r.number = id;
    r.name = QStringLiteral("Büro");
    r.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
    r.areaSquareMeters = 25;
    r.perimeterMeters = 20;
    r.heightMeters = height;
    r.floorFinish = QStringLiteral("Parkett");
    r.wallFinish = QStringLiteral("Anstrich");
    return r;
}

// The units decide where a position is offered: "01" and "03" in m² suit areas, "02" in m suits
// lengths such as perimeter and skirting. The short texts contain the finishes of room(), which is
// what the suggestions in the finish dialog rest on.
std::vector<LvPosition> positions()
{
    return {LvPosition(QStringLiteral("p"), QStringLiteral("01"), QStringLiteral("Parkett"), QStringLiteral("Boden"),
                       QStringLiteral("m²")),
            LvPosition(QStringLiteral("s"), QStringLiteral("02"), QStringLiteral("Sockelleiste Parkett"), QString(),
                       QStringLiteral("m")),
            LvPosition(QStringLiteral("w"), QStringLiteral("03"), QStringLiteral("Wandanstrich"), QString(),
                       QStringLiteral("m²"))};
}

// Pixels of the colour inside the rectangle of the widget's image.
int pixelsOf(const QImage& image, const QRect& rect, QRgb colour)
{
    // A pixel counts when its red, green and blue each differ by less than 24, so smoothed text
    // edges still match. For a red of 211 that accepts 188 to 234.
    int count = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence <=.
    // Parts of the rectangle outside the image are skipped before pixel() is called.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) && qAbs(qRed(image.pixel(x, y)) - qRed(colour)) < 24 &&
                qAbs(qGreen(image.pixel(x, y)) - qGreen(colour)) < 24 &&
                qAbs(qBlue(image.pixel(x, y)) - qBlue(colour)) < 24)
                ++count;
    return count;
}

// The session keeps a pointer to the host, so the host is declared first: members are destroyed in
// reverse order and the host outlives the session. Both rooms share one plan and one set of
// finishes, so every finish group spans two rooms.
struct FinishEnv {
    RecordingHost host;
    PlanViewerSession session{PlanViewerParams{}};
    FinishEnv()
    {
        session.setHost(&host);
        arrangeDocument(session).roomsByPlan.insert(
            lvDialogPlan, makePlanList<ZarnRoom>({room(QStringLiteral("1.01")), room(QStringLiteral("1.02"))}));
    }
    PlanStateDocument& doc() { return arrangeDocument(session); }
};

} // namespace

TEST(RoomLvDialog, CardsTicksSaveAndEscape)
{
    PlanStateDocument doc;
    doc.lvPositions = positions();
    // Without a height the floor area and the perimeter remain usable, while the figures that need
    // a height do not.
    const ZarnRoom flat = room(QStringLiteral("1.03"), std::nullopt);
    const RoomLvDialogContent content = RoomLvLinks::dialogContent(doc, flat);

    // The result lives in a shared pointer because the dialog deletes itself on closing. An empty
    // optional afterwards means that nothing was saved.
    auto saved = std::make_shared<std::optional<RoomLvSelection>>();
    // QPointer turns null once the dialog is destroyed, which lets the test observe the deletion.
    QPointer<QDialog> dialog = RoomLvDialog::make(nullptr, content, RoomLvLinks::selectionOf(doc, flat), saved);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->size(), QSize(std::min(820, ZarnDialogFit::available(dialog).width()), 610));
    EXPECT_EQ(dialog->windowTitle(), "Raum mit mehreren LV-Positionen verknüpfen");
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("roomLv.heading"))->text(), "1.03 · Büro");
    auto* view = dialog->findChild<RoomLvView*>();
    ASSERT_TRUE(view);

    // Without height the wall and volume cards read "nicht verfügbar" in red and cannot be ticked.
    const RoomLvRow* wall = view->listModel()->find(QStringLiteral("roomLv.card.netWallArea"));
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->detail, "nicht verfügbar");
    const QImage image = view->viewport()->grab().toImage();
    // The grabbed image counts device pixels while hitRect() counts logical ones. At a ratio of 2
    // a header at (10, 20) sized 300 × 40 lies at (20, 40) sized 600 × 80 in the image.
    const qreal ratio = image.devicePixelRatio();
    const QRect wallHead = *view->hitRect(QStringLiteral("roomLv.card.netWallArea"));
    EXPECT_GT(pixelsOf(image, QRect(wallHead.topLeft() * ratio, wallHead.size() * ratio), 0xFFD32F2F), 10);
    EXPECT_FALSE(view->press(QStringLiteral("roomLv.check.netWallArea|w")));
    EXPECT_TRUE(view->listModel()->find(QStringLiteral("roomLv.none.perimeter")) == nullptr)
        << "the skirting position counts for the perimeter";
    // The positions are measured in m² and m, so none fits a volume and the card shows its empty
    // row.
    EXPECT_TRUE(view->listModel()->find(QStringLiteral("roomLv.none.volume")));

    // A click ticks, a second one unticks; the order of ticking is kept.
    const auto click = [&](const QString& key) {
        // The assertion below leaves just this lambda when the row has no rectangle; the test
        // itself goes on.
        const std::optional<QRect> rect = view->hitRect(key);
        ASSERT_TRUE(rect) << key.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect->center());
    };
    // The four clicks take the selection from [w] to [w, p], then [p], then [p, w]. Unticking and
    // ticking again moves w to the end, which the saved order below confirms.
    click(QStringLiteral("roomLv.check.floorArea|w"));
    click(QStringLiteral("roomLv.check.floorArea|p"));
    click(QStringLiteral("roomLv.check.floorArea|w"));
    click(QStringLiteral("roomLv.check.floorArea|w"));
    EXPECT_TRUE(view->listModel()->find(QStringLiteral("roomLv.check.floorArea|w"))->checked);
    dialog->findChild<QPushButton*>(QStringLiteral("roomLv.save"))->click();
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ((*saved)->at(0), std::pair(QStringLiteral("floorArea"), QStringList{"p", "w"}));
    // Deletion is deferred to the event loop, so the test has to let events run before the pointer
    // can become null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 10000));
    EXPECT_FALSE(dialog) << "it deletes itself";

    // Esc closes without a change.
    auto escaped = std::make_shared<std::optional<RoomLvSelection>>();
    dialog = RoomLvDialog::make(nullptr, content, RoomLvLinks::selectionOf(doc, flat), escaped);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The tick gives Escape something to discard; with an untouched dialog the empty result would
    // prove less.
    dialog->findChild<RoomLvView*>()->press(QStringLiteral("roomLv.check.floorArea|p"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 10000));
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(escaped->has_value());
}

TEST(RoomFinishDialog, ApplyAllThenLosenTellsAndShowsWhatTheGroupsBecame)
{
    FinishEnv env;
    env.doc().lvPositions = positions();
    QPointer<QDialog> dialog = RoomFinishDialog::make(nullptr, env.session.rooms(), env.session.model());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->size(), QSize(std::min(1020, ZarnDialogFit::available(dialog).width()), 620));
    EXPECT_EQ(dialog->windowTitle(), "Aufmaß nach Ausbau → LV");
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("finish.intro"))->text().startsWith("2 umfahrene Räume"));
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("finish.noLv")));
    auto* view = dialog->findChild<RoomFinishView*>();
    auto* applyAll = dialog->findChild<QPushButton*>(QStringLiteral("finish.applyAll"));
    ASSERT_TRUE(view && applyAll);

    const QString floor = QStringLiteral("floor|parkett");
    for (const char* part : {"finish.row.", "finish.total.", "finish.choice.", "finish.apply."})
        EXPECT_TRUE(view->hitRect(QString::fromLatin1(part) + floor)) << part;
    // Returns a copy of the row, so a later call is needed to see a change. The key must exist,
    // because the result of find() is used unchecked.
    const auto rowOf = [&](const QString& key) {
        return view->listModel()->find(QStringLiteral("finish.row.") + key)->row;
    };
    // Two rooms of 25 m² each add up to 50.
    EXPECT_EQ(rowOf(floor).total, "50,00 m²");
    EXPECT_EQ(rowOf(floor).rooms, "2 Räume");
    EXPECT_EQ(rowOf(floor).status, "Vorschlag (parkett)");
    EXPECT_TRUE(view->listModel()->find(QStringLiteral("finish.section.floor")));
    EXPECT_EQ(view->listModel()->find(QStringLiteral("finish.section.skirting"))->title, "SOCKEL · m");

    // Three groups are pending: floor and skirting with Parkett, and wall with Anstrich.
    EXPECT_EQ(applyAll->text(), "Alle übernehmen (3)");
    ASSERT_TRUE(applyAll->isEnabled());
    applyAll->click();
    // Three groups times two rooms gives six assignments, each with one quantity.
    EXPECT_EQ(env.host.snacks.last(),
              "Aufmaß nach Ausbau: 3 Gruppen · 6 Raum-Zuordnungen neu · 6 Mengen ins LV übernommen.");
    EXPECT_EQ(applyAll->text(), "Alle übernehmen (0)");
    EXPECT_FALSE(applyAll->isEnabled());
    for (const char* key : {"floor|parkett", "skirting|parkett", "wall|anstrich"}) {
        EXPECT_EQ(rowOf(QString::fromLatin1(key)).status, "zugeordnet ✓") << key;
        EXPECT_FALSE(rowOf(QString::fromLatin1(key)).applyEnabled) << key;
    }
    for (const RoomLvAssignment& a : env.doc().roomLvAssignments)
        EXPECT_TRUE(a.id.startsWith(QLatin1String("rlv_finish_"))) << a.id.toStdString();
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";

    // "— keine —" in the floor's drop-down makes its button "Lösen"; pressing it releases the floor.
    ASSERT_TRUE(view->press(QStringLiteral("finish.choice.") + floor));
    // The menu is open without blocking, so the test can fetch it and work on it in the next
    // lines.
    QMenu* menu = RoomFinishDialog::openMenu(dialog);
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    // Position "02" is missing because its unit is m and the floor is measured in m².
    EXPECT_EQ(entries, (QStringList{"— keine —", "01 · Parkett · m²", "03 · Wandanstrich · m²"}));
    // Triggering the action directly does not close the popup, so the menu is closed separately.
    menu->findChild<QAction*>(QStringLiteral("finish.option.none"))->trigger();
    menu->close();
    EXPECT_EQ(rowOf(floor).applyText, "Lösen");
    // Taken before the release to show that the count of quantity states stays the same when
    // assignments go.
    const size_t states = env.doc().quantitySourceLinks.size();
    const QRect button = *view->hitRect(QStringLiteral("finish.apply.") + floor);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(env.host.snacks.last(),
              "Aufmaß nach Ausbau: 1 Gruppe · 0 Raum-Zuordnungen neu · 0 Mengen ins LV übernommen.");
    EXPECT_EQ(env.doc().quantitySourceLinks.size(), states);
    for (const RoomLvAssignment& a : env.doc().roomLvAssignments)
        EXPECT_NE(a.metric, "floorArea");
    EXPECT_EQ(rowOf(floor).applyText, "Übernehmen");
    EXPECT_FALSE(rowOf(floor).applyEnabled);
    // The dialog has no parent and is still open. It is deleted here, before env and the session
    // it works on are destroyed.
    delete dialog.data();
}

TEST(RoomFinishDialog, WithoutLvTheQuantitiesShowAndNothingCanBeApplied)
{
    FinishEnv env;
    QPointer<QDialog> dialog = RoomFinishDialog::make(nullptr, env.session.rooms(), env.session.model());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* warning = dialog->findChild<QLabel*>(QStringLiteral("finish.noLv"));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text(), "Dieses Projekt hat noch kein LV – die Mengen je Ausbau stehen trotzdem hier.");
    auto* view = dialog->findChild<RoomFinishView*>();
    // The rows also hold section headings, which have no group to apply, so they are skipped by
    // kind.
    for (const RoomFinishLine& line : view->listModel()->rows())
        if (line.kind == RoomFinishLine::Kind::group) {
            EXPECT_EQ(line.row.status, "kein passendes LV");
            EXPECT_FALSE(view->press(QStringLiteral("finish.apply.") + line.row.key));
        }
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("finish.applyAll"))->isEnabled());
    EXPECT_TRUE(env.host.snacks.isEmpty());
    delete dialog.data();
}
