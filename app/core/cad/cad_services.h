#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

// Opens the CAD viewer as a page of its own over `context` (a widget); `closed` runs when the
// user leaves it.
class CadViewer {
public:
    virtual ~CadViewer() = default;

    // The installed viewer (not owned), or null while there is none.
    static CadViewer* instance();
    static void setInstance(CadViewer* viewer);

    virtual void open(QObject* context, const QString& cacheDir, const QString& drawingPath,
                      const std::optional<QString>& pdfPath, const QString& projectId,
                      std::function<void()> closed) = 0;
};
