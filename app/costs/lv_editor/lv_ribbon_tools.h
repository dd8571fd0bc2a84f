#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class LvEditorState;

// One tool of the LV editor's ribbon: where it stands, how it looks, when it is shown and
// enabled, and what it runs. A tool without a command is shown muted and ignores clicks.
struct LvRibbonTool {
    enum class Kind { button, menu, toggle };
    enum class Enabled { always, rowSelected, headingSelected, positionSelected, undoAvailable };
    enum class Shown { always, neutralProfile, gaebExport, onormExport, crbxExport };

    QString id;
    int tab = 0;
    QString group;
    QString label;
    QString icon;
    QString tooltip;
    Kind kind = Kind::button;
    Enabled enabled = Enabled::always;
    Shown shown = Shown::always;
    // Buttons and entries: runs the tool (an entry gets its value); none for a tool still to come.
    std::function<void(LvEditorState&, int value)> command;
    // Toggles: whether it is on.
    std::function<bool(const LvEditorState&)> on;

    // The key of its control: "lv." and the id.
    QString key() const { return QStringLiteral("lv.") + id; }
    bool isShown(const LvEditorState& state) const;
    bool isEnabled(const LvEditorState& state) const;
    bool muted() const { return !command; }
};

// A menu entry of a menu tool: its text, key and value.
struct LvRibbonEntry {
    QString text;
    QString key;
    int value = 0;
};

namespace LvRibbonTools {

QStringList tabs();
// Every tool, tab by tab, group by group, in their order.
const QList<LvRibbonTool>& all();
// The tool's label for the state: the file import names the profile's exchange format.
QString label(const LvRibbonTool& tool, const LvEditorState& state);
// The entries of a menu tool for the state: one heading level each for "newHeading".
QList<LvRibbonEntry> entries(const LvRibbonTool& tool, const LvEditorState& state);

} // namespace LvRibbonTools
