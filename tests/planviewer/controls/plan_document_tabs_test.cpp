/*
 * Checks the strip of plan tabs: how wide a tab gets, which label and revision badge it shows,
 * when the row scrolls, and which clicks and drags leave the order alone. The width, label and
 * badge checks call static functions on plain values, while the others build a strip on a loaded
 * session. Those put paths straight into the session's document and then call refresh(), after
 * which the strip has its tabs.
 */
#include "planviewer/controls/plan_document_tabs.h"

#include "core/plan/plan_record.h"
#include "core/plan/plan_state_document.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

PlanRecord record(const QString& number, const QString& title, const QString& revision)
{
    PlanRecord r;
    r.planNumber = number;
    r.title = title;
    r.revision = revision;
    return r;
}

// Plans on paths that need no file: the strip reads the state only.
void openPlans(PlanViewerSession& session, int count)
{
    PlanStateDocument& document = arrangeDocument(session);
    for (int i = 0; i < count; ++i)
        document.openPdfPaths << QStringLiteral("/plans/P%1.pdf").arg(i);
    document.activePdfIndex = 0;
}

} // namespace

TEST(PlanDocumentTabsTest, WidthIsTheStripsShareWithinItsLimits)
{
    // 1000 px over 20 tabs would be 50 px each at best, so the lower limit of 190 holds; a single
    // tab stops at the upper limit of 290. Between them the share counts: 4 tabs of 239 px take
    // 956 px and leave 44 px free.
    EXPECT_EQ(PlanDocumentTabs::tabWidth(1000, 20), 190);
    EXPECT_EQ(PlanDocumentTabs::tabWidth(1000, 1), 290);
    EXPECT_EQ(PlanDocumentTabs::tabWidth(1000, 4), 239);
    // The available width is never taken below 220.
    EXPECT_EQ(PlanDocumentTabs::tabWidth(100, 1), 220);
}

TEST(PlanDocumentTabsTest, LabelBadgeAndNameFollowTheRecordThenTheName)
{
    struct Case {
        const char* path;
        std::optional<PlanRecord> record;
        std::optional<QString> name;
        QString label;
        QString badge;
    };
    // Together the rows fix the fallback order: plan number, title, open name, file name from the
    // path, then the position counted from one. Blank text counts as missing, so a number of two
    // spaces gives way to "Grundriss EG". The badge trims the revision and falls back to A.
    const QList<Case> cases{
        {"/plans/EG.pdf", std::nullopt, std::nullopt, "EG.pdf", "REV A"},
        {"C:\\Pläne\\OG.pdf", std::nullopt, std::nullopt, "OG.pdf", "REV A"},
        {"/plans/EG.pdf", record("  ", "Grundriss EG", " C "), std::nullopt, "Grundriss EG", "REV C"},
        {"/plans/EG.pdf", record(" A-101 ", "Grundriss EG", ""), std::nullopt, "A-101", "REV A"},
        {"/plans/EG.pdf", record("", "", "B"), QStringLiteral(" Erdgeschoss "), "Erdgeschoss", "REV B"},
        {"/plans/", std::nullopt, QStringLiteral(" "), "Plan 1", "REV A"},
    };
    for (const Case& c : cases) {
        PlanStateDocument document;
        document.openPdfPaths << QString::fromUtf8(c.path);
        // Names go by position and records by path; a row without a name leaves openPdfNames
        // shorter than openPdfPaths.
        if (c.name)
            document.openPdfNames << *c.name;
        if (c.record)
            document.planRecords.insert(QString::fromUtf8(c.path), *c.record);
        EXPECT_EQ(PlanDocumentTabs::documentTabLabel(document, 0), c.label) << c.path;
        EXPECT_EQ(PlanDocumentTabs::revisionBadge(document, 0), c.badge) << c.path;
        // Index 1 is past the only open plan, which gives a plain "Plan" without a number.
        EXPECT_EQ(PlanDocumentTabs::documentTabLabel(document, 1), "Plan");
    }
}

TEST(PlanDocumentTabsTest, TwentyPlansInAThousandPixelsScrollAtTheLeastWidth)
{
    LoadedSession loaded(QStringLiteral("p-tabs"));
    PlanViewerSession& session = *loaded.session;
    PlanDocumentTabs strip(session.navigation(), session.model(), PlanViewerPage::planTabs(session));
    strip.resize(1000, PlanDocumentTabs::stripHeight);
    strip.show();
    // isVisible() also depends on the parents, so the strip has to be shown before these checks
    // mean anything.
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("pv.tabs.add"))->isVisible(), true);
    EXPECT_FALSE(strip.findChild<QScrollArea*>(QStringLiteral("pv.tabs.scroll"))->isVisible());

    openPlans(session, 20);
    session.refresh();
    ASSERT_EQ(strip.tabCount(), 20);
    QWidget* first = strip.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/P0.pdf"));
    QWidget* last = strip.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/P19.pdf"));
    ASSERT_TRUE(first && last);
    // 20 tabs at 190 px need 3800 px, so the scroll bar below must have a range.
    EXPECT_EQ(first->width(), 190);
    EXPECT_EQ(last->width(), 190);
    EXPECT_EQ(first->height(), PlanDocumentTabs::stripHeight - 6);
    auto* scroll = strip.findChild<QScrollArea*>(QStringLiteral("pv.tabs.scroll"));
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    // The plus button stays outside the scrolling row.
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("pv.tabs.add"))->parentWidget(), &strip);

    // The label, the badge and the tooltip with the grip hint after its delay.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("pv.tab.label"))->text(), "P0.pdf");
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("pv.tab.revision"))->text(), "REV A");
    EXPECT_EQ(first->property("pvTooltip").toString(), "P0.pdf\nAm Griffsymbol ziehen, um den Tab zu verschieben.");
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/P0.pdf.grip"))->toolTip(), "Tab verschieben");
}

// The strip is already on screen when the second plan arrives. Qt does not show a child added to a
// visible parent by itself, so this covers the new tab becoming visible and the row growing for
// it.
TEST(PlanDocumentTabsTest, PlanOpenedBesideAShownTabIsShownInTheRow)
{
    LoadedSession loaded(QStringLiteral("p-tabs-add"));
    PlanViewerSession& session = *loaded.session;
    PlanDocumentTabs strip(session.navigation(), session.model(), PlanViewerPage::planTabs(session));
    strip.resize(1000, PlanDocumentTabs::stripHeight);
    openPlans(session, 1);
    session.refresh();
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));

    arrangeDocument(session).openPdfPaths << QStringLiteral("/plans/P1.pdf");
    arrangeDocument(session).activePdfIndex = 1;
    session.refresh();
    QCoreApplication::processEvents();
    QWidget* added = strip.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/P1.pdf"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->isVisible());
    // Both tabs fit in 1000 px: the row shows them whole, nothing to scroll.
    auto* scroll = strip.findChild<QScrollArea*>(QStringLiteral("pv.tabs.scroll"));
    // QRect::right() is the last column inside the tab, so one is added to get the width the row
    // needs.
    EXPECT_GE(scroll->width(), added->geometry().right() + 1);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

TEST(PlanDocumentTabsTest, ActiveTabIgnoresClicksAndShortOrBlockedDragsMoveNothing)
{
    LoadedSession loaded(QStringLiteral("p-tabs-drag"));
    PlanViewerSession& session = *loaded.session;
    PlanDocumentTabs strip(session.navigation(), session.model(), PlanViewerPage::planTabs(session));
    strip.resize(1000, PlanDocumentTabs::stripHeight);
    strip.show();
    openPlans(session, 3);
    session.refresh();
    const QStringList order = session.document().data().openPdfPaths;

    QWidget* active = strip.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/P0.pdf"));
    ASSERT_NE(active, nullptr);
    // Created after refresh(), so signals from the set-up are not counted.
    QSignalSpy changes(&session, &PlanViewerSession::changed);
    QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(active->width() / 2, 10));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(session.document().data().activePdfIndex, 0);

    // Dragged right by less than 0.32 of the tab's width.
    QWidget* grip = strip.findChild<QWidget*>(QStringLiteral("plan-tab-/plans/P0.pdf.grip"));
    const QPoint start = grip->rect().center();
    const int width = active->width();
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    // Five moves of 0.06 of the width end at 0.3, just under the threshold: for a 290 px tab about
    // 87 px against 92.8 px.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(grip, start + QPoint(int(step * 0.06 * width), 0));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(int(0.3 * width), 0));
    EXPECT_EQ(session.document().data().openPdfPaths, order);
    EXPECT_FALSE(session.state().draggedTabPath);

    // The first tab dragged left by a full width stays first.
    session.navigation().startTabDrag(order.first());
    // A full width is well over the 0.32 threshold, so here it is the missing left neighbour that
    // keeps the order.
    session.navigation().updateTabDrag(-width, width);
    session.navigation().endTabDrag();
    EXPECT_EQ(session.document().data().openPdfPaths, order);
    EXPECT_EQ(session.state().tabDragDistance, 0);
}
