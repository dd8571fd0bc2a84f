#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QRegularExpression;

// Pairs a PDF plan with its DWG or DXF drawing in the same folder, by file names alone: two names
// belong together when they carry the same plan number or the same structured plan code.
class CadPlanMatch {
public:
    // The matching ".pdf" in the drawing's folder, or none.
    static std::optional<QString> pdfFor(const QString& drawingPath);
    // The matching ".dwg" or ".dxf" in the PDF's folder, DWG before DXF, or none.
    static std::optional<QString> cadFor(const QString& pdfPath);
    static bool same(const QString& a, const QString& b);
    // "A101-01", "205-03": the digits before the separator as written, the ones after padded to two.
    static QString numberKey(const QString& name);
    // "PRJ-AR-PLAN-B-GR-E0-AP", or empty.
    static QString codeKey(const QString& name);
    // The last part of a path, split at backslashes and slashes.
    static QString _name(const QString& path);

private:
    static const QRegularExpression& _leadNumber();
    static const QRegularExpression& _number();
    static const QRegularExpression& _code();
    // Throws ZarnError when an existing folder cannot be listed.
    static std::optional<QString> _find(const QString& path, const QStringList& extensions);
};
