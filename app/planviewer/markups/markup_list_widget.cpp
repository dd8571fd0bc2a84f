/*
 * Shows a plan's markups and measurements as a table that can be searched, filtered, sorted and
 * exported. refresh() fetches the entries through the Inputs callbacks, and showRows() filters and
 * sorts them and passes the result to the model, from which the delegate paints the cells.
 * Changing a filter or the sort order reruns showRows() on the entries already held. Clicks leave
 * the panel through the callbacks as well, and following() connects these to the controller and
 * refreshes the panel on the viewer's change events.
 */
#include "planviewer/markups/markup_list_widget.h"

#include "core/plan/markup_review.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/markups/markup_review_widget.h"
#include "planviewer/markups/plan_markup_controller.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace {

constexpr int markWidth = 24;
constexpr int cellPadding = 6;
constexpr int replyIconSize = 13;

// Ties a column's header text, sort key and width share together. Element i describes table column
// i + 1, because column 0 is the colour mark, so the order here must match the model's column
// constants.
struct ColumnInfo {
    const char* caption;
    MarkupListSort sort;
    int share;
};

// The seven captioned columns after the colour mark, with their share of the width.
constexpr std::array<ColumnInfo, 7> captioned = {{
    {"Typ", MarkupListSort::type, 2},
    {"Inhalt", MarkupListSort::content, 4},
    {"Status", MarkupListSort::status, 2},
    {"Wert", MarkupListSort::value, 2},
    {"LV-Position", MarkupListSort::lv, 3},
    {"Ersteller", MarkupListSort::author, 2},
    {"Erstellt", MarkupListSort::created, 2},
}};

// Shown in place of an empty text, so that a blank cell does not look like a painting error.
const QString listDash = QStringLiteral("–");

// The caption is what the user reads, the value is what the filter receives and what the chip's
// object name ends in.
struct MarkupKind {
    const char* caption;
    const char* value;
};
// The chips are created in this order, and showRows() pairs chip i with element i.
constexpr std::array<MarkupKind, 3> markupKinds = {{{"Alle", "Alle"}, {"Markups", "Markup"}, {"Messungen", "Messung"}}};

// Draws in logical units on a pixmap sized for the screen: at a ratio of 2 it has 20 by 20 device
// pixels but still counts as 10 by 10. The circle leaves one unit free on each side for its
// smoothed edge.
QPixmap statusDot(MarkupReviewStatus status, qreal ratio)
{
    QPixmap pixmap(QSize(10, 10) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // fromRgba() keeps the alpha part of the value, which the plain QColor constructor for an QRgb
    // would ignore.
    p.setBrush(QColor::fromRgba(quint32(MarkupReview::colorValue(status))));
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return pixmap;
}

// Paints the cells: the colour mark, the status chip and the reply count beside the content;
// every other cell is its text, cut with an ellipsis.
class MarkupListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell itself and does not call the base class, so the style's own selection
    // and focus drawing do not appear.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& tokens = zarn();
        // The cast requires the view to use MarkupListModel directly; with a proxy model in
        // between, both the type and the row number would be wrong.
        const auto* model = static_cast<const MarkupListModel*>(index.model());
        const MarkupListEntry& entry = model->rows().at(index.row());
        const QRect r = option.rect;
        // Pairs with a restore() on each way out below; a new early return needs one too, or the
        // painter state leaks into the next cell.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Selection comes from the model's selected id, as the view's own selection is switched
        // off.
        const bool selected = model->selectedId() == entry.id;
        p->fillRect(r, (selected ? tokens.accentSoft : tokens.surface).toQColor());
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), tokens.border.toQColor());

        const int column = index.column();
        if (column == MarkupListModel::colour) {
            const QRectF mark(r.center().x() - 5.5, r.center().y() - 5.5, 12, 12);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(quint32(entry.colorValue)));
            // On a square of 12 a radius of 6 gives a circle for markups, while 2 gives a slightly
            // rounded square for measurements.
            const double radius = entry.isMeasurement ? 2 : 6;
            p->drawRoundedRect(mark, radius, radius);
            p->restore();
            return;
        }
        const QRect inner = r.adjusted(cellPadding, 0, -cellPadding, 0);
        // Entries without a status skip the chip and fall through to the text branch, where they
        // show the dash.
        if (column == MarkupListModel::status && entry.status) {
            const QSizeF natural = MarkupStatusChip::naturalSize(*entry.status, true);
            // The chip keeps its natural width unless the cell is too narrow. 12 units stay free
            // for the arrow: 2 as a gap and 10 for its box. In a cell 57 wide, padding leaves 45,
            // so the chip gets at most 33.
            const QRectF chip(inner.left(), inner.center().y() - natural.height() / 2,
                              std::min<double>(natural.width(), inner.width() - 12), natural.height());
            MarkupStatusChip::paint(*p, chip, *entry.status, true);
            p->setPen(tokens.textMuted.toQColor());
            p->setFont(zarnFont(9));
            p->drawText(QRectF(chip.right() + 2, r.top(), 10, r.height()), Qt::AlignVCenter, QStringLiteral("▾"));
            p->restore();
            return;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        // The model sets the foreground and font roles just for grey or bold cells, so here their
        // presence alone is the signal.
        const bool muted = index.data(Qt::ForegroundRole).isValid();
        QFont font = zarnFont(12, index.data(Qt::FontRole).isValid() ? 700 : 400);
        p->setFont(font);
        p->setPen((muted ? tokens.textMuted : tokens.text).toQColor());
        QRect textRect = inner;
        QString countText;
        // Room for the reply icon and the count is taken off before the text is cut, so a long
        // text cannot push them out of the cell. A count 7 wide reserves 13 + 4 + 7 + 4 = 28. In a
        // very narrow cell the right edge stops at the left one.
        if (column == MarkupListModel::content && entry.replyCount > 0) {
            countText = QString::number(entry.replyCount);
            const int reserve = replyIconSize + 4 + QFontMetrics(font).horizontalAdvance(countText) + 4;
            textRect.setRight(std::max(textRect.left(), textRect.right() - reserve));
        }
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (!countText.isEmpty()) {
            // Placed right behind the text as shown, after cutting, so with short texts the icon
            // stands next to the words and not at the cell's edge.
            const int x = textRect.left() + QFontMetrics(font).horizontalAdvance(shown) + 4;
            // Rendered for the target's pixel ratio to stay sharp on high-resolution screens.
            const QPixmap icon = ZarnIcons::pixmap(QStringLiteral("forum"), replyIconSize, tokens.textMuted.toQColor(),
                                                   p->device() ? p->device()->devicePixelRatioF() : 1.0);
            p->drawPixmap(QPoint(x, r.center().y() - replyIconSize / 2), icon);
            p->setPen(tokens.textMuted.toQColor());
            p->drawText(QRect(x + replyIconSize + 3, r.top(), inner.right() - x, r.height()), Qt::AlignVCenter,
                        countText);
        }
        p->restore();
    }
};

} // namespace

// ---- model ----

void MarkupListModel::setRows(QList<MarkupListEntry> rows, std::optional<QString> selectedId)
{
    // The same rows in the same order repaint in place, so the view keeps its scroll position.
    bool sameRows = rows.size() == m_rows.size();
    // Compares ids by position and stops at the first difference, so a new order of the same
    // entries also counts as a change and leads to a reset. Other changed fields need no
    // comparison, since the signal below covers every cell.
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i].id == m_rows[i].id;
    if (sameRows) {
        m_rows = std::move(rows);
        m_selectedId = std::move(selectedId);
        // An empty list has no valid first index, so no signal is sent for it.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount_ - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_selectedId = std::move(selectedId);
    endResetModel();
}

// Records the order for the header's arrow and colour. The rows are not sorted here: they have to
// arrive in the right order through setRows().
void MarkupListModel::setSort(MarkupListSort sort, bool ascending)
{
    m_sort = sort;
    m_ascending = ascending;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

// Gives nothing for the colour column and for numbers outside the table. The lookup relies on
// columnCount_ being one more than the number of captioned columns.
std::optional<MarkupListSort> MarkupListModel::sortOf(int column)
{
    if (column <= colour || column >= columnCount_)
        return std::nullopt;
    return captioned[size_t(column - 1)].sort;
}

QString MarkupListModel::dayText(const ZarnDateTime& time)
{
    const QDate day = time.date();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Day and month are padded to two digits and the year loses its first two: 5 March 2024
    // becomes "05.03.24".
    return two(day.day()) + QLatin1Char('.') + two(day.month()) + QLatin1Char('.') + QString::number(day.year()).mid(2);
}

int MarkupListModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks for the children of a cell this way; a flat table has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MarkupListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant MarkupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MarkupListEntry& entry = m_rows.at(index.row());
    const auto shown = [](const QString& text) { return text.isEmpty() ? listDash : text; };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case type:
            return shown(entry.type);
        case content:
            return shown(entry.content);
        case status:
            return shown(entry.statusLabel());
        case value:
            return shown(entry.valueText());
        case lv:
            return shown(entry.lvLabel);
        case author:
            return shown(entry.author);
        case created:
            return dayText(entry.createdAt);
        default:
            return {};
        }
    case Qt::ForegroundRole: {
        // Set only where the text is grey.
        bool muted = false;
        // Columns not listed here keep the normal text colour, so an empty type or value shows its
        // dash ungreyed.
        switch (index.column()) {
        case content:
            muted = entry.content.isEmpty();
            break;
        case lv:
            muted = entry.lvLabel.isEmpty();
            break;
        case author:
            muted = entry.author.isEmpty();
            break;
        case status:
            muted = !entry.status;
            break;
        case created:
            muted = true;
            break;
        default:
            break;
        }
        return muted ? QVariant::fromValue(zarn().textMuted.toQColor()) : QVariant();
    }
    case Qt::FontRole:
        return index.column() == type ? QVariant::fromValue(zarnFont(12, 700)) : QVariant();
    // The hint appears just where a click opens the status menu; see cellClicked().
    case Qt::ToolTipRole:
        return index.column() == status && entry.status ? QVariant(QStringLiteral("Status ändern")) : QVariant();
    default:
        return {};
    }
}

QVariant MarkupListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Empty for the colour column, which therefore has no caption.
    const std::optional<MarkupListSort> sort = sortOf(section);
    if (orientation != Qt::Horizontal || !sort)
        return {};
    const bool current = *sort == m_sort;
    switch (role) {
    case Qt::DisplayRole: {
        const QString caption = QString::fromUtf8(captioned[size_t(section - 1)].caption).toUpper();
        // The arrow marks the current sort column: sorted by creation in descending order, the
        // header reads "ERSTELLT ↓".
        return current ? caption + (m_ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓")) : caption;
    }
    case Qt::ForegroundRole:
        return QVariant::fromValue((current ? zarn().accent : zarn().textMuted).toQColor());
    case Qt::FontRole:
        return QVariant::fromValue(zarnFont(10.5, 700));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

// ---- panel ----

MarkupListPanel::MarkupListPanel(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("pv.markupList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* toolLine = new QWidget(this);
    buildToolLine(toolLine);
    column->addWidget(toolLine);

    m_model = new MarkupListModel(this);
    // Gives the header its arrow for the initial order, before any click.
    m_model->setSort(m_sort, m_ascending);
    m_body = new QStackedWidget(this);
    m_table = new QTableView(m_body);
    m_table->setObjectName(QStringLiteral("pv.markupList.table"));
    m_table->setModel(m_model);
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted along.
    m_table->setItemDelegate(new MarkupListDelegate(m_table));
    m_table->setShowGrid(false);
    // The selected row is the one the plan reports, and the delegate paints it; a selection kept
    // by the view could differ from that.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    // fitColumns() makes the columns fill the viewport's width, so there is nothing to scroll
    // sideways.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->verticalHeader()->setMinimumSectionSize(rowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set to the mark's width so that the header's minimum does not exceed the narrow colour
    // column.
    header->setMinimumSectionSize(markWidth);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (const std::optional<MarkupListSort> sort = MarkupListModel::sortOf(section))
            sortBy(*sort);
    });
    connect(m_table, &QTableView::clicked, this, &MarkupListPanel::cellClicked);
    // The viewport is watched and not the panel, because its width also changes when the vertical
    // scroll bar appears or goes.
    m_table->viewport()->installEventFilter(this);
    m_body->addWidget(m_table);

    m_empty = new QLabel(QStringLiteral("Keine Markups auf diesem Plan."), m_body);
    m_empty->setObjectName(QStringLiteral("pv.markupList.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    // Must come last: showRows() uses the search field, chips, counter, export button, model,
    // table and empty label created above.
    refresh();
}

void MarkupListPanel::buildToolLine(QWidget* line)
{
    const ZarnThemeTokens& tokens = zarn();
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_search = new QLineEdit(line);
    m_search->setObjectName(QStringLiteral("pv.markupList.search"));
    m_search->setPlaceholderText(QStringLiteral("Markups durchsuchen …"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(260);
    // Filters on each change of the text, working on the entries already fetched.
    connect(m_search, &QLineEdit::textChanged, this, &MarkupListPanel::showRows);
    row->addWidget(m_search, 1);

    const QString chipCss =
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 11px; padding: 2px 10px; }"
                       "QToolButton:checked { background: %2; border-color: %3; color: %3; }")
            .arg(css(tokens.border), css(tokens.accentSoft), css(tokens.accent));
    for (const MarkupKind& kind : markupKinds) {
        auto* chip = new QToolButton(line);
        chip->setObjectName(QStringLiteral("pv.markupList.kind.") + QLatin1String(kind.value));
        chip->setText(QString::fromUtf8(kind.caption));
        chip->setCheckable(true);
        chip->setStyleSheet(chipCss);
        const QString value = QString::fromUtf8(kind.value);
        // A click toggles the chip by itself. The filter call ends in showRows(), which sets the
        // checks again from m_kind, so clicking the active chip leaves it checked.
        connect(chip, &QToolButton::clicked, this, [this, value] { setKindFilter(value); });
        m_kindChips << chip;
        row->addWidget(chip);
    }

    m_statusButton = new QToolButton(line);
    m_statusButton->setObjectName(QStringLiteral("pv.markupList.status"));
    m_statusButton->setToolTip(QStringLiteral("Nach Status filtern"));
    m_statusButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_statusButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_statusButton);
    // No value means that the status does not restrict the list.
    menu->addAction(QStringLiteral("Alle Status"), this, [this] { setStatusFilter(std::nullopt); });
    for (MarkupReviewStatus status : MarkupReview::statuses)
        menu->addAction(QIcon(statusDot(status, devicePixelRatioF())), MarkupReview::label(status), this,
                        [this, status] { setStatusFilter(status); });
    m_statusButton->setMenu(menu);
    row->addWidget(m_statusButton);

    row->addStretch();
    m_count = new QLabel(line);
    m_count->setObjectName(QStringLiteral("pv.markupList.count"));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(css(tokens.textMuted)));
    row->addWidget(m_count);
    m_export = new QPushButton(QStringLiteral("Export CSV"), line);
    m_export->setObjectName(QStringLiteral("pv.markupList.export"));
    m_export->setIcon(ZarnIcons::icon(QStringLiteral("download"), 16, tokens.text.toQColor()));
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Exports the rows as displayed, with filters and order applied, and not the full list in
        // m_entries.
        if (m_inputs.exportRows && !m_model->rows().isEmpty())
            m_inputs.exportRows(m_model->rows());
    });
    row->addWidget(m_export);
}

// Builds a panel tied to a controller and a viewer model. Both are captured by reference, so they
// must outlive the panel. The panel is the context of the connection, which therefore ends when
// the panel is destroyed.
MarkupListPanel* MarkupListPanel::following(PlanMarkupController& markups, const PlanViewerModel& model,
                                            QWidget* parent)
{
    Inputs inputs;
    inputs.entries = [&markups] { return markups.markupListEntries(); };
    // One id serves both kinds of rows; if a markup and a measurement are selected together, the
    // markup wins.
    inputs.selectedId = [&sel = model.selection] {
        return sel.selectedMarkupId ? sel.selectedMarkupId : sel.selectedMeasurementId;
    };
    inputs.select = [&markups](const MarkupListEntry& entry) { markups.selectFromMarkupList(entry); };
    inputs.changeStatus = [&markups](const MarkupListEntry& entry, MarkupReviewStatus status) {
        markups.setMarkupStatusFromList(entry, status);
    };
    inputs.exportRows = [&markups](const QList<MarkupListEntry>& rows) { markups.exportMarkupList(rows); };
    auto* panel = new MarkupListPanel(std::move(inputs), parent);
    // Only what the rows show: a zoom or a scroll leaves the list alone.
    const PlanChanges shown =
        PlanChange::markups | PlanChange::measurements | PlanChange::selection | PlanChange::tabs | PlanChange::loaded;
    connect(&model.events, &PlanViewerEvents::changed, panel,
            [panel, &document = model.document, shown,
             plan = model.document.activePlanPath()](PlanChanges changes) mutable {
                const std::optional<QString> now = document.activePlanPath();
                // A change of plan refreshes even if the event carries none of the listed flags,
                // since the rows belong to the active plan.
                if (!(changes & shown) && now == plan)
                    return;
                plan = now;
                panel->refresh();
            });
    return panel;
}

// Fetches the entries anew and then shows them; a change of filter or order calls showRows()
// alone. Without a callback the list is empty.
void MarkupListPanel::refresh()
{
    m_entries = m_inputs.entries ? m_inputs.entries() : QList<MarkupListEntry>();
    showRows();
}

// A click on the current column reverses the order, a click on another starts ascending, except
// for the creation date, which starts with the newest. Clicking content twice and then created
// gives ascending, descending, descending.
void MarkupListPanel::sortBy(MarkupListSort column)
{
    if (column == m_sort) {
        m_ascending = !m_ascending;
    } else {
        m_sort = column;
        m_ascending = column != MarkupListSort::created;
    }
    m_model->setSort(m_sort, m_ascending);
    showRows();
}

void MarkupListPanel::setKindFilter(const QString& kind)
{
    m_kind = kind;
    showRows();
}

void MarkupListPanel::setStatusFilter(std::optional<MarkupReviewStatus> status)
{
    m_status = status;
    showRows();
}

// The common end of fetching, filtering and sorting. It derives rows, chips, counter, export
// button and visible page from the panel's fields, so setters just change their field and call
// this.
void MarkupListPanel::showRows()
{
    for (qsizetype i = 0; i < m_kindChips.size(); ++i)
        m_kindChips[i]->setChecked(QLatin1String(markupKinds[size_t(i)].value) == m_kind);
    showStatusButton();
    QList<MarkupListEntry> rows =
        MarkupListLogic::apply(m_entries, m_ascending, m_kind, m_search->text(), m_sort, m_status);
    // Counted before the list is moved into the model, after which its size could no longer be
    // relied on.
    const qsizetype shown = rows.size();
    // The selected id is asked for on each pass, so the highlight follows the plan's current
    // selection.
    m_model->setRows(std::move(rows), m_inputs.selectedId ? m_inputs.selectedId() : std::nullopt);
    // Shown against fetched, for example "3 von 12" when filters hide nine entries.
    m_count->setText(QString::number(shown) + QStringLiteral(" von ") + QString::number(m_entries.size()));
    m_export->setEnabled(shown > 0);
    m_body->setCurrentWidget(shown > 0 ? static_cast<QWidget*>(m_table) : m_empty);
    fitColumns();
}

void MarkupListPanel::showStatusButton()
{
    const ZarnThemeTokens& tokens = zarn();
    if (m_status) {
        m_statusButton->setText(MarkupReview::label(*m_status));
        m_statusButton->setIcon(QIcon(statusDot(*m_status, devicePixelRatioF())));
    } else {
        m_statusButton->setText(QStringLiteral("Status: Alle"));
        m_statusButton->setIcon(QIcon());
    }
    m_statusButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px; "
                                                 "padding: 2px 8px; }")
                                      .arg(css(m_status ? tokens.accent : tokens.border)));
}

// Splits the width left beside the colour mark by the shares, which add up to 17. At a viewport
// width of 510 one share is 486 / 17, about 28.6, so the columns get 57, 114, 57, 57, 85 and 57,
// and the last takes the remaining 59.
void MarkupListPanel::fitColumns()
{
    const int width = m_table->viewport()->width();
    int shares = 0;
    for (const ColumnInfo& info : captioned)
        shares += info.share;
    // Clamped to zero so that a viewport narrower than the mark does not produce negative widths.
    const double unit = std::max(0, width - markWidth) / double(shares);
    m_table->setColumnWidth(MarkupListModel::colour, markWidth);
    int used = markWidth;
    for (size_t i = 0; i < captioned.size(); ++i) {
        // The last column takes what rounding left over.
        const int w = i + 1 == captioned.size() ? std::max(0, width - used) : int(unit * captioned[i].share);
        m_table->setColumnWidth(int(i) + 1, w);
        used += w;
    }
}

bool MarkupListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The event is passed on to the base class, so the table still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MarkupListPanel::cellClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= m_model->rows().size())
        return;
    // Copied, because the select callback may lead to a refresh that replaces the model's rows
    // while the entry is still in use.
    const MarkupListEntry entry = m_model->rows().at(index.row());
    // A status cell opens the menu instead of selecting the row. An entry without a status has
    // nothing to change, so its cell selects like the others.
    if (index.column() == MarkupListModel::status && entry.status) {
        const QRect cell = m_table->visualRect(index);
        // visualRect() is relative to the viewport, so the viewport does the mapping; going
        // through the table would be off by the header's height.
        openStatusMenu(entry, m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        return;
    }
    if (m_inputs.select)
        m_inputs.select(entry);
}

void MarkupListPanel::openStatusMenu(const MarkupListEntry& entry, const QPoint& globalPosition)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pv.markupList.statusMenu"));
    // popup() returns at once, so the menu cannot be a local object; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (MarkupReviewStatus status : MarkupReview::statuses) {
        QAction* action = menu->addAction(QIcon(statusDot(status, devicePixelRatioF())), MarkupReview::label(status));
        action->setCheckable(true);
        action->setChecked(entry.status == status);
        // Holds its own copy of the entry, as the rows may be replaced while the menu is open. The
        // list is not changed here: the new status appears with the next refresh().
        connect(action, &QAction::triggered, this, [this, entry, status] {
            if (m_inputs.changeStatus)
                m_inputs.changeStatus(entry, status);
        });
    }
    menu->popup(globalPosition);
}
