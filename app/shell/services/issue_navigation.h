#pragma once

#include <QString>

class ShellContext;

// Shows one issue in the issue centre of its kind.
class IssueNavigation {
public:
    virtual ~IssueNavigation() = default;
    virtual void openIssue(ShellContext& context, const QString& projectId, const QString& issueId) = 0;
};
