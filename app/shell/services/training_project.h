#pragma once

class ShellContext;

// The frame's training project action: opens the training project, or builds it first.
class TrainingProject {
public:
    virtual ~TrainingProject() = default;
    virtual void open(ShellContext& context) = 0;
};
