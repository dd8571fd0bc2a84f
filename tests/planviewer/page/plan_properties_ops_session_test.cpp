// The inspector's writes through the session: in place, without an undo entry, each followed by a
// save; the text dialog through the host; a review status from the markup list.
#include "core/plan/markup_list.h"
#include "core/util/zarn_clock.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

namespace {

// PropertiesFixture opens this plan first and k1 carries the same path, so k1 belongs to the
// active plan until a test opens another one.
const QString propertiesPlan = QStringLiteral("/p/A-101.pdf");

// Answers the inspector's text dialog with `answer` and keeps its title.
class TextHost : public RecordingHost {
public:
    // Unset means the dialog was cancelled; a set but empty string is a real answer.
    std::optional<QString> answer;
    QString title;
    QString startText;
    std::optional<QString> askMarkupTextEdit(const QString& t, const QString& start) override
    {
        title = t;
        startText = start;
        return answer;
    }
};

// host is declared before loaded, which takes its address, so it is built first and destroyed
// last.
struct PropertiesFixture {
    TextHost host;
    LoadedSession loaded{QStringLiteral("p-properties-ops"), &host};
    PlanViewerSession& session = *loaded.session;

    PropertiesFixture()
    {
        session.openPdfFromPath(propertiesPlan);
        // Both records go straight into the document's lists, past the controllers, so the undo
        // history stays empty until a test acts.
        session.document().activeMarkups()->push_back(PlanMarkup(
            QStringLiteral("k1"), propertiesPlan, PlanMarkupKind::callout, ZarnClock::nowLocal(), QPointF(1, 2), 1));
        auto count = std::make_shared<CountMeasurement>();
        count->id = QStringLiteral("c1");
        session.document().activeMeasurements()->push_back(count);
        // Opening the plan may leave a save pending. Waiting it out lets a test read savePending()
        // as the effect of its own edit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session.savePending(); }, 3000));
    }
    // Takes the first markup of whichever plan is active, so call it only while the fixture's plan
    // is active.
    PlanMarkup& markup() { return session.document().activeMarkups()->front(); }
};

} // namespace

TEST(PlanPropertiesPanelOpsTest, EditsChangeTheRecordInPlaceWithoutUndoAndSave)
{
    PropertiesFixture f;
    // One edit may signal more than once, so the flags are collected. told is declared before
    // listener and thus outlives the connection that writes to it.
    PlanChanges told;
    const QObject listener;
    QObject::connect(&f.session, &PlanViewerSession::changed, &listener,
                     [&told](PlanChanges changes) { told |= changes; });
    EXPECT_TRUE(f.session.markups().editMarkup(QStringLiteral("k1"), [](PlanMarkup& m) { m.lineWidth = 4.25; }));
    EXPECT_EQ(f.markup().lineWidth, 4.25);
    EXPECT_TRUE(f.session.savePending());
    EXPECT_TRUE(told & PlanChange::markups);

    // The callback gets the base type; the cast holds because the fixture made c1 a
    // CountMeasurement.
    EXPECT_TRUE(f.session.quantities().editMeasurement(QStringLiteral("c1"), [](PlanMeasurement& m) {
        static_cast<CountMeasurement&>(m).symbol = CountSymbol::check;
    }));
    EXPECT_EQ(std::static_pointer_cast<CountMeasurement>(f.session.document().activeMeasurements()->front())->symbol,
              CountSymbol::check);
    EXPECT_TRUE(f.session.history().undoEntries().empty());

    // Another plan's record, or none, is left alone.
    EXPECT_FALSE(
        f.session.markups().editMarkup(QStringLiteral("nope"), [](PlanMarkup& m) { m.text = QStringLiteral("x"); }));
    // k1 stays in the list of the first plan, but the lookup covers the active plan, which is now
    // B.pdf.
    f.session.openPdfFromPath(QStringLiteral("/p/B.pdf"));
    EXPECT_FALSE(
        f.session.markups().editMarkup(QStringLiteral("k1"), [](PlanMarkup& m) { m.text = QStringLiteral("x"); }));
}

TEST(PlanPropertiesPanelOpsTest, TextDialogIsTitledByTheKindAndAnEmptyAnswerCounts)
{
    PropertiesFixture f;
    f.markup().text = QStringLiteral("Hinweis");
    f.host.answer = QString();
    f.session.markups().editMarkupText(QStringLiteral("k1"));
    EXPECT_EQ(f.host.title, QStringLiteral("Callout bearbeiten"));
    EXPECT_EQ(f.host.startText, QStringLiteral("Hinweis"));
    EXPECT_EQ(f.markup().text, QString());
    EXPECT_TRUE(f.session.savePending());

    // The save from the first edit has to finish, or the last check could not tell it from one
    // caused by the cancelled dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.session.savePending(); }, 3000));
    f.markup().text = QStringLiteral("bleibt");
    f.host.answer.reset();
    f.session.markups().editMarkupText(QStringLiteral("k1"));
    EXPECT_EQ(f.markup().text, QStringLiteral("bleibt"));
    EXPECT_FALSE(f.session.savePending());
}

TEST(PlanPropertiesPanelOpsTest, FillChoiceIsNotSavedAndTheSameStatusFromTheListSavesNothing)
{
    PropertiesFixture f;
    f.session.setPropertiesEditsFill(true);
    EXPECT_TRUE(f.session.state().propertiesEditsFill);
    EXPECT_FALSE(f.session.savePending());

    arrangeState(f.session).currentUserName = QStringLiteral("Anna");
    // The id alone is filled in, which is enough for the controller to find the markup.
    MarkupListEntry entry;
    entry.id = QStringLiteral("k1");
    f.session.markups().setMarkupStatusFromList(entry, MarkupReviewStatus::accepted);
    EXPECT_EQ(f.markup().status, MarkupReviewStatus::accepted);
    EXPECT_EQ(f.markup().statusChangedBy, QStringLiteral("Anna"));
    EXPECT_TRUE(f.session.savePending());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.session.savePending(); }, 3000));
    // Compared with a count taken now, so the test does not depend on how many replies the first
    // change added.
    const qsizetype replies = f.markup().replies.size();
    f.session.markups().setMarkupStatusFromList(entry, MarkupReviewStatus::accepted);
    EXPECT_EQ(f.markup().replies.size(), replies);
    EXPECT_FALSE(f.session.savePending());

    // Asks for open while k1 is accepted, so an equal status cannot be the reason why nothing is
    // saved: the id is simply not found.
    entry.id = QStringLiteral("elsewhere");
    f.session.markups().setMarkupStatusFromList(entry, MarkupReviewStatus::open);
    EXPECT_FALSE(f.session.savePending());
}
