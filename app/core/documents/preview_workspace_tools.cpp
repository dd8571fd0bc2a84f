/*
 * Builds the button lists for a document preview's tool bar and tools drawer from the workspace
 * state, and does the geometry that turns taps and drags into markup hits, page fractions and
 * draft points. Both lists go through the same small helpers, so a tool has one label, glyph and
 * tooltip wherever it appears. The tool key ties the pieces together: it looks up the label and
 * the glyph, marks the active tool and picks the dock section of a pin. The workspace state is
 * only read here; the one argument that gets changed is the draft in addDraftPoint. The fixed
 * tables are filled on first use and then shared by later calls.
 */
#include "core/documents/preview_workspace_tools.h"

#include "core/documents/preview_workspace_state.h"
#include "core/format/zarn_format.h"

#include <algorithm>
#include <cmath>

namespace PreviewWorkspaceTools {

namespace {

// Makes a plain action button, leaving tool and dockSection empty and the button enabled and
// unselected. Callers set those fields afterwards where they matter.
WorkspaceToolButton button(const QString& group, const QString& label, const QString& glyph, const QString& action,
                           const QString& tooltip = {})
{
    WorkspaceToolButton b;
    b.group = group;
    b.label = label;
    b.glyph = glyph;
    b.action = action;
    b.tooltip = tooltip.isEmpty() ? label : tooltip;
    // The key is derived from the visible label, so renaming a label changes the key, and two
    // buttons of one list must not share a label.
    b.key = QStringLiteral("docws.") + label;
    return b;
}

// Extends button() for tools: the action is "tool" for all of them, and the tool key says which
// one is meant. The selected flag is a snapshot of the state's active tool, so the list has to be
// built again after the tool changes.
WorkspaceToolButton toolButton(const PreviewWorkspaceState& state, const QString& group, const QString& tool,
                               const QString& glyph, const QString& tooltip)
{
    WorkspaceToolButton b = button(group, toolLabel(tool), glyph, QStringLiteral("tool"), tooltip);
    b.tool = tool;
    b.dockSection = pinDockSection(tool);
    b.selected = state.activeTool == tool;
    return b;
}

// One row of the look table. The pointers refer to string literals, which live as long as the
// program, so nothing needs freeing.
struct ToolLook {
    const char* tool;
    const char* glyph;
    const char* tooltip;
};

// The glyphs and tooltips of the tools, shared by bar and drawer.
const ToolLook toolLooks[] = {
    {"hand", "pan_tool", "Dokument verschieben und bedienen"},
    {"select", "ads_click", "Markierung im Dokument auswählen"},
    {"pen", "edit", "Freihandmarkierung zeichnen"},
    {"marker", "brush", "Textstellen transparent markieren"},
    {"text", "text_fields", "Text im Dokument platzieren"},
    {"note", "sticky_note_2", "Textnotiz im Dokument platzieren"},
    {"arrow", "arrow_forward", "Pfeil im Dokument zeichnen"},
    {"rectangle", "crop_square", "Rechteck im Dokument zeichnen"},
    {"cloud", "cloud", "Revisionswolke im Dokument aufziehen"},
    {"line", "horizontal_rule", "Linie im Dokument zeichnen"},
    {"delete", "delete", "Markierung im Dokument anklicken und löschen"},
    {"defect", "warning", "Werkzeug aktivieren und Mangel-Pin im Dokument platzieren"},
    {"task", "task_alt", "Werkzeug aktivieren und Aufgaben-Pin im Dokument platzieren"},
    {"rfi", "question_answer", "Werkzeug aktivieren und RFI-Pin im Dokument platzieren"},
};

// Finds the look by a linear search over the key and hands it to toolButton. Key and glyph are
// plain ASCII and can be read as Latin-1; the tooltips contain umlauts and must be decoded as
// UTF-8.
WorkspaceToolButton tool(const PreviewWorkspaceState& state, const QString& group, const char* key)
{
    for (const ToolLook& look : toolLooks)
        if (qstrcmp(look.tool, key) == 0)
            return toolButton(state, group, QLatin1String(key), QLatin1String(look.glyph),
                              QString::fromUtf8(look.tooltip));
    // An unknown key gives a button with empty texts, which the callers would still add to their
    // list. A new tool therefore needs a row in toolLooks as well as one in toolLabels.
    return {};
}

} // namespace

// Returns a reference to one static list, so callers may keep it and loop over it without copying.
const QList<std::pair<QString, QString>>& toolLabels()
{
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("hand"), QStringLiteral("Hand")},
        {QStringLiteral("select"), QStringLiteral("Auswahl")},
        {QStringLiteral("pen"), QStringLiteral("Stift")},
        {QStringLiteral("marker"), QStringLiteral("Marker")},
        {QStringLiteral("text"), QStringLiteral("Text")},
        {QStringLiteral("note"), QStringLiteral("Textnotiz")},
        {QStringLiteral("arrow"), QStringLiteral("Pfeil")},
        {QStringLiteral("rectangle"), QStringLiteral("Rechteck")},
        {QStringLiteral("cloud"), QStringLiteral("Wolke")},
        {QStringLiteral("line"), QStringLiteral("Linie")},
        {QStringLiteral("delete"), QStringLiteral("Löschen")},
        {QStringLiteral("defect"), QStringLiteral("Mangel")},
        {QStringLiteral("task"), QStringLiteral("Aufgabe")},
        {QStringLiteral("rfi"), QStringLiteral("RFI")},
    };
    return labels;
}

// Falls back to the key itself when the tool has no label, so "hand" gives "Hand" while an
// unlisted "foo" stays "foo".
QString toolLabel(const QString& tool)
{
    for (const auto& [key, label] : toolLabels())
        if (key == tool)
            return label;
    return tool;
}

// Text and note are missing here on purpose of the split: they belong to isPlacingTool, although
// the bar shows them in the drawing group.
bool isDrawingTool(const QString& tool)
{
    static const QStringList drawing = {QStringLiteral("pen"),       QStringLiteral("marker"), QStringLiteral("arrow"),
                                        QStringLiteral("rectangle"), QStringLiteral("cloud"),  QStringLiteral("line")};
    return drawing.contains(tool);
}

bool isPinTool(const QString& tool)
{
    return tool == QLatin1String("defect") || tool == QLatin1String("task") || tool == QLatin1String("rfi");
}

// Builds on isPinTool, so a pin tool added there counts as a placing tool too.
bool isPlacingTool(const QString& tool)
{
    return tool == QLatin1String("text") || tool == QLatin1String("note") || isPinTool(tool);
}

// The section name is not the tool's label: "defect" is labelled "Mangel" but shows the section
// "Mängel". A new pin tool needs an entry both here and in isPinTool.
QString pinDockSection(const QString& tool)
{
    if (tool == QLatin1String("defect"))
        return QStringLiteral("Mängel");
    if (tool == QLatin1String("task"))
        return QStringLiteral("Aufgaben");
    if (tool == QLatin1String("rfi"))
        return QStringLiteral("RFI");
    return {};
}

// Builds the bar in display order, group by group. It works without a selected document as well:
// the buttons remain, and only those that need a revision are disabled.
QList<WorkspaceToolButton> toolbar(const PreviewWorkspaceState& state, bool detachable)
{
    const ManagedDocument* document = state.selected();
    // Both steps can come up empty: no document selected, or a document without a current
    // revision. Version 0 then stands for "no version" in the code below.
    const DocumentRevision* current = document ? document->currentRevision() : nullptr;
    const qint64 version = current ? current->version : 0;
    // Counts all revisions of the document, not just the current one, because a comparison needs
    // two of them.
    const bool comparable = document && document->revisions.size() >= 2;
    const QString file = QStringLiteral("DATEI");
    const QString navigation = QStringLiteral("NAVIGATION");
    const QString drawing = QStringLiteral("ZEICHNEN & MARKUP");
    const QString documentGroup = QStringLiteral("DOKUMENT");
    const QString planContent = QStringLiteral("PLANINHALT");
    const QString window = QStringLiteral("FENSTER");
    QList<WorkspaceToolButton> bar;
    // "Drucken" and "Original" share the action "open"; they differ only in label, glyph and
    // tooltip, so a handler that looks at the action alone treats them alike.
    bar << button(file, QStringLiteral("Download"), QStringLiteral("download"), QStringLiteral("download"))
        << button(file, QStringLiteral("Drucken"), QStringLiteral("print"), QStringLiteral("open"),
                  QStringLiteral("Im Originalprogramm zum Drucken öffnen"))
        << button(file, QStringLiteral("Original"), QStringLiteral("open_in_new"), QStringLiteral("open"));
    bar << tool(state, navigation, "hand") << tool(state, navigation, "select");
    for (const char* key : {"pen", "marker", "text", "note", "arrow", "rectangle", "cloud", "line"})
        bar << tool(state, drawing, key);
    // The colour button sits between the line and delete tools, which is why "delete" is added
    // here and not in the loop above.
    bar << button(drawing, QStringLiteral("Farbe"), QStringLiteral("palette"), QStringLiteral("colour"),
                  QStringLiteral("60 Markup-Farben auswählen"))
        << tool(state, drawing, "delete");
    bar << button(documentGroup, QStringLiteral("Info"), QStringLiteral("info"), QStringLiteral("info"));
    WorkspaceToolButton shown =
        button(documentGroup, QStringLiteral("Version"), QStringLiteral("copy_all"), QStringLiteral("info"),
               QStringLiteral("Version ") + QString::number(version) + QStringLiteral(" anzeigen"));
    // With no current revision the tooltip would read "Version 0 anzeigen", so the button is
    // disabled.
    shown.enabled = version != 0;
    bar << shown;
    // The tooltip follows the same condition as the enabled flag, so a disabled button tells the
    // user that a second revision is required.
    WorkspaceToolButton compare =
        button(documentGroup, QStringLiteral("Vergleich"), QStringLiteral("compare"), QStringLiteral("compare"),
               comparable ? QStringLiteral("Revisionen nebeneinander vergleichen")
                          : QStringLiteral("Für den Vergleich ist eine zweite Revision erforderlich"));
    compare.enabled = comparable;
    bar << compare;
    bar << tool(state, planContent, "defect") << tool(state, planContent, "task") << tool(state, planContent, "rfi")
        << button(planContent, QStringLiteral("Kommentar"), QStringLiteral("comment"), QStringLiteral("comment"),
                  QStringLiteral("Kommentar zu dieser Dokumentrevision erfassen"));
    if (detachable)
        bar << button(window, QStringLiteral("Abtrennen"), QStringLiteral("picture_in_picture"),
                      QStringLiteral("detach"));
    // This button is highlighted while the drawer is open, independently of the active tool.
    WorkspaceToolButton tools =
        button(window, QStringLiteral("Werkzeuge"), QStringLiteral("apps"), QStringLiteral("tools"),
               QStringLiteral("Alle Werkzeuge rechts ein- oder ausblenden"));
    tools.selected = state.toolsDrawerOpen;
    bar << tools;
    // The dock's visibility changes only the tooltip; unlike the tools button, this one is not
    // marked as selected.
    const bool docked = state.showProjectDock();
    bar << button(window, QStringLiteral("Dock"), QStringLiteral("view_sidebar"), QStringLiteral("dock"),
                  docked ? QStringLiteral("Projekt-Dock ausblenden") : QStringLiteral("Projekt-Dock einblenden"))
        << button(window, QStringLiteral("Schließen"), QStringLiteral("close_fullscreen"), QStringLiteral("close"));
    return bar;
}

// Repeats most of the bar without the window group, the version button and the colour button.
// Plain tiles get no tooltip of their own here, so button() uses their label.
QList<WorkspaceToolButton> drawer(const PreviewWorkspaceState& state)
{
    const QString file = QStringLiteral("DATEI");
    const QString navigation = QStringLiteral("NAVIGATION");
    const QString drawing = QStringLiteral("ZEICHNEN & MARKUP");
    const QString planContent = QStringLiteral("PLANINHALT");
    const QString documentGroup = QStringLiteral("DOKUMENT");
    QList<WorkspaceToolButton> tiles;
    tiles << button(file, QStringLiteral("Download"), QStringLiteral("download"), QStringLiteral("download"))
          << button(file, QStringLiteral("Drucken"), QStringLiteral("print"), QStringLiteral("open"))
          << button(file, QStringLiteral("Original"), QStringLiteral("open_in_new"), QStringLiteral("open"));
    tiles << tool(state, navigation, "hand") << tool(state, navigation, "select");
    for (const char* key : {"pen", "marker", "text", "note", "arrow", "rectangle", "cloud", "line", "delete"})
        tiles << tool(state, drawing, key);
    tiles << tool(state, planContent, "defect") << tool(state, planContent, "task") << tool(state, planContent, "rfi")
          << button(planContent, QStringLiteral("Kommentar"), QStringLiteral("comment"), QStringLiteral("comment"));
    // The drawer's compare is always tappable; with one revision it shows nothing.
    tiles << button(documentGroup, QStringLiteral("Info"), QStringLiteral("info"), QStringLiteral("info"))
          << button(documentGroup, QStringLiteral("Vergleich"), QStringLiteral("compare"), QStringLiteral("compare"));
    // Replaces the keys that button() set, so that a tile and a bar button with the same label
    // stay distinct: "docws.Download" in the bar, "docws.drawer.Download" here. It must run after
    // the last tile is added.
    for (WorkspaceToolButton& tile : tiles)
        tile.key = QStringLiteral("docws.drawer.") + tile.label;
    return tiles;
}

// Converts hue, saturation and value to RGB once, inside the initialiser of the static list. Later
// calls return a copy that shares its data with that list.
QList<quint32> markupPalette()
{
    static const QList<quint32> palette = [] {
        const double saturations[] = {0.35, 0.55, 0.72, 0.86, 0.98};
        const double values[] = {0.95, 0.90, 0.82, 0.72, 0.60};
        QList<quint32> colors;
        for (int i = 0; i < 60; ++i) {
            // Twelve colours make a row, and the row picks saturation and value while the column
            // picks the hue. Index 13 is row 1, column 1, so hue 30 with saturation 0.55 and value
            // 0.90.
            const int row = i / 12;
            const double hue = 30.0 * (i % 12);
            const double v = values[row];
            const double chroma = v * saturations[row];
            // The middle channel rises and falls between 0 and chroma over each 120 degrees: at
            // hue 30 it is half the chroma, at hue 60 all of it, at hue 120 zero again.
            const double x = chroma * (1 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1));
            const double m = v - chroma;
            double r = 0;
            double g = 0;
            double b = 0;
            // Each 60 degree sector decides which channel gets the chroma, which gets x and which
            // stays 0; hues of 300 and more land in the default case.
            switch (int(hue / 60.0)) {
            case 0:
                r = chroma, g = x;
                break;
            case 1:
                r = x, g = chroma;
                break;
            case 2:
                g = chroma, b = x;
                break;
            case 3:
                g = x, b = chroma;
                break;
            case 4:
                r = x, b = chroma;
                break;
            default:
                r = chroma, b = x;
                break;
            }
            // Adding m lifts all three channels so that the largest equals v. Index 0 has v 0.95,
            // chroma 0.3325 and m 0.6175, giving 242, 157, 157 and the colour 0xFFF29D9D. The sum
            // stays between 0 and 1, so a channel never spills into its neighbour's bits.
            const auto channel = [m](double c) { return quint32(std::lround((c + m) * 255.0)); };
            colors << (0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b));
        }
        return colors;
    }();
    return palette;
}

// Compares the whole ARGB value, so a palette colour with a different alpha is not found.
std::optional<int> paletteIndex(quint32 color)
{
    const QList<quint32> palette = markupPalette();
    const qsizetype at = palette.indexOf(color);
    return at < 0 ? std::nullopt : std::optional<int>(int(at));
}

// Units step at 1024: 1023 gives "1023 B", 1536 gives 1.5 KB, and 1048576 is the first size shown
// in MB.
QString fileSizeText(qint64 bytes)
{
    if (bytes >= 1048576)
        return ZarnFormat::number(double(bytes) / 1048576.0, 1) + QStringLiteral(" MB");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    return ZarnFormat::number(double(bytes) / 1024.0, 1) + QStringLiteral(" KB");
}

// "plan.v2.pdf" gives "PDF". A name ending in a dot gives an empty text, since the fallback
// applies only when there is no dot at all.
QString fileTypeText(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral("DATEI") : fileName.mid(dot + 1).toUpper();
}

// Without a current revision the rows are still complete: an empty file name, type "DATEI",
// version 0 and size "0 B".
QList<std::pair<QString, QString>> documentInfoRows(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    const QString fileName = current ? current->fileName : QString();
    QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Titel"), document.title},
        {QStringLiteral("Dateiname"), fileName},
        {QStringLiteral("Dateityp"), fileTypeText(fileName)},
        {QStringLiteral("Version"), QString::number(current ? current->version : 0)},
        {QStringLiteral("Status"), document.status},
        {QStringLiteral("Dateigröße"), fileSizeText(current ? current->sizeBytes : 0)},
        {QStringLiteral("Ersteller"), document.createdBy},
    };
    // Trimming serves only the test; the description is shown with its spacing as stored.
    if (!document.description.trimmed().isEmpty())
        rows.append({QStringLiteral("Beschreibung"), document.description});
    return rows;
}

// Later markups lie on top, so the search runs from the end and the first hit wins. Only the
// bounding box counts, so a point in the hollow middle of a rectangle hits it too. Point, margin
// and markup points must use the same units.
std::optional<qsizetype> markupAt(const QList<DocumentMarkup>& markups, const QPointF& point, double margin)
{
    for (qsizetype i = markups.size() - 1; i >= 0; --i) {
        const QList<QPointF>& points = markups.at(i).points;
        if (points.isEmpty())
            continue;
        double left = points.first().x();
        double right = left;
        double top = points.first().y();
        double bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        // The margin gives a flat line or a single point an area that can be hit. A box from 0.40
        // to 0.60 with margin 0.03 takes x from 0.37 up to, but not including, 0.63.
        if (point.x() >= left - margin && point.x() < right + margin && point.y() >= top - margin &&
            point.y() < bottom + margin)
            return i;
    }
    return std::nullopt;
}

QPointF normalizedPoint(const QSizeF& area, const QPointF& position)
{
    // Guards the divisions below against an area that has no size yet. In an area of 800 by 600
    // the position (400, -10) becomes (0.5, 0).
    if (area.width() <= 0 || area.height() <= 0)
        return {0, 0};
    return {std::clamp(position.x() / area.width(), 0.0, 1.0), std::clamp(position.y() / area.height(), 0.0, 1.0)};
}

// The first matching rectangle wins, and its place in the list gives the page number, so the list
// must hold the pages in order and without gaps.
std::optional<PdfMarkupPoint> pdfPointIn(const QList<QRectF>& pageRects, const QPointF& documentPoint)
{
    for (qsizetype i = 0; i < pageRects.size(); ++i) {
        const QRectF& page = pageRects.at(i);
        // Right and bottom edges are excluded, so a point on the border of two touching pages
        // belongs to the later one only. Empty rectangles are skipped before the divisions.
        if (documentPoint.x() < page.left() || documentPoint.x() >= page.right() || documentPoint.y() < page.top() ||
            documentPoint.y() >= page.bottom() || page.width() <= 0 || page.height() <= 0)
            continue;
        // If the second rectangle starts at (10, 820) and measures 600 by 800, the point (310,
        // 1020) gives page 2 with (0.5, 0.25).
        return PdfMarkupPoint{int(i + 1),
                              QPointF(std::clamp((documentPoint.x() - page.left()) / page.width(), 0.0, 1.0),
                                      std::clamp((documentPoint.y() - page.top()) / page.height(), 0.0, 1.0))};
    }
    return std::nullopt;
}

// Extends a draft that has already been started; the caller must put in the first point, and a
// move without one is ignored.
void addDraftPoint(const QString& tool, QList<QPointF>& draft, const QPointF& point)
{
    if (draft.isEmpty())
        return;
    // With one point in the draft any tool appends, which makes index 1 valid for the replacement
    // below. An arrow therefore stays at two points however long the drag lasts.
    if (tool == QLatin1String("pen") || tool == QLatin1String("marker") || draft.size() == 1)
        draft.append(point);
    else
        draft[1] = point;
}

} // namespace PreviewWorkspaceTools
