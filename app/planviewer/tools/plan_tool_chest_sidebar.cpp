/*
 * Turns the viewer's markup presets and quantity tools into painted list rows and turns clicks on
 * them back into operations. The sidebar compares a snapshot of the viewer's state with the one
 * last shown and rebuilds the rows when they differ; the list hands them to its model, and the
 * delegate paints each from there. Rows carry ids, not records, so a click, long press or menu
 * entry looks the record up in the viewer when it runs. Painting and hit testing share the same
 * row geometry, so a region's place is changed for both at once.
 */
#include "planviewer/tools/plan_tool_chest_sidebar.h"

#include "core/plan/plan_labels.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "planviewer/controls/plan_panel_title_bar.h"
#include "planviewer/controls/plan_tool_settings_bar.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

namespace {

// The highlight of the active preset or tool.
const QColor activeBar(0xFF0D47A1);
// Not painted as it stands: an active row blends 14 % of it into the theme's surface colour.
const QColor activeTint(0xFF1E88E5);

// The swatch starts at 12 and is 24 wide, so it ends at 36 and leaves a gap of 8 before the text.
constexpr int chestTextLeft = 44;

// The delegate's size hint takes a row's height from here. The return after the switch only serves
// a value outside the enum.
int heightOf(PlanToolChestRow::Kind kind)
{
    switch (kind) {
    case PlanToolChestRow::Kind::header:
        return PlanToolChestView::headerHeight;
    case PlanToolChestRow::Kind::preset:
        return PlanToolChestView::presetHeight;
    case PlanToolChestRow::Kind::tool:
        return PlanToolChestView::toolHeight;
    }
    return PlanToolChestView::headerHeight;
}

// The menu button's place in a row, for painting, hit testing and the menu's position alike. A row
// 300 wide and 46 high at the origin has right() 299, so the button starts at x = 299 - 5 - 24 =
// 270 and y = (46 - 24) / 2 = 11.
QRect menuRectOf(const QRect& row)
{
    const int size = PlanToolChestView::menuButtonSize;
    return QRect(row.right() - 5 - size, row.top() + (row.height() - size) / 2, size, size);
}

// Blends each channel linearly, with share as the weight of the upper colour: 0 gives under, 1
// gives over. The alpha of both is ignored and the result is opaque.
QColor mixed(const QColor& over, const QColor& under, double share)
{
    return QColor::fromRgbF(float(over.redF() * share + under.redF() * (1 - share)),
                            float(over.greenF() * share + under.greenF() * (1 - share)),
                            float(over.blueF() * share + under.blueF() * (1 - share)));
}

// A tool's symbol by its measuring tool.
QString chestToolIcon(PlanTool tool)
{
    switch (tool) {
    case PlanTool::area:
        return QStringLiteral("square");
    case PlanTool::length:
        return QStringLiteral("straighten");
    case PlanTool::perimeter:
        return QStringLiteral("polyline");
    case PlanTool::count:
        return QStringLiteral("location_on");
    case PlanTool::polyline:
        return QStringLiteral("timeline");
    default:
        return QStringLiteral("construction");
    }
}

// The row of a preset. Its id gets the "pv.preset." prefix so that it cannot collide with a tool's
// key, while itemId keeps the bare id for the lookup in the viewer.
PlanToolChestRow presetRow(const MarkupPreset& preset, bool active)
{
    // The separator belongs to the text, so a preset without text shows its kind alone.
    const QString text = preset.text.isEmpty() ? QString() : QStringLiteral(" · ") + preset.text;
    return {.id = QStringLiteral("pv.preset.") + preset.id,
            .kind = PlanToolChestRow::Kind::preset,
            .itemId = preset.id,
            .title = preset.name,
            .subtitle = PlanLabels::markupKind(preset.kind) + text,
            .icon = PlanToolSettingsBar::markupKindIcon(preset.kind),
            .color = preset.colorValue,
            .active = active};
}

// The row of a quantity tool. The subtitle is joined from the LV mark, the unit and the measure: a
// generated tool with unit "m" reads "LV · m · " and then its tool label.
PlanToolChestRow toolRow(const QuantityTool& tool, bool active)
{
    // An area tool names its fill pattern here, the others their measuring tool.
    const QString measure =
        tool.tool == PlanTool::area ? PlanLabels::fillPattern(tool.fillPattern) : PlanLabels::tool(tool.tool);
    return {.id = QStringLiteral("pv.tool.") + tool.id,
            .kind = PlanToolChestRow::Kind::tool,
            .itemId = tool.id,
            .title = tool.name,
            .subtitle = (tool.generatedFromLv ? QStringLiteral("LV · ") : QString()) + tool.unit +
                        QStringLiteral(" · ") + measure,
            .icon = chestToolIcon(tool.tool),
            .color = tool.colorValue,
            .active = active,
            .generated = tool.generatedFromLv};
}

// Kind stays at its default, header, and itemId stays empty. The key is made from the title as
// given; only the shown title is in capitals.
PlanToolChestRow headerRow(const QString& prefix, const QString& title)
{
    return {.id = prefix + title, .title = title.toUpper()};
}

// The viewer's presets and tools, as the rows name them.
const QList<MarkupPreset>& recordsOf(const PlanViewerModel& model, const MarkupPreset*)
{
    return model.state.markupPresets;
}

// The unnamed pointer only selects the overload by record type; it is never read, so callers pass
// null.
const std::vector<QuantityTool>& recordsOf(const PlanViewerModel& model, const QuantityTool*)
{
    return model.document.data().quantityTools;
}

// Runs the operation on a copy of the viewer's record with the id as it stands now (the list may
// have changed since the row was made); false when there is none.
template <class T> bool runOn(const PlanViewerModel& model, const QString& id, const std::function<void(const T&)>& op)
{
    // The typed null pointer picks the preset list or the tool list for T at compile time.
    for (const T& record : recordsOf(model, static_cast<const T*>(nullptr))) {
        if (record.id == id) {
            // The operation gets a copy because it may change the list itself, as deleting a
            // preset does; a reference into the list could then dangle while the operation still
            // uses it.
            const T chosen = record;
            if (op)
                op(chosen);
            // True means the record was found, even when no operation is wired.
            return true;
        }
    }
    return false;
}

// A menu entry that runs the operation on the record, once the entry is chosen and while the
// viewer is open.
template <class T>
std::function<void()> entryFor(const PlanViewerModel& model, const QString& id, std::function<void(const T&)> op)
{
    // The menu outlives the call that fills it, so everything is captured by value. The QPointer
    // turns null when the events object is destroyed, and it is checked before the model is
    // touched.
    return [alive = QPointer<PlanViewerEvents>(&model.events), model, id, op] {
        if (alive)
            runOn<T>(model, id, op);
    };
}

// Paints one row from back to front: background, divider, swatch with icon, menu button, then the
// two text lines. The painter is shared by all rows, so each way out has to restore it.
void paintChestRow(QPainter& p, const QRect& rect, const PlanToolChestRow& row, qreal ratio)
{
    const ZarnThemeTokens& t = zarn();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A header is a band with its title, cut off with an ellipsis to keep 8 pixels free on both
    // sides; it has no swatch and no menu button.
    if (row.kind == PlanToolChestRow::Kind::header) {
        p.fillRect(rect, t.surfaceAlt.toQColor());
        p.setFont(zarnFont(9, 800));
        p.setPen(t.textMuted.toQColor());
        p.drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(row.title, Qt::ElideRight, rect.width() - 16));
        p.restore();
        return;
    }
    // Filled first, so that the divider and the swatch stay visible on top of the tint.
    if (row.active) {
        p.fillRect(rect, mixed(activeTint, t.surface.toQColor(), 0.14));
        p.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), activeBar);
    }
    // bottom() is the last pixel line inside the rectangle, so the divider does not run into the
    // next row.
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), t.border.toQColor());

    // The 64-bit colour value is narrowed to its lower 32 bits, read as ARGB.
    const QColor color = QColor::fromRgba(QRgb(row.color));
    const int size = PlanToolChestView::swatchSize;
    // Dividing by 2.0 keeps half pixels; a tool row gives (46 - 24) / 2 = 11 above the swatch, a
    // preset row 10.
    const QRectF swatch(rect.left() + 12, rect.top() + (rect.height() - size) / 2.0, size, size);
    QColor tint = color;
    tint.setAlphaF(0.14f);
    p.setBrush(tint);
    p.setPen(QPen(color, 1));
    // The inset of half a pixel puts the middle of the 1 pixel pen on pixel centres; without it
    // antialiasing would smear the straight edges over two pixels.
    p.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // A 16 pixel icon in a 24 pixel swatch leaves a margin of 4 on each side. The device pixel
    // ratio goes along for the icon's resolution.
    p.drawPixmap(QPointF(swatch.left() + 4, swatch.top() + 4), ZarnIcons::pixmap(row.icon, 16, color, ratio));

    const QRect menu = menuRectOf(rect);
    p.drawPixmap(QPointF(menu.left() + 4, menu.top() + 4),
                 ZarnIcons::pixmap(QStringLiteral("more_vert"), 16, t.textMuted.toQColor(), ratio));

    const int left = rect.left() + chestTextLeft;
    // The text ends 4 pixels before the menu button: in a row 300 wide, 270 - 4 - 44 = 222 remain.
    // In a very narrow list the width stops at 0 instead of turning negative.
    const int width = std::max(0, menu.left() - 4 - left);
    const QFont name = zarnFont(12, row.kind == PlanToolChestRow::Kind::tool ? 700 : 600);
    const QFont small = zarnFont(10.5);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics smallMetrics(small);
    // Name, a gap of 2 and subtitle are centred as one block, so the lines stay together whatever
    // the font heights and the row height are.
    const int block = nameMetrics.height() + 2 + smallMetrics.height();
    const int top = rect.top() + (rect.height() - block) / 2;
    p.setFont(name);
    p.setPen(t.text.toQColor());
    p.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(row.title, Qt::ElideRight, width));
    p.setFont(small);
    p.setPen(t.textMuted.toQColor());
    p.drawText(QRect(left, top + nameMetrics.height() + 2, width, smallMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(row.subtitle, Qt::ElideRight, width));
    p.restore();
}

} // namespace

// ---- Delegate ----

class PlanToolChestDelegate : public QStyledItemDelegate {
public:
    // The view is both the parent and the source of the rows, whose model the delegate reads
    // directly instead of going through item roles.
    explicit PlanToolChestDelegate(PlanToolChestView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintChestRow(*p, option.rect, m_view->chestModel()->at(index.row()), m_view->devicePixelRatioF());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The width follows the viewport, so rows fill the list and never ask for more than its
        // visible width.
        return {m_view->viewport()->width(), heightOf(m_view->chestModel()->at(index.row()).kind)};
    }

    // Shows a tooltip over a menu button only. Elsewhere it hides the current one and still
    // returns true, which keeps the base delegate's tooltip out.
    bool helpEvent(QHelpEvent* event, QAbstractItemView*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const std::optional<PlanToolChestView::Hit> hit = m_view->hitAt(event->pos());
        if (!hit || !hit->menu) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // hitAt gives no hit on a header, so a row that is no preset is a tool.
        const bool preset = m_view->chestModel()->at(hit->row).kind == PlanToolChestRow::Kind::preset;
        // The button's rectangle goes along so that the tooltip disappears once the pointer leaves
        // the button.
        QToolTip::showText(event->globalPos(),
                           preset ? QStringLiteral("Vorlage bearbeiten") : QStringLiteral("Werkzeug"),
                           m_view->viewport(), hit->rect);
        return true;
    }

private:
    PlanToolChestView* m_view;
};

// ---- Model ----

PlanToolChestModel::PlanToolChestModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Werkzeug"), {.flex = 1},
                                    [](const PlanToolChestRow& row) { return row.title; })},
                    parent)
{
}

// ---- View ----

PlanToolChestView::PlanToolChestView(PlanToolChestController& chest, const PlanViewerModel& model,
                                     PlanToolChestLinks links, QWidget* parent)
    : QListView(parent), m_chest(chest), m_viewer(model), m_links(std::move(links)),
      m_model(new PlanToolChestModel(this)), m_delegate(new PlanToolChestDelegate(this))
{
    setObjectName(QStringLiteral("pv.toolChest.list"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    ZarnPaintedList::setUp(this);
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    // Fires when a press on a tool row has lasted long enough. The key is resolved again at that
    // moment, since the rows may have changed meanwhile. Only a long press that took effect
    // consumes the press; otherwise the release still counts as a click.
    connect(m_holdTimer, &QTimer::timeout, this, [this] {
        if (!m_pressedKey.isEmpty() && longPress(m_pressedKey))
            m_pressConsumed = true;
    });
    // The colours are read from the theme while painting, so a repaint is enough and the rows stay
    // as they are.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), [this] { viewport()->update(); });
}

PlanToolChestView::~PlanToolChestView() = default;

void PlanToolChestView::setRows(std::vector<PlanToolChestRow> rows)
{
    // The comparison covers every field of every row, so a changed colour or active mark gets
    // through as well as a new order.
    if (rows == m_model->rows())
        return;
    m_model->setRows(std::move(rows));
}

// Builds the name that hitOf takes apart again; the ".menu" ending has to stay the same in both,
// and in press.
QString PlanToolChestView::keyOf(const PlanToolChestRow& row, bool menu)
{
    return menu ? row.id + QStringLiteral(".menu") : row.id;
}

// Resolves a key to its region: "pv.tool.7.menu" loses its last 5 characters, the row "pv.tool.7"
// is looked up, and the button's rectangle is returned. Headers have keys but no region.
std::optional<PlanToolChestView::Hit> PlanToolChestView::hitOf(const QString& key) const
{
    const bool menu = key.endsWith(QLatin1String(".menu"));
    const int row = m_model->indexOf(menu ? key.chopped(5) : key);
    if (row < 0 || m_model->at(row).kind == PlanToolChestRow::Kind::header)
        return std::nullopt;
    const QRect item = visualRect(m_model->index(row, 0));
    if (!item.isValid())
        return std::nullopt;
    return Hit{row, menu, menu ? menuRectOf(item) : item};
}

// Resolves a point to a region. The menu button lies inside the row, so it is tested first;
// otherwise the row would take its clicks.
std::optional<PlanToolChestView::Hit> PlanToolChestView::hitAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || m_model->at(index.row()).kind == PlanToolChestRow::Kind::header)
        return std::nullopt;
    const QRect item = visualRect(index);
    const QRect menu = menuRectOf(item);
    if (menu.contains(viewportPos))
        return Hit{index.row(), true, menu};
    return Hit{index.row(), false, item};
}

std::optional<QRect> PlanToolChestView::hitRect(const QString& key) const
{
    const std::optional<Hit> hit = hitOf(key);
    return hit ? std::optional(hit->rect) : std::nullopt;
}

bool PlanToolChestView::press(const QString& key)
{
    const bool menu = key.endsWith(QLatin1String(".menu"));
    const int row = m_model->indexOf(menu ? key.chopped(5) : key);
    if (row < 0)
        return false;
    // Scrolling moves the row, so the region is worked out only afterwards; a menu would otherwise
    // open at the old place. A header's key gets as far as the scrolling, then has no hit and
    // returns false.
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    const std::optional<Hit> hit = hitOf(key);
    if (!hit)
        return false;
    activate(*hit);
    return true;
}

// Opens the editor for a tool's row key; a menu key, a preset or a header is refused. It is also
// false when the viewer no longer holds the tool.
bool PlanToolChestView::longPress(const QString& key)
{
    const std::optional<Hit> hit = hitOf(key);
    if (!hit || hit->menu || m_model->at(hit->row).kind != PlanToolChestRow::Kind::tool)
        return false;
    return runOn<QuantityTool>(m_viewer, m_model->at(hit->row).itemId, m_links.editQuantityTool);
}

QMenu* PlanToolChestView::openMenu() const
{
    // A closed menu is deleted a little later than it is hidden, so the pointer alone would still
    // report it for a moment.
    return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr;
}

void PlanToolChestView::activate(const Hit& hit)
{
    // A copy, because the operation may lead to new rows in the model while this one is still in
    // use.
    const PlanToolChestRow row = m_model->at(hit.row);
    if (hit.menu) {
        openRowMenu(row, hit.rect);
        return;
    }
    if (row.kind == PlanToolChestRow::Kind::preset)
        runOn<MarkupPreset>(m_viewer, row.itemId, m_links.activateMarkupPreset);
    else if (row.kind == PlanToolChestRow::Kind::tool)
        runOn<QuantityTool>(m_viewer, row.itemId, m_links.activateQuantityTool);
}

// Builds the menu of a preset or tool row. Each entry keeps only the item's id and looks the
// record up when chosen, so it works on the current values and does nothing if the item is gone by
// then.
void PlanToolChestView::openRowMenu(const PlanToolChestRow& row, const QRect& at)
{
    auto* menu = new QMenu(this);
    // The menu is made anew each time; without this, closed menus would pile up as children of the
    // view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(keyOf(row, true));
    const QString id = row.itemId;
    // Both helpers hold id by reference, which is enough because they are called only within this
    // method; entryFor copies it into the entry.
    const auto withPreset = [this, &id](void (PlanToolChestController::*op)(const MarkupPreset&)) {
        return entryFor<MarkupPreset>(m_viewer, id, [chest = &m_chest, op](const MarkupPreset& p) { (chest->*op)(p); });
    };
    const auto withTool = [this, &id](const std::function<void(const QuantityTool&)>& op) {
        return entryFor<QuantityTool>(m_viewer, id, op);
    };
    if (row.kind == PlanToolChestRow::Kind::preset) {
        connect(menu->addAction(QStringLiteral("Umbenennen")), &QAction::triggered, this,
                withPreset(&PlanToolChestController::renameMarkupPreset));
        connect(menu->addAction(QStringLiteral("Löschen")), &QAction::triggered, this,
                withPreset(&PlanToolChestController::deleteMarkupPreset));
    } else {
        connect(
            menu->addAction(row.generated ? QStringLiteral("LV-Position bearbeiten") : QStringLiteral("Bearbeiten")),
            &QAction::triggered, this, withTool(m_links.editQuantityTool));
        connect(menu->addAction(QStringLiteral("Als eigenes Werkzeug duplizieren")), &QAction::triggered, this,
                withTool(m_links.duplicateQuantityTool));
        if (!row.generated)
            connect(menu->addAction(QStringLiteral("Löschen")), &QAction::triggered, this,
                    withTool(m_links.deleteQuantityTool));
    }
    m_menu = menu;
    // Lines up the menu's right edge with the button's, just below it. The menu has not been shown
    // yet, so its width comes from the size hint.
    const QPoint below = viewport()->mapToGlobal(at.bottomRight());
    // popup returns at once instead of waiting for a choice, so the viewer can change or close
    // while the menu is open.
    menu->popup(QPoint(below.x() - menu->sizeHint().width(), below.y()));
}

// Remembers the pressed region by its key and leaves the action to the release. The base class is
// not called, so the list's own selection and dragging do not start. A press of another button
// drops a click in progress.
void PlanToolChestView::mousePressEvent(QMouseEvent* event)
{
    m_pressedKey.clear();
    m_pressConsumed = false;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (const std::optional<Hit> hit = hitAt(event->position().toPoint())) {
        m_pressedKey = keyOf(m_model->at(hit->row), hit->menu);
        // Only tool rows have a long press; on a preset or a menu button the timer does not start,
        // however long the button is held.
        if (!hit->menu && m_model->at(hit->row).kind == PlanToolChestRow::Kind::tool)
            m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    }
    event->accept();
}

// Completes a click when the release falls on the region that was pressed. Keys are compared, not
// row numbers: a press on "pv.tool.7" released on "pv.tool.7.menu" does nothing, nor does one
// whose row was replaced by another meanwhile.
void PlanToolChestView::mouseReleaseEvent(QMouseEvent* event)
{
    m_holdTimer->stop();
    // The press is taken over and cleared before activate runs, so no path leaves it behind for a
    // later release.
    const QString pressed = m_pressedKey;
    const bool consumed = m_pressConsumed;
    m_pressedKey.clear();
    m_pressConsumed = false;
    if (event->button() != Qt::LeftButton || pressed.isEmpty() || consumed)
        return;
    const std::optional<Hit> hit = hitAt(event->position().toPoint());
    if (hit && keyOf(m_model->at(hit->row), hit->menu) == pressed)
        activate(*hit);
}

// Qt sends this event in place of the second press. Without passing it on, the release that
// follows would find no pressed key and the second click would be lost.
void PlanToolChestView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is a click of its own.
    mousePressEvent(event);
}

bool PlanToolChestView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // Headers and empty space give no hit and keep the arrow.
        const bool over = hitAt(move->position().toPoint()).has_value();
        viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QListView::viewportEvent(event);
}

// ---- Sidebar ----

PlanToolChestSidebar::PlanToolChestSidebar(PlanToolChestController& chest, const PlanViewerModel& model,
                                           PlanToolChestLinks links, QWidget* parent)
    : QWidget(parent), m_chest(chest), m_viewer(model), m_activeMarkupPreset(links.activeMarkupPreset)
{
    setObjectName(QStringLiteral("pv.toolChest"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton* create = PlanPanelTitle::actionButton(QStringLiteral("pv.toolChest.create"), QStringLiteral("add"),
                                                       QStringLiteral("Werkzeug erstellen"), this);
    // The function is copied out here because links is moved into the list further down; the
    // active preset's function is copied in the initialiser list for the same reason.
    connect(create, &QToolButton::clicked, this, [make = links.createQuantityTool] {
        if (make)
            make();
    });
    column->addWidget(new PlanPanelTitle(QStringLiteral("WERKZEUGKASTEN"), create, this));

    auto* searchBox = new QWidget(this);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    m_search = PlanPanelTitle::searchField(QStringLiteral("pv.toolChest.search"), QStringLiteral("Werkzeug suchen..."),
                                           31, searchBox);
    // Set before the signal is connected, so the initial text is not reported back to the
    // controller as a new search.
    m_search->setText(model.state.toolSearchText);
    searchRow->addWidget(m_search);
    column->addWidget(searchBox);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_chest.setToolSearchText(text); });

    // The last use of links, which is empty of its functions from here on.
    m_list = new PlanToolChestView(chest, model, std::move(links), this);
    column->addWidget(m_list, 1);

    // A change that consists of drawing alone leaves nothing after the mask and is skipped;
    // drawing together with another change still gets through.
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    // Needs the search field and the list to exist. Nothing has been shown yet, so this first call
    // fills the rows.
    follow();
}

// Builds the rows in the order the controller gives its entries. An entry's index points into the
// viewer's current lists, so the entries are fetched and used in one go and not kept.
std::vector<PlanToolChestRow> PlanToolChestSidebar::rows() const
{
    const PlanViewerPageState& state = m_viewer.state;
    const PlanSelection& sel = m_viewer.selection;
    const std::optional<MarkupPreset> activePreset = (m_activeMarkupPreset ? m_activeMarkupPreset() : std::nullopt);
    const std::optional<QString> activeTool =
        sel.activeQuantityTool ? std::optional(sel.activeQuantityTool->id) : std::nullopt;
    std::vector<PlanToolChestRow> rows;
    using Entry = PlanToolChestController::Entry;
    for (const Entry& entry : m_chest.toolChestEntries()) {
        switch (entry.kind) {
        case Entry::Kind::presetHeader:
            rows.push_back(headerRow(QStringLiteral("pv.presetGroup."), entry.title));
            break;
        case Entry::Kind::toolHeader:
            rows.push_back(headerRow(QStringLiteral("pv.toolGroup."), entry.title));
            break;
        case Entry::Kind::preset: {
            const MarkupPreset& preset = state.markupPresets.at(entry.index);
            rows.push_back(presetRow(preset, activePreset && activePreset->id == preset.id));
            break;
        }
        case Entry::Kind::tool: {
            const QuantityTool& tool = m_viewer.document.data().quantityTools.at(size_t(entry.index));
            // Without an active tool the optional is empty and equals no id, so no row is marked.
            rows.push_back(toolRow(tool, activeTool == tool.id));
            break;
        }
        }
    }
    return rows;
}

// The snapshot that decides whether the rows are rebuilt. Whatever rows() or its helpers come to
// read has to be added here too, or a change to it would not show up in the list.
PlanToolChestSidebar::Inputs PlanToolChestSidebar::inputs() const
{
    const PlanViewerPageState& state = m_viewer.state;
    const PlanSelection& sel = m_viewer.selection;
    const std::optional<MarkupPreset> activePreset = (m_activeMarkupPreset ? m_activeMarkupPreset() : std::nullopt);
    return {state.markupPresets, m_viewer.document.data().quantityTools, state.toolSearchText,
            activePreset ? std::optional(activePreset->id) : std::nullopt,
            sel.activeQuantityTool ? std::optional(sel.activeQuantityTool->id) : std::nullopt};
}

void PlanToolChestSidebar::follow()
{
    // The field is written only when the text differs. While the user types, the two normally
    // agree, and setting the text again would move the cursor to the end.
    if (m_search->text() != m_viewer.state.toolSearchText)
        m_search->setText(m_viewer.state.toolSearchText);
    Inputs now = inputs();
    // Before the first fill m_shown is empty, which equals no snapshot, so even an empty tool
    // chest passes once.
    if (m_shown == now)
        return;
    m_shown = std::move(now);
    // Reads the viewer's state afresh, since the snapshot was just moved into m_shown.
    m_list->setRows(rows());
}
