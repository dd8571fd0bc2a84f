/*
 * Turns a bill into ready texts and a module matrix in the constructor, then draws from these on a
 * QPainter. paint wraps the painter in a Pen, whose scale makes one unit a millimetre for as long
 * as it lives, draws the two dashed lines and passes the Pen on to the receipt and the payment
 * part. Both parts run through paintDetails and paintAmount and steer them with a Look of their
 * own sizes. Pen::text returns the height it used, which is how a block finds its place below the
 * one before.
 */
#include "core/fees/qr_bill_painter.h"

#include "core/fees/fee_pdf.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace {

// Margin in mm inside the edges of both parts; the receipt's texts get 62 - 2 × 5 = 52 mm of
// width.
constexpr double inner = 5;

// 72 points are 25.4 mm, so a line of 0.5 pt is 0.176 mm wide.
double mmOf(double points)
{
    return points / QrBillPainter::pointsPerMm;
}

} // namespace

// Draws in millimetres on a painter in points: texts wrapped to a width, boxes and dashed lines.
class QrBillPainter::Pen {
public:
    // Keeps references to painter and fonts, so both must outlive the Pen. The save pairs with the
    // restore in the destructor, which brings the caller's transform back even when drawing
    // throws.
    Pen(QPainter& painter, const PdfFontSet& fonts) : m_painter(painter), m_fonts(fonts)
    {
        m_painter.save();
        m_painter.scale(pointsPerMm, pointsPerMm);
        // Font pixels: a font of n points is n × dpi / 72 of them, whatever the device's transform.
        m_dpi = m_painter.device() ? m_painter.device()->logicalDpiY() : 72;
    }
    ~Pen() { m_painter.restore(); }
    // A copy would restore the painter a second time.
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    QPainter& painter() { return m_painter; }

    // The text's height in mm when wrapped to the width; drawn with its top at y unless measure.
    double text(const QString& text, double size, bool bold, double x, double y, double width,
                Qt::Alignment align = Qt::AlignLeft, bool measure = false)
    {
        const QFont font = (bold ? m_fonts.bold : m_fonts.regular).font(size);
        // Font metrics count in device pixels, the layout in millimetres: a millimetre is 2.83
        // units at 72 dpi and 47.2 at 1200 dpi.
        const double unitsPerMm = m_dpi / 72.0 * pointsPerMm;
        const QFontMetricsF metrics(font, m_painter.device());
        const int flags = int(align) | Qt::TextWordWrap;
        // Only the width limits the text; the huge height lets it wrap into as many lines as it
        // needs.
        const QRectF frame(0, 0, width * unitsPerMm, 1e6);
        const QRectF bounds = metrics.boundingRect(frame, flags, text);
        // Empty text still takes the height of one line, so a blank line keeps its place.
        const double height = std::max(bounds.height(), metrics.height()) / unitsPerMm;
        if (measure || text.isEmpty())
            return height;
        m_painter.save();
        m_painter.translate(x, y);
        // Cancels the millimetre scale for this text, so that it is drawn in the same units it was
        // measured in and breaks at the same places.
        m_painter.scale(1 / unitsPerMm, 1 / unitsPerMm);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(0, 0, frame.width(), bounds.height() + metrics.descent()), flags, text);
        m_painter.restore();
        return height;
    }

    // Width in mm of the text on a single line, without wrapping.
    double width(const QString& text, double size, bool bold) const
    {
        const QFont font = (bold ? m_fonts.bold : m_fonts.regular).font(size);
        return QFontMetricsF(font, m_painter.device()).horizontalAdvance(text) / (m_dpi / 72.0 * pointsPerMm);
    }

    // An empty frame with a 0.5 pt black border.
    void box(double x, double y, double w, double h)
    {
        m_painter.save();
        QPen pen(Qt::black, mmOf(0.5));
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(QRectF(x, y, w, h));
        m_painter.restore();
    }

    // A black line of 0.5 pt in dashes of 3 pt with gaps of 3 pt.
    void dashed(QPointF from, QPointF to)
    {
        m_painter.save();
        QPen pen(Qt::black, mmOf(0.5));
        // Dash lengths count in pen widths, 6 × 0.5 pt = 3 pt. A square or round cap would
        // lengthen the dashes into the gaps.
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({6, 6});
        m_painter.setPen(pen);
        m_painter.drawLine(from, to);
        m_painter.restore();
    }

private:
    QPainter& m_painter;
    const PdfFontSet& m_fonts;
    int m_dpi = 72;
};

// The bill is not kept: the texts are copied out here, and the payload lives on only as the
// symbol. The bill's validate() is not called, so checking the data is up to the caller.
QrBillPainter::QrBillPainter(const SwissQrBill& bill, PdfFontSet fonts)
    : m_symbol(QrSymbol::encode(bill.payload().toUtf8())), m_fonts(std::move(fonts))
{
    m_texts.iban = SwissQrBill::formatIban(bill.iban());
    m_texts.creditor = FeePdf::addressLines(bill.creditor());
    // An empty reference makes paintDetails leave out the whole block, heading included.
    m_texts.reference =
        bill.referenceType() == QLatin1String("NON") ? QString() : SwissQrBill::formatReference(bill.reference());
    m_texts.message = bill.messageText();
    if (bill.debtor())
        m_texts.debtor = FeePdf::addressLines(*bill.debtor());
    m_texts.currency = SwissQrBill::inCharacterSet(bill.currency());
    // Without an amount the text stays empty, and paintAmount then draws a box to fill in by hand.
    m_texts.amount = bill.amount() ? FeePdf::qrAmount(*bill.amount()) : QString();
}

QSizeF QrBillPainter::size()
{
    // 210 mm give 595.28 pt, 105 mm give 297.64 pt.
    return {widthMm * pointsPerMm, heightMm * pointsPerMm};
}

QPainterPath QrBillPainter::modules(double side) const
{
    const int n = m_symbol.size();
    const double m = side / n;
    QPainterPath path;
    // Runs of dark modules along each row, one rectangle each.
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n;) {
            if (!m_symbol.dark(x, y)) {
                ++x;
                continue;
            }
            // The module at x is dark, so end moves on by at least one and the loop cannot stall.
            // Seven dark modules in a row become one rectangle of 7 m, with no seams inside it.
            int end = x;
            while (end < n && m_symbol.dark(end, y))
                ++end;
            path.addRect(QRectF(x * m, y * m, (end - x) * m, m));
            x = end;
        }
    }
    // Should neighbouring rectangles overlap by a rounding error, winding fill keeps the overlap
    // dark; the path's default odd-even rule would leave it open.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Paints from back to front, so the order of the rectangles matters. With s = 7 the black square
// runs from 0.49 to 6.51 and the bars measure 3.85 × 1.19.
void QrBillPainter::swissCross(QPainter& painter, double s)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0, 0, s, s));
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(0.07 * s, 0.07 * s, 0.86 * s, 0.86 * s));
    painter.setBrush(Qt::white);
    const double c = s / 2;
    painter.drawRect(QRectF(c - 0.275 * s, c - 0.085 * s, 0.55 * s, 0.17 * s));
    painter.drawRect(QRectF(c - 0.085 * s, c - 0.275 * s, 0.17 * s, 0.55 * s));
    painter.restore();
}

void QrBillPainter::paint(QPainter& painter) const
{
    // Has to come before the first line, since the coordinates below are in millimetres.
    Pen pen(painter, m_fonts);
    pen.dashed(QPointF(0, 0), QPointF(widthMm, 0));
    pen.dashed(QPointF(receiptMm, 0), QPointF(receiptMm, heightMm));
    paintReceipt(pen);
    paintPaymentPart(pen);
}

// y is a copy of the caller's value; both lambdas hold it by reference and move it down by what
// they drew, so a block left out leaves no gap.
void QrBillPainter::paintDetails(Pen& pen, const Look& look, double x, double y, double width) const
{
    auto head = [&](const QString& text) {
        y += mmOf(2);
        y += pen.text(text, look.head, true, x, y, width);
    };
    auto val = [&](const QString& text) { y += pen.text(text, look.value, false, x, y, width); };
    head(QStringLiteral("Konto / Zahlbar an"));
    val(m_texts.iban);
    for (const QString& line : m_texts.creditor)
        val(line);
    if (!m_texts.reference.isEmpty()) {
        head(QStringLiteral("Referenz"));
        val(m_texts.reference);
    }
    if (look.message && !m_texts.message.isEmpty()) {
        head(QStringLiteral("Zusätzliche Informationen"));
        val(m_texts.message);
    }
    if (m_texts.debtor) {
        head(QStringLiteral("Zahlbar durch"));
        for (const QString& line : *m_texts.debtor)
            val(line);
    } else {
        head(QStringLiteral("Zahlbar durch (Name/Adresse)"));
        pen.box(x, y + mmOf(1), look.payerBox.width(), look.payerBox.height());
    }
}

// Measures without drawing, so that the receipt can place the block upwards from its lower edge.
// The sum follows the steps of paintAmount, so a change of spacing there has to be repeated here.
double QrBillPainter::amountHeight(Pen& pen, const Look& look, double width) const
{
    const double headHeight = mmOf(2) + pen.text(QStringLiteral("Währung"), look.head, true, 0, 0, width, {}, true);
    return headHeight + (m_texts.amount.isEmpty() ? look.amountBox.height() + mmOf(1)
                                                  : pen.text(m_texts.amount, look.value, false, 0, 0, width, {}, true));
}

void QrBillPainter::paintAmount(Pen& pen, const Look& look, double x, double y, double width) const
{
    const double headHeight = mmOf(2) + pen.text(QStringLiteral("Währung"), look.head, true, 0, 0, width, {}, true);
    const double currencyWidth =
        std::max(pen.width(QStringLiteral("Währung"), look.head, true), pen.width(m_texts.currency, look.value, false));
    // The amount column starts 6 mm after the wider of heading and currency code, so neither runs
    // into it.
    const double amountX = x + currencyWidth + 6;
    const double amountWidth = width - (amountX - x);
    pen.text(QStringLiteral("Währung"), look.head, true, x, y + mmOf(2), width);
    pen.text(m_texts.currency, look.value, false, x, y + headHeight, width);
    pen.text(QStringLiteral("Betrag"), look.head, true, amountX, y + mmOf(2), amountWidth);
    if (m_texts.amount.isEmpty())
        pen.box(amountX, y + headHeight + mmOf(1), look.amountBox.width(), look.amountBox.height());
    else
        pen.text(m_texts.amount, look.value, false, amountX, y + headHeight, amountWidth);
}

void QrBillPainter::paintReceipt(Pen& pen) const
{
    // The payer box fills the full text width of 52 mm; false at the end keeps the message off the
    // receipt.
    const Look look{6, 8, QSizeF(52, 20), QSizeF(30, 10), false};
    const double x = inner;
    const double width = receiptMm - 2 * inner;
    double y = inner;
    y += pen.text(QStringLiteral("Empfangsschein"), 11, true, x, y, width);
    paintDetails(pen, look, x, y + mmOf(4), width);

    // From the bottom: the acceptance point, 4 pt above it currency and amount.
    const QString acceptance = QStringLiteral("Annahmestelle");
    const double acceptanceY = heightMm - inner - pen.text(acceptance, look.head, true, 0, 0, width, {}, true);
    pen.text(acceptance, look.head, true, x, acceptanceY, width, Qt::AlignRight);
    paintAmount(pen, look, x, acceptanceY - mmOf(4) - amountHeight(pen, look, width), width);
}

void QrBillPainter::paintPaymentPart(Pen& pen) const
{
    const Look look{8, 10, QSizeF(65, 25), QSizeF(40, 15), true};
    const double left = receiptMm + inner;
    const double columnWidth = 51;

    // Left column: title, the code with the cross, currency and amount.
    double y = inner;
    y += pen.text(QStringLiteral("Zahlteil"), 11, true, left, y, columnWidth);
    y += 5;
    QPainter& painter = pen.painter();
    painter.save();
    painter.translate(left, y);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(modules(qrMm));
    // Centres the cross at (46 - 7) / 2 = 19.5 mm from the code's edges. It has to follow the
    // modules, because its white square covers those beneath; the code's error correction makes up
    // for them.
    painter.translate((qrMm - crossMm) / 2, (qrMm - crossMm) / 2);
    swissCross(painter, crossMm);
    painter.restore();
    paintAmount(pen, look, left, y + qrMm + 5, widthMm - inner - left);

    // Right column: account, reference, message and payer.
    const double x = left + columnWidth;
    // Starts at 67 + 51 = 118 mm and is 210 - 5 - 118 = 87 mm wide. It begins at the top margin,
    // whatever height the left column takes.
    paintDetails(pen, look, x, inner, widthMm - inner - x);
}
