/*
 * Shows markups and layers of the viewer state as painted lists, plus a list for picking one layer
 * by name. State changes arrive as flags, the panels rebuild their rows from the state, and
 * delegates paint those rows without a widget per row. Input takes the opposite way: a mouse
 * position becomes a text key, a press and release on the same key becomes a signal, and the panel
 * calls the state. The same keys let a row be located or pressed by name. Geometry used for
 * painting and for hit testing has to agree, which is why the bin's rectangle comes from one
 * function.
 */
#include "cad/cad_panels.h"

#include "cad/painting/cad_painter.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/ui/zarn_text_lines.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString cadMarkupKeyPrefix = QStringLiteral("cad.markup.");
const QString cadDeleteSuffix = QStringLiteral(".delete");
const QString cadLayerKeyPrefix = QStringLiteral("cad.layer.");
// This prefix itself begins with the layer prefix, so code that reads layer keys has to rule it
// out first.
const QString cadPickKeyPrefix = QStringLiteral("cad.layer.pick.");
constexpr int cadRowPadding = 12;

QString cadMarkupIcon(CadMarkupKind kind)
{
    // No default case, so the compiler can warn when a kind is added without an icon; the return
    // below covers values outside the enumeration.
    switch (kind) {
    case CadMarkupKind::cloud:
        return QStringLiteral("cloud_queue");
    case CadMarkupKind::arrow:
        return QStringLiteral("north_east");
    case CadMarkupKind::rect:
        return QStringLiteral("crop_square");
    case CadMarkupKind::line:
        return QStringLiteral("horizontal_rule");
    case CadMarkupKind::pen:
        return QStringLiteral("gesture");
    case CadMarkupKind::text:
        return QStringLiteral("text_fields");
    }
    return QStringLiteral("horizontal_rule");
}

// Small bold capitals in the muted colour.
QLabel* cadPanelHeader(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(zarnFont(11, 700));
    label->setStyleSheet(QStringLiteral("color: %1; letter-spacing: 0.5px;").arg(css(zarn().textMuted)));
    return label;
}

// Row index and whether the key names the bin; -1 for another key.
std::pair<int, bool> cadMarkupKey(const QString& key)
{
    // "cad.markup.3.delete" gives {3, true} and "cad.markup.3" gives {3, false}. For
    // "cad.markup.x.delete" the row is -1 while the bin flag is still true, so callers must check
    // the row first.
    if (!key.startsWith(cadMarkupKeyPrefix))
        return {-1, false};
    QString rest = key.mid(cadMarkupKeyPrefix.size());
    const bool bin = rest.endsWith(cadDeleteSuffix);
    if (bin)
        rest.chop(cadDeleteSuffix.size());
    bool ok = false;
    const int row = rest.toInt(&ok);
    return {ok && row >= 0 ? row : -1, bin};
}

// Paints a markup row from the model's row data: icon at the left, title over author line in the
// middle, bin at the right. It reads the row through the view instead of through item roles.
class CadMarkupDelegate : public QStyledItemDelegate {
public:
    // Between the icon and the bin.
    static int titleWidth(const QRect& row)
    {
        // Leaves 10 pixels after the icon and 6 before the bin. For a row from x 0 with width 300
        // the bin starts at 263, so the title gets 263 - 6 - (12 + iconSize + 10). The left part
        // must stay equal to textLeft in paint, or the title runs into the bin.
        return CadMarkupListView::deleteRect(row).left() - 6 -
               (row.left() + cadRowPadding + CadMarkupListView::iconSize + 10);
    }

    explicit CadMarkupDelegate(CadMarkupListView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CadMarkupRow& row = m_view->listModel()->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QRect rect = option.rect;
        // The view uses one painter for its rows, so font and pen must be put back for the next
        // one.
        p->save();
        if (row.selected)
            p->fillRect(rect, t.accent.withAlpha(0.08).toQColor());
        const qreal ratio = m_view->devicePixelRatioF();
        const int iconTop = rect.top() + (rect.height() - CadMarkupListView::iconSize) / 2;
        p->drawPixmap(rect.left() + cadRowPadding, iconTop,
                      ZarnIcons::cached(cadMarkupIcon(row.kind), CadMarkupListView::iconSize,
                                        QColor::fromRgba(row.color), ratio));
        const QRect bin = CadMarkupListView::deleteRect(rect);
        // Centres the 17 pixel icon in the 28 pixel press area: (28 - 17) / 2 = 5 pixels in from
        // its left and top.
        p->drawPixmap(bin.left() + (bin.width() - 17) / 2, bin.top() + (bin.height() - 17) / 2,
                      ZarnIcons::cached(QStringLiteral("delete"), 17, t.textMuted.toQColor(), ratio));
        const int textLeft = rect.left() + cadRowPadding + CadMarkupListView::iconSize + 10;
        const int textWidth = titleWidth(rect);
        const QFont titleFont = zarnFont(13, 600);
        const QFontMetrics titleMetrics(titleFont);
        const QString title = ZarnTextLines::lines(row.title, titleFont, textWidth, 2);
        // The wrapped text carries its breaks as line feeds, so one break means two lines; even an
        // empty title counts as one line.
        const int titleLines = int(title.count(QLatin1Char('\n'))) + 1;
        p->setFont(titleFont);
        p->setPen(t.text.toQColor());
        // One title line sits in the middle with its author line.
        const int block = titleMetrics.lineSpacing() * titleLines + 2 + QFontMetrics(zarnFont(11)).height();
        const int top = rect.top() + (rect.height() - block) / 2;
        p->drawText(QRect(textLeft, top, textWidth, titleMetrics.lineSpacing() * titleLines),
                    Qt::AlignLeft | Qt::AlignTop, title);
        const QFont metaFont = zarnFont(11);
        p->setFont(metaFont);
        p->setPen(t.textMuted.toQColor());
        const int metaTop = top + titleMetrics.lineSpacing() * titleLines + 2;
        p->drawText(QRect(textLeft, metaTop, textWidth, QFontMetrics(metaFont).height()), Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(metaFont).elidedText(row.meta, Qt::ElideRight, textWidth));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The full viewport width makes the row reach the right edge, from which the bin is
        // placed.
        return {m_view->viewport()->width(), CadMarkupListView::rowHeight};
    }

private:
    CadMarkupListView* m_view;
};

// Paints a layer row from both ends: eye and colour swatch from the left, the count from the
// right, and the name in what is left between them.
class CadLayerDelegate : public QStyledItemDelegate {
public:
    explicit CadLayerDelegate(CadLayerListView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CadLayerRow& row = m_view->listModel()->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QRect rect = option.rect;
        p->save();
        // Eye and name share this colour, so a hidden layer looks muted as a whole; its swatch
        // keeps the layer's colour.
        const QColor ink = row.visible ? t.text.toQColor() : t.textMuted.toQColor();
        int x = rect.left() + cadRowPadding;
        p->drawPixmap(x, rect.top() + (rect.height() - 16) / 2,
                      ZarnIcons::cached(row.visible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                        16, ink, m_view->devicePixelRatioF()));
        x += 16 + 8;
        const QRect swatch(x, rect.top() + (rect.height() - 10) / 2, 10, 10);
        // The colour shown depends on the background as well as on the layer, which is why the
        // view has to know whether it is dark.
        p->fillRect(swatch, CadPainter::displayColor(row.color, m_view->dark()));
        p->setPen(t.border.toQColor());
        // A one pixel outline is drawn just beyond a rectangle's right and bottom edges, so the
        // rectangle shrinks by one to keep the border within the 10 by 10 swatch.
        p->drawRect(swatch.adjusted(0, 0, -1, -1));
        x += 10 + 8;
        const QFont small = zarnFont(11);
        const QString count = QString::number(row.count);
        // Measured before the name is drawn, as the name has to give way to the number and not the
        // other way round.
        const int countWidth = QFontMetrics(small).horizontalAdvance(count);
        const QRect countRect(rect.right() - cadRowPadding - countWidth, rect.top(), countWidth, rect.height());
        p->setFont(small);
        p->setPen(t.textMuted.toQColor());
        p->drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);
        const QFont plain = zarnFont(12);
        p->setFont(plain);
        p->setPen(ink);
        // For a row from x 0 with width 300 and a count 20 wide, x is 12 + 24 + 18 = 54 and the
        // count starts at 299 - 12 - 20 = 267, leaving 267 - 8 - 54 = 205 for the name. A longer
        // name ends in an ellipsis.
        const int nameWidth = countRect.left() - 8 - x;
        p->drawText(QRect(x, rect.top(), nameWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(plain).elidedText(row.id, Qt::ElideRight, nameWidth));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_view->viewport()->width(), CadLayerListView::rowHeight};
    }

private:
    CadLayerListView* m_view;
};

// Paints a name of the picker. The current layer's tint takes precedence over the hover tint, so
// pointing at it changes nothing.
class CadPickDelegate : public QStyledItemDelegate {
public:
    explicit CadPickDelegate(CadLayerPickView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const QString name = m_view->names().value(index.row());
        // Compared by name, not by row; a current name that is not in the list marks no row.
        const bool current = name == m_view->current();
        p->save();
        if (current)
            p->fillRect(option.rect, t.accent.withAlpha(0.12).toQColor());
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, t.text.withAlpha(0.05).toQColor());
        const QFont font = zarnFont(12, current ? 600 : 400);
        p->setFont(font);
        p->setPen(current ? t.accent.toQColor() : t.text.toQColor());
        const QRect text = option.rect.adjusted(10, 0, -10, 0);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_view->viewport()->width(), CadLayerPickView::rowHeight};
    }

private:
    CadLayerPickView* m_view;
};

} // namespace

CadMarkupRowModel::CadMarkupRowModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Markierung"), {.flex = 1},
                                    [](const CadMarkupRow& row) { return row.title; })},
                    parent)
{
}

CadLayerRowModel::CadLayerRowModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Layer"), {.flex = 1}, [](const CadLayerRow& row) { return row.id; })}, parent)
{
}

// ---- Rows with named parts ----

void CadKeyedListView::mousePressEvent(QMouseEvent* event)
{
    // The key under the pointer is remembered instead of acting at once. Another button clears it,
    // so its release cannot finish a click begun before. The base class is not called, which keeps
    // Qt's own selection and dragging out of it.
    m_pressedKey = event->button() == Qt::LeftButton ? keyAt(event->position().toPoint()) : QString();
    event->accept();
}

void CadKeyedListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before anything else, so whatever the press sets off finds no click pending. Both
    // keys must be equal: pressing on "cad.markup.3" and releasing on "cad.markup.3.delete" does
    // nothing, which lets the user back out by moving away.
    const QString pressed = std::exchange(m_pressedKey, {});
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && keyAt(event->position().toPoint()) == pressed)
        press(pressed);
}

// ---- Markup rows ----

CadMarkupListView::CadMarkupListView(QWidget* parent) : CadKeyedListView(parent), m_model(new CadMarkupRowModel(this))
{
    setObjectName(QStringLiteral("cad.markupPanel.list"));
    setModel(m_model);
    setItemDelegate(new CadMarkupDelegate(this));
    ZarnPaintedList::setUp(this);
    setUniformItemSizes(true);
}

void CadMarkupListView::setRows(std::vector<CadMarkupRow> rows)
{
    // The panel refreshes on selection and scene changes too; equal rows leave the model untouched
    // and avoid needless updates.
    if (rows == m_model->rows())
        return;
    m_model->setRows(std::move(rows));
}

QRect CadMarkupListView::deleteRect(const QRect& row)
{
    // The 4 moves the square into the row's right padding, so the smaller icon inside it looks
    // aligned with the padding. For a row from x 0 with width 300, right() is 299 and the square
    // runs from 263 to 290.
    return {row.right() - cadRowPadding - 28 + 4, row.top() + (row.height() - 28) / 2, 28, 28};
}

// Gives the place of a row or its bin in viewport coordinates, and nothing for a foreign key, a
// row beyond the end or a row without a valid rectangle.
std::optional<QRect> CadMarkupListView::hitRect(const QString& key) const
{
    const auto [row, bin] = cadMarkupKey(key);
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    const QRect rect = visualRect(m_model->index(row, 0));
    if (!rect.isValid())
        return std::nullopt;
    return bin ? deleteRect(rect) : rect;
}

bool CadMarkupListView::press(const QString& key)
{
    const auto [row, bin] = cadMarkupKey(key);
    if (row < 0 || row >= m_model->rowCount())
        return false;
    // Scrolls before the signal, because a receiver may remove or replace the rows and the index
    // would then no longer fit.
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    if (bin)
        emit deletePressed(row);
    else
        emit rowPressed(row);
    return true;
}

// The bin lies within its row, so it is tested after the row is found and adds its suffix to the
// row's key. Empty space below the rows gives an empty key, which the mouse handling treats as no
// press.
QString CadMarkupListView::keyAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const QString key = cadMarkupKeyPrefix + QString::number(index.row());
    return deleteRect(visualRect(index)).contains(pos) ? key + cadDeleteSuffix : key;
}

bool CadMarkupListView::viewportEvent(QEvent* event)
{
    // The rows have no widgets that could hold a tooltip, so the text is chosen from the key under
    // the pointer. Hiding it elsewhere removes the bin's tooltip when the pointer rests on another
    // part, and returning true keeps the base class from handling the event again.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (keyAt(help->pos()).endsWith(cadDeleteSuffix))
            QToolTip::showText(help->globalPos(), QStringLiteral("Löschen"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

// ---- Layer rows ----

CadLayerListView::CadLayerListView(QWidget* parent) : CadKeyedListView(parent), m_model(new CadLayerRowModel(this))
{
    setObjectName(QStringLiteral("cad.layerPanel.list"));
    setModel(m_model);
    setItemDelegate(new CadLayerDelegate(this));
    ZarnPaintedList::setUp(this);
    // One height for all: 10,000 rows are laid out without asking each.
    setUniformItemSizes(true);
}

void CadLayerListView::setRows(std::vector<CadLayerRow> rows, bool dark)
{
    // Compared before m_dark is overwritten; the new value must be in place before the model
    // causes a repaint.
    const bool recolour = dark != m_dark;
    m_dark = dark;
    const std::vector<CadLayerRow>& shown = m_model->rows();
    // The sizes are compared first because std::equal reads the second range as far as the first
    // one goes. Showing or hiding a layer keeps the ids and updates the rows in place; a filter
    // that drops a row changes the size and replaces the list.
    const bool sameIds = rows.size() == shown.size() &&
                         std::equal(rows.begin(), rows.end(), shown.begin(),
                                    [](const CadLayerRow& a, const CadLayerRow& b) { return a.id == b.id; });
    if (sameIds)
        m_model->setRows(std::move(rows));
    else
        // Another filter: a new list as a whole is cheaper than moving thousands of rows.
        m_model->replaceAll(std::move(rows));
    // The background is not part of a row, so a change of it alone gives the model nothing to
    // report and the swatches need this explicit repaint.
    if (recolour)
        viewport()->update();
}

std::optional<QRect> CadLayerListView::hitRect(const QString& key) const
{
    if (!key.startsWith(cadLayerKeyPrefix) || key.startsWith(cadPickKeyPrefix))
        return std::nullopt;
    // What follows the prefix is the layer's id, looked up among the rows now in the model; a
    // layer the filter has removed is not found.
    const int row = m_model->indexOf(key.mid(cadLayerKeyPrefix.size()));
    if (row < 0)
        return std::nullopt;
    const QRect rect = visualRect(m_model->index(row, 0));
    return rect.isValid() ? std::optional<QRect>(rect) : std::nullopt;
}

bool CadLayerListView::press(const QString& key)
{
    if (!key.startsWith(cadLayerKeyPrefix) || key.startsWith(cadPickKeyPrefix))
        return false;
    const int row = m_model->indexOf(key.mid(cadLayerKeyPrefix.size()));
    if (row < 0)
        return false;
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    // Sends the layer's own index, not the row. When a filter leaves the layers with index 4 and
    // 9, pressing the second row must toggle 9, not 1.
    emit layerPressed(m_model->at(row).index);
    return true;
}

QString CadLayerListView::keyAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    // Built from the id instead of the row number, so a key still names the same layer when the
    // rows shift between press and release.
    return index.isValid() ? cadLayerKeyPrefix + m_model->at(index.row()).id : QString();
}

// ---- Picker rows ----

CadLayerPickView::CadLayerPickView(const QStringList& names, const QString& current, QWidget* parent)
    : QListView(parent), m_names(names), m_current(current)
{
    setObjectName(QStringLiteral("cad.layerPicker.list"));
    // The model belongs to the view and is deleted with it; the delegate reads the names from the
    // view's own list, in the same order.
    setModel(new QStringListModel(names, this));
    setItemDelegate(new CadPickDelegate(this));
    ZarnPaintedList::setUp(this);
    setUniformItemSizes(true);
    // Opens with the current layer in the middle of the view. If the name is not in the list, the
    // view stays at the top.
    if (const int row = int(names.indexOf(current)); row >= 0)
        scrollTo(model()->index(row, 0), QAbstractItemView::PositionAtCenter);
}

int CadLayerPickView::rowOf(const QString& key) const
{
    // Gives -1 both for a foreign key and for an unknown name, so callers need one test; with
    // equal names the first row wins.
    return key.startsWith(cadPickKeyPrefix) ? int(m_names.indexOf(key.mid(cadPickKeyPrefix.size()))) : -1;
}

std::optional<QRect> CadLayerPickView::hitRect(const QString& key) const
{
    const int row = rowOf(key);
    if (row < 0)
        return std::nullopt;
    const QRect rect = visualRect(model()->index(row, 0));
    return rect.isValid() ? std::optional<QRect>(rect) : std::nullopt;
}

// Emits the name without scrolling to it, so a row out of sight can be chosen as well.
bool CadLayerPickView::press(const QString& key)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    emit picked(m_names[row]);
    return true;
}

void CadLayerPickView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A row number is enough here, as the names are set in the constructor and the rows do not
    // shift during a click. -1 stands for no pending press.
    m_pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    event->accept();
}

void CadLayerPickView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and reset in one step, so a release uses up the press even when it lands on another
    // row and picks nothing.
    const int pressed = std::exchange(m_pressedRow, -1);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && pressed >= 0 && index.isValid() && index.row() == pressed)
        emit picked(m_names[pressed]);
}

// ---- Markups panel ----

CadMarkupPanel::CadMarkupPanel(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("cad.markupPanel"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(6);
    m_header = cadPanelHeader(this, QStringLiteral("cad.markupPanel.title"));
    m_header->setContentsMargins(cadRowPadding, 0, cadRowPadding, 0);
    column->addWidget(m_header);
    m_empty = new QLabel(QStringLiteral("Noch keine Markierungen. Oben „Markieren“ wählen und z. B. eine Wolke um "
                                        "die Stelle ziehen."),
                         this);
    m_empty->setObjectName(QStringLiteral("cad.markupPanel.empty"));
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(cadRowPadding, 0, cadRowPadding, 0);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    column->addWidget(m_empty);
    m_list = new CadMarkupListView(this);
    // The stretch gives the list the height left below the header.
    column->addWidget(m_list, 1);
    connect(m_list, &CadMarkupListView::rowPressed, this, [this](int row) { m_state->showMarkupRow(row); });
    connect(m_list, &CadMarkupListView::deletePressed, this, [this](int row) {
        // The signal carries a row number, while the state deletes a markup. The row's id links
        // the two, so the order of rows and markups need not agree; a row past the end or an id no
        // longer present does nothing. Returning right after the deletion matters because it may
        // change the list being walked.
        if (row < m_list->listModel()->rowCount())
            for (const CadMarkup& m : m_state->markups())
                if (m.id == m_list->listModel()->at(row).id) {
                    m_state->deleteMarkup(m);
                    return;
                }
    });
    connect(m_state.get(), &CadViewerState::changed, this, &CadMarkupPanel::changed);
    // The signal reports later changes, so the rows already in the state have to be fetched once
    // here.
    refresh();
}

void CadMarkupPanel::changed(unsigned flags)
{
    // Selection counts because rows carry their selected mark. Pointer moves, pans and zooms do
    // not rebuild the list unless one of these flags comes with them.
    if (flags & (CadViewerChange::markups | CadViewerChange::selection | CadViewerChange::scene))
        refresh();
}

void CadMarkupPanel::refresh()
{
    const qsizetype count = m_state->markups().size();
    m_header->setText(QStringLiteral("MARKIERUNGEN (%1)").arg(count));
    // Hint and list exclude each other, so an empty list does not take up the panel.
    m_empty->setVisible(count == 0);
    m_list->setVisible(count > 0);
    m_list->setRows(m_state->markupRows());
}

// ---- Layer panel ----

CadLayerPanel::CadLayerPanel(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("cad.layerPanel"));
    setFixedWidth(panelWidth);
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(cadRowPadding, 0, 6, 0);
    head->setSpacing(2);
    m_header = cadPanelHeader(this, QStringLiteral("cad.layerPanel.title"));
    head->addWidget(m_header, 1);
    // Builds the two buttons in this order; the captured flag is the visibility each one sets.
    // They act on the layers shown, so a filter limits what they change.
    for (const bool visible : {true, false}) {
        auto* button = new QPushButton(visible ? QStringLiteral("Alle") : QStringLiteral("Keine"), this);
        button->setObjectName(visible ? QStringLiteral("cad.layers.all") : QStringLiteral("cad.layers.none"));
        button->setProperty("zarnKind", QStringLiteral("text"));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, visible] { m_state->setShownLayersVisible(visible); });
        head->addWidget(button);
    }
    column->addLayout(head);
    // Starts with the state's filter, so a newly built panel shows the text that already limits
    // the rows. The signal is connected further down, after this first text is in place.
    m_filter = new QLineEdit(m_state->layerFilter(), this);
    m_filter->setObjectName(QStringLiteral("cad.layers.filter"));
    m_filter->setPlaceholderText(QStringLiteral("Layer suchen …"));
    m_filter->setClearButtonEnabled(true);
    m_filter->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(cadRowPadding, 0, cadRowPadding, 0);
    filterRow->addWidget(m_filter);
    column->addLayout(filterRow);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setLayerFilter(text); });
    m_list = new CadLayerListView(this);
    column->addWidget(m_list, 1);
    connect(m_list, &CadLayerListView::layerPressed, this, [this](int index) { m_state->toggleLayer(index); });
    connect(m_state.get(), &CadViewerState::changed, this, &CadLayerPanel::changed);
    refresh();
}

void CadLayerPanel::changed(unsigned flags)
{
    // Pans and zooms leave the rows alone; only the background recolours the swatches.
    if ((flags &
         (CadViewerChange::layers | CadViewerChange::filter | CadViewerChange::history | CadViewerChange::scene)) ||
        ((flags & CadViewerChange::view) && m_state->dark() != m_list->dark()))
        refresh();
}

void CadLayerPanel::refresh()
{
    // Counts the used layers, not the rows listed, so the number does not shrink with the filter.
    m_header->setText(QStringLiteral("LAYER (%1)").arg(m_state->usedLayers().size()));
    // Setting the text moves the cursor to the end, which would disturb typing in the middle of a
    // word. The test also ends the circle in which the field changes the state and the state
    // refreshes the field.
    if (m_filter->text() != m_state->layerFilter())
        m_filter->setText(m_state->layerFilter());
    m_list->setRows(m_state->layerRows(), m_state->dark());
}
