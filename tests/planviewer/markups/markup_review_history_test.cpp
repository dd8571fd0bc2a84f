/*
 * Checks that status changes and replies on a markup enter the session's undo history as separate
 * steps. The status is set through the controller and the reply through the review section; both
 * act on the same session, so undo and redo walk through them in order. The markup is moved in
 * between to show what an undo leaves alone.
 */
#include "core/plan/markup_review.h"
#include "core/util/zarn_clock.h"
#include "planviewer/markups/markup_review_widget.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

using namespace ViewerPageEnv;

namespace {

const QString reviewPlan = QStringLiteral("/p/A.pdf");

} // namespace

TEST(MarkupReviewHistoryTest, StatusAndRepliesAreUndoneStepByStepAndKeepALaterMove)
{
    Env env;
    auto page = loadedPage();
    PlanViewerSession& session = page->session();
    session.openPdfFromPath(reviewPlan);
    arrangeState(session).currentUserName = QStringLiteral("Anna");
    const MarkupList markups = session.document().activeMarkups();
    // Put straight into the list, so adding the markup leaves no undo entry and the count of 1
    // below belongs to the status alone.
    markups->push_back(
        PlanMarkup(QStringLiteral("k1"), reviewPlan, PlanMarkupKind::note, ZarnClock::nowLocal(), QPointF(10, 20), 1));

    // From the markup list: the same status twice makes one step.
    EXPECT_TRUE(session.markups().setMarkupStatus(QStringLiteral("k1"), MarkupReviewStatus::open));
    EXPECT_FALSE(session.markups().setMarkupStatus(QStringLiteral("k1"), MarkupReviewStatus::open));
    EXPECT_FALSE(session.markups().setMarkupStatus(QStringLiteral("nope"), MarkupReviewStatus::open));
    EXPECT_EQ(markups->front().statusChangedBy, QStringLiteral("Anna"));
    EXPECT_EQ(session.history().undoEntries().size(), 1u);
    EXPECT_TRUE(session.savePending());

    // From the section: a reply.
    std::unique_ptr<MarkupReviewSection> section(
        MarkupReviewSection::forMarkup(session.markups(), session.model(), QStringLiteral("k1")));
    EXPECT_EQ(section->objectName(), "review-k1");
    EXPECT_EQ(section->statusChoice()->currentIndex(), int(MarkupReviewStatus::open));
    section->replyField()->setPlainText(QStringLiteral("Bitte prüfen"));
    QTest::keyClick(section->replyField(), Qt::Key_Return);
    // The status change wrote an entry into the same list, so the typed reply is the second.
    ASSERT_EQ(markups->front().replies.size(), 2);
    EXPECT_EQ(session.history().undoEntries().size(), 2u);

    // Moved without a history entry. Undo must take back just the reply; putting back a whole
    // earlier copy would return the note to (10, 20).
    markups->front().start = QPointF(50, 60);
    session.undo();
    EXPECT_EQ(markups->front().replies.size(), 1);
    EXPECT_EQ(markups->front().start, QPointF(50, 60));
    session.undo();
    EXPECT_EQ(markups->front().status, MarkupReviewStatus::none);
    EXPECT_FALSE(markups->front().statusChangedBy);
    EXPECT_TRUE(markups->front().replies.isEmpty());
    session.redo();
    session.redo();
    EXPECT_EQ(markups->front().status, MarkupReviewStatus::open);
    // The redone status entry doesn't count as a reply, the typed one does.
    EXPECT_EQ(MarkupReview::replyCount(markups->front()), 1);
}
