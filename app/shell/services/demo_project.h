#pragma once

class ShellContext;

// The sample project action of the administration's entry "Musterprojekt": creates the sample
// project, or opens or rebuilds it. While no module provides it the entry says it is not there yet.
class DemoProject {
public:
    virtual ~DemoProject() = default;
    virtual void create(ShellContext& context) = 0;
};
