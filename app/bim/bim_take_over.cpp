/*
 * Connects the models page to the workspace: pageInputs packs a callback that runs the merge and
 * then the checked save. The outcome comes back through `done` or `failed`, and `done` runs only
 * after the save has reported success. An error of the merge ends the run before anything is
 * saved.
 */
#include "bim/bim_take_over.h"

#include "core/domain/workspace_records.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <QPointer>

BimPageInputs BimTakeOver::pageInputs(ShellContext& context)
{
    const ProjectInfo& project = context.workspace().activeProject();
    BimPageInputs inputs;
    inputs.key = QStringLiteral("bim.page.") + project.id;
    inputs.projectId = project.id;
    inputs.projectNumber = project.number;
    inputs.projectName = project.name;
    // The page may call back after the shell is gone, so the callback holds a guard and tests it
    // before each use instead of keeping the bare context. The project id is copied, since
    // `project` is only a local reference.
    const ShellGuard guard(context);
    inputs.onApplyStructure = [guard, projectId = project.id](const BimStructureProposal& proposal,
                                                              std::function<void(BimStructureResult)> done,
                                                              std::function<void(std::exception_ptr)> failed) {
        if (!guard) {
            failed(std::make_exception_ptr(ZarnError(QStringLiteral("Das Programmfenster ist geschlossen."))));
            return;
        }
        applyBimStructure(*guard, projectId, proposal, std::move(done), std::move(failed));
    };
    return inputs;
}

BimStructureResult BimTakeOver::applyToWorkspace(ZarnWorkspace& workspace, const QString& projectId,
                                                 const BimStructureProposal& proposal)
{
    // The merge works on a local copy; if it throws, setStructure is not reached and the workspace
    // keeps its structure.
    ProjectStructure structure = workspace.structureFor(projectId);
    const BimStructureResult result = mergeStructure(structure, proposal);
    workspace.setStructure(structure);
    return result;
}

void BimTakeOver::applyBimStructure(ShellContext& context, const QString& projectId,
                                    const BimStructureProposal& proposal, std::function<void(BimStructureResult)> done,
                                    std::function<void(std::exception_ptr)> failed)
{
    // Declared outside the try block because the save callback needs it; the catch covers the
    // merge, not the save.
    BimStructureResult result;
    try {
        result = applyToWorkspace(context.workspace(), projectId, proposal);
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    // No link is stored for a structure that did not reach the database.
    context.workspace().saveChecked([result, done = std::move(done), failed = std::move(failed)](bool stored) {
        if (stored)
            done(result);
        else
            failed(std::make_exception_ptr(ZarnError(QStringLiteral("Die Projektstruktur wurde nicht gespeichert."))));
    });
}
