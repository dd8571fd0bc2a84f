#pragma once

#include <QList>
#include <functional>

class ShellContext;
struct ProjectIssue;

// The issue figures of the sidebar and top bar, which the frame keeps up to date.
class IssueCounts {
public:
    virtual ~IssueCounts() = default;
    // Reads the counts again (only when the issues changed, with `onlyIfChanged`).
    virtual void refresh(ShellContext& context, bool onlyIfChanged = false, std::function<void()> done = {}) = 0;
    // The issues an open plan viewer holds, counted before they are stored.
    virtual void acceptLivePlanIssueCounts(ShellContext& context, const QList<ProjectIssue>& issues) = 0;
    virtual void clearLivePlanIssueCounts(ShellContext& context) = 0;
};
