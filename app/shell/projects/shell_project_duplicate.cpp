#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/domain/project_duplication.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"
#include "shell/plans/shell_plans.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_issue_counts.h"
#include "shell/zarnova_shell.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

// Asks nothing, so the dialog parent goes unused.
void ShellProjects::duplicateProject(ZarnovaShellState& state, const QString& projectId, QWidget*)
{
    const auto found = std::find_if(state.projects.cbegin(), state.projects.cend(),
                                    [&projectId](const ProjectInfo& project) { return project.id == projectId; });
    if (found == state.projects.cend())
        return;
    const ProjectInfo source = *found;

    ProjectDuplication::Workspace workspace;
    workspace.projects = state.projects;
    workspace.projectStructures = state.projectStructures;
    workspace.plans = state.plans;
    workspace.documentFolders = state.documentFolders;
    workspace.documents = state.documents;
    ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, workspace, ZarnIdFactory::uniqueMicros(),
                                                                  ZarnClock::nowLocal().toIso8601());

    if (!source.imagePath.isEmpty() && QFileInfo::exists(source.imagePath)) {
        try {
            copy.project.imagePath = state.copyProjectImage(copy.project.id, source.imagePath);
        } catch (...) {
            // The copy is still whole without its cover; the user can pick one again.
            ZarnFailure::report(QStringLiteral("Projektbild kopieren"), std::current_exception());
        }
    }

    const QString newId = copy.project.id;
    state.redraw([&] {
        state.projects.append(copy.project);
        state.projectStructures.append(copy.projectStructures);
        state.plans.append(copy.plans);
        state.documentFolders.append(copy.documentFolders);
        state.documents.append(copy.documents);
        ShellIssueCounts::clearLivePlanIssueCounts(state);
        state.activeProjectId = newId;
        ShellPlans::closeViewer(state);
    });

    const ProjectInfo& p = copy.project;
    const UnifiedCore::ProjectStandardProfile profile(p.countryProfile, p.classificationSystem, p.librarySystem,
                                                      p.exchangeFormat, p.currency);
    QPointer<ZarnovaShellState> guard(&state);
    // The profile goes into the project's database row, which the workspace save writes first.
    state.saveWorkspace([guard, newId, profile, message = ProjectDuplication::report(copy)] {
        ZarnAsync::run(
            guard.data(),
            [newId, profile] { UnifiedCoreRepository(ZarnDatabase::instance()).saveProjectProfile(newId, profile); },
            [guard, message] {
                if (guard && guard->shown())
                    guard->showSnack(message);
            },
            [](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Projekt duplizieren"), error); });
    });
}
