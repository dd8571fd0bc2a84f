/*
 * Builds and paints the card that lists a plan's quantities over the drawing. The rows live in the
 * panel, and the scrolled child widget reads the same list by reference, so setRows replaces the
 * list's content and then showRows brings visibility, child height and card height into line. Rows
 * are not widgets: the child paints each one through the static paintRow, which needs only a
 * painter, a rectangle and a row. The close button hides nothing itself and only calls the
 * function given to the constructor.
 */
#include "planviewer/measurements/quantity_legend_widget.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int margin = 12;
// Also the layout's spacing, which headHeight counts twice: above and below the rule.
constexpr int headGap = 8;
constexpr int swatch = 10;

// The rows drawn one under the other; as high as they need.
class LegendRows : public QWidget {
public:
    LegendRows(const QList<QuantityLegendRow>& rows, QWidget* parent) : QWidget(parent), m_rows(rows)
    {
        setObjectName(QStringLiteral("pv.quantityLegend.rows"));
    }

    // Must run after each change of the shared list, since the widget gets no signal of its own.
    // Three rows give a fixed height of 3 * 40 = 120.
    void follow()
    {
        setFixedHeight(int(m_rows.size()) * QuantityLegendPanel::rowHeight);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            QuantityLegendPanel::paintRow(
                p, QRect(0, int(i) * QuantityLegendPanel::rowHeight, width(), QuantityLegendPanel::rowHeight),
                m_rows[i]);
    }

private:
    // Refers to the panel's own member, so the panel must assign new content to that member and
    // this widget must not paint after the panel's list is gone.
    const QList<QuantityLegendRow>& m_rows;
};

} // namespace

QuantityLegendPanel::QuantityLegendPanel(QList<QuantityLegendRow> rows, std::function<void()> close, int maxHeight,
                                         QWidget* parent)
    : QFrame(parent), m_rows(std::move(rows)), m_closeAction(std::move(close)), m_maxHeight(maxHeight)
{
    const ZarnThemeTokens& tokens = zarn();
    setObjectName(QStringLiteral("pv.quantityLegend"));
    setFixedWidth(cardWidth);
    // The type selector limits the border and radius to the card; the labels inside would
    // otherwise take them over too.
    setStyleSheet(QStringLiteral("QuantityLegendPanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(css(tokens.surfaceRaised), css(tokens.border)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    QColor shade = tokens.text.toQColor();
    shade.setAlpha(40);
    shadow->setColor(shade);
    // The widget takes ownership of the effect.
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, 8, margin, margin);
    column->setSpacing(headGap);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("MENGENLEGENDE"), this);
    caption->setFont(zarnFont(10.5, 800));
    caption->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(tokens.textMuted)));
    head->addWidget(caption);
    head->addStretch();
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("pv.quantityLegend.close"));
    m_close->setToolTip(QStringLiteral("Mengenlegende ausblenden"));
    m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, tokens.textMuted.toQColor()));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(22, 22);
    m_close->setStyleSheet(QStringLiteral("border: none;"));
    // The panel is the connection's context, so the connection ends with it. An empty close
    // function makes the click do nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_closeAction)
            m_closeAction();
    });
    head->addWidget(m_close);
    column->addLayout(head);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(tokens.border)));
    column->addWidget(rule);

    m_empty = new QLabel(QStringLiteral("Noch keine Messungen auf diesem Plan."), this);
    m_empty->setObjectName(QStringLiteral("pv.quantityLegend.empty"));
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(tokens.textMuted)));
    column->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' width follows the viewport, while their height stays the one fixed in
    // LegendRows::follow.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; "
                                           "border: none; }"));
    auto* body = new LegendRows(m_rows, m_scroll);
    m_body = body;
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);

    // Comes last because showRows uses the empty label, the scroll area and the body made above.
    showRows();
}

void QuantityLegendPanel::setRows(QList<QuantityLegendRow> rows)
{
    // Equal rows cause no relayout and no repaint, so callers may pass the list after every
    // change.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    showRows();
}

// Shows either the empty text or the rows. The card's height is set after the visibility and the
// row height, from the panel's own sizeHint.
void QuantityLegendPanel::showRows()
{
    m_empty->setVisible(m_rows.isEmpty());
    m_scroll->setVisible(!m_rows.isEmpty());
    static_cast<LegendRows*>(m_body)->follow();
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

// Adds up to 2 + 8 + 22 + 8 + 1 + 8 + 12 = 61. It repeats the constructor's margins and button
// size, so a change there must be made here as well.
int QuantityLegendPanel::headHeight() const
{
    // The card's border, the top margin, the head line, the gap, the rule, the gap before the body
    // and the bottom margin: the rows then fit without a scroll bar.
    return 2 + 8 + 22 + headGap + 1 + headGap + margin;
}

QSize QuantityLegendPanel::sizeHint() const
{
    // The empty text wraps within 270 - 2 * 12 = 246 pixels. heightForWidth may return -1, which
    // the max below turns into 0.
    const int body =
        m_rows.isEmpty() ? m_empty->heightForWidth(cardWidth - 2 * margin) : int(m_rows.size()) * rowHeight;
    // With a greatest height of 300, five rows need 61 + 200 = 261 and fit; six need 301, so the
    // card stays at 300 and the rows scroll.
    return {cardWidth, std::min(m_maxHeight, headHeight() + std::max(body, 0))};
}

void QuantityLegendPanel::paintRow(QPainter& p, const QRect& rect, const QuantityLegendRow& row)
{
    const ZarnThemeTokens& tokens = zarn();
    p.save();
    // Two lines of 16 with 4 above and 4 below make up the row height of 40.
    const int top = rect.top() + 4;
    const int line = 16;
    p.setPen(Qt::NoPen);
    // The low 32 bits are read as alpha, red, green and blue, so a translucent colour stays
    // translucent.
    p.setBrush(QColor::fromRgba(quint32(row.colorValue)));
    p.drawRoundedRect(QRectF(rect.left(), top + (line - swatch) / 2.0, swatch, swatch), 2, 2);

    const QFont bold = zarnFont(12, 700);
    const QFont small = zarnFont(10.5);
    const QString total = row.totalText() + QLatin1Char(' ') + row.unit;
    const QString volume = row.volume ? ZarnFormat::number(*row.volume) + QStringLiteral(" m³") : QString();
    // Both right-hand lines share the wider one's width; without a volume its empty text counts as
    // 0.
    const int rightWidth =
        std::max(QFontMetrics(bold).horizontalAdvance(total), QFontMetrics(small).horizontalAdvance(volume));
    const int textLeft = rect.left() + swatch + 8;
    // In a row from 0 to 245 with a right column of 60, the name gets 245 - 60 - 10 - 18 = 157
    // pixels. The totals are never shortened; the name and detail are elided instead.
    const int textWidth = std::max(0, rect.right() - rightWidth - 10 - textLeft);

    p.setFont(bold);
    p.setPen(tokens.text.toQColor());
    p.drawText(QRect(textLeft, top, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(row.name, Qt::ElideRight, textWidth));
    p.drawText(QRect(rect.right() - rightWidth, top, rightWidth, line), Qt::AlignRight | Qt::AlignVCenter, total);

    p.setFont(small);
    p.setPen(tokens.textMuted.toQColor());
    const QString detail = row.type + QStringLiteral(" · ") + QString::number(row.count) + QStringLiteral("×");
    p.drawText(QRect(textLeft, top + line, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(detail, Qt::ElideRight, textWidth));
    if (!volume.isEmpty())
        p.drawText(QRect(rect.right() - rightWidth, top + line, rightWidth, line), Qt::AlignRight | Qt::AlignVCenter,
                   volume);
    p.restore();
}
