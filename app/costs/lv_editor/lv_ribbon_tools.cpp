/*
 * Defines the ribbon's tools as one table and answers the questions the ribbon asks about them.
 * makeTools() lists the tools, regroups the library switches and attaches the export commands;
 * all() does this once and keeps the result. The table holds no editor state: commands, labels,
 * entries and the shown and enabled rules get the state as an argument, so one table serves any
 * number of editors. Order matters, since tools appear in table order and neighbours with the same
 * group name share a box. The ids link the parts together, because label(), entries() and
 * attachExports() look tools up by them.
 */
#include "costs/lv_editor/lv_ribbon_tools.h"

#include "core/ava/lv_norm.h"
#include "costs/lv_editor/lv_editor_state.h"

#include <QHash>

namespace {

using Tool = LvRibbonTool;
using Kind = LvRibbonTool::Kind;
using Enabled = LvRibbonTool::Enabled;
using Shown = LvRibbonTool::Shown;

// Fills a tool from its arguments. The defaults describe a plain button that is shown and enabled
// at all times; a tool left without a command counts as muted until attachExports() gives it one.
Tool tool(QString id, int tab, QString group, QString label, QString icon, QString tooltip,
          std::function<void(LvEditorState&, int)> command = {}, Enabled enabled = Enabled::always,
          Shown shown = Shown::always, Kind kind = Kind::button)
{
    Tool t;
    t.id = std::move(id);
    t.tab = tab;
    t.group = std::move(group);
    t.label = std::move(label);
    t.icon = std::move(icon);
    t.tooltip = std::move(tooltip);
    t.command = std::move(command);
    t.enabled = enabled;
    t.shown = shown;
    t.kind = kind;
    return t;
}

// Makes a tool with an on/off look. The predicate only reports the state and the command has to
// change it, so the two must speak of the same value. Toggles get no tooltip and are shown and
// enabled at all times.
Tool toggle(QString id, int tab, QString group, QString label, QString icon,
            std::function<bool(const LvEditorState&)> on, std::function<void(LvEditorState&, int)> command = {})
{
    Tool t = tool(std::move(id), tab, std::move(group), std::move(label), std::move(icon), QString(),
                  std::move(command), Enabled::always, Shown::always, Kind::toggle);
    t.on = std::move(on);
    return t;
}

// The library panel's switch: on while the panel is open.
Tool library(const QString& id, int tab)
{
    // Three tabs carry this switch, each under its own id, because the id becomes the control's
    // object name. All three read and flip the same panel state, so they agree whichever one was
    // used.
    return toggle(
        id, tab, QStringLiteral("Leistungsbuch"), QStringLiteral("Bibliothek"), QStringLiteral("local_library"),
        [](const LvEditorState& s) { return s.libraryOpen(); }, [](LvEditorState& s, int) { s.toggleLibrary(); });
}

// Names the exchange format that belongs to the profile's norm family, for use as the label of the
// "file" tool.
QString fileLabel(const LvEditorState& state)
{
    switch (LvNorm::of(state.profileCode()).family()) {
    case LvNormFamily::oenorm:
        return QStringLiteral("ÖNORM-Datei");
    case LvNormFamily::din:
        return QStringLiteral("GAEB-Datei");
    case LvNormFamily::sia:
        return QStringLiteral("CRBX / SIA 451");
    // The neutral family has no format of its own and takes the general label after the switch.
    case LvNormFamily::neutral:
        break;
    }
    return QStringLiteral("LV-Datei");
}

// The commands of the output tab: the PDF menu (0 for bidders, 1 the cost estimate) and the
// files for bidders.
void attachExports(QList<Tool>& tools)
{
    // The keys must equal the ids in makeTools(). An id that matches no key leaves its tool
    // without a command, and the ribbon then shows it muted.
    const QHash<QString, std::function<void(LvEditorState&, int)>> commands{
        {QStringLiteral("pdf"), [](LvEditorState& s, int priced) { s.exportPdf(priced == 1); }},
        {QStringLiteral("gaeb"), [](LvEditorState& s, int) { s.exportGaeb(); }},
        {QStringLiteral("onorm"), [](LvEditorState& s, int) { s.exportOnorm(); }},
        {QStringLiteral("crbx"), [](LvEditorState& s, int) { s.exportCrbx(); }},
        {QStringLiteral("excel"), [](LvEditorState& s, int) { s.exportExcel(); }},
    };
    // Only tools that still lack a command are filled, so a command given in the table wins. That
    // concerns the five tools "pdf", "gaeb", "onorm", "crbx" and "excel"; after this loop the
    // whole table has commands.
    for (Tool& t : tools)
        if (!t.command && commands.contains(t.id))
            t.command = commands.value(t.id);
}

// Builds the complete table, including tools that a given profile hides; isShown() filters them
// later. Runs once, from all().
QList<Tool> makeTools()
{
    // Group names used by several tools are shared here, because the ribbon compares them as text
    // and a different spelling would split a group into two boxes.
    const QString neu = QStringLiteral("Neu");
    const QString structure = QStringLiteral("Gliederung");
    const QString edit = QStringLiteral("Bearbeiten");
    const QString bring = QStringLiteral("Struktur hereinholen");
    const QString bidders = QStringLiteral("An Bieter");
    // The second argument is the tab's index in tabs(), from 0 for "Start" to 3 for "Ansicht".
    // Position in the list decides position on screen. Commands take a value, but in this list
    // only "newHeading" uses it, as the level of the chosen menu entry; the "pdf" command attached
    // later uses it as well. The "file" tool has an empty label on purpose, since label() works it
    // out from the profile. Opposite tools share one state method with a sign: "up" calls
    // move(-1), "down" calls move(1).
    QList<Tool> tools = {
        // Start
        tool(
            QStringLiteral("newHeading"), 0, neu, QStringLiteral("Gliederung"), QStringLiteral("account_tree"),
            QStringLiteral("Neue Gliederung – bei markierter Position beginnt sie dort (Strg+Einfg)"),
            [](LvEditorState& s, int level) { s.newHeading(level); }, Enabled::always, Shown::always, Kind::menu),
        tool(QStringLiteral("newPosition"), 0, neu, QStringLiteral("Position"), QStringLiteral("add_box"),
             QStringLiteral("Neue Position unter der Markierung (Einfg)"),
             [](LvEditorState& s, int) { s.newPosition(); }),
        tool(
            QStringLiteral("outdent"), 0, structure, QStringLiteral("Ausrücken"),
            QStringLiteral("format_indent_decrease"), QStringLiteral("Ausrücken (Umschalt+Tab)"),
            [](LvEditorState& s, int) { s.shift(-1); }, Enabled::headingSelected),
        tool(
            QStringLiteral("indent"), 0, structure, QStringLiteral("Einrücken"),
            QStringLiteral("format_indent_increase"), QStringLiteral("Einrücken (Tab)"),
            [](LvEditorState& s, int) { s.shift(1); }, Enabled::headingSelected),
        tool(
            QStringLiteral("up"), 0, structure, QStringLiteral("Nach oben"), QStringLiteral("arrow_upward"),
            QStringLiteral("Nach oben, mit Inhalt (Strg+↑)"), [](LvEditorState& s, int) { s.move(-1); },
            Enabled::rowSelected),
        tool(
            QStringLiteral("down"), 0, structure, QStringLiteral("Nach unten"), QStringLiteral("arrow_downward"),
            QStringLiteral("Nach unten, mit Inhalt (Strg+↓)"), [](LvEditorState& s, int) { s.move(1); },
            Enabled::rowSelected),
        tool(QStringLiteral("renumber"), 0, structure, QStringLiteral("Neu nummerieren"),
             QStringLiteral("format_list_numbered"), QStringLiteral("Alle OZ nach der OZ-Maske vergeben"),
             [](LvEditorState& s, int) { s.renumber(); }),
        tool(
            QStringLiteral("copy"), 0, edit, QStringLiteral("Kopieren"), QStringLiteral("content_copy"),
            QStringLiteral("Kopieren, mit Inhalt (Strg+C)"), [](LvEditorState& s, int) { s.copySelected(); },
            Enabled::rowSelected),
        tool(
            QStringLiteral("delete"), 0, edit, QStringLiteral("Löschen"), QStringLiteral("delete"),
            QStringLiteral("Löschen, mit Inhalt (Entf)"), [](LvEditorState& s, int) { s.deleteSelected(); },
            Enabled::rowSelected),
        tool(
            QStringLiteral("undo"), 0, edit, QStringLiteral("Rückgängig"), QStringLiteral("undo"),
            QStringLiteral("Rückgängig (Strg+Z)"), [](LvEditorState& s, int) { s.undo(); }, Enabled::undoAvailable),
        tool(
            QStringLiteral("quantities"), 0, QStringLiteral("Mengen"), QStringLiteral("Mengen-ermittlung"),
            QStringLiteral("calculate"), QStringLiteral("Mengenermittlung der markierten Position (Rechenansätze)"),
            [](LvEditorState& s, int) { s.openQuantities(); }, Enabled::positionSelected),
        library(QStringLiteral("library"), 0),
        // Einfügen
        tool(QStringLiteral("paste"), 1, bring, QStringLiteral("Einfügen / Excel"), QStringLiteral("content_paste"),
             QStringLiteral("Gliederung und Positionen aus Excel, Word oder Text einfügen, oder Excel-Datei wählen"),
             [](LvEditorState& s, int) { s.openStructureImport(); }),
        tool(QStringLiteral("fromTender"), 1, bring, QStringLiteral("Aus anderem LV"), QStringLiteral("file_copy"),
             QStringLiteral("Gliederung (optional mit Positionen) aus einem anderen LV des Projekts"),
             [](LvEditorState& s, int) { s.openCopyFromTender(); }),
        tool(QStringLiteral("file"), 1, bring, QString(), QStringLiteral("upload_file"),
             QStringLiteral("LV-Datei einlesen (ersetzt das LV) – nur im eigenen Normenkreis"),
             [](LvEditorState& s, int) { s.importFile(); }),
        library(QStringLiteral("library.1"), 1),
        // Ausgabe
        tool(QStringLiteral("pdf"), 2, QStringLiteral("Drucken"), QStringLiteral("PDF"),
             QStringLiteral("picture_as_pdf"), QStringLiteral("LV als PDF"), {}, Enabled::always, Shown::always,
             Kind::menu),
        tool(
            QStringLiteral("chooseNorm"), 2, bidders, QStringLiteral("Normenkreis wählen"), QStringLiteral("public"),
            QStringLiteral("Für den Versand an Bieter zuerst festlegen: Österreich (ÖNORM A 2063), Deutschland "
                           "(GAEB) oder Schweiz/Liechtenstein (CRBX / SIA 451)"),
            [](LvEditorState& s, int) { s.chooseNorm(); }, Enabled::always, Shown::neutralProfile),
        tool(QStringLiteral("gaeb"), 2, bidders, QStringLiteral("GAEB X83"), QStringLiteral("description"),
             QStringLiteral("Angebotsaufforderung als GAEB DA XML 3.3 (für Bieter mit AVA-Programm)"), {},
             Enabled::always, Shown::gaebExport),
        tool(QStringLiteral("onorm"), 2, bidders, QStringLiteral("ÖNORM"), QStringLiteral("description"),
             QStringLiteral("LV als ÖNORM A 2063 (ONLV) für Bieter in Österreich"), {}, Enabled::always,
             Shown::onormExport),
        tool(QStringLiteral("crbx"), 2, bidders, QStringLiteral("CRBX"), QStringLiteral("description"),
             QStringLiteral("LV als CRBX / SIA 451 für Unternehmer in der Schweiz und in Liechtenstein"), {},
             Enabled::always, Shown::crbxExport),
        tool(QStringLiteral("excel"), 2, bidders, QStringLiteral("Excel für Bieter"), QStringLiteral("table_view"),
             QStringLiteral("LV als Excel mit leerer EP-Spalte – der Bieter füllt die Preise aus")),
        tool(QStringLiteral("offer"), 2, QStringLiteral("Angebote"), QStringLiteral("Angebot einlesen"),
             QStringLiteral("request_quote"),
             QStringLiteral("Angebot eines Bieters einlesen: CRBX/SIA 451, GAEB X84, ÖNORM (ONLV), ausgefülltes Excel "
                            "oder ANKX (e-Vergabe)"),
             [](LvEditorState& s, int) { s.importOffer(); }),
        // Ansicht
        tool(QStringLiteral("expandAll"), 3, structure, QStringLiteral("Alle aufklappen"),
             QStringLiteral("unfold_more"), QStringLiteral("Alle Gliederungen aufklappen"),
             [](LvEditorState& s, int) { s.expandAll(); }),
        tool(QStringLiteral("collapseAll"), 3, structure, QStringLiteral("Alle zuklappen"),
             QStringLiteral("unfold_less"), QStringLiteral("Alle Gliederungen zuklappen"),
             [](LvEditorState& s, int) { s.collapseAll(); }),
        toggle(
            QStringLiteral("toggleTree"), 3, QStringLiteral("Fenster"), QStringLiteral("Gliederungs-baum"),
            QStringLiteral("account_tree"), [](const LvEditorState& s) { return s.treeShown(); },
            [](LvEditorState& s, int) { s.setTreeShown(!s.treeShown()); }),
        library(QStringLiteral("library.3"), 3),
    };
    // The prefix includes the dot, so it matches "library.1" and "library.3" but not "library" on
    // the first tab. On tab 3 the switch joins the group "Fenster"; as it follows "toggleTree"
    // directly, both land in one box. On tab 1 it keeps the group that library() gave it.
    for (Tool& t : tools)
        if (t.id.startsWith(QLatin1String("library.")))
            t.group = t.tab == 3 ? QStringLiteral("Fenster") : QStringLiteral("Leistungsbuch");
    attachExports(tools);
    return tools;
}

} // namespace

// Decides by the profile's norm whether the tool appears at all. A tool that is shown but cannot
// be used now is a matter for isEnabled().
bool LvRibbonTool::isShown(const LvEditorState& state) const
{
    const LvNorm norm = LvNorm::of(state.profileCode());
    // There is no default case, so a compiler that checks enum switches can point out a rule added
    // without a branch here.
    switch (shown) {
    case Shown::always:
        return true;
    case Shown::neutralProfile:
        // Offers the choice of a norm as long as the profile is neutral.
        return norm.family() == LvNormFamily::neutral;
    case Shown::gaebExport:
        // The norm's own list of export formats decides, not its family, so several export tools
        // can be visible side by side when the list names several.
        return norm.exportFormats().contains(QStringLiteral("gaeb"));
    case Shown::onormExport:
        return norm.exportFormats().contains(QStringLiteral("onorm"));
    case Shown::crbxExport:
        return norm.exportFormats().contains(QStringLiteral("crbx"));
    }
    // Reached only for a value outside the enumerators; such a tool is shown.
    return true;
}

// Tells whether the tool can be used with the present selection and undo history. The ribbon does
// not ask this for menu tools.
bool LvRibbonTool::isEnabled(const LvEditorState& state) const
{
    // Empty when no row is selected; the selection rules below then give false.
    const std::optional<ZarnRow> row = state.selected();
    switch (enabled) {
    case Enabled::always:
        return true;
    case Enabled::rowSelected:
        return row.has_value();
    case Enabled::headingSelected:
        // The test of row comes first because an empty optional must not be dereferenced.
        return row && LvStructure::isHeading(*row);
    case Enabled::positionSelected:
        // Not simply the opposite of the heading rule: with nothing selected, both are false.
        return row && !LvStructure::isHeading(*row);
    case Enabled::undoAvailable:
        return state.undoCount() > 0;
    }
    return true;
}

namespace LvRibbonTools {

// The position in this list is the tab number used by the tools and by the ribbon's buttons.
// Inserting a tab in the middle shifts the ones after it, so their tools need new numbers too.
QStringList tabs()
{
    return {QStringLiteral("Start"), QStringLiteral("Einfügen"), QStringLiteral("Ausgabe"), QStringLiteral("Ansicht")};
}

const QList<LvRibbonTool>& all()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    // Changes to the editor state never rebuild it, which is why nothing that depends on the state
    // may be stored in a tool.
    static const QList<LvRibbonTool> tools = makeTools();
    return tools;
}

QString label(const LvRibbonTool& tool, const LvEditorState& state)
{
    // The other labels are fixed in the table; they are returned unbroken, and the ribbon puts in
    // the line breaks.
    return tool.id == u"file" ? fileLabel(state) : tool.label;
}

// Gives an empty list for a tool other than the two handled here, so a new menu tool needs its own
// branch or its menu stays empty.
QList<LvRibbonEntry> entries(const LvRibbonTool& tool, const LvEditorState& state)
{
    QList<LvRibbonEntry> list;
    if (tool.id == u"newHeading") {
        // At least one entry is made, even if the mask has no heading levels. For i = 2 the entry
        // is six blanks, the third level's name and " (Stufe 3)", with the key "lv.newHeading.2"
        // and the value 2. The blanks show the depth in the menu. The number shown counts from 1,
        // while the value passed to newHeading() counts from 0.
        for (int i = 0; i < std::max(1, state.mask().headingLevels()); ++i)
            list.append(
                {QString(3 * i, QLatin1Char(' ')) + state.levelName(i) + QStringLiteral(" (Stufe %1)").arg(i + 1),
                 QStringLiteral("lv.newHeading.%1").arg(i), i});
    } else if (tool.id == u"pdf") {
        // The values are what the "pdf" command tests: 0 exports without prices and 1 with them.
        // The keys end in the same number.
        list.append({QStringLiteral("Leistungsverzeichnis für Bieter (ohne Preise)"), QStringLiteral("lv.pdf.0"), 0});
        list.append({QStringLiteral("Kostenanschlag (mit Kalkulationspreisen)"), QStringLiteral("lv.pdf.1"), 1});
    }
    return list;
}

} // namespace LvRibbonTools
