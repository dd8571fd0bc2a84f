/*
 * Shows the rows of an LvEditorState as a table and passes keys, clicks, inline edits and library
 * drops back to it. The grid keeps no LV data of its own: an input calls a method of the state,
 * and rebuild then brings the model, the selection, the inline editor and the scroll position up
 * to date according to the change flags. The model turns visible rows into ready display texts and
 * reuses those whose source has not changed. Painting, tooltips and hit testing share the same row
 * geometry and style, so a click finds the part that was drawn there.
 */
#include "costs/lv_editor/lv_grid.h"

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_position_kind.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "costs/lv_library_drag.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Level 0 gives T, level 1 gives UT, and deeper levels carry their number, so level 2 gives UT2.
QString badge(int level)
{
    return level == 0 ? QStringLiteral("T") : level == 1 ? QStringLiteral("UT") : QStringLiteral("UT%1").arg(level);
}

// Builds the display texts of one row; `index` counts in the state's rows, not in the visible
// ones. A heading returns early with its subtotal and leaves the position fields at their
// defaults.
LvGridRow gridRow(const LvEditorState& state, int index)
{
    const ZarnRow& row = state.rows()[index];
    LvGridRow out;
    out.id = row.text(QStringLiteral("id"));
    out.heading = LvStructure::isHeading(row);
    out.level = std::max(0, state.level(index));
    out.oz = row.text(QStringLiteral("position_no"));
    out.shortText = row.text(QStringLiteral("short_text"));
    if (out.heading) {
        out.collapsed = state.collapsed().contains(out.id);
        out.badge = badge(out.level);
        out.total = state.money(state.subtotals().value(out.id));
        return out;
    }
    const LvPositionKind kind = LvPositionKind::of(row.value(QStringLiteral("position_kind")));
    out.normalKind = kind.value() == LvPositionKind::normal;
    out.badge = out.normalKind ? QStringLiteral("N") : kind.letter();
    out.kindTip = kind.label(LvNorm::of(state.profileCode()).family());
    out.takeoffLines = state.quantityLineCounts().value(out.id);
    out.longText = !row.text(QStringLiteral("long_text")).trimmed().isEmpty();
    // A missing quantity or price stays blank, so it can be told apart from a stored zero.
    const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
    out.quantity = quantity ? LvEditorRules::qtyText(*quantity) : QString();
    out.unit = row.text(QStringLiteral("unit"));
    const std::optional<double> price = row.optReal(QStringLiteral("calculation_unit_price"));
    out.price = price ? ZarnFormat::money(*price) : QString();
    out.total = state.money(row.optReal(QStringLiteral("calculation_total")));
    // The total of a kind that does not count is put in brackets, which shows that it is no part
    // of the sums.
    out.counts = kind.counts();
    if (!out.counts)
        out.total = QStringLiteral("(") + out.total + QStringLiteral(")");
    return out;
}

// The same two names as in LvEditorState::InlineEdit; a double click on another cell of a position
// goes to the short text instead.
bool isInlineColumn(const QString& column)
{
    return column == QLatin1String("quantity") || column == QLatin1String("calculation_unit_price");
}

} // namespace

// The number columns show the text made in gridRow; their numeric getter is a constant 0.0 and
// carries no value of the row.
LvGridModel::LvGridModel(QObject* parent)
    : ZarnListModel(
          {
              Column::ofText(QStringLiteral("OZ"), {.width = 130}, [](const LvGridRow& r) { return r.oz; }),
              Column::ofText(QStringLiteral("Art"), {.width = 34}, [](const LvGridRow& r) { return r.badge; }),
              Column::ofText(QStringLiteral("Kurztext"), {.flex = 1}, [](const LvGridRow& r) { return r.shortText; }),
              Column::ofNumber(
                  QStringLiteral("Menge"), {.width = 90}, [](const LvGridRow&) { return 0.0; },
                  [](const LvGridRow& r) { return r.quantity; }),
              Column::ofText(QStringLiteral("EH"), {.width = 48}, [](const LvGridRow& r) { return r.unit; }),
              Column::ofNumber(
                  QStringLiteral("EP"), {.width = 105}, [](const LvGridRow&) { return 0.0; },
                  [](const LvGridRow& r) { return r.price; }),
              Column::ofNumber(
                  QStringLiteral("GP"), {.width = 125}, [](const LvGridRow&) { return 0.0; },
                  [](const LvGridRow& r) { return r.total; }),
          },
          parent)
{
}

// Brings the model to the state's visible rows with as little work as possible: first in place,
// else as a new list that takes over rows already made. m_made runs parallel to the shown rows and
// records what each was made from (source, level, take-off line count).
void LvGridModel::show(const LvEditorState& state)
{
    // Kind tips depend on the profile and money texts on the currency, while the source rows stay
    // the same when these change. A new combination therefore throws away the records, so that no
    // old text is reused.
    const QString madeFor = state.profileCode() + QLatin1Char('|') + ZarnFormat::currency();
    if (madeFor != m_madeFor) {
        m_made.clear();
        m_madeFor = madeFor;
    }
    const QList<int> visible = state.visible();
    if (updateInPlace(state, visible))
        return;
    // The rows made before by id, looked up where the place changed.
    QHash<QString, int> byId;
    // Finds the earlier place of a row, or −1. The same place is tried first; the index by id is
    // built only at the first miss, so a list whose rows kept their places never pays for it. It
    // reads the old rows through at(), so it may only run before setRows.
    const auto madeBefore = [&](int k, const ZarnRow& source, const QString& id) -> int {
        if (k < int(m_made.size()) && m_made[size_t(k)].source.isSharedWith(source))
            return k;
        if (byId.isEmpty()) {
            byId.reserve(qsizetype(m_made.size()));
            for (int i = 0; i < int(m_made.size()); ++i)
                byId.insert(at(i).id, i);
        }
        return byId.value(id, -1);
    };
    std::vector<Made> made;
    made.reserve(size_t(visible.size()));
    std::vector<LvGridRow> rows;
    rows.reserve(size_t(visible.size()));
    for (int k = 0; k < int(visible.size()); ++k) {
        const int index = visible[k];
        const ZarnRow& source = state.rows()[index];
        const int level = std::max(0, state.level(index));
        const QString id = source.text(QStringLiteral("id"));
        const int lines = state.quantityLineCounts().value(id);
        // Recorded for headings too, although they are not reused, because the places in m_made
        // must match those in the row list.
        made.push_back({source, level, lines});
        // A heading's total is the sum below it: made every time.
        if (!LvStructure::isHeading(source)) {
            const int before = madeBefore(k, source, id);
            if (before >= 0) {
                // A match by id says only that the row existed before; its data, level or line
                // count may have changed, so all three are compared before the old texts are
                // taken. A position moved from place 3 to 7 with the three unchanged is copied
                // from place 3.
                const Made& was = m_made[size_t(before)];
                if (was.source.isSharedWith(source) && was.level == level && was.lines == lines) {
                    rows.push_back(at(before));
                    continue;
                }
            }
        }
        rows.push_back(gridRow(state, index));
    }
    m_made = std::move(made);
    setRows(std::move(rows));
    // A row listed twice is shown once: the made rows no longer follow the shown ones.
    if (rowCount() != int(m_made.size()))
        m_made.clear();
}

// Handles the case where the same rows stand in the same order, so only changed ones are replaced
// and the list need not be set anew. False means that nothing was touched and the caller must
// build the whole list.
bool LvGridModel::updateInPlace(const LvEditorState& state, const QList<int>& visible)
{
    if (visible.size() != qsizetype(m_made.size()) || visible.size() != rowCount())
        return false;
    const QHash<QString, int>& lineCounts = state.quantityLineCounts();
    std::vector<std::pair<int, LvGridRow>> changes;
    for (int k = 0; k < int(visible.size()); ++k) {
        const int index = visible[k];
        const ZarnRow& source = state.rows()[index];
        const Made& was = m_made[size_t(k)];
        const int level = std::max(0, state.level(index));
        const LvGridRow& shown = at(k);
        // Headings never take this shortcut: a changed price below one alters its subtotal while
        // its own source row stays the same.
        if (!shown.heading && was.source.isSharedWith(source) && was.level == level &&
            was.lines == lineCounts.value(shown.id))
            continue;
        LvGridRow row = gridRow(state, index);
        // Another id at this place means the order or the set of rows has changed, which an update
        // in place cannot express.
        if (row.id != shown.id)
            return false;
        changes.emplace_back(k, std::move(row));
    }
    // Applied only after the whole list was checked; a mismatch found halfway would otherwise
    // leave the model partly updated.
    for (auto& [k, row] : changes) {
        Made& made = m_made[size_t(k)];
        made.source = state.rows()[visible[k]];
        made.level = row.level;
        made.lines = lineCounts.value(row.id);
        changeRow(row);
    }
    return true;
}

// The base class gets no model because m_model does not exist until the base is built; setModel
// follows in the body. The selection model is connected after that, since setModel installs a new
// one. The skeleton and the empty notice are children of the viewport and lie over the rows.
LvGrid::LvGrid(LvEditorState& state, QWidget* parent)
    : ZarnTableView(nullptr, parent), m_state(state), m_model(new LvGridModel(this))
{
    setObjectName(QStringLiteral("lv.grid"));
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->setDefaultSectionSize(LvEditorRules::rowHeight);
    // The columns fill the width; the editor scrolls the whole grid sideways below 760 px.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}, viewport());
    m_empty = new QWidget(viewport());
    m_empty->setObjectName(QStringLiteral("lv.grid.empty"));
    auto* column = new QVBoxLayout(m_empty);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(6);
    const ZarnThemeTokens& t = zarn();
    auto* icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("account_tree"), 40, t.textMuted.toQColor(), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Das LV ist leer."));
    title->setFont(zarnFont(15, 700));
    auto* lines = new QLabel(QStringLiteral("Struktur aus Excel/Word einfügen, aus einem anderen LV übernehmen\noder "
                                            "mit „Gliederung“ und „Position“ selbst aufbauen."));
    lines->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    auto* start = new QPushButton(QStringLiteral("Struktur einfügen"));
    start->setObjectName(QStringLiteral("lv.grid.import"));
    start->setCursor(Qt::PointingHandCursor);
    connect(start, &QPushButton::clicked, this, [this] { m_state.openStructureImport(); });
    for (QLabel* label : {title, lines})
        label->setAlignment(Qt::AlignCenter);
    for (QWidget* widget : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(lines)})
        column->addWidget(widget);
    column->addWidget(start, 0, Qt::AlignHCenter);
    placeStates();
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The fonts are kept in a member and handed to the painter by style(), so they must be fetched
    // again when the theme changes.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this,
            [this] { m_fonts = ZarnTableFonts::current(); });
    // Carries selection changes made by the table itself, such as arrow keys, to the state.
    // m_syncing keeps out those that rebuild causes, which would otherwise be written back as if
    // the user had chosen a row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_syncing && current.isValid())
            m_state.select(m_model->at(current.row()).id, false);
    });
}

void LvGrid::resizeEvent(QResizeEvent* event)
{
    ZarnTableView::resizeEvent(event);
    placeStates();
}

// Shows at most one of the two overlays: the skeleton while loading, the empty notice once loading
// has ended without rows. Both are sized to the viewport, so this runs again after each resize.
void LvGrid::placeStates()
{
    m_skeleton->setGeometry(viewport()->rect());
    m_skeleton->setVisible(m_state.loading());
    m_empty->setGeometry(viewport()->rect());
    m_empty->setVisible(!m_state.loading() && m_state.rows().isEmpty());
}

// Applies a set of change flags in a fixed order: rows first, then the selection, then the inline
// editor and the scrolling, which look rows up in the model and need it current. Flags combine, so
// 65 is rowsChanged (1) with scrollToSelected (64): the list is renewed and then scrolled.
void LvGrid::rebuild(int flags)
{
    if (flags & LvEditorState::rowsChanged)
        placeStates();
    if (flags & (LvEditorState::rowsChanged | LvEditorState::collapseChanged)) {
        m_syncing = true;
        m_model->show(m_state);
        m_syncing = false;
    }
    if (flags & (LvEditorState::rowsChanged | LvEditorState::collapseChanged | LvEditorState::selectionChanged)) {
        m_syncing = true;
        // The selected row can be missing from the model, for instance inside a collapsed heading.
        // The table's selection is then cleared, while the state keeps its own.
        const int row = m_state.selectedId() ? m_model->indexOf(*m_state.selectedId()) : -1;
        if (row >= 0)
            selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selectionModel()->clear();
        m_syncing = false;
    }
    if (flags & LvEditorState::inlineChanged)
        placeInline();
    if (flags & LvEditorState::scrollToSelected)
        scrollToSelected(false);
    if (flags & LvEditorState::scrollToTop)
        scrollToSelected(true);
    if (flags & LvEditorState::focusGrid)
        setFocus(Qt::OtherFocusReason);
}

// With `top` the row becomes the first one in view as far as the bar allows: row 10 asks for 320,
// but a maximum of 200 stops it there. Without it, LvEditorRules::scrollToRow decides, and no
// value leaves the view as it is.
void LvGrid::scrollToSelected(bool top)
{
    const int row = m_state.selectedId() ? m_model->indexOf(*m_state.selectedId()) : -1;
    QScrollBar* bar = verticalScrollBar();
    if (row < 0 || !isVisible())
        return;
    // Rows are 32 high and scroll by pixel.
    const std::optional<int> to =
        top ? std::optional(std::clamp(row * LvEditorRules::rowHeight, 0, bar->maximum()))
            : LvEditorRules::scrollToRow(row, bar->value(), viewport()->height(), bar->maximum());
    if (to)
        bar->setValue(*to);
}

// Brings the line edit in step with the state's inline edit: removed when there is none, else
// created once, placed on its cell and filled with the opening text. A row or column that is not
// shown leaves things as they are.
void LvGrid::placeInline()
{
    const auto& edit = m_state.inlineEdit();
    if (!edit) {
        if (m_inline) {
            m_inline->hide();
            // This can run from within one of the field's own signals, when a commit ends the
            // edit, so the object is deleted later. The null pointer makes the handlers below do
            // nothing from here on.
            m_inline->deleteLater();
            m_inline = nullptr;
        }
        return;
    }
    const int row = m_model->indexOf(edit->rowId);
    const int column = int(LvRowPainter::columnNames().indexOf(edit->column));
    if (row < 0 || column < 0)
        return;
    if (!m_inline) {
        m_inline = new QLineEdit(viewport());
        m_inline->setAlignment(Qt::AlignRight);
        connect(m_inline, &QLineEdit::returnPressed, this, [this] {
            if (m_inline)
                m_state.commitInline(m_inline->text(), true);
        });
        // QLineEdit emits editingFinished both for Enter and when the focus is lost. The focus
        // test lets only the second case commit, and the null test covers a field already closed
        // by the commit on Enter.
        connect(m_inline, &QLineEdit::editingFinished, this, [this] {
            // A click outside commits and stays; Enter has committed already.
            if (m_inline && m_inline->isVisible() && !m_inline->hasFocus())
                m_state.commitInline(m_inline->text(), false);
        });
        m_inline->installEventFilter(this);
    }
    // Scrolled before the cell is looked up, because hitOf gives its place in viewport
    // coordinates, which scrolling shifts.
    scrollTo(m_model->index(row, column));
    m_inline->setObjectName(QStringLiteral("lv.inline.") + edit->column);
    const std::optional<Hit> cell = hitOf(LvRowPainter::key(QStringLiteral("cell.") + edit->column, edit->rowId));
    // One pixel is left free above and below, so a cell 32 high holds an editor 30 high.
    if (cell)
        m_inline->setGeometry(cell->region.rect.toAlignedRect().adjusted(0, 1, 0, -1));
    m_inline->setText(edit->openedText);
    m_inline->show();
    m_inline->setFocus(Qt::OtherFocusReason);
    m_inline->selectAll();
}

bool LvGrid::event(QEvent* event)
{
    // Tab and Shift+Tab shift headings here instead of moving the focus on.
    if (event->type() == QEvent::KeyPress) {
        // QWidget::event would use these keys for the focus chain before keyPressEvent saw them,
        // so they are handed over directly and reported as handled.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return ZarnTableView::event(event);
}

// Escape in the inline editor drops the edit and goes no further.
bool LvGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_inline && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_state.cancelInline();
        return true;
    }
    return ZarnTableView::eventFilter(watched, event);
}

// The state has the first say; keys it does not consume get the table's own handling, and a row
// change from that comes back through currentRowChanged.
void LvGrid::keyPressEvent(QKeyEvent* event)
{
    if (m_state.onKey(event->key(), event->modifiers()))
        event->accept();
    else
        ZarnTableView::keyPressEvent(event);
}

// Taking the focus first makes an open inline editor lose it and commit its text before the click
// acts. A left click on a row part is handled here alone, and the selection then comes back from
// the state through rebuild; other clicks go to the base class.
void LvGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const std::optional<Hit> hit =
        event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : std::nullopt;
    if (!hit) {
        ZarnTableView::mousePressEvent(event);
        return;
    }
    activate(*hit);
    event->accept();
}

// A heading toggles its collapse, a quantity or price cell opens the inline editor, and other
// places on a position send the focus to the short text. The part "cell.quantity" is cut to the
// column name "quantity" for this.
void LvGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const std::optional<Hit> hit = hitAt(event->position().toPoint());
    if (!hit)
        return;
    const LvGridRow& row = m_model->at(hit->row);
    const QString column =
        hit->region.part.startsWith(QLatin1String("cell.")) ? hit->region.part.mid(int(qstrlen("cell."))) : QString();
    if (row.heading) {
        // The first click on a chevron has toggled already.
        if (hit->region.part != QLatin1String("chevron"))
            m_state.setCollapsed(row.id, !m_state.collapsed().contains(row.id));
    } else if (isInlineColumn(column)) {
        m_state.startInline(row.id, column);
    } else {
        emit m_state.changed(LvEditorState::focusText);
    }
}

// The common action of a mouse click and of press(): the chevron toggles without selecting, other
// parts select the row. No scrolling is asked for, so the view stays still under the pointer.
void LvGrid::activate(const Hit& hit)
{
    const LvGridRow& row = m_model->at(hit.row);
    if (hit.region.part == QLatin1String("chevron")) {
        m_state.setCollapsed(row.id, !m_state.collapsed().contains(row.id));
        return;
    }
    m_state.select(row.id, false);
}

// Column positions are read anew on each call, so painting and hit testing follow a changed width
// at once.
LvRowStyle LvGrid::style() const
{
    LvRowStyle style;
    style.fonts = m_fonts;
    for (int c = 0; c < lvColumnCount; ++c)
        style.columns.spans[size_t(c)] = {double(columnViewportPosition(c)), double(columnWidth(c))};
    return style;
}

// In viewport coordinates and over the full viewport width; a row scrolled out of view has a
// rectangle outside it.
QRectF LvGrid::rowRect(int row) const
{
    return QRectF(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

std::optional<LvGrid::Hit> LvGrid::hitAt(const QPoint& viewportPos) const
{
    const int row = rowAt(viewportPos.y());
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    const QList<LvRowRegion> regions = LvRowPainter::hitRegions(rowRect(row), m_model->at(row), style());
    // The parts lie on the cells and the cells on the row: the last one under the point is the most particular.
    for (auto it = regions.crbegin(); it != regions.crend(); ++it)
        if (it->rect.contains(viewportPos))
            return Hit{row, *it};
    return std::nullopt;
}

// The reverse of hitAt: finds a part by its key instead of by a point. None when the key cannot be
// split, the row is not shown or the row has no such part.
std::optional<LvGrid::Hit> LvGrid::hitOf(const QString& key) const
{
    QString part;
    QString id;
    if (!LvRowPainter::splitKey(key, &part, &id))
        return std::nullopt;
    const int row = m_model->indexOf(id);
    if (row < 0)
        return std::nullopt;
    for (const LvRowRegion& region : LvRowPainter::hitRegions(rowRect(row), m_model->at(row), style()))
        if (region.part == part)
            return Hit{row, region};
    return std::nullopt;
}

// The rectangle is rounded outwards to whole pixels, so one from 10.5 to 20.2 becomes 10 to 21.
std::optional<QRect> LvGrid::hitRect(const QString& key) const
{
    const std::optional<Hit> hit = hitOf(key);
    return hit ? std::optional(hit->region.rect.toAlignedRect()) : std::nullopt;
}

// Does what a left click on the named part would do, after scrolling its row into view. The part
// is looked up again after the scroll, since its rectangle has moved; false means that it was not
// found.
bool LvGrid::press(const QString& key)
{
    std::optional<Hit> hit = hitOf(key);
    if (!hit)
        return false;
    scrollTo(m_model->index(hit->row, 0));
    hit = hitOf(key);
    if (!hit)
        return false;
    setFocus(Qt::MouseFocusReason);
    activate(*hit);
    return true;
}

void LvGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const int count = m_model->rowCount();
    if (count == 0) {
        paintDrop(p);
        return;
    }
    const QRect dirty = event->rect();
    const int first = rowAt(dirty.top());
    if (first < 0)
        return;
    // rowAt gives −1 below the last row. With five rows of 32 ending at 160, a dirty area down to
    // 200 is painted up to row 4.
    const int below = rowAt(dirty.bottom());
    const int last = below < 0 ? count - 1 : below;
    const LvRowStyle look = style();
    for (int r = first; r <= last; ++r) {
        const LvGridRow& row = m_model->at(r);
        LvRowFlags flags;
        flags.selected = selectionModel()->isRowSelected(r, QModelIndex());
        flags.hovered = r == hoveredRow();
        // Stripes follow the place in the shown list, so collapsing a heading can change which
        // positions have one; headings have none.
        flags.striped = !row.heading && r % 2 == 1;
        LvRowPainter::paint(p, rowRect(r), row, look, flags);
    }
    paintDrop(p);
}

// The hit's rectangle goes along with the text, so the tip disappears when the pointer leaves that
// part. The event ends here with or without a tip.
bool LvGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Hit> hit = hitAt(help->pos());
        if (hit && !hit->region.tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), hit->region.tooltip, viewport(), hit->region.rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return ZarnTableView::viewportEvent(event);
}

// ---- library rows dropped on the grid

void LvGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LvLibraryMime::payloadOf(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Sets the drop marker on entry instead of waiting for the first move; the cast holds because
    // QDragEnterEvent derives from QDragMoveEvent.
    dragMoveEvent(static_cast<QDragMoveEvent*>(event));
}

void LvGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LvLibraryMime::payloadOf(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const int row = rowAt(event->position().toPoint().y());
    // m_dropRow has three states: no value without a drag, −1 over the free area and otherwise the
    // row under the pointer. The viewport is repainted only when this changes, not on each move
    // within a row.
    const std::optional<int> next = row >= 0 && row < m_model->rowCount() ? row : -1;
    if (next != m_dropRow) {
        m_dropRow = next;
        viewport()->update();
    }
}

void LvGrid::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    m_dropRow.reset();
    viewport()->update();
}

void LvGrid::dropEvent(QDropEvent* event)
{
    // The shared pointer keeps the payload alive until dropOn has returned. The marker is cleared
    // before the payload is checked, so it also goes when the drop is ignored.
    const std::shared_ptr<LvLibraryDrag> payload = LvLibraryMime::payloadOf(event->mimeData());
    m_dropRow.reset();
    viewport()->update();
    if (!payload) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // On the free area the target is the last row of the whole LV, not of the shown list, so it
    // can lie inside a collapsed heading. Only an empty LV leaves it without a value.
    const int row = rowAt(event->position().toPoint().y());
    std::optional<QString> target;
    if (row >= 0 && row < m_model->rowCount())
        target = m_model->at(row).id;
    else if (!m_state.rows().isEmpty())
        target = m_state.rows().back().text(QStringLiteral("id"));
    m_state.dropOn(target, *payload);
}

// Tints the whole viewport and draws the line where the rows would go: below the row under the
// pointer, or below the last shown row on the free area. An empty list gets the tint alone. The
// line straddles the row's lower edge, so for an edge at 64 it covers 63 to 65.
void LvGrid::paintDrop(QPainter& p) const
{
    if (!m_dropRow)
        return;
    const ZarnThemeTokens& t = zarn();
    p.fillRect(viewport()->rect(), t.accent.withAlpha(0.06).toQColor());
    const int count = m_model->rowCount();
    const int row = *m_dropRow >= 0 ? *m_dropRow : count - 1;
    if (row < 0)
        return;
    const QRectF box = rowRect(row);
    p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 2), t.accent.toQColor());
}
