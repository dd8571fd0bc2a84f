#include "costs/lv_editor/lv_grid.h"

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_position_kind.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_delegate.h"
#include "costs/lv_editor/lv_editor_state.h"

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
#include <tuple>

namespace {

const QString rowPrefix = QStringLiteral("lv.row.");
const QString cellPrefix = QStringLiteral("lv.cell.");
const QString kindPrefix = QStringLiteral("lv.kind.");
const QString chevronPrefix = QStringLiteral("lv.chevron.");
constexpr int quantityColumn = 3;
constexpr int priceColumn = 5;

// A level as leading blanks, 14 px a level in the table's font.
QString indent(int level)
{
    return QString(std::max(0, level) * 3, QLatin1Char(' '));
}

QString badge(int level)
{
    return level == 0 ? QStringLiteral("T") : level == 1 ? QStringLiteral("UT") : QStringLiteral("UT%1").arg(level);
}

LvGridRow gridRow(const LvEditorState& state, int index)
{
    const ZarnRow& row = state.rows()[index];
    const int level = state.level(index);
    LvGridRow out;
    out.id = row.text(QStringLiteral("id"));
    out.heading = LvStructure::isHeading(row);
    out.levelZero = out.heading && level == 0;
    const QString number = row.text(QStringLiteral("position_no"));
    if (out.heading) {
        const bool collapsed = state.collapsed().contains(out.id);
        out.oz = indent(level) + (collapsed ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + number;
        out.shortText = indent(level) + badge(level) + QStringLiteral("  ") + row.text(QStringLiteral("short_text"));
        out.total = state.money(state.subtotals().value(out.id));
        return out;
    }
    const LvPositionKind kind = LvPositionKind::of(row.value(QStringLiteral("position_kind")));
    out.oz = indent(level) + QStringLiteral("  ") + number;
    out.kind = kind.value() == LvPositionKind::normal ? QStringLiteral("N") : kind.letter();
    out.kindTip = kind.label(LvNorm::of(state.profileCode()).family());
    QString text = indent(level + 1) + row.text(QStringLiteral("short_text"));
    QStringList tips;
    const int lines = state.quantityLineCounts().value(out.id);
    if (lines > 0) {
        text += QStringLiteral("  ∑");
        tips << QStringLiteral("Menge aus Mengenermittlung (%1 Zeilen)").arg(lines);
    }
    if (!row.text(QStringLiteral("long_text")).trimmed().isEmpty()) {
        text += QStringLiteral("  ¶");
        tips << QStringLiteral("Langtext vorhanden");
    }
    out.shortText = text;
    out.textTip = tips.join(QLatin1Char('\n'));
    const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
    out.quantity = quantity ? LvEditorRules::qtyText(*quantity) : QString();
    out.unit = row.text(QStringLiteral("unit"));
    const std::optional<double> price = row.optReal(QStringLiteral("calculation_unit_price"));
    out.price = price ? ZarnFormat::money(*price) : QString();
    out.total = state.money(row.optReal(QStringLiteral("calculation_total")));
    if (!kind.counts()) {
        out.total = QStringLiteral("(") + out.total + QStringLiteral(")");
        out.totalTip = QStringLiteral("Zählt nicht in die Summe");
    }
    return out;
}

// The grid's rows on the table's cells: positions on odd places striped, headings shaded (level 0
// more strongly), the selected row marked by a bar on its left edge; the cells' own tooltips.
class LvRowDelegate : public ZarnTableDelegate {
public:
    using ZarnTableDelegate::ZarnTableDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const auto* model = static_cast<const LvGridModel*>(index.model());
        const LvGridRow& row = model->at(index.row());
        const QRectF cell(option.rect);
        if (row.heading)
            painter->fillRect(cell, t.surfaceAlt.withAlpha(row.levelZero ? 1.0 : 0.55).toQColor());
        else if (index.row() % 2 == 1)
            painter->fillRect(cell, t.surfaceAlt.withAlpha(0.35).toQColor());
        ZarnTableDelegate::paint(painter, option, index);
        if (index.column() == 0 && option.state.testFlag(QStyle::State_Selected))
            painter->fillRect(QRectF(cell.left(), cell.top(), 3, cell.height()), t.accent.toQColor());
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty())
            return ZarnTableDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
};

} // namespace

const QStringList& LvGridModel::columnNames()
{
    static const QStringList names = {
        QStringLiteral("position_no"),      QStringLiteral("position_kind"), QStringLiteral("short_text"),
        QStringLiteral("quantity"),         QStringLiteral("unit"),          QStringLiteral("calculation_unit_price"),
        QStringLiteral("calculation_total")};
    return names;
}

LvGridModel::LvGridModel(QObject* parent)
    : ZarnListModel(
          {
              Column::ofText(QStringLiteral("OZ"), {.width = 130}, [](const LvGridRow& r) { return r.oz; }),
              Column::ofText(QStringLiteral("Art"), {.width = 34}, [](const LvGridRow& r) { return r.kind; }),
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

void LvGridModel::show(const LvEditorState& state)
{
    std::vector<LvGridRow> rows;
    for (int index : state.visible())
        rows.push_back(gridRow(state, index));
    setRows(std::move(rows));
}

QVariant LvGridModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::ToolTipRole && index.isValid()) {
        const LvGridRow& row = at(index.row());
        return index.column() == 1   ? row.kindTip
               : index.column() == 2 ? row.textTip
               : index.column() == 6 ? row.totalTip
                                     : QString();
    }
    // Headings in bold.
    if (role == zarnRole(ZarnCellRole::kind) && index.isValid() && at(index.row()).heading &&
        (index.column() == 0 || index.column() == 2 || index.column() == 6))
        return int(ZarnCellKind::strong);
    return ZarnListModel::data(index, role);
}

LvGrid::LvGrid(LvEditorState& state, QWidget* parent)
    : ZarnTableView(nullptr, parent), m_state(state), m_model(new LvGridModel(this))
{
    setObjectName(QStringLiteral("lv.grid"));
    setModel(m_model);
    setItemDelegate(new LvRowDelegate(this));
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
    // The structure import comes with its own part: the button is muted until then.
    auto* start = new QPushButton(QStringLiteral("Struktur einfügen"));
    start->setObjectName(QStringLiteral("lv.grid.import"));
    start->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    for (QLabel* label : {title, lines})
        label->setAlignment(Qt::AlignCenter);
    for (QWidget* widget : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(lines)})
        column->addWidget(widget);
    column->addWidget(start, 0, Qt::AlignHCenter);
    placeStates();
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

void LvGrid::placeStates()
{
    m_skeleton->setGeometry(viewport()->rect());
    m_skeleton->setVisible(m_state.loading());
    m_empty->setGeometry(viewport()->rect());
    m_empty->setVisible(!m_state.loading() && m_state.rows().isEmpty());
}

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

void LvGrid::placeInline()
{
    const auto& edit = m_state.inlineEdit();
    if (!edit) {
        if (m_inline) {
            m_inline->hide();
            m_inline->deleteLater();
            m_inline = nullptr;
        }
        return;
    }
    const int row = m_model->indexOf(edit->rowId);
    const int column = int(LvGridModel::columnNames().indexOf(edit->column));
    if (row < 0 || column < 0)
        return;
    if (!m_inline) {
        m_inline = new QLineEdit(viewport());
        m_inline->setAlignment(Qt::AlignRight);
        connect(m_inline, &QLineEdit::returnPressed, this, [this] {
            if (m_inline)
                m_state.commitInline(m_inline->text(), true);
        });
        connect(m_inline, &QLineEdit::editingFinished, this, [this] {
            // A click outside commits and stays; Enter has committed already.
            if (m_inline && m_inline->isVisible() && !m_inline->hasFocus())
                m_state.commitInline(m_inline->text(), false);
        });
        m_inline->installEventFilter(this);
    }
    scrollTo(m_model->index(row, column));
    m_inline->setObjectName(QStringLiteral("lv.inline.") + edit->column);
    m_inline->setGeometry(visualRect(m_model->index(row, column)));
    m_inline->setText(edit->openedText);
    m_inline->show();
    m_inline->setFocus(Qt::OtherFocusReason);
    m_inline->selectAll();
}

bool LvGrid::event(QEvent* event)
{
    // Tab and Shift+Tab shift headings here instead of moving the focus on.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return ZarnTableView::event(event);
}

bool LvGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_inline && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_state.cancelInline();
        return true;
    }
    return ZarnTableView::eventFilter(watched, event);
}

void LvGrid::keyPressEvent(QKeyEvent* event)
{
    if (m_state.onKey(event->key(), event->modifiers()))
        event->accept();
    else
        ZarnTableView::keyPressEvent(event);
}

void LvGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    ZarnTableView::mousePressEvent(event);
}

void LvGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const LvGridRow& row = m_model->at(index.row());
    if (row.heading)
        m_state.setCollapsed(row.id, !m_state.collapsed().contains(row.id));
    else if (index.column() == quantityColumn || index.column() == priceColumn)
        m_state.startInline(row.id, LvGridModel::columnNames()[index.column()]);
    else
        emit m_state.changed(LvEditorState::focusText);
}

std::optional<std::pair<int, int>> LvGrid::cellOf(const QString& key) const
{
    // The kind mark of a position and the chevron of a heading lie in their columns.
    for (const auto& [prefix, column, heading] :
         {std::tuple(kindPrefix, 1, false), std::tuple(chevronPrefix, 0, true)}) {
        if (!key.startsWith(prefix))
            continue;
        const int row = m_model->indexOf(key.mid(prefix.size()));
        return row < 0 || m_model->at(row).heading != heading ? std::nullopt : std::optional(std::pair(row, column));
    }
    if (key.startsWith(rowPrefix)) {
        const int row = m_model->indexOf(key.mid(rowPrefix.size()));
        return row < 0 ? std::nullopt : std::optional(std::pair(row, -1));
    }
    if (!key.startsWith(cellPrefix))
        return std::nullopt;
    const QString rest = key.mid(cellPrefix.size());
    const int dot = int(rest.indexOf(QLatin1Char('.')));
    const int column = int(LvGridModel::columnNames().indexOf(rest.left(dot)));
    const int row = m_model->indexOf(rest.mid(dot + 1));
    return column < 0 || row < 0 ? std::nullopt : std::optional(std::pair(row, column));
}

std::optional<QRect> LvGrid::hitRect(const QString& key) const
{
    const auto cell = cellOf(key);
    if (!cell)
        return std::nullopt;
    if (cell->second < 0)
        return QRect(0, rowViewportPosition(cell->first), viewport()->width(), rowHeight(cell->first));
    return visualRect(m_model->index(cell->first, cell->second));
}

bool LvGrid::press(const QString& key)
{
    const auto cell = cellOf(key);
    if (!cell)
        return false;
    scrollTo(m_model->index(cell->first, std::max(0, cell->second)));
    setFocus(Qt::MouseFocusReason);
    const LvGridRow& row = m_model->at(cell->first);
    if (key.startsWith(chevronPrefix)) {
        m_state.setCollapsed(row.id, !m_state.collapsed().contains(row.id));
        return true;
    }
    m_state.select(row.id, false);
    return true;
}
