/*
 * Checks the markup list panel: sorting by its captions, filtering by kind, status and search
 * text, selecting rows, changing a status and exporting. Most tests drive it through a small
 * fixture that supplies the rows from its own fields and records what the panel reports back, so
 * no session is needed. The panel pulls its data through these inputs, which means a changed field
 * shows up after a refresh. The last test connects the panel to a real session instead, where a
 * change to the document or the selection reaches it through notify.
 */
#include "planviewer/markups/markup_list_widget.h"

#include "core/data/zarn_async.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The minute serves twice, as part of the creation time and as a measurement's value, so both sort
// orders can be predicted from one number. A markup gets the status open and no value, a
// measurement a value and no status.
MarkupListEntry row(const QString& id, bool measurement, const QString& type, int minute)
{
    MarkupListEntry e;
    e.id = id;
    e.isMeasurement = measurement;
    e.type = type;
    e.createdAt = ZarnDateTime::local(2026, 3, 5, 9, minute);
    if (measurement) {
        e.value = minute;
        e.unit = QStringLiteral("m");
    } else {
        e.status = MarkupReviewStatus::open;
    }
    return e;
}

// Two markups and two measurements, created a minute apart in the order b, m1, a, m2.
struct Panel {
    // Listed out of time order, so that neither newest first nor oldest first can come out right
    // without sorting.
    QList<MarkupListEntry> entries = {row("a", false, "Text", 3), row("b", false, "Pfeil", 1),
                                      row("m1", true, "Wand", 2), row("m2", true, "Decke", 4)};
    QStringList selected;
    QList<QList<MarkupListEntry>> exported;
    QList<std::pair<QString, MarkupReviewStatus>> statusChanges;
    // The panel asks for this through its input; changing it has no effect on the table until
    // refresh() runs.
    std::optional<QString> selectedId;
    // Declared last so that it is destroyed first: its inputs refer to the fields above.
    std::unique_ptr<MarkupListPanel> panel;

    Panel()
    {
        // The callbacks capture this, so a Panel must stay at the address where it was
        // constructed.
        MarkupListPanel::Inputs inputs;
        inputs.entries = [this] { return entries; };
        inputs.selectedId = [this] { return selectedId; };
        inputs.select = [this](const MarkupListEntry& e) { selected << e.id; };
        inputs.exportRows = [this](const QList<MarkupListEntry>& rows) { exported << rows; };
        inputs.changeStatus = [this](const MarkupListEntry& e, MarkupReviewStatus s) {
            statusChanges.append({e.id, s});
        };
        panel = std::make_unique<MarkupListPanel>(std::move(inputs));
        panel->resize(900, 300);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // The ids in display order, after filtering and sorting.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const MarkupListEntry& e : panel->shownRows())
            ids << e.id;
        return ids;
    }

    // The sort arrow is part of the caption text, so reading the header also tells the sort column
    // and its direction.
    QString headerText(int column) const
    {
        return panel->table()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    // Emits the header's signal directly instead of simulating the mouse, so no column needs to be
    // scrolled into view.
    void clickHeader(int column) { emit panel->table()->horizontalHeader()->sectionClicked(column); }

    // The chip's object name ends in the kind it filters by. An unknown value gives null, which
    // callers do not check.
    QToolButton* chip(const char* value) const
    {
        return panel->findChild<QToolButton*>(QStringLiteral("pv.markupList.kind.") + QLatin1String(value));
    }
};

} // namespace

TEST(MarkupListPanelTest, OpensNewestFirstAndTheCaptionsSort)
{
    Panel p;
    EXPECT_EQ(p.shownIds(), QStringList({"m2", "a", "m1", "b"}));
    EXPECT_EQ(p.headerText(MarkupListModel::created), "ERSTELLT ↓");
    EXPECT_EQ(p.headerText(MarkupListModel::type), "TYP");
    EXPECT_EQ(p.panel->table()->rowHeight(0), MarkupListPanel::rowHeight);
    EXPECT_EQ(p.panel->countLabel()->text(), "4 von 4");
    EXPECT_TRUE(p.panel->exportButton()->isEnabled());
    EXPECT_EQ(p.panel->exportButton()->objectName(), "pv.markupList.export");

    struct Step {
        int column;
        QStringList ids;
        const char* caption;
    };
    // Each step starts from the sorting the previous one left. Clicking the current column
    // reverses it; changing to type or value starts ascending, but changing to created starts with
    // the newest. By type the order is Decke, Pfeil, Text, Wand, hence m2, b, a, m1. By value the
    // markups, which have none, come before 2 and 4.
    const Step steps[] = {
        {MarkupListModel::created, {"b", "m1", "a", "m2"}, "ERSTELLT ↑"},
        {MarkupListModel::type, {"m2", "b", "a", "m1"}, "TYP ↑"},
        {MarkupListModel::type, {"m1", "a", "b", "m2"}, "TYP ↓"},
        {MarkupListModel::created, {"m2", "a", "m1", "b"}, "ERSTELLT ↓"},
        {MarkupListModel::value, {"a", "b", "m1", "m2"}, "WERT ↑"},
    };
    for (const Step& step : steps) {
        p.clickHeader(step.column);
        EXPECT_EQ(p.shownIds(), step.ids) << step.caption;
        EXPECT_EQ(p.headerText(step.column), step.caption);
    }
    // The colour mark has no caption and sorts nothing.
    p.clickHeader(MarkupListModel::colour);
    // The sort column is still the one from the last step.
    EXPECT_EQ(p.panel->sortColumn(), MarkupListSort::value);
}

TEST(MarkupListPanelTest, FiltersThatHideEverythingSayNoMarkupsAndDisableTheExport)
{
    Panel p;
    p.chip("Messung")->click();
    EXPECT_EQ(p.shownIds(), QStringList({"m2", "m1"}));
    EXPECT_TRUE(p.chip("Messung")->isChecked());
    EXPECT_FALSE(p.chip("Alle")->isChecked());

    // The status filter applies on top of the kind chip. Measurements have no status, so none is
    // left; the second number of the count still covers the unfiltered entries.
    p.panel->setStatusFilter(MarkupReviewStatus::rejected);
    EXPECT_TRUE(p.shownIds().isEmpty());
    EXPECT_EQ(p.panel->countLabel()->text(), "0 von 4");
    EXPECT_FALSE(p.panel->exportButton()->isEnabled());
    // The stack shows either the table or the hint, so the hint takes the table's place rather
    // than sitting beside it.
    auto* body = p.panel->findChild<QStackedWidget*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->currentWidget(), p.panel->emptyLabel());
    EXPECT_EQ(p.panel->emptyLabel()->text(), "Keine Markups auf diesem Plan.");
    EXPECT_EQ(p.panel->statusButton()->text(), "Abgelehnt");

    // "Alle Status" from the button's menu.
    QMenu* menu = p.panel->statusButton()->menu();
    ASSERT_NE(menu, nullptr);
    // "Alle Status" plus one action for each of the six statuses that a row's own menu also
    // offers.
    ASSERT_EQ(menu->actions().size(), 7);
    EXPECT_EQ(menu->actions()[0]->text(), "Alle Status");
    menu->actions()[0]->trigger();
    EXPECT_EQ(p.panel->statusButton()->text(), "Status: Alle");
    // Lifting the status filter leaves the kind chip in force, so just the two measurements
    // return.
    EXPECT_EQ(p.shownIds(), QStringList({"m2", "m1"}));

    p.chip("Alle")->click();
    // "wan" finds the type "Wand" regardless of case. The chip was set back first so that the
    // search covers all four rows.
    QTest::keyClicks(p.panel->searchField(), "wan");
    EXPECT_EQ(p.shownIds(), QStringList({"m1"}));
    EXPECT_EQ(p.panel->countLabel()->text(), "1 von 4");
}

TEST(MarkupListPanelTest, RowsSelectExportAndOfferTheStatusOnMarkupsOnly)
{
    Panel p;
    QTableView* table = p.panel->table();
    QAbstractItemModel* model = table->model();

    // Measurement rows: "–" in the status cell, and a tap there is a tap on the row.
    const QModelIndex measurementStatus = model->index(0, MarkupListModel::status);
    // The panel opens with the newest first, so row 0 is the measurement m2 and row 1 the markup
    // a.
    EXPECT_EQ(model->data(measurementStatus).toString(), "–");
    EXPECT_FALSE(model->data(measurementStatus, Qt::ToolTipRole).isValid());
    emit table->clicked(measurementStatus);
    EXPECT_EQ(p.selected, QStringList({"m2"}));
    EXPECT_EQ(model->data(model->index(1, MarkupListModel::author)).toString(), "–");
    EXPECT_EQ(model->data(model->index(1, MarkupListModel::created)).toString(), "05.03.26");

    // A markup's status cell opens its menu instead.
    const QModelIndex markupStatus = model->index(1, MarkupListModel::status);
    EXPECT_EQ(model->data(markupStatus, Qt::ToolTipRole).toString(), "Status ändern");
    emit table->clicked(markupStatus);
    // Still just the earlier tap: opening the status menu must not select the row as well.
    EXPECT_EQ(p.selected, QStringList({"m2"}));
    QMenu* menu = nullptr;
    // The menu may take an event turn to appear, so it is looked up repeatedly; the lambda stores
    // the pointer and ends the wait once it is not null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = p.panel->findChild<QMenu*>("pv.markupList.statusMenu")); }));
    ASSERT_EQ(menu->actions().size(), 6);
    // The checked action is the row's present status, open; the last action, triggered next, is
    // cancelled.
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->actions()[5]->trigger();
    ASSERT_EQ(p.statusChanges.size(), 1);
    EXPECT_EQ(p.statusChanges[0].first, "a");
    EXPECT_EQ(p.statusChanges[0].second, MarkupReviewStatus::cancelled);
    menu->close();

    // The export receives the rows as shown.
    p.clickHeader(MarkupListModel::type);
    // Sorted by type the rows run m2, b, a, m1, which differs from both the input order and the
    // opening order, so an export of unsorted rows would be noticed.
    p.panel->exportButton()->click();
    ASSERT_EQ(p.exported.size(), 1);
    QStringList ids;
    for (const MarkupListEntry& e : p.exported[0])
        ids << e.id;
    EXPECT_EQ(ids, p.shownIds());

    // Only the selection changed: the rows repaint where they are.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    p.selectedId = QStringLiteral("a");
    // The entries are unchanged, so refresh() must take over the new id without a model reset,
    // which would make the view drop its current index and selection.
    p.panel->refresh();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(static_cast<MarkupListModel*>(model)->selectedId(), QStringLiteral("a"));
}

TEST(MarkupListPanelTest, TheSessionsPanelFollowsTheActivePlan)
{
    LoadedSession loaded(QStringLiteral("p-list-panel"));
    PlanViewerSession& session = *loaded.session;
    // The unique_ptr takes over the panel that following() returns. It is declared after the
    // session because the panel works on the session's controller and model.
    std::unique_ptr<MarkupListPanel> panel(MarkupListPanel::following(session.markups(), session.model()));
    EXPECT_EQ(panel->countLabel()->text(), "0 von 0");

    session.openPdfFromPath(QStringLiteral("/p/plan.pdf"), QStringLiteral("plan"));
    auto line = std::make_shared<LengthMeasurement>();
    line->id = QStringLiteral("l1");
    // Adding to the list announces nothing by itself; the panel learns of the new measurement
    // through the notify that follows.
    session.document().activeMeasurements()->push_back(line);
    session.notify(PlanChange::measurements);
    EXPECT_EQ(panel->countLabel()->text(), "1 von 1");

    arrangeSelection(session).selectedMeasurementId = QStringLiteral("l1");
    // A change of selection needs its own notification, and the id then arrives in the table's
    // model without an explicit refresh().
    session.notify(PlanChange::selection);
    EXPECT_EQ(static_cast<MarkupListModel*>(panel->table()->model())->selectedId(), QStringLiteral("l1"));
    // The panel goes before the session it follows.
    panel.reset();
}
