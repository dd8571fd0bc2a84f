#pragma once

#include <QString>
#include <optional>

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
