/*
 * Draws the lifecycle steps as a strip and turns a click into the tab of the step under it. The
 * facts are turned into steps once, in setFacts(), and both painting and hit testing work on that
 * stored list. The painter class holds no state: paint() and stepAt() get the same rectangle and
 * divide it in the same way, so the area that reacts is the area that was drawn.
 */
#include "costs/controlling/controlling_lifecycle_strip.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor stepDoneGreen = ZarnColor::fromArgb(0xFF2D8A57).toQColor();
const QColor stepOpenGrey = ZarnColor::fromArgb(0xFFDCE3E9).toQColor();
constexpr qreal stripFramePadding = 6;
constexpr qreal stripStepPadding = 10;
constexpr qreal stripChevronSize = 16;
constexpr qreal stripTextGap = 8;

// Shared by paint() and stepAt(); a padding changed in just one of them would shift the clicks
// against the drawn steps.
QRectF stripStepsArea(const QRectF& rect)
{
    return rect.adjusted(stripFramePadding, 0, -stripFramePadding, 0);
}

// The offsets are in pixels from the marker's centre. The farthest point lies about 6.5 away,
// which with half the pen width stays inside the marker radius of 11.
void paintStepCheck(QPainter& p, const QPointF& centre)
{
    QPainterPath check;
    check.moveTo(centre + QPointF(-5, 0.5));
    check.lineTo(centre + QPointF(-1.5, 4));
    check.lineTo(centre + QPointF(5.5, -3.5));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

} // namespace

void ControllingLifecycleStripPainter::paint(QPainter& p, const QRectF& rect,
                                             const QList<ControllingLifecycleStep>& steps, const QFont& font)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel, so that the one pixel wide border falls on whole pixels and is not
    // cut at the widget's edge.
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(zarn().border.toQColor(), 1));
    p.setBrush(zarn().surface.toQColor());
    p.drawRoundedRect(frame, 10, 10);

    const std::optional<qsizetype> current = ControllingLifecycle::currentStep(steps);
    const QRectF area = stripStepsArea(rect);
    // An empty list would otherwise divide by zero; the frame is still drawn.
    const qreal width = steps.isEmpty() ? 0 : area.width() / qreal(steps.size());
    QFont numberFont = font;
    numberFont.setPixelSize(11);
    numberFont.setWeight(QFont::Bold);
    QFont small = font;
    small.setPixelSize(11);
    // The chevron is fetched for the device's pixel ratio, so that it stays sharp on a scaled
    // screen.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const ControllingLifecycleStep& step = steps[i];
        // Without a current step the optional is empty and equals no index, so no step is
        // highlighted.
        const bool isCurrent = current == i;
        const QRectF cell(area.left() + width * qreal(i), area.top(), width, area.height());
        const QPointF centre(cell.left() + stripStepPadding + markerRadius, cell.center().y());
        // Done comes before current: a step that is both gets the green marker and the check, but
        // keeps the heavier title.
        const QColor fill = step.done ? stepDoneGreen : isCurrent ? zarn().accent.toQColor() : stepOpenGrey;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(centre, markerRadius, markerRadius);
        if (step.done) {
            paintStepCheck(p, centre);
        } else {
            p.setFont(numberFont);
            p.setPen(isCurrent ? QColor(Qt::white) : zarn().textMuted.toQColor());
            p.drawText(QRectF(centre.x() - markerRadius, centre.y() - markerRadius, 2 * markerRadius, 2 * markerRadius),
                       Qt::AlignCenter, QString::number(step.number));
        }

        const bool last = i == steps.size() - 1;
        const qreal textLeft = centre.x() + markerRadius + stripTextGap;
        // The last step has no chevron and ends at its padding. The others leave 12 pixels: half a
        // chevron and 4 of air. In a strip 960 wide with eight steps a cell is 118.5 wide, the
        // text runs from 40 to 106.5 and has 66.5 pixels.
        const qreal textRight = cell.right() - (last ? stripStepPadding : stripChevronSize / 2 + 4);
        const qreal textWidth = std::max<qreal>(0, textRight - textLeft);
        QFont titleFont = font;
        titleFont.setPixelSize(13);
        titleFont.setWeight(isCurrent ? QFont::Black : QFont::Bold);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF smallMetrics(small);
        // Title and subtitle are centred together as one block, not each on its own.
        const qreal top = cell.center().y() - (titleMetrics.height() + smallMetrics.height()) / 2;
        p.setFont(titleFont);
        p.setPen(zarn().text.toQColor());
        p.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(step.title, Qt::ElideRight, textWidth));
        p.setFont(small);
        p.setPen(zarn().textMuted.toQColor());
        p.drawText(QRectF(textLeft, top + titleMetrics.height(), textWidth, smallMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(step.subtitle, Qt::ElideRight, textWidth));

        if (!last) {
            // The chevron sits across the border of two cells. Its right half takes 8 pixels of
            // the next cell, whose marker starts at 10. The source rectangle is in the pixmap's
            // own pixels and is scaled down to the logical size.
            const QPixmap& chevron = ZarnIcons::cached(QStringLiteral("chevron_right"), int(stripChevronSize),
                                                       zarn().textMuted.toQColor(), dpr);
            p.drawPixmap(QRectF(cell.right() - stripChevronSize / 2, cell.center().y() - stripChevronSize / 2,
                                stripChevronSize, stripChevronSize),
                         chevron, QRectF(QPointF(0, 0), chevron.size()));
        }
    }
    p.restore();
}

std::optional<qsizetype> ControllingLifecycleStripPainter::stepAt(const QRectF& rect, qsizetype count,
                                                                  const QPointF& point)
{
    const QRectF area = stripStepsArea(rect);
    if (count <= 0 || !area.contains(point))
        return std::nullopt;
    // In a strip 960 wide with eight steps, x = 500 gives 494 / 118.5, so index 4. QRectF counts
    // its right edge as inside, where the division gives 8; the clamp turns that into 7.
    const qsizetype index = qsizetype((point.x() - area.left()) / (area.width() / qreal(count)));
    return std::clamp<qsizetype>(index, 0, count - 1);
}

ControllingLifecycleStrip::ControllingLifecycleStrip(const ControllingLifecycleFacts& facts, OpenTab open,
                                                     QWidget* parent)
    : QWidget(parent), m_open(std::move(open))
{
    setObjectName(QStringLiteral("controlling.lifecycle"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(ControllingLifecycleStripPainter::height);
    // A repaint is enough after a theme change, because paint() reads the theme's colours each
    // time.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, qOverload<>(&QWidget::update));
    setFacts(facts);
}

void ControllingLifecycleStrip::setFacts(const ControllingLifecycleFacts& facts)
{
    m_steps = ControllingLifecycle::steps(facts);
    update();
}

void ControllingLifecycleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ControllingLifecycleStripPainter::paint(painter, rect(), m_steps, font());
}

// The place of the release decides, not that of the press. An empty callback is allowed and makes
// the strip display only.
void ControllingLifecycleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<qsizetype> index =
        ControllingLifecycleStripPainter::stepAt(rect(), m_steps.size(), event->position());
    if (index && m_open)
        m_open(m_steps[*index].tab);
}
