#pragma once

#include "core/ui/app_export.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;
class ShellContext;

// The shell's side of drawings: DWG/DXF drawings in the CAD viewer.
class ZARN_APP_EXPORT ShellBim {
public:
    // "cache/dwg" in the data folder, where the CAD viewer keeps converted drawings.
    static QString cadCacheDir();
    // Opens the CAD viewer over the shell; `closed` runs when it is left (at once without viewer).
    static void openCadFile(ShellContext& context, const QString& drawingPath,
                            const std::optional<QString>& pdfPath = std::nullopt, std::function<void()> closed = {});
    static void pickCadFile(ShellContext& context);
    // The drawing beside a plan PDF that carries the same plan number.
    static void openPlanCad(ShellContext& context, const std::optional<QString>& pdfPath);
};
