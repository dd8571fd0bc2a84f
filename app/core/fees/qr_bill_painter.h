#pragma once

#include "core/fees/qr_symbol.h"
#include "core/fees/swiss_qr_bill.h"
#include "core/reports/pdf_fonts.h"

#include <QPainterPath>
#include <QSizeF>
#include <QStringList>

class QPainter;

// The band of the Swiss QR bill, 210 × 105 mm: the receipt and the payment part with the QR
// code, as the Swiss Implementation Guidelines lay them out. Works in millimetres; paint takes
// a painter in points with the band's top-left corner at the origin. Texts are written as they
// are, in the given fonts. Immutable; paints on any thread.
class QrBillPainter {
public:
    // Throws ZarnError when the payload fits into no QR code.
    QrBillPainter(const SwissQrBill& bill, PdfFontSet fonts);

    static constexpr double pointsPerMm = 72.0 / 25.4;
    static constexpr double widthMm = 210;
    static constexpr double heightMm = 105;
    static constexpr double receiptMm = 62;
    static constexpr double qrMm = 46;
    static constexpr double crossMm = 7;
    // The band in points.
    static QSizeF size();

    void paint(QPainter& painter) const;

    // The dark modules as one path of exactly side × side (mm or any unit).
    QPainterPath modules(double side) const;
    // The Swiss cross of side s: white square, black square inset by 0.07 s, white cross of
    // bars 0.55 s × 0.17 s; drawn with its top-left corner at the origin.
    static void swissCross(QPainter& painter, double s);

private:
    struct Texts {
        QString iban;
        QStringList creditor;
        QString reference;
        QString message;
        std::optional<QStringList> debtor;
        QString currency;
        QString amount;
    };
    class Pen;
    // The sizes of one part in points and mm.
    struct Look {
        double head;
        double value;
        QSizeF payerBox;
        QSizeF amountBox;
        bool message;
    };

    void paintReceipt(Pen& pen) const;
    void paintPaymentPart(Pen& pen) const;
    // Account, reference, message (where the part shows it) and payer from y down.
    void paintDetails(Pen& pen, const Look& look, double x, double y, double width) const;
    // Currency and amount side by side from y down.
    void paintAmount(Pen& pen, const Look& look, double x, double y, double width) const;
    // The height of paintAmount.
    double amountHeight(Pen& pen, const Look& look, double width) const;

    Texts m_texts;
    QrSymbol m_symbol;
    PdfFontSet m_fonts;
};
