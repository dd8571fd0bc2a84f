/*
 * Shows review entries as cards in a list view and reports a click on an entry that has a task.
 * The view and its delegate share one model: setRows() replaces its content, and the delegate
 * reads whole rows from it by row number instead of going through item roles. While painting, the
 * lead takes room from the left, the chip and the days take room from the right, and the title
 * gets what remains. The hover outline, the pointing hand and the click all depend on the same
 * condition, a non-empty task id.
 */
#include "schedule/schedule_review_list.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

// The fixed text offsets in paint() rely on this height. Less the gap of 4 above and below, a card
// is 58 high, and the subtitle line ends at 32 + 20 = 52 inside it.
constexpr int reviewRowHeight = 66;
constexpr int reviewGap = 4; // half the reviewGap between two entries
// Width of the date column left of a milestone. The time line runs at 96 + 18 = 114 and the card
// starts at 96 + 40 = 136, so the diamond fits between them.
constexpr int reviewLeadWidth = 96;

QColor reviewAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

class ScheduleReviewDelegate : public QStyledItemDelegate {
public:
    ScheduleReviewDelegate(ScheduleReviewModel* rows, QObject* parent) : QStyledItemDelegate(parent), m_rows(rows) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, reviewRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Leaves before save(), so the painter's save and restore stay balanced on this path as
        // well.
        if (index.row() < 0 || index.row() >= m_rows->rowCount())
            return;
        const ScheduleReviewRow& row = m_rows->at(index.row());
        const ZarnThemeTokens& t = zarn();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QRect card = option.rect.adjusted(0, reviewGap, -2, -reviewGap);
        const bool milestone = row.lead == ScheduleReviewRow::Lead::milestone;
        // Gets the full row rectangle instead of the card, because the line has to cross the gaps
        // to meet the pieces of the neighbouring rows.
        if (milestone)
            paintTimeLine(p, option.rect, row);
        const int cardLeft = milestone ? option.rect.left() + reviewLeadWidth + 40 : option.rect.left();
        card.setLeft(cardLeft);
        QPainterPath frame;
        // The half pixel inset puts the centre of the 1 pixel pen on pixel centres; on the bare
        // edge, antialiasing would smear the outline over two pixels.
        frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->fillPath(frame, t.surface.toQColor());
        // A row that opens nothing does not react to the pointer. Findings keep their own outline
        // colour even when hovered.
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver) && !row.taskId.isEmpty();
        QColor outline = row.lead == ScheduleReviewRow::Lead::finding
                             ? reviewAlpha(row.color, 0.45)
                             : (hovered ? t.borderStrong : t.border).toQColor();
        p->setPen(QPen(outline, 1));
        p->drawPath(frame);

        // x is where the title will start. Each lead moves it by its own width plus a gap: 22 + 14
        // for the icon, 52 + 14 for the date box, 80 + 10 for the code. A milestone leaves it
        // alone, as its lead stands outside the card.
        int x = card.left() + 14;
        const int middle = card.center().y();
        switch (row.lead) {
        case ScheduleReviewRow::Lead::finding:
            p->drawPixmap(
                x, middle - 11,
                ZarnIcons::pixmap(QStringLiteral("warning_amber"), 22, row.color, p->device()->devicePixelRatioF()));
            x += 36;
            break;
        case ScheduleReviewRow::Lead::dateBox: {
            const QRect box(x, middle - 18, 52, 36);
            QPainterPath boxPath;
            boxPath.addRoundedRect(QRectF(box), 8, 8);
            p->fillPath(boxPath, reviewAlpha(row.color, 0.12));
            p->setPen(row.color);
            p->setFont(zarnFont(13, 900));
            p->drawText(box, Qt::AlignCenter, row.leadText);
            x += 66;
            break;
        }
        case ScheduleReviewRow::Lead::code:
            p->setPen(t.text.toQColor());
            p->setFont(zarnFont(12.5, 700));
            p->drawText(QRect(x, card.top(), 80, card.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        p->fontMetrics().elidedText(row.leadText, Qt::ElideRight, 80));
            x += 90;
            break;
        case ScheduleReviewRow::Lead::milestone:
            break;
        }

        // right is the end of the free room. Each block drawn below is placed against it and then
        // moves it left by the block's width and 14 pixels, so the chip has to come before the
        // days.
        int right = card.right() - 14;
        if (!row.chip.isEmpty()) {
            p->setFont(zarnFont(11.5, 700));
            // 20 is the padding of both sides together: a text 50 wide gives a chip 70 wide.
            // Radius 12 is half the height of 24, which makes the ends round.
            const int width = p->fontMetrics().horizontalAdvance(row.chip) + 20;
            const QRect chip(right - width, middle - 12, width, 24);
            QPainterPath chipPath;
            chipPath.addRoundedRect(QRectF(chip), 12, 12);
            // A default constructed chipFill is invalid and stands for the theme's surface colour.
            p->fillPath(chipPath, row.chipFill.isValid() ? row.chipFill : t.surfaceAlt.toQColor());
            p->setPen(row.chipText);
            p->drawText(chip, Qt::AlignCenter, row.chip);
            right = chip.left() - 14;
        }
        // A filled detail changes the role of trailing: instead of one vertically centred text it
        // becomes the lower line of a two-line column.
        const bool comparison = !row.detail.isEmpty();
        if (!row.trailing.isEmpty() && !comparison) {
            p->setFont(zarnFont(11.5, 600));
            p->setPen(t.textMuted.toQColor());
            const int width = p->fontMetrics().horizontalAdvance(row.trailing);
            p->drawText(QRect(right - width, card.top(), width, card.height()), Qt::AlignVCenter, row.trailing);
            right -= width + 14;
        }
        if (comparison) {
            // The baseline's days above the current ones, in a column of their own.
            p->setFont(zarnFont(11, 400));
            // The wider text sets the column, so both lines start at the same left edge whichever
            // is longer.
            const int width = std::max(p->fontMetrics().horizontalAdvance(row.detail),
                                       p->fontMetrics().horizontalAdvance(row.trailing));
            const QRect column(right - width, card.top() + 12, width, card.height() - 24);
            p->setPen(t.textMuted.toQColor());
            p->drawText(column, Qt::AlignTop | Qt::AlignLeft, row.detail);
            p->setPen(t.text.toQColor());
            p->drawText(column, Qt::AlignBottom | Qt::AlignLeft, row.trailing);
            right -= width + 14;
        }
        // In a narrow view the blocks can meet or cross. With right at 100 and x at 95 the title
        // still gets 20 instead of 5, and the width passed on never becomes negative.
        const int textWidth = std::max(20, right - x);
        p->setPen(t.text.toQColor());
        p->setFont(zarnFont(13, 700));
        const bool twoLines = !row.subtitle.isEmpty();
        // Without a subtitle the title uses the whole card height and so ends up vertically
        // centred.
        const QRect titleRect(x, twoLines ? card.top() + 11 : card.top(), textWidth, twoLines ? 20 : card.height());
        p->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(row.title, Qt::ElideRight, textWidth));
        if (twoLines) {
            p->setPen(t.textMuted.toQColor());
            p->setFont(zarnFont(11.5, 400));
            p->drawText(QRect(x, card.top() + 32, textWidth, 20), Qt::AlignVCenter | Qt::AlignLeft,
                        p->fontMetrics().elidedText(row.subtitle, Qt::ElideRight, textWidth));
        }
        p->restore();
    }

private:
    // The date, the line pieces above and below and the diamond between them.
    static void paintTimeLine(QPainter* p, const QRect& rect, const ScheduleReviewRow& row)
    {
        const ZarnThemeTokens& t = zarn();
        p->setPen(t.text.toQColor());
        p->setFont(zarnFont(12.5, 700));
        p->drawText(QRect(rect.left(), rect.top(), reviewLeadWidth, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    row.leadText);
        const double cx = rect.left() + reviewLeadWidth + 18;
        const double cy = rect.center().y() + 0.5;
        QPen line(reviewAlpha(row.color, 0.45), 2);
        p->setPen(line);
        // The line stops 9 short of the centre because the corners of the rotated square reach 6 *
        // 1.41, about 8.5.
        if (row.lineAbove)
            p->drawLine(QPointF(cx, rect.top()), QPointF(cx, cy - 9));
        // QRect::bottom() is the last pixel inside the row, so one more reaches the top of the
        // next row and leaves no break in the line.
        if (row.lineBelow)
            p->drawLine(QPointF(cx, cy + 9), QPointF(cx, rect.bottom() + 1));
        p->save();
        p->translate(cx, cy);
        // 0.78 radians are about 44.7 degrees. The rotation turns around the point set by
        // translate(), which is why the square is drawn centred on the origin.
        p->rotate(0.78 * 180.0 / M_PI);
        p->fillRect(QRectF(-6, -6, 12, 12), row.color);
        p->restore();
    }

    ScheduleReviewModel* m_rows;
};

} // namespace

ScheduleReviewList::ScheduleReviewList(QWidget* parent)
    : QListView(parent),
      m_rows(new ScheduleReviewModel(
          {ScheduleReviewModel::Column::ofText(QStringLiteral("Eintrag"), ZarnHeadOptions{1, false, std::nullopt},
                                               [](const ScheduleReviewRow& row) { return row.title; })},
          this))
{
    ZarnPaintedList::setUp(this);
    setModel(m_rows);
    setItemDelegate(new ScheduleReviewDelegate(m_rows, this));
    // The delegate fetches its colours at each paint, so a repaint of the viewport is enough to
    // follow a theme change.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), qOverload<>(&QWidget::update));
}

void ScheduleReviewList::setRows(const QList<ScheduleReviewRow>& rows)
{
    m_rows->replaceAll(std::vector<ScheduleReviewRow>(rows.begin(), rows.end()));
}

// The range test has to stay in front of at(), which the short circuit then skips for a row
// outside the model.
bool ScheduleReviewList::activate(int row)
{
    if (row < 0 || row >= m_rows->rowCount() || m_rows->at(row).taskId.isEmpty())
        return false;
    emit taskOpened(m_rows->at(row).taskId);
    return true;
}

// When a row opens its task, the release ends here and QListView does not see it. Other buttons,
// empty space and rows without a task take the base class's path.
void ScheduleReviewList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && activate(index.row())) {
            event->accept();
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void ScheduleReviewList::mouseMoveEvent(QMouseEvent* event)
{
    // Over empty space the index is invalid, and testing that first keeps at() from being asked
    // for row -1. The cursor goes on the viewport because that is the widget under the pointer.
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool opens = index.isValid() && !m_rows->at(index.row()).taskId.isEmpty();
    viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}
