/*
 * Builds both ends of the viewer's workspace: a tabbed sidebar on the left, the inspector on the
 * right, each in a host that can swap it for a narrow rail. Clicks and typing go to the session or
 * its controllers, and the session's changed signal leads back to a follow() method, which reads
 * the state again. Each follow() compares what is shown with that state before it rebuilds or
 * restyles, so a repeated signal costs little. A change that is only PlanChange::drawing is
 * skipped. Theme changes arrive by their own signal and renew icons and style sheets, or the whole
 * plan list.
 */
#include "planviewer/page/plan_side_panels.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/lv/plan_lv_sidebar.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_properties_panel.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/page/plan_viewer_workspace_widget.h"
#include "planviewer/project_objects/plan_objects_sidebar.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_rooms_sidebar.h"
#include "planviewer/tools/plan_tool_chest_controller.h"
#include "planviewer/tools/plan_tool_chest_sidebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One row of the plans tab: painted, so a long list of open plans stays cheap.
class PlanListRow : public QWidget {
public:
    // The values are copied in, so painting never reaches into the session. Without a record the
    // row ignores double clicks and keeps no space for a menu button.
    struct Data {
        QString title;
        QString number;
        QString revision;
        QString status;
        bool active = false;
        bool hasRecord = false;
    };

    PlanListRow(Data data, std::function<void()> tap, std::function<void()> doubleTap, QWidget* parent)
        : QWidget(parent), m_data(std::move(data)), m_tap(std::move(tap)), m_doubleTap(std::move(doubleTap))
    {
        setMinimumHeight(52);
        setCursor(Qt::PointingHandCursor);
        // The painted title is cut with an ellipsis when it is too wide, so the tooltip is where
        // the full text can be read.
        setToolTip(m_data.title);
    }

    QSize sizeHint() const override { return {200, 52}; }

protected:
    // Acts on the press, not the release. The tap can lead to a rebuild of the list that drops
    // this very row, so nothing may touch the row's members after the call.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_tap)
            m_tap();
    }
    // Qt sends the first press of a double click as a normal press, so the tap has already run by
    // now. The base class is not called, because its handler would pass the second press to
    // mousePressEvent and run the tap again.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_data.hasRecord && m_doubleTap)
            m_doubleTap();
    }

    // Draws from back to front: highlight, separator, icon, title, then the second line from left
    // to right with number, badge and status. The theme is read on each paint, so the row stores
    // no colours.
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_data.active) {
            p.fillRect(rect(), t.accentSoft.toQColor());
            p.fillRect(QRect(0, 0, 3, height()), t.accent.toQColor());
        }
        p.fillRect(QRect(0, height() - 1, width(), 1), t.border.toQColor());
        const qreal ratio = devicePixelRatioF();
        p.drawPixmap(QPoint(12, (height() - 22) / 2),
                     ZarnIcons::pixmap(QStringLiteral("picture_as_pdf"), 22, QColor(0xD3, 0x2F, 0x2F), ratio));
        // Room for the menu button at the right end.
        const int right = width() - (m_data.hasRecord ? 34 : 10);
        // The icon starts at 12 and is 22 wide, so text from 44 leaves a gap of 10.
        const int left = 44;
        QFont title = zarnFont(12, m_data.active ? 700 : 500);
        p.setFont(title);
        p.setPen(t.text.toQColor());
        const QFontMetrics titleMetrics(title);
        p.drawText(QRect(left, 8, right - left, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_data.title, Qt::ElideRight, right - left));

        // x moves along the second line and marks where the next part starts. Without a plan
        // number the badge begins directly under the title.
        int x = left;
        const int lineTop = 8 + titleMetrics.height() + 4;
        const QFont small = zarnFont(10.5, 400);
        const QFontMetrics smallMetrics(small);
        const int lineHeight = smallMetrics.height();
        p.setFont(small);
        if (!m_data.number.isEmpty()) {
            p.setPen(t.textMuted.toQColor());
            // The number is drawn at its full width and never shortened; a long one pushes the
            // badge and the status to the right.
            const int w = smallMetrics.horizontalAdvance(m_data.number);
            p.drawText(QRect(x, lineTop, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, m_data.number);
            x += w + 6;
        }
        const QFont badgeFont = zarnFont(9, 800);
        const QFontMetrics badgeMetrics(badgeFont);
        const QString badge = QStringLiteral("REV ") + m_data.revision;
        const QRect badgeRect(x, lineTop, badgeMetrics.horizontalAdvance(badge) + 10, lineHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(m_data.active ? t.accentSoft.toQColor().darker(108) : t.surfaceAlt.toQColor());
        p.drawRoundedRect(badgeRect, 4, 4);
        p.setFont(badgeFont);
        p.setPen(m_data.active ? t.accent.toQColor() : t.textMuted.toQColor());
        p.drawText(badgeRect, Qt::AlignCenter, badge);
        // QRect::right() is the last pixel inside the rectangle. A badge at x 90 with width 50
        // ends at 139, so the status starts at 146 and 6 pixels stay free between them.
        x = badgeRect.right() + 7;
        p.setFont(small);
        p.setPen(t.textMuted.toQColor());
        // The status gets what is left of the line. A long number can push x past the right end,
        // and the clamp then gives a width of 0 instead of a negative one.
        p.drawText(QRect(x, lineTop, std::max(0, right - x), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   smallMetrics.elidedText(m_data.status, Qt::ElideRight, std::max(0, right - x)));
    }

private:
    Data m_data;
    std::function<void()> m_tap;
    std::function<void()> m_doubleTap;
};

} // namespace

// ---- Plans tab ----

PlanPlansSidebar::PlanPlansSidebar(PlanViewerSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("pv.plans"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    QToolButton* link = PlanPanelTitle::actionButton(QStringLiteral("pv.plans.linkRevision"), QStringLiteral("history"),
                                                     QStringLiteral("Revisionen verknüpfen"), actions);
    QToolButton* open = PlanPanelTitle::actionButton(QStringLiteral("pv.plans.open"), QStringLiteral("add"),
                                                     QStringLiteral("Plan öffnen"), actions);
    actionRow->addWidget(link);
    actionRow->addWidget(open);
    connect(link, &QToolButton::clicked, this, [this] { m_session.revisions().linkRevision(); });
    connect(open, &QToolButton::clicked, this, [this] { m_session.openPdf(); });
    column->addWidget(new PlanPanelTitle(QStringLiteral("PLÄNE & REVISIONEN"), actions, this));

    auto* searchBox = new QWidget(this);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    m_search =
        PlanPanelTitle::searchField(QStringLiteral("pv.plans.search"), QStringLiteral("Plan suchen..."), 34, searchBox);
    // Filled before textChanged is connected, so restoring the session's text is not sent back to
    // the controller as if the user had typed it.
    m_search->setText(session.state().planSearchText);
    searchRow->addWidget(m_search);
    column->addWidget(searchBox);
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_session.navigation().setPlanSearchText(text); });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("pv.plans.list"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch pushes the rows to the top. It has to stay the last item: rebuild() clears
    // everything in front of it and inserts new rows before it.
    m_rows->addStretch();
    scroll->setWidget(m_list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(scroll, 1);

    // Masks out the drawing flag and goes on if anything else is set. Drawing alone is ignored;
    // drawing together with another change still gets through.
    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    // The signature holds no colours, so a theme change alone would look like no change. It always
    // contains at least the active index and is never empty, so clearing the stored one forces a
    // rebuild.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        m_signature.clear();
        follow();
    });
    follow();
}

// Joins every value a row shows, plus the active index, into one string. A new field in row() must
// be added here too, or the list keeps showing its old value. The separator U+001F keeps
// neighbours apart: "AB" and "C" give another string than "A" and "BC".
QString PlanPlansSidebar::signature() const
{
    const PlanStateDocument& doc = m_session.document().data();
    QStringList parts{QString::number(doc.activePdfIndex)};
    for (int i : m_session.navigation().listedPlanIndexes()) {
        // at() needs a valid index, so each listed index must lie within openPdfPaths. The name is
        // read with value(), which gives an empty string if there is none.
        const QString path = doc.openPdfPaths.at(i);
        const PlanRecord* record = doc.planRecords.find(path);
        parts << QString::number(i) << path << doc.openPdfNames.value(i);
        if (record)
            parts << record->title << record->planNumber << record->revision << record->status;
    }
    return parts.join(QChar(0x1F));
}

void PlanPlansSidebar::follow()
{
    // setText() moves the cursor to the end, so it is called only when the session's text really
    // differs. While the user types, both are normally equal already and the cursor stays where it
    // is.
    if (m_search->text() != m_session.state().planSearchText)
        m_search->setText(m_session.state().planSearchText);
    const QString now = signature();
    if (now == m_signature)
        return;
    m_signature = now;
    rebuild();
}

void PlanPlansSidebar::rebuild()
{
    // Takes items from the front until just the closing stretch is left.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Later: the row may hold the control whose signal led here.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it does not delete the widget
        // it held. That is why the widget gets its own deleteLater() above.
        delete item;
    }
    // Counting up from 0 keeps the rows in listed order and in front of the stretch.
    int at = 0;
    for (int i : m_session.navigation().listedPlanIndexes())
        m_rows->insertWidget(at++, row(i, m_list));
}

// Makes one row from the open plan at this index and its record, if it has one. The callbacks may
// use the index because index and path are both part of the signature: when plans shift, the rows
// are made anew.
QWidget* PlanPlansSidebar::row(int index, QWidget* parent)
{
    const PlanStateDocument& doc = m_session.document().data();
    const QString path = doc.openPdfPaths.at(index);
    const PlanRecord* record = doc.planRecords.find(path);
    PlanListRow::Data data;
    // A plan without a record is shown under its open name, with revision "A", the status
    // "Aktuell" and no number.
    data.title = record ? record->title : doc.openPdfNames.value(index);
    data.number = record ? record->planNumber.trimmed() : QString();
    data.revision = record ? record->revision : QStringLiteral("A");
    data.status = record ? record->status : QStringLiteral("Aktuell");
    data.active = index == doc.activePdfIndex;
    data.hasRecord = record != nullptr;
    // The callbacks run later, when the session or the record may have changed. They therefore
    // hold a guarded session pointer and the path, and look the record up again instead of keeping
    // the pointer found above.
    const QPointer<PlanViewerSession> session(&m_session);
    auto* row = new PlanListRow(
        data,
        [session, index] {
            if (session)
                session->activatePdfIndex(index);
        },
        [session, path] {
            if (!session)
                return;
            if (const PlanRecord* current = session->document().data().planRecords.find(path))
                session->navigation().editPlanMetadata(*current);
        },
        parent);
    row->setObjectName(QStringLiteral("pv.plans.row.%1").arg(index));
    if (record) {
        // The layout serves only to hold the menu button at the right end; the texts are painted
        // beside it. Its margin of 6 lies within the 34 pixels that paintEvent() keeps free of
        // text.
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 6, 0);
        layout->addStretch();
        QToolButton* menuButton = PlanPanelTitle::actionButton(
            QStringLiteral("pv.plans.menu.%1").arg(index), QStringLiteral("more_vert"), QStringLiteral("Plan"), row);
        layout->addWidget(menuButton, 0, Qt::AlignVCenter);
        connect(menuButton, &QToolButton::clicked, row, [session, path, menuButton] {
            QMenu menu(menuButton);
            QAction* info = menu.addAction(QStringLiteral("Planinformationen"));
            QAction* favorite = menu.addAction(QStringLiteral("Favorit umschalten"));
            // exec() runs its own event loop until the menu closes, so the session's state can
            // change in the meantime. It returns null when the menu is dismissed without a choice.
            QAction* chosen = menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            if (!session || !chosen)
                return;
            if (chosen == favorite) {
                session->navigation().togglePlanFavorite(path);
            } else if (chosen == info) {
                if (const PlanRecord* current = session->document().data().planRecords.find(path))
                    session->navigation().editPlanMetadata(*current);
            }
        });
    }
    return row;
}

// ---- Layers tab ----

PlanLayersSidebar::PlanLayersSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.layers"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PlanPanelTitle(QStringLiteral("EBENEN"), nullptr, this));
    // Fixed texts: the constructor gets no session, so these rows do not change with the document.
    const QList<std::pair<QString, QString>> layers{
        {QStringLiteral("PDF-Inhalt"), QStringLiteral("Originalplan")},
        {QStringLiteral("Messungen"), QStringLiteral("Mengenermittlung & Markups")},
        {QStringLiteral("Kalibrierung"), QStringLiteral("Referenzmaßstab")},
    };
    for (const auto& [title, subtitle] : layers)
        column->addWidget(new PlanViewerSimplePanelItem(QStringLiteral("visibility"), title, subtitle, this));
    column->addStretch();
}

// ---- Left sidebar ----

PlanLeftSidebar::PlanLeftSidebar(PlanViewerSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("pv.sidebar"));
    m_column = new QVBoxLayout(this);
    // Leaves one pixel free at the right, where paintEvent() draws the border; a child there would
    // cover it.
    m_column->setContentsMargins(0, 0, 1, 0);
    m_column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pv.sidebar.tabs"));
    bar->setFixedHeight(tabBarHeight);
    auto* row = new QHBoxLayout(bar);
    // The host's edge button sits over the bar's right end; it must not cover the last tab.
    row->setContentsMargins(0, 0, 24, 0);
    row->setSpacing(0);
    // The position in this list is the tab number that a click sends and that buildTab() switches
    // on. Moving an entry means changing buildTab() and shownTab() with it.
    const QList<std::pair<QString, QString>> tabs{
        {QStringLiteral("description"), QStringLiteral("Pläne")},
        {QStringLiteral("grid_view"), QStringLiteral("Werkzeugkasten")},
        {QStringLiteral("layers"), QStringLiteral("Ebenen")},
        {QStringLiteral("account_tree"), QStringLiteral("LV")},
        {QStringLiteral("checklist"), QStringLiteral("Vorgänge")},
        {QStringLiteral("door_front"), QStringLiteral("Räume")},
    };
    for (int i = 0; i < tabs.size(); ++i) {
        auto* tab = new QToolButton(bar);
        tab->setObjectName(QStringLiteral("pv.sidebar.tab.%1").arg(i));
        tab->setToolTip(tabs[i].second);
        tab->setAccessibleName(tabs[i].second);
        // The icon's name is kept on the button because restyle() has to make the icon again in
        // another colour on each tab or theme change.
        tab->setProperty("pvIcon", tabs[i].first);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tab->setIconSize(QSize(16, 16));
        tab->setCursor(Qt::PointingHandCursor);
        // Only sets the number in the session's state. The content is swapped in follow(), so a
        // tab chosen elsewhere takes the same path as a click.
        connect(tab, &QToolButton::clicked, this, [this, i] { m_session.navigation().setLeftSidebarTab(i); });
        row->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    m_column->addWidget(bar);

    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanLeftSidebar::restyle);
    follow();
}

// 3 stays 3, while -1 or 17 becomes roomsSidebarTab. The rooms button is marked only if that
// constant equals its position in the bar, 5.
int PlanLeftSidebar::shownTab(int leftSidebarTab)
{
    return leftSidebarTab >= 0 && leftSidebarTab <= 4 ? leftSidebarTab : PlanViewerPageState::roomsSidebarTab;
}

void PlanLeftSidebar::follow()
{
    const int tab = shownTab(m_session.state().leftSidebarTab);
    if (tab != m_contentTab) {
        // Set before restyle(), which marks the button whose position equals m_contentTab.
        m_contentTab = tab;
        if (QWidget* old = m_content) {
            m_column->removeWidget(old);
            old->hide();
            // Deleted later, since a control inside the old tab may have sent the signal that led
            // here and must outlive its own handler.
            old->deleteLater();
        }
        m_content = buildTab(tab, this);
        m_column->addWidget(m_content, 1);
        restyle();
    }
}

// The lambdas capture local references, which binds them to the session and the LV controller
// themselves. They stay usable after this method returns, but only as long as those two objects
// live.
PlanToolChestLinks PlanLeftSidebar::toolChestLinks()
{
    PlanViewerSession& s = m_session;
    PlanLvController& lv = s.lv();
    return {.activeMarkupPreset = [&s] { return s.markups().activeMarkupPreset(); },
            .activateMarkupPreset = [&s](const MarkupPreset& preset) { s.activateMarkupPreset(preset); },
            .activateQuantityTool = [&s](const QuantityTool& tool) { s.activateQuantityTool(tool); },
            .createQuantityTool = [&lv] { lv.createQuantityTool(); },
            .editQuantityTool = [&lv](const QuantityTool& tool) { lv.editQuantityTool(tool); },
            .duplicateQuantityTool = [&lv](const QuantityTool& tool) { lv.duplicateQuantityTool(tool); },
            .deleteQuantityTool = [&lv](const QuantityTool& tool) { lv.deleteQuantityTool(tool); }};
}

// Filled by position: first the jump for a measurement, then the one for a room. Both hold a
// reference, so the controller must outlive the view that uses them.
PlanLvView::Jumps lvJumps(PlanQuantityController& quantities)
{
    return {[&quantities](const PlanMeasurement& m) { quantities.focusQuantityMeasurement(m); },
            [&quantities](const ZarnRoom& room) { quantities.focusRoomQuantity(room); }};
}

// The numbers follow the order of the tab bar. Rooms are the default, so the value that shownTab()
// falls back to needs no case of its own. The caller puts the new widget into the column.
QWidget* PlanLeftSidebar::buildTab(int tab, QWidget* parent)
{
    switch (tab) {
    case 0:
        return new PlanPlansSidebar(m_session, parent);
    case 1:
        return new PlanToolChestSidebar(m_session.toolChest(), m_session.model(), toolChestLinks(), parent);
    case 2:
        return new PlanLayersSidebar(parent);
    case 3:
        return new PlanLvSidebar(m_session.lv(), m_session.model(), lvJumps(m_session.quantities()), parent);
    case 4:
        return new PlanObjectsSidebar(m_session.projectObjects(), m_session.model(), parent);
    default:
        return new PlanRoomsSidebar(m_session.rooms(), m_session.model(), parent);
    }
}

void PlanLeftSidebar::restyle()
{
    const ZarnThemeTokens& t = zarn();
    for (int i = 0; i < m_tabs.size(); ++i) {
        QToolButton* tab = m_tabs[i];
        const bool selected = i == m_contentTab;
        tab->setIcon(
            ZarnIcons::icon(tab->property("pvIcon").toString(), 16, (selected ? t.accent : t.textMuted).toQColor()));
        tab->setChecked(selected);
        // Unselected tabs have a transparent top border of the same 3 pixels, so the icon does not
        // shift when a tab is selected.
        tab->setStyleSheet(selected
                               ? QStringLiteral("QToolButton { background: %1; border: none; border-top: 3px solid "
                                                "%2; }")
                                     .arg(css(t.accentSoft), css(t.accent))
                               : QStringLiteral("QToolButton { background: transparent; border: none;"
                                                " border-top: 3px solid transparent; }"
                                                " QToolButton:hover { background: %1; }")
                                     .arg(css(t.surfaceAlt)));
    }
    update();
}

void PlanLeftSidebar::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.fillRect(rect(), t.surface.toQColor());
    // The line lies on the last pixel row of the tab bar, y 35. It shows through the transparent
    // tabs, while the selected one paints its fill over it.
    p.fillRect(QRect(0, tabBarHeight - 1, width(), 1), t.border.toQColor());
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.border.toQColor());
}

// ---- Side panel hosts ----

int PlanViewerSidePanelHost::panelWidth(Side side, double windowWidth)
{
    // The limits belong to the wider step: 1349 gives 220 on the left and 235 on the right, 1350
    // gives 250 and 265, and from 1650 on it is 280 and 300. NaN stands for an unknown window
    // width and gets the widest values.
    const bool left = side == Side::left;
    if (!std::isnan(windowWidth) && windowWidth < 1350)
        return left ? 220 : 235;
    if (!std::isnan(windowWidth) && windowWidth < 1650)
        return left ? 250 : 265;
    return left ? 280 : 300;
}

PlanViewerSidePanelHost::PlanViewerSidePanelHost(PlanViewerSession& session, Side side, AreaExtras areaExtras,
                                                 QWidget* parent)
    : QWidget(parent), m_session(session), m_side(side)
{
    const bool left = side == Side::left;
    const QString prefix = left ? QStringLiteral("pv.leftPanel") : QStringLiteral("pv.rightPanel");
    setObjectName(prefix);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panel = new QWidget(this);
    m_panel->setObjectName(prefix + QStringLiteral(".panel"));
    // Panel and rail share this layout, but follow() shows just one of them, which then fills the
    // host.
    layout->addWidget(m_panel, 1);
    m_rail = new QWidget(this);
    m_rail->setObjectName(prefix + QStringLiteral(".rail"));
    layout->addWidget(m_rail, 1);

    auto* column = new QVBoxLayout(m_panel);
    // The right panel starts one pixel in, so the border that the host paints at x 0 stays
    // visible. On the left the sidebar keeps that pixel free itself.
    column->setContentsMargins(left ? 0 : 1, 0, 0, 0);
    column->setSpacing(0);
    // Just one of m_sidebar and m_properties is made; the other stays null, and content() and
    // follow() tell the sides apart by that.
    if (left) {
        m_sidebar = new PlanLeftSidebar(session, m_panel);
        column->addWidget(m_sidebar);
    } else {
        m_properties = new PlanPropertiesPanel(session, std::move(areaExtras), m_panel);
        column->addWidget(m_properties);
    }

    // One edge button: over the panel's corner while it is shown, at the top of the rail else.
    m_hide = edgeButton(prefix + QStringLiteral(".toggle"), left, QString(), this);

    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanViewerSidePanelHost::restyle);
    follow();
}

QWidget* PlanViewerSidePanelHost::content() const
{
    return m_properties ? m_properties->content() : nullptr;
}

QToolButton* PlanViewerSidePanelHost::edgeButton(const QString& name, bool, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFixedSize(22, 28);
    button->setIconSize(QSize(15, 15));
    button->setCursor(Qt::PointingHandCursor);
    // Only toggles the flag through the controller. Panel, rail, chevron and width change when
    // follow() reads the flag again.
    connect(button, &QToolButton::clicked, this, [this] {
        if (m_side == Side::left)
            m_session.navigation().toggleLeftPanel();
        else
            m_session.navigation().toggleRightPanel();
    });
    return button;
}

bool PlanViewerSidePanelHost::panelShown() const
{
    const PlanStateDocument& doc = m_session.document().data();
    return m_side == Side::left ? doc.leftPanelVisible : doc.rightPanelVisible;
}

void PlanViewerSidePanelHost::follow()
{
    const bool shown = panelShown();
    // isVisibleTo() gives the state a child would have if the host were shown. isVisible() would
    // be false for both as long as the window is hidden. At the first call neither child has been
    // hidden yet, so the test succeeds and one of them is.
    if (m_panel->isVisibleTo(this) != shown || m_rail->isVisibleTo(this) == shown) {
        m_panel->setVisible(shown);
        m_rail->setVisible(!shown);
    }
    const bool left = m_side == Side::left;
    // The chevron points the way the panel goes.
    const QString tip = left
                            ? (shown ? QStringLiteral("Pläne & Revisionen ausblenden")
                                     : QStringLiteral("Pläne & Revisionen einblenden"))
                            : (shown ? QStringLiteral("Inspector ausblenden") : QStringLiteral("Inspector einblenden"));
    // On the left, shown gives left and hidden gives right; on the right side, shown gives right
    // and hidden gives left.
    const QString chevron = (left == shown) ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right");
    // The button is made with an empty tooltip, so the first call always enters here and gives it
    // its first icon through restyle().
    if (m_hide->toolTip() != tip || m_hide->property("pvChevron").toString() != chevron) {
        m_hide->setToolTip(tip);
        m_hide->setAccessibleName(tip);
        m_hide->setProperty("pvChevron", chevron);
        restyle();
    }
    fitWidth();
    if (m_properties && shown)
        m_properties->follow();
}

// Without a window above it the host passes NaN and gets the widest panel. A rail has a fixed
// width whatever the window's size.
void PlanViewerSidePanelHost::fitWidth()
{
    const QWidget* top = window();
    const double windowWidth = top && top != this ? top->width() : std::nan("");
    const int wanted = panelShown() ? panelWidth(m_side, windowWidth) : railWidth;
    // The width can already match by chance before it has been fixed, so the minimum is checked as
    // well.
    if (width() != wanted || minimumWidth() != wanted)
        setFixedWidth(wanted);
    placeEdgeButton();
}

// The button is in no layout and has to be placed by hand. On a left panel 280 wide it stands at x
// 257, just inside the border; on a right one at 1. On the 24 wide rail it stands at 0 on the left
// and at 2 on the right, clear of the border line.
void PlanViewerSidePanelHost::placeEdgeButton()
{
    const bool left = m_side == Side::left;
    const QPoint at = panelShown() ? QPoint(left ? width() - m_hide->width() - 1 : 1, 6)
                                   : QPoint(left ? 0 : width() - m_hide->width(), 8);
    if (m_hide->pos() != at)
        m_hide->move(at);
    m_hide->raise();
}

void PlanViewerSidePanelHost::restyle()
{
    const ZarnThemeTokens& t = zarn();
    m_hide->setIcon(ZarnIcons::icon(m_hide->property("pvChevron").toString(), 15, t.textMuted.toQColor()));
    m_hide->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 4px; }"
                                         " QToolButton:hover { background: %3; }")
                              .arg(css(t.surfaceRaised), css(t.border), css(t.surfaceAlt)));
    update();
}

void PlanViewerSidePanelHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The panel's width follows the window's.
    QWidget* top = window();
    // The host can be shown in another window than before, so the filter moves along with it. The
    // watched pointer turns null by itself if the old window is gone.
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    fitWidth();
}

bool PlanViewerSidePanelHost::eventFilter(QObject* watched, QEvent* event)
{
    // Only reacts to the resize and passes the event on, so the window still handles it as usual.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        fitWidth();
    return QWidget::eventFilter(watched, event);
}

void PlanViewerSidePanelHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A button at the right end depends on the width, so it is placed again once the new size has
    // taken effect.
    placeEdgeButton();
}

void PlanViewerSidePanelHost::paintEvent(QPaintEvent*)
{
    // The panel's surface and, on a rail, the line towards the plan.
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.fillRect(rect(), t.surface.toQColor());
    p.fillRect(QRect(m_side == Side::left ? width() - 1 : 0, 0, 1, height()), t.border.toQColor());
}
