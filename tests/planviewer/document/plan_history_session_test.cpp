/*
 * Runs PlanHistory with commands that write to a log, so that the log shows which sides ran and in
 * what order. Adding a command with push stores it without running it, while perform runs its redo
 * first. Undo and redo then pass commands between two lists, and both return false when their list
 * is empty.
 */
#include "planviewer/document/plan_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command that writes its name with "-" for undo and "+" for redo.
PlanCommand logged(std::string& log, const std::string& name)
{
    // The log is captured by reference and must outlive the history; the name is copied. Undo
    // comes first in the command, redo second.
    return {[&log, name] { log += "-" + name; }, [&log, name] { log += "+" + name; }};
}

} // namespace

TEST(PlanHistory, UndoAndRedoRunNewestFirstAndANewEntryEndsTheRedo)
{
    std::string log;
    PlanHistory history;
    EXPECT_FALSE(history.undo());
    EXPECT_FALSE(history.redo());
    history.push(logged(log, "a"));
    history.push(logged(log, "b"));
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.undo());
    EXPECT_FALSE(history.undo());
    EXPECT_TRUE(history.redo());
    // The log starts with an undo, so the two pushes ran nothing.
    EXPECT_EQ(log, "-b-a+a");
    EXPECT_EQ(history.redoEntries().size(), 1u);

    history.push(logged(log, "c"));
    EXPECT_TRUE(history.redoEntries().empty());
    EXPECT_FALSE(history.redo());
    // The redone a and the new c remain; b was waiting for a redo and is dropped.
    EXPECT_EQ(history.undoEntries().size(), 2u);
}

TEST(PlanHistory, KeepsTheNewestUpToTheLimit)
{
    std::string log;
    PlanHistory history;
    for (int i = 0; i < PlanHistory::limit + 5; ++i)
        history.push(logged(log, std::to_string(i)));
    // Of limit + 5 entries, numbers 0 to 4 fall out, so the last undo that runs belongs to 5.
    EXPECT_EQ(history.undoEntries().size(), std::size_t(PlanHistory::limit));
    while (history.undo()) {
    }
    // The oldest kept is the sixth pushed.
    EXPECT_EQ(log.substr(log.rfind('-')), "-5");
}

TEST(PlanHistory, FollowingEveryActionReachesBothSidesAndEmptyActionsStayEmpty)
{
    std::string log;
    PlanHistory history;
    history.push(logged(log, "a"));
    history.push(logged(log, "b"));
    history.push({{}, [&log] { log += "+c"; }});
    EXPECT_TRUE(history.undo()); // c has no undo
    history.followEveryAction([&log] { log += "!"; });
    // At this point a and b wait for undo and c for redo, so both lists are covered.
    EXPECT_FALSE(history.undoEntries().back().redo == nullptr);
    EXPECT_TRUE(history.redoEntries().back().undo == nullptr);
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.redo());
    EXPECT_TRUE(history.redo());
    // The added action runs after each command's own: undo b, redo b, redo c.
    EXPECT_EQ(log, "-b!+b!+c!");
    history.clear();
    EXPECT_TRUE(history.undoEntries().empty());
    EXPECT_TRUE(history.redoEntries().empty());
}

TEST(PlanHistory, EveryRunTellsTheChangesOfItsCommandAndAnEmptySideTellsNothing)
{
    std::string log;
    std::vector<PlanChanges> told;
    PlanHistory history;
    history.setNotify([&told](PlanChanges changes) { told.push_back(changes); });
    EXPECT_FALSE(history.undo());
    EXPECT_TRUE(told.empty());

    PlanCommand narrow = logged(log, "a");
    narrow.changes = PlanChange::markups | PlanChange::selection;
    history.perform(narrow); // the edit is the command's redo
    history.push(logged(log, "b"));
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(log, "+a-b-a+a");
    // The five reports come from perform a, push b, undo b, undo a and redo a. A command without
    // its own changes, such as b, reports all.
    const std::vector<PlanChanges> expected = {narrow.changes, PlanChange::all, PlanChange::all, narrow.changes,
                                               narrow.changes};
    EXPECT_EQ(told, expected);
}
