/*
 * Paints an invoice's approval stages as a row of small labelled pills and describes them in a
 * tooltip. The painter class keeps no state, so the widget and painted list cells share it; the
 * widget adds the fixed size, the tooltip and the click.
 */
#include "costs/controlling/invoice_approval_dots.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// size() and paint() both use these values: 2·4 + 3·22 + 2·3 gives a width of 80, and 2·3 + 18 a
// height of 24.
constexpr qreal dotWidth = 22;
constexpr qreal dotHeight = 18;
constexpr qreal dotGap = 3;
constexpr qreal sideMargin = 4;
constexpr qreal edgeMargin = 3;

// The same values as in the approval dialog, but defined separately, so a change there has to be
// repeated here.
const QColor confirmedGreen(0x2D, 0x8A, 0x57);
const QColor openGrey(0x9A, 0xA6, 0xB2);
const QColor rejectedRed(0xC0, 0x39, 0x2B);

} // namespace

QSize InvoiceApprovalDotsPainter::size()
{
    return {static_cast<int>(2 * sideMargin + 3 * dotWidth + 2 * dotGap), static_cast<int>(2 * edgeMargin + dotHeight)};
}

void InvoiceApprovalDotsPainter::paint(QPainter& painter, const QRectF& rect, const InvoiceApprovalState& state)
{
    const bool rejected = state.rejected();
    // The painter may belong to a list that goes on painting, so font, pen and render hint are put
    // back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPointSizeF(9.5);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    qreal x = rect.left() + sideMargin;
    const qreal y = rect.center().y() - dotHeight / 2;
    for (const InvoiceApprovalStage& stage : InvoiceApprovalStage::all()) {
        const QRectF box(x, y, dotWidth, dotHeight);
        QPainterPath path;
        // Half a pixel inwards keeps the 1 pixel outline within the box.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        const bool done = state.done(stage.number);
        // Confirmed wins over rejected. After a rejection only an unconfirmed first stage turns
        // red, where the check starts again.
        const QColor line = done ? confirmedGreen : (rejected && stage.number == 1 ? rejectedRed : openGrey);
        if (done)
            painter.fillPath(path, confirmedGreen);
        painter.setPen(QPen(line, 1));
        painter.drawPath(path);
        painter.setPen(done ? QColor(Qt::white) : line);
        painter.drawText(box, Qt::AlignCenter, invoiceApprovalDotLabel(stage.number));
        x += dotWidth + dotGap;
    }
    painter.restore();
}

QString InvoiceApprovalDotsPainter::toolTip(const InvoiceApprovalState& state)
{
    QStringList lines;
    for (const InvoiceApprovalStage& stage : InvoiceApprovalStage::all()) {
        const std::optional<InvoiceApproval> approval = state.approvalOf(stage.number);
        const QString what =
            approval ? QStringLiteral("%1, %2").arg(approval->byName,
                                                    approval->decidedAt.date().toString(QStringLiteral("dd.MM.yyyy")))
                     : QStringLiteral("offen");
        // The number is filled in first; role and text follow in a single call, so a percent sign
        // in a name stays as it is.
        lines << QStringLiteral("%1. %2: %3").arg(stage.number).arg(stage.role, what);
    }
    if (state.rejected())
        lines << QStringLiteral("Zurückgewiesen: ") + state.lastRejection()->note;
    return lines.join(QLatin1Char('\n'));
}

InvoiceApprovalDots::InvoiceApprovalDots(InvoiceApprovalState state, std::function<void()> tapped, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_tapped(std::move(tapped))
{
    setToolTip(InvoiceApprovalDotsPainter::toolTip(m_state));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(InvoiceApprovalDotsPainter::size());
}

void InvoiceApprovalDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    InvoiceApprovalDotsPainter::paint(painter, rect(), m_state);
}

void InvoiceApprovalDots::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tapped)
        m_tapped();
}
