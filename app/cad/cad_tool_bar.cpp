/*
 * Shows the viewer's tool bar and the small card with the measuring results, both as views on one
 * shared CadViewerState. Clicks are passed to the state, and its changed signal comes back with
 * flags that tell each widget whether it has to repaint. The bar rebuilds its tool row when the
 * active tool belongs to another group than the row on show; otherwise refresh() updates the
 * buttons in place. The card compares texts first and reports a new size when they differ. The
 * segment style is also used by the save dialog's format switch.
 */
#include "cad/cad_tool_bar.h"

#include "core/cad/cad_viewer_state.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// There is no default case, so compilers that check enum switches can point out a new tool without
// an icon. A value outside the cases ends in an empty name. Both rectangle tools share one icon.
QString cadToolIcon(CadTool tool)
{
    switch (tool) {
    case CadTool::pan:
        return QStringLiteral("pan_tool");
    case CadTool::distance:
        return QStringLiteral("straighten");
    case CadTool::area:
        return QStringLiteral("square_foot");
    case CadTool::calibrate:
        return QStringLiteral("architecture");
    case CadTool::mkSelect:
        return QStringLiteral("touch_app");
    case CadTool::mkCloud:
        return QStringLiteral("cloud");
    case CadTool::mkArrow:
        return QStringLiteral("north_east");
    case CadTool::mkRect:
    case CadTool::drawRect:
        return QStringLiteral("crop_square");
    case CadTool::mkLine:
        return QStringLiteral("horizontal_rule");
    case CadTool::mkPen:
        return QStringLiteral("gesture");
    case CadTool::mkText:
        return QStringLiteral("title");
    case CadTool::select:
        return QStringLiteral("near_me");
    case CadTool::move:
        return QStringLiteral("open_with");
    case CadTool::copy:
        return QStringLiteral("content_copy");
    case CadTool::drawLine:
        return QStringLiteral("polyline");
    case CadTool::drawCircle:
        return QStringLiteral("radio_button_unchecked");
    case CadTool::drawText:
        return QStringLiteral("text_fields");
    }
    return {};
}

// The order matters: the constructor makes one segment for each entry, and refresh() matches
// m_groups[i] with cadGroups[i]. The rounded ends are tied to view as the first and edit as the
// last entry, so a reordering has to change those tests too.
const CadToolGroup cadGroups[] = {CadToolGroup::view, CadToolGroup::markup, CadToolGroup::edit};

QString cadGroupIcon(CadToolGroup group)
{
    return group == CadToolGroup::view     ? QStringLiteral("straighten")
           : group == CadToolGroup::markup ? QStringLiteral("draw")
                                           : QStringLiteral("edit");
}

// A small filled circle, ringed in the text colour while it is the colour of new markups.
class CadSwatch : public QAbstractButton {
public:
    // Holds its own share of the state, because painting asks it for the current markup colour.
    CadSwatch(quint32 argb, std::shared_ptr<CadViewerState> state, QWidget* parent)
        : QAbstractButton(parent), m_argb(argb), m_state(std::move(state))
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is compared at paint time, so no swatch stores whether it is the current one;
        // refresh() just calls update() on them.
        const bool current = m_state->markupColor() == m_argb;
        p.setPen(QPen(current ? zarn().text.toQColor() : QColor(Qt::white), current ? 2.5 : 2));
        p.setBrush(QColor::fromRgba(m_argb));
        // The inset of 4 on each side leaves a circle of 18 px in the 26 px square. The thicker
        // pen of 2.5 reaches 1.25 px beyond that edge and so still fits inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    }

private:
    quint32 m_argb;
    std::shared_ptr<CadViewerState> m_state;
};

// The idle style keeps a transparent 1 px border with the same padding as the active one, so the
// frame takes the same room whether or not the tool is active.
QString cadToolStyle(bool active)
{
    const ZarnThemeTokens& t = zarn();
    if (active)
        return QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %2; border-radius: 6px; "
                              "padding: 3px 8px; font-weight: 600; }")
            .arg(css(t.accentSoft), css(t.accent));
    return QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid transparent; "
                          "border-radius: 6px; padding: 3px 8px; }"
                          "QToolButton:hover { background: %2; }"
                          "QToolButton:disabled { color: %3; }")
        .arg(css(t.text), css(t.surfaceAlt), css(t.textMuted));
}

} // namespace

// Chained arg() calls fill the lowest markers left, so their order must follow the numbers: the
// first call takes %1 to %3, the next ones %4, %5 and %6, the last one %7 and %8. The first of
// three segments gets radii 6 and 0, the middle one 0 and 0, the last one 0 and 6. All but the
// first drop their left border, so neighbours share a single line.
QString cadSegmentStyle(bool first, bool last)
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 3px 10px; "
                          "border-top-left-radius: %4px; border-bottom-left-radius: %4px; "
                          "border-top-right-radius: %5px; border-bottom-right-radius: %5px; %6 }"
                          "QToolButton:checked { background: %7; color: %8; font-weight: 600; }")
        .arg(css(t.surface), css(t.text), css(t.border))
        .arg(first ? 6 : 0)
        .arg(last ? 6 : 0)
        .arg(first ? QString() : QStringLiteral("border-left: none;"))
        .arg(css(t.accentSoft), css(t.accent));
}

CadToolBar::CadToolBar(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QFrame(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("cad.toolbar"));
    // The object name contains a dot, which a style sheet selector would read as the start of a
    // class; the backslash makes it part of the name.
    setStyleSheet(QStringLiteral("QFrame#cad\\.toolbar { background: %1; }").arg(css(zarn().surface)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);

    // The group switch: three segments, exactly the active tool's group checked.
    auto* switcher = new QWidget(this);
    switcher->setObjectName(QStringLiteral("cad.group"));
    auto* segments = new QHBoxLayout(switcher);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    const ZarnThemeTokens& t = zarn();
    for (const CadToolGroup group : cadGroups) {
        auto* button = new QToolButton(switcher);
        button->setObjectName(QStringLiteral("cad.group.") + cadGroupName(group));
        button->setText(cadGroupSwitchLabel(group));
        button->setIcon(ZarnIcons::icon(cadGroupIcon(group), 16, t.text.toQColor()));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        const bool first = group == CadToolGroup::view, last = group == CadToolGroup::edit;
        button->setStyleSheet(cadSegmentStyle(first, last));
        // A checkable button has already toggled itself when clicked arrives. For the active group
        // refresh() puts the check back; for another group the state changes the tool, and the bar
        // follows through changed().
        connect(button, &QToolButton::clicked, this, [this, group] {
            // A click on the checked segment leaves the tool as it is.
            if (cadToolGroup(m_state->tool()) == group)
                refresh();
            else
                m_state->setGroup(group);
        });
        segments->addWidget(button);
        m_groups << button;
    }
    row->addWidget(switcher);

    m_groupLabel = new QLabel(this);
    m_groupLabel->setObjectName(QStringLiteral("cad.groupLabel"));
    m_groupLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; font-weight: 600; letter-spacing: 1px;").arg(css(t.textMuted)));
    row->addWidget(m_groupLabel);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("cad.toolRow"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The row widget fills the viewport when there is room, and its minimum size brings up the
    // scroll bar when there isn't.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Narrow windows scroll the row instead of widening the bar.
    m_scroll->setMinimumWidth(80);
    // The row stands on the bar's own colour.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);

    m_selection = new ZarnElidedLabel(this);
    m_selection->setObjectName(QStringLiteral("cad.selection"));
    m_selection->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    // The row scrolls; the selection text keeps its room beside it.
    m_selection->setMinimumWidth(170);
    m_selection->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_selection->setMaximumWidth(260);
    row->addWidget(m_selection);

    // With this as the receiver the connection ends with the bar, even if other holders keep the
    // state alive. buildRow() has to run before the first refresh(), which works on the buttons it
    // makes.
    connect(m_state.get(), &CadViewerState::changed, this, &CadToolBar::changed);
    buildRow();
    refresh();
}

// Changes without one of these four flags leave the bar alone. The row is rebuilt before refresh()
// when the group differs, so that refresh() already finds the new buttons; a step between two
// tools of one group keeps the existing ones.
void CadToolBar::changed(unsigned flags)
{
    if (!(flags &
          (CadViewerChange::tool | CadViewerChange::selection | CadViewerChange::markups | CadViewerChange::history)))
        return;
    if (int(cadToolGroup(m_state->tool())) != m_rowGroup)
        buildRow();
    refresh();
}

// Makes the button without its icon and style, since both depend on the active tool; refresh()
// adds them and must therefore follow every build.
QToolButton* CadToolBar::toolButton(CadTool tool, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("cad.tool.") + cadToolName(tool));
    button->setToolTip(cadToolTip(tool));
    button->setText(cadToolLabel(tool));
    button->setToolButtonStyle(cadToolLabel(tool).isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(18, 18));
    // refresh() reads the tool back from this property, so the list of buttons needs no second
    // list of tools beside it.
    button->setProperty("cadTool", int(tool));
    connect(button, &QToolButton::clicked, this, [this, tool] { m_state->setTool(tool); });
    m_tools << button;
    return button;
}

QWidget* CadToolBar::separator(QWidget* parent) const
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 20);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    return line;
}

// Builds the row for the active tool's group from scratch, swaps it into the scroll area and sets
// the height to suit. It records the group in m_rowGroup, which changed() compares to decide on
// the next rebuild. Enabled states, tool icons and the layer name are left to refresh().
void CadToolBar::buildRow()
{
    const CadToolGroup group = cadToolGroup(m_state->tool());
    m_rowGroup = int(group);
    // The lists are emptied before the old row goes, so refresh() doesn't touch buttons that are
    // only waiting for their deletion.
    m_tools.clear();
    m_swatches.clear();
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("cad.toolRow.") + cadGroupName(group));
    rowWidget->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const std::vector<CadTool> tools = cadGroupTools(group);
    const ZarnThemeTokens& t = zarn();
    // For buttons that run a command instead of choosing a tool. They aren't put into m_tools, so
    // refresh() never marks them as active, and their icon and style are final here.
    const auto action = [&](const QString& name, const QString& icon, const QString& text, const QString& tip) {
        auto* button = new QToolButton(rowWidget);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setIcon(ZarnIcons::icon(icon, 18, t.text.toQColor()));
        button->setIconSize(QSize(18, 18));
        button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        button->setStyleSheet(cadToolStyle(false));
        row->addWidget(button);
        return button;
    };
    // Each group creates only some of these buttons. Clearing all four first lets refresh() tell
    // by the null pointer which ones the present row lacks, and drops the pointers into the old
    // row.
    m_delete = nullptr;
    m_changeLayer = nullptr;
    m_toDrawing = nullptr;
    m_drawLayer = nullptr;
    if (group == CadToolGroup::view) {
        for (const CadTool tool : tools)
            row->addWidget(toolButton(tool, rowWidget));
    } else if (group == CadToolGroup::markup) {
        for (const CadTool tool : tools)
            row->addWidget(toolButton(tool, rowWidget));
        row->addWidget(separator(rowWidget));
        for (const quint32 argb : cadMarkupSwatches) {
            auto* swatch = new CadSwatch(argb, m_state, rowWidget);
            // The name carries the colour as eight hex digits with leading zeros, alpha first:
            // 0xFFD43D3D would give "cad.color.ffd43d3d".
            swatch->setObjectName(QStringLiteral("cad.color.%1").arg(argb, 8, 16, QLatin1Char('0')));
            connect(swatch, &QAbstractButton::clicked, this, [this, argb] { m_state->setMarkupColor(argb); });
            row->addWidget(swatch);
            m_swatches << swatch;
        }
        row->addWidget(separator(rowWidget));
        m_toDrawing = action(QStringLiteral("cad.markupsToDrawing"), QStringLiteral("move_to_inbox"),
                             QStringLiteral("In Zeichnung übernehmen"), QString());
        connect(m_toDrawing, &QToolButton::clicked, this, [this] { m_state->markupsToDrawing(); });
    } else {
        // The edit tools are listed by hand, here and after the separator, because the delete and
        // layer buttons stand between them. A new edit tool needs an entry in one of the two lists
        // to get a button.
        for (const CadTool tool : {CadTool::select, CadTool::move, CadTool::copy})
            row->addWidget(toolButton(tool, rowWidget));
        m_delete = action(QStringLiteral("cad.delete"), QStringLiteral("delete"), QString(),
                          QStringLiteral("Auswahl löschen (Entf)"));
        connect(m_delete, &QToolButton::clicked, this, [this] { m_state->deleteSelection(); });
        m_changeLayer =
            action(QStringLiteral("cad.changeLayer"), QStringLiteral("layers"), QStringLiteral("Layer …"), QString());
        connect(m_changeLayer, &QToolButton::clicked, this, [this] { m_state->changeLayer(); });
        row->addWidget(separator(rowWidget));
        for (const CadTool tool : {CadTool::drawLine, CadTool::drawRect, CadTool::drawCircle, CadTool::drawText})
            row->addWidget(toolButton(tool, rowWidget));
        // The layer of new entities: an outlined box with the name and a drop-down arrow.
        m_drawLayer = new QToolButton(rowWidget);
        m_drawLayer->setObjectName(QStringLiteral("cad.drawLayer"));
        m_drawLayer->setToolTip(QStringLiteral("Layer für neue Elemente"));
        m_drawLayer->setIcon(ZarnIcons::icon(QStringLiteral("layers"), 16, t.text.toQColor()));
        m_drawLayer->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_drawLayer->setFixedHeight(30);
        // The limit goes with refresh(), which cuts the name at 150 px; the rest is for the icon,
        // the padding and the arrow.
        m_drawLayer->setMaximumWidth(220);
        m_drawLayer->setStyleSheet(
            QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid %2; "
                           "border-radius: 6px; padding: 2px 8px; }")
                .arg(css(t.text), css(t.border)));
        connect(m_drawLayer, &QToolButton::clicked, this, [this] { m_state->pickDrawLayer(); });
        row->addWidget(m_drawLayer);
    }
    row->addStretch(1);
    m_row = rowWidget;
    // The old row goes with takeWidget's owner once its own click has returned.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // takeWidget() has to come first, as setWidget() deletes the widget it replaces on the spot.
    m_scroll->setWidget(rowWidget);
    // At least 30 px, the fixed height of the layer box, even if the other buttons are lower.
    const int rowHeight = std::max(rowWidget->sizeHint().height(), 30);
    // Half the scroll bar's height and 4 px are added to the row: with a row of 30 and a bar of 16
    // the area becomes 30 + 8 + 4 = 42 px high.
    m_scroll->setFixedHeight(rowHeight + m_scroll->horizontalScrollBar()->sizeHint().height() / 2 + 4);
}

// Sets everything that depends on the state and reads all of it afresh, so it can be called after
// any change, and twice in a row without harm. It creates no buttons and relies on buildRow() for
// that.
void CadToolBar::refresh()
{
    const CadTool tool = m_state->tool();
    const CadToolGroup group = cadToolGroup(tool);
    for (qsizetype i = 0; i < m_groups.size(); ++i)
        m_groups[i]->setChecked(cadGroups[i] == group);
    m_groupLabel->setText(cadGroupLabel(group));
    const ZarnThemeTokens& t = zarn();
    // The list holds guarded pointers that turn null when a button is destroyed, hence the test
    // before use.
    for (const QPointer<QToolButton>& button : m_tools) {
        if (!button)
            continue;
        const auto own = CadTool(button->property("cadTool").toInt());
        const bool active = own == tool;
        button->setStyleSheet(cadToolStyle(active));
        // A style sheet can't recolour an icon, so it is drawn anew in the accent or text colour.
        button->setIcon(ZarnIcons::icon(cadToolIcon(own), 18, (active ? t.accent : t.text).toQColor()));
        button->setChecked(active);
    }
    for (const QPointer<QWidget>& swatch : m_swatches)
        if (swatch)
            swatch->update();
    // Deleting and changing the layer both need a selection; moving the markups into the drawing
    // needs at least one markup instead.
    const bool selected = !m_state->selection().isEmpty();
    if (m_delete)
        m_delete->setEnabled(selected);
    if (m_changeLayer)
        m_changeLayer->setEnabled(selected);
    if (m_toDrawing)
        m_toDrawing->setEnabled(!m_state->markups().isEmpty());
    if (m_drawLayer) {
        const QString name = m_state->drawLayer();
        m_drawLayer->setText(m_drawLayer->fontMetrics().elidedText(name, Qt::ElideRight, 150) + QStringLiteral("  ▾"));
    }
    // The selection text belongs to the edit group. In the others it is hidden as well as emptied,
    // so the layout gives its room to the tool row.
    const bool showSelection = group == CadToolGroup::edit && selected;
    m_selection->setText(showSelection ? m_state->selectionLabel() : QString());
    m_selection->setVisible(showSelection);
}

// The hint label is created once and stays at the end of the column; refresh() adds and removes
// the result labels above it.
CadMeasureCard::CadMeasureCard(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QFrame(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("cad.measureCard"));
    const ZarnThemeTokens& t = zarn();
    setStyleSheet(QStringLiteral("QFrame#cad\\.measureCard { background: %1; border: 1px solid %2; "
                                 "border-radius: 8px; }")
                      .arg(css(t.surface.withAlpha(0.94)), css(t.border)));
    setMaximumWidth(maxWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 8, 12, 8);
    m_column->setSpacing(2);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("cad.measureHint"));
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
    m_column->addWidget(m_hint);
    // The card listens to other flags than the bar: points being entered, the tool and the unit
    // change its texts, while a new selection alone doesn't.
    connect(m_state.get(), &CadViewerState::changed, this, [this](unsigned flags) {
        if (flags & (CadViewerChange::input | CadViewerChange::tool | CadViewerChange::unit))
            refresh();
    });
    refresh();
}

// Measures each text as a single line and takes the widest, so the card is as narrow as its
// content allows. A widest text of 100 px gives 100 + 12 + 12 + 4 = 128 px. Beyond maxWidth the
// labels wrap, and the height is worked out for the capped width.
QSize CadMeasureCard::sizeHint() const
{
    int widest = 0;
    for (const QLabel* label : m_results)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()));
    widest = std::max(widest, m_hint->fontMetrics().horizontalAdvance(m_hint->text()));
    const QMargins m = m_column->contentsMargins();
    // A little room for the rounding of text widths.
    const int width = std::min(maxWidth, widest + m.left() + m.right() + 4);
    return {width, heightForWidth(width)};
}

int CadMeasureCard::heightForWidth(int width) const
{
    // The layout's total includes the margins and the wrapped lines of the labels.
    return layout() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

// Brings the labels in line with the state's results and hint. Equal texts end it early, so
// repeated signals cause neither a new layout nor a resized signal.
void CadMeasureCard::refresh()
{
    const QStringList lines = m_state->measureResults();
    const QString hint = m_state->hint();
    // The sizes are compared first, which keeps the loop below inside both lists.
    bool same = lines.size() == m_results.size() && hint == m_hint->text();
    for (qsizetype i = 0; same && i < lines.size(); ++i)
        same = m_results[i]->text() == lines[i];
    if (same)
        return;
    // Surplus labels go from the end, and deleting one also takes it out of the layout. Of this
    // loop and the next at most one runs: going from three results to one deletes two labels and
    // adds none.
    while (m_results.size() > lines.size())
        delete m_results.takeLast();
    while (m_results.size() < lines.size()) {
        auto* label = new QLabel(this);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(zarn().text)));
        // The number of labels so far is the index just before the hint: with two results the new
        // label goes to 2 and the hint moves to 3.
        m_column->insertWidget(int(m_results.size()), label);
        m_results << label;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_results[i]->setText(lines[i]);
        // Keyed by the first line of the same text.
        m_results[i]->setObjectName(QStringLiteral("cad.result.%1").arg(lines.indexOf(lines[i])));
    }
    m_hint->setText(hint);
    // Sent last, when all texts are set, so that a receiver asking for sizeHint() measures the new
    // content.
    emit resized();
}
