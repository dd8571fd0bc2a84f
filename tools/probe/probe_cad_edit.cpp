// `cad edit`: a list of operations run in an edit session over a drawing's scene, one line per
// operation, then the edits for the writer, and with --out the file those edits write.
#include "zarn_tool.h"

#include "core/cad/cad_edit_session.h"
#include "core/cad/dxf_writer.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QSaveFile>

namespace {

using ZarnJson::str;

// Reads the operation's name. A missing "op" and one that is not a text give the same error, so
// the callers can compare the name without further checks.
QString editOpName(const ordered_json& op)
{
    const auto it = op.find("op");
    if (it == op.end() || !it->is_string())
        throw ZarnError(QStringLiteral("Jeder Schritt braucht „op“."));
    return QString::fromStdString(it->get<std::string>());
}

// The fallback stands in for a missing key alone. A key that is present with another type, null
// included, is refused, so "dx": "5" is an error and not 0. Without a fallback the key is
// required.
double editOpNumber(const ordered_json& op, const char* key, std::optional<double> fallback = std::nullopt)
{
    const auto it = op.find(key);
    if (it == op.end() && fallback)
        return *fallback;
    if (it == op.end() || !it->is_number())
        throw ZarnError(QStringLiteral("„%1“ braucht eine Zahl.").arg(QLatin1String(key)));
    return it->get<double>();
}

// A missing key gives the fallback, which is an empty text unless the caller names one; a value of
// another type is refused. An operation without "text" therefore reaches the session with an empty
// string.
QString editOpText(const ordered_json& op, const char* key, const QString& fallback = {})
{
    const auto it = op.find(key);
    if (it == op.end())
        return fallback;
    if (!it->is_string())
        throw ZarnError(QStringLiteral("„%1“ braucht einen Text.").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Collects the element numbers of an operation. "ids" is required, but an empty list passes and
// gives an empty vector. A fraction such as 3.5 is refused, since is_number_integer() is false for
// it.
std::vector<qint32> editOpIds(const ordered_json& op)
{
    std::vector<qint32> ids;
    const auto it = op.find("ids");
    if (it == op.end() || !it->is_array())
        throw ZarnError(QStringLiteral("„ids“ braucht eine Liste von Elementnummern."));
    for (const ordered_json& id : *it) {
        if (!id.is_number_integer())
            throw ZarnError(QStringLiteral("„ids“ braucht ganze Zahlen."));
        ids.push_back(id.get<qint32>());
    }
    return ids;
}

// Turns the edits into JSON for the output. JSON object keys have to be texts, so the numeric ids
// are written as strings: an element 7 moved by (2, 0) becomes "7": [2.0, 0.0].
ordered_json editsJson(const DxfEdits& edits)
{
    ordered_json moved = ordered_json::object();
    for (const auto& [id, offset] : edits.moved)
        moved[std::to_string(id)] = {offset.first, offset.second};
    ordered_json relayered = ordered_json::object();
    for (const auto& [id, layer] : edits.relayered)
        relayered[std::to_string(id)] = str(layer);
    ordered_json added = ordered_json::array();
    for (const DxfNewEntity& entity : edits.added) {
        // The visitor picks the fields by the type of the entity at compile time. The last branch
        // takes whatever type is left as a copy, so a new kind of entity needs a branch of its own
        // before it, or it must have source, dx and dy to compile.
        std::visit(
            [&added](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                ordered_json out;
                if constexpr (std::is_same_v<T, DxfNewPolyline>)
                    out = {{"kind", "polyline"}, {"layer", str(e.layer)}, {"points", e.points}, {"closed", e.closed}};
                else if constexpr (std::is_same_v<T, DxfNewText>)
                    out = {{"kind", "text"}, {"layer", str(e.layer)}, {"x", e.x},
                           {"y", e.y},       {"height", e.height},    {"text", str(e.text)}};
                else if constexpr (std::is_same_v<T, DxfNewCircle>)
                    out = {
                        {"kind", "circle"}, {"layer", str(e.layer)}, {"cx", e.cx}, {"cy", e.cy}, {"radius", e.radius}};
                else
                    out = {{"kind", "copy"}, {"layer", str(e.layer)}, {"source", e.source}, {"dx", e.dx}, {"dy", e.dy}};
                added.push_back(std::move(out));
            },
            entity);
    }
    ordered_json newLayers = ordered_json::object();
    for (const auto& [name, colour] : edits.newLayers)
        newLayers[name.toStdString()] = colour;
    // The deleted ids are copied into a vector in the order their container yields them, which
    // gives a plain JSON list.
    return {{"deleted", std::vector<qint64>(edits.deleted.begin(), edits.deleted.end())},
            {"moved", moved},
            {"relayered", relayered},
            {"added", added},
            {"newLayers", newLayers}};
}

ordered_json optionalText(const std::optional<QString>& text)
{
    return text ? ordered_json(str(*text)) : ordered_json(nullptr);
}

// Runs one operation; the result is the new ids, the new id, or whether anything happened.
ordered_json runEditOp(CadEditSession& s, const QString& name, const ordered_json& op, double ox, double oy)
{
    // Positions have the origin ox, oy subtracted before they reach the session, while dx, dy,
    // radius and height are passed unchanged. With ox = 1000 a circle at cx = 1010 is added at 10.
    // delete, move and setLayer fall through to the null at the end.
    if (name == u"delete") {
        s.remove(editOpIds(op));
    } else if (name == u"move") {
        s.move(editOpIds(op), editOpNumber(op, "dx", 0), editOpNumber(op, "dy", 0));
    } else if (name == u"copy") {
        return s.copy(editOpIds(op), editOpNumber(op, "dx", 0), editOpNumber(op, "dy", 0));
    } else if (name == u"setLayer") {
        s.setLayer(editOpIds(op), editOpText(op, "layer"));
    } else if (name == u"addPolyline") {
        std::vector<std::pair<double, double>> points;
        const auto it = op.find("points");
        if (it == op.end() || !it->is_array())
            throw ZarnError(QStringLiteral("„points“ braucht eine Liste von [x, y]."));
        // All points are checked and shifted before the session is called, so a bad point in the
        // middle of the list leaves the drawing without a partial polyline.
        for (const ordered_json& p : *it) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                throw ZarnError(QStringLiteral("„points“ braucht je Punkt [x, y]."));
            points.emplace_back(p[0].get<double>() - ox, p[1].get<double>() - oy);
        }
        const auto id =
            s.addPolyline(points, editOpText(op, "layer", QStringLiteral("ZARNOVA")), op.value("closed", false));
        // The session may return no id for a polyline; that is reported as null and does not stop
        // the operations after it.
        return id ? ordered_json(*id) : ordered_json(nullptr);
    } else if (name == u"addCircle") {
        return s.addCircle(editOpText(op, "layer", QStringLiteral("ZARNOVA")), editOpNumber(op, "cx") - ox,
                           editOpNumber(op, "cy") - oy, editOpNumber(op, "radius"));
    } else if (name == u"addText") {
        return s.addText(editOpText(op, "text"), editOpText(op, "layer", QStringLiteral("ZARNOVA")),
                         editOpNumber(op, "x") - ox, editOpNumber(op, "y") - oy, editOpNumber(op, "height", 1));
    } else if (name == u"undo" || name == u"redo") {
        // Whether there is something to undo or redo has to be asked before the call, because the
        // call itself changes the answer. This boolean is the result that probeCadEdit uses to
        // choose the label.
        const bool could = name == u"undo" ? s.canUndo() : s.canRedo();
        name == u"undo" ? s.undo() : s.redo();
        return could;
    } else {
        throw ZarnError(QStringLiteral("Unbekannter Schritt „%1“: delete, move, copy, setLayer, addPolyline, "
                                       "addCircle, addText, undo oder redo.")
                            .arg(name));
    }
    return nullptr;
}

} // namespace

// Applies a list of operations without reporting on them: the results are dropped. Positions are
// read as file coordinates, so the scene's origin is passed as the shift. An error stops the list,
// and the operations before it stay applied.
void probeCadRunEditOps(CadEditSession& s, const ordered_json& ops)
{
    if (!ops.is_array())
        throw ZarnError(QStringLiteral("Die Schritte müssen eine JSON-Liste sein."));
    for (const ordered_json& op : ops) {
        if (!op.is_object())
            throw ZarnError(QStringLiteral("Jeder Schritt muss ein JSON-Objekt sein."));
        runEditOp(s, editOpName(op), op, s.scene().originX(), s.scene().originY());
    }
}

ordered_json probeCadEdit(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    const QString opsPath = args.positional(1, QStringLiteral("<Schritte.json>"));
    // Decides how positions in the operations are read: "file" is the default and means the
    // drawing's own coordinates, "scene" means values already relative to the scene's origin.
    const QString coords = args.option(QStringLiteral("coords")).value_or(QStringLiteral("file"));
    if (coords != u"file" && coords != u"scene")
        throw ZarnError(QStringLiteral("--coords ist file oder scene."));
    QFile opsFile(opsPath);
    if (!opsFile.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(opsPath));
    // The operations are read and checked to be a list before the drawing is opened; the single
    // operations are checked in the loop, when their turn comes.
    const ordered_json ops = ZarnJson::parse(opsFile.readAll());
    if (!ops.is_array())
        throw ZarnError(QStringLiteral("Die Schritte müssen eine JSON-Liste sein."));

    CadScene scene = CadScene::open(path);
    CadEditSession s(scene);
    // Positions in the file's coordinates lose the origin shift; offsets are the same in both.
    const double ox = coords == u"file" ? scene.originX() : 0.0;
    // In scene coordinates both shifts are 0, so runEditOp subtracts nothing.
    const double oy = coords == u"file" ? scene.originY() : 0.0;
    for (const ordered_json& op : ops) {
        if (!op.is_object())
            throw ZarnError(QStringLiteral("Jeder Schritt muss ein JSON-Objekt sein."));
        const QString name = editOpName(op);
        // Remembers the newest undo entry by its address, or null for an empty stack. The
        // comparison after the operation takes a different address as the sign that a step was
        // recorded.
        const CadEditOp* top = s.canUndo() ? &s.undoStack().back() : nullptr;
        const ordered_json result = runEditOp(s, name, op, ox, oy);
        // The label of the step recorded, taken back or repeated.
        std::optional<QString> label;
        // After an undo the step taken back is the next one to redo, so its name comes from
        // redoLabel; after a redo it is the other way round. If there was nothing to undo or redo,
        // the label stays null.
        if (name == u"undo")
            label = result.get<bool>() ? s.redoLabel() : std::nullopt;
        else if (name == u"redo")
            label = result.get<bool>() ? s.undoLabel() : std::nullopt;
        else if (s.canUndo() && &s.undoStack().back() != top)
            label = s.undoLabel();
        ordered_json line = {{"op", str(name)},
                             {"result", result},
                             {"label", optionalText(label)},
                             {"undoLabel", optionalText(s.undoLabel())},
                             {"redoLabel", optionalText(s.redoLabel())},
                             {"changeCount", s.changeCount()},
                             {"hasDrawingChanges", s.hasDrawingChanges()}};
        // The key "notice" appears in the line only when the session has one to give; the other
        // keys are present in every line.
        if (const auto notice = s.takeHistoryNotice())
            line["notice"] = str(*notice);
        // Printed operation by operation, so the lines of the steps before a failing one are
        // already out when the error is thrown.
        ZarnTool::printJsonLine(line);
    }

    // Taken after the last operation, so it holds the sum of what is left after undo and redo. The
    // same edits are printed and, with --out, written.
    const DxfEdits edits = s.toEdits();
    ordered_json layers = ordered_json::array();
    for (const CadLayer& layer : scene.layers())
        layers.push_back(
            {{"name", str(layer.name)},
             {"color", QStringLiteral("%1").arg(layer.color, 6, 16, QLatin1Char('0')).toUpper().toStdString()},
             {"visible", layer.visible}});
    qint64 segments = 0;
    for (const CadBatch& batch : scene.batches())
        segments += batch.segmentCount();
    ordered_json out = {{"edits", editsJson(edits)}, {"layers", layers}, {"segments", segments}};
    if (const auto target = args.option(QStringLiteral("out"))) {
        // The edits are applied to the bytes the scene was read from and not to the scene itself,
        // so the written file depends on what toEdits() reports.
        const DxfWriteResult written = DxfWriter::apply(*scene.sourceBytes(), edits);
        QSaveFile file(*target);
        // The order matters: QSaveFile writes to a temporary file and puts it in the target's
        // place at commit(). A failed open or a short write skips the commit, and an existing
        // target file stays as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(written.bytes) != written.bytes.size() || !file.commit())
            throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(*target));
        ordered_json newLayers = ordered_json::array();
        for (const QString& name : written.newLayers)
            newLayers.push_back(str(name));
        // ordered_json keeps the order of insertion, so "written" follows the edits, layers and
        // segments, and it is absent without --out.
        out["written"] = {{"deleted", written.deleted},
                          {"changed", written.changed},
                          {"added", written.added},
                          {"newLayers", newLayers},
                          {"bytes", qint64(written.bytes.size())}};
    }
    return out;
}
