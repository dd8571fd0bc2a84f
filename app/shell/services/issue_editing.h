#pragma once

#include <functional>

class ShellContext;

// The issue dialog as other modules open it (the issues module provides it).
class IssueEditing {
public:
    virtual ~IssueEditing() = default;
    // The new-issue dialog for the active project, its kind that of the module shown (5 defect,
    // 6 RFI, else task); `closed` runs once it has ended (and a save with it).
    virtual void createIssue(ShellContext& context, std::function<void()> closed = {}) = 0;
};
