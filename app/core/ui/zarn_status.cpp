/*
 * Turns a tone into a colour and draws two widgets with it, a chip with dot and label and a box
 * with a stripe at its left. The drawing sits in static paint() functions that take all they need
 * as arguments, so a list can call them with its own painter; each paintEvent() just passes its
 * widget's members on. Colours are looked up at every paint, so a repaint picks up the current
 * theme. The chip's size functions and paint() share the same constants and font and have to
 * change together.
 */
#include "core/ui/zarn_status.h"

#include "core/theme/zarn_theme_context.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainterPath>
#include <algorithm>

QString textForm(ZarnTone tone)
{
    // Indexed by the enum's value, so the names must keep the order of ZarnTone, and a new tone
    // needs its entry here.
    static const char* names[] = {"critical", "warning", "success", "info", "neutral"};
    return QStringLiteral("ZarnTone.") + QLatin1String(names[static_cast<int>(tone)]);
}

ZarnColor ZarnToneColor::warningText()
{
    // The light warning token is too pale for text on white.
    return zarnIsDark() ? zarn().warning : zarnArgb(0xFFA86A0C);
}

ZarnColor ZarnToneColor::color(ZarnTone tone)
{
    const ZarnThemeTokens& t = zarn();
    switch (tone) {
    case ZarnTone::critical:
        return t.danger;
    case ZarnTone::warning:
        return warningText();
    case ZarnTone::success:
        return t.success;
    case ZarnTone::info:
        return t.accent;
    case ZarnTone::neutral:
        // Leaves the switch for the muted colour below, which a value outside the enum gets as
        // well.
        break;
    }
    return t.textMuted;
}

// ---- status chip ----------------------------------------------------------------

namespace {

constexpr double kDot = 7.0;
constexpr double kGap = 6.0;
constexpr double kPadX = 8.0;
constexpr double kPadY = 3.0;

QFont chipFont()
{
    return zarnFont(11.5, 600);
}

} // namespace

ZarnStatusChip::ZarnStatusChip(const QString& label, ZarnTone tone, bool filled, QWidget* parent)
    : QWidget(parent), m_label(label), m_tone(tone), m_filled(filled)
{
    // Maximum lets a layout squeeze the chip down to minimumSizeHint(), where the label is cut,
    // but not stretch it past its natural width.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The size hints depend on the font, so the layout is told to ask for them again.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] { updateGeometry(); });
}

QSizeF ZarnStatusChip::naturalSize(const QString& label, bool filled)
{
    const QFontMetricsF fm(chipFont());
    const double pad = filled ? kPadX : 0.0;
    // A 50 px label gives 8 + 7 + 6 + 50 + 1 + 8 = 80 when filled and 64 when not. The extra pixel
    // absorbs the rounding to whole pixels, which could otherwise cut the label.
    return {pad * 2 + kDot + kGap + fm.horizontalAdvance(label) + 1, fm.height() + kPadY * 2};
}

QSize ZarnStatusChip::sizeHint() const
{
    return naturalSize(m_label, m_filled).toSize();
}

// Room for the dot and a lone ellipsis, the least that paint() can still show of a label.
QSize ZarnStatusChip::minimumSizeHint() const
{
    const QFontMetricsF fm(chipFont());
    return QSizeF((m_filled ? kPadX * 2 : 0.0) + kDot + kGap + fm.horizontalAdvance(QStringLiteral("…")),
                  fm.height() + kPadY * 2)
        .toSize();
}

void ZarnStatusChip::paint(QPainter& p, const QRectF& rect, const QString& label, ZarnTone tone, bool filled)
{
    const QColor c = ZarnToneColor::color(tone).toQColor();
    // The painter may be shared with other drawing, so pen, brush, font and render hint are put
    // back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (filled) {
        QColor fill = c;
        fill.setAlphaF(0.1);
        p.setBrush(fill);
        p.drawRoundedRect(rect, 4, 4);
    }
    const double x = rect.left() + (filled ? kPadX : 0.0);
    p.setBrush(c);
    p.drawEllipse(QRectF(x, rect.center().y() - kDot / 2, kDot, kDot));
    const QFont font = chipFont();
    p.setFont(font);
    p.setPen(c);
    // What remains right of the dot: a filled chip 80 wide has 80 - 8 - 8 - 7 - 6 = 51 for its
    // text.
    const QRectF textRect(x + kDot + kGap, rect.top(), rect.right() - (filled ? kPadX : 0.0) - x - kDot - kGap,
                          rect.height());
    const QString shown = QFontMetricsF(font).elidedText(label, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    p.restore();
}

void ZarnStatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_label, m_tone, m_filled);
}

// ---- stripe box ------------------------------------------------------------------

ZarnStripeBox::ZarnStripeBox(const ZarnStripeStyle& style, QWidget* child, QWidget* parent)
    : QWidget(parent), m_style(style)
{
    auto* layout = new QHBoxLayout(this);
    // Keeps the child off the stripe. The other three sides have no inset, so the child may reach
    // over the border there.
    const int inset = qRound(style.stripeWidth);
    layout->setContentsMargins(inset, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void ZarnStripeBox::paint(QPainter& p, const QRectF& rect, const ZarnStripeStyle& style)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, style.radius, style.radius);
    // The clip gives the square-cornered fill and stripe the box's rounded corners.
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(style.color.toQColor());
    // Order matters: the background covers the whole box, the stripe goes over it, and the border
    // comes last so that it also runs along the stripe.
    p.drawRect(rect);
    p.setBrush(ZarnToneColor::color(style.tone).toQColor());
    p.drawRect(QRectF(rect.left(), rect.top(), style.stripeWidth, rect.height()));
    if (style.borderWidth > 0) {
        // The border as a filled ring: an antialiased stroke of a long outline costs many times a
        // fill, and lists paint a box per row.
        const double w = style.borderWidth;
        // The inner outline's radius shrinks by the border's width to keep the rim even, 6 - 1 = 5
        // by default, and stops at 0 for a border wider than the radius.
        const double inner = std::max(0.0, style.radius - w);
        QPainterPath ring;
        // With odd-even filling, the area inside both outlines counts as outside, so just the rim
        // between them is painted.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(rect, style.radius, style.radius);
        ring.addRoundedRect(rect.adjusted(w, w, -w, -w), inner, inner);
        p.setBrush(style.borderColor.toQColor());
        p.drawPath(ring);
    }
    p.restore();
}

void ZarnStripeBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_style);
}
