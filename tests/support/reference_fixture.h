#pragma once

#include <QString>
#include <QStringList>

// Stand-ins of our own for the reference project's files, at the paths the reference suite and
// the test page read: the IFC houses of IfcFixture for the models, the DXF houses of CadFixture
// for the drawings, a DWG stub and the floor plans of ZarnFloorPlanFixture as plan PDFs.
namespace ReferenceFixture {

// The stub's bytes: a version code and zero bytes, as far as the suite reads a DWG.
inline constexpr char dwgVersion[] = "AC1032";

// Writes every file below dir (made when missing); returns the paths written. Throws ZarnError
// when a file cannot be written.
QStringList writeAll(const QString& dir);

} // namespace ReferenceFixture
