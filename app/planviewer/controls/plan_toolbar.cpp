/*
 * Lays out the plan's tool cells, the markup kind list, the scale menu and the file buttons, and
 * mirrors the session's state in them. Clicks go to the session; the highlight is not set by the
 * click but by refreshState(), which runs when the session reports a relevant change. Cells keep
 * their icon name and selected state in dynamic properties, so setCellSelected() can skip a cell
 * that is already right, and applyTheme() resets that mark to have it drawn again.
 */
#include "planviewer/controls/plan_toolbar.h"

#include "core/plan/markup_list.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/plan_scale_menu.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr int cellHeight = 28;
constexpr int cellIconSize = 16;

// Has no colour yet; applyTheme() gives it the border colour, which is why the constructor
// collects the dividers in m_dividers.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 18);
    return line;
}

// Shows the cell's tooltip 300 ms after the pointer came in, sooner than the style's default.
class QuickToolTip : public QObject {
public:
    static constexpr int delayMs = 300;

    // The cell is the parent, so the filter and its timer are deleted with the cell and m_cell
    // needs no check.
    explicit QuickToolTip(QWidget* cell) : QObject(cell), m_cell(cell)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(delayMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Checked again when the time is up, as the pointer may have gone or the tooltip may
            // have been emptied in the meantime.
            if (m_cell->underMouse() && !m_cell->toolTip().isEmpty())
                QToolTip::showText(QCursor::pos(), m_cell->toolTip(), m_cell);
        });
        cell->installEventFilter(this);
    }

protected:
    // Only the ToolTip event is swallowed. The others are just observed and passed on, so hover
    // and clicks still reach the button.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            return true; // shown by the timer instead
        case QEvent::Enter:
            m_timer.start();
            break;
        case QEvent::Leave:
        // A press or hiding the cell ends the tooltip as leaving does: the pending timer is
        // stopped and a tooltip already showing is closed.
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            m_timer.stop();
            QToolTip::hideText();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_cell;
    QTimer m_timer;
};

} // namespace

QString PlanToolbar::markupKindLabel(PlanMarkupKind kind)
{
    // The toolbar names the two screenshot shapes in full; every other kind as the markup list does.
    switch (kind) {
    case PlanMarkupKind::screenshotRect:
        return QStringLiteral("Screenshot Rechteck");
    case PlanMarkupKind::screenshotEllipse:
        return QStringLiteral("Screenshot Rund");
    default:
        return MarkupListLogic::kindLabel(kind);
    }
}

// Builds a cell that belongs to its parent but is not yet in a layout. Without an action the cell
// is disabled.
QToolButton* PlanToolbar::compactToolTap(bool selected, const QString& icon, const QString& label,
                                         std::function<void()> action, const QString& hint, QWidget* parent)
{
    auto* cell = new QToolButton(parent);
    cell->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cell->setText(label);
    // Stored on the cell so that setCellSelected() can draw the icon in another colour without
    // being told its name.
    cell->setProperty("pvIconName", icon);
    cell->setFixedHeight(cellHeight);
    cell->setAutoRaise(true);
    cell->setFont(zarnFont(11.5, 500));
    // A hint is joined to the label only if it adds something: "Hand" with the hint "H" gives
    // "Hand – H", with "Hand (H)" just "Hand (H)", and with an empty hint "Hand".
    const bool hintShown = !hint.isEmpty() && hint != label && !hint.startsWith(label);
    cell->setToolTip(hintShown ? label + QStringLiteral(" – ") + hint : (hint.isEmpty() ? label : hint));
    // Must be read before the action is moved into the lambda below, since a moved-from
    // std::function says nothing reliable about what it held.
    cell->setEnabled(bool(action));
    new QuickToolTip(cell);
    if (action)
        QObject::connect(cell, &QToolButton::clicked, cell, [action = std::move(action)] { action(); });
    // The cell has no pvSelected property yet, so this call does draw it.
    setCellSelected(cell, selected);
    return cell;
}

void PlanToolbar::setCellSelected(QToolButton* cell, bool selected)
{
    // An invalid property means the cell has not been drawn or is to be drawn again, and counts as
    // a change whatever the wanted state. Otherwise an equal state returns here and saves building
    // the icon and style sheet.
    if (cell->property("pvSelected").isValid() && cell->property("pvSelected").toBool() == selected)
        return;
    const ZarnThemeTokens& tokens = zarn();
    cell->setProperty("pvSelected", selected);
    const ZarnColor& ink = selected ? tokens.accent : tokens.text;
    cell->setIcon(ZarnIcons::icon(cell->property("pvIconName").toString(), cellIconSize, ink.toQColor()));
    // A selected cell has the same background with and without the pointer over it; only an
    // unselected one lights up.
    cell->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px; padding: 0 8px; }"
                       "QToolButton:hover { background: %3; }"
                       "QToolButton:disabled { color: %4; }")
            .arg(css(ink), selected ? css(tokens.accentSoft) : QStringLiteral("transparent"),
                 selected ? css(tokens.accentSoft) : css(tokens.surfaceAlt), css(tokens.textMuted)));
}

// Keeps a reference to the session and captures it in the button actions, so the session has to
// outlive the toolbar's use.
PlanToolbar::PlanToolbar(PlanViewerSession& page, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("pv.toolbar"));
    setAttribute(Qt::WA_StyledBackground);
    // A narrow window cuts the row instead of growing the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // Stops the layout from setting a minimum or maximum size on the bar from its contents.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);

    row->addWidget(toolButton(PlanTool::hand, QStringLiteral("pan_tool"), QStringLiteral("Hand"), "pv.tool.hand"));
    row->addWidget(
        toolButton(PlanTool::select, QStringLiteral("near_me"), QStringLiteral("Auswahl"), "pv.tool.select"));
    row->addWidget(
        toolButton(PlanTool::length, QStringLiteral("straighten"), QStringLiteral("Länge"), "pv.tool.length"));
    row->addWidget(toolButton(PlanTool::area, QStringLiteral("square_foot"), QStringLiteral("Fläche"), "pv.tool.area"));
    row->addWidget(toolButton(PlanTool::count, QStringLiteral("tag"), QStringLiteral("Anzahl"), "pv.tool.count"));
    row->addSpacing(6);
    m_dividers << divider(this);
    row->addWidget(m_dividers.last());
    row->addSpacing(6);

    m_markupKind = new QComboBox(this);
    m_markupKind->setObjectName(QStringLiteral("pv.markupKind"));
    m_markupKind->setToolTip(QStringLiteral("Markup"));
    m_markupKind->setFont(zarnFont(11.5));
    m_markupKind->setFixedHeight(cellHeight);
    m_markupKind->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The first entry carries no data. chooseMarkupKind() recognises it by that, and
    // refreshState() relies on its index 0.
    m_markupKind->addItem(QStringLiteral("Kein Markup"));
    // The table index is taken as the enum value, so the names must be in enum order without gaps.
    // Because of the first entry, the kind with value 3 stands at index 4, which is why the value
    // is stored as item data.
    for (size_t i = 0; i < PlanEnumTraits<PlanMarkupKind>::names.size(); ++i) {
        const auto kind = static_cast<PlanMarkupKind>(i);
        m_markupKind->addItem(markupKindLabel(kind), int(i));
    }
    // activated reports only the user's choice, including choosing the current entry again, so
    // refreshState() can set the index without arming a kind.
    connect(m_markupKind, &QComboBox::activated, this, &PlanToolbar::chooseMarkupKind);
    row->addWidget(m_markupKind);
    row->addSpacing(6);

    m_scale = new PlanScaleMenu(page, this);
    m_scale->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_scale);
    row->addStretch(1);

    m_fileButtons << fileButton(QStringLiteral("download"), QStringLiteral("Download"), "pv.file.download",
                                [&page] { page.downloadActivePlan(); })
                  << fileButton(QStringLiteral("print"), QStringLiteral("Drucken"), "pv.file.print",
                                [&page] { page.printActivePlan(); })
                  << fileButton(QStringLiteral("open_in_new"), QStringLiteral("Im Standardprogramm öffnen"),
                                "pv.file.open", [&page] { page.openActivePlanOriginal(); });
    for (QToolButton* button : m_fileButtons)
        row->addWidget(button);

    connect(&page, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::tool | PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            refreshState();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanToolbar::applyTheme);
    // Runs last because it goes over the dividers, cells and file buttons and ends in
    // refreshState(), which needs the markup list.
    applyTheme();
}

void PlanToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without room for their labels the file buttons show their icons only; the label stays the tooltip.
    if (!m_fileButtonsCompact)
        m_fullWidth = layout()->sizeHint().width();
    // The full width is measured only while the labels show. Measured in compact form it would
    // shrink, and the bar would flip back: with a full width of 900, a compact one of 700 and a
    // bar of 850, the labels would return although they do not fit.
    const bool compact = width() < m_fullWidth;
    if (compact == m_fileButtonsCompact)
        return;
    m_fileButtonsCompact = compact;
    for (QToolButton* button : m_fileButtons)
        button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void PlanToolbar::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    setStyleSheet(QStringLiteral("QWidget#pv\\.toolbar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(css(tokens.surface), css(tokens.border)));
    for (QFrame* line : m_dividers)
        line->setStyleSheet(QStringLiteral("background: %1;").arg(css(tokens.border)));
    // Drawn again in the new colours.
    QList<QToolButton*> cells = m_fileButtons;
    for (const auto& [tool, cell] : m_tools)
        cells << cell;
    for (QToolButton* cell : cells) {
        const bool selected = cell->property("pvSelected").toBool();
        // Removes the property so that setCellSelected() does not return early for an unchanged
        // state and leave the old colours; the state was read one line above.
        cell->setProperty("pvSelected", QVariant());
        setCellSelected(cell, selected);
    }
    refreshState();
}

// Passes the label as the hint too, which makes the tooltip the plain label. The cell is recorded
// in m_tools, through which refreshState() and applyTheme() find it.
QToolButton* PlanToolbar::toolButton(PlanTool tool, const QString& icon, const QString& label, const char* name)
{
    QToolButton* cell = compactToolTap(
        m_page.state().tool == tool, icon, label, [this, tool] { m_page.setTool(tool); }, label, this);
    cell->setObjectName(QString::fromLatin1(name));
    m_tools.append({tool, cell});
    return cell;
}

// File buttons run an action and have no lasting state, so they are created unselected and
// refreshState() changes only whether they are enabled.
QToolButton* PlanToolbar::fileButton(const QString& icon, const QString& label, const char* name,
                                     std::function<void()> action)
{
    QToolButton* cell = compactToolTap(false, icon, label, std::move(action), label, this);
    cell->setObjectName(QString::fromLatin1(name));
    return cell;
}

// Entries with data arm their kind through the session.
void PlanToolbar::chooseMarkupKind(int index)
{
    const QVariant data = m_markupKind->itemData(index);
    if (data.isValid()) {
        m_page.activateMarkup(static_cast<PlanMarkupKind>(data.toInt()));
        return;
    }
    // "Kein Markup" disarms the kind and keeps the tool.
    PlanViewerPageState& state = m_page.state();
    // The started markup's points go with the kind, so none are left over for the next one. The
    // fields are written directly, and the session is refreshed after all of them are cleared.
    state.markupKind.reset();
    state.markupStart.reset();
    state.markupEnd.reset();
    m_page.clearInProgressMeasurement();
    m_page.refresh();
}

void PlanToolbar::refreshState()
{
    const PlanViewerPageState& state = m_page.state();
    for (const auto& [tool, cell] : m_tools)
        setCellSelected(cell, state.tool == tool);
    // Without a kind the first entry is chosen. findData() searches by the stored enum value and
    // gives -1, no selection, if the kind is not in the list.
    const int kindIndex = state.markupKind ? m_markupKind->findData(int(*state.markupKind)) : 0;
    if (m_markupKind->currentIndex() != kindIndex) {
        const QSignalBlocker block(m_markupKind);
        m_markupKind->setCurrentIndex(kindIndex);
    }
    // Download, print and open act on the active plan, so they are disabled while there is no path
    // for one.
    const bool planActive = m_page.activePlanPath().has_value();
    for (QToolButton* button : m_fileButtons)
        button->setEnabled(planActive);
}
