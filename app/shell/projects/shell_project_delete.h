#pragma once

#include "core/domain/workspace_records.h"
#include "core/projects/project_lifecycle.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QWidget;
class ShellContext;

// Removing projects for good: the questions, the progress and the messages around
// ProjectLifecycle's purge (a database backup, every row of the projects, their plan viewer files
// and cover images, and their entries in the workspace, which is then saved).
class ZARN_APP_EXPORT ShellProjectDelete {
public:
    using PurgeFlags = ProjectPurgeFlags;

    // Asks "Projekt löschen?" and purges the one project, in the cloud too when it is shared there.
    static void deleteProject(ShellContext& context, const ProjectInfo& project, QWidget* parent = nullptr);
    // Asks for the typed word and purges every local and every shared project.
    static void deleteAllProjects(ShellContext& context, QWidget* parent = nullptr);
    // Whether the typed text unlocks "Alle Projekte löschen": the word, blanks and case aside.
    static bool deleteAllConfirmed(const QString& typed);

    // Does nothing while another purge runs. `cloudIds` are deleted in the cloud first, in order;
    // a cloud failure leaves this device unchanged. Every outcome is shown to the user and
    // logged; `done` runs on the UI thread at the end.
    static void purgeProjects(ShellContext& context, const QList<ProjectInfo>& projects, const QStringList& cloudIds,
                              PurgeFlags flags = {}, std::function<void()> done = {});

    // After a sync run: removes projects deleted in the cloud, lets an untouched starter give way
    // to the company's, and shares new local projects. `done` gets whether one was shared;
    // `failed` gets any error other than a cloud error while sharing. Both on the UI thread.
    static void syncProjectPresence(ShellContext& context, std::function<void(bool shared)> done,
                                    std::function<void(std::exception_ptr)> failed);
};
