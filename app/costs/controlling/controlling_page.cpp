/*
 * Builds the controlling page: a header with the amount toggle, actions and tab row above a body
 * that shows a loading skeleton, an error or the active tab's view. The page state is the hub:
 * header clicks call into it, and its changed signal leads to onChanged, which refreshes the
 * header, picks the body and decides whether the tab view is rebuilt. One tab view is current at a
 * time, chosen by comparing label text. A theme change runs restyle, which replaces that view too.
 * The page owns the host and lends it to the state, set before initialize and withdrawn in the
 * destructor.
 */
#include "costs/controlling/controlling_page.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "costs/controlling/budget_reserve_panel.h"
#include "costs/controlling/controlling_awards_view.h"
#include "costs/controlling/controlling_cashflow_view.h"
#include "costs/controlling/controlling_closing_panel.h"
#include "costs/controlling/controlling_cost_table.h"
#include "costs/controlling/controlling_execution_view.h"
#include "costs/controlling/controlling_overview.h"
#include "costs/controlling/controlling_row_editor.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The fixed colours of the page's Part.
const ZarnColor netText = ZarnColor::fromArgb(0xFF1769AA);
const ZarnColor netFill = ZarnColor::fromArgb(0xFFEAF2FA);
const ZarnColor grossText = ZarnColor::fromArgb(0xFF9A5B00);
const ZarnColor grossFill = ZarnColor::fromArgb(0xFFFFF3E0);
const ZarnColor activeTab = ZarnColor::fromArgb(0xFF0E68B3);

// Compared with the state's current tab, which the tab buttons set from their own labels, so this
// text must match the entry in ControllingPageState::tabs exactly.
const QString budgetTab = QStringLiteral("Budget & Reserve");

// The page's reload as a hosted panel's change callback.
std::function<void()> reloadOf(ControllingPageState* page)
{
    // The weak pointer lets a panel keep this callback longer than the state lives; a call after
    // that does nothing.
    return [state = QPointer<ControllingPageState>(page)] {
        if (state)
            state->reload();
    };
}
const QString closingTab = QStringLiteral("Abschluss");

} // namespace

// One label of the tab row: bold and blue with an underline of 2.4 while active.
class ControllingTabButton : public QAbstractButton {
public:
    ControllingTabButton(const QString& label, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        // Reachable with the Tab key only; a mouse click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
    }

    // Measures the label in bold even while the tab is inactive, so activating it does not change
    // its width and shift its neighbours. The 28 extra pixels leave 14 on each side of the centred
    // text.
    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setBold(true);
        return {QFontMetrics(bold).horizontalAdvance(text()) + 28, 40};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        font.setBold(isChecked());
        painter.setFont(font);
        painter.setPen(isChecked() ? activeTab.toQColor() : zarn().textMuted.toQColor());
        // Three pixels are taken off the bottom so that the centred label stays clear of the
        // underline.
        painter.drawText(rect().adjusted(0, 0, 0, -3), Qt::AlignCenter, text());
        if (isChecked()) {
            const double line = 2.4;
            painter.fillRect(QRectF(8, height() - line, width() - 16, line), activeTab.toQColor());
        }
    }
};

// The state is a child object of the page, while the host belongs to a member pointer; the
// destructor depends on that difference. The header is built from the state's project, so the
// state has to exist before the widgets.
ControllingPage::ControllingPage(ControllingProject project, std::unique_ptr<ControllingPageHost> host, QWidget* parent)
    : QWidget(parent), m_state(new ControllingPageState(std::move(project), this)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("controlling.page"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute, and
    // restyle sets the page background that way.
    setAttribute(Qt::WA_StyledBackground);
    m_state->setHost(m_host.get());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto* bodyArea = new QWidget;
    bodyArea->setObjectName(QStringLiteral("controlling.body"));
    // The order in which pages are added below fixes their indexes, which onChanged uses as
    // numbers: 0 skeleton, 1 error, 2 tab slot.
    m_body = new QStackedLayout(bodyArea);
    m_skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    m_skeleton->setObjectName(QStringLiteral("controlling.skeleton"));
    auto* skeletonBox = new QWidget;
    auto* skeletonLayout = new QVBoxLayout(skeletonBox);
    skeletonLayout->setContentsMargins(20, 20, 20, 20);
    skeletonLayout->addWidget(m_skeleton);
    skeletonLayout->addStretch(1);
    m_body->addWidget(skeletonBox);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("controlling.error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // Lets the user mark the error text and copy it.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->addWidget(m_error);
    m_tabSlot = new QWidget;
    m_tabSlot->setObjectName(QStringLiteral("controlling.tabSlot"));
    m_tabLayout = new QVBoxLayout(m_tabSlot);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_tabSlot);
    column->addWidget(bodyArea, 1);

    // Connected before initialize below, so that changes announced during the first load already
    // reach the page.
    connect(m_state, &ControllingPageState::changed, this, &ControllingPage::onChanged);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ControllingPage::restyle);
    // Needs the header and the error label, so it comes after both are built. There is no tab view
    // yet, so this first call rebuilds none.
    restyle();
    refreshHeader();
    // With no tab view present, this call creates the first one whatever flag is passed, and it
    // selects the body page before loading starts.
    onChanged(ControllingChange::loading);
    m_state->initialize();
}

// Members are destroyed before the QWidget base deletes its children, so the host goes away while
// the state still exists. Closing the state and clearing its host pointer here keeps it from
// holding a dangling one.
ControllingPage::~ControllingPage()
{
    m_state->close();
    m_state->setHost(nullptr);
}

// The action gets no icon here, only the icon's name as a property; restyle reads it and draws the
// icon in the theme's text colour. The button has no parent until the caller adds it to a layout.
QToolButton* ControllingPage::headerAction(const QString& name, const QString& icon, const QString& label)
{
    auto* action = new QToolButton;
    action->setObjectName(QStringLiteral("controlling.action.") + name);
    action->setProperty("zarnIcon", icon);
    action->setText(label);
    action->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    action->setFixedHeight(34);
    action->setCursor(Qt::PointingHandCursor);
    return action;
}

// Creates the controls and wires them to the state, but leaves the badge, the VAT button and the
// snapshots button without text. The constructor must therefore call restyle and refreshHeader
// afterwards.
QWidget* ControllingPage::buildHeader()
{
    m_header = new QFrame;
    m_header->setObjectName(QStringLiteral("controlling.header"));
    auto* column = new QVBoxLayout(m_header);
    column->setContentsMargins(24, 14, 24, 0);
    column->setSpacing(6);

    auto* crumb = new QLabel(QStringLiteral("Projekte  /  ") + m_state->project().name);
    crumb->setObjectName(QStringLiteral("controlling.breadcrumb"));
    column->addWidget(crumb);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Controlling"));
    title->setObjectName(QStringLiteral("controlling.title"));
    title->setFont(zarnFont(24, 800));
    row->addWidget(title, 0, Qt::AlignTop);
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("controlling.amountBasis"));
    row->addWidget(m_badge, 0, Qt::AlignTop);
    // The controls on the right wrap onto further lines when the page is narrow.
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("controlling.headerActions"));
    auto* flow = new ZarnFlowLayout(10, Qt::AlignRight, controls);

    auto* toggle = new QWidget;
    toggle->setObjectName(QStringLiteral("controlling.grossToggle"));
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    m_net = new QPushButton(QStringLiteral("Netto"));
    m_net->setObjectName(QStringLiteral("controlling.grossToggle.net"));
    m_gross = new QPushButton(QStringLiteral("Brutto"));
    m_gross->setObjectName(QStringLiteral("controlling.grossToggle.gross"));
    // A button group is exclusive by default, so a click on the segment already chosen cannot
    // leave both unchecked.
    auto* group = new QButtonGroup(toggle);
    for (QPushButton* segment : {m_net, m_gross}) {
        segment->setCheckable(true);
        segment->setFixedHeight(34);
        segment->setCursor(Qt::PointingHandCursor);
        group->addButton(segment);
        toggleRow->addWidget(segment);
    }
    // Uses clicked and not toggled: setChecked in refreshHeader emits no clicked signal, so
    // updating the header from the state does not call back into it.
    connect(m_net, &QPushButton::clicked, this, [this] { m_state->setGross(false); });
    connect(m_gross, &QPushButton::clicked, this, [this] { m_state->setGross(true); });
    flow->addWidget(toggle);
    m_vat = new QPushButton;
    m_vat->setObjectName(QStringLiteral("controlling.vatButton"));
    m_vat->setToolTip(QStringLiteral("USt-Satz für die Bruttoanzeige"));
    m_vat->setFlat(true);
    m_vat->setCursor(Qt::PointingHandCursor);
    connect(m_vat, &QPushButton::clicked, this, [this] { m_state->editVat(); });
    m_vat->setFixedHeight(34);
    flow->addWidget(m_vat);

    QToolButton* approve = headerAction(QStringLiteral("approve"), QStringLiteral("account_balance_wallet"),
                                        QStringLiteral("Budget freigeben"));
    connect(approve, &QToolButton::clicked, this, [this] { m_state->approveBudget(); });
    QToolButton* snapshot =
        headerAction(QStringLiteral("snapshot"), QStringLiteral("task_alt"), QStringLiteral("Stichtag erstellen"));
    connect(snapshot, &QToolButton::clicked, this, [this] { m_state->createSnapshot(); });
    // The label stays empty here because refreshHeader sets it from the state on each change.
    m_snapshots = headerAction(QStringLiteral("snapshots"), QStringLiteral("calendar_month"), QString());
    connect(m_snapshots, &QToolButton::clicked, this, [this] { m_state->showSnapshots(); });
    QToolButton* exportAction =
        headerAction(QStringLiteral("export"), QStringLiteral("download"), QStringLiteral("Exportieren"));
    connect(exportAction, &QToolButton::clicked, this, [this] { m_state->exportData(); });
    for (QToolButton* action : {approve, snapshot, m_snapshots, exportAction})
        flow->addWidget(action);
    // The stretch hands the controls the width left over by title and badge, which is what the
    // flow layout wraps within.
    row->addWidget(controls, 1);
    column->addLayout(row);

    // The tab row scrolls sideways when the page is too narrow for its ten labels.
    auto* tabStrip = new QWidget;
    tabStrip->setObjectName(QStringLiteral("controlling.tabs"));
    auto* tabRow = new QHBoxLayout(tabStrip);
    tabRow->setContentsMargins(0, 4, 0, 0);
    tabRow->setSpacing(0);
    for (int i = 0; i < ControllingPageState::tabs.size(); ++i) {
        const QString& label = ControllingPageState::tabs[i];
        auto* tab = new ControllingTabButton(label, m_header);
        tab->setObjectName(QStringLiteral("controlling.tab.") + QString::number(i));
        // The label is captured by value, so the lambda does not depend on the loop's reference.
        connect(tab, &QAbstractButton::clicked, this, [this, label] { m_state->setTab(label); });
        m_tabs.append(tab);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    auto* tabScroll = new QScrollArea;
    tabScroll->setObjectName(QStringLiteral("controlling.tabScroll"));
    tabScroll->setFrameShape(QFrame::NoFrame);
    // The strip grows with the viewport, and the stretch at its end takes the spare width, so the
    // tabs stay at the left.
    tabScroll->setWidgetResizable(true);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabScroll->setWidget(tabStrip);
    // Without their own fill, the viewport and strip let the header's background show through.
    tabScroll->viewport()->setAutoFillBackground(false);
    tabStrip->setAutoFillBackground(false);
    // Has to be set before fitTabRow, which reads the scroll area and its strip through this
    // member.
    m_tabScroll = tabScroll;
    fitTabRow();
    column->addWidget(tabScroll);
    return m_header;
}

// The strip's natural height is 44 pixels, 40 for a tab and 4 for the top margin. The height is
// fixed to that, plus the scroll bar's own height when it is needed; otherwise the bar would cover
// the lower part of the tabs and their underline.
void ControllingPage::fitTabRow()
{
    // Room for the scroll bar only while the labels do not fit.
    const int strip = m_tabScroll->widget()->sizeHint().height();
    const bool scrolls = m_tabScroll->widget()->minimumSizeHint().width() > m_tabScroll->width();
    m_tabScroll->setFixedHeight(strip + (scrolls ? m_tabScroll->horizontalScrollBar()->sizeHint().height() : 0));
}

// The page width decides whether the labels fit, so the height of the tab row is worked out again
// on each resize.
void ControllingPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTabRow();
}

// Copies the state into the header and changes nothing in the state, so it can run after any
// change, however often.
void ControllingPage::refreshHeader()
{
    const bool gross = m_state->gross();
    m_badge->setText(m_state->badgeText());
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; padding: 3px 10px; "
                                          "font-weight: 700; font-size: 12px; }")
                               .arg(css(gross ? grossText : netText), css(gross ? grossFill : netFill)));
    // An exclusive group ignores unchecking its checked button, so both calls are needed. On a
    // switch to gross the first call has no effect and the second one moves the check; on a switch
    // to net the first call does it.
    m_net->setChecked(!gross);
    m_gross->setChecked(gross);
    m_vat->setText(m_state->vatButtonText());
    m_snapshots->setText(m_state->snapshotsLabel());
    for (ControllingTabButton* tab : m_tabs) {
        // The label text is the tab's key; a state tab that matches no label leaves all tabs
        // inactive.
        tab->setChecked(tab->text() == m_state->tab());
        tab->update();
    }
}

// Loading is tested before the error, so during a reload the skeleton covers an error that is
// still set. The tab view is handled separately from the visible body page and may be built while
// the skeleton shows.
void ControllingPage::onChanged(ControllingChanges changes)
{
    refreshHeader();
    if (m_state->loading()) {
        m_body->setCurrentIndex(0);
    } else if (m_state->error()) {
        m_error->setText(QStringLiteral("Controlling konnte nicht geladen werden:\n") + *m_state->error());
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
    }
    // The reserve panel follows the rows (its options) and the amount basis (its formatter).
    const bool hostsRows = m_state->tab() == budgetTab;
    // Three cases rebuild: the tab changed, no view exists yet, or the budget tab is open and rows
    // or amounts changed. A rows change on "Kosten", for example, keeps the existing view, which
    // holds the state itself.
    if (changes.testFlag(ControllingChange::tab) || !m_tabView ||
        (hostsRows && (changes & (ControllingChanges(ControllingChange::rows) | ControllingChange::amounts))))
        rebuildTab();
}

// Also serves to recreate the same tab, after a theme change or for fresh budget data. The new
// view starts from scratch, so anything held only in the old widgets is lost.
void ControllingPage::rebuildTab()
{
    if (m_tabView) {
        m_tabLayout->removeWidget(m_tabView);
        // The old view stops following the state at once: until its deferred delete, a reload
        // would otherwise still rebuild it (the overview's every figure and widget) unseen.
        m_state->disconnect(m_tabView);
        // Objects inside the view may be connected to the state themselves, and disconnecting the
        // view alone would leave those connections alive.
        for (QObject* part : m_tabView->findChildren<QObject*>())
            m_state->disconnect(part);
        m_tabView->hide();
        // Deletion is deferred because the change may come from a click inside this very view,
        // whose handler is still running.
        m_tabView->deleteLater();
    }
    m_tabView = makeTabView();
    m_tabLayout->addWidget(m_tabView);
}

// Tests the tab label case by case and returns a new widget; the views made without a parent get
// one when rebuildTab adds them to the layout.
QWidget* ControllingPage::makeTabView()
{
    const QString& tab = m_state->tab();
    if (tab == QStringLiteral("Kosten"))
        return new ControllingCostTable(*m_state);
    // The overview is recognised by its place as the first entry, not by its label, so reordering
    // the tabs would move it.
    if (tab == ControllingPageState::tabs.first())
        return makeOverviewView();
    if (tab == budgetTab) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("controlling.view.budget"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(20, 16, 20, 16);
        // The formatter below may be called after the state is gone; it then falls back to plain
        // money formatting of the net value.
        QPointer<ControllingPageState> state(m_state);
        // The reserve options are read once, at construction, which is why onChanged rebuilds this
        // tab when the rows change.
        layout->addWidget(new BudgetReservePanel(
            m_state->project().id, m_state->reserveOptions(),
            [state](double net) { return state ? state->money(net) : ZarnFormat::money(net); }, reloadOf(m_state),
            box));
        return box;
    }
    if (tab == closingTab) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("controlling.view.closing"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(20, 16, 20, 16);
        // The panel gets the project id and the reload callback but no rows, so a rows or amounts
        // change does not rebuild this tab.
        layout->addWidget(new ControllingClosingPanel(m_state->project().id, reloadOf(m_state), box));
        return box;
    }
    if (tab == QStringLiteral("Vergaben (AVA)"))
        return makeControllingAwardsView(*m_state);
    // Returns null for a tab it does not serve, and the checks then go on to the next case.
    if (QWidget* execution = makeControllingExecutionView(*m_state, tab))
        return execution;
    if (tab == QStringLiteral("Cashflow"))
        return makeControllingCashflowView(*m_state);
    // "Berichte", and every tab whose view is still to come.
    return modulePlaceholder(tab);
}

void ControllingPage::openRowEditor(const QString& zarnId)
{
    ControllingRowEditor::open(*m_state, this, zarnId);
}

QWidget* ControllingPage::makeOverviewView()
{
    // The row editor is opened through the page, so the page and not the overview is passed to it
    // and the overview needs no knowledge of the editor.
    return new ControllingOverview(*m_state, [this](const QString& zarnId) { openRowEditor(zarnId); });
}

// Colours and icon are fixed when the card is built, so a theme change reaches it only through the
// rebuild in restyle.
QWidget* ControllingPage::modulePlaceholder(const QString& title)
{
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("controlling.placeholder"));
    auto* outer = new QVBoxLayout(area);
    outer->addStretch(1);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("controlling.placeholder.card"));
    card->setFixedWidth(540);
    // QLabel derives from QFrame, so a plain QFrame rule would also put a border around the labels
    // in the card; the object name limits it. The dots in the name are escaped because a style
    // sheet reads a bare dot as a class selector.
    card->setStyleSheet(
        QStringLiteral("QFrame#controlling\\.placeholder\\.card { background: %1; border: 1px solid %2; "
                       "border-radius: 12px; }")
            .arg(css(zarn().surface), css(zarn().border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(10);
    auto* icon = new QLabel;
    // Passing the device pixel ratio keeps the icon sharp on scaled displays.
    icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("construction"), 40, zarn().accent.toQColor(), card->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("controlling.placeholder.title"));
    heading->setFont(zarnFont(18, 700));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = new QLabel(QStringLiteral(
        "Dieser Bereich ist vorbereitet und wird auf derselben Controlling-Datenbasis weiter ausgebaut."));
    text->setObjectName(QStringLiteral("controlling.placeholder.text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    column->addWidget(text);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addLayout(middle);
    // Against the stretch of 1 above, this puts a third of the spare height above the card and two
    // thirds below: with 300 pixels spare, 100 and 200.
    outer->addStretch(2);
    return area;
}

// Applies the theme's colours again to everything that stores them. The badge is left out, because
// its colours are fixed and set in refreshHeader.
void ControllingPage::restyle()
{
    const ZarnThemeTokens& t = zarn();
    setStyleSheet(QStringLiteral("QWidget#controlling\\.page { background: %1; }").arg(css(t.background)));
    m_header->setStyleSheet(
        QStringLiteral(
            "QFrame#controlling\\.header { background: %1; border-bottom: 1px solid %2; }"
            "QScrollArea#controlling\\.tabScroll, QWidget#controlling\\.tabs, QWidget#controlling\\.headerActions "
            "{ background: transparent; }"
            "QLabel#controlling\\.breadcrumb { color: %3; font-size: 12px; }"
            "QLabel#controlling\\.title { color: %4; }"
            "QToolButton { background: %1; color: %4; border: 1px solid %2; border-radius: 8px; "
            "padding: 0 10px; }"
            "QToolButton:hover { background: %5; }"
            "QPushButton#controlling\\.grossToggle\\.net, QPushButton#controlling\\.grossToggle\\.gross "
            "{ background: %1; color: %4; border: 1px solid %2; padding: 0 14px; }"
            "QPushButton#controlling\\.grossToggle\\.net { border-top-left-radius: 17px; "
            "border-bottom-left-radius: 17px; }"
            "QPushButton#controlling\\.grossToggle\\.gross { border-top-right-radius: 17px; "
            "border-bottom-right-radius: 17px; border-left: none; }"
            "QPushButton#controlling\\.grossToggle\\.net:checked, "
            "QPushButton#controlling\\.grossToggle\\.gross:checked "
            "{ background: %6; color: %7; font-weight: 700; }"
            "QPushButton#controlling\\.vatButton { color: %7; border: none; padding: 0 8px; }")
            .arg(css(t.surface), css(t.border), css(t.textMuted), css(t.text), css(t.surfaceAlt), css(t.accentSoft),
                 css(t.accent)));
    m_error->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(css(t.text)));
    // Finds the actions by type, so a further QToolButton in the header needs the zarnIcon
    // property as well, best set through headerAction.
    for (QToolButton* action : m_header->findChildren<QToolButton*>()) {
        action->setIcon(ZarnIcons::icon(action->property("zarnIcon").toString(), 18, t.text.toQColor()));
        action->setIconSize(QSize(18, 18));
    }
    // The tabs read their muted text colour from the theme while painting, so a repaint is enough.
    for (ControllingTabButton* tab : m_tabs)
        tab->update();
    // Views may hold colours from the time they were built, as the placeholder does, so the
    // current one is replaced.
    if (m_tabView)
        rebuildTab();
}
