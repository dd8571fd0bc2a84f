#include "bim/bim_model_list.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/ui/zarn_text_lines.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

const QString tileKeyPrefix = QStringLiteral("bim.model.");
const QString menuKeyPrefix = QStringLiteral("bim.menu.");

constexpr int tilePadding = 10;
constexpr int tileGap = 3;

QFont nameFont()
{
    return zarnFont(13, 700);
}

QFont detailFont()
{
    return zarnFont(11.5, 400);
}

QFont missingFont()
{
    return zarnFont(11.5, 700);
}

QFont headingFont()
{
    return zarnFont(10.5, 700);
}

int textWidth(const QRect& row)
{
    return std::max(40, BimModelListView::tileRect(row).width() - 2 * tilePadding - BimModelListView::menuSize - 4);
}

// The tile's name and detail broken into at most two lines each.
struct TileText {
    QString name;
    QString detail;
    int nameHeight = 0;
    int detailHeight = 0;
};

TileText tileText(const BimListRow& row, int width)
{
    TileText text;
    text.name = ZarnTextLines::lines(row.title, nameFont(), width, 2);
    text.detail = ZarnTextLines::lines(row.detail, detailFont(), width, 2);
    text.nameHeight = QFontMetrics(nameFont()).lineSpacing() * int(text.name.count(QLatin1Char('\n')) + 1);
    text.detailHeight = QFontMetrics(detailFont()).lineSpacing() * int(text.detail.count(QLatin1Char('\n')) + 1);
    return text;
}

int tileHeight(const BimListRow& row, const TileText& text)
{
    int height = tilePadding + text.nameHeight + 2 + text.detailHeight + tilePadding + 2 * tileGap;
    if (row.missing)
        height += 2 + QFontMetrics(missingFont()).lineSpacing();
    return height;
}

class BimTileDelegate : public QStyledItemDelegate {
public:
    explicit BimTileDelegate(BimModelListView* view, const int* hoverRow)
        : QStyledItemDelegate(view), m_view(view), m_hoverRow(hoverRow)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const BimListRow& row = m_view->rows().at(index.row());
        const int width = m_view->viewport()->width();
        if (row.heading)
            return {width, BimModelListView::headingHeight};
        return {width, tileHeight(row, tileText(row, textWidth(QRect(0, 0, width, 10))))};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const BimListRow& row = m_view->rows().at(index.row());
        const QRect rect = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (row.heading) {
            p->setFont(headingFont());
            p->setPen(t.textMuted.toQColor());
            const QRect text = rect.adjusted(14, 12, -14, -4);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(headingFont()).elidedText(row.title, Qt::ElideRight, text.width()));
            p->restore();
            return;
        }
        const QRect tile = BimModelListView::tileRect(rect);
        const bool hovered = *m_hoverRow == index.row();
        QPainterPath frame;
        frame.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->fillPath(frame, (row.selected ? t.accentSoft : hovered ? t.surfaceAlt : t.surface).toQColor());
        p->setPen(QPen((row.selected ? t.accent : t.border).toQColor(), row.selected ? 1.5 : 1));
        p->drawPath(frame);

        const TileText text = tileText(row, textWidth(rect));
        const int left = tile.left() + tilePadding;
        const int width = textWidth(rect);
        int y = tile.top() + tilePadding;
        p->setFont(nameFont());
        p->setPen(t.text.toQColor());
        p->drawText(QRect(left, y, width, text.nameHeight), Qt::AlignLeft | Qt::AlignTop, text.name);
        y += text.nameHeight + 2;
        p->setFont(detailFont());
        p->setPen(t.textMuted.toQColor());
        p->drawText(QRect(left, y, width, text.detailHeight), Qt::AlignLeft | Qt::AlignTop, text.detail);
        y += text.detailHeight + 2;
        if (row.missing) {
            p->setFont(missingFont());
            p->setPen(t.danger.toQColor());
            p->drawText(QRect(left, y, width, QFontMetrics(missingFont()).lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                        QStringLiteral("Datei nicht gefunden"));
        }
        const QRect menu = BimModelListView::menuRect(rect);
        p->drawPixmap(menu.center() - QPoint(10, 10),
                      ZarnIcons::cached(QStringLiteral("more_vert"), 20, t.textMuted.toQColor(),
                                        p->device()->devicePixelRatioF()));
        p->restore();
    }

private:
    BimModelListView* m_view;
    const int* m_hoverRow;
};

} // namespace

BimModelListView::BimModelListView(QWidget* parent) : QListView(parent)
{
    ZarnPaintedList::setUp(this);
    m_model = new BimListModel(
        {BimListModel::Column::ofText(QString(), {}, [](const BimListRow& r) { return r.title; })}, this);
    setModel(m_model);
    setItemDelegate(new BimTileDelegate(this, &m_hoverRow));
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] { viewport()->update(); });
}

void BimModelListView::setRows(std::vector<BimListRow> rows)
{
    m_model->setRows(std::move(rows));
}

QRect BimModelListView::tileRect(const QRect& row)
{
    return row.adjusted(8, tileGap, -8, -tileGap);
}

QRect BimModelListView::menuRect(const QRect& row)
{
    const QRect tile = tileRect(row);
    return {tile.right() - 4 - menuSize, tile.top() + 6, menuSize, menuSize};
}

std::optional<std::pair<int, bool>> BimModelListView::parse(const QString& key) const
{
    const bool menu = key.startsWith(menuKeyPrefix);
    if (!menu && !key.startsWith(tileKeyPrefix))
        return std::nullopt;
    const QString name = key.mid(menu ? menuKeyPrefix.size() : tileKeyPrefix.size());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const BimListRow& line = m_model->at(row);
        if (!line.heading && line.title == name)
            return std::pair(row, menu);
    }
    return std::nullopt;
}

std::optional<QRect> BimModelListView::hitRect(const QString& key) const
{
    const auto parsed = parse(key);
    if (!parsed)
        return std::nullopt;
    const QRect row = visualRect(m_model->index(parsed->first, 0));
    return parsed->second ? menuRect(row) : tileRect(row);
}

bool BimModelListView::press(const QString& key)
{
    const auto parsed = parse(key);
    if (!parsed)
        return false;
    scrollTo(m_model->index(parsed->first, 0), QAbstractItemView::EnsureVisible);
    activate(parsed->first, parsed->second);
    return true;
}

QString BimModelListView::keyAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const BimListRow& row = m_model->at(index.row());
    if (row.heading)
        return {};
    const QRect rect = visualRect(index);
    if (menuRect(rect).contains(point))
        return menuKeyPrefix + row.title;
    if (tileRect(rect).contains(point))
        return tileKeyPrefix + row.title;
    return {};
}

void BimModelListView::activate(int row, bool menu)
{
    const QString id = m_model->at(row).id;
    if (menu) {
        const QRect button = menuRect(visualRect(m_model->index(row, 0)));
        emit menuRequested(id, viewport()->mapToGlobal(button.bottomLeft()));
        return;
    }
    emit modelClicked(id);
}

void BimModelListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        if (index.isValid() && !m_model->at(index.row()).heading) {
            const QRect rect = visualRect(index);
            if (menuRect(rect).contains(point) || tileRect(rect).contains(point)) {
                activate(index.row(), menuRect(rect).contains(point));
                event->accept();
                return;
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void BimModelListView::mouseMoveEvent(QMouseEvent* event)
{
    const QString key = keyAt(event->position().toPoint());
    const int row = key.isEmpty() ? -1 : indexAt(event->position().toPoint()).row();
    if (row != m_hoverRow) {
        m_hoverRow = row;
        viewport()->setCursor(row < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

bool BimModelListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave && m_hoverRow >= 0) {
        m_hoverRow = -1;
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (keyAt(help->pos()).startsWith(menuKeyPrefix))
            QToolTip::showText(help->globalPos(), QStringLiteral("Aktionen"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}
