/*
 * Builds the bidder workbook row by row and returns it encoded as bytes. Three opening rows come
 * first, then the LV rows in their given order, then a sum row. Row numbers inside the formulas
 * are derived from how many rows the sheet already holds, so the order of the `add` calls is part
 * of the result.
 */
#include "core/ava/lv_excel.h"

#include "core/ava/lv_structure.h"
#include "core/ava/xlsx_writer.h"
#include "core/util/zarn_text.h"

QByteArray LvExcel::forBidders(const ZarnRows& rows, const LvExportMeta& meta)
{
    XlsxWriter sheet(ZarnText::trim(meta.tenderCode).isEmpty() ? QStringLiteral("LV") : meta.tenderCode);
    sheet.widths = {14, 46, 70, 11, 7, 13, 15};
    sheet.add({meta.projectNumber + QStringLiteral(" · ") + meta.projectName}, QStringLiteral("bold"));
    sheet.add({meta.tenderCode + QStringLiteral(" · ") + meta.tenderTitle + QStringLiteral(" · Preise in ") +
               meta.currency + QStringLiteral(", netto")});
    sheet.add({QStringLiteral("OZ"), QStringLiteral("Kurztext"), QStringLiteral("Langtext"), QStringLiteral("Menge"),
               QStringLiteral("EH"), QStringLiteral("EP"), QStringLiteral("GP")},
              QStringLiteral("head"));
    const QString number = QStringLiteral("position_no");
    const QString shortText = QStringLiteral("short_text");
    const QString longText = QStringLiteral("long_text");
    for (const ZarnRow& row : rows) {
        if (LvStructure::isHeading(row)) {
            sheet.add({row.text(number), row.text(shortText), row.text(longText)}, QStringLiteral("bold"));
            continue;
        }
        // The row about to be added has the 1-based number size + 1: after the three opening rows
        // this gives 4, matching the `G4` where the sum starts. It must be read before `add`.
        const QString r = QString::number(sheet.rows.size() + 1);
        const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
        sheet.add({row.text(number), row.text(shortText), row.text(longText),
                   quantity ? XlsxValue(*quantity) : XlsxValue(), row.text(QStringLiteral("unit")), XlsxValue(),
                   XlsxFormula{QStringLiteral("IF(F%1=\"\",\"\",D%1*F%1)").arg(r)}});
    }
    // Taken before the sum row is added, so the range ends at the last LV row and leaves out the
    // sum cell itself.
    const QString last = QString::number(sheet.rows.size());
    sheet.add({XlsxValue(), QStringLiteral("Summe netto"), XlsxValue(), XlsxValue(), XlsxValue(), XlsxValue(),
               XlsxFormula{QStringLiteral("SUM(G4:G%1)").arg(last)}},
              QStringLiteral("bold"));
    return sheet.encode();
}
