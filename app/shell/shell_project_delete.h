#pragma once

#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class ZarnovaShellState;

// Removing projects for good: after a database backup every row of the projects, their plan
// viewer files and cover images, and their entries in the workspace, which is then saved.
class ZARN_APP_EXPORT ShellProjectDelete {
public:
    // Does nothing while another purge runs. `cloudIds` are to be deleted in the cloud first.
    // Every outcome is shown to the user and logged; `done` runs on the UI thread at the end.
    static void purgeProjects(ZarnovaShellState& state, const QList<ProjectInfo>& projects,
                              const QSet<QString>& cloudIds, std::function<void()> done = {});

    // What an empty project list receives: the project to start with.
    static ProjectInfo starterProject(const QString& projectManager);
};
