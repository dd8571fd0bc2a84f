/*
 * Registers a CadViewer service that packs its arguments into one CadViewerArgs record and passes
 * them, with the callback for closing, to the viewer page. The adapter keeps no state of its own.
 */
#include "cad/cad_module.h"

#include "cad/cad_viewer_page.h"
#include "shell/services/cad_viewer.h"
#include "shell/shell_module_registry.h"

namespace {

class CadModuleViewer : public CadViewer {
public:
    void open(QWidget* over, const QString& cacheDir, const QString& drawingPath, const std::optional<QString>& pdfPath,
              const QString& projectId, std::function<void()> closed) override
    {
        CadViewerPage::open(over, CadViewerArgs{cacheDir, drawingPath, pdfPath, projectId}, std::move(closed));
    }
};

} // namespace

void registerCadModule(ShellModuleRegistry& modules)
{
    modules.services.provide<CadViewer>(std::make_shared<CadModuleViewer>());
}
