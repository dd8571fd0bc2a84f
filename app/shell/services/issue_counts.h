#pragma once

#include <QList>
#include <QMap>
#include <QString>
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

    // --- what the last refresh read for the active project
    // True while a refresh runs: one asked for meanwhile returns at once.
    virtual bool refreshing(const ShellContext& context) const = 0;
    // The project and the store's change stamp it read ("<project id>#<stamp>"); empty before.
    virtual QString changeKey(const ShellContext& context) const = 0;
    // The issues of the older plan and document stores (the live ones of an open plan viewer).
    virtual const QList<ProjectIssue>& legacyPlanIssues(const ShellContext& context) const = 0;
    virtual const QList<ProjectIssue>& legacyDocumentIssues(const ShellContext& context) const = 0;
    // The active project's issues: the store's, then the older stores' not mirrored yet.
    virtual const QList<ProjectIssue>& issues(const ShellContext& context) const = 0;
    // Issue id -> "comments" / "attachments" -> count.
    virtual const QMap<QString, QMap<QString, int>>& interactionCounts(const ShellContext& context) const = 0;
    // Plan room id -> label.
    virtual const QMap<QString, QString>& roomLabels(const ShellContext& context) const = 0;
};
