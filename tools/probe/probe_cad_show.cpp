// `cad show`: the CAD viewer page in a window of its own, step by step; `cad markups list` and
// `cad fmt`.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "cad/cad_canvas.h"
#include "cad/cad_panels.h"
#include "cad/cad_save_as_dialog.h"
#include "cad/cad_viewer_page.h"
#include "core/cad/cad_format.h"
#include "core/cad/cad_markup_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "shell/plans/shell_bim.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>

// In probe_cad_edit.cpp: the operations of `cad edit` on a session, positions in file coordinates.
void probeCadRunEditOps(CadEditSession& s, const ordered_json& ops);

namespace {

using ZarnJson::str;

// Both lists are handed to the step parser as the options and operation names of this command.
const QStringList cadShowOptions = {QStringLiteral("file"), QStringLiteral("pdf"), QStringLiteral("project"),
                                    QStringLiteral("theme")};
// A name added here needs its own branch in cadShowOp, because that function treats whatever it
// has not matched by its end as "edit" and takes the value for a file path.
const QStringList cadShowOps = {QStringLiteral("unit"),
                                QStringLiteral("dark"),
                                QStringLiteral("layers"),
                                QStringLiteral("markups"),
                                QStringLiteral("pdf"),
                                QStringLiteral("fit"),
                                QStringLiteral("back"),
                                QStringLiteral("env"),
                                QStringLiteral("edit"),
                                QStringLiteral("tool"),
                                QStringLiteral("group"),
                                QStringLiteral("undo"),
                                QStringLiteral("redo"),
                                QStringLiteral("finish"),
                                QStringLiteral("color"),
                                QStringLiteral("markup"),
                                QStringLiteral("showMarkup"),
                                QStringLiteral("saveAs"),
                                QStringLiteral("markupsToDrawing")};

// The canvas steps; --leave-cad alone takes no value.
const QStringList cadPointerSteps = {QStringLiteral("click-cad"), QStringLiteral("dblclick-cad"),
                                     QStringLiteral("drag-cad"),  QStringLiteral("hover-cad"),
                                     QStringLiteral("leave-cad"), QStringLiteral("wheel-cad")};

// A canvas step read: file points, the flags after them, the wheel's notches.
struct CadPointerStep {
    // In file coordinates: two points for a drag, none for leaving the canvas, one for the other
    // steps.
    QList<QPointF> points;
    Qt::KeyboardModifiers modifiers;
    // The sign gives the direction and the amount the number of wheel events; 0 is refused when
    // the step is read.
    int notches = 0;
};

// Reads "x,y", with spaces around the numbers allowed. value() gives an empty text for a missing
// part, which fails to convert, and the size check refuses a third number, so "1", "1,a" and
// "1,2,3" all give no point.
std::optional<QPointF> cadPointOf(const QString& text)
{
    const QStringList xy = text.split(QLatin1Char(','));
    bool okX = false;
    bool okY = false;
    const double x = xy.value(0).trimmed().toDouble(&okX);
    const double y = xy.value(1).trimmed().toDouble(&okY);
    if (xy.size() != 2 || !okX || !okY)
        return std::nullopt;
    return QPointF(x, y);
}

// Throws ZarnError with what the step expects.
CadPointerStep cadPointerStep(const ProbeStep& step)
{
    const QString& name = step.name;
    // The parts between the colons are first the points, then the flags: "0,0:10,5:shift" gives
    // the points (0, 0) and (10, 5) and the flag "shift".
    const QStringList parts = step.value.split(QLatin1Char(':'));
    const auto bad = [&](const char* expected) {
        return ZarnError(QStringLiteral("Der Schritt --%1 erwartet %2 (Dateikoordinaten), nicht „%3“.")
                             .arg(name, QString::fromUtf8(expected), step.value));
    };
    CadPointerStep out;
    if (name == u"leave-cad")
        return out;
    const qsizetype count = name == u"drag-cad" ? 2 : 1;
    // A part that is no point is left out without an error of its own; the comparison of the
    // counts below then reports it with the form this step expects.
    for (qsizetype i = 0; i < std::min(count, parts.size()); ++i)
        if (const std::optional<QPointF> p = cadPointOf(parts[i]))
            out.points << *p;
    const QStringList flags = parts.mid(count);
    const char* expected = name == u"click-cad"   ? "„x,y“ oder „x,y:ctrl“"
                           : name == u"drag-cad"  ? "„x1,y1:x2,y2“ mit „:shift“ und/oder „:ctrl“"
                           : name == u"wheel-cad" ? "„x,y:±n“ (n Rasten, + vom Benutzer weg)"
                                                  : "„x,y“";
    if (out.points.size() != count)
        throw bad(expected);
    if (name == u"wheel-cad") {
        bool ok = false;
        out.notches = flags.value(0).toInt(&ok);
        // The wheel needs exactly one part after the point, and it must be a whole number other
        // than 0: "5,5:-3" is three notches towards the user.
        if (flags.size() != 1 || !ok || out.notches == 0)
            throw bad(expected);
        return out;
    }
    // A click takes ctrl, a drag takes shift and ctrl together or alone, and the double click and
    // hover steps take no flag. Anything else is an error, so a mistyped flag does not turn into a
    // plain click.
    for (const QString& flag : flags) {
        if (flag == u"ctrl" && name != u"dblclick-cad" && name != u"hover-cad")
            out.modifiers |= Qt::ControlModifier;
        else if (flag == u"shift" && name == u"drag-cad")
            out.modifiers |= Qt::ShiftModifier;
        else
            throw bad(expected);
    }
    return out;
}

QMouseEvent cadMouse(QEvent::Type type, const QWidget* canvas, const QPointF& at, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers)
{
    // Qt tells apart the button that caused an event and the buttons held after it. A move has no
    // causing button even during a drag, so the left button is then passed in buttons alone; a
    // release names the left button and passes none as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, at, canvas->mapToGlobal(at), button, buttons, modifiers);
}

// Sends the step as real mouse and wheel events to the canvas at its canvas pixels.
void cadSendPointer(QWidget* canvas, const QString& name, const QList<QPointF>& at, const CadPointerStep& step)
{
    const Qt::KeyboardModifiers mods = step.modifiers;
    const auto send = [canvas](QEvent::Type type, const QPointF& p, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers) {
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack and the canvas has handled it before the next one is built.
        QMouseEvent event = cadMouse(type, canvas, p, buttons, modifiers);
        QApplication::sendEvent(canvas, &event);
    };
    if (name == u"leave-cad") {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(canvas, &leave);
    } else if (name == u"hover-cad") {
        send(QEvent::MouseMove, at[0], Qt::NoButton, {});
    } else if (name == u"click-cad" || name == u"dblclick-cad") {
        // The pointer is moved to the place first, as with a real mouse, so what the canvas keeps
        // about the hover position is current when the button goes down.
        send(QEvent::MouseMove, at[0], Qt::NoButton, mods);
        send(QEvent::MouseButtonPress, at[0], Qt::LeftButton, mods);
        send(QEvent::MouseButtonRelease, at[0], Qt::NoButton, mods);
        // Qt reports a double click as press, release, double click, release. The first pair was
        // sent above, so the canvas also sees the single click that comes before a real double
        // click.
        if (name == u"dblclick-cad") {
            send(QEvent::MouseButtonDblClick, at[0], Qt::LeftButton, mods);
            send(QEvent::MouseButtonRelease, at[0], Qt::NoButton, mods);
        }
    } else if (name == u"drag-cad") {
        constexpr int steps = 8;
        send(QEvent::MouseMove, at[0], Qt::NoButton, mods);
        send(QEvent::MouseButtonPress, at[0], Qt::LeftButton, mods);
        // Eight moves with the button held; the last one, at i = 8, lands exactly on the end
        // point. From (0, 0) to (80, 40) the first goes to (10, 5), the second to (20, 10).
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, at[0] + (at[1] - at[0]) * i / steps, Qt::LeftButton, mods);
        send(QEvent::MouseButtonRelease, at[1], Qt::NoButton, mods);
    } else if (name == u"wheel-cad") {
        const int sign = step.notches > 0 ? 1 : -1;
        // One event per notch, as a wheel sends them. An angle delta of 120 is one notch in Qt, so
        // three notches towards the user are three events of -120 and not one of -360.
        for (int i = 0; i < std::abs(step.notches); ++i) {
            QWheelEvent wheel(at[0], canvas->mapToGlobal(at[0]), QPoint(), QPoint(0, 120 * sign), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(canvas, &wheel);
        }
    }
}

// The visible canvas of the page.
CadCanvas* cadShownCanvas(QWidget* page)
{
    for (CadCanvas* canvas : page->findChildren<CadCanvas*>())
        if (canvas->isVisible())
            return canvas;
    // Without a visible canvas a pointer step is not ready yet, and cadShow answers with no action
    // for it.
    return nullptr;
}

ordered_json cadOptional(const std::optional<QString>& text)
{
    return text ? ordered_json(str(*text)) : ordered_json(nullptr);
}

// Scene points as the file's coordinates.
ordered_json cadFilePoint(const CadViewerState& s, const QPointF& p)
{
    // The scene keeps its points relative to its origin, so the origin is added back. Without a
    // scene it counts as 0 and the point is given as it is.
    const double ox = s.scene() ? s.scene()->originX() : 0, oy = s.scene() ? s.scene()->originY() : 0;
    return ordered_json::array({p.x() + ox, p.y() + oy});
}

ordered_json cadFilePoint(const CadViewerState& s, const std::optional<QPointF>& p)
{
    return p ? cadFilePoint(s, *p) : ordered_json(nullptr);
}

ordered_json cadFilePoints(const CadViewerState& s, const std::vector<QPointF>& points)
{
    ordered_json out = ordered_json::array();
    for (const QPointF& p : points)
        out.push_back(cadFilePoint(s, p));
    return out;
}

// Canvas pixels, not drawing coordinates, so no origin is added; the selection box is given this
// way.
ordered_json cadScreenPoint(const std::optional<QPointF>& p)
{
    return p ? ordered_json::array({p->x(), p->y()}) : ordered_json(nullptr);
}

ordered_json cadStrings(const QStringList& texts)
{
    ordered_json out = ordered_json::array();
    for (const QString& text : texts)
        out.push_back(str(text));
    return out;
}

// A snapshot of the page's state, used for the "cad.state" dump and as the final answer of
// cadShow. It has to work at any moment, also before a drawing is open.
ordered_json cadStateJson(const CadViewerState& s)
{
    // Null until the drawing is open; the change count is then 0 and both labels are null.
    const CadEditSession* session = s.session();
    // The selection is a set without a fixed order, so the ids are sorted to give the same output
    // for the same selection.
    QList<qint32> selection = s.selection().values();
    std::sort(selection.begin(), selection.end());
    return {{"status", str(s.status())},
            {"error", cadOptional(s.error())},
            {"converterMissing", s.converterMissing()},
            {"name", str(s.title())},
            {"subtitle", str(s.subtitle())},
            {"unitName", str(s.unitName())},
            {"metersPerUnit", s.metersPerUnit() ? ordered_json(*s.metersPerUnit()) : ordered_json(nullptr)},
            {"pdfPath", cadOptional(s.pdfPath())},
            {"showPdf", s.showPdf()},
            {"showLayers", s.showLayers()},
            {"showMarkups", s.showMarkups()},
            {"dark", s.dark()},
            {"markups", s.markups().size()},
            {"changeCount", session ? session->changeCount() : 0},
            {"undoLabel", session ? cadOptional(session->undoLabel()) : ordered_json(nullptr)},
            {"redoLabel", session ? cadOptional(session->redoLabel()) : ordered_json(nullptr)},
            {"tool", str(cadToolName(s.tool()))},
            {"canvasSize", ordered_json::array({s.canvasSize().width(), s.canvasSize().height()})},
            {"scale", s.scale()},
            {"offset", ordered_json::array({s.offset().x(), s.offset().y()})},
            {"fitted", s.fitted()},
            {"points", cadFilePoints(s, s.points())},
            {"hover", cadFilePoint(s, s.hover())},
            {"snapped", s.snapped()},
            {"selection", selection},
            {"selectedMarkupId", cadOptional(s.selectedMarkupId())},
            {"boxStart", cadScreenPoint(s.boxStart())},
            {"boxEnd", cadScreenPoint(s.boxEnd())},
            {"penPoints", cadFilePoints(s, s.penPoints())},
            {"selectionLabel", str(s.selectionLabel())},
            {"results", cadStrings(s.measureResults())},
            {"hint", str(s.hint())},
            {"drawLayer", str(s.drawLayer())},
            {"markupColor", str(QStringLiteral("%1").arg(s.markupColor(), 8, 16, QLatin1Char('0')))},
            {"saving", s.saving()},
            {"closed", s.closed()}};
}

// Finds the kind whose name matches exactly. No match is not an error: cadShowOp then takes the
// word for the id of a markup to select.
std::optional<CadMarkupKind> cadKindNamed(const QString& name)
{
    for (const CadMarkupKind kind : CadMarkupKinds::all)
        if (CadMarkupKinds::name(kind) == name)
            return kind;
    return std::nullopt;
}

// "<json points in file coordinates>[:<text>]": the JSON ends where its brackets close.
std::function<void()> cadAddMarkupOp(const std::shared_ptr<CadViewerState>& state, CadMarkupKind kind,
                                     const QString& rest)
{
    qsizetype end = -1;
    int depth = 0;
    // Counts the brackets to find the end of the list, because the text after it may hold colons
    // and brackets itself. In "[[1,2],[3,4]]:a:b" the depth returns to 0 at the last bracket
    // before the first colon, and the text is "a:b".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'[')
            ++depth;
        else if (rest[i] == u']' && --depth == 0) {
            end = i + 1;
            break;
        }
    }
    const auto bad = [&] {
        return ZarnError(
            QStringLiteral("markup erwartet „<Art>:[[x,y],…]“ in Dateikoordinaten, dann „:<Text>“, nicht „%1“.")
                .arg(rest));
    };
    // No closed list was found, or something other than a colon follows it.
    if (end < 0 || (end < rest.size() && rest[end] != u':'))
        throw bad();
    std::vector<QPointF> points;
    // Errors of the JSON library, whether from the syntax or from a point with missing or wrong
    // values, are turned into the one message that shows the expected form.
    try {
        const ordered_json json = ZarnJson::parse(rest.left(end).toUtf8());
        for (const ordered_json& p : json)
            points.emplace_back(p.at(0).get<double>(), p.at(1).get<double>());
    } catch (const std::exception&) {
        throw bad();
    }
    if (points.empty())
        throw bad();
    const QString text = end < rest.size() ? rest.mid(end + 1) : QString();
    // Reading is finished here and its errors are thrown at once; adding the markup waits until
    // the step runs. The origin is subtracted at that time, since addMarkup is given points
    // relative to the scene.
    return [state, kind, points, text] {
        const QPointF origin(state->scene()->originX(), state->scene()->originY());
        std::vector<QPointF> scene;
        for (const QPointF& p : points)
            scene.push_back(p - origin);
        state->addMarkup(kind, scene, text);
    };
}

// Finds the first visible view of the given type in the page. A page that is gone or has the panel
// closed gives null, which the callers use to fall back on the state's rows.
template <class View> View* cadShownView(QWidget* page)
{
    if (page)
        for (View* view : page->findChildren<View*>())
            if (view->isVisible())
                return view;
    return nullptr;
}

// The markups panel's rows as shown; the state's rows while the panel is closed.
ordered_json cadMarkupRowsJson(QWidget* page, const CadViewerState& s)
{
    const CadMarkupListView* view = cadShownView<CadMarkupListView>(page);
    // "shown" in the output tells which of the two sources the rows came from.
    const std::vector<CadMarkupRow> rows = view ? view->listModel()->rows() : s.markupRows();
    ordered_json out = ordered_json::array();
    // The key is made from the row's position, counted from 0, so it changes with the order of the
    // rows; "id" stays with the markup.
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({{"key", "cad.markup." + std::to_string(i)},
                       {"id", str(rows[i].id)},
                       {"kind", str(CadMarkupKinds::name(rows[i].kind))},
                       {"color", str(QStringLiteral("%1").arg(rows[i].color, 8, 16, QLatin1Char('0')))},
                       {"title", str(rows[i].title)},
                       {"meta", str(rows[i].meta)},
                       {"selected", rows[i].selected}});
    return {{"dump", "cad.markupRows"}, {"shown", view != nullptr}, {"rows", out}};
}

ordered_json cadLayerRowsJson(QWidget* page, const CadViewerState& s)
{
    const CadLayerListView* view = cadShownView<CadLayerListView>(page);
    const std::vector<CadLayerRow> rows = view ? view->listModel()->rows() : s.layerRows();
    ordered_json out = ordered_json::array();
    for (const CadLayerRow& row : rows)
        out.push_back({{"name", str(row.id)}, {"visible", row.visible}, {"count", row.count}});
    // "used" is the state's own number of used layers, given next to the rows because the panel's
    // list need not have the same length.
    return {{"dump", "cad.layerRows"}, {"shown", view != nullptr}, {"used", s.usedLayers().size()}, {"rows", out}};
}

// The open picker's names in order; throws without an open picker.
ordered_json cadPickerRowsJson()
{
    // The search goes through all top-level windows and not just the page, so that a picker in a
    // window of its own is found as well.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (CadLayerPickView* view : top->findChildren<CadLayerPickView*>())
            if (view->isVisible())
                return {{"dump", "cad.pickerRows"},
                        {"current", str(view->current())},
                        {"names", cadStrings(view->names())}};
    throw ZarnError(QStringLiteral("Es ist keine Layerauswahl offen."));
}

// The open save dialog's fields, its message as shown and the target; throws without one.
ordered_json cadSaveDialogJson()
{
    // The visibility asked for is that of the dialog inside, so an object that exists while its
    // dialog is closed does not count as open.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (const auto* dialog = top->findChild<CadSaveAsDialog*>(); dialog && dialog->dialog()->isVisible()) {
            const CadSaveAsDialogState& s = dialog->state();
            return {{"dump", "cad.saveDialog"},
                    {"dir", str(s.dir())},
                    {"name", str(s.name())},
                    {"format", str(s.format())},
                    {"message", cadOptional(s.message())},
                    {"target", str(s.target())}};
        }
    throw ZarnError(QStringLiteral("Es ist kein Speicherdialog offen."));
}

// One room operation on the state, or none while it waits for the drawing.
std::optional<std::function<void()>> cadShowOp(const std::shared_ptr<CadViewerState>& state, const QString& call)
{
    // Only the first colon separates the name from the value, so the value may hold more of them:
    // "markup:line:[[0,0]]" gives "markup" and "line:[[0,0]]".
    const QString name = call.section(QLatin1Char(':'), 0, 0);
    const QString value = call.section(QLatin1Char(':'), 1);
    // Handled before the check for the session, so a variable can be set while the drawing is
    // still loading or after it has failed to load.
    if (name == u"env") {
        const QString key = value.section(QLatin1Char('='), 0, 0);
        if (key.isEmpty() || !value.contains(QLatin1Char('=')))
            throw ZarnError(QStringLiteral("env erwartet „NAME=Wert“."));
        // Everything after the first equals sign is the value: "A=b=c" sets A to "b=c". An empty
        // value is allowed, an empty name is not.
        return [key, setting = value.section(QLatin1Char('='), 1)] {
            qputenv(key.toUtf8().constData(), setting.toUtf8());
        };
    }
    // Leaving needs no open drawing either, so it also works on a page that shows an error.
    if (name == u"back")
        return [state] { state->requestLeave(); };
    // The rest acts on the drawing once it is there.
    if (!state->session())
        return std::nullopt;
    if (name == u"unit") {
        bool ok = false;
        const double meters = value.toDouble(&ok);
        // The comparison is written as a negation so that NaN, for which every comparison is
        // false, is refused together with 0 and negative values.
        if (!ok || !(meters > 0))
            throw ZarnError(QStringLiteral("unit erwartet Meter je Zeichnungseinheit über 0, nicht „%1“.").arg(value));
        return [state, meters] { state->setMetersPerUnit(meters); };
    }
    if (name == u"dark")
        return [state] { state->toggleDark(); };
    if (name == u"layers")
        return [state] { state->toggleLayers(); };
    if (name == u"markups")
        return [state] { state->toggleMarkups(); };
    // Switches the plan on or off depending on the state when the step runs, not when it is read.
    if (name == u"pdf")
        return [state] { state->setShowPdf(!state->showPdf()); };
    if (name == u"fit")
        return [state] { state->fit(); };
    if (name == u"tool") {
        const std::optional<CadTool> tool = cadToolNamed(value);
        if (!tool)
            throw ZarnError(QStringLiteral("Unbekanntes Werkzeug: „%1“.").arg(value));
        return [state, tool = *tool] { state->setTool(tool); };
    }
    if (name == u"group") {
        const std::optional<CadToolGroup> group = cadGroupNamed(value);
        if (!group)
            throw ZarnError(QStringLiteral("group erwartet view, markup oder edit, nicht „%1“.").arg(value));
        return [state, group = *group] { state->setGroup(group); };
    }
    if (name == u"undo")
        return [state] { state->undo(); };
    if (name == u"redo")
        return [state] { state->redo(); };
    if (name == u"finish")
        return [state] { state->finishPolyline(false); };
    if (name == u"saveAs")
        return [state] { state->saveAs(); };
    if (name == u"markupsToDrawing")
        return [state] { state->markupsToDrawing(); };
    if (name == u"color") {
        bool ok = false;
        // remove() changes its string, so it works on a copy and value stays as typed for the
        // message. "0xFFFF0000" and "FFFF0000" give the same colour.
        const uint argb = QString(value).remove(QStringLiteral("0x")).toUInt(&ok, 16);
        if (!ok || value.isEmpty())
            throw ZarnError(
                QStringLiteral("color erwartet einen ARGB-Wert in Hexadezimalziffern, nicht „%1“.").arg(value));
        return [state, argb] { state->setMarkupColor(argb); };
    }
    if (name == u"markup") {
        // "markup" has two forms: a known kind before the next colon adds a markup, any other
        // value is the id of the markup to select. An empty value clears the selection, and a
        // mistyped kind is taken for an id.
        if (const std::optional<CadMarkupKind> kind = cadKindNamed(value.section(QLatin1Char(':'), 0, 0)))
            return cadAddMarkupOp(state, *kind, value.section(QLatin1Char(':'), 1));
        return [state, value] { state->selectMarkup(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); };
    }
    if (name == u"showMarkup") {
        bool ok = false;
        const int row = value.toInt(&ok);
        if (!ok)
            throw ZarnError(
                QStringLiteral("showMarkup erwartet die Zeile des Markierungsbereichs, nicht „%1“.").arg(value));
        // Whether the row exists can be known only when the step runs, so this error is thrown
        // from the action and not while the value is read.
        return [state, row] {
            if (!state->showMarkupRow(row))
                throw ZarnError(QStringLiteral("Der Markierungsbereich hat keine Zeile %1.").arg(row));
        };
    }
    // edit:<ops.json>
    QFile file(value);
    // The last branch, "edit". The file is read and parsed now, while the action itself is being
    // prepared, so an unreadable file is reported before any operation has touched the session.
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(value));
    return [state, ops = ZarnJson::parse(file.readAll())] {
        // The session is fetched again when the action runs, because it may have gone since the
        // check above; nothing happens then. The page is told once, after all operations, and not
        // if one of them throws.
        if (CadEditSession* session = state->session()) {
            probeCadRunEditOps(*session, ops);
            state->notifyEdited();
        }
    };
}

ordered_json cadShow(const QStringList& arguments)
{
    QStringList words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Gives a bare --leave-cad a "-" as its value, so that the parser does not take the next
        // step for it: "--leave-cad --dump cad.state" becomes "--leave-cad - --dump cad.state".
        words << arguments[i];
        // The shared steps all take a value.
        if (arguments[i] == u"--leave-cad" && (i + 1 >= arguments.size() || arguments[i + 1].startsWith(u"--")))
            words << QStringLiteral("-");
    }
    const QSize size = ProbeStepCall::takeLeadingSize(words, cadShowOptions, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(words, cadShowOptions, cadShowOps);
    const QString file = call.option(QStringLiteral("file")).value_or(QString());
    if (file.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --file angeben, welche Zeichnung sich öffnen soll."));
    CadViewerArgs args;
    // Made absolute before the page gets it, so the drawing is found whatever the working
    // directory is later on.
    args.filePath = QFileInfo(file).absoluteFilePath();
    args.cacheDir = ShellBim::cadCacheDir();
    args.pdfPath = call.option(QStringLiteral("pdf"));
    args.projectId = call.option(QStringLiteral("project")).value_or(QString());
    const bool dark = call.darkTheme();
    // A trial run for its errors: the result is dropped, and a badly written pointer step is
    // reported before the window opens and not in the middle of the sequence.
    for (const ProbeStep& step : call.steps)
        if (cadPointerSteps.contains(step.name))
            cadPointerStep(step);
    ProbeFileDialogs::install();
    // An error log that is already running is kept; a new one is started in the database's data
    // directory only when there is none.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    QPointer<CadViewerPage> page;
    // The state is shared, so it stays readable when the page has been deleted; the QPointer above
    // turns null in that case, which the steps check.
    std::shared_ptr<CadViewerState> state;
    ordered_json last;
    probeRunOnWindow(
        [&] {
            page = new CadViewerPage(args);
            state = page->state();
            QObject::connect(page, &CadViewerPage::left, page, [] { ZarnTool::printJsonLine({{"closed", true}}); });
            return page.data();
        },
        size, dark, call.steps,
        [&state, settled = ProbeThemeSettled()] {
            // The page is ready when the scene is there and fitted into the canvas. An error or a
            // missing converter counts as ready too, since no scene will come then and the wait
            // would not end. The theme has to be settled in each case.
            return state && ((state->scene() && state->fitted()) || state->error() || state->converterMissing()) &&
                   settled();
        },
        [&] {
            // Keeps the state's last snapshot, which becomes the answer of the command once the
            // window run is over.
            if (state)
                last = cadStateJson(*state);
        },
        [&state, &page](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (!state)
                return std::nullopt;
            if (cadPointerSteps.contains(step.name)) {
                CadCanvas* canvas = page ? cadShownCanvas(page) : nullptr;
                if (!canvas || !state->scene())
                    return std::nullopt;
                // The action may run later than it was prepared, so the canvas is held weakly and
                // checked again together with the scene; if either is gone, the step does nothing.
                return [state, step, canvas = QPointer<CadCanvas>(canvas)] {
                    if (!canvas || !state->scene())
                        return;
                    // The step is read a second time here; its form was already checked before the
                    // window opened, so this does not fail.
                    const CadPointerStep read = cadPointerStep(step);
                    const QPointF origin(state->scene()->originX(), state->scene()->originY());
                    QList<QPointF> at;
                    // File coordinates lose the origin and are then mapped to canvas pixels with
                    // the zoom and offset of this moment. A point thus hits the same spot of the
                    // drawing even after an earlier step has zoomed or moved it.
                    for (const QPointF& p : read.points)
                        at << state->screen(p - origin);
                    cadSendPointer(canvas, step.name, at, read);
                };
            }
            if (step.name == u"dump" && step.value == u"cad.state")
                return [state] { ZarnTool::printJsonLine({{"dump", "cad.state"}, {"state", cadStateJson(*state)}}); };
            // The page is captured as a weak pointer; if it is gone, the rows come from the state
            // and "shown" is false.
            if (step.name == u"dump" && step.value == u"cad.markupRows")
                return [state, page] { ZarnTool::printJsonLine(cadMarkupRowsJson(page, *state)); };
            if (step.name == u"dump" && step.value == u"cad.layerRows")
                return [state, page] { ZarnTool::printJsonLine(cadLayerRowsJson(page, *state)); };
            if (step.name == u"dump" && step.value == u"cad.pickerRows")
                return [] { ZarnTool::printJsonLine(cadPickerRowsJson()); };
            if (step.name == u"dump" && step.value == u"cad.saveDialog")
                return [] { ZarnTool::printJsonLine(cadSaveDialogJson()); };
            if (step.name != u"op")
                return std::nullopt;
            return cadShowOp(state, step.value);
        });
    // Adds the number of steps given on the command line, not the number of actions that had an
    // effect.
    last["steps"] = call.steps.size();
    return last;
}

// One stored markup with its fields as they are: the points are the stored numbers with no origin
// added, and the colour has eight hexadecimal digits in capitals, padded with zeros.
ordered_json cadMarkupJson(const CadMarkup& m)
{
    return {{"id", str(m.id)},
            {"projectId", str(m.projectId)},
            {"fileKey", str(m.fileKey)},
            {"fileName", str(m.fileName)},
            {"kind", str(CadMarkupKinds::name(m.kind))},
            {"color", QStringLiteral("%1").arg(m.color, 8, 16, QLatin1Char('0')).toUpper().toStdString()},
            {"points", m.points},
            {"text", str(m.text)},
            {"author", str(m.author)},
            {"createdAt", str(m.createdAt.toIso8601())}};
}

ordered_json cadMarkups(const ZarnToolArgs& args)
{
    if (args.positional(0, QStringLiteral("list")) != u"list")
        throw ZarnError(QStringLiteral("cad markups kennt nur „list <Zeichnung>“."));
    const QString drawing = args.positional(1, QStringLiteral("<Zeichnung>"));
    ordered_json list = ordered_json::array();
    for (const CadMarkup& markup : CadMarkupRepository::forFile(ZarnDatabase::instance().database(), drawing))
        list.push_back(cadMarkupJson(markup));
    // The key is given even when the list is empty, so the output shows which key belongs to the
    // path.
    return {{"fileKey", str(ZarnDatabase::pathKey(drawing))}, {"markups", list}};
}

ordered_json cadFmt(const ZarnToolArgs& args)
{
    const QString text = args.positional(0, QStringLiteral("<Zahl>"));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("„%1“ ist keine Zahl.").arg(text));
    // Two decimals unless a second argument says otherwise; that one must be a whole number from 0
    // to 12, both ends included.
    int decimals = 2;
    if (args.positional().size() > 1) {
        decimals = args.positional(1, QStringLiteral("[Nachkommastellen]")).toInt(&ok);
        if (!ok || decimals < 0 || decimals > 12)
            throw ZarnError(QStringLiteral("Die Nachkommastellen sind eine ganze Zahl von 0 bis 12."));
    }
    // The result is a bare JSON string and not an object, unlike the answers of the other verbs
    // here.
    return str(CadFormat::fmt(value, decimals));
}

} // namespace

// The verbs of `cad` this file answers; none for another verb.
std::optional<ordered_json> probeCadViewer(const QString& verb, const QStringList& rest)
{
    // "show" gets the raw words, because the order of its steps matters and it parses them itself;
    // the other two go through the general argument parser.
    if (verb == u"show")
        return cadShow(rest);
    if (verb == u"markups")
        return cadMarkups(ZarnToolArgs::parse(rest));
    if (verb == u"fmt")
        return cadFmt(ZarnToolArgs::parse(rest));
    // No value means that the verb is not known here, which the caller can tell from a JSON null
    // given as an answer.
    return std::nullopt;
}
