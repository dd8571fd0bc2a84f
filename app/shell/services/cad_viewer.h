#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Opens a DWG or DXF drawing in the CAD viewer, laid over the whole window of `over`; `closed`
// runs once the viewer has gone.
class CadViewer {
public:
    virtual ~CadViewer() = default;
    virtual void open(QWidget* over, const QString& cacheDir, const QString& drawingPath,
                      const std::optional<QString>& pdfPath, const QString& projectId,
                      std::function<void()> closed) = 0;
};
