#pragma once

#include "core/ava/lv_export.h"
#include "core/ava/lv_norm.h"
#include "core/data/zarn_row.h"
#include "core/reports/report_pdf_kit.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The LV of one tender as PDF: for bidders with blank fields for every price, sum and the
// signature, or as cost estimate with the calculation prices, title sums, the summary of the top
// levels and net, VAT and gross. Reads no database and writes no file; the editor runs it on a
// task worker with copies of its rows.
class LvPdf {
public:
    // The kit's report key: "kostenanschlag" priced, else "lv".
    static QString reportKey(bool priced);
    // "Kostenanschlag_" or "LV_", the stem and ".pdf".
    static QString fileName(bool priced, const QString& stem);

    static QByteArray build(LvNormFamily family, const ReportPdfKit& kit, const LvExportMeta& meta,
                            const ZarnRows& rows, bool priced, double vatPercent);

    // A quantity with up to three decimals and its unit, trimmed: "2,5 m²", "m²", "1.250 St".
    static QString quantityText(const ZarnRow& row);
    // The money text in the export's currency: "1.234,50 €" for EUR, "1.234,50 CHF".
    static QString money(double amount, const QString& currency);
};
