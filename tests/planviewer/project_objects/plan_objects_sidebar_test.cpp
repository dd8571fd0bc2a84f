// The "Vorgänge" tab on the page: its summary, search, filters, painted cards and their taps.
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/project_objects/plan_objects_sidebar.h"

#include "planviewer/page/plan_properties_panel.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace ViewerPageEnv;

namespace {

// A plan the session does not have open, for objects that belong to some other plan.
const QString elsewhere = QStringLiteral("/plans/nicht-offen.pdf");

// The members depend on each other in this order: the environment before the page, the session
// from the page, and the path from the session's active plan. The page therefore has to come with
// a plan, or there would be no path to take.
struct ObjectsTab {
    Env env;
    std::unique_ptr<PlanViewerPage> page = loadedPage(twoPagePlan(), QSize(1400, 900));
    PlanViewerSession& session = page->session();
    QString plan = *session.document().activePlanPath();

    ObjectsTab()
    {
        // Index 4 is the tab under test. The events are processed so that it is in place before a
        // test looks for its widgets.
        session.navigation().setLeftSidebarTab(4);
        QCoreApplication::processEvents();
    }
    // Searched for on each call, because leaving the tab destroys the widget and coming back makes
    // a new one.
    PlanObjectsSidebar* tab() const { return page->findChild<PlanObjectsSidebar*>(QStringLiteral("pv.objects")); }
    template <class W> W* named(const char* name) const
    {
        W* found = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString label(const char* name) const { return named<QLabel>(name)->text(); }
    // Keeps the order of the rows, so one comparison covers both the filtering and the sorting.
    QStringList shown() const
    {
        QStringList ids;
        for (const PlanObjectRow& row : tab()->list()->objectModel()->rows())
            ids << row.displayId;
        return ids;
    }

    // Writes into the document without telling the page, so the caller has to refresh the session
    // before the list can show the object. An empty plan path stands for the active plan.
    void add(const QString& id, ProjectObjectType type, int number, ProjectObjectStatus status,
             std::optional<QDate> due, const QString& onPlan = {})
    {
        PlanProjectObject o;
        o.id = id;
        o.type = type;
        o.projectNumber = number;
        o.status = status;
        o.planPath = onPlan.isEmpty() ? plan : onPlan;
        o.createdAt = ZarnClock::nowLocal();
        o.title = QStringLiteral("Vorgang ") + id;
        if (due)
            o.dueDate = ZarnDateTime::local(due->year(), due->month(), due->day());
        // A reference into the map: for a plan without objects the lookup inserts an empty
        // pointer, and the list made below is thereby stored in the document.
        ProjectObjectList& list = arrangeDocument(session).projectObjectsByPlan[o.planPath];
        if (!list)
            list = makePlanList<PlanProjectObject>();
        list->push_back(o);
    }
    // Three defects (one overdue, one due today), two tasks (one done), no RFI.
    void addFive()
    {
        const QDate today = ZarnClock::today();
        // The type gives the letter and the number is padded to four digits, so defect 7 is listed
        // as "M-0007", while tasks get "A" and questions "RFI".
        add("d1", ProjectObjectType::defect, 7, ProjectObjectStatus::open, std::nullopt);
        add("d2", ProjectObjectType::defect, 8, ProjectObjectStatus::open, today);
        add("d3", ProjectObjectType::defect, 9, ProjectObjectStatus::inProgress, today.addDays(-1));
        // Due before d3 but done, so it is not overdue and comes after it. The rest follow by due
        // date: t1 two days ago, d2 today, t2 in five days, and d1 without a date last.
        add("t1", ProjectObjectType::task, 1, ProjectObjectStatus::done, today.addDays(-2));
        add("t2", ProjectObjectType::task, 2, ProjectObjectStatus::waiting, today.addDays(5));
        session.refresh();
    }
};

} // namespace

TEST(PlanObjectsSidebar, SummaryOverdueFirstSearchAndNothingFound)
{
    ObjectsTab t;
    ASSERT_NE(t.tab(), nullptr);
    EXPECT_EQ(t.label("pv.objects.summary"), "0 gesamt · 0 offen");
    EXPECT_FALSE(t.named<QLabel>("pv.objects.overdue")->isVisible());
    EXPECT_TRUE(t.named<QLabel>("pv.objects.empty")->isVisible());

    t.addFive();
    // Only the finished task is missing from the open ones; the objects in progress and waiting
    // still count.
    EXPECT_EQ(t.label("pv.objects.summary"), "5 gesamt · 4 offen");
    QLabel* overdue = t.named<QLabel>("pv.objects.overdue");
    EXPECT_TRUE(overdue->isVisible());
    EXPECT_EQ(overdue->text(), "1 überfällig");
    // The overdue defect first; the one due today is not overdue.
    EXPECT_EQ(t.shown(), (QStringList{"M-0009", "A-0001", "M-0008", "A-0002", "M-0007"}));
    const PlanObjectRow& first = t.tab()->list()->objectModel()->rows().front();
    EXPECT_TRUE(first.overdue);
    EXPECT_TRUE(first.due.startsWith("Fällig "));
    EXPECT_FALSE(t.tab()->list()->objectModel()->rows()[2].overdue);
    EXPECT_FALSE(t.named<QLabel>("pv.objects.empty")->isVisible());

    QLineEdit* search = t.named<QLineEdit>("pv.objects.search");
    EXPECT_EQ(search->placeholderText(), "Vorgänge suchen …");
    // Typed in lower case although the card says "M-0007": the search covers the number shown and
    // ignores case.
    search->setText(QStringLiteral("m-0007"));
    EXPECT_EQ(t.shown(), QStringList{"M-0007"});
    search->clear();

    QComboBox* type = t.named<QComboBox>("pv.objects.type");
    QComboBox* status = t.named<QComboBox>("pv.objects.status");
    // One entry for no filter and one for each of the three types, so index 3 is the RFI. The
    // status box likewise has five statuses after its first entry, with "closed" at index 5.
    EXPECT_EQ(type->count(), 4);
    EXPECT_EQ(status->count(), 6);
    type->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, so the user's choice is imitated by emitting it as
    // well.
    emit type->activated(3);
    status->setCurrentIndex(5);
    emit status->activated(5);
    EXPECT_TRUE(t.named<QLabel>("pv.objects.empty")->isVisible());
    EXPECT_EQ(t.label("pv.objects.empty"), "Keine Vorgänge gefunden");
    EXPECT_FALSE(t.tab()->list()->isVisible());
    // The summary counts the objects before search and filters, so it stays the same while the
    // list is empty.
    EXPECT_EQ(t.label("pv.objects.summary"), "5 gesamt · 4 offen");
    EXPECT_EQ(t.session.state().objectFilter.type, std::optional(ProjectObjectType::rfi));
    EXPECT_EQ(t.session.state().objectFilter.status, std::optional(ProjectObjectStatus::closed));
}

TEST(PlanObjectsSidebar, AfterATabSwitchTheSearchAndFiltersShowWhatStillFilters)
{
    ObjectsTab t;
    t.addFive();
    // Matches the titles "Vorgang t1" and "Vorgang t2" but none of the defects. The status filter
    // then leaves t1, the finished one.
    t.named<QLineEdit>("pv.objects.search")->setText(QStringLiteral("vorgang t"));
    QComboBox* status = t.named<QComboBox>("pv.objects.status");
    // Only the signal is sent and the box itself is not moved, so the "Erledigt" read after the
    // switch comes from the stored filter.
    emit status->activated(4);
    EXPECT_EQ(t.shown(), QStringList{"A-0001"});

    QPointer<PlanObjectsSidebar> before = t.tab();
    t.session.navigation().setLeftSidebarTab(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    t.session.navigation().setLeftSidebarTab(4);
    QCoreApplication::processEvents();
    // Makes sure the old tab is really gone; otherwise the fields read below might be the ones
    // typed into and not rebuilt ones.
    ASSERT_FALSE(before);
    EXPECT_EQ(t.named<QLineEdit>("pv.objects.search")->text(), "vorgang t");
    EXPECT_EQ(t.named<QComboBox>("pv.objects.status")->currentText(), "Erledigt");
    EXPECT_EQ(t.named<QComboBox>("pv.objects.type")->currentText(), "Alle");
    EXPECT_EQ(t.shown(), QStringList{"A-0001"});
}

TEST(PlanObjectsSidebar, TapsSelectOrEditAndTheTitleButtonsArmPlacement)
{
    ObjectsTab t;
    t.addFive();
    t.add("r1", ProjectObjectType::rfi, 4, ProjectObjectStatus::open, std::nullopt, elsewhere);
    // The object was added after the refresh in addFive, so it needs another one to reach the
    // list.
    t.session.refresh();
    PlanObjectsView* list = t.tab()->list();
    // The cards are painted and not widgets of their own, so they are addressed by name through
    // the view. "M-0001" has no card, because number 1 belongs to a task.
    ASSERT_TRUE(list->hitRect(QStringLiteral("pv.object.M-0007")));
    EXPECT_FALSE(list->hitRect(QStringLiteral("pv.object.M-0001")));

    EXPECT_TRUE(list->press(QStringLiteral("pv.object.M-0007")));
    EXPECT_EQ(t.session.selection().selectedObjectId, std::optional<QString>(QStringLiteral("d1")));
    EXPECT_TRUE(list->objectModel()->find(QStringLiteral("d1"))->selected);
    EXPECT_EQ(t.page->findChild<PlanPropertiesPanel*>(QStringLiteral("pv.inspector"))->card(),
              PlanPropertiesPanel::Card::projectObject);

    // A card of a plan that is not open: marked, while the active plan stays.
    EXPECT_TRUE(list->press(QStringLiteral("pv.object.RFI-0004")));
    EXPECT_EQ(t.session.document().activePlanPath(), std::optional(t.plan));
    EXPECT_TRUE(list->objectModel()->find(QStringLiteral("r1"))->selected);
    // The card is marked by the selected id, but the session has no selected object to hand out
    // while the object's plan is not the active one.
    EXPECT_FALSE(t.session.selectedProjectObject());
    EXPECT_EQ(list->objectModel()->find(QStringLiteral("r1"))->plan, "nicht-offen.pdf");

    QString asked;
    // Has to be ready before the double press, which returns only when the modal dialog is closed.
    // Cancelling leaves the task unchanged for the checks that follow.
    whenModal<QDialog>([&](QDialog* dialog) {
        asked = dialog->windowTitle();
        dialog->findChild<QPushButton*>(QStringLiteral("object.cancel"))->click();
    });
    EXPECT_TRUE(list->doublePress(QStringLiteral("pv.object.A-0002")));
    EXPECT_EQ(asked, "Aufgabe bearbeiten");

    t.named<QToolButton>("pv.objects.task")->click();
    EXPECT_EQ(t.session.selection().pendingObjectType, std::optional(ProjectObjectType::task));
    EXPECT_EQ(t.named<QToolButton>("pv.objects.defect")->toolTip(), "Mangel setzen");
    EXPECT_EQ(t.named<QToolButton>("pv.objects.rfi")->toolTip(), "RFI setzen");

    // Moving a pin changes nothing the cards show.
    QSignalSpy changed(list->objectModel(), &QAbstractItemModel::dataChanged);
    // Moves the pin of d1, the first object added. No row holds the position, so the refresh has
    // to recognise the rows as unchanged and announce nothing.
    arrangeDocument(t.session).projectObjectsByPlan[t.plan]->front().position += QPointF(30, 0);
    t.session.refresh();
    EXPECT_EQ(changed.size(), 0);
}
