// CAD files: the project's own drawings, reading DXF files, text cleaning, colour indexes and the
// version code of DWG files.
#include "zarn_tool.h"

#include "core/cad/cad_scene.h"
#include "core/cad/dxf_reader.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/cad_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

using ZarnJson::str;

double cadPeakRssMb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::round(double(usage.ru_maxrss) / 1024.0 * 10) / 10;
#else
    return 0;
#endif
}

ordered_json cadFixture(const ZarnToolArgs& args)
{
    const QString dir = args.positional(0, QStringLiteral("<Ordner>"));
    const qint64 mb = args.intOption(QStringLiteral("mb")).value_or(0);
    if (mb < 0)
        throw ZarnError(QStringLiteral("--mb braucht eine Größe ab 0."));
    ordered_json files = ordered_json::object();
    for (const QString& name : CadFixture::writeAll(dir, mb * 1024 * 1024))
        files[name.toStdString()] = QFileInfo(QDir(dir).filePath(name)).size();
    return {{"dir", str(QDir(dir).absolutePath())}, {"files", files}};
}

ordered_json readOne(const QString& path, qint64 polylines, qint64 texts)
{
    DxfReader::checkFile(path);
    QElapsedTimer timer;
    timer.start();
    const DxfDrawing drawing = DxfReader::readFile(path);
    ordered_json out = {{"file", str(QFileInfo(path).fileName())}};
    out.update(CadFixture::readJson(drawing, polylines, texts));
    out["ms"] = timer.elapsed();
    out["peakRssMb"] = cadPeakRssMb();
    return out;
}

ordered_json cadRead(const ZarnToolArgs& args)
{
    const QStringList files = args.positional();
    if (files.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt <Datei>."));
    const qint64 polylines = args.intOption(QStringLiteral("polylines")).value_or(0);
    const qint64 texts = args.intOption(QStringLiteral("texts")).value_or(0);
    if (files.size() == 1)
        return readOne(files.front(), polylines, texts);
    // Several files: one line each, a refused one with its message, then the tally.
    qint64 refused = 0;
    for (const QString& path : files) {
        try {
            ZarnTool::printJsonLine(readOne(path, polylines, texts));
        } catch (const ZarnError& error) {
            ++refused;
            ZarnTool::printJsonLine({{"file", str(QFileInfo(path).fileName())}, {"error", str(error.message())}});
        }
    }
    return {{"files", qint64(files.size())}, {"refused", refused}};
}

ordered_json cadClean(const ZarnToolArgs& args)
{
    return {{"text", str(DxfReader::cleanText(args.positional(0, QStringLiteral("<Text>"))))}};
}

ordered_json cadAci(const ZarnToolArgs& args)
{
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt <Index>."));
    ordered_json out = ordered_json::object();
    for (const QString& word : args.positional()) {
        bool ok = false;
        const qint64 index = word.toLongLong(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("Der Farbindex „%1“ ist keine ganze Zahl.").arg(word));
        out[word.toStdString()] =
            QStringLiteral("%1").arg(aciToRgb(index), 8, 16, QLatin1Char('0')).toUpper().toStdString();
    }
    return out;
}

ordered_json cadDwgVersion(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    return {{"version", str(DxfReader::dwgVersion(path))}, {"size", QFileInfo(path).size()}};
}

// A finite number given on the command line, for coordinates and distances.
double cadNumber(const ZarnToolArgs& args, int index, const QString& what)
{
    const QString word = args.positional(index, what);
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw ZarnError(QStringLiteral("„%1“ ist keine Zahl für %2.").arg(word, what));
    return value;
}

double cadDistance(const ZarnToolArgs& args, int index, const QString& what)
{
    const double value = cadNumber(args, index, what);
    if (value < 0)
        throw ZarnError(QStringLiteral("%1 darf nicht negativ sein.").arg(what));
    return value;
}

ordered_json cadScene(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    QElapsedTimer timer;
    timer.start();
    const CadScene scene = CadScene::open(path, args.option(QStringLiteral("name")));
    ordered_json out = CadFixture::sceneJson(scene);
    out["ms"] = timer.elapsed();
    out["peakRssMb"] = cadPeakRssMb();
    return out;
}

// Queries take the file's coordinates; the scene's are shifted by its origin.
ordered_json cadPick(const ZarnToolArgs& args)
{
    const CadScene scene = CadScene::open(args.positional(0, QStringLiteral("<Datei>")));
    const double x = cadNumber(args, 1, QStringLiteral("<x>")) - scene.originX();
    const double y = cadNumber(args, 2, QStringLiteral("<y>")) - scene.originY();
    const std::optional<qint32> id = scene.pickEntity(x, y, cadDistance(args, 3, QStringLiteral("<Toleranz>")));
    if (!id)
        return {{"id", nullptr}};
    ordered_json out = {{"id", *id}, {"type", nullptr}, {"layer", nullptr}};
    if (*id >= 0 && size_t(*id) < scene.entities().size()) {
        out["type"] = str(scene.entities()[size_t(*id)].type);
        out["layer"] = str(scene.entities()[size_t(*id)].layer);
    }
    return out;
}

ordered_json cadRect(const ZarnToolArgs& args)
{
    const CadScene scene = CadScene::open(args.positional(0, QStringLiteral("<Datei>")));
    const double x1 = cadNumber(args, 1, QStringLiteral("<x1>")) - scene.originX();
    const double y1 = cadNumber(args, 2, QStringLiteral("<y1>")) - scene.originY();
    const double x2 = cadNumber(args, 3, QStringLiteral("<x2>")) - scene.originX();
    const double y2 = cadNumber(args, 4, QStringLiteral("<y2>")) - scene.originY();
    const std::vector<qint32> ids = scene.entitiesInRect(x1, y1, x2, y2);
    return {{"ids", ids}, {"count", qint64(ids.size())}};
}

ordered_json cadSnap(const ZarnToolArgs& args)
{
    const CadScene scene = CadScene::open(args.positional(0, QStringLiteral("<Datei>")));
    const double x = cadNumber(args, 1, QStringLiteral("<x>")) - scene.originX();
    const double y = cadNumber(args, 2, QStringLiteral("<y>")) - scene.originY();
    const auto vertex = scene.nearestVertex(x, y, cadDistance(args, 3, QStringLiteral("<Radius>")));
    if (!vertex)
        return {{"vertex", nullptr}};
    return {{"vertex", {vertex->first + scene.originX(), vertex->second + scene.originY()}}};
}

ordered_json cad(const QStringList& words)
{
    const QString verb = words.value(0);
    const QStringList rest = words.mid(1);
    if (verb == u"fixture")
        return cadFixture(ZarnToolArgs::parse(rest, {QStringLiteral("mb")}));
    if (verb == u"read")
        return cadRead(ZarnToolArgs::parse(rest, {QStringLiteral("polylines"), QStringLiteral("texts")}));
    if (verb == u"clean")
        return cadClean(ZarnToolArgs::parse(rest));
    if (verb == u"aci")
        return cadAci(ZarnToolArgs::parse(rest));
    if (verb == u"dwg-version")
        return cadDwgVersion(ZarnToolArgs::parse(rest));
    if (verb == u"scene")
        return cadScene(ZarnToolArgs::parse(rest, {QStringLiteral("name")}));
    if (verb == u"pick")
        return cadPick(ZarnToolArgs::parse(rest));
    if (verb == u"rect")
        return cadRect(ZarnToolArgs::parse(rest));
    if (verb == u"snap")
        return cadSnap(ZarnToolArgs::parse(rest));
    throw ZarnError(
        QStringLiteral("Unbekannte Aktion „%1“: fixture, read, clean, aci, dwg-version, scene, pick, rect oder snap.")
            .arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeCadCommands()
{
    return {
        {QStringLiteral("cad"),
         QStringLiteral("cad fixture <Ordner> [--mb N] | read <Datei>… [--polylines N] [--texts N] | clean <Text> | "
                        "aci <Index>… | dwg-version <Datei> | scene <Datei> [--name N] | pick <Datei> <x> <y> "
                        "<Toleranz> | rect <Datei> <x1> <y1> <x2> <y2> | snap <Datei> <x> <y> <Radius>"),
         QStringLiteral("CAD: Testzeichnungen schreiben, DXF-Dateien prüfen und lesen (eine JSON-Zeile je Datei), "
                        "Texte bereinigen, Farbindizes in ARGB, die Versionskennung von DWG-Dateien, die "
                        "Zeichenszene einer DXF-Datei und Treffer, Rechteckauswahl und Fangpunkt darin "
                        "(Koordinaten der Datei)"),
         cad},
    };
}
