/*
 * Shows the quantities panel under the plan: a drag handle, a header with actions, section
 * buttons, filters and one of four pages. Data flows one way: clicks and edits call the session's
 * controllers, the session reports a change, and refresh() rewrites the widgets from state,
 * selection and document. The widgets therefore hold no truth of their own. Since a refresh
 * deletes and refills rows, cards and drop-downs, actions started from inside these are delivered
 * through the event loop. A hidden panel only marks itself stale and refreshes when shown.
 */
#include "planviewer/page/quantity_panel_widget.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/lv/plan_lv_sidebar.h"
#include "planviewer/markups/markup_list_widget.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_side_panels.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The value behind the "Alle …" entry of each filter drop-down. It's compared as stored data, so
// it has to equal the value kept in the quantity filter.
const QString all = QStringLiteral("ALL");

// One section button: `key` is the value stored in the page state, `caption` the text shown before
// the count, and `icon` the symbol name.
struct Section {
    const char* key;
    const char* caption;
    const char* icon;
};

// The order here is the order of the buttons. The keys are repeated as literals in refresh(); a
// key that's missing there shows a count of 0 and opens the measurements page.
const Section sections[] = {
    {"measurements", "MESSMENGEN", "straighten"},
    {"rooms", "RAUMMENGEN", "meeting_room"},
    {"lv", "LV-POSITIONEN", "format_list_numbered"},
    {"markups", "MARKUPS", "rate_review"},
};

// Gives 0 in three cases: no plan path, no entry for that path, or an entry whose list pointer is
// null. The two overloads differ only in the list type.
int countOf(const PlanPathMap<MarkupList>& map, const std::optional<QString>& path)
{
    const MarkupList* list = path ? map.find(*path) : nullptr;
    return list && *list ? int((*list)->size()) : 0;
}

int countOf(const PlanPathMap<MeasurementList>& map, const std::optional<QString>& path)
{
    const MeasurementList* list = path ? map.find(*path) : nullptr;
    return list && *list ? int((*list)->size()) : 0;
}

// The handle above the panel: each vertical drag step resizes the panel, the end of a drag saves.
class ResizeHandle : public QWidget {
public:
    ResizeHandle(PlanViewerSession& session, QuantityPanelWidget& panel, QWidget* parent)
        : QWidget(parent), m_session(session), m_panel(panel)
    {
        setObjectName(QStringLiteral("pv.quantity.resize"));
        setFixedHeight(QuantityPanelWidget::handleHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_lastY = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_lastY)
            return;
        // Global coordinates are needed because the handle itself moves as the panel changes
        // height; a local y would shift under a resting pointer. Each step passes on only the
        // difference: pressed at 500, then moved to 490 and 485, it sends -10 and -5.
        const double y = event->globalPosition().y();
        m_session.quantities().dragBottomPanel(y - *m_lastY);
        m_lastY = y;
        // Only the height is applied during a drag, which spares a full refresh of rows and cards
        // for every pointer step.
        m_panel.applyHeight();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing another button while the left one is down doesn't end the drag. Without a drag
        // in progress nothing is saved.
        if (!m_lastY || event->button() != Qt::LeftButton)
            return;
        m_lastY.reset();
        m_session.quantities().finishBottomPanelDrag();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const ZarnThemeTokens& t = zarn();
        p.fillRect(rect(), t.surfaceAlt.toQColor());
        p.fillRect(QRect(0, 0, width(), 1), t.border.toQColor());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.borderStrong.toQColor());
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, height() / 2.0 - 1.5, 36, 3), 1.5, 1.5);
    }

private:
    PlanViewerSession& m_session;
    QuantityPanelWidget& m_panel;
    // Global y of the last pointer position, set only between press and release of the left
    // button; a value here means that a drag is running.
    std::optional<double> m_lastY;
};

// A row of a room card that acts on a click anywhere outside its own controls. The action runs
// from the event loop under the panel's watch: it rebuilds the cards, this row among them.
class ClickRow : public QWidget {
public:
    // `context` limits the life of a pending action: when that object is destroyed before the
    // timer fires, Qt drops the call. The row itself may be gone by then, so it can't serve as the
    // context.
    ClickRow(QObject* context, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_context(context), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Takes the press, so it doesn't travel on to the card behind. Presses on the row's labels
    // arrive here too, because a plain QLabel passes them up, while the check boxes keep theirs.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release arrives even when the pointer has left the row, so the position is tested:
        // pulling the pointer off the row before letting go cancels the click. The timer gets its
        // own copy of the function, which outlives the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            QTimer::singleShot(0, m_context, m_onClick);
    }

private:
    QObject* m_context;
    std::function<void()> m_onClick;
};

QLabel* label(const QString& text, const QString& name, QWidget* parent)
{
    auto* item = new QLabel(text, parent);
    if (!name.isEmpty())
        item->setObjectName(name);
    return item;
}

// Replaces all entries and picks the one whose data equals `current`. When none does, for example
// because the plan of the filter is no longer listed, the first entry is shown; the filter itself
// isn't changed. Signals are blocked, so the refill isn't reported as a change of choice.
void fillCombo(QComboBox* combo, const std::vector<std::pair<QString, QString>>& entries, const QString& current)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& [value, text] : entries)
        combo->addItem(text, value);
    const int index = combo->findData(current);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

// ---- Table model ----

void QuantityTableModel::setRows(std::vector<QuantityListRow> rows, QSet<QString> selectedIds)
{
    // The reset makes attached views drop their indexes and their selection, which is why
    // refresh() sets column widths and the highlighted row again afterwards. Rows and ticked ids
    // are replaced together, so allSelected() compares a matching pair.
    beginResetModel();
    m_rows = std::move(rows);
    m_selected = std::move(selectedIds);
    endResetModel();
}

// Only the rows shown count: with rows A and B and the ids A, B and C ticked the result is true,
// with only A ticked it's false. An empty table gives false, so the header isn't ticked over
// nothing.
bool QuantityTableModel::allSelected() const
{
    if (m_rows.empty())
        return false;
    for (const QuantityListRow& row : m_rows)
        if (!m_selected.contains(row.measurement->id))
            return false;
    return true;
}

int QuantityTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: rows exist only under the invalid root index, and a cell reports no
    // children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QuantityTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns);
}

// Answers each special role for the column it concerns and sends the rest through the display
// switch. Each row must hold a measurement, as it's dereferenced without a check. The tick and
// colour columns have no text and end in the default branch.
QVariant QuantityTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const QuantityListRow& row = m_rows[size_t(index.row())];
    const PlanMeasurement& m = *row.measurement;
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == select)
        return m_selected.contains(m.id) ? Qt::Checked : Qt::Unchecked;
    // The number is read as 0xAARRGGBB, alpha included: 0xFF00FF00 gives opaque green, while a
    // value without its top byte would be fully transparent.
    if (role == Qt::DecorationRole && column == color)
        return QColor::fromRgba(quint32(m.colorValue));
    if (role == Qt::FontRole && column == name) {
        QFont font = zarnFont(11.5, 700);
        return font;
    }
    if (role == Qt::ForegroundRole && column == transfer)
        return (row.transfer ? zarn().success : zarn().textMuted).toQColor();
    if (role == Qt::ToolTipRole) {
        if (column == plan)
            return m.planPath;
        if (column == transfer && row.transfer)
            return QuantityListLogic::transferTooltip(*row.transfer);
        // Ends the tool tip role here, so other columns, and the transfer column of an open row,
        // show no tip.
        return {};
    }
    if (role == Qt::TextAlignmentRole && column == value)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case name:
        return m.quantityName;
    case type:
        return row.kindLabel;
    case value:
        return row.value;
    case unit:
        return row.unit;
    case plan:
        return row.planTitle;
    case planNumber:
        return row.planNumber;
    case revision:
        return row.revision;
    case scale:
        return m.scale;
    case lv:
        return row.lvLabel;
    case transfer:
        return row.transfer ? QStringLiteral("Übernommen") : QStringLiteral("Offen");
    case date:
        return row.date;
    case creator:
        return creatorText;
    default:
        return {};
    }
}

QVariant QuantityTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and roles other than the text keep the behaviour of the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by column number, so the titles must stand in the order of the columns, and there
    // must be at least `columns` of them. The tick column has an empty title because the header
    // paints a check box there.
    static const char* const titles[] = {"",      "Farbe",    "Bezeichnung", "Typ",     "Wert",        "Einheit",
                                         "Plan",  "Plan-Nr.", "Rev.",        "Maßstab", "LV-Position", "Übernahme",
                                         "Datum", "Ersteller"};
    return section >= 0 && section < int(columns) ? QString::fromUtf8(titles[section]) : QVariant();
}

// ---- Header ----

QuantityTableHeader::QuantityTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A header created on its own isn't clickable by default, unlike the one QTableView makes for
    // itself. Without this line sectionClicked would not be sent, and the select-all box would not
    // react.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void QuantityTableHeader::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    // A header view paints into its viewport, so the viewport is what has to be redrawn.
    viewport()->update();
}

void QuantityTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class draws the background first and the box goes on top. In a section 34 pixels
    // wide starting at 0 the centre is x = 16, so a 16-pixel box begins at x = 8. It's only a
    // picture: clicks arrive through sectionClicked.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex != QuantityTableModel::select)
        return;
    QStyleOptionButton box;
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    box.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    box.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
}

// ---- Panel ----

namespace {

// The panel's body asks for its drawn height and takes less only where the window has no room.
class QuantityPanelBody : public QFrame {
public:
    using QFrame::QFrame;
    // The body can be squeezed down to this height when the window is short, unless the drawn
    // height is already smaller; see applyHeight().
    static constexpr int leastHeight = 220;
    int wanted = 0;
    // The height comes from `wanted` instead of the contents, so a long list doesn't make the
    // panel grow by itself.
    QSize sizeHint() const override { return {QFrame::sizeHint().width(), wanted}; }
};

} // namespace

// Builds the parts from top to bottom and connects them to session and theme last. restyle() uses
// the labels and buttons without null checks, so it has to stay behind the build steps.
QuantityPanelWidget::QuantityPanelWidget(PlanViewerSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("pv.quantity"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_handle = new ResizeHandle(session, *this, this);
    root->addWidget(m_handle);
    m_body = new QuantityPanelBody(this);
    m_body->setObjectName(QStringLiteral("pv.quantity.panel"));
    root->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    buildHeader(column);
    buildSections(column);
    buildFilters(column);

    m_content = new QStackedWidget(m_body);
    m_measurementsPage = buildMeasurementsPage();
    m_roomsPage = buildRoomsPage();
    // This page and the markup page are given the session's objects and aren't filled by
    // refresh(), which merely brings them to the front.
    m_lvPage = new PlanLvSidebar(m_session.lv(), m_session.model(), lvJumps(m_session.quantities()), m_content);
    m_markupsPage = MarkupListPanel::following(m_session.markups(), m_session.model(), m_content);
    for (QWidget* page : {m_measurementsPage, m_roomsPage, m_lvPage, m_markupsPage})
        m_content->addWidget(page);
    // On a short window the list gives way first; the rows above it stay whole.
    m_content->setMinimumHeight(1);
    column->addWidget(m_content, 1);

    // Pointer moves, zoom and scroll change nothing the panel shows.
    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        // Any flag outside the mask triggers the update: drawing together with view leaves nothing
        // and is skipped, while drawing together with a flag not listed here still gets through.
        // If the panel starts to show something tied to a listed flag, that flag has to leave the
        // mask.
        if (changes & ~PlanChanges(PlanChange::drawing | PlanChange::view | PlanChange::saveState | PlanChange::tool))
            follow();
    });
    // restyle() covers only the lasting widgets. Sum chips and room cards take their colours when
    // they're created, so they need the rebuild that follow() brings.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        restyle();
        follow();
    });
    restyle();
    applyHeight();
}

void QuantityPanelWidget::buildHeader(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* title = label(QStringLiteral("MENGEN / LV"), QStringLiteral("pv.quantity.title"), m_body);
    title->setFont(zarnFont(12, 700));
    row->addWidget(title);
    m_counts = label(QString(), QStringLiteral("pv.quantity.counts"), m_body);
    row->addWidget(m_counts);
    m_badge = label(QString(), QStringLiteral("pv.quantity.badge"), m_body);
    row->addWidget(m_badge);
    row->addStretch(1);

    m_export = new QPushButton(QStringLiteral("Export"), m_body);
    m_export->setObjectName(QStringLiteral("pv.quantity.export"));
    connect(m_export, &QPushButton::clicked, this, [this] { m_session.quantities().exportFilteredQuantitiesCsv(); });
    row->addWidget(m_export);
    m_assign = new QPushButton(QStringLiteral("LV zuordnen"), m_body);
    m_assign->setObjectName(QStringLiteral("pv.quantity.assign"));
    connect(m_assign, &QPushButton::clicked, this, [this] { m_session.quantities().assignSelectedQuantitiesToLv(); });
    row->addWidget(m_assign);

    auto tool = [this, row](const char* name, const QString& tip) {
        auto* button = new QToolButton(m_body);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        row->addWidget(button);
        return button;
    };
    m_transfer = tool("pv.quantity.transfer", QStringLiteral("Ausgewählte Messmengen als übernommen markieren"));
    connect(m_transfer, &QToolButton::clicked, this,
            [this] { m_session.quantities().markSelectedQuantitiesTransferred(); });
    m_more = tool("pv.quantity.more", QStringLiteral("Weitere Mengenaktionen"));
    // The button has no action of its own; with InstantPopup a press opens the menu at once.
    m_more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_more);
    menu->setObjectName(QStringLiteral("pv.quantity.moreMenu"));
    // Both entries call the same method and differ only in its flag, which is true for deducting
    // an opening and false for a correction.
    menu->addAction(QStringLiteral("Korrektur hinzufügen"), this,
                    [this] { m_session.lv().addQuantityAdjustment(false); });
    menu->addAction(QStringLiteral("Öffnung abziehen"), this, [this] { m_session.lv().addQuantityAdjustment(true); });
    m_more->setMenu(menu);
    m_collapse = tool("pv.quantity.collapse", QStringLiteral("Mengen / LV einklappen"));
    connect(m_collapse, &QToolButton::clicked, this, [this] { m_session.quantities().collapseBottomPanel(); });
    column->addLayout(row);
}

void QuantityPanelWidget::buildSections(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (const Section& section : sections) {
        const QString key = QString::fromLatin1(section.key);
        auto* button = new QToolButton(m_body);
        button->setObjectName(QStringLiteral("pv.quantity.section.") + key);
        // A click on a checkable button flips its mark by itself. refresh() sets the mark from the
        // section in the page state, so the state decides which button looks pressed.
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Icon name and caption are stored on the button, so restyle() can redraw the icon in new
        // colours and refresh() can put a new count behind the caption without looking up the
        // section table.
        button->setProperty("pvIcon", QString::fromLatin1(section.icon));
        button->setProperty("pvCaption", QString::fromLatin1(section.caption));
        // Also when already current: a tap always empties the selections.
        connect(button, &QToolButton::clicked, this, [this, key] { m_session.quantities().setQuantitySection(key); });
        row->addWidget(button);
        m_sectionButtons.emplace_back(key, button);
    }
    // Cut rather than widening the page on a narrow window.
    m_sectionDescription = new ZarnElidedLabel(m_body);
    m_sectionDescription->setObjectName(QStringLiteral("pv.quantity.description"));
    row->addSpacing(8);
    row->addWidget(m_sectionDescription, 1);
    column->addLayout(row);
}

void QuantityPanelWidget::buildFilters(QVBoxLayout* column)
{
    m_filterRow = new QWidget(m_body);
    m_filterRow->setObjectName(QStringLiteral("pv.quantity.filters"));
    // A narrow window wraps the drop-downs under the search field instead of widening the page.
    auto* row = new ZarnFlowLayout(6, Qt::AlignLeft, m_filterRow);
    // Refers to the search field by its position, so that field has to remain the first one added
    // to this layout.
    row->setGrowingItem(0);
    m_search = new QLineEdit(m_filterRow);
    m_search->setMinimumWidth(220);
    m_search->setObjectName(QStringLiteral("pv.quantity.search"));
    m_search->setPlaceholderText(QStringLiteral("Menge, Plan, LV suchen…"));
    m_search->setFixedHeight(32);
    m_search->setClearButtonEnabled(true);
    // textChanged is sent for typing and for setText() alike. refreshFilters() therefore blocks
    // the field's signals when it writes the stored text back, or the write would come round as a
    // new filter.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { writeFilter([&](QuantityListFilter& f) { f.searchText = text; }); });
    row->addWidget(m_search);

    // One builder serves all four drop-downs. The pointer to member says which field of the filter
    // a box writes.
    auto combo = [this, row](const char* name, int width, QString QuantityListFilter::*field) {
        auto* box = new QComboBox(m_filterRow);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedSize(width, 32);
        // Queued: the redraw refills the box whose choice is being delivered.
        connect(
            box, &QComboBox::activated, this,
            [this, box, field](int index) {
                const QString value = box->itemData(index).toString();
                // An entry without a value counts as no restriction and is stored as `all`, not as
                // an empty string. Capturing by reference is fine here because writeFilter() calls
                // the function before it returns.
                writeFilter([&](QuantityListFilter& f) { f.*field = value.isEmpty() ? all : value; });
            },
            Qt::QueuedConnection);
        row->addWidget(box);
        return box;
    };
    m_planFilter = combo("pv.quantity.filter.plan", 190, &QuantityListFilter::plan);
    m_kindFilter = combo("pv.quantity.filter.kind", 135, &QuantityListFilter::kind);
    m_lvFilter = combo("pv.quantity.filter.lv", 190, &QuantityListFilter::lv);
    m_statusFilter = combo("pv.quantity.filter.status", 145, &QuantityListFilter::status);

    auto* reset = new QPushButton(QStringLiteral("Filter zurücksetzen"), m_filterRow);
    reset->setObjectName(QStringLiteral("pv.quantity.filter.reset"));
    reset->setFixedHeight(32);
    connect(reset, &QPushButton::clicked, this, [this] { m_session.quantities().resetQuantityFilters(); });
    row->addWidget(reset);
    column->addWidget(m_filterRow);
}

QWidget* QuantityPanelWidget::buildMeasurementsPage()
{
    auto* page = new QWidget(m_content);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_measurementStack = new QStackedWidget(page);
    m_measurementsEmpty = label(QStringLiteral("Keine Mengen entsprechen den aktuellen Filtern."),
                                QStringLiteral("pv.quantity.empty"), m_measurementStack);
    m_measurementsEmpty->setAlignment(Qt::AlignCenter);
    // Page 0 of the stack is this message and page 1 the table; refresh() switches to the table by
    // the index 1, so the order of adding matters.
    m_measurementStack->addWidget(m_measurementsEmpty);

    auto* tablePage = new QWidget(m_measurementStack);
    auto* tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(6);
    m_table = new QTableView(tablePage);
    m_table->setObjectName(QStringLiteral("pv.quantity.table"));
    m_model = new QuantityTableModel(m_table);
    m_header = new QuantityTableHeader(m_table);
    m_table->setHorizontalHeader(m_header);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The highlighted row and the ticks are separate things: the highlight follows the single
    // selected measurement, the ticks follow the set of ids chosen for actions.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(30);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Has to come after setModel(), since the header has no sections to size before the model
    // gives it columns.
    applyColumnWidths();
    // Queued: the actions rebuild the table whose click is being delivered.
    connect(m_table, &QTableView::clicked, this, &QuantityPanelWidget::tableClicked, Qt::QueuedConnection);
    connect(
        m_header, &QHeaderView::sectionClicked, this,
        [this](int section) {
            // The box is ticked only when all shown rows are chosen. With two of three chosen it's
            // clear, so a click chooses all three, and the next click clears them. Clicks on other
            // titles do nothing.
            if (section == QuantityTableModel::select)
                m_session.quantities().selectAllFilteredQuantities(!m_header->checked());
        },
        Qt::QueuedConnection);
    tableColumn->addWidget(m_table, 1);

    m_sums = new QWidget(tablePage);
    m_sums->setObjectName(QStringLiteral("pv.quantity.sums"));
    auto* sumsRow = new QHBoxLayout(m_sums);
    sumsRow->setContentsMargins(0, 0, 0, 0);
    sumsRow->setSpacing(6);
    tableColumn->addWidget(m_sums);
    m_measurementStack->addWidget(tablePage);
    column->addWidget(m_measurementStack, 1);
    return page;
}

QWidget* QuantityPanelWidget::buildRoomsPage()
{
    auto* page = new QWidget(m_content);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The page holds either this message or the caption with the cards; refresh() shows one and
    // hides the other, depending on whether room quantities exist.
    m_roomsEmpty = label(QStringLiteral("Noch keine gemessenen Raummengen vorhanden."),
                         QStringLiteral("pv.quantity.rooms.empty"), page);
    m_roomsEmpty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_roomsEmpty, 1);
    m_roomsCaption = label(QString(), QStringLiteral("pv.quantity.rooms.caption"), page);
    column->addWidget(m_roomsCaption);
    m_roomScroll = new QScrollArea(page);
    m_roomScroll->setObjectName(QStringLiteral("pv.quantity.rooms"));
    m_roomScroll->setWidgetResizable(true);
    m_roomScroll->setFrameShape(QFrame::NoFrame);
    // With the bar always there the cards keep their width when unfolding a room makes the list
    // longer than the page.
    m_roomScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_roomScroll, 1);
    return page;
}

void QuantityPanelWidget::applyColumnWidths()
{
    // A reset of the model gives the header its default sizes again.
    const std::pair<int, int> widths[] = {{QuantityTableModel::select, 34}, {QuantityTableModel::color, 52},
                                          {QuantityTableModel::name, 170},  {QuantityTableModel::plan, 150},
                                          {QuantityTableModel::lv, 170},    {QuantityTableModel::transfer, 100}};
    // Columns that aren't listed keep the header's default width, except the last, which stretches
    // over the remaining space.
    for (const auto& [column, width] : widths)
        m_table->setColumnWidth(column, width);
}

void QuantityPanelWidget::applyHeight()
{
    const int drawn = int(std::lround(m_session.quantities().bottomPanelDrawnHeight()));
    // Set before the height limits, so that a layout pass they cause already reads the new hint.
    // The cast holds because the constructor creates this type.
    static_cast<QuantityPanelBody*>(m_body)->wanted = drawn;
    m_body->setFixedHeight(drawn);
    // setFixedHeight() sets minimum and maximum alike, so the minimum must be lowered after it,
    // not before. A drawn height of 300 gives the range 220 to 300; a drawn height of 180 keeps
    // both at 180.
    m_body->setMinimumHeight(std::min(drawn, QuantityPanelBody::leastHeight));
}

void QuantityPanelWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes up for changes that came while the panel was hidden; however many there were, one
    // refresh is enough, since it reads the current state.
    if (m_dirty)
        refresh();
}

// Entry point for changes from session and theme. isVisible() is also false while a parent is
// hidden, so the panel does no work on a page that isn't shown.
void QuantityPanelWidget::follow()
{
    // A hidden panel catches up when it is shown.
    if (!isVisible()) {
        m_dirty = true;
        return;
    }
    refresh();
}

// Changes a copy and hands the whole filter to the controller. Starting from the current state
// keeps the fields that `change` doesn't touch, so a new search text leaves the plan choice as it
// was.
void QuantityPanelWidget::writeFilter(const std::function<void(QuantityListFilter&)>& change)
{
    QuantityListFilter filter = m_session.state().quantityFilter;
    change(filter);
    m_session.quantities().setQuantityFilter(filter);
}

// Rewrites the whole panel from session data: height, counts, buttons and description for every
// section, then the content of the current page. Table rows and room cards are rebuilt only while
// their own page is current. It must not be called directly from a signal of a widget that it
// deletes.
void QuantityPanelWidget::refresh()
{
    m_dirty = false;
    applyHeight();
    const PlanViewerPageState& state = m_session.state();
    const PlanSelection& sel = m_session.selection();
    const PlanStateDocument& doc = m_session.document().data();
    const QString& current = state.quantitySection;

    // Computed for every section, because the header and the button of the measurements section
    // show this filtered count at all times.
    std::vector<QuantityListRow> rows = QuantityListLogic::rows(doc, state.quantityFilter);
    const int roomRows = int(QuantityListLogic::roomRows(doc).size());
    const int measuredRooms = int(QuantityListLogic::measuredRooms(doc).size());
    const std::optional<QString> active = m_session.document().activePlanPath();
    // Counts for the active plan alone, with both kinds added: three markups and two measurements
    // give 5. Without an active plan it's 0.
    const int markups = countOf(doc.markupsByPlan, active) + countOf(doc.measurementsByPlan, active);

    m_counts->setText(QString::number(rows.size()) + QStringLiteral(" Messungen · ") + QString::number(roomRows) +
                      QStringLiteral(" Raummengen"));
    // Ticked measurements and ticked room quantities are added, as assigning is offered for either
    // kind. Marking as transferred needs at least one ticked measurement, so it's enabled
    // separately below.
    const int selected = int(sel.selectedQuantityIds.size() + sel.selectedRoomQuantityKeys.size());
    m_badge->setVisible(selected > 0);
    m_badge->setText(QString::number(selected) + QStringLiteral(" ausgewählt"));
    m_assign->setEnabled(selected > 0);
    m_transfer->setEnabled(!sel.selectedQuantityIds.isEmpty());

    const std::pair<QString, int> counts[] = {{QStringLiteral("measurements"), int(rows.size())},
                                              {QStringLiteral("rooms"), roomRows},
                                              {QStringLiteral("lv"), int(doc.lvPositions.size())},
                                              {QStringLiteral("markups"), markups}};
    for (const auto& [key, button] : m_sectionButtons) {
        int count = 0;
        for (const auto& [countKey, value] : counts)
            if (countKey == key)
                count = value;
        button->setChecked(key == current);
        button->setText(button->property("pvCaption").toString() + QStringLiteral("  ") + QString::number(count));
    }
    if (current == QLatin1String("rooms"))
        m_sectionDescription->setText(QString::number(measuredRooms) +
                                      QStringLiteral(" Räume · automatisch berechnete Raummengen"));
    else if (current == QLatin1String("lv"))
        m_sectionDescription->setText(QStringLiteral("LV-Struktur und zugeordnete Mengen"));
    else if (current == QLatin1String("markups"))
        m_sectionDescription->setText(QStringLiteral("Alle Markups und Messungen dieses Plans"));
    else
        m_sectionDescription->setText(QStringLiteral("Manuelle Messungen und Zählungen"));

    const bool filtered = current == QLatin1String("measurements") || current == QLatin1String("rooms");
    m_filterRow->setVisible(filtered);
    if (filtered)
        refreshFilters();

    if (current == QLatin1String("rooms")) {
        m_content->setCurrentWidget(m_roomsPage);
        m_roomsEmpty->setVisible(roomRows == 0);
        m_roomsCaption->setVisible(roomRows > 0);
        m_roomScroll->setVisible(roomRows > 0);
        m_roomsCaption->setText(QStringLiteral("RAUMMENGEN · ") + QString::number(roomRows) +
                                QStringLiteral(" Mengen aus ") + QString::number(measuredRooms) +
                                QStringLiteral(" Räumen · Raum aufklappen für Details"));
        if (roomRows > 0)
            refreshRoomCards();
    } else if (current == QLatin1String("lv")) {
        m_content->setCurrentWidget(m_lvPage);
    } else if (current == QLatin1String("markups")) {
        m_content->setCurrentWidget(m_markupsPage);
    } else {
        // Also reached for a section key that matches none of the names above, so the panel falls
        // back to the measurements.
        m_content->setCurrentWidget(m_measurementsPage);
        if (rows.empty()) {
            m_measurementStack->setCurrentWidget(m_measurementsEmpty);
            // The model is emptied although the table is out of sight, so it doesn't keep rows
            // that the filter has dropped. A table click still waiting in the event loop then
            // fails the row check in tableClicked().
            m_model->setRows({}, {});
        } else {
            m_measurementStack->setCurrentIndex(1);
            // The sums must be taken before the next line, which moves the rows into the model and
            // leaves this vector without its contents.
            refreshSums(rows);
            m_model->setRows(std::move(rows), sel.selectedQuantityIds);
            applyColumnWidths();
            // Reads the rows just stored, so it can't be moved ahead of setRows().
            m_header->setChecked(m_model->allSelected());
            m_table->clearSelection();
            // Puts the highlight back after the reset. When the filter hides the selected
            // measurement no row matches, and the table stays without a highlight.
            if (sel.selectedMeasurementId) {
                const auto& list = m_model->rows();
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].measurement->id == *sel.selectedMeasurementId)
                        m_table->selectRow(int(i));
            }
        }
    }
}

void QuantityPanelWidget::refreshFilters()
{
    const PlanViewerPageState& state = m_session.state();
    const QuantityListFilter& filter = state.quantityFilter;
    // Written only when the texts differ: setText() moves the cursor to the end, which would
    // disturb typing in the middle of a word each time the filter comes back from the state.
    if (m_search->text() != filter.searchText) {
        const QSignalBlocker block(m_search);
        m_search->setText(filter.searchText);
    }

    // By the records' titles, upper and lower case apart.
    std::vector<std::pair<QString, const PlanRecord*>> records;
    for (const auto& [path, record] : m_session.document().data().planRecords)
        records.emplace_back(path, &record);
    // QString's < compares character codes, so "Z" comes before "a". Equal titles keep their order
    // from the map. Records without a title sort first, although the list shows their file name.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.second->title < b.second->title; });
    std::vector<std::pair<QString, QString>> plans{{all, QStringLiteral("Alle Pläne")}};
    for (const auto& [path, record] : records)
        plans.emplace_back(path, record->title.isEmpty() ? record->fileName : record->title);
    fillCombo(m_planFilter, plans, filter.plan);

    fillCombo(m_kindFilter,
              {{all, QStringLiteral("Alle Typen")},
               {QStringLiteral("length"), QStringLiteral("Länge")},
               {QStringLiteral("area"), QStringLiteral("Fläche")},
               {QStringLiteral("perimeter"), QStringLiteral("Umfang")},
               {QStringLiteral("count"), QStringLiteral("Anzahl")}},
              filter.kind);

    // The first two values are fixed words, the others are ids of positions. The number and title
    // are only the visible text, so renumbering a position doesn't break a stored filter.
    std::vector<std::pair<QString, QString>> positions{
        {all, QStringLiteral("Alle LV-Positionen")},
        {QStringLiteral("UNASSIGNED"), QStringLiteral("Ohne LV-Zuordnung")}};
    for (const LvPosition& position : m_session.document().data().lvPositions)
        positions.emplace_back(position.id, position.number + QStringLiteral(" · ") + position.title);
    fillCombo(m_lvFilter, positions, filter.lv);

    fillCombo(m_statusFilter,
              {{all, QStringLiteral("Alle Status")},
               {QStringLiteral("OPEN"), QStringLiteral("Noch offen")},
               {QStringLiteral("TRANSFERRED"), QStringLiteral("Übernommen")}},
              filter.status);
}

// Replaces the caption and chips under the table with new ones for the rows given. The caller
// passes the filtered rows, so the sums follow the filter.
void QuantityPanelWidget::refreshSums(const std::vector<QuantityListRow>& rows)
{
    QLayout* layout = m_sums->layout();
    // Taking an item out of the layout deletes neither the item nor its label, so both are deleted
    // here. For the stretch at the end widget() is null, and deleting null is harmless.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* caption = label(QStringLiteral("Gefilterte Summen:"), QString(), m_sums);
    caption->setFont(zarnFont(10.5, 700));
    layout->addWidget(caption);
    const ZarnThemeTokens& t = zarn();
    for (const QuantitySum& sum : QuantityListLogic::sums(rows)) {
        auto* chip = label(sum.text(), QStringLiteral("pv.quantity.chip"), m_sums);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 10px; padding: 2px 8px; }")
                                .arg(css(t.accentSoft), css(t.text), css(t.border)));
        layout->addWidget(chip);
    }
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

// Builds a complete new list and swaps it in, deleting the old cards with all their rows and
// boxes. This is why handlers inside the cards run from the event loop and not within the click
// itself.
void QuantityPanelWidget::refreshRoomCards()
{
    // Read before the swap and put back after it, so that ticking or unfolding a card far down
    // doesn't throw the user back to the top.
    const int scroll = m_roomScroll->verticalScrollBar() ? m_roomScroll->verticalScrollBar()->value() : 0;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("pv.quantity.roomList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(6);
    for (const ZarnRoom& room : QuantityListLogic::sortedMeasuredRooms(m_session.document().data()))
        column->addWidget(roomCard(room, list));
    column->addStretch(1);
    // takeWidget() gives up ownership, so the old list has to be deleted here; on the first call
    // it returns null. setWidget() then makes the scroll area the owner of the new one.
    delete m_roomScroll->takeWidget();
    m_roomScroll->setWidget(list);
    m_roomScroll->verticalScrollBar()->setValue(scroll);
}

// Builds one card from the current state: a header row, and when the room is unfolded one line for
// each metric that has a value. Nothing in it is updated later; the next refresh replaces the
// card.
QWidget* QuantityPanelWidget::roomCard(const ZarnRoom& room, QWidget* parent)
{
    const PlanViewerPageState& state = m_session.state();
    const PlanSelection& sel = m_session.selection();
    const ZarnThemeTokens& t = zarn();
    const QStringList keys = QuantityListLogic::roomQuantityKeys(room);
    int chosen = 0;
    // Goes through this room's own keys, so quantities chosen in other rooms don't count. With 3
    // of 4 keys chosen the box stays clear and the header reads "3 gewählt".
    for (const QString& key : keys)
        if (sel.selectedRoomQuantityKeys.contains(key))
            ++chosen;
    // The test for an empty list is needed because 0 == 0 would otherwise tick the box of a room
    // without quantities.
    const bool allChosen = !keys.isEmpty() && chosen == keys.size();
    const bool expanded = state.expandedQuantityRoomIds.contains(room.id);

    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("pv.quantity.roomCard"));
    card->setProperty("pvRoomId", room.id);
    const bool selectedRoom = sel.selectedRoomId == room.id;
    // The dots of the object name are escaped because a style sheet reads a plain dot as the start
    // of a class name. Naming the card also keeps the border off its labels, since QLabel is
    // itself a QFrame.
    card->setStyleSheet(QStringLiteral("QFrame#pv\\.quantity\\.roomCard { background: %1; border: %2px solid %3; "
                                       "border-radius: 6px; }")
                            .arg(css(t.surface), selectedRoom ? QStringLiteral("2") : QStringLiteral("1"),
                                 css(selectedRoom ? t.accent : t.border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);

    const QString roomId = room.id;
    auto* header = new ClickRow(
        this,
        [this, roomId] {
            // The room is looked up again by its id after the toggle, because the click runs later
            // than the build and the document may have changed. When the room no longer has
            // measured values, the card toggles but no focus is set.
            m_session.quantities().toggleQuantityRoomExpanded(roomId);
            for (const ZarnRoom& r : QuantityListLogic::measuredRooms(m_session.document().data()))
                if (r.id == roomId) {
                    m_session.quantities().focusRoomQuantity(r);
                    break;
                }
        },
        card);
    header->setObjectName(QStringLiteral("pv.quantity.roomCard.header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* box = new QCheckBox(header);
    box->setObjectName(QStringLiteral("pv.quantity.roomCard.select"));
    box->setChecked(allChosen);
    // Uses the state from the time of building: a partly chosen room was not fully chosen, so the
    // click chooses all its quantities; a second click, on the rebuilt card, clears them.
    connect(
        box, &QCheckBox::clicked, this,
        [this, keys, allChosen] { m_session.quantities().setRoomQuantitiesSelected(keys, !allChosen); },
        Qt::QueuedConnection);
    row->addWidget(box);
    auto* arrow = new QLabel(header);
    arrow->setPixmap(ZarnIcons::pixmap(expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), 18,
                                       t.textMuted.toQColor(), devicePixelRatioF()));
    row->addWidget(arrow);
    auto* name = label(QuantityListLogic::roomLabel(room), QStringLiteral("pv.quantity.roomCard.label"), header);
    name->setFont(zarnFont(11.5, 700));
    row->addWidget(name);
    auto* plan = label(QuantityListLogic::planLabel(m_session.document().data(), room.planPath),
                       QStringLiteral("pv.quantity.roomCard.plan"), header);
    plan->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    row->addWidget(plan);
    row->addStretch(1);
    row->addWidget(label(QString::number(keys.size()) + QStringLiteral(" Mengen"),
                         QStringLiteral("pv.quantity.roomCard.count"), header));
    if (chosen >= 1)
        row->addWidget(label(QString::number(chosen) + QStringLiteral(" gewählt"),
                             QStringLiteral("pv.quantity.roomCard.chosen"), header));
    column->addWidget(header);

    if (!expanded)
        return card;
    for (const QString& metric : RoomMetrics::keys()) {
        const RoomMetricDefinition definition = RoomMetrics::definition(room, metric);
        if (!definition.value)
            continue;
        const QString key = QuantityListLogic::roomQuantityKey(room, metric);
        // The click comes long after this loop, when the referenced room may no longer exist, so
        // the handler keeps its own copy.
        const ZarnRoom copy = room;
        auto* line = new ClickRow(
            this, [this, copy] { m_session.quantities().focusRoomQuantity(copy); }, card);
        line->setObjectName(QStringLiteral("pv.quantity.roomLine"));
        line->setProperty("pvKey", key);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(26, 0, 0, 0);
        lineRow->setSpacing(8);
        auto* lineBox = new QCheckBox(line);
        // Set before the connection below, because toggled also reports changes made by code;
        // otherwise building a ticked line would call the controller.
        lineBox->setChecked(sel.selectedRoomQuantityKeys.contains(key));
        connect(
            lineBox, &QCheckBox::toggled, this,
            [this, key](bool on) { m_session.quantities().setRoomQuantitiesSelected({key}, on); },
            Qt::QueuedConnection);
        lineRow->addWidget(lineBox);
        lineRow->addWidget(label(definition.label, QString(), line), 1);
        auto* amount = label(ZarnFormat::number(definition.value) + QLatin1Char(' ') + definition.unit,
                             QStringLiteral("pv.quantity.roomLine.value"), line);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineRow->addWidget(amount);
        const std::optional<QString> lvId =
            QuantityListLogic::roomMetricLvId(m_session.document().data(), room.id, metric);
        auto* lv = label(m_session.document().lvLabel(lvId), QStringLiteral("pv.quantity.roomLine.lv"), line);
        lv->setMinimumWidth(160);
        // A line with an assigned position shows it bold in the normal text colour; without one
        // the label is muted and not bold.
        lv->setStyleSheet(
            QStringLiteral("color: %1;%2")
                .arg(css(lvId ? t.text : t.textMuted), lvId ? QStringLiteral(" font-weight: 700;") : QString()));
        lineRow->addWidget(lv);
        column->addWidget(line);
    }
    return card;
}

// Runs from the event loop after the click. The index can be older than the current rows, so its
// row is checked against the present count before it's used. The column decides the action: tick,
// rename, or jump to the measurement.
void QuantityPanelWidget::tableClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= int(m_model->rows().size()))
        return;
    // The row's measurement is held while the action runs, which may rebuild the rows.
    const PlanMeasurementPtr measurement = m_model->rows()[size_t(index.row())].measurement;
    switch (index.column()) {
    case QuantityTableModel::select:
        // The new state is the opposite of what the session's selection says now, not of what the
        // table has drawn.
        m_session.quantities().toggleQuantitySelection(
            *measurement, !m_session.selection().selectedQuantityIds.contains(measurement->id));
        break;
    case QuantityTableModel::name:
        m_session.quantities().renameMeasurement(measurement);
        break;
    default:
        m_session.quantities().focusQuantityMeasurement(*measurement);
        break;
    }
}

// Sets the theme colours of the lasting widgets and touches no data, so it can run before the
// first refresh. What refresh() creates anew takes its colours there.
void QuantityPanelWidget::restyle()
{
    const ZarnThemeTokens& t = zarn();
    m_body->setStyleSheet(QStringLiteral("QFrame#pv\\.quantity\\.panel { background: %1; }").arg(css(t.surface)));
    m_counts->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_sectionDescription->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; padding: 1px 8px; }")
                               .arg(css(t.accentSoft), css(t.accent)));
    m_transfer->setIcon(ZarnIcons::icon(QStringLiteral("task_alt"), 18, t.text.toQColor()));
    m_more->setIcon(ZarnIcons::icon(QStringLiteral("more_vert"), 18, t.text.toQColor()));
    m_collapse->setIcon(ZarnIcons::icon(QStringLiteral("expand_more"), 18, t.text.toQColor()));
    for (const auto& [key, button] : m_sectionButtons) {
        button->setIcon(ZarnIcons::icon(button->property("pvIcon").toString(), 16, t.text.toQColor()));
        // The checked rule comes after the general one and uses %4 twice, for the border and the
        // text, so the active section stands out in the accent colour. The values are filled in by
        // one arg() call, in the order of their numbers.
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px; padding: 4px 10px; "
                           "color: %2; background: %3; }"
                           "QToolButton:checked { border-color: %4; background: %5; color: %4; }")
                .arg(css(t.border), css(t.text), css(t.surface), css(t.accent), css(t.accentSoft)));
    }
}
