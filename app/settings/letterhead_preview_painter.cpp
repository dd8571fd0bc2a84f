/*
 * Draws a miniature report page with QPainter, in one pass and without keeping anything between
 * calls. plan() turns the input into a set of choices, and paint() calls it first and then follows
 * them. The drawing works from both ends of the page: header, rule, title and grey bars go down
 * from the top edge, then footer, hairline and signer are placed up from the bottom edge. The
 * small helpers measure against the painter's own device, so the heights and cuts they give match
 * what is drawn there.
 */
#include "settings/letterhead_preview_painter.h"

#include "core/theme/zarn_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

namespace {

const QColor pageInk(0x24, 0x3B, 0x53);
const QColor pageGrey(0x62, 0x7D, 0x98);
const QColor placeholderGrey(0xE6, 0xEB, 0xF0);
const QColor hairlineGrey(0xD9, 0xE2, 0xEC);
const QColor pageBorder(0xCB, 0xD5, 0xE1);
const QColor ruleGreen(0x2E, 0x9D, 0x59);

QFont fontOf(const QString& family, double size, int weight)
{
    return ZarnTextStyle{family, size, weight, 1.35, 0.0, {}}.font(1.0);
}

// One line cut with an ellipsis, aligned in `box`.
void lineIn(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment alignment)
{
    // Reads the font set on the painter, so the caller must call setFont() before this.
    const QFontMetricsF metrics(p.font(), p.device());
    p.drawText(box, int(alignment | Qt::AlignVCenter), metrics.elidedText(text, Qt::ElideRight, box.width()));
}

// The text wrapped into at most `maxLines` lines, the last one cut with an ellipsis; the height used.
double wrappedIn(QPainter& p, const QPointF& at, double width, const QString& text, int maxLines)
{
    const QFontMetricsF metrics(p.font(), p.device());
    QTextLayout layout(text, p.font(), p.device());
    layout.beginLayout();
    QList<std::pair<int, int>> lines;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the start and length are read: it decides where this line
        // breaks, and the next createLine() goes on from there.
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    double y = at.y();
    for (int i = 0; i < lines.size(); ++i) {
        // The last line takes all the remaining text, not only its own stretch, so that
        // elidedText() sees the surplus and adds the ellipsis. With two lines starting at 0 and 40
        // in a text of 100 characters, the second part is 40 to 99.
        QString part = i + 1 == lines.size() ? text.mid(lines[i].first) : text.mid(lines[i].first, lines[i].second);
        part = metrics.elidedText(part.trimmed(), Qt::ElideRight, width);
        p.drawText(QRectF(at.x(), y, width, metrics.height()), int(Qt::AlignLeft | Qt::AlignVCenter), part);
        y += metrics.height();
    }
    return y - at.y();
}

// Takes the font as an argument, so a height can be known before that font is set on the painter.
double lineHeight(const QPainter& p, const QFont& font)
{
    return QFontMetricsF(font, p.device()).height();
}

} // namespace

LetterheadPreviewPainter::Plan LetterheadPreviewPainter::plan(const LetterheadPreviewInput& input)
{
    const bool named = !input.profile.name.trimmed().isEmpty();
    const bool logo = !input.logo.isNull();
    Plan plan;
    // The firm's marks come before the application's: a logo wins over the name, and the product
    // logo or word appears only when the firm has neither.
    plan.brand = logo                          ? Brand::companyLogo
                 : named                       ? Brand::companyName
                 : !input.productLogo.isNull() ? Brand::productLogo
                                               : Brand::productWord;
    // With a name but no logo, the name already stands in the brand's place and is not repeated on
    // the right.
    plan.smallName = logo && named;
    plan.hairline = named;
    plan.footerLine = named;
    // Without a name the footer stays empty, even when the profile holds contacts or a bank
    // account.
    plan.footer = named ? input.profile.footerLine() : QString();
    plan.creditSize = named ? 4.5 : 6.0;
    const QString signer = input.profile.signer();
    plan.signer = signer.isEmpty() ? QStringLiteral("–") : signer;
    return plan;
}

void LetterheadPreviewPainter::paint(QPainter& p, const QRectF& page, const LetterheadPreviewInput& input)
{
    const Plan plan = LetterheadPreviewPainter::plan(input);
    const QString& family = input.family;
    // Paired with restore() at the end, so the clip, fonts, pens and render hints set here do not
    // leak into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A soft shadow below the page.
    for (int i = 1; i <= 4; ++i) {
        // The alpha falls from 11 over 8 and 5 to 2 while the shapes grow, so the overlap is
        // darkest at the page edge. The largest reaches 2 units past the sides and 4 below `page`,
        // room the caller has to leave.
        QColor shade(0x10, 0x2A, 0x43, 14 - 3 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(page.adjusted(-i * 0.5, i * 0.5, i * 0.5, i * 1.0), 3 + i * 0.5, 3 + i * 0.5);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(pageBorder, 1));
    // The inset of half a unit keeps the 1 unit wide border inside `page`.
    p.drawRoundedRect(page.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setBrush(Qt::NoBrush);

    const QRectF inner = page.adjusted(18, 14, -18, -12);
    // Set only after shadow and border are drawn, as it would cut them off. The extra unit leaves
    // room for smoothed edges.
    p.setClipRect(inner.adjusted(-1, -1, 1, 1));

    // Header, left part: the brand.
    double brandWidth = 0;
    double brandHeight = 0;
    const double brandMax = inner.width() * 0.6;
    // Scales to the given height and, if that gets too wide, to brandMax instead, keeping the
    // proportions. With brandMax at 180, a 1000 × 100 logo at height 26 would be 260 wide and
    // becomes 180 × 18. The size is stored for the right part and the rule below.
    auto drawImage = [&](const QImage& image, double height) {
        QSizeF size(image.width() * height / std::max(1, image.height()), height);
        if (size.width() > brandMax)
            size = QSizeF(brandMax, brandMax * image.height() / std::max(1, image.width()));
        p.drawImage(QRectF(inner.topLeft(), size), image);
        brandWidth = size.width();
        brandHeight = size.height();
    };
    switch (plan.brand) {
    case Brand::companyLogo:
        drawImage(input.logo, 26);
        break;
    case Brand::productLogo:
        drawImage(input.productLogo, 24);
        break;
    case Brand::companyName:
    case Brand::productWord: {
        const QFont font = fontOf(family, 11, 700);
        p.setFont(font);
        p.setPen(pageInk);
        const QString text =
            plan.brand == Brand::companyName ? input.profile.name.trimmed() : QStringLiteral("ZARNOVA");
        const QFontMetricsF metrics(font, p.device());
        // The spare unit keeps a name that fits from being cut by rounding in lineIn().
        brandWidth = std::min(brandMax, metrics.horizontalAdvance(text) + 1);
        brandHeight = metrics.height();
        lineIn(p, QRectF(inner.left(), inner.top(), brandWidth, brandHeight), text, Qt::AlignLeft);
        break;
    }
    }

    // Header, right part: the small name and the sample line.
    const QRectF right(inner.left() + brandWidth + 8, inner.top(), inner.width() - brandWidth - 8, 0);
    double rightHeight = 0;
    if (plan.smallName) {
        const QFont font = fontOf(family, 7, 700);
        p.setFont(font);
        p.setPen(pageInk);
        const double h = lineHeight(p, font);
        lineIn(p, QRectF(right.left(), right.top(), right.width(), h), input.profile.name.trimmed(), Qt::AlignRight);
        rightHeight += h;
    }
    {
        const QFont font = fontOf(family, 6.5, 400);
        p.setFont(font);
        p.setPen(pageGrey);
        const double h = lineHeight(p, font);
        lineIn(p, QRectF(right.left(), right.top() + rightHeight, right.width(), h), sampleLine, Qt::AlignRight);
        rightHeight += h;
    }

    // The taller of the two header parts decides where the rule goes, so neither runs into it.
    double y = inner.top() + std::max(brandHeight, rightHeight) + 4;
    p.fillRect(QRectF(inner.left(), y, inner.width(), 1.2), ruleGreen);
    y += 1.2 + 10;
    {
        const QFont font = fontOf(family, 15, 700);
        p.setFont(font);
        p.setPen(pageInk);
        const double h = lineHeight(p, font);
        lineIn(p, QRectF(inner.left(), y, inner.width(), h), QStringLiteral("Mängelbericht"), Qt::AlignLeft);
        y += h;
    }
    // Each round moves down 10 units, a gap of 5 and a bar of 5; every second bar is shorter, like
    // the last line of a paragraph.
    for (int i = 0; i < 9; ++i) {
        y += 5;
        const double width = i % 2 == 0 ? inner.width() : std::min(160.0, inner.width());
        QPainterPath bar;
        bar.addRoundedRect(QRectF(inner.left(), y, width, 5), 2, 2);
        p.fillPath(bar, placeholderGrey);
        y += 5;
    }

    // From the bottom up: footer row, hairline, signer.
    const QFont footerFont = fontOf(family, 5.5, 400);
    const QFont creditFont = fontOf(family, plan.creditSize, 400);
    const QFont pageFont = fontOf(family, 6, 400);
    const double creditHeight = lineHeight(p, creditFont);
    double footerTextHeight = 0;
    if (plan.footerLine && !plan.footer.isEmpty()) {
        // Measured first, drawn below: the row's height follows the wrapped line.
        QTextLayout measure(plan.footer, footerFont, p.device());
        measure.beginLayout();
        int lines = 0;
        while (lines < 2) {
            QTextLine line = measure.createLine();
            if (!line.isValid())
                break;
            // This width and the limit of two lines must equal those passed to wrappedIn() below,
            // or the reserved height would not match the drawn text.
            line.setLineWidth(inner.width() * 0.72);
            ++lines;
        }
        measure.endLayout();
        footerTextHeight = lines * lineHeight(p, footerFont);
    }
    // The page number shares this row on the right, so the row is at least as high as its font.
    const double footerHeight = std::max(footerTextHeight + creditHeight, lineHeight(p, pageFont));
    const double footerTop = inner.bottom() - footerHeight;
    double cursor = footerTop;
    p.setPen(pageGrey);
    if (footerTextHeight > 0) {
        p.setFont(footerFont);
        // Moves on by the height really drawn, which puts the credit directly below the footer
        // text.
        cursor += wrappedIn(p, QPointF(inner.left(), cursor), inner.width() * 0.72, plan.footer, 2);
    }
    p.setFont(creditFont);
    lineIn(p, QRectF(inner.left(), cursor, inner.width() * 0.72, creditHeight), QStringLiteral("Erstellt mit ZARNOVA"),
           Qt::AlignLeft);
    p.setFont(pageFont);
    const double pageHeight = lineHeight(p, pageFont);
    p.drawText(QRectF(inner.left(), inner.bottom() - pageHeight, inner.width(), pageHeight),
               int(Qt::AlignRight | Qt::AlignBottom), QStringLiteral("Seite 1 von 1"));

    // From here `above` is the lower edge of the next free space and only moves up.
    double above = footerTop - 3;
    if (plan.hairline) {
        p.fillRect(QRectF(inner.left(), above - 0.5, inner.width(), 0.5), hairlineGrey);
        above -= 0.5;
    }
    above -= 10;
    const QFont signerFont = fontOf(family, 7, 600);
    const QFont greetingFont = fontOf(family, 7, 400);
    const double signerHeight = lineHeight(p, signerFont);
    const double greetingHeight = lineHeight(p, greetingFont);
    p.setPen(pageInk);
    p.setFont(signerFont);
    // The signer sits on `above`, and the greeting goes one signer line higher, although it is
    // drawn second.
    lineIn(p, QRectF(inner.left(), above - signerHeight, inner.width(), signerHeight), plan.signer, Qt::AlignLeft);
    p.setFont(greetingFont);
    lineIn(p, QRectF(inner.left(), above - signerHeight - greetingHeight, inner.width(), greetingHeight),
           QStringLiteral("Freundliche Grüße"), Qt::AlignLeft);
    p.restore();
}
