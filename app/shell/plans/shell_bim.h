#pragma once

#include "core/bim/bim_structure.h"
#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;
class ShellContext;

// What the models page is given by the shell.
struct BimPageInputs {
    QString key; // "bim.page." + project id
    QString projectId;
    QString projectNumber;
    QString projectName;
    std::function<BimStructureResult(const BimStructureProposal&)> onApplyStructure;
};

// The shell's side of models and drawings: a model's storeys and spaces into the project
// structure, and DWG/DXF drawings in the CAD viewer.
class ZARN_APP_EXPORT ShellBim {
public:
    // The models module's page factory around the model register's page: each build gets the
    // active project's inputs.
    static ShellModulePage modelsPage(std::function<QWidget*(const BimPageInputs&)> makePage);
    static BimPageInputs bimPageInputs(ShellContext& context);

    // Takes the proposal into the project's structure, saves and returns the links with the
    // summary. Existing buildings, levels and rooms are matched by name key and never changed.
    static BimStructureResult applyBimStructure(ShellContext& context, const QString& projectId,
                                                const BimStructureProposal& proposal);
    // The merge itself on one structure.
    static BimStructureResult mergeStructure(ProjectStructure& structure, const BimStructureProposal& proposal);

    // "cache/dwg" in the data folder, where the CAD viewer keeps converted drawings.
    static QString cadCacheDir();
    // Opens the CAD viewer over the shell; `closed` runs when it is left (at once without viewer).
    static void openCadFile(ShellContext& context, const QString& drawingPath,
                            const std::optional<QString>& pdfPath = std::nullopt, std::function<void()> closed = {});
    static void pickCadFile(ShellContext& context);
    // The drawing beside a plan PDF that carries the same plan number.
    static void openPlanCad(ShellContext& context, const std::optional<QString>& pdfPath);
};
