#pragma once

#include "support/file_tree.h"
#include "support/ifc_fixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QString>

// A project folder as offices keep them: plan PDFs by plan code, the architecture model of the
// IFC2X3 house dated in its name with an older copy below, the IFC4 house as the structure model
// and one drawing.
namespace ProjectFolderFixture {

// The IFC2X3 house whose site carries a postcode and place.
inline QByteArray houseWithSite(const QByteArray& site)
{
    QByteArray bytes = IfcFixture::house2x3();
    bytes.replace(QByteArrayLiteral("'Grundst\\X2\\00FC\\X0\\ck'"), "'" + site + "'");
    return bytes;
}

// The names of the three plan PDFs: two revisions of the ground floor plan, one of the first floor.
inline QStringList planNames()
{
    return {QStringLiteral("P1-AR-PLAN-A-GR-E0-AP-A 101-01_Rev_A.pdf"),
            QStringLiteral("P1-AR-PLAN-A-GR-E0-AP-A 101-02_Rev_B.pdf"),
            QStringLiteral("P1-AR-PLAN-A-GR-O1-AP-A 102-01_Rev_A.pdf")};
}

// Writes the folder below root; returns root.
inline QString write(const QString& root)
{
    const QDateTime when(QDate(2024, 5, 3), QTime(9, 0));
    for (const QString& name : planNames())
        ZarnTestFiles::put(root, QStringLiteral("Pläne/") + name, when);
    QDir().mkpath(root + QStringLiteral("/Modelle/alt"));
    const QByteArray architecture = houseWithSite("9490 Vaduz");
    ZarnTestFiles::write(root + QStringLiteral("/Modelle/ABC1-AR-MODEL-A-GES_03.05.2024.ifc"), architecture);
    ZarnTestFiles::write(root + QStringLiteral("/Modelle/alt/ABC1-AR-MODEL-A-GES_10.01.2024.ifc"), architecture);
    ZarnTestFiles::write(root + QStringLiteral("/Modelle/ABC1-TW-MODEL-A-GES.ifc"), IfcFixture::house4());
    ZarnTestFiles::put(root, QStringLiteral("CAD/Lageplan.dwg"), when, 0);
    return root;
}

} // namespace ProjectFolderFixture
