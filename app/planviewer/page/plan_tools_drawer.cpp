/*
 * Fills a panel with large tool buttons that lies over the right edge of its parent. The
 * constructor builds a fixed header and a scrolling list, adds the sections from pairs of label
 * and word, and then subscribes to the parent's resizes, to model changes and to theme changes. A
 * click is sorted by the button's word: three file words go to the export controller, the others
 * to the menu controller. Clicks do not touch the highlight or the visibility; refreshState reads
 * both back from the viewer state and the menu controller.
 */
#include "planviewer/page/plan_tools_drawer.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_toolbar.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int columns = 3;

} // namespace

// The parent must not be null: its resizes are watched and its size is read before the constructor
// returns. applyTheme runs after the last section because it walks m_buttons and ends in
// refreshState, which sets the first visibility.
PlanToolsDrawer::PlanToolsDrawer(PlanMenuController& menu, PlanExportController& exports, const PlanViewerModel& model,
                                 QWidget* parent)
    : QFrame(parent), m_menuModel(menu), m_exports(exports), m_viewer(model)
{
    setObjectName(QStringLiteral("pv.toolsDrawer"));
    setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    // The negative x offset throws the shadow to the left, onto the page beside the drawer; the
    // right side lies on the parent's edge.
    shadow->setOffset(-4, 0);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pv.toolsDrawer.header"));
    header->setFixedHeight(44);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("WERKZEUGE"), header);
    title->setObjectName(QStringLiteral("pv.toolsDrawer.title"));
    title->setFont(zarnFont(12, 700));
    headerRow->addWidget(title, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pv.drawer.close"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Werkzeuge einklappen"));
    close->setFixedSize(30, 30);
    close->setCursor(Qt::PointingHandCursor);
    PlanToolCell::showToolTipSooner(close);
    // The click only passes the wish on. The drawer hides when refreshState next reads
    // toolsDrawerOpen as false.
    connect(close, &QToolButton::clicked, this, [this] { m_menuModel.setToolsDrawerOpen(false); });
    headerRow->addWidget(close);
    column->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pv.toolsDrawer.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("pv.toolsDrawer.list"));
    // addSection fetches this layout back with a static_cast, so it must stay a QVBoxLayout and be
    // in place before the first section is added.
    auto* sections = new QVBoxLayout(m_list);
    sections->setContentsMargins(14, 8, 14, 16);
    sections->setSpacing(6);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    addSection(QStringLiteral("DATEI"), {{"Download", "download"}, {"Drucken", "print"}, {"Original", "original"}});
    addSection(QStringLiteral("NAVIGATION"), {{"Hand", "hand"}, {"Auswahl", "select"}});
    addSection(QStringLiteral("ZEICHNEN & MARKUP"), {{"Stift", "pen"},
                                                     {"Marker", "marker"},
                                                     {"Text", "text"},
                                                     {"Textnotiz", "note"},
                                                     {"Pfeil", "arrow"},
                                                     {"Rechteck", "rectangle"},
                                                     {"Wolke", "cloud"},
                                                     {"Linie", "line"}});
    addSection(QStringLiteral("MESSEN"), {{"Länge", "length"},
                                          {"Fläche", "area"},
                                          {"Umfang", "perimeter"},
                                          {"Winkel", "angle"},
                                          {"Höhe", "height"},
                                          {"Anzahl", "count"}});
    addSection(QStringLiteral("PLANINHALT"),
               {{"Mangel", "defect"}, {"Aufgabe", "task"}, {"RFI", "rfi"}, {"Mengen/LV", "quantities"}});
    addSection(QStringLiteral("EXTRAS"), {{"Ebenen", "layers"}, {"Vergleich", "compare"}});
    // Takes up the spare height, so the sections stay together at the top of a tall drawer.
    sections->addStretch(1);

    // No layout of the parent manages the drawer, so it has to follow the parent's size by itself.
    parent->installEventFilter(this);
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::tool | PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            refreshState();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanToolsDrawer::applyTheme);
    applyTheme();
    placeOverParent();
}

// Puts a caption and a grid of cells below the sections added so far and enters the cells in
// m_buttons, the list that refreshState and applyTheme walk.
void PlanToolsDrawer::addSection(const QString& title, const QList<Item>& items)
{
    auto* sections = static_cast<QVBoxLayout*>(m_list->layout());
    auto* caption = new QLabel(title, m_list);
    caption->setObjectName(QStringLiteral("pv.toolsDrawer.section"));
    caption->setFont(zarnFont(10.5, 700));
    caption->setContentsMargins(2, 8, 0, 2);
    sections->addWidget(caption);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items.at(i);
        // Labels hold umlauts, as in "Länge", and are read as UTF-8; the words are plain ASCII.
        const QString label = QString::fromUtf8(item.label);
        const QString word = QString::fromLatin1(item.word);
        auto* cell = new PlanToolCell(PlanToolCell::Look::drawer, PlanToolbar::wordIcon(word), label, m_list);
        cell->setObjectName(QStringLiteral("pv.drawer.") + word);
        cell->setToolTip(label);
        // refreshState reads this property back to ask whether the cell's tool is active.
        cell->setProperty("pvWord", word);
        // The file buttons run the plan's file operations; they have no tool word of the drawer.
        connect(cell, &QToolButton::clicked, this, [this, word] {
            if (word == QLatin1String("download"))
                m_exports.downloadActivePlan();
            else if (word == QLatin1String("print"))
                m_exports.printActivePlan();
            else if (word == QLatin1String("original"))
                m_exports.openActivePlanOriginal();
            else
                m_menuModel.activateToolFromOverflow(word);
        });
        // Fills row by row: with three columns the fifth item, i = 4, lands in row 1, column 1.
        grid->addWidget(cell, i / columns, i % columns);
        m_buttons.append(cell);
    }
    sections->addLayout(grid);
}

bool PlanToolsDrawer::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when this event arrives. The event is passed on, so the
    // parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverParent();
    return QFrame::eventFilter(watched, event);
}

void PlanToolsDrawer::placeOverParent()
{
    // In a parent 1200 wide the drawer starts at x = 1200 - 326 = 874. Below a width of 326 x
    // turns negative and the parent cuts off the drawer's left part.
    const QWidget* over = parentWidget();
    setGeometry(over->width() - drawerWidth, 0, drawerWidth, over->height());
}

void PlanToolsDrawer::refreshState()
{
    const bool open = m_viewer.state.toolsDrawerOpen;
    // Moves and raises the drawer on the way from hidden to shown, not at each change while it
    // stays open.
    if (open && !isVisible()) {
        placeOverParent();
        raise();
    }
    // The highlights below are set for a closed drawer too, so it opens with the right cells lit.
    setVisible(open);
    // A file button's word is no tool word: never lit.
    for (PlanToolCell* cell : m_buttons)
        cell->setActive(m_menuModel.overflowToolActive(cell->property("pvWord").toString()));
}

void PlanToolsDrawer::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    // The object names contain dots, which would start a class selector in a style sheet, so they
    // are escaped.
    setStyleSheet(
        QStringLiteral("QFrame#pv\\.toolsDrawer { background: %1; border-left: 1px solid %2; }"
                       "QWidget#pv\\.toolsDrawer\\.header { border-bottom: 1px solid %2; }"
                       "QWidget#pv\\.toolsDrawer\\.list, QScrollArea#pv\\.toolsDrawer\\.scroll { background: %1; }"
                       "QLabel#pv\\.toolsDrawer\\.title { color: %3; }"
                       "QLabel#pv\\.toolsDrawer\\.section { color: %4; }")
            .arg(css(tokens.surface), css(tokens.border), css(tokens.text), css(tokens.textMuted)));
    // The icon is drawn in a fixed colour and must be made anew for each theme. The button is
    // found by the name the constructor gave it.
    if (auto* close = findChild<QToolButton*>(QStringLiteral("pv.drawer.close")))
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, tokens.text.toQColor()));
    // The cells paint themselves, so they need a repaint of their own to take up the new colours.
    for (PlanToolCell* cell : m_buttons)
        cell->update();
    refreshState();
}
