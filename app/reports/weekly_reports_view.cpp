#include "reports/weekly_reports_view.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "reports/report_text.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

const QString weekPdfTooltip = QStringLiteral("Wochenbericht als PDF");
const QString weekKeyPrefix = QStringLiteral("report.week.");
const QString weekPdfSuffix = QStringLiteral(".pdf");

QRect weekTileRect(const QRect& card)
{
    return {card.left() + 16, card.center().y() - 22, 44, 44};
}

QRect weekChevronRect(const QRect& card)
{
    return {card.right() - 16 - 20, card.center().y() - 10, 20, 20};
}

QFont weekFiguresFont()
{
    return zarnFont(11.5);
}

// The room of the middle texts: after the tile, before the PDF button and the chevron.
int weekTextWidth(int cardWidth)
{
    return std::max(0, cardWidth - (16 + 44 + 16) - (12 + 32 + 8 + 20 + 16));
}

} // namespace

WeekCardRow WeekCardRow::of(const WeekGroup& group)
{
    return {group.key(), group.week, group.range(), group.figures()};
}

WeekCardModel::WeekCardModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Woche"), {.flex = 1}, [](const WeekCardRow& row) { return row.range; })},
          parent)
{
}

// Paints a whole card per row; the view takes the clicks.
class WeekCardDelegate : public QStyledItemDelegate {
public:
    explicit WeekCardDelegate(WeeklyReportsView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool last = index.row() == m_view->m_model->rowCount() - 1;
        const int height =
            WeeklyReportsView::cardHeightFor(m_view->m_model->at(index.row()), m_view->viewport()->width());
        return {100, height + (last ? 0 : WeeklyReportsView::cardGap)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const WeekCardRow& row = m_view->m_model->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QString key = weekKeyPrefix + row.id;
        const bool hoverCard = m_view->m_hover == key;
        const bool hoverPdf = m_view->m_hover == key + weekPdfSuffix;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = WeeklyReportsView::cardRect(row, option.rect);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->fillPath(frame, (hoverCard ? t.surfaceAlt : t.surface).toQColor());
        p->setPen(QPen((hoverCard ? t.borderStrong : t.border).toQColor(), 1));
        p->drawPath(frame);

        // "KW" above the number on an accent tile.
        const QRect tile = weekTileRect(card);
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(tile), 8, 8);
        p->fillPath(tilePath, t.accentSoft.toQColor());
        p->setPen(t.accent.toQColor());
        p->setFont(zarnFont(9.5, 600));
        p->drawText(QRect(tile.left(), tile.top() + 5, tile.width(), 14), Qt::AlignHCenter | Qt::AlignVCenter,
                    QStringLiteral("KW"));
        p->setFont(zarnFont(16, 700));
        p->drawText(QRect(tile.left(), tile.top() + 17, tile.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter,
                    QString::number(row.week));

        const QRect pdf = WeeklyReportsView::pdfRect(row, option.rect);
        const int textLeft = tile.right() + 16;
        const int textWidth = weekTextWidth(card.width());
        const QFont bold = zarnFont(13.5, 700);
        const QFont small = weekFiguresFont();
        const QString figures = WeeklyReportsView::figureLines(row.figures, card.width());
        const int figureLines = int(figures.count(QLatin1Char('\n'))) + 1;
        p->setPen(t.text.toQColor());
        p->setFont(bold);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        const int block = boldMetrics.height() + 4 + figureLines * smallMetrics.height();
        const int top = card.center().y() - block / 2;
        p->drawText(QRect(textLeft, top, textWidth, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    boldMetrics.elidedText(row.range, Qt::ElideRight, textWidth));
        p->setPen(t.textMuted.toQColor());
        p->setFont(small);
        p->drawText(QRect(textLeft, top + boldMetrics.height() + 4, textWidth, figureLines * smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignTop, figures);

        // The PDF button: an icon button, dimmed while a PDF is being made.
        const bool enabled = !m_view->m_busy;
        if (hoverPdf && enabled) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(pdf), 6, 6);
            p->fillPath(hover, t.accentSoft.toQColor());
        }
        QColor ink = (enabled ? t.accent : t.textMuted).toQColor();
        if (!enabled)
            ink.setAlphaF(0.45);
        ZarnIcons::icon(QStringLiteral("picture_as_pdf"), 20, ink)
            .paint(p, pdf.adjusted(6, 6, -6, -6), Qt::AlignCenter);
        ZarnIcons::icon(QStringLiteral("chevron_right"), 20, t.textMuted.toQColor())
            .paint(p, weekChevronRect(card), Qt::AlignCenter);
        p->restore();
    }

private:
    WeeklyReportsView* m_view;
};

WeeklyReportsView::WeeklyReportsView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("report.weekly.list"));
    ZarnPaintedList::setUp(this);
    m_model = new WeekCardModel(this);
    m_delegate = new WeekCardDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // A new width may break the figures onto another line.
    setResizeMode(QListView::Adjust);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), qOverload<>(&QWidget::update));
}

WeeklyReportsView::~WeeklyReportsView() = default;

void WeeklyReportsView::setRows(std::vector<WeekCardRow> rows)
{
    m_model->setRows(std::move(rows));
    // The last card has no gap below it: the heights of the rows around it change.
    doItemsLayout();
}

void WeeklyReportsView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    viewport()->update();
}

QString WeeklyReportsView::figureLines(const QString& figures, int cardWidth)
{
    // Broken between the figures, never inside one ("24 Personenstunden" stays together).
    QStringList parts = figures.split(QStringLiteral(" · "));
    for (QString& part : parts)
        part.replace(QLatin1Char(' '), QChar(0x00A0));
    const QString lines =
        ReportText::lines(parts.join(QStringLiteral(" · ")), weekFiguresFont(), weekTextWidth(cardWidth), 2);
    return QString(lines).replace(QChar(0x00A0), QLatin1Char(' '));
}

int WeeklyReportsView::cardHeightFor(const WeekCardRow& row, int cardWidth)
{
    const int extra = int(figureLines(row.figures, cardWidth).count(QLatin1Char('\n')));
    return cardHeight + extra * QFontMetrics(weekFiguresFont()).height();
}

QRect WeeklyReportsView::cardRect(const WeekCardRow& row, const QRect& rowRect)
{
    return {rowRect.left(), rowRect.top(), rowRect.width(), cardHeightFor(row, rowRect.width())};
}

QRect WeeklyReportsView::pdfRect(const WeekCardRow& row, const QRect& rowRect)
{
    const QRect card = cardRect(row, rowRect);
    return {weekChevronRect(card).left() - 8 - 32, card.center().y() - 16, 32, 32};
}

std::optional<QRect> WeeklyReportsView::hitRect(const QString& key) const
{
    if (!key.startsWith(weekKeyPrefix))
        return std::nullopt;
    QString id = key.mid(weekKeyPrefix.size());
    const bool pdf = id.endsWith(weekPdfSuffix);
    if (pdf)
        id.chop(weekPdfSuffix.size());
    const int row = m_model->indexOf(id);
    if (row < 0)
        return std::nullopt;
    const QRect rect = visualRect(m_model->index(row, 0));
    const WeekCardRow& card = m_model->at(row);
    return pdf ? pdfRect(card, rect) : cardRect(card, rect);
}

bool WeeklyReportsView::press(const QString& key)
{
    if (!hitRect(key))
        return false;
    QString id = key.mid(weekKeyPrefix.size());
    if (id.endsWith(weekPdfSuffix))
        id.chop(weekPdfSuffix.size());
    scrollTo(m_model->index(m_model->indexOf(id), 0), QAbstractItemView::EnsureVisible);
    activate(key);
    return true;
}

QString WeeklyReportsView::keyAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const QRect rect = visualRect(index);
    const WeekCardRow& row = m_model->at(index.row());
    const QString key = weekKeyPrefix + row.id;
    if (pdfRect(row, rect).contains(point))
        return key + weekPdfSuffix;
    if (cardRect(row, rect).contains(point))
        return key;
    return {};
}

void WeeklyReportsView::activate(const QString& key)
{
    QString id = key.mid(weekKeyPrefix.size());
    if (id.endsWith(weekPdfSuffix)) {
        id.chop(weekPdfSuffix.size());
        // A disabled button takes no press.
        if (!m_busy)
            emit pdfRequested(id);
        return;
    }
    emit weekOpened(id);
}

void WeeklyReportsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QString key = keyAt(event->position().toPoint());
        if (!key.isEmpty()) {
            activate(key);
            event->accept();
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void WeeklyReportsView::mouseMoveEvent(QMouseEvent* event)
{
    setHover(keyAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

bool WeeklyReportsView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        setHover({});
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (keyAt(help->pos()).endsWith(weekPdfSuffix))
            QToolTip::showText(help->globalPos(), weekPdfTooltip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void WeeklyReportsView::setHover(const QString& key)
{
    if (key == m_hover)
        return;
    m_hover = key;
    viewport()->setCursor(key.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}
