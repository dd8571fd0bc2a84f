#include "core/cad/cad_services.h"

namespace {

CadViewer*& installedViewer()
{
    static CadViewer* viewer = nullptr;
    return viewer;
}

} // namespace

CadViewer* CadViewer::instance()
{
    return installedViewer();
}

void CadViewer::setInstance(CadViewer* viewer)
{
    installedViewer() = viewer;
}
