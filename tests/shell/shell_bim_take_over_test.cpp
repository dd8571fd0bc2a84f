// The models room's take-over into the project structure of the shell's workspace.
#include "shell/shell_support.h"

#include "bim/bim_take_over.h"
#include "core/diagnostics/failure_report.h"
#include "core/workspace/zarn_workspace.h"
#include "modules.h"
#include "shell/zarnova_shell.h"

#include <gtest/gtest.h>

namespace {

// The smallest proposal that reaches every depth: one building, one level, one room. The room's id
// "sp-1" is the key under which the result later returns the id of the room in the project.
BimStructureProposal takeOverProposal()
{
    BimStructureProposal proposal;
    proposal.modelId = QStringLiteral("m-1");
    proposal.buildingCode = QStringLiteral("A");
    proposal.buildingName = QStringLiteral("Haus A");
    proposal.levels = {
        BimLevelProposal{{QStringLiteral("s-eg")},
                         QStringLiteral("EG"),
                         QStringLiteral("EG"),
                         {BimRoomProposal{QStringLiteral("sp-1"), QStringLiteral("0.01"), QStringLiteral("Wohnen")}}}};
    return proposal;
}

// Collects the outcome of one take-over. Both callbacks capture this object, so it has to outlive
// the run it started.
struct TakeOverAnswer {
    std::optional<BimStructureResult> result;
    std::optional<QString> error;

    void run(const BimPageInputs& inputs)
    {
        // Clears the previous outcome so the object can be used again. A leftover error would end
        // the wait below at once and pass for the answer of the second run.
        result.reset();
        error.reset();
        inputs.onApplyStructure(
            takeOverProposal(), [this](BimStructureResult given) { result = std::move(given); },
            [this](std::exception_ptr failure) { error = ZarnFailure::message(failure); });
        // The outcome of the wait is not used: after a timeout both fields are empty, and the
        // caller's checks fail on that.
        ShellTest::settle([this] { return result || error; });
    }
};

} // namespace

TEST(BimTakeOver, GoesToTheProjectThePageWasBuiltForAndIsSaved)
{
    ShellTest::freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
    const ProjectInfo shown = state.projects.last();
    state.activeProjectId = shown.id;
    // The inputs are made while the last project is active and must stay bound to it.
    const BimPageInputs inputs = BimTakeOver::pageInputs(state);
    EXPECT_EQ(inputs.key, "bim.page." + shown.id);
    EXPECT_EQ(inputs.projectNumber, shown.number);

    // Switches to another project before applying. If the take-over looked up the active project
    // only now, the building would land in the first one, which the checks below rule out.
    state.activeProjectId = state.projects.first().id;
    TakeOverAnswer answer;
    answer.run(inputs);
    ASSERT_TRUE(answer.result);
    EXPECT_EQ(answer.result->roomIds.size(), 1);
    EXPECT_EQ(state.structureFor(shown.id).buildings.size(), 1);
    EXPECT_TRUE(state.structureFor(state.projects.first().id).buildings.isEmpty());
    // Background work has to end before the workspace file is read, or the read could come too
    // early.
    ZarnAsync::waitForIdle();
    const QString stored = QString::fromUtf8(ShellTest::readFile(ZarnovaShellState::workspaceFile()));
    EXPECT_TRUE(stored.contains(answer.result->roomIds.value("sp-1")));
}

TEST(BimTakeOver, AFailedSaveIsReportedAndTheMergedStructureIsReusedNextTime)
{
    ShellTest::freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
    state.activeProjectId = state.projects.last().id;
    // Set before the first run, so both runs merge in memory and then fail to save.
    state.workspace().refuseSaves(QStringLiteral("Test"));
    const BimPageInputs inputs = BimTakeOver::pageInputs(state);
    TakeOverAnswer answer;
    answer.run(inputs);
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(answer.error, "Die Projektstruktur wurde nicht gespeichert.");
    // The second run meets the structure that the first one left in memory. It must find that
    // building, level and room again: the counts below stay at 1, where a second merge that only
    // appended would give 2.
    answer.run(inputs);
    EXPECT_EQ(answer.error, "Die Projektstruktur wurde nicht gespeichert.");
    const ProjectStructure structure = state.structureFor(inputs.projectId);
    ASSERT_EQ(structure.buildings.size(), 1);
    EXPECT_EQ(structure.buildings[0].levels.size(), 1);
    EXPECT_EQ(structure.buildings[0].levels[0].rooms.size(), 1);
}
