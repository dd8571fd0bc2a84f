/*
 * Builds a model browser of three panes over one shared page state: storeys on the left, elements
 * in the middle, properties or rooms on the right. Clicks and typing go to the state, and
 * rebuild() brings the widgets in line with it. The parts remember what they last showed, by a
 * key, a revision or their rows, and skip the work when it is unchanged. applyTheme() clears the
 * keys, because chips and labels carry their colours in their style sheets. Table and storey rows
 * are painted without widgets of their own, so hitRect() and press() address them by text keys.
 */
#include "bim/bim_browser_view.h"

#include "core/bim/bim_browser.h"
#include "core/bim/ifc_labels.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/ui/zarn_table_delegate.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The list's cells: the name in the text colour, the others muted from the material on.
class BimElementDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell without the base class, so the style's own selection, hover and focus marks
    // do not appear. The colours are read from the theme at each paint, which is why a viewport
    // update is enough after a theme change.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const QRect cell = option.rect;
        painter->save();
        if (index.data(zarnRole(BimElementRole::selected)).toBool()) {
            painter->fillRect(cell, t.accentSoft.toQColor());
        } else if (index.row() % 2 == 1) {
            // Rows 1, 3, 5 and so on get the stripe, at 40 % opacity over the table's background;
            // a selected row shows the accent fill in its place.
            QColor stripe = t.surfaceAlt.toQColor();
            stripe.setAlphaF(0.4F);
            painter->fillRect(cell, stripe);
        }
        // The first column starts 12 px in, like the left margin of the head above the table; the
        // others keep 6 px on both sides.
        const QRect box = cell.adjusted(index.column() == 0 ? 12 : 6, 0, -6, 0);
        const QFont font = zarnFont(12.5, index.column() == 0 ? 600 : 400);
        painter->setFont(font);
        painter->setPen((index.column() >= 2 ? t.textMuted : t.text).toQColor());
        const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {60, BimElementTable::rowHeight};
    }
};

// A key is this prefix and the storey's GUID for the tile, with the suffix behind it for the link
// mark. keyOf() writes the tile's key and parse() reads both.
const QString storeyKeyPrefix = QStringLiteral("bim.storey.");
const QString linkKeySuffix = QStringLiteral(".link");
const QString linkToolTip = QStringLiteral("Mit Projektstruktur verknüpft");

// Left free above and below a tile, so two neighbours stand 2 px apart and a row is 2 px higher
// than its tile.
constexpr int storeyGap = 1;
constexpr int storeyPadding = 8;
// Between the texts, the link mark and the count.
constexpr int storeySpacing = 4;
// Side of the square mark, used both for the pixmap and for the rectangle that answers hits and
// tooltips.
constexpr int linkSize = 16;

QFont storeyTitleFont()
{
    return zarnFont(12.5, 600);
}

QFont storeySubFont()
{
    return zarnFont(11, 400);
}

QFont storeyCountFont()
{
    return zarnFont(11.5, 600);
}

// A missing and an empty second text count as the same. sizeHint() and paint() both ask here, so
// the row's height fits the number of lines drawn.
bool hasSub(const BimStoreyRow& row)
{
    return row.sub && !row.sub->isEmpty();
}

// The count's left edge in the tile: the count stands at the right, the link mark before it.
int countLeft(const QRect& tile, const BimStoreyRow& row)
{
    // Measured with the font the count is painted in. In a tile from x = 0 to 199 with a count 20
    // px wide the result is 199 - 8 - 20 = 171.
    return tile.right() - storeyPadding -
           QFontMetrics(storeyCountFont()).horizontalAdvance(BimPageState::num(row.count));
}

// Paints a storey tile with title, optional second line, link mark and count. It fetches the whole
// row from the view by row number, since the model's one column carries just the title.
class BimStoreyDelegate : public QStyledItemDelegate {
public:
    explicit BimStoreyDelegate(BimStoreyList* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // A row is 46 px high with a second line and 34 px without, the gaps included. Its width
        // follows the viewport, so the tile fills the list.
        const BimStoreyRow& row = m_view->rows().at(index.row()).row;
        return {m_view->viewport()->width(), (hasSub(row) ? 44 : 32) + 2 * storeyGap};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const BimStoreyRow& row = m_view->rows().at(index.row()).row;
        const QRect tile = BimStoreyList::tileRect(option.rect);
        const bool selected = m_view->isSelected(row);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // A tile that is both selected and under the pointer takes the selection colour.
        if (selected || m_view->hoveredRow() == index.row()) {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(tile), 6, 6);
            p->fillPath(frame, (selected ? t.accentSoft : t.surfaceAlt).toQColor());
        }
        // The right limit for the texts: the count's left edge at first, moved to the mark's left
        // edge when there is one.
        int right = countLeft(tile, row);
        p->setFont(storeyCountFont());
        p->setPen(t.textMuted.toQColor());
        // QRect::right() is the last pixel inside, hence the + 1: from 171 to 191 the box is 21 px
        // wide.
        p->drawText(QRect(right, tile.top(), tile.right() - storeyPadding - right + 1, tile.height()),
                    Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, BimPageState::num(row.count));
        if (row.link) {
            // The same rectangle that toolTipAt() and hitRect() use, so what is drawn and what
            // reacts stay together.
            const QRect mark = BimStoreyList::linkRect(option.rect, row);
            p->drawPixmap(mark.topLeft(), ZarnIcons::cached(QStringLiteral("link"), linkSize, t.success.toQColor(),
                                                            p->device()->devicePixelRatioF()));
            right = mark.left();
        }
        // With the limit at 171 in a tile starting at 0, the texts get 171 - 4 - 8 = 159 px; with
        // a mark at 151 they get 139 px. The lower bound of 0 holds in a tile too narrow for its
        // count.
        const QRect texts(tile.left() + storeyPadding, tile.top() + 5,
                          std::max(0, right - storeySpacing - tile.left() - storeyPadding), tile.height() - 10);
        const QFont title = storeyTitleFont();
        const QFontMetrics titleMetrics(title);
        p->setFont(title);
        p->setPen(t.text.toQColor());
        if (!hasSub(row)) {
            p->drawText(texts, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        titleMetrics.elidedText(row.title, Qt::ElideRight, texts.width()));
        } else {
            const QFont sub = storeySubFont();
            const QFontMetrics subMetrics(sub);
            // Centres both lines as one block: line heights of 17 and 15 px in a box of 34 px
            // leave 2 px, so the title starts 1 px down.
            const int top = texts.top() + (texts.height() - titleMetrics.height() - subMetrics.height()) / 2;
            p->drawText(QRect(texts.left(), top, texts.width(), titleMetrics.height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        titleMetrics.elidedText(row.title, Qt::ElideRight, texts.width()));
            p->setFont(sub);
            p->setPen(t.textMuted.toQColor());
            p->drawText(QRect(texts.left(), top + titleMetrics.height(), texts.width(), subMetrics.height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        subMetrics.elidedText(*row.sub, Qt::ElideRight, texts.width()));
        }
        p->restore();
    }

private:
    BimStoreyList* m_view;
};

// Out of the pane at once; deleted once the event that may have come from it is done.
void dropLater(QWidget* widget)
{
    widget->hide();
    widget->setParent(nullptr);
    // A type chip is such a sender: its click calls chooseType(), and a rebuild during that call
    // would otherwise destroy the button while its signal is still being delivered.
    widget->deleteLater();
}

// Empties a layout for refilling and keeps the layout itself. Widgets belong to their parent
// widget and not to the layout, so deleting the items alone would leave them on screen.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            dropLater(widget);
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout itself, so it has to be emptied before this
        // line. For a widget it is just the wrapper, and a spacer or stretch needs nothing more.
        delete item;
    }
}

// The colour is written into the label's style sheet here. After a theme change such a label has
// to be made anew, which the cleared keys in applyTheme() bring about. The name becomes the object
// name when it is not empty.
QLabel* styledLabel(const QString& text, double px, int weight, const ZarnColor& color, const QString& name = {})
{
    auto* label = new QLabel(text);
    if (!name.isEmpty())
        label->setObjectName(name);
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return label;
}

// A centred icon over a centred text, for the reading and the error state.
QWidget* centredMessage(const QString& name, QLabel** icon, QLabel** text)
{
    // The labels belong to the box. The caller gets the pointers back to fill and colour them
    // later, so they hold no longer than the box does.
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    *icon = new QLabel;
    (*icon)->setAlignment(Qt::AlignCenter);
    column->addWidget(*icon);
    *text = new QLabel;
    (*text)->setObjectName(name + QStringLiteral(".text"));
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(*text);
    column->addStretch(1);
    return box;
}

// The colours are fixed in the returned text, so a chip shows a new selection or theme only with a
// new sheet; rebuildChips() makes new buttons for that.
QString chipStyle(bool selected)
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; "
                          "padding: 4px 12px; }")
        .arg(css(t.text), css(selected ? t.accentSoft : t.surface), css(selected ? t.accent : t.border));
}

} // namespace

// --- BimElementModel

BimElementModel::BimElementModel(QObject* parent) : ZarnListModel(columnsOf(this), parent) {}

// Called while the model is still being constructed, so the columns may just store the pointer
// here; it is followed when a cell's text is wanted. The 3, 2, 2 shares and the fixed widths have
// their counterpart in the head built by buildElementPane() and must change together with it. The
// last column has no text and lies below the head's count.
std::vector<BimElementModel::Column> BimElementModel::columnsOf(const BimElementModel* model)
{
    return {
        Column::ofText(QStringLiteral("Bauteil"), {3, false, std::nullopt},
                       [model](const BimElementRow& row) { return BimBrowser::displayName(model->elementOf(row)); }),
        Column::ofText(QStringLiteral("Typ"), {2, false, std::nullopt},
                       [model](const BimElementRow& row) { return ifcTypeLabel(model->elementOf(row).ifcType); }),
        Column::ofText(QStringLiteral("Material"), {2, false, std::nullopt},
                       [model](const BimElementRow& row) { return model->elementOf(row).material; }),
        Column::ofText(QStringLiteral("Geschoss"), {std::nullopt, false, 90.0},
                       [model](const BimElementRow& row) {
                           const IfcStoreyInfo* storey =
                               model->m_storeys.value(model->elementOf(row).storeyGuid, nullptr);
                           // Reached with a null storey when the element names none or when its
                           // GUID is not among the summary's storeys.
                           return storey ? storey->name : QStringLiteral("–");
                       }),
        Column::ofText(QString(), {std::nullopt, false, 64.0}, [](const BimElementRow&) { return QString(); }),
    };
}

// Brings the table to the given positions in the summary with as little disturbance as possible.
// Other rows or another summary replace the whole content, a new selection alone just reports the
// rows as changed, and with nothing new the call has no effect.
void BimElementModel::show(const BimSummaryCache::Summary& summary, const std::vector<int>& positions,
                           const QString& selectedGuid)
{
    // Summaries are compared by pointer, so a model read again counts as new even with equal
    // content. The sizes are compared first because std::equal reads as many rows as there are
    // positions. Order counts: 4, 7, 9 against 4, 9, 7 is a different list.
    const bool sameRows = summary == m_summary && positions.size() == rows().size() &&
                          std::equal(positions.cbegin(), positions.cend(), rows().cbegin(),
                                     [](int position, const BimElementRow& row) { return row.id == position; });
    if (!sameRows) {
        std::vector<BimElementRow> next;
        next.reserve(positions.size());
        for (const int position : positions)
            next.push_back({position});
        if (summary != m_summary) {
            // A model may have thousands of storeys: each painted row finds its own by GUID.
            m_storeys.clear();
            // The map points into the summary's own storeys, which stay alive because m_summary
            // holds that summary. When a GUID occurs twice the first storey is kept, and a null
            // summary leaves the map empty.
            if (summary)
                for (const IfcStoreyInfo& storey : summary->storeys)
                    if (!m_storeys.contains(storey.guid))
                        m_storeys.insert(storey.guid, &storey);
        }
        // Set before the rows are replaced: the cells look up their element through m_summary, and
        // the new positions would name other elements in the old one.
        m_summary = summary;
        m_selectedGuid = selectedGuid;
        replaceAll(std::move(next));
        return;
    }
    // The rows stay in place here, so the table is not reset when the user picks an element. An
    // empty list is left out because 0 to -1 is no valid range.
    if (selectedGuid != m_selectedGuid) {
        m_selectedGuid = selectedGuid;
        if (rowCount() > 0)
            emitRowsChanged(0, rowCount() - 1);
    }
}

// Gives null without a summary or for a row outside the list, so a caller may pass on a row number
// that no longer fits. The pointer leads into the summary and must not outlive it.
const IfcElementInfo* BimElementModel::element(int row) const
{
    if (!m_summary || row < 0 || row >= rowCount())
        return nullptr;
    return &elementOf(at(row));
}

QVariant BimElementModel::roleValue(const BimElementRow& row, BimElementRole role) const
{
    // An empty selection GUID means that nothing is selected; without that test an element with an
    // empty GUID would be marked.
    if (role == BimElementRole::selected)
        return !m_selectedGuid.isEmpty() && elementOf(row).guid == m_selectedGuid;
    return {};
}

// --- BimElementTable

BimElementTable::BimElementTable(QWidget* parent) : ZarnTableView(nullptr, parent), m_model(new BimElementModel(this))
{
    setObjectName(QStringLiteral("bim.list"));
    setModel(m_model);
    setItemDelegate(new BimElementDelegate(this));
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    horizontalHeader()->hide();
    // The view's own selection is off because the page state holds the choice. A click is passed
    // on as elementClicked, and the mark comes back through show() and the selected role.
    setSelectionMode(QAbstractItemView::NoSelection);
    setRowInset(0);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit elementClicked(index.row());
    });
}

// Reads the row number from a key such as "bim.row.12". A foreign prefix, a text that is no
// number, a negative number or one past the end gives none. The number counts within the rows
// shown now, so after another filter the same key means another element.
std::optional<int> BimElementTable::rowOf(const QString& key) const
{
    static const QString prefix = QStringLiteral("bim.row.");
    if (!key.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const int row = key.mid(prefix.size()).toInt(&ok);
    if (!ok || row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return row;
}

std::optional<QRect> BimElementTable::hitRect(const QString& key) const
{
    const std::optional<int> row = rowOf(key);
    if (!row)
        return std::nullopt;
    // Takes the height from the first cell and the width from the viewport, so the rectangle
    // covers the whole row. For a row scrolled out of sight it lies outside the viewport.
    const QRect first = visualRect(m_model->index(*row, 0));
    return QRect(0, first.top(), viewport()->width(), first.height());
}

// Does what a click on the row does, after scrolling it into view. False means that the key names
// no row here, so the caller can try another list.
bool BimElementTable::press(const QString& key)
{
    const std::optional<int> row = rowOf(key);
    if (!row)
        return false;
    scrollTo(m_model->index(*row, 0));
    emit elementClicked(*row);
    return true;
}

// --- BimStoreyList

BimStoreyList::BimStoreyList(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("bim.storeys.list"));
    ZarnPaintedList::setUp(this);
    m_model = new BimStoreyModel(
        {BimStoreyModel::Column::ofText(QString(), {}, [](const BimStoreyLine& line) { return line.row.title; })},
        this);
    setModel(m_model);
    setItemDelegate(new BimStoreyDelegate(this));
}

// A line's id is its place in the list, taken from the number of lines stored before it: 0, 1, 2
// and so on.
void BimStoreyList::setRows(const std::vector<BimStoreyRow>& rows)
{
    std::vector<BimStoreyLine> lines;
    lines.reserve(rows.size());
    for (const BimStoreyRow& row : rows)
        lines.push_back({int(lines.size()), row});
    m_model->setRows(std::move(lines));
}

// Just the colours depend on the selection, so a repaint is enough and the model stays untouched.
// rebuildStoreys() calls this at each rebuild, hence the early return.
void BimStoreyList::setSelected(const std::optional<QString>& guid)
{
    if (guid == m_selected)
        return;
    m_selected = guid;
    viewport()->update();
}

// The row without a GUID gets the key "bim.storey.all".
QString BimStoreyList::keyOf(const BimStoreyRow& row)
{
    return storeyKeyPrefix + row.guid.value_or(QStringLiteral("all"));
}

QRect BimStoreyList::tileRect(const QRect& row)
{
    return row.adjusted(0, storeyGap, 0, -storeyGap);
}

// Gives a place for the mark whether or not the row has one, so callers test row.link themselves.
// It moves left as the count grows: with the count starting at 171 it begins at 171 - 4 - 16 =
// 151.
QRect BimStoreyList::linkRect(const QRect& row, const BimStoreyRow& line)
{
    const QRect tile = tileRect(row);
    return {countLeft(tile, line) - storeySpacing - linkSize, tile.center().y() - linkSize / 2, linkSize, linkSize};
}

// Finds the row a key names and whether its link mark is meant. The key is compared with the rows'
// own keys, and the first match wins.
std::optional<std::pair<int, bool>> BimStoreyList::parse(const QString& key) const
{
    if (!key.startsWith(storeyKeyPrefix))
        return std::nullopt;
    for (int at = 0; at < m_model->rowCount(); ++at) {
        const BimStoreyRow& row = m_model->at(at).row;
        const QString own = keyOf(row);
        if (key == own)
            return std::pair(at, false);
        // The length test makes the match exact: for a row with the GUID "A", the key ending in
        // "A.link" fits, but one ending in "AB.link" does not. A row without a link has no such
        // key.
        if (row.link && key.size() == own.size() + linkKeySuffix.size() && key.startsWith(own) &&
            key.endsWith(linkKeySuffix))
            return std::pair(at, true);
    }
    return std::nullopt;
}

std::optional<QRect> BimStoreyList::hitRect(const QString& key) const
{
    const auto parsed = parse(key);
    if (!parsed)
        return std::nullopt;
    const QRect row = visualRect(m_model->index(parsed->first, 0));
    return parsed->second ? linkRect(row, m_model->at(parsed->first).row) : tileRect(row);
}

// The tile's key and the mark's key both end in the same signal, just as a mouse click on the mark
// counts as a click on its tile.
bool BimStoreyList::press(const QString& key)
{
    const auto parsed = parse(key);
    if (!parsed)
        return false;
    scrollTo(m_model->index(parsed->first, 0), QAbstractItemView::EnsureVisible);
    emit storeyClicked(m_model->at(parsed->first).row.guid);
    return true;
}

QString BimStoreyList::toolTipAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const BimStoreyRow& row = m_model->at(index.row()).row;
    // The point is in viewport coordinates, like the rectangles. Beside the mark the text is
    // empty, which viewportEvent() takes as a request to hide the tip.
    return row.link && linkRect(visualRect(index), row).contains(point) ? linkToolTip : QString();
}

// Takes -1 for no row. The tile under the pointer is coloured by the delegate, so the row left and
// the row entered are both repainted.
void BimStoreyList::setHover(int row)
{
    if (row == m_hoverRow)
        return;
    // The range test drops -1 and also an old row number that lies past the end after the list
    // became shorter. The updates are merely queued, so the paint already sees the new m_hoverRow.
    for (const int r : {m_hoverRow, row})
        if (r >= 0 && r < m_model->rowCount())
            viewport()->update(visualRect(m_model->index(r, 0)));
    m_hoverRow = row;
    viewport()->setCursor(row < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void BimStoreyList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // The gaps between tiles belong to a row but not to a tile; a release there goes to the
        // base class and chooses nothing.
        if (index.isValid() && tileRect(visualRect(index)).contains(event->position().toPoint())) {
            event->accept();
            emit storeyClicked(m_model->at(index.row()).row.guid);
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void BimStoreyList::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHover(index.isValid() ? index.row() : -1);
    QListView::mouseMoveEvent(event);
}

bool BimStoreyList::viewportEvent(QEvent* event)
{
    // No mouse move arrives once the pointer has left, so the last hovered row would stay coloured
    // without this.
    if (event->type() == QEvent::Leave)
        setHover(-1);
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Handled here in both cases, so the base class does not ask the delegate for a tooltip of
        // its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

// --- BimRoomList

BimRoomList::BimRoomList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bim.rooms.list"));
    // paintEvent() fills no background, so the parent has to be drawn underneath.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The spaces point into the summary, so both are stored together and the summary must be the one
// they come from. The height covers all lines, which leaves the scrolling to the area around this
// widget.
void BimRoomList::setRooms(BimSummaryCache::Summary summary, std::vector<const IfcSpaceInfo*> spaces)
{
    m_summary = std::move(summary);
    m_spaces = std::move(spaces);
    setFixedHeight(int(m_spaces.size()) * lineHeight);
    update();
}

std::array<QString, 3> BimRoomList::cells(int line) const
{
    // The line must lie between 0 and count() - 1; at() throws otherwise. A space without an area
    // gives an empty third text, and paintEvent() then leaves the room to the name.
    const IfcSpaceInfo& space = *m_spaces.at(size_t(line));
    return {space.number, space.name, space.area ? BimBrowser::area(*space.area) : QString()};
}

void BimRoomList::paintEvent(QPaintEvent* event)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    const QFont numberFont = zarnFont(12, 700);
    const QFont nameFont = zarnFont(12, 400);
    const QFont areaFont = zarnFont(11.5, 400);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics areaMetrics(areaFont);
    const int first = std::max(0, event->rect().top() / lineHeight);
    const int last = std::min(count() - 1, event->rect().bottom() / lineHeight);
    constexpr int numberWidth = 70;
    constexpr int gap = 6;
    for (int line = first; line <= last; ++line) {
        const std::array<QString, 3> text = cells(line);
        const QRect box(0, line * lineHeight, width(), lineHeight);
        const int areaWidth = text[2].isEmpty() ? 0 : areaMetrics.horizontalAdvance(text[2]);
        p.setPen(t.text.toQColor());
        p.setFont(numberFont);
        p.drawText(QRect(box.left(), box.top(), numberWidth, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(numberFont).elidedText(text[0], Qt::ElideRight, numberWidth));
        const int nameLeft = box.left() + numberWidth + gap;
        // The name takes what number and area leave. At a width of 250 px with an area text of 40
        // px that is 249 - 76 - 46 = 127 px, which ends 6 px before the area.
        const int nameWidth = std::max(0, box.right() - nameLeft - (areaWidth > 0 ? areaWidth + gap : 0));
        p.setFont(nameFont);
        p.drawText(QRect(nameLeft, box.top(), nameWidth, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   nameMetrics.elidedText(text[1], Qt::ElideRight, nameWidth));
        if (areaWidth > 0) {
            p.setFont(areaFont);
            p.setPen(t.textMuted.toQColor());
            // The extra pixel brings the box up to the widget's edge, because right() is the last
            // pixel inside: 209 + 41 = 250.
            p.drawText(QRect(box.right() - areaWidth, box.top(), areaWidth + 1, box.height()),
                       Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, text[2]);
        }
    }
}

// --- BimBrowserView

BimBrowserView::BimBrowserView(std::shared_ptr<BimPageState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("bim.browser"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildStoreyPane());
    row->addWidget(buildElementPane(), 1);
    row->addWidget(buildPropertyPane());
    // Narrow until the page is known to be wide, so its least width fits a small screen.
    setNarrow(true);
    // Has to come last: it styles widgets of all three panes and ends in rebuild(), which fills
    // them from the state.
    applyTheme();
}

QWidget* BimBrowserView::buildStoreyPane()
{
    m_storeyPane = new QWidget;
    m_storeyPane->setObjectName(QStringLiteral("bim.storeys"));
    m_storeyPane->setAttribute(Qt::WA_StyledBackground);
    m_storeyPane->setFixedWidth(storeyWidth);
    auto* column = new QVBoxLayout(m_storeyPane);
    column->setContentsMargins(8, 12, 8, 8);
    column->setSpacing(6);
    m_storeyHeading = new QLabel(QStringLiteral("GESCHOSSE"));
    m_storeyHeading->setContentsMargins(6, 0, 0, 0);
    column->addWidget(m_storeyHeading);
    m_storeyList = new BimStoreyList;
    // The list does not mark the clicked row itself. The choice goes to the state, and
    // rebuildStoreys() hands it back to the list.
    connect(m_storeyList, &BimStoreyList::storeyClicked, this,
            [this](const std::optional<QString>& guid) { m_state->chooseStorey(guid); });
    column->addWidget(m_storeyList, 1);
    return m_storeyPane;
}

QWidget* BimBrowserView::buildElementPane()
{
    // Holds two pages in a fixed order: 0 for the waiting page and 1 for the list. rebuild()
    // switches to the second by its number, so the pages must be added in this order.
    m_elementPane = new QStackedWidget;
    m_elementPane->setObjectName(QStringLiteral("bim.elements"));
    // The list takes what the side panes leave; its rows cut their texts.
    m_elementPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_elementPane->setMinimumWidth(160);

    // Before the summary is read: why the list is missing, and the stored type counts.
    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("bim.waiting"));
    auto* waitColumn = new QVBoxLayout(m_waiting);
    waitColumn->setContentsMargins(16, 16, 16, 16);
    // The order of the pages is a rule here too: 0 is empty, 1 says that the model is being read
    // and 2 shows an error. rebuild() picks them by these numbers.
    m_waitingMessage = new QStackedWidget;
    m_waitingMessage->addWidget(new QWidget);
    m_waitingMessage->addWidget(centredMessage(QStringLiteral("bim.reading"), &m_readingIcon, &m_readingText));
    m_readingText->setText(QStringLiteral("Modell wird gelesen …"));
    m_waitingMessage->addWidget(centredMessage(QStringLiteral("bim.error"), &m_errorIcon, &m_errorText));
    waitColumn->addWidget(m_waitingMessage, 1);
    m_storedChipBox = new QWidget;
    m_storedChipBox->setObjectName(QStringLiteral("bim.storedTypes"));
    auto* storedColumn = new QVBoxLayout(m_storedChipBox);
    storedColumn->setContentsMargins(0, 0, 0, 0);
    // Scrolls sideways where the pane is narrower than a row of chips.
    auto* storedScroll = new QScrollArea;
    storedScroll->setFrameShape(QFrame::NoFrame);
    storedScroll->setWidgetResizable(true);
    storedScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    storedScroll->setWidget(m_storedChipBox);
    storedScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    waitColumn->addWidget(storedScroll);
    waitColumn->addStretch(1);
    m_elementPane->addWidget(m_waiting);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("bim.elementList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 10, 12, 0);
    column->setSpacing(6);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("bim.search"));
    m_search->setMinimumWidth(60);
    m_search->setPlaceholderText(QStringLiteral("Bauteil suchen (Name, Typ, Material, Kennung, GUID) …"));
    m_search->setClearButtonEnabled(true);
    // Set before the signal is connected, so the text taken from the state is not sent back to it.
    m_search->setText(m_state->search());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setSearch(text); });
    column->addWidget(m_search);

    // Fixed in height with a sideways scroll bar when needed, so many types do not push the table
    // down. rebuildChips() fills the row inside.
    m_chipScroll = new QScrollArea;
    m_chipScroll->setObjectName(QStringLiteral("bim.types"));
    m_chipScroll->setFixedHeight(chipHeight);
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chips = new QWidget;
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 2, 0, 2);
    m_chipRow->setSpacing(6);
    m_chipScroll->setWidget(chips);
    column->addWidget(m_chipScroll);

    auto* table = new QWidget;
    auto* tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    m_head = new QWidget;
    m_head->setObjectName(QStringLiteral("bim.head"));
    m_head->setAttribute(Qt::WA_StyledBackground);
    m_head->setFixedHeight(30);
    auto* head = new QHBoxLayout(m_head);
    head->setContentsMargins(12, 0, 6, 0);
    head->setSpacing(6);
    // A width of 0 means that the label shares the free space by its stretch. The stretches repeat
    // the shares in BimElementModel::columnsOf(), and the 84 px with the spacing of 6 px make up
    // its storey column of 90 px.
    const struct {
        const char* text;
        int stretch;
        int width;
    } heads[] = {{"Bauteil", 3, 0}, {"Typ", 2, 0}, {"Material", 2, 0}, {"Geschoss", 0, 84}};
    for (const auto& h : heads) {
        auto* label = new QLabel(QString::fromUtf8(h.text));
        if (h.width > 0)
            label->setFixedWidth(h.width);
        else
            label->setMinimumWidth(0);
        head->addWidget(label, h.stretch);
        m_headLabels.append(label);
    }
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("bim.count"));
    m_count->setFixedWidth(48);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(m_count);
    tableColumn->addWidget(m_head);
    // Swaps the table for a message when the filter leaves nothing, while head, search and chips
    // stay in reach to change it.
    m_listStack = new QStackedWidget;
    m_table = new BimElementTable;
    m_listStack->addWidget(m_table);
    m_noElements = new QLabel(QStringLiteral("Keine Bauteile für diese Auswahl."));
    m_noElements->setObjectName(QStringLiteral("bim.noElements"));
    m_noElements->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_noElements);
    tableColumn->addWidget(m_listStack, 1);
    column->addWidget(table, 1);
    // The row number is turned into an element at the moment of the click, through the rows shown
    // then; without a match the click is dropped.
    connect(m_table, &BimElementTable::elementClicked, this, [this](int row) {
        if (const IfcElementInfo* element = m_table->elements().element(row))
            m_state->chooseElement(*element);
    });
    m_elementPane->addWidget(list);
    return m_elementPane;
}

// The width is fixed and the sideways bar is off, so the texts put in here have to wrap.
// rebuildProperties() replaces the content of m_propertyColumn, while this frame stays.
QWidget* BimBrowserView::buildPropertyPane()
{
    m_propertyPane = new QScrollArea;
    m_propertyPane->setObjectName(QStringLiteral("bim.propertyPane"));
    m_propertyPane->setFixedWidth(propertyWidth);
    m_propertyPane->setWidgetResizable(true);
    m_propertyPane->setFrameShape(QFrame::NoFrame);
    m_propertyPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("bim.propertyContent"));
    m_propertyColumn = new QVBoxLayout(content);
    m_propertyColumn->setContentsMargins(14, 14, 14, 14);
    m_propertyColumn->setSpacing(4);
    m_propertyPane->setWidget(content);
    return m_propertyPane;
}

// The side panes have fixed widths and the element pane takes the rest, so these two calls set the
// whole split. Both panes must exist already.
void BimBrowserView::setNarrow(bool narrow)
{
    m_storeyPane->setFixedWidth(narrow ? narrowStoreyWidth : storeyWidth);
    m_propertyPane->setFixedWidth(narrow ? narrowPropertyWidth : propertyWidth);
}

void BimBrowserView::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    // The dots in the object names are escaped because a bare dot in a style sheet selector starts
    // a class name, and the rule would then match nothing here.
    m_storeyPane->setStyleSheet(QStringLiteral("#bim\\.storeys { background: %1; border-right: 1px solid %2; } "
                                               "#bim\\.storeys\\.list { background: transparent; border: none; }")
                                    .arg(css(t.surface), css(t.border)));
    m_storeyHeading->setFont(zarnFont(11, 800));
    m_storeyHeading->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 6px; padding: 4px 6px; }")
                                .arg(css(t.surface), css(t.text), css(t.border)));
    // The icon is a pixmap in the theme's colour, so it has to be replaced. The old action is
    // found by its name, which leaves the clear button alone; without the removal each theme
    // change would add one more icon.
    const QList<QAction*> actions = m_search->actions();
    for (QAction* action : actions)
        if (action->objectName() == QLatin1String("bim.search.icon"))
            m_search->removeAction(action);
    QAction* icon = m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                                        QLineEdit::LeadingPosition);
    icon->setObjectName(QStringLiteral("bim.search.icon"));
    m_chipScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_head->setStyleSheet(QStringLiteral("#bim\\.head { background: %1; border-bottom: 1px solid %2; }")
                              .arg(css(t.surfaceAlt), css(t.border)));
    for (QLabel* label : std::as_const(m_headLabels)) {
        label->setFont(zarnFont(11, 700));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
    }
    m_count->setFont(zarnFont(11, 700));
    m_count->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
    m_table->setStyleSheet(QStringLiteral("QTableView { background: %1; border: none; }").arg(css(t.background)));
    m_noElements->setFont(zarnFont(13, 400));
    m_noElements->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_propertyPane->setStyleSheet(QStringLiteral("#bim\\.propertyPane { background: %1; border-left: 1px solid %2; } "
                                                 "#bim\\.propertyContent { background: transparent; }")
                                      .arg(css(t.surface), css(t.border)));
    // The colour is part of the pixmap, and so is the pixel ratio of the screen at this moment.
    m_readingIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("hourglass_top"), 28, t.textMuted.toQColor(), devicePixelRatioF()));
    m_readingText->setFont(zarnFont(13, 400));
    m_readingText->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_errorIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("error_outline"), 32, t.danger.toQColor(), devicePixelRatioF()));
    m_errorText->setFont(zarnFont(13, 400));
    m_errorText->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    // Rebuilt in the new colours.
    m_storeyList->viewport()->update();
    // The keys describe content and not colours, so with the old ones rebuild() would take the
    // chips and properties for current and leave them in the former theme. The storey revision can
    // stay, since that list is merely painted again.
    m_chipKey.clear();
    m_storedChipKey.clear();
    m_propertyKey.clear();
    m_table->viewport()->update();
    rebuild();
}

// Brings the widgets in line with the state. Storeys and properties are refreshed in either case,
// while the middle pane shows the waiting page or the element list depending on whether a summary
// is there.
void BimBrowserView::rebuild()
{
    const BimPageState& s = *m_state;
    rebuildStoreys();
    if (!s.summary()) {
        m_elementPane->setCurrentWidget(m_waiting);
        // A read in progress takes precedence over an error, and with neither of them the message
        // part is empty.
        if (s.reading()) {
            m_waitingMessage->setCurrentIndex(1);
        } else if (s.error()) {
            m_errorText->setText(*s.error());
            m_waitingMessage->setCurrentIndex(2);
        } else {
            m_waitingMessage->setCurrentIndex(0);
        }
        rebuildStoredChips();
    } else {
        m_elementPane->setCurrentIndex(1);
        // While the user types, both texts agree and the field is left alone; setText() would move
        // the cursor to the end.
        if (m_search->text() != s.search()) {
            // Without the blocker the text would go back into the state through textChanged.
            const QSignalBlocker quiet(m_search);
            m_search->setText(s.search());
        }
        rebuildChips();
        const std::vector<int>& shown = s.filtered();
        m_count->setText(BimPageState::num(qint64(shown.size())));
        const IfcElementInfo* selected = s.selectedElement() ? &*s.selectedElement() : nullptr;
        // The positions refer to this summary, so the two must come from the same state. show()
        // finds out itself whether anything changed.
        m_table->elements().show(s.summary(), shown, selected ? selected->guid : QString());
        m_listStack->setCurrentWidget(shown.empty() ? static_cast<QWidget*>(m_noElements) : m_table);
    }
    rebuildProperties();
}

void BimBrowserView::rebuildStoreys()
{
    // The rows are worked out again only when the model's storeys change, so a keystroke or a
    // choice passes them by.
    if (const quint64 revision = m_state->storeyRowsRevision(); revision != m_storeyRevision) {
        m_storeyRevision = revision;
        m_storeyList->setRows(m_state->storeyRows());
    }
    // Outside the revision test, because choosing another storey does not change the rows.
    m_storeyList->setSelected(m_state->storeyGuid());
}

// Shows the most chips that storedChips allows, from the type counts the state has before a
// summary is read. The key lists what would be shown, such as "A:12;B:3;", and an equal key ends
// the call before any widget is touched.
void BimBrowserView::rebuildStoredChips()
{
    const auto& counts = m_state->typeCounts();
    QString key;
    for (size_t i = 0; i < counts.size() && i < size_t(storedChips); ++i)
        key += counts[i].first + QLatin1Char(':') + QString::number(counts[i].second) + QLatin1Char(';');
    if (key == m_storedChipKey)
        return;
    m_storedChipKey = key;
    clearLayout(m_storedChipBox->layout());
    m_storedChipBox->setVisible(!counts.empty());
    const ZarnThemeTokens& t = zarn();
    // Wrapped in rows of five, so twenty chips fit the pane.
    QHBoxLayout* line = nullptr;
    for (size_t i = 0; i < counts.size() && i < size_t(storedChips); ++i) {
        // Chips 0, 5, 10 and so on start a new row, so twelve chips make rows of 5, 5 and 2. The
        // first pass creates a row, so line is set before it is used.
        if (i % 5 == 0) {
            line = new QHBoxLayout;
            line->setSpacing(6);
            static_cast<QVBoxLayout*>(m_storedChipBox->layout())->addLayout(line);
        }
        QLabel* chip = styledLabel(BimPageState::chipLabel(counts[i].first, counts[i].second), 11.5, 500, t.text,
                                   QStringLiteral("bim.storedType.") + counts[i].first);
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px; "
                                           "padding: 3px 10px;")
                                .arg(css(t.text), css(t.surface), css(t.border)));
        line->addWidget(chip);
        // Ends a row that is full, that holds the last type or that reaches the limit. The stretch
        // keeps its chips at the left; without it they would spread over the width.
        if (i % 5 == 4 || i + 1 == counts.size() || i + 1 == size_t(storedChips))
            line->addStretch(1);
    }
    // As high as its rows, with room for the sideways scroll bar.
    if (QWidget* viewport = m_storedChipBox->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget()))
            area->setFixedHeight(counts.empty() ? 0 : m_storedChipBox->sizeHint().height() + 14);
}

// Rebuilds the row of type filters when its key changes. The key holds the storey's element count,
// the chosen type and the types with their counts, as the look of a chip depends on the choice
// too.
void BimBrowserView::rebuildChips()
{
    const BimPageState& s = *m_state;
    const auto& chips = s.typeChips();
    // The control character stands for no filter, so that case differs from a filter whose type is
    // an empty text.
    QString key = QString::number(s.storeyElementCount()) + (s.typeFilter() ? *s.typeFilter() : QStringLiteral("\x01"));
    for (const auto& [type, count] : chips)
        key += QLatin1Char(';') + type + QLatin1Char(':') + QString::number(count);
    if (key == m_chipKey)
        return;
    m_chipKey = key;
    clearLayout(m_chipRow);
    const auto add = [this](const QString& name, const QString& label, bool selected, std::optional<QString> type) {
        auto* chip = new QPushButton(label);
        chip->setObjectName(name);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(zarnFont(12, selected ? 700 : 500));
        chip->setStyleSheet(chipStyle(selected));
        // The type is captured by value, because the button outlives this loop. The handler hangs
        // on clicked, which setChecked() does not emit, so building the chips makes no choice.
        connect(chip, &QPushButton::clicked, this, [this, type] { m_state->chooseType(type); });
        m_chipRow->addWidget(chip);
    };
    // This chip carries no type, so a click on it takes the filter away. Its number is the
    // storey's element count and not the filtered one.
    add(QStringLiteral("bim.type.all"), QStringLiteral("Alle ") + BimPageState::num(s.storeyElementCount()),
        !s.typeFilter(), std::nullopt);
    // Without a filter the comparison is false for each type, which leaves the chip for all types
    // as the selected one.
    for (const auto& [type, count] : chips)
        add(QStringLiteral("bim.type.") + type, BimPageState::chipLabel(type, count), s.typeFilter() == type, type);
    m_chipRow->addStretch(1);
}

void BimBrowserView::rebuildProperties()
{
    const BimPageState& s = *m_state;
    const std::optional<IfcElementInfo>& element = s.selectedElement();
    // The element alone is not enough, since its label rows are looked up in the summary.
    const bool withElement = element && s.summary();
    // With an element the storey is left out of the key, so choosing another storey does not
    // rebuild its properties. Without one the storey counts, because the room list depends on it.
    // The summary's address tells a newly read model from the earlier one even when the GUIDs are
    // the same.
    const QString key = withElement
                            ? QStringLiteral("e:") + element->guid + QString::number(quintptr(s.summary().get()))
                            : QStringLiteral("r:") + QString::number(quintptr(s.summary().get())) +
                                  s.storeyGuid().value_or(QStringLiteral("\x01"));
    if (key == m_propertyKey)
        return;
    m_propertyKey = key;
    // One widget per content, dropped whole: dropping each row of a long room list on its own
    // walks the window's focus chain once per row.
    clearLayout(m_propertyColumn);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("bim.propertyBody"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    m_propertyColumn->addWidget(content);
    m_propertyColumn->addStretch(1);
    const ZarnThemeTokens& t = zarn();
    if (!withElement) {
        body->addWidget(styledLabel(QStringLiteral("EIGENSCHAFTEN"), 11, 800, t.textMuted));
        QLabel* hint = styledLabel(QStringLiteral("Ein Bauteil in der Liste anklicken, um Typ, Material, Mengen und "
                                                  "alle Eigenschaften zu sehen."),
                                   12, 400, t.textMuted, QStringLiteral("bim.properties.hint"));
        hint->setWordWrap(true);
        body->addWidget(hint);
        // Without a summary the list is empty, and then the heading and the gap before it are left
        // out as well.
        std::vector<const IfcSpaceInfo*> spaces =
            s.summary() ? BimBrowser::spacesOf(*s.summary(), s.storeyGuid()) : std::vector<const IfcSpaceInfo*>();
        if (!spaces.empty()) {
            body->addSpacing(12);
            // The number is read here because the vector is moved away a few lines below.
            body->addWidget(styledLabel(QStringLiteral("RÄUME (%1)").arg(spaces.size()), 11, 800, t.textMuted,
                                        QStringLiteral("bim.rooms")));
            // One painted widget for the whole list, so even many rooms add no labels. It gets the
            // summary as well, to keep the spaces it points to alive.
            auto* rooms = new BimRoomList;
            rooms->setRooms(s.summary(), std::move(spaces));
            body->addWidget(rooms);
        }
        return;
    }
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("bim.properties"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* title =
        styledLabel(BimBrowser::propertyTitle(*element), 14, 800, t.text, QStringLiteral("bim.properties.title"));
    title->setWordWrap(true);
    column->addWidget(title);
    // Adds one line of name and value; the label rows and the property groups both use it. It
    // captures local variables by reference and so must not be kept beyond this function.
    const auto row = [&column, &t](const QString& label, const QString& value) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* name = styledLabel(label, 11.5, 400, t.textMuted);
        // The fixed width lines the values up below each other, and a longer name wraps within it.
        // Aligned to the top, the name stays beside the first line of a value that runs over
        // several.
        name->setFixedWidth(120);
        name->setWordWrap(true);
        line->addWidget(name, 0, Qt::AlignTop);
        // An empty value becomes a dash, so the property is still seen to exist.
        QLabel* shown = styledLabel(value.isEmpty() ? QStringLiteral("–") : value, 12, 500, t.text);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(shown, 1);
        column->addLayout(line);
    };
    // The rows worked out from the summary come first, and the element's own property groups
    // follow under their names.
    for (const auto& [label, value] : BimBrowser::labelRows(*s.summary(), *element))
        row(label, value);
    for (const BimPropertyGroup& group : BimBrowser::propertyGroups(element->properties)) {
        column->addSpacing(8);
        column->addWidget(styledLabel(group.name, 11.5, 800, t.accent));
        for (const auto& [name, value] : group.properties)
            row(name, value);
    }
    body->addWidget(list);
}
