// The media and stamp operations of the session with a host that answers its questions: inserting
// an image, linking to an LV position, deleting, stamps and duplication.
#include "core/plan/markup_review.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_clock.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"

#include <gtest/gtest.h>

namespace {

// Opened by the environment and given to each markup it adds, so that these belong to the active
// plan.
const QString mediaPlan = QStringLiteral("/p/A-101.pdf");

// Answers the session's questions at once from preset fields and records what was asked, so the
// tests run without dialogs. Questions that do not matter here are answered as if cancelled.
class MediaHost : public PlanViewerSessionHost {
public:
    QStringList snacks;
    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    void focusPlanArea() override {}
    QStringList fileTitles;
    // Two different answers are possible without a usable file: no value means cancelled, while a
    // value holding an empty string means a file without a path.
    std::optional<QString> file;
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        // Recorded before answering, so a cancelled choice counts as a question too.
        fileTitles << request.title;
        return file;
    }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    // Refuses each confirmation. The deletions tested below still go through, so they do not
    // depend on a yes from here.
    bool confirmDelete(const QString&, const QString&, const QString&) override { return false; }
    // One entry per question, holding the positions offered. An empty outer list means that the
    // dialog was not asked for; an entry that is itself empty means that it was shown without
    // positions.
    QList<std::vector<LvPosition>> lvShown;
    std::optional<QString> lvChoice;
    std::optional<QString> askLvPositionForMarkup(const std::vector<LvPosition>& positions) override
    {
        lvShown << positions;
        return lvChoice;
    }
};

struct MediaEnv {
    // Must stand before the loaded session, which receives its address: members are constructed in
    // this order and destroyed in reverse, so the host outlives the session.
    MediaHost host;
    LoadedSession loaded{QStringLiteral("p-media"), &host};
    PlanViewerSession& session = *loaded.session;

    // Makes the plan the active one. markups() and add() work on the active plan's list and need
    // this first.
    MediaEnv() { session.openPdfFromPath(mediaPlan); }
    PlanViewerPageState& s() { return arrangeState(session); }
    PlanSelection& sel() { return arrangeSelection(session); }
    MarkupList markups() { return session.document().activeMarkups(); }
    // Adds a markup without an undo entry, so the history stays empty until the operation under
    // test. The reference points into the list and may not survive the next insertion.
    PlanMarkup& add(const QString& id, PlanMarkupKind kind, const QPointF& start = QPointF(10, 10))
    {
        PlanMarkup markup(id, mediaPlan, kind, ZarnClock::nowLocal(), start, 1);
        // A stamp has just a start point; other kinds get an end and so span 40 × 30.
        if (kind != PlanMarkupKind::stamp)
            markup.end = start + QPointF(40, 30);
        markups()->push_back(markup);
        return markups()->back();
    }
    // In list order, so that a comparison checks the position of each markup and not merely its
    // presence.
    QStringList ids()
    {
        QStringList out;
        for (const PlanMarkup& m : *markups())
            out << m.id;
        return out;
    }
};

} // namespace

TEST(MediaMarkupSessionTest, ChoosingAnImageArmsItsPathWithTheSelectTool)
{
    MediaEnv env;
    // Another tool, a markup already begun and a pending object type: three leftovers that arming
    // an image has to clear, and that a cancelled choice has to leave alone.
    env.s().tool = PlanTool::length;
    env.s().markupStart = QPointF(1, 2);
    env.sel().pendingObjectType = ProjectObjectType::defect;

    // Cancelled, or a file without a path: nothing changes.
    env.session.markups().chooseImageForPlan();
    // The first call was answered with no value, as cancelled. This one returns a value without a
    // path, and both must end the same way.
    env.host.file = QString();
    env.session.markups().chooseImageForPlan();
    EXPECT_EQ(env.host.fileTitles, QStringList({QStringLiteral("Bild einfügen"), QStringLiteral("Bild einfügen")}));
    EXPECT_EQ(env.s().tool, PlanTool::length);
    EXPECT_TRUE(env.sel().pendingObjectType);
    EXPECT_TRUE(env.host.snacks.isEmpty());

    env.host.file = QStringLiteral("/data/bilder/foto.jpg");
    env.session.markups().chooseImageForPlan();
    EXPECT_EQ(env.s().tool, PlanTool::select);
    EXPECT_EQ(env.sel().markupKind, PlanMarkupKind::image);
    EXPECT_EQ(env.sel().pendingMarkupText, QStringLiteral("/data/bilder/foto.jpg"));
    // A corner left over from the earlier tool would otherwise count as the first of the picture's
    // two clicks.
    EXPECT_FALSE(env.s().markupStart);
    EXPECT_FALSE(env.sel().pendingObjectType);
    EXPECT_EQ(env.host.snacks, QStringList{QStringLiteral("Bild: zwei Eckpunkte im Plan anklicken.")});
}

// The link is stored on the markup and marked for saving, but it does not enter the undo history.
TEST(MediaMarkupSessionTest, AssigningLinksTheSelectedMarkupWithoutAnUndoEntry)
{
    MediaEnv env;
    env.add(QStringLiteral("shot"), PlanMarkupKind::screenshotRect);
    env.add(QStringLiteral("note"), PlanMarkupKind::note);

    // Nothing selected: no dialog.
    env.session.markups().assignSelectedScreenshotToLv();
    EXPECT_TRUE(env.host.lvShown.isEmpty());

    // No positions: the dialog shows an empty list; cancelling changes nothing.
    env.sel().selectedMarkupId = QStringLiteral("shot");
    env.session.markups().assignSelectedScreenshotToLv();
    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ(env.host.lvShown.size(), 1);
    EXPECT_TRUE(env.host.lvShown[0].empty());
    EXPECT_FALSE(env.markups()->front().lvPositionId);

    arrangeDocument(env.session).lvPositions = {
        LvPosition(QStringLiteral("lv-1"), QStringLiteral("01.01"), QStringLiteral("Abdichtung"), QStringLiteral("Bau"),
                   QStringLiteral("m²")),
        LvPosition(QStringLiteral("lv-2"), QStringLiteral("01.02"), QStringLiteral("Estrich"), QStringLiteral("Bau"),
                   QStringLiteral("m²")),
    };
    env.host.lvChoice = QStringLiteral("lv-1");
    env.session.markups().assignSelectedScreenshotToLv();
    // An earlier link is replaced; any kind of markup can be linked.
    env.host.lvChoice = QStringLiteral("lv-2");
    // The first link was lv-1, so finding lv-2 below proves that it was replaced.
    env.session.markups().assignSelectedScreenshotToLv();
    EXPECT_EQ(env.host.lvShown.back().size(), 2u);
    EXPECT_EQ(env.markups()->front().lvPositionId, QStringLiteral("lv-2"));
    EXPECT_EQ(env.host.snacks.back(), QStringLiteral("Screenshot → 01.02 Estrich"));
    EXPECT_TRUE(env.session.history().undoEntries().empty());
    EXPECT_TRUE(env.session.savePending());

    env.sel().selectedMarkupId = QStringLiteral("note");
    env.session.markups().assignSelectedScreenshotToLv();
    // The method speaks of a screenshot, yet the selected note is linked in the same way.
    EXPECT_EQ(env.markups()->back().lvPositionId, QStringLiteral("lv-2"));
}

// A deletion remembers the index of its markup. Undo inserts at that index while the list is long
// enough, and otherwise appends.
TEST(MediaMarkupSessionTest, UndoOfADeletionPutsTheMarkupBackInItsPlaceOrAtTheEnd)
{
    MediaEnv env;
    for (const char* id : {"m1", "m2", "m3", "m4", "m5"})
        env.add(QString::fromLatin1(id), PlanMarkupKind::image);
    env.session.deleteSelectedMedia(); // nothing selected
    env.sel().selectedMarkupId = QStringLiteral("gone");
    env.session.deleteSelectedMedia(); // no such markup
    // Neither call may remove anything or leave an undo entry: one had no selection, the other an
    // id that matches no markup.
    EXPECT_EQ(env.ids().size(), 5);
    EXPECT_TRUE(env.session.history().undoEntries().empty());

    env.sel().selectedMarkupId = QStringLiteral("m3");
    env.session.deleteSelectedMedia();
    EXPECT_EQ(env.ids(), QStringList({"m1", "m2", "m4", "m5"}));
    // The selection is cleared with the markup, so no id is left that points to nothing. Undo
    // selects the markup again, and redo clears it once more.
    EXPECT_FALSE(env.sel().selectedMarkupId);
    env.session.undo();
    EXPECT_EQ(env.ids(), QStringList({"m1", "m2", "m3", "m4", "m5"}));
    EXPECT_EQ(env.sel().selectedMarkupId, QStringLiteral("m3"));
    env.session.redo();
    EXPECT_EQ(env.ids(), QStringList({"m1", "m2", "m4", "m5"}));
    EXPECT_FALSE(env.sel().selectedMarkupId);

    // The list shrank meanwhile: back at its end.
    env.markups()->erase(env.markups()->begin(), env.markups()->begin() + 3);
    // m3 stood at index 2, but just m5 is left, so that index lies beyond the end and m3 is
    // appended.
    env.session.undo();
    EXPECT_EQ(env.ids(), QStringList({"m5", "m3"}));
}

TEST(MediaMarkupSessionTest, StampsTakeThePendingTextOrGeprueftAndThePresentStyle)
{
    MediaEnv env;
    env.s().colorValue = 0xFF2E7D32;
    env.s().strokeOpacity = 0.6;
    // No text is pending yet, so the stamp falls back to its standard word. The next one has a
    // text set but blank, which must count the same.
    env.session.markups().placeStampAt(QPointF(100, 120));
    env.sel().pendingMarkupText = QString();
    env.session.markups().placeStampAt(QPointF(110, 120));
    env.sel().pendingMarkupText = QStringLiteral("FREIGEGEBEN");
    env.session.markups().placeStampAt(QPointF(200, 220));
    // The pending text is not used up by a stamp: this second one, placed without setting it
    // again, carries it too.
    env.session.markups().placeStampAt(QPointF(300, 320));
    // Shares the list with the session and is not a copy, so the undo at the end shows in its
    // size.
    const MarkupList list = env.markups();
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0].text, QStringLiteral("GEPRÜFT"));
    EXPECT_EQ((*list)[1].text, QStringLiteral("GEPRÜFT"));
    EXPECT_EQ((*list)[2].text, QStringLiteral("FREIGEGEBEN"));
    EXPECT_EQ((*list)[3].text, QStringLiteral("FREIGEGEBEN"));
    // A reference to the last stamp, the very one that undo removes below, so it must not be used
    // after that.
    const PlanMarkup& stamp = (*list)[3];
    EXPECT_EQ(stamp.kind, PlanMarkupKind::stamp);
    EXPECT_EQ(stamp.planPath, mediaPlan);
    EXPECT_EQ(stamp.start, QPointF(300, 320));
    EXPECT_FALSE(stamp.end);
    EXPECT_EQ(stamp.colorValue, 0xFF2E7D32);
    EXPECT_DOUBLE_EQ(stamp.opacity, 0.6);
    // The record's defaults for everything else.
    EXPECT_DOUBLE_EQ(stamp.lineWidth, PlanMarkup().lineWidth);
    EXPECT_NE((*list)[2].id, stamp.id);
    // One undo step each.
    env.session.undo();
    EXPECT_EQ(list->size(), 3u);
}

TEST(MediaMarkupSessionTest, DuplicatingTwiceOffsetsEachCopyFromTheLastAndKeepsTheReview)
{
    MediaEnv env;
    // Filled through the reference while the source is the sole markup. Duplicating adds to the
    // list and may move it, so the later comparisons use the copy taken below.
    PlanMarkup& source = env.add(QStringLiteral("src"), PlanMarkupKind::screenshotEllipse, QPointF(100, 100));
    source.text = QStringLiteral("/data/media/capture_1.png");
    source.sourceStart = QPointF(5, 5);
    source.sourceEnd = QPointF(50, 40);
    source.lvPositionId = QStringLiteral("lv-2");
    ASSERT_TRUE(MarkupReview::setStatus(source, MarkupReviewStatus::accepted, QStringLiteral("Anna")));
    source.replies.append(
        {QStringLiteral("r1"), QStringLiteral("Ben"), QStringLiteral("passt"), ZarnClock::nowLocal(), std::nullopt});
    const PlanMarkup original = source;

    env.session.markups().duplicateSelectedMarkup(); // nothing selected
    EXPECT_EQ(env.markups()->size(), 1u);

    env.sel().selectedMarkupId = QStringLiteral("src");
    env.session.markups().duplicateSelectedMarkup();
    // The first copy is selected after the first call, so this call copies the copy: start goes
    // from 100 to 118 to 136, not twice to 118.
    env.session.markups().duplicateSelectedMarkup();
    const MarkupList list = env.markups();
    ASSERT_EQ(list->size(), 3u);
    // Copies of the two markups, because their ids and values must outlast the undo steps that
    // remove them from the list.
    const PlanMarkup first = (*list)[1];
    const PlanMarkup second = (*list)[2];
    EXPECT_EQ(first.start, QPointF(118, 118));
    EXPECT_EQ(second.start, QPointF(136, 136));
    // The source's end (140, 130) moved twice by 18. The captured region moves along in the same
    // way, from (5, 5) to (41, 41).
    EXPECT_EQ(second.end, QPointF(176, 166));
    EXPECT_EQ(second.sourceStart, QPointF(41, 41));
    EXPECT_EQ(env.sel().selectedMarkupId, second.id);
    EXPECT_NE(first.id, second.id);
    // Review, replies, link and picture file kept; no file copied.
    EXPECT_EQ(second.status, MarkupReviewStatus::accepted);
    EXPECT_EQ(second.statusChangedBy, QStringLiteral("Anna"));
    EXPECT_EQ(second.replies, original.replies);
    EXPECT_EQ(second.lvPositionId, QStringLiteral("lv-2"));
    // Both markups name the same picture file, so removing that file would affect each of them.
    EXPECT_EQ(second.text, original.text);
    // The source stays where it was.
    EXPECT_EQ(list->front().start, original.start);
    EXPECT_EQ(list->front().end, original.end);

    // Undo selects the markup each copy was made from; redo the copy again.
    env.session.undo();
    EXPECT_EQ(list->size(), 2u);
    // The second copy is gone, and the selection returns to the first copy from which it was made.
    EXPECT_EQ(env.sel().selectedMarkupId, first.id);
    env.session.undo();
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(env.sel().selectedMarkupId, QStringLiteral("src"));
    env.session.redo();
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(env.sel().selectedMarkupId, list->back().id);
    EXPECT_EQ(list->back().start, QPointF(118, 118));
}

// Built without MediaEnv, whose constructor would open a plan. Each operation has to notice for
// itself that there is no active list.
TEST(MediaMarkupSessionTest, WithoutAPlanNothingIsPlacedOrChanged)
{
    MediaHost host;
    LoadedSession loaded(QStringLiteral("p-media-none"), &host);
    PlanViewerSession& session = *loaded.session;
    session.markups().placeStampAt(QPointF(1, 1));
    // The selection names a markup, so the calls below cannot stop at an empty selection; it is
    // the lack of a plan that they have to handle.
    arrangeSelection(session).selectedMarkupId = QStringLiteral("x");
    session.markups().duplicateSelectedMarkup();
    session.deleteSelectedMedia();
    session.markups().assignSelectedScreenshotToLv();
    EXPECT_TRUE(session.history().undoEntries().empty());
    EXPECT_TRUE(host.lvShown.isEmpty());
    // False tells the caller that the media layer did not take the press.
    EXPECT_FALSE(session.markups().pressMediaLayer(QPointF(1, 1)));
}
