#pragma once

#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class QWidget;
class ZarnovaShellState;

// Removing projects for good: after a database backup every row of the projects, their plan
// viewer files and cover images, and their entries in the workspace, which is then saved.
class ZARN_APP_EXPORT ShellProjectDelete {
public:
    // Asks "Projekt löschen?" and purges the one project, in the cloud too when it is shared there.
    static void deleteProject(ZarnovaShellState& state, const ProjectInfo& project, QWidget* parent = nullptr);
    // Asks for the typed word and purges every local and every shared project.
    static void deleteAllProjects(ZarnovaShellState& state, QWidget* parent = nullptr);
    // Whether the typed text unlocks "Alle Projekte löschen": the word, blanks and case aside.
    static bool deleteAllConfirmed(const QString& typed);

    // Does nothing while another purge runs. `cloudIds` are to be deleted in the cloud first; with
    // `all` they are purged here too. Every outcome is shown to the user and logged; `done` runs on
    // the UI thread at the end.
    static void purgeProjects(ZarnovaShellState& state, const QList<ProjectInfo>& projects,
                              const QSet<QString>& cloudIds, std::function<void()> done = {}, bool all = false);

    // What an empty project list receives: the project to start with.
    static ProjectInfo starterProject(const QString& projectManager);
};
