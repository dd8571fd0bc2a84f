/*
 * Drives the quantity panel over a loaded session that has no plan view. Measurements and rooms
 * are put straight into the document's lists for one plan, and a session refresh or a call on the
 * quantities controller then brings the panel up to date. The tests find widgets by object name,
 * act on them with synthetic mouse and key input, and read the result from label texts, the table
 * model and the session's selection. Selection changes made through widgets are mostly awaited
 * with qWaitFor, since they need not arrive within the click itself.
 */
#include "planviewer/page/quantity_panel_widget.h"

#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString quantityProject = QStringLiteral("p-quantity-panel");
const QString quantityPlan = QStringLiteral("/p/plan.pdf");

// A loaded session without a plan view and the panel over it, shown on its own.
struct QuantityPanelEnv {
    // Declaration order matters here: session is a reference into loaded, and panel is built over
    // that session. Members are destroyed in reverse order, so the panel goes before the session
    // it was built on.
    LoadedSession loaded{quantityProject};
    std::unique_ptr<PlanViewerSession>& session = loaded.session;
    std::unique_ptr<QuantityPanelWidget> panel;

    QuantityPanelEnv()
    {
        panel = std::make_unique<QuantityPanelWidget>(*session);
        panel->resize(1200, 600);
        panel->show();
    }

    // A missing name is recorded as a failure but does not end the test, because gtest's fatal
    // assertions work only in functions returning void. The caller then receives null.
    template <class T> T* find(const QString& name) const
    {
        T* widget = panel->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // The visible labels of the name, once widgets added since the last redraw are shown.
    QStringList texts(const QString& name) const
    {
        QCoreApplication::processEvents();
        QStringList out;
        // isVisibleTo asks whether the label would show if the panel did, so a label inside a
        // hidden section is left out even when it was never hidden itself.
        for (const QLabel* label : panel->findChildren<QLabel*>(name))
            if (label->isVisibleTo(panel.get()))
                out << label->text();
        return out;
    }
    // T picks the kind of measurement. The returned pointer shares the object already in the list,
    // so a test can set its length or area afterwards and then refresh the session. The minute
    // keeps the creation times apart.
    template <class T> std::shared_ptr<T> add(const QString& id, const QString& name, int minute)
    {
        auto m = std::make_shared<T>();
        m->id = id;
        m->planPath = quantityPlan;
        m->quantityName = name;
        m->createdAt = ZarnDateTime::local(2026, 1, 2, 8, minute);
        // The lookup creates an empty entry on first use and list refers to that entry, so the
        // assignment below stores the new list in the document.
        MeasurementList& list = arrangeDocument(*session).measurementsByPlan[quantityPlan];
        if (!list)
            list = makePlanList<PlanMeasurementPtr>();
        list->push_back(m);
        return m;
    }
    // Area and perimeter are fixed at 20 and 18 and are not derived from the boundary. No height
    // is set, which limits the room to the quantities that follow from these two numbers.
    void addRoom(const QString& id, const QString& number, const QString& name)
    {
        ZarnRoom room;
        room.id = id;
        room.planPath = quantityPlan;
        room.number = number;
        room.name = name;
        room.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)};
        room.areaSquareMeters = 20;
        room.perimeterMeters = 18;
        RoomList& list = arrangeDocument(*session).roomsByPlan[quantityPlan];
        if (!list)
            list = makePlanList<ZarnRoom>();
        list->push_back(room);
    }
    // Only the global y changes between calls while the local position stays the same, so a drag
    // is driven by screen coordinates alone; the handle itself moves as the body is resized. A
    // release reports no held buttons, as Qt does for the last button let go.
    void mouse(QWidget* target, QEvent::Type type, double globalY)
    {
        const QPointF local(20, 3);
        const QPointF global(target->mapToGlobal(QPoint(20, 0)).x(), globalY);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

} // namespace

TEST(QuantityPanelWidget, HeightFollowsTheHandleWithinItsLimits)
{
    QuantityPanelEnv env;
    auto* body = env.find<QWidget>(QStringLiteral("pv.quantity.panel"));
    auto* handle = env.find<QWidget>(QStringLiteral("pv.quantity.resize"));
    EXPECT_EQ(handle->height(), QuantityPanelWidget::handleHeight);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeVerCursor);
    // A stored 235 is drawn 320 and kept until dragged.
    EXPECT_EQ(body->height(), 320);
    EXPECT_EQ(env.session->document().data().bottomPanelHeight, 235);

    // The height is written past the panel, so it shows only once refresh makes the panel read the
    // document again. 400 lies inside the limits and is drawn unchanged.
    arrangeDocument(*env.session).bottomPanelHeight = 400;
    env.session->refresh();
    EXPECT_EQ(body->height(), 400);
    // The drag starts at y 500 with a height of 400, and moving up enlarges the body. At y 400 it
    // is 400 + 100 = 500; at y 300 it would be 600 and stops at 520; at y 1500 it would be
    // negative and stops at 320.
    env.mouse(handle, QEvent::MouseButtonPress, 500);
    env.mouse(handle, QEvent::MouseMove, 400);
    EXPECT_EQ(body->height(), 500);
    env.mouse(handle, QEvent::MouseMove, 300);
    EXPECT_EQ(body->height(), 520);
    env.mouse(handle, QEvent::MouseMove, 1500);
    EXPECT_EQ(body->height(), 320);
    // Moving changes only the drawn height. The document gets the value and a save becomes pending
    // on release, so one drag leads to one stored height.
    EXPECT_FALSE(env.session->savePending());
    env.mouse(handle, QEvent::MouseButtonRelease, 1500);
    EXPECT_TRUE(env.session->savePending());
    EXPECT_EQ(env.session->document().data().bottomPanelHeight, 320);
}

TEST(QuantityPanelWidget, TableSumsSelectionAndFilters)
{
    QuantityPanelEnv env;
    auto length = env.add<LengthMeasurement>(QStringLiteral("l"), QStringLiteral("Menge"), 1);
    length->lengthMeters = 2.5;
    auto area = env.add<AreaMeasurement>(QStringLiteral("a"), QStringLiteral("Menge"), 2);
    area->areaSquareMeters = 10;
    env.add<CountMeasurement>(QStringLiteral("c"), QStringLiteral("Stützen"), 3);
    env.session->refresh();

    auto* table = env.find<QTableView>(QStringLiteral("pv.quantity.table"));
    QAbstractItemModel* model = table->model();
    ASSERT_EQ(model->rowCount(), 3);
    // None of the three measurements has a creator set, and the table shows a dash in place of an
    // empty cell.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model->index(row, QuantityTableModel::creator).data().toString(), QStringLiteral("—"));
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.counts")), QStringList{"3 Messungen · 0 Raummengen"});
    // One chip per name, the unit of the one listed last.
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.chip")), (QStringList{"Menge: 12,50 m²", "Stützen: 1,00 Stk."}));

    // Ticking a row's box selects it: the badge and "LV zuordnen" follow.
    auto* assign = env.find<QPushButton>(QStringLiteral("pv.quantity.assign"));
    EXPECT_FALSE(assign->isEnabled());
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the table.
    const QRect box = table->visualRect(model->index(0, QuantityTableModel::select));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.session->selection().selectedQuantityIds.isEmpty(); }, 2000));
    EXPECT_TRUE(assign->isEnabled());
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.badge")), QStringList{"1 ausgewählt"});

    // Switching the section empties the selections.
    env.find<QToolButton>(QStringLiteral("pv.quantity.section.rooms"))->click();
    EXPECT_FALSE(assign->isEnabled());
    // texts() returns visible labels only, so an empty list means that no badge is shown, not that
    // its text is empty.
    EXPECT_TRUE(env.texts(QStringLiteral("pv.quantity.badge")).isEmpty());
    env.find<QToolButton>(QStringLiteral("pv.quantity.section.measurements"))->click();

    // A search that finds nothing, then "Filter zurücksetzen".
    auto* search = env.find<QLineEdit>(QStringLiteral("pv.quantity.search"));
    // Key events go through the line edit as typing does, instead of the text being set from code.
    QTest::keyClicks(search, QStringLiteral("xyz"));
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.empty")),
              QStringList{"Keine Mengen entsprechen den aktuellen Filtern."});
    // The reset has to empty the search field as well as the filter; otherwise the field would
    // still show a text that no longer applies.
    env.find<QPushButton>(QStringLiteral("pv.quantity.filter.reset"))->click();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(model->rowCount(), 3);
}

TEST(QuantityPanelWidget, RoomCardsAreNotFilteredAndSelectTheirKeys)
{
    QuantityPanelEnv env;
    // The number is a single blank and the name is empty. Neither counts as a label, so the card
    // falls back to the plain word for a room.
    env.addRoom(QStringLiteral("r1"), QStringLiteral(" "), QString());
    env.add<LengthMeasurement>(QStringLiteral("l"), QStringLiteral("Wand"), 1);
    env.session->quantities().setQuantitySection(QStringLiteral("rooms"));

    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.roomCard.label")), QStringList{"Raum"});
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.roomCard.count")), QStringList{"5 Mengen"});
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.rooms.caption")),
              QStringList{"RAUMMENGEN · 5 Mengen aus 1 Räumen · Raum aufklappen für Details"});

    // The type filter changes the measured quantities' counts only.
    auto* kind = env.find<QComboBox>(QStringLiteral("pv.quantity.filter.kind"));
    ASSERT_TRUE(env.find<QWidget>(QStringLiteral("pv.quantity.filters"))->isVisible());
    kind->setCurrentIndex(kind->findData(QStringLiteral("count")));
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the test emits it itself.
    emit kind->activated(kind->currentIndex());
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.session->state().quantityFilter.kind == QLatin1String("count"); }));
    // The only measurement is a length, so the filter for counts leaves none, while the room's
    // five quantities stay.
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.counts")), QStringList{"0 Messungen · 5 Raummengen"});
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.roomCard.label")), QStringList{"Raum"});

    // Two of five keys chosen (no height: no wall area, no volume): "2 gewählt", an empty header box;
    // ticking it selects all.
    env.session->quantities().setRoomQuantitiesSelected(
        {QStringLiteral("r1|floorArea"), QStringLiteral("r1|perimeter")}, true);
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.roomCard.chosen")), QStringList{"2 gewählt"});
    auto* box = env.find<QCheckBox>(QStringLiteral("pv.quantity.roomCard.select"));
    // A partial choice is drawn as unticked, so the next click ticks the box and adds the three
    // remaining keys instead of clearing the two.
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.session->selection().selectedRoomQuantityKeys.size() == 5; }, 2000));
    // The box is looked up again so that this step does not depend on the card's widgets surviving
    // the selection change.
    env.find<QCheckBox>(QStringLiteral("pv.quantity.roomCard.select"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.session->selection().selectedRoomQuantityKeys.isEmpty(); }, 2000));

    // Tapping the header expands the card with one line per key.
    QTest::mouseClick(env.find<QWidget>(QStringLiteral("pv.quantity.roomCard.header")), Qt::LeftButton, {},
                      QPoint(200, 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.session->selection().selectedRoomId == QLatin1String("r1"); }, 2000));
    // Two of the five keys carry the area of 20 and three carry the perimeter of 18, in the fixed
    // order of the lines.
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.roomLine.value")),
              (QStringList{"20,00 m²", "20,00 m²", "18,00 m", "18,00 m", "18,00 m"}));
    EXPECT_EQ(env.texts(QStringLiteral("pv.quantity.roomLine.lv")), (QStringList{"—", "—", "—", "—", "—"}));
}
