#pragma once

// Whether the two background runners, the database worker (ZarnAsync) and the task runner
// (ZarnTask), have work; neither call blocks. Declared apart from the runners' own headers, which
// some 600 files include, for the few callers that ask (the layout audit between its presses).
namespace ZarnRunners {

// True while no job of the database worker waits or runs.
bool databaseIdle();
// True while no job of the task runner waits or runs.
bool tasksIdle();

} // namespace ZarnRunners
