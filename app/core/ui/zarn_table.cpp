/*
 * Builds the cells of list pages and draws the placeholder shown while rows load. The cell
 * functions return widgets without a parent, so the caller has to put them into a layout or own
 * them. For the placeholder, an animation that runs while the widget is visible writes m_value and
 * asks for a repaint, and paintEvent() hands that value to the stateless painter. The painter's
 * row heights and ZarnSkeletonPainter::height() must agree, since the widget takes its size from
 * the latter.
 */
#include "core/ui/zarn_table.h"

#include "core/theme/zarn_theme_context.h"

#include <QLabel>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

// A label that keeps one line and cuts its end with an ellipsis.
class CellLabel : public QLabel {
public:
    CellLabel(const QString& text, Qt::Alignment align) : QLabel(text), m_full(text)
    {
        setAlignment(align | Qt::AlignVCenter);
        // Overrides the label's own minimum, which would be the width of its text and keep the
        // column from shrinking.
        setMinimumWidth(1);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        const QMargins m = contentsMargins();
        // Cuts from m_full each time, because QLabel holds the shortened text and could not bring
        // back the rest when the cell grows. The base setText() leaves m_full alone.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width() - m.left() - m.right()));
        QLabel::resizeEvent(e);
    }

private:
    QString m_full;
};

} // namespace

QLabel* ZarnTable::head(const QString& label, const HeadOptions& options)
{
    auto* cell = new CellLabel(label.toUpper(), options.right ? Qt::AlignRight : Qt::AlignLeft);
    QFont f = zarnFont(9.5, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    cell->setFont(f);
    cell->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    // The gap after the label: 12 when right-aligned, 8 otherwise.
    cell->setContentsMargins(0, 0, options.right ? 12 : 8, 0);
    // Flex wins over a width when both are set. Ignored takes the text's width out of the layout's
    // sums, so the stretch factor alone shares out the space; with neither option the cell keeps
    // its natural width.
    if (options.flex) {
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    } else if (options.width) {
        cell->setFixedWidth(qRound(*options.width));
    }
    return cell;
}

QLabel* ZarnTable::number(const QString& text, double width, const NumberOptions& options)
{
    auto* cell = new CellLabel(text, Qt::AlignRight);
    cell->setFont(zarnFont(zarnText().bodyMedium.size, options.bold ? 800 : 500));
    if (options.color)
        cell->setStyleSheet(QStringLiteral("color: %1;").arg(css(*options.color)));
    cell->setContentsMargins(0, 0, 12, 0);
    // The width includes the 12 px gap on the right, so a cell of 80 leaves 68 for the number.
    cell->setFixedWidth(qRound(width));
    return cell;
}

QToolButton* ZarnTable::action(const QIcon& icon, std::function<void()> onPressed, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setIcon(icon);
    button->setIconSize(QSize(17, 17));
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0; margin: 0; }"));
    // An empty function gives a disabled button and no connection, since calling an empty
    // std::function throws.
    button->setEnabled(static_cast<bool>(onPressed));
    if (onPressed)
        QObject::connect(button, &QToolButton::clicked, button, [onPressed] { onPressed(); });
    return button;
}

// ---- skeleton ----------------------------------------------------------------------

double zarnSkeletonBarFactor(int row, int column)
{
    // Ranges from 0.45 to 0.85 in steps of 0.1: row 2, column 1 gives 17 % 5 = 2, so 0.65. One
    // step right adds 3 and one step down adds 7 before the remainder, so neighbouring bars differ
    // in their factor.
    return ((7 * row + 3 * column) % 5) * 0.1 + 0.45;
}

ZarnColor ZarnSkeletonPainter::barColor(double pulse)
{
    // A pulse from 0 to 1 moves the mix from 0.35 to 0.8, so the bars stay tinted at the lowest
    // point.
    return ZarnColor::blend(zarn().surfaceAlt, zarn().border, 0.35 + 0.45 * pulse);
}

void ZarnSkeletonPainter::paint(QPainter& p, const QRectF& rect, int rows, const std::vector<int>& flex, double pulse)
{
    const ZarnThemeTokens& t = zarn();
    const QColor bar = barColor(pulse).toQColor();
    int total = 0;
    for (int f : flex)
        total += f;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    double y = rect.top();
    // Row -1 is the heading, drawn even when there are no body rows. Eight rows reach 32 + 8 × 40
    // = 352.
    for (int r = -1; r < rows; ++r) {
        const bool heading = r < 0;
        const double h = heading ? 32.0 : 40.0;
        const QRectF rowRect(rect.left(), y, rect.width(), h);
        if (heading)
            p.fillRect(rowRect, t.surfaceAlt.toQColor());
        p.fillRect(QRectF(rowRect.left(), rowRect.bottom() - 1, rowRect.width(), 1), t.border.toQColor());
        const QRectF inner = rowRect.adjusted(22, 0, -22, 0);
        double x = inner.left();
        for (size_t c = 0; c < flex.size(); ++c) {
            // Columns share the inner width by flex: with {3, 4, 2, 1, 3} and a rect 694 wide, 650
            // remain and the first gets 650 × 3 / 13 = 150, so its bar in row 0 is 67.5 long. A
            // sum of 0 gives empty cells instead of a division by zero.
            const double cellWidth = total > 0 ? inner.width() * flex[c] / total : 0.0;
            const double factor = heading ? 0.4 : zarnSkeletonBarFactor(r, static_cast<int>(c));
            const double barHeight = heading ? 8.0 : 10.0;
            p.setPen(Qt::NoPen);
            p.setBrush(bar);
            p.drawRoundedRect(QRectF(x, rowRect.center().y() - barHeight / 2, cellWidth * factor, barHeight), 4, 4);
            x += cellWidth;
        }
        y += h;
    }
    p.restore();
}

ZarnTableSkeleton::ZarnTableSkeleton(int rows, std::vector<int> flex, QWidget* parent)
    : QWidget(parent), m_rows(rows), m_flex(std::move(flex))
{
    setAccessibleName(QStringLiteral("Wird geladen"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(qRound(ZarnSkeletonPainter::height(m_rows)));
}

QSize ZarnTableSkeleton::sizeHint() const
{
    return {600, qRound(ZarnSkeletonPainter::height(m_rows))};
}

bool ZarnTableSkeleton::pulsing() const
{
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void ZarnTableSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_pulse) {
        // 0 → 1 in 900 ms, back in 900 ms, for as long as it is shown.
        m_pulse = new QVariantAnimation(this);
        // One loop covers both the rise and the fall. Ending on the value it starts with keeps the
        // repeat free of a jump.
        m_pulse->setDuration(1800);
        m_pulse->setKeyValueAt(0.0, 0.0);
        m_pulse->setKeyValueAt(0.5, 1.0);
        m_pulse->setKeyValueAt(1.0, 0.0);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_value = v.toDouble();
            update();
        });
    }
    m_pulse->start();
}

// Ends the animation so that a hidden placeholder causes no more repaints. Clearing the pointer
// makes pulsing() false and lets the next showEvent() build a new one; deleteLater() removes the
// old one from the event loop.
void ZarnTableSkeleton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_pulse) {
        m_pulse->stop();
        m_pulse->deleteLater();
        m_pulse = nullptr;
    }
}

void ZarnTableSkeleton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ZarnSkeletonPainter::paint(p, QRectF(rect()), m_rows, m_flex, m_value);
}
