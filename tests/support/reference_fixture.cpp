/*
 * Fills a folder with small replacement files at the paths the reference suite names, choosing the
 * content by the kind of each case. Models are gathered from three lists and written once per
 * path, then the drawings follow, then the floor plans. The returned list collects the paths in
 * that order.
 */
#include "support/reference_fixture.h"

#include "core/testing/reference_suite.h"
#include "core/util/zarn_error.h"
#include "support/cad_fixture.h"
#include "support/floor_plan_fixture.h"
#include "support/ifc_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace ReferenceFixture {

namespace {

// Creates missing parent folders first, and treats a short write as a failure, just like a file
// that cannot be opened.
QString writeFile(const QString& root, const QString& relative, const QByteArray& bytes)
{
    const QString path = ReferenceSuite::join(root, relative);
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QFileInfo(path).path()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    return path;
}

} // namespace

QStringList writeAll(const QString& dir)
{
    QStringList written;
    // Every model of the cases and of the page's lists, once; the two houses take turns.
    QStringList models;
    for (const ReferenceCase& c : ReferenceSuite::cases())
        if (c.kind == u"ifc")
            models << c.path;
    models << ReferenceSuite::testModels() << ReferenceSuite::sampleModels();
    QSet<QString> seen;
    // Advances only for paths not seen before, so the houses alternate over distinct models: the
    // first and third get house4, the second house2x3.
    int turn = 0;
    for (const QString& model : models) {
        if (seen.contains(model))
            continue;
        seen.insert(model);
        written << writeFile(dir, model, turn++ % 2 == 0 ? IfcFixture::house4() : IfcFixture::house2x3());
    }
    const QByteArray drawings[] = {CadFixture::houseAc1027(), CadFixture::houseAc1015(), CadFixture::houseAc1009()};
    int drawing = 0;
    for (const ReferenceCase& c : ReferenceSuite::cases()) {
        // The three DXF versions rotate, so a fourth drawing gets the first again. A DWG stub is 6
        // version characters plus 122 zero bytes, 128 in all.
        if (c.kind == u"dxf")
            written << writeFile(dir, c.path, drawings[drawing++ % 3]);
        else if (c.kind == u"dwg")
            written << writeFile(dir, c.path, QByteArray(dwgVersion) + QByteArray(122, '\0'));
    }
    written << ZarnFloorPlanFixture::writeAll(QDir(dir).filePath(QStringLiteral("08_Plaene/Haus_A")));
    return written;
}

} // namespace ReferenceFixture
