#pragma once

struct ShellWorkspace;
struct TrainingProjectParts;

namespace TrainingWorkspace {

// The training project's records into the workspace lists, the training project made active. A
// training project still there (a reset that did not remove everything) is replaced rather than
// listed twice.
void addParts(ShellWorkspace& workspace, const TrainingProjectParts& parts);

} // namespace TrainingWorkspace
