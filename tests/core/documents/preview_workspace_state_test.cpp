/*
 * Tests the open tabs, sidebar search, file icons, layout widths and timed reloads behind the
 * preview workspace, and how it takes documents offered through a DocumentWorkspaceController.
 * HeldWorkspace starts a state with A as its first tab and collects the callback of each load, so
 * a test decides when a load ends and whether it succeeded. Tabs are opened by index into its
 * documents, where 0 to 3 are A to D.
 */
#include "core/documents/document_workspace_controller.h"
#include "core/documents/preview_workspace_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// An empty title falls back to the id and an empty file name to the id with .pdf, so "A" alone
// gives the title A and the file A.pdf. The single revision is therefore also the current one.
ManagedDocument workspaceDocument(const QString& id, const QString& title = {}, const QString& file = {})
{
    return ManagedDocument(
        id, QStringLiteral("p"), QStringLiteral("f"), title.isEmpty() ? id : title,
        {DocumentRevision{
            id + QStringLiteral("-r1"), 1, file.isEmpty() ? id + QStringLiteral(".pdf") : file, {}, 0, {}}});
}

QStringList tabIds(const PreviewWorkspaceState& state)
{
    QStringList ids;
    for (const ManagedDocument& document : state.openDocuments())
        ids << document.id;
    return ids;
}

// A workspace over A, B, C, D with its loads held until the test answers them.
struct HeldWorkspace {
    QList<ManagedDocument> documents{workspaceDocument("A"), workspaceDocument("B"), workspaceDocument("C"),
                                     workspaceDocument("D")};
    DocumentWorkspaceController controller;
    // Built from documents and controller, so both have to be declared above it; they are then
    // also destroyed after it.
    PreviewWorkspaceState state{documents[0], QStringLiteral("P-1 · Haus"), documents, &controller, nullptr};
    QList<std::function<void(bool)>> pending;

    HeldWorkspace()
    {
        // The loader has to be in place before start(), which requests the first load at once.
        // That load is therefore the first entry in pending.
        state.setLoader([this](QObject*, std::function<void(bool)> done) { pending.append(std::move(done)); });
        state.start();
    }
    void open(std::initializer_list<int> indexes)
    {
        for (int index : indexes)
            state.addDocument(documents[index]);
    }
};

} // namespace

TEST(PreviewWorkspaceState, ClosingTabsSelectsTheNeighbourAndTheLastTabClosesTheWorkspace)
{
    HeldWorkspace w;
    QSignalSpy closed(&w.state, &PreviewWorkspaceState::closed);
    w.open({1, 2});
    ASSERT_EQ(w.state.selectedId(), "C");
    w.state.closeDocument(w.documents[2]);
    EXPECT_EQ(w.state.selectedId(), "B");

    w.open({2});
    w.state.select("B");
    // The tabs are A, B, C with B selected, and the selection moves on to C. Above, C was the last
    // tab and had no successor, so the selection fell back to B.
    w.state.closeDocument(w.documents[1]);
    EXPECT_EQ(w.state.selectedId(), "C");

    // A is not selected, so closing it leaves the selection alone.
    w.state.closeDocument(w.documents[0]);
    EXPECT_EQ(w.state.selectedId(), "C");
    EXPECT_EQ(tabIds(w.state), QStringList{"C"});

    w.state.closeDocument(w.documents[2]);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(tabIds(w.state), QStringList{"C"}); // the tab list is not emptied
    EXPECT_FALSE(w.state.isOpen());
}

TEST(PreviewWorkspaceState, ADraggedTabLandsInFrontOfItsTarget)
{
    struct Case {
        int dragged;
        int target;
        QStringList order;
        bool moved;
    };
    // Dragging A onto C takes A out, leaving B, C, D, and puts it ahead of C: B, A, C, D. D onto B
    // gives A, D, B, C. A tab dropped on itself changes nothing and returns false.
    for (const Case& c : {Case{0, 2, {"B", "A", "C", "D"}, true}, Case{3, 1, {"A", "D", "B", "C"}, true},
                          Case{1, 1, {"A", "B", "C", "D"}, false}}) {
        HeldWorkspace w;
        w.open({1, 2, 3});
        EXPECT_EQ(w.state.moveDocumentTab(w.documents[c.dragged], w.documents[c.target]), c.moved);
        EXPECT_EQ(tabIds(w.state), c.order) << c.dragged << " auf " << c.target;
    }
    HeldWorkspace w;
    EXPECT_FALSE(w.state.acceptsDrop("A", "A"));
    EXPECT_TRUE(w.state.acceptsDrop("A", "B"));
}

TEST(PreviewWorkspaceState, AnOpenDocumentIsOnlySelectedAndTheMenuEmptiesWhenAllAreOpen)
{
    HeldWorkspace w;
    w.open({1});
    // Same id, different title: the id alone decides whether a document is already open.
    ManagedDocument again = w.documents[0];
    again.title = QStringLiteral("Andere Fassung");
    w.state.addDocument(again);
    EXPECT_EQ(tabIds(w.state), (QStringList{"A", "B"}));
    EXPECT_EQ(w.state.selectedId(), "A");
    EXPECT_EQ(w.state.openDocuments()[0].title, "A"); // keeps its tab's document
    EXPECT_EQ(w.state.addableDocuments().size(), 2);
    EXPECT_TRUE(w.state.canAddTab());
    w.open({2, 3});
    EXPECT_FALSE(w.state.canAddTab());
}

TEST(PreviewWorkspaceState, TheSidebarSearchesTitlesAndCurrentFileNames)
{
    const QList<ManagedDocument> documents{workspaceDocument("1", "Grundriss plan 2", "g.pdf"),
                                           workspaceDocument("2", "Ansicht", "Plan_04.pdf"),
                                           workspaceDocument("3", "Vertrag", "v.docx")};
    PreviewWorkspaceState state(documents[0], {}, documents, nullptr, nullptr);
    // The query is trimmed and compared without regard to case. It finds document 1 by its title
    // and document 2 by its file name, but not document 3.
    state.setSidebarQuery(QStringLiteral(" PLAN "));
    ASSERT_EQ(state.sidebarDocuments().size(), 2);
    EXPECT_EQ(state.sidebarDocuments()[1].id, "2");
    // The total counts all three documents, not the two that match the query.
    EXPECT_EQ(state.describe(1300)["sidebarTotal"], 3);
}

TEST(PreviewWorkspaceState, TheFileIconFollowsTheCurrentFilesEnding)
{
    // Without a revision there is no file name to judge by, so the icon falls back to the general
    // one. Endings are matched in any letter case.
    ManagedDocument none = workspaceDocument("n");
    none.revisions.clear();
    EXPECT_EQ(PreviewWorkspaceState::iconKind(workspaceDocument("a", {}, "scan.JPEG")), "image");
    EXPECT_EQ(PreviewWorkspaceState::iconKind(workspaceDocument("b", {}, "notes.txt")), "file");
    EXPECT_EQ(PreviewWorkspaceState::iconKind(workspaceDocument("c", {}, "Liste.CSV")), "table");
    EXPECT_EQ(PreviewWorkspaceState::iconKind(none), "file");
}

TEST(PreviewWorkspaceState, TheWorkAreaSwitchesLayoutAtItsWidths)
{
    struct Case {
        int width;
        QString layout;
        int dock;
    };
    // The pairs 849 and 850, 1099 and 1100, 1199 and 1200 sit on either side of a switch, and each
    // limit already belongs to the wider layout.
    for (const Case& c :
         {Case{400, "overlay", 232}, Case{800, "overlay", 336}, Case{849, "overlay", 336}, Case{850, "row", 290},
          Case{1099, "row", 290}, Case{1100, "row", 336}, Case{1199, "row", 336}, Case{1200, "row+sidebar", 336}}) {
        const PreviewWorkspaceLayout layout = PreviewWorkspaceLayout::forWidth(c.width, true);
        EXPECT_EQ(layout.name(), c.layout) << c.width;
        EXPECT_EQ(layout.dockWidth, c.dock) << c.width;
    }
    EXPECT_EQ(PreviewWorkspaceLayout::forWidth(1300, false).dockWidth, 0);
}

TEST(PreviewWorkspaceState, ATickWhileAReloadRunsDoesNothingAndAFailureEndsTheRun)
{
    HeldWorkspace w;
    ASSERT_EQ(w.pending.size(), 1); // the first load, not guarded
    EXPECT_TRUE(w.state.timerActive());
    // The first tick starts a reload although the first load is still unanswered; the second finds
    // that reload running and is dropped, so the count stays at 1.
    w.state.tick();
    w.state.tick();
    EXPECT_EQ(w.state.reloadsStarted(), 1);
    EXPECT_TRUE(w.state.refreshing());
    // The last entry belongs to the reload, as the first load still waits ahead of it. A failure
    // has to clear refreshing() too, or no later tick could start another reload.
    w.pending.takeLast()(false);
    EXPECT_FALSE(w.state.refreshing());
    w.state.tick();
    EXPECT_EQ(w.state.reloadsStarted(), 2);
    w.pending.takeLast()(true);
}

TEST(PreviewWorkspaceState, AfterClosingNoTickRunsAndNoArrivingDocumentOpens)
{
    HeldWorkspace w;
    w.controller.offer(w.documents[1]);
    EXPECT_EQ(tabIds(w.state), (QStringList{"A", "B"}));
    EXPECT_FALSE(w.controller.hasPending());

    w.state.close();
    EXPECT_FALSE(w.state.timerActive());
    // Called by hand to show that tick() itself does nothing after closing, and does not rely on
    // the stopped timer.
    w.state.tick();
    EXPECT_EQ(w.state.reloadsStarted(), 0);
    w.controller.offer(w.documents[2]);
    EXPECT_EQ(tabIds(w.state), (QStringList{"A", "B"}));
    EXPECT_TRUE(w.controller.hasPending()); // stays pending: no workspace took it
}
