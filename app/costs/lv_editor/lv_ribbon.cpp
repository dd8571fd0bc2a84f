/*
 * Turns the table of ribbon tools into widgets for the selected tab. The constructor makes the
 * lasting parts, which are the tab buttons and a scrolling row, and rebuild() fills that row with
 * groups of tiles. Clicks only call into the editor state; nothing here listens for its changes,
 * so the owner has to call rebuild() after construction and after each change. rebuild() compares
 * a text key of the state with the last one and leaves the widgets alone when they match. The
 * state is held by reference and must outlive the ribbon.
 */
#include "costs/lv_editor/lv_ribbon.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "costs/lv_editor/lv_ribbon_tools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes one tile as a snapshot of the state: label, colours, enabling and menu entries are fixed
// here, and a change shows only when rebuild() makes a new tile. The button has no parent yet;
// adding it to a layout gives it one.
QToolButton* tile(const LvRibbonTool& tool, LvEditorState& state)
{
    const ZarnThemeTokens& t = zarn();
    auto* button = new QToolButton;
    button->setObjectName(tool.key());
    // At most two lines: after a written hyphen, else at the first blank of a long label.
    QString text = LvRibbonTools::label(tool, state);
    // "Mengen-ermittlung" breaks after its hyphen. "Neu nummerieren" has 15 characters and breaks
    // at the blank, while "Nach unten" has exactly 10 and stays on one line.
    if (text.contains(QLatin1Char('-')))
        text.replace(QLatin1Char('-'), QStringLiteral("-\n"));
    else if (text.size() > 10 && text.contains(QLatin1Char(' ')))
        text[text.indexOf(QLatin1Char(' '))] = QLatin1Char('\n');
    button->setText(text);
    button->setToolTip(tool.tooltip);
    button->setFixedSize(74, 60);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    // Tools that are not toggles leave this function empty, and calling an empty std::function
    // throws, so it is tested first.
    const bool on = tool.on && tool.on(state);
    const QColor ink = (tool.muted() ? t.textMuted : t.text).toQColor();
    button->setIcon(ZarnIcons::icon(tool.icon, 20, ink));
    button->setFont(zarnFont(11, 500));
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px; } "
                                         "QToolButton:hover { background: %3; } "
                                         "QToolButton:disabled { color: %4; } "
                                         "QToolButton::menu-indicator { subcontrol-position: right top; }")
                              .arg(css(tool.muted() ? t.textMuted : t.text),
                                   on ? css(t.accentSoft) : QStringLiteral("transparent"), css(t.surfaceAlt),
                                   css(t.border)));
    button->setProperty("muted", tool.muted());
    // A menu tool stays enabled whatever its enabling rule says; its entries are switched one by
    // one below.
    button->setEnabled(tool.kind == LvRibbonTool::Kind::menu || tool.isEnabled(state));
    if (tool.kind == LvRibbonTool::Kind::menu) {
        auto* menu = new QMenu(button);
        for (const LvRibbonEntry& entry : LvRibbonTools::entries(tool, state)) {
            // The handler copies the command and the entry's value, because the list of entries is
            // gone after the loop. Without a command the entry is listed but disabled.
            QAction* action = menu->addAction(entry.text);
            action->setObjectName(entry.key);
            if (tool.command)
                QObject::connect(action, &QAction::triggered, button,
                                 [&state, command = tool.command, value = entry.value] { command(state, value); });
            else
                action->setEnabled(false);
        }
        // setMenu() does not take ownership; the menu is deleted with the button because it was
        // created as its child.
        button->setMenu(menu);
        // The menu opens at a plain press, so a menu tool's command runs through its entries
        // alone.
        button->setPopupMode(QToolButton::InstantPopup);
    } else if (tool.command) {
        // Buttons and toggles pass 0 as the value. A toggle's tile is not checkable: its command
        // changes the state, and the next rebuild draws the highlight.
        QObject::connect(button, &QToolButton::clicked, button,
                         [&state, command = tool.command] { command(state, 0); });
    }
    return button;
}

} // namespace

// Leaves the tool row empty and the tabs unstyled; both come with the first rebuild().
LvRibbon::LvRibbon(LvEditorState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("lv.ribbon"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(2);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    const QStringList names = LvRibbonTools::tabs();
    for (int i = 0; i < int(names.size()); ++i) {
        auto* tab = new QPushButton(names[i]);
        tab->setObjectName(QStringLiteral("lv.ribbon.%1").arg(i));
        tab->setFixedHeight(30);
        tab->setCursor(Qt::PointingHandCursor);
        // The index ties the button to the tab number that the tools carry. The click changes the
        // state only, and rebuild() then shows the new tab.
        connect(tab, &QPushButton::clicked, this, [this, i] { m_state.setRibbonTab(i); });
        strip->addWidget(tab);
        m_tabs << tab;
    }
    strip->addStretch(1);
    column->addLayout(strip);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The row is one tile high, so only horizontal scrolling is left for a narrow window.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_groups = new QWidget;
    m_row = new QHBoxLayout(m_groups);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    // The scroll area owns the row's widget from here on. rebuild() empties the row but keeps the
    // widget and its layout.
    scroll->setWidget(m_groups);
    column->addWidget(scroll, 1);
}

void LvRibbon::rebuild()
{
    const std::optional<ZarnRow> row = m_state.selected();
    // The key holds what the tiles are drawn from; with tab 0 and a heading selected it begins
    // "0|2|", with no selection "0|0|". A tool that comes to depend on some other state needs that
    // state added here, or its tile keeps its old look. The text colour is included so that a
    // theme change redraws the tiles.
    const QString from = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                             .arg(m_state.ribbonTab())
                             .arg(row ? (LvStructure::isHeading(*row) ? 2 : 1) : 0)
                             .arg(m_state.undoCount() > 0)
                             .arg(m_state.treeShown())
                             .arg(m_state.profileCode(), m_state.mask().text(), m_state.levelName(0))
                             .arg(zarn().text.toQColor().name()) +
                         QStringLiteral("|library %1").arg(m_state.libraryOpen());
    if (from == m_builtFrom)
        return;
    // The stored key starts out empty and a built key has separators in it, so the first call
    // builds in any case.
    m_builtFrom = from;
    const ZarnThemeTokens& t = zarn();
    for (int i = 0; i < int(m_tabs.size()); ++i) {
        const bool current = i == m_state.ribbonTab();
        m_tabs[i]->setFont(zarnFont(12.5, current ? 700 : 500));
        // The other tabs keep a transparent line of the same 2 pixels, so labels do not move when
        // the tab changes.
        m_tabs[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                           "border-bottom: 2px solid %2; padding: 0 10px; }")
                .arg(css(current ? t.text : t.textMuted), current ? css(t.accent) : QStringLiteral("transparent")));
    }
    // The widgets go after the event that rebuilds: it may come from one of them.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // The stretch at the end of the row is an item without a widget.
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the old group is hidden at once to keep it
            // from showing beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting the item does not delete its
        // widget.
        delete item;
    }
    QString group;
    QHBoxLayout* buttons = nullptr;
    for (const LvRibbonTool& tool : LvRibbonTools::all()) {
        if (tool.tab != m_state.ribbonTab() || !tool.isShown(m_state))
            continue;
        // A new box starts whenever the group differs from that of the tool shown before. Tools of
        // one group must therefore stand together in the table, or the group appears twice.
        if (!buttons || tool.group != group) {
            group = tool.group;
            auto* box = new QFrame;
            box->setObjectName(QStringLiteral("lv.group"));
            // The dot in the object name is escaped because a plain dot would start a class
            // selector. Selecting by name keeps the border off the label inside.
            box->setStyleSheet(
                QStringLiteral("QFrame#lv\\.group { border: none; border-right: 1px solid %1; }").arg(css(t.border)));
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 8, 0);
            column->setSpacing(0);
            buttons = new QHBoxLayout;
            buttons->setSpacing(2);
            column->addLayout(buttons);
            auto* name = new QLabel(group);
            name->setAlignment(Qt::AlignHCenter);
            name->setFont(zarnFont(10.5));
            name->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(t.textMuted)));
            column->addWidget(name);
            m_row->addWidget(box);
        }
        buttons->addWidget(tile(tool, m_state));
    }
    // Pushes the groups to the left; the next rebuild removes this stretch with them.
    m_row->addStretch(1);
}
