#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

// Finds the drawing that belongs to a plan PDF. Until the CAD file engine is installed, no
// drawing is ever found.
class CadPlanMatch {
public:
    virtual ~CadPlanMatch() = default;

    // A DWG or DXF file in the PDF's folder carrying the same plan, DWG before DXF; or none.
    static std::optional<QString> cadFor(const QString& pdfPath);
    // Replaces the process-wide matcher (not owned); null puts back the one that finds nothing.
    static void setInstance(CadPlanMatch* match);

    virtual std::optional<QString> find(const QString& pdfPath) const = 0;
};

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
