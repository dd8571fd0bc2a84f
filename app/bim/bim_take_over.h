#pragma once

#include "bim/bim_page_state.h"
#include "core/ui/app_export.h"

#include <QString>

class ShellContext;
class ZarnWorkspace;

// What the models page is given by the shell: the active project and the take-over into its
// structure.
struct BimPageInputs {
    QString key; // "bim.page." + project id
    QString projectId;
    QString projectNumber;
    QString projectName;
    BimApplyStructure onApplyStructure;
};

// The models room's side of the take-over: the proposal merged into the workspace's project
// structure and saved, as the shell keeps it.
class ZARN_APP_EXPORT BimTakeOver {
public:
    // The inputs of the active project; the take-over goes to that project even after a switch.
    static BimPageInputs pageInputs(ShellContext& context);
    // Merges the proposal into the project's structure and puts it into the workspace (not saved).
    static BimStructureResult applyToWorkspace(ZarnWorkspace& workspace, const QString& projectId,
                                               const BimStructureProposal& proposal);
    // applyToWorkspace, then the save; `failed` gets the error of either. What the merge put into
    // the workspace stays after a failed save, so a second run reuses it.
    static void applyBimStructure(ShellContext& context, const QString& projectId, const BimStructureProposal& proposal,
                                  std::function<void(BimStructureResult)> done,
                                  std::function<void(std::exception_ptr)> failed);
};
