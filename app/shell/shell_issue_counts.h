#pragma once

#include "shell/services/issue_counts.h"

#include <memory>

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>

class ZarnovaShellState;

// The issue counts of the sidebar and the merged issue list of the active project, reloaded when
// the issue store's change stamp moves; a redraw only when something shown has changed.
class ZARN_APP_EXPORT ShellIssueCounts {
public:
    static constexpr int refreshInterval = 3000; // ms

    // Starts the 3 s refresh and the refreshes after the first load and after a project switch.
    static void install(ZarnovaShellState& state);
    // The counts as the service modules reach them by.
    static std::shared_ptr<IssueCounts> service(ZarnovaShellState& state);

    // Never reports an error; `done` runs when the refresh has ended or was skipped.
    static void refresh(ZarnovaShellState& state, bool onlyIfChanged = false, std::function<void()> done = {});
    static void acceptLivePlanIssueCounts(ZarnovaShellState& state, const QList<ProjectIssue>& issues);
    static void clearLivePlanIssueCounts(ZarnovaShellState& state);

    // Central issues first (keyed by legacy source and id, else their own id), then legacy plan
    // and document issues whose key is not taken yet.
    static QList<ProjectIssue> merge(const QList<ProjectIssue>& central, const QList<ProjectIssue>& planIssues,
                                     const QList<ProjectIssue>& documentIssues);
    static QString signature(const QList<ProjectIssue>& issues,
                             const QMap<QString, QMap<QString, int>>& interactionCounts);
};
