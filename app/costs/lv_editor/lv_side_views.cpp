/*
 * Fills the two views beside the grid: a clickable tree of headings and a bar with the sums. Both
 * read from the shared LvEditorState and hold little more than their widgets and what they last
 * showed. A click in the tree goes to the state through selectFromTree(), and the highlight
 * follows at the next rebuild() or showSelection(). The constructors create the widgets without
 * theme colours, tree entries or amounts, so restyle() and rebuild() have to run before the views
 * are complete.
 */
#include "costs/lv_editor/lv_side_views.h"

#include "core/ava/lv_editor_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "costs/lv_editor/lv_editor_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Size and weight go through setFont(), while the sheet sets the colour and clears background and
// border, so that box rules from a parent's sheet do not show on the label.
void ink(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(color)));
}

// The first arg() fills %1, the second fills the other four in one pass. They go by number, not by
// place in the text: %2 is the text colour, %3 the background, %4 the hover background and %5 the
// weight, although %5 stands before %4.
QString entryStyle(int indent, bool selected, bool bold)
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QPushButton { text-align: left; padding: 5px 8px 5px %1px; border: none; "
                          "border-radius: 6px; color: %2; background: %3; font-weight: %5; } "
                          "QPushButton:hover { background: %4; }")
        .arg(indent)
        .arg(css(t.text), selected ? css(t.accentSoft) : QStringLiteral("transparent"), css(t.surfaceAlt),
             bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

} // namespace

LvHeadingTree::LvHeadingTree(LvEditorState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("lv.tree"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    m_title = new QLabel(QStringLiteral("GLIEDERUNG"));
    column->addWidget(m_title);
    m_hint = new QLabel;
    m_hint->setObjectName(QStringLiteral("lv.tree.hint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_hint);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_entries = new QVBoxLayout(m_list);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(1);
    scroll->setWidget(m_list);
    // Stretch 1 against the 0 below gives the visible list all the spare height.
    column->addWidget(scroll, 1);
    // Holds the title and the hint at the top while the list is hidden.
    column->addStretch(0);
}

// Restyles at most two buttons, the old and the new one, instead of building the list again. An id
// without a button in m_byId is skipped, so selecting a row that is no heading just clears the old
// highlight.
void LvHeadingTree::showSelection()
{
    const QString selected = m_state.selectedId().value_or(QString());
    if (selected == m_highlighted)
        return;
    for (const QString& id : {m_highlighted, selected}) {
        // setStyleSheet() replaces the whole sheet, so indent and weight have to be supplied
        // again. They come from the properties that rebuild() stored on the button.
        if (QPushButton* entry = m_byId.value(id))
            entry->setStyleSheet(
                entryStyle(entry->property("indent").toInt(), id == selected, entry->property("bold").toBool()));
    }
    m_highlighted = selected;
}

// Compares a list of what the entries show with the one from the last build and makes new buttons
// when they differ. Otherwise it hands over to showSelection().
void LvHeadingTree::rebuild()
{
    // The name of level 0 is in the list because the hint quotes it, the text colour because it is
    // written into each button's sheet. Each heading adds id, number, text and level, for example
    // "a7|01.02|Walls|1". Anything new that an entry displays has to be added here, or a change to
    // it leaves the old buttons standing.
    QStringList from = {m_state.levelName(0), zarn().text.toQColor().name()};
    const ZarnRows& all = m_state.rows();
    for (int i = 0; i < int(all.size()); ++i)
        if (LvStructure::isHeading(all[i]))
            from << all[i].text(QStringLiteral("id")) + QLatin1Char('|') + all[i].text(QStringLiteral("position_no")) +
                        QLatin1Char('|') + all[i].text(QStringLiteral("short_text")) + QLatin1Char('|') +
                        QString::number(m_state.level(i));
    // With no headings m_byId is empty, so that case runs on and sets the hint again, as does the
    // first call.
    if (from == m_builtFrom && !m_byId.isEmpty()) {
        showSelection();
        return;
    }
    m_builtFrom = from;
    // Emptied before the buttons go, so that no lookup returns one that is waiting for deletion.
    m_byId.clear();
    m_highlighted = m_state.selectedId().value_or(QString());
    // The widgets go after the event that rebuilds: it may come from one of them.
    while (QLayoutItem* item = m_entries->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller, and deleting the item does
        // not delete its widget. The stretch at the end has no widget and needs just this step.
        delete item;
    }
    const ZarnRows& rows = m_state.rows();
    const bool anyHeading = std::any_of(rows.cbegin(), rows.cend(), &LvStructure::isHeading);
    m_hint->setVisible(!anyHeading);
    m_hint->setText(QStringLiteral("Noch keine Gliederung.\n\nMarkiere die erste Position einer Gruppe und klicke "
                                   "„Gliederung → %1“ – die Positionen ab dort gehören dann dazu.\n\nOder hole eine "
                                   "fertige Struktur über „Einfügen / Excel“.")
                        .arg(m_state.levelName(0)));
    // QScrollArea places m_list inside its viewport, so the parent's parent is the scroll area
    // itself. Another wrapper around m_list would make this hide the wrong widget.
    m_list->parentWidget()->parentWidget()->setVisible(anyHeading);
    if (!anyHeading)
        return;
    const ZarnThemeTokens& t = zarn();
    // The button starts without a parent; addWidget() gives it to m_list, which owns the layout.
    // Indent and weight are also stored as properties for showSelection().
    const auto add = [&](const QString& name, const QString& text, const QString& icon, int indent, bool bold,
                         bool selected, std::function<void()> onClick) {
        auto* entry = new QPushButton(text);
        entry->setObjectName(name);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFont(zarnFont(12.5, bold ? 700 : 400));
        entry->setIcon(ZarnIcons::icon(icon, 16, t.textMuted.toQColor()));
        entry->setStyleSheet(entryStyle(indent, selected, bold));
        entry->setProperty("indent", indent);
        entry->setProperty("bold", bold);
        connect(entry, &QPushButton::clicked, this, std::move(onClick));
        m_entries->addWidget(entry);
        return entry;
    };
    add(QStringLiteral("lv.tree.all"), QStringLiteral("Gesamtes LV"), QStringLiteral("list"), 10, true, false,
        [this] { m_state.selectFromTree(std::nullopt); });
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!LvStructure::isHeading(rows[i]))
            continue;
        const QString id = rows[i].text(QStringLiteral("id"));
        const int level = m_state.level(i);
        // trimmed() removes the two separating blanks when a heading lacks its number or its text.
        const QString text = (rows[i].text(QStringLiteral("position_no")) + QStringLiteral("  ") +
                              rows[i].text(QStringLiteral("short_text")))
                                 .trimmed();
        // Level 0 gets a folder, bold text and 10 pixels of indent; level 2 gets the arrow, normal
        // weight and 10 + 14 * 2 = 38. The click handler holds its own copy of the id, so it does
        // not depend on the row list staying as it is.
        m_byId[id] =
            add(QStringLiteral("lv.tree.") + id, text,
                level == 0 ? QStringLiteral("folder") : QStringLiteral("subdirectory_arrow_right"), 10 + 14 * level,
                level == 0, m_state.selectedId() == id, [this, id] { m_state.selectFromTree(id); });
    }
    m_entries->addStretch(1);
}

void LvHeadingTree::restyle()
{
    const ZarnThemeTokens& t = zarn();
    ink(m_title, 11, 700, t.textMuted);
    ink(m_hint, 12, 400, t.textMuted);
    m_list->setStyleSheet(QStringLiteral("background: transparent;"));
    rebuild();
}

LvTotalsBar::LvTotalsBar(LvEditorState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("lv.totals"));
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("lv.totals.summary"));
    row->addWidget(m_summary, 1);
    const char* names[3] = {"lv.totals.net", "lv.totals.vat", "lv.totals.gross"};
    // Stretch on the summary pushes the three label and amount pairs to the right, with 18 extra
    // pixels before the second and the third.
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel;
        m_amounts[i] = new QLabel;
        m_amounts[i]->setObjectName(QLatin1String(names[i]));
        row->addSpacing(i == 0 ? 0 : 18);
        row->addWidget(m_labels[i]);
        row->addWidget(m_amounts[i]);
    }
}

void LvTotalsBar::rebuild()
{
    // Fetched once, so that the summary and all three amounts come from the same calculation.
    const LvEditorRules::Totals totals = m_state.totals();
    m_summary->setText(totals.summary);
    const QString labels[3] = {QStringLiteral("Netto"), totals.vatLabel, QStringLiteral("Brutto")};
    const QString amounts[3] = {totals.netAmount, totals.vatAmount, totals.grossAmount};
    for (int i = 0; i < 3; ++i) {
        m_labels[i]->setText(labels[i]);
        m_amounts[i]->setText(amounts[i]);
    }
}

// Sets fonts and colours and leaves the texts to rebuild(). Index 2, the gross amount, stands out
// by size and accent colour.
void LvTotalsBar::restyle()
{
    const ZarnThemeTokens& t = zarn();
    ink(m_summary, 11.5, 400, t.textMuted);
    for (int i = 0; i < 3; ++i) {
        ink(m_labels[i], 11.5, 400, t.textMuted);
        ink(m_amounts[i], i == 2 ? 14 : 12.5, 700, i == 2 ? t.accent : t.text);
    }
}
