#pragma once

class ShellContext;

// The frame's sample project action: creates the sample, or selects or rebuilds it.
class DemoProject {
public:
    virtual ~DemoProject() = default;
    virtual void open(ShellContext& context) = 0;
};
