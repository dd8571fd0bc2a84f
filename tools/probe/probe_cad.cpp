// CAD files: the project's own drawings, reading and writing DXF files, text cleaning, colour
// indexes, group value numbers and the version code of DWG files.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/cad/cad_scene.h"
#include "core/cad/dxf_reader.h"
#include "core/cad/dxf_writer.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/cad_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// In probe_cad_edit.cpp.
ordered_json probeCadEdit(const ZarnToolArgs& args);
// In probe_cad_dwg.cpp: converter, dwg-key, to-dxf, from-dxf and match.
ordered_json probeCadDwg(const QString& verb, const QStringList& rest);
// In probe_cad_paint.cpp.
ordered_json probeCadPaint(const ZarnToolArgs& args);
// In probe_cad_show.cpp: show, markups and fmt.
std::optional<ordered_json> probeCadViewer(const QString& verb, const QStringList& rest);

namespace {

using ZarnJson::str;

// The peak belongs to the whole process and not to a single call. When several files are read in
// one run, the figure can therefore only stay or rise from line to line, and a small file after a
// large one still shows the large one's peak. Multiplying by 10, rounding and dividing by 10 keeps
// one decimal: 120.5625 becomes 120.6. On other systems it is 0, meaning not measured.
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

// The size is given in units of 1024 * 1024 bytes, so --mb 2 asks for 2097152 bytes; without the
// option 0 is passed on. The sizes in the answer are read from the written files and not taken
// from the request.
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

// The file check runs before the timer starts, so "ms" leaves it out. It does include building the
// summary, because the time is taken after readJson. The summary's keys are merged in behind
// "file", and the timing and memory figures follow at the end.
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

// A single file returns its result directly and lets an error pass to the caller. With several
// files an error is caught per file, so the remaining ones are still read. Three files of which
// one is refused give three lines and then the tally {"files": 3, "refused": 1}; the refused one
// counts in both numbers.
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
        // Only a ZarnError counts as a refusal; any other exception still ends the whole run.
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
    // The word as typed is the key, so "7" and "07" are two entries, while a word given twice
    // appears once. One word that is not a whole number ends the call without any output for the
    // others.
    for (const QString& word : args.positional()) {
        bool ok = false;
        const qint64 index = word.toLongLong(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("Der Farbindex „%1“ ist keine ganze Zahl.").arg(word));
        // Eight hexadecimal digits, padded with zeros on the left and in capitals, so a colour
        // value of 255 would print as 000000FF.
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

// A number of the edits: a JSON number, or "nan", "inf", "-inf" for those values.
double editNumber(const ordered_json& value, const char* what)
{
    if (value.is_number())
        return value.get<double>();
    // JSON has no literals for these values, so they travel as strings, which lets an edits file
    // hand non-finite numbers to the writer. Only the three exact spellings count; a number in
    // quotes such as "1.5" falls through to the error.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text == "nan")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf")
            return std::numeric_limits<double>::infinity();
        if (text == "-inf")
            return -std::numeric_limits<double>::infinity();
    }
    throw ZarnError(QStringLiteral("„%1“ in den Änderungen ist keine Zahl.").arg(QLatin1String(what)));
}

// Keys of a JSON object are strings, so an element index arrives as text: "17" becomes 17, while
// "1.5" or "a" is refused. Whether the drawing has such an element is not checked here, and a
// negative number passes too.
qint64 editIndex(const std::string& key)
{
    bool ok = false;
    const qint64 index = QString::fromStdString(key).toLongLong(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("„%1“ ist kein Elementindex.").arg(QString::fromStdString(key)));
    return index;
}

// A missing key gives an empty text, but a key that is present with another type is an error, null
// included. That way a typing mistake in the edits file is not taken for an omission.
QString editText(const ordered_json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end())
        return {};
    if (!it->is_string())
        throw ZarnError(QStringLiteral("„%1“ in den Änderungen ist kein Text.").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// The fallback covers a missing key only. A value that is present must pass editNumber, so null
// does not turn into the default.
double editField(const ordered_json& entry, const char* key, double fallback = 0)
{
    const auto it = entry.find(key);
    return it == entry.end() ? fallback : editNumber(*it, key);
}

// Builds the edits in memory and checks the shape of each part as it goes. Every part may be
// absent: {} gives edits without any change. Errors are thrown from here before cadWrite has
// opened its target.
DxfEdits editsFromJson(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Änderungen müssen ein JSON-Objekt sein."));
    DxfEdits edits;
    // The loop keeps the temporary array from value() alive by itself. That does not hold for
    // items(), which only refers to the object it was called on.
    for (const ordered_json& index : json.value("deleted", ordered_json::array())) {
        if (!index.is_number_integer())
            throw ZarnError(QStringLiteral("„deleted“ braucht ganze Zahlen."));
        edits.deleted.insert(index.get<qint64>());
    }
    // Named, so that items() does not outlive the value it walks.
    const ordered_json moved = json.value("moved", ordered_json::object());
    const ordered_json relayered = json.value("relayered", ordered_json::object());
    const ordered_json newLayers = json.value("newLayers", ordered_json::object());
    // An entry such as "12": [1.5, 0] moves element 12 by 1.5 in x and leaves y as it is. The
    // offsets go through editNumber and so may also be "nan" or "inf".
    for (const auto& [key, offset] : moved.items()) {
        if (!offset.is_array() || offset.size() != 2)
            throw ZarnError(QStringLiteral("„moved“ braucht je Element [dx, dy]."));
        edits.moved[editIndex(key)] = {editNumber(offset[0], "dx"), editNumber(offset[1], "dy")};
    }
    for (const auto& [key, layer] : relayered.items()) {
        if (!layer.is_string())
            throw ZarnError(QStringLiteral("„relayered“ braucht je Element einen Layernamen."));
        edits.relayered[editIndex(key)] = QString::fromStdString(layer.get<std::string>());
    }
    for (const ordered_json& entry : json.value("added", ordered_json::array())) {
        if (!entry.is_object())
            throw ZarnError(QStringLiteral("„added“ braucht Objekte."));
        // A missing kind becomes an empty string, matches no branch and ends in the error for
        // unknown kinds.
        const std::string kind = entry.value("kind", std::string());
        const QString layer = editText(entry, "layer");
        if (kind == "polyline") {
            DxfNewPolyline p;
            p.layer = layer;
            // The points are one flat list of numbers. A nested pair such as [1, 2] is not a
            // number and is refused.
            for (const ordered_json& v : entry.value("points", ordered_json::array()))
                p.points.push_back(editNumber(v, "points"));
            p.closed = entry.value("closed", false);
            edits.added.emplace_back(std::move(p));
        } else if (kind == "text") {
            DxfNewText t;
            t.layer = layer;
            t.x = editField(entry, "x");
            t.y = editField(entry, "y");
            // The height, like the radius of a circle, falls back to 1, whereas coordinates fall
            // back to 0. An entry with nothing but the kind "circle" is thus a circle of radius 1
            // around 0, 0.
            t.height = editField(entry, "height", 1);
            t.text = editText(entry, "text");
            edits.added.emplace_back(std::move(t));
        } else if (kind == "circle") {
            DxfNewCircle c;
            c.layer = layer;
            c.cx = editField(entry, "cx");
            c.cy = editField(entry, "cy");
            c.radius = editField(entry, "radius", 1);
            edits.added.emplace_back(std::move(c));
        } else if (kind == "copy") {
            DxfCopy c;
            c.layer = layer;
            // A copy without a source is not refused here; it reaches the writer with -1 as its
            // source.
            c.source = entry.value("source", qint64(-1));
            c.dx = editField(entry, "dx");
            c.dy = editField(entry, "dy");
            edits.added.emplace_back(std::move(c));
        } else {
            throw ZarnError(QStringLiteral("Unbekannte Art „%1“: polyline, text, circle oder copy.")
                                .arg(QString::fromStdString(kind)));
        }
    }
    // Only the type is checked, so any whole number goes on to the writer as the layer's colour.
    for (const auto& [name, colour] : newLayers.items()) {
        if (!colour.is_number_integer())
            throw ZarnError(QStringLiteral("„newLayers“ braucht je Layer eine Farbnummer."));
        edits.newLayers[QString::fromStdString(name)] = colour.get<qint64>();
    }
    return edits;
}

// The edits are parsed and applied completely in memory before the target is opened. A bad edits
// file or a source that cannot be processed therefore leaves an existing target as it was, and
// source and target may be the same path.
ordered_json cadWrite(const ZarnToolArgs& args)
{
    const QString source = args.positional(0, QStringLiteral("<Datei>"));
    const QString editsPath = args.positional(1, QStringLiteral("<Änderungen.json>"));
    const QString target = args.positional(2, QStringLiteral("<Ziel.dxf>"));
    QFile editsFile(editsPath);
    if (!editsFile.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(editsPath));
    const DxfEdits edits = editsFromJson(ZarnJson::parse(editsFile.readAll()));
    const DxfWriteResult result = DxfWriter::applyFile(source, edits);
    QSaveFile out(target);
    // The order carries the meaning: open, write all bytes, then commit. QSaveFile writes to a
    // temporary file and replaces the target only on commit, so when opening or writing fails, the
    // commit is skipped and the old file stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(result.bytes) != result.bytes.size() || !out.commit())
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(target));
    ordered_json layers = ordered_json::array();
    for (const QString& name : result.newLayers)
        layers.push_back(str(name));
    // The counts come from the writer's result and not from the edits, so they show what was done
    // and not what was asked for.
    return {{"deleted", result.deleted},
            {"changed", result.changed},
            {"added", result.added},
            {"newLayers", layers},
            {"bytes", qint64(result.bytes.size())}};
}

ordered_json cadNum(const ZarnToolArgs& args)
{
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt <Zahl>."));
    ordered_json out = ordered_json::object();
    for (const QString& word : args.positional()) {
        // "a/b" for a quotient such as one third.
        const QStringList parts = word.split(QLatin1Char('/'));
        // "1/2/3" splits into three parts and is refused. An empty word still yields one part, so
        // parts[0] exists in any case, and its conversion then fails.
        bool ok = parts.size() <= 2;
        double value = 0;
        if (ok) {
            bool okA = false;
            bool okB = true;
            const double a = parts[0].toDouble(&okA);
            // Without a slash the divisor is 1 and the number stays unchanged.
            const double b = parts.size() == 2 ? parts[1].toDouble(&okB) : 1.0;
            ok = okA && okB;
            // Not checked for zero or for a finite result: "1/0" gives infinity, which goes to the
            // number formatting like any other value.
            value = a / b;
        }
        if (!ok)
            throw ZarnError(QStringLiteral("„%1“ ist keine Zahl.").arg(word));
        out[word.toStdString()] = str(DxfWriter::number(value));
    }
    return out;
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

// Zero is allowed. Since cadNumber has already refused NaN, the comparison with 0 is enough to
// catch every unsuitable value.
double cadDistance(const ZarnToolArgs& args, int index, const QString& what)
{
    const double value = cadNumber(args, index, what);
    if (value < 0)
        throw ZarnError(QStringLiteral("%1 darf nicht negativ sein.").arg(what));
    return value;
}

// The time covers opening the scene and also building the summary. The optional name is handed on
// only here; pick, rect and snap open the drawing without one.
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
    // With an origin of 1000000, a file coordinate of 1000250.5 becomes 250.5 in the scene. The
    // tolerance is a length and not a position, so it is passed on unshifted.
    const double x = cadNumber(args, 1, QStringLiteral("<x>")) - scene.originX();
    const double y = cadNumber(args, 2, QStringLiteral("<y>")) - scene.originY();
    const std::optional<qint32> id = scene.pickEntity(x, y, cadDistance(args, 3, QStringLiteral("<Toleranz>")));
    if (!id)
        return {{"id", nullptr}};
    ordered_json out = {{"id", *id}, {"type", nullptr}, {"layer", nullptr}};
    // A hit whose id lies outside the entity list is still reported, with type and layer left
    // null. The sign is tested before the cast, because a negative id would turn into a huge
    // unsigned number.
    if (*id >= 0 && size_t(*id) < scene.entities().size()) {
        out["type"] = str(scene.entities()[size_t(*id)].type);
        out["layer"] = str(scene.entities()[size_t(*id)].layer);
    }
    return out;
}

// Each corner is shifted by the origin like the point of cadPick. The corners go to the scene in
// the order given and are not sorted here.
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
    // The vertex is found in scene coordinates, so the origin is added back and the answer can be
    // compared directly with the file: 250.5 with an origin of 1000000 prints as 1000250.5. The
    // inner pair starts with a number and therefore stays a JSON array.
    return {{"vertex", {vertex->first + scene.originX(), vertex->second + scene.originY()}}};
}

// Each verb is parsed with its own set of options, so a new option has to be entered here as well
// as read in its function. An empty call gives an empty verb, which no branch here matches.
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
    if (verb == u"write")
        return cadWrite(ZarnToolArgs::parse(rest));
    if (verb == u"num")
        return cadNum(ZarnToolArgs::parse(rest));
    if (verb == u"scene")
        return cadScene(ZarnToolArgs::parse(rest, {QStringLiteral("name")}));
    if (verb == u"pick")
        return cadPick(ZarnToolArgs::parse(rest));
    if (verb == u"rect")
        return cadRect(ZarnToolArgs::parse(rest));
    if (verb == u"snap")
        return cadSnap(ZarnToolArgs::parse(rest));
    if (verb == u"edit")
        return probeCadEdit(ZarnToolArgs::parse(rest, {QStringLiteral("out"), QStringLiteral("coords")}));
    if (verb == u"paint")
        return probeCadPaint(
            ZarnToolArgs::parse(rest,
                                {QStringLiteral("size"), QStringLiteral("view"), QStringLiteral("hidden"),
                                 QStringLiteral("select"), QStringLiteral("move"), QStringLiteral("markups"),
                                 QStringLiteral("tool"), QStringLiteral("points"), QStringLiteral("hover")},
                                {QStringLiteral("dark"), QStringLiteral("reference"), QStringLiteral("snapped")}));
    // These verbs receive their words unparsed, because they take different options and are told
    // apart again in the called function.
    if (verb == u"converter" || verb == u"dwg-key" || verb == u"to-dxf" || verb == u"from-dxf" || verb == u"match")
        return probeCadDwg(verb, rest);
    // Asked last, since it also decides whether the verb is one of its own. An empty result means
    // it is not, and the error below follows.
    if (std::optional<ordered_json> viewer = probeCadViewer(verb, rest))
        return *viewer;
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: fixture, read, write, clean, aci, num, dwg-version, "
                                   "scene, pick, rect, snap, edit, converter, dwg-key, to-dxf, from-dxf, match, "
                                   "paint, show, markups oder fmt.")
                        .arg(verb));
}

} // namespace

// Registers a single command with its usage, its description and cad() as the function that runs
// it. The usage of the general steps is inserted right after the options of "show", which they
// belong to. The verbs are listed by hand in the usage and in the error message of cad(), so a new
// verb must be added in both places besides its branch.
QList<ZarnToolCommand> probeCadCommands()
{
    return {
        {QStringLiteral("cad"),
         QStringLiteral(
             "cad fixture <Ordner> [--mb N] | read <Datei>… [--polylines N] [--texts N] | "
             "write <Datei> <Änderungen.json> <Ziel.dxf> | clean <Text> | aci <Index>… | num <Zahl>… | "
             "dwg-version <Datei> | scene <Datei> [--name N] | pick <Datei> <x> <y> <Toleranz> | "
             "rect <Datei> <x1> <y1> <x2> <y2> | snap <Datei> <x> <y> <Radius> | "
             "edit <Datei> <Schritte.json> [--out <Ziel.dxf>] [--coords file|scene] | converter | "
             "dwg-key <Pfad> <Größe> <ms> | to-dxf <DWG> --cache <Ordner> [--limit-ms N] | "
             "from-dxf <DXF> <DWG> --work <Ordner> [--limit-ms N] | match pdf-for|cad-for <Pfad> | "
             "match same <Name a> <Name b> | match keys <Name> | "
             "show --file <Datei> [--pdf <PDF>] [--project <id>] [--size <B>x<H>] [--theme light|dark] "
             "[--op unit:<m>|dark|layers|markups|pdf|fit|back|env:<NAME>=<Wert>|edit:<Schritte.json>|"
             "tool:<Werkzeug>|group:view|markup|edit|undo|redo|finish|color:<ARGB>|markup:<id>|"
             "markup:<Art>:<JSON-Punkte>[:<Text>]|showMarkup:<Zeile>|markupsToDrawing|saveAs] "
             "[--click-cad x,y[:ctrl]] [--dblclick-cad x,y] "
             "[--drag-cad x1,y1:x2,y2[:shift][:ctrl]] [--hover-cad x,y] [--leave-cad] "
             "[--wheel-cad x,y:±n] [--dump cad.state|cad.markupRows|cad.layerRows|cad.pickerRows|cad.saveDialog] ") +
             ProbeStepCall::usage() +
             QStringLiteral(" | paint <Datei> <Bild.png> --size <B>x<H> [--view fit|<cx>,<cy>,<Maßstab>] [--dark] "
                            "[--hidden <Layer>]… [--select <Nummern>] [--move <dx>,<dy>] [--markups <JSON>] "
                            "[--tool <Name> [--points <JSON>] [--hover <x>,<y>] [--snapped]] [--reference]") +
             QStringLiteral(" | markups list <Zeichnung> | fmt <Zahl> [Nachkommastellen]"),
         QStringLiteral(
             "CAD: Testzeichnungen schreiben, DXF-Dateien prüfen und lesen (eine JSON-Zeile je Datei), "
             "Änderungen in eine neue DXF-Datei schreiben, Texte bereinigen, Farbindizes in ARGB, Zahlen "
             "als Gruppenwerte, die Versionskennung von DWG-Dateien, die Zeichenszene einer DXF-Datei und "
             "Treffer, Rechteckauswahl und Fangpunkt darin (Koordinaten der Datei), Bearbeitungsschritte mit "
             "Rückgängig und Wiederholen (eine JSON-Zeile je Schritt, dann die Änderungen), der DWG-Konverter, "
             "der Schlüssel seines Zwischenspeichers, DWG in DXF und zurück, Zeichnung und PDF-Plan eines Ordners "
             "zueinander finden, die Zeichnungsansicht in einem eigenen Fenster Schritt für Schritt, ein Bild der "
             "Zeichnung aus Kacheln und in einem Zug mit ihrem Unterschied, die "
             "gespeicherten Markierungen einer Zeichnung und Zahlen im Format der Zeichnungsansicht"),
         cad},
    };
}
