/*
 * Drives CoreLinksPanel against a fresh test database and reads the result back from its child
 * widgets, which are found by object name. Each database case follows the same path: rows are
 * inserted through db(), a load starts, waitLoaded() turns the event loop until it ends, and the
 * helpers fetch the visible German texts. The first two tests need no rows: one checks number
 * formatting, the other a panel without a project. The last test runs inside a whole viewer page,
 * where a measurement has to be saved before the panel can find it.
 */
#include "planviewer/controls/core_links_panel.h"

#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_properties_panel.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace ViewerPageEnv;

namespace {

const QString stamp = QStringLiteral("2025-01-01T00:00:00.000Z");

// Waits for background work to go idle before handing out the connection, so a statement made by a
// test does not run alongside a load that is still under way.
ZarnExecutor& db()
{
    ZarnAsync::waitForIdle();
    return ZarnDatabase::instance().database();
}

// Returns at once when no load is running, so the load must already have been started by the
// caller. The wait processes events, which lets a result from the background reach the panel, and
// gives false after five seconds.
bool waitLoaded(CoreLinksPanel& panel)
{
    return QTest::qWaitFor([&] { return !panel.loading(); }, 5000);
}

// A missing label gives an empty string, so a comparison with the expected text fails instead of
// dereferencing null.
QString note(const CoreLinksPanel& panel)
{
    const auto* label = panel.findChild<QLabel*>(QStringLiteral("pv.links.note"));
    return label ? label->text() : QString();
}

// The value of the row with the label, and whether it is written muted.
QString rowValue(const CoreLinksPanel& panel, const QString& label)
{
    // A missing row is reported as a text of its own, which lets a test expect the absence of a
    // row. A row that exists must contain a value label, because its text is read directly.
    const auto* row = panel.findChild<QWidget*>(QStringLiteral("pv.links.row.") + label);
    return row ? row->findChild<QLabel*>(QStringLiteral("pv.links.value"))->text() : QStringLiteral("(keine Zeile)");
}

// The labels come in the order of the widget tree, so comparing the list checks the order of the
// sections as well as their texts.
QStringList headings(const CoreLinksPanel& panel)
{
    QStringList texts;
    for (const QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("pv.inspector.heading")))
        texts << label->text();
    return texts;
}

const QString notInCore = QStringLiteral("Noch nicht im Projektkern. Nach dem nächsten automatischen Speichern "
                                         "erscheint die Verbindung hier (Aktualisieren).");

} // namespace

TEST(CoreLinksPanelTest, NumbersAreWrittenWithoutGroupingAndTwoDecimalsUnlessWhole)
{
    // The nearest double to -2.255 lies slightly closer to zero, so two decimals give -2,25 and
    // not -2,26. NaN is written with the same dash as an absent value, and 1234567 would reveal
    // any thousands separator.
    const std::vector<std::pair<std::optional<double>, QString>> cases{
        {12.0, QStringLiteral("12")},           {12.5, QStringLiteral("12,50")},    {1234.5, QStringLiteral("1234,50")},
        {std::nullopt, QStringLiteral("–")},    {0.0, QStringLiteral("0")},         {-2.255, QStringLiteral("-2,25")},
        {1234567.0, QStringLiteral("1234567")}, {std::nan(""), QStringLiteral("–")}};
    // In the failure message -1 stands for the absent value, which has no number to print.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CoreLinksPanel::format(value), text) << (value ? *value : -1);
}

TEST(CoreLinksPanelTest, WithoutAProjectTheLinksAreEmptyAtOnceWithoutAQuery)
{
    ZarnTestDatabase::fresh();
    CoreLinksPanel panel(QString(), QStringLiteral("m1"), false);
    QSignalSpy loads(&panel, &CoreLinksPanel::loadFinished);
    EXPECT_FALSE(panel.loading());
    // The links exist even though nothing was queried; they are merely not in the core. This is an
    // ASSERT because the next line dereferences them.
    ASSERT_TRUE(panel.links());
    EXPECT_FALSE(panel.links()->inCore());
    EXPECT_EQ(note(panel), notInCore);
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("pv.links.title"))->text(), QStringLiteral("VERBINDUNGEN"));
    EXPECT_EQ(panel.refreshButton()->toolTip(), QStringLiteral("Verbindungen aktualisieren"));
    EXPECT_EQ(panel.refreshButton()->objectName(), QStringLiteral("pv.links.refresh"));
    // Background work has to finish first, and then its queued results have to be delivered.
    // Without both steps a load started by mistake could still be on its way when the count is
    // read.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.count(), 0);
}

TEST(CoreLinksPanelTest, ARoomShowsItsQuantitiesAndIssuesAndAFailedQueryShowsTheFailure)
{
    ZarnTestDatabase::fresh();
    ZarnTestDatabase::insertProject(QStringLiteral("p1"));
    // The room has no plan, which is why the plan row later reads "Plan nicht zugeordnet".
    db().insert(QStringLiteral("plan_rooms"), {{"id", "pr1"},
                                               {"project_id", "p1"},
                                               {"number", "0.12"},
                                               {"name", "Küche"},
                                               {"created_at", stamp},
                                               {"updated_at", stamp}});
    // plan_room_id ties the quantity to the room above. Position 12 is named here but no such
    // position is inserted, so the panel shows the number together with the hint that it was not
    // found.
    db().insert(QStringLiteral("quantity_items"), {{"id", "q1"},
                                                   {"project_id", "p1"},
                                                   {"plan_room_id", "pr1"},
                                                   {"source_type", "room"},
                                                   {"source_id", "pr1|floorArea"},
                                                   {"name", "Bodenfläche"},
                                                   {"value", 12.5},
                                                   {"unit", "m²"},
                                                   {"lv_position_no", "12"},
                                                   {"created_at", stamp},
                                                   {"updated_at", stamp}});
    // Construction alone starts the first load; no click on the refresh button is needed.
    CoreLinksPanel panel(QStringLiteral("p1"), QStringLiteral("pr1"), true);
    ASSERT_TRUE(waitLoaded(panel));
    ASSERT_TRUE(panel.links() && panel.links()->inCore());
    EXPECT_EQ(rowValue(panel, QStringLiteral("Plan")), QStringLiteral("Plan nicht zugeordnet"));
    EXPECT_EQ(rowValue(panel, QStringLiteral("Raum")), QStringLiteral("(keine Zeile)"));
    EXPECT_EQ(rowValue(panel, QStringLiteral("Raumbuch")), QStringLiteral("nicht verknüpft"));
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("pv.links.chip")), nullptr);
    EXPECT_EQ(headings(panel),
              (QStringList{QStringLiteral("MENGEN IM RAUM · 1"), QStringLiteral("MÄNGEL & AUFGABEN · 0 offen")}));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("pv.links.quantity.value"))->text(), QStringLiteral("12,50 m²"));
    const auto* position = panel.findChild<QLabel*>(QStringLiteral("pv.links.quantity.position"));
    EXPECT_EQ(position->text(), QStringLiteral("Pos. 12 · (nicht in AVA gefunden)"));
    // QColor::name() gives lower case "#135e9f", and the style sheet is searched for exactly that
    // text. A position that was not found must not carry this colour.
    EXPECT_FALSE(position->styleSheet().contains(QColor(0x13, 0x5E, 0x9F).name()));
    EXPECT_EQ(note(panel), QStringLiteral("Keine Mängel oder Aufgaben in diesem Raum."));

    // The query fails: the failure replaces the content and the next load starts without it.
    db().execute(QStringLiteral("ALTER TABLE plan_rooms RENAME TO plan_rooms_gone"));
    // The click sets the loading state and disables the button before it returns, so both are
    // checked before the event loop runs again.
    panel.refreshButton()->click();
    EXPECT_TRUE(panel.loading());
    EXPECT_FALSE(panel.refreshButton()->isEnabled());
    ASSERT_TRUE(waitLoaded(panel));
    ASSERT_TRUE(panel.error());
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("pv.links.error"))->text(),
              QStringLiteral("Verbindungen konnten nicht geladen werden."));
    EXPECT_TRUE(panel.links()->inCore()) << "the links of the last load stay";
    db().execute(QStringLiteral("ALTER TABLE plan_rooms_gone RENAME TO plan_rooms"));
    // The error is cleared when the new load starts, not when it succeeds, hence the check before
    // the wait.
    panel.refreshButton()->click();
    EXPECT_FALSE(panel.error());
    ASSERT_TRUE(waitLoaded(panel));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("pv.links.error")), nullptr);
}

TEST(CoreLinksPanelTest, AMeasurementLinksAfterASaveAndLoadsAgainOnlyForAnotherOne)
{
    Env env;
    const QString pdf = twoPagePlan();
    db().insert(QStringLiteral("plans"), {{"id", "plan-a"},
                                          {"project_id", project},
                                          {"number", "A-101"},
                                          {"title", "Grundriss EG"},
                                          {"created_at", stamp},
                                          {"updated_at", stamp}});
    // local_path is the same path that the measurements below carry as planPath. The plan and the
    // chip "Rev A" are expected once a measurement is saved.
    db().insert(QStringLiteral("plan_revisions"), {{"id", "rev-a"},
                                                   {"plan_id", "plan-a"},
                                                   {"revision", "A"},
                                                   {"is_current", 1},
                                                   {"local_path", pdf},
                                                   {"created_at", stamp}});
    auto page = loadedPage(pdf, QSize(1700, 1000));
    PlanViewerSession& session = page->session();
    for (const char* id : {"m1", "m2"}) {
        session.document().activeMeasurements()->push_back(lengthAt(QString::fromLatin1(id), QPointF(60, 60)));
        session.document().activeMeasurements()->back()->planPath = pdf;
    }
    // Writing the selected id only changes the state; the notify that follows makes the properties
    // panel react to it.
    arrangeSelection(session).selectedMeasurementId = QStringLiteral("m1");
    session.notify(PlanChange::selection);
    auto* properties = page->findChild<PlanPropertiesPanel*>();
    // The guarded pointer turns null if the panel is destroyed, so the later ASSERT_TRUE(panel)
    // checks can tell a kept panel from a rebuilt one.
    const QPointer<CoreLinksPanel> panel =
        properties->content()->findChild<CoreLinksPanel*>(QStringLiteral("pv.links"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitLoaded(*panel));
    EXPECT_EQ(note(*panel), notInCore);

    bool saved = false;
    session.scheduleSave();
    // The save ends asynchronously and reports through the callback. Refreshing before that could
    // still miss the measurement.
    session.flushSave([&saved] { saved = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, 5000));
    // The spy is created after the first load, so the refresh below counts as load 1.
    QSignalSpy loads(panel.data(), &CoreLinksPanel::loadFinished);
    panel->refreshButton()->click();
    ASSERT_TRUE(waitLoaded(*panel));
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(rowValue(*panel, QStringLiteral("Plan")), QStringLiteral("A-101 · Grundriss EG"));
    auto* chip = panel->findChild<QLabel*>(QStringLiteral("pv.links.chip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("Rev A"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isVisible(); }, 2000));
    // Samples the chip's background near its left edge at half height. The mask drops the alpha
    // byte, leaving only the RGB value to compare.
    EXPECT_EQ(chip->grab().toImage().pixelColor(3, chip->height() / 2).rgb() & 0xFFFFFF, 0xE9F5EDu);
    EXPECT_EQ(rowValue(*panel, QStringLiteral("Raum")), QStringLiteral("liegt in keinem erfassten Raum"));
    EXPECT_EQ(headings(*panel), QStringList{QStringLiteral("MENGE → LV")});
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("pv.links.quantity.position"))->text(),
              QStringLiteral("keine LV-Position"));

    // The same measurement again, and a rebuilt card for it, keep the loaded links.
    arrangeSelection(session).selectedMeasurementId = QStringLiteral("m1");
    session.notify(PlanChange::selection);
    session.quantities().editMeasurement(QStringLiteral("m1"), [](PlanMeasurement& m) { m.colorValue = 0xFF000000; });
    // Deferred deletions are delivered explicitly, since processEvents() alone does not carry them
    // out here. Otherwise a panel already marked for deletion would still look alive through the
    // guarded pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel);
    EXPECT_EQ(properties->content()->findChild<CoreLinksPanel*>(), panel.data());
    EXPECT_TRUE(panel->isVisible());
    // The count was read after background work and events were drained, so a needless reload would
    // have raised it to 2.
    EXPECT_EQ(loads.count(), 1);

    arrangeSelection(session).selectedMeasurementId = QStringLiteral("m2");
    session.notify(PlanChange::selection);
    // Another measurement reuses the same panel object and gives it a new id, which starts load 2.
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->itemId(), QStringLiteral("m2"));
    ASSERT_TRUE(waitLoaded(*panel));
    EXPECT_EQ(loads.count(), 2);
}
