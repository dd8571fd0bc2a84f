/*
 * Builds the order sheet as one self-contained HTML page by joining strings. Free text from the
 * order and the project is escaped where it is put in; the small helpers insert what they get as
 * it is. The page therefore stays well formed only if each new field goes through escape() first.
 * The box of order details and the table rows are made first and set into the page at the end.
 */
#include "core/print/print_order_sheet.h"

#include "core/print/print_order_labels.h"

namespace {

QString yesNo(bool on)
{
    return on ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

// Inserts the text unescaped, so the caller passes text that is already fit for HTML.
QString cell(const QString& tag, const QString& text)
{
    return QLatin1Char('<') + tag + QLatin1Char('>') + text + QStringLiteral("</") + tag + QLatin1Char('>');
}

// The value goes in unescaped here too.
QString line(const QString& label, const QString& value)
{
    return QStringLiteral("<b>") + label + QStringLiteral("</b> ") + value;
}

} // namespace

// Written into the page itself, so the sheet needs no second file beside it in the ZIP.
const QString& PrintOrderSheet::style()
{
    static const QString rules = QStringLiteral(
        "body{font-family:Arial,sans-serif;color:#18344f;margin:38px}h1{margin-bottom:4px}.meta{color:#667085;"
        "margin-bottom:24px}.box{border:1px solid #ccd6e0;border-radius:8px;padding:14px;margin:16px 0}table{width:"
        "100%;border-collapse:collapse;font-size:12px}th,td{border:1px solid #ccd6e0;padding:8px;text-align:left}th{"
        "background:#eef3f7}small{color:#667085}");
    return rules;
}

// Goes through the text once, character by character, so the ampersands it writes are not escaped
// again. Calling it on its own result would escape them twice. Characters outside the list,
// umlauts included, pass unchanged.
QString PrintOrderSheet::escape(const QString& text)
{
    QString out;
    // Only a starting size; the text grows when characters are replaced.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        case '/':
            out += QStringLiteral("&#47;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString PrintOrderSheet::html(const PrintOrder& order, const QString& projectNumber, const QString& projectName)
{
    const QString id = escape(order.displayId());
    QString requested = QStringLiteral("–");
    // Keeps the part before the "T": "YYYY-MM-DDThh:mm" becomes "YYYY-MM-DD". Without a date the
    // dash stays.
    if (order.requestedDate)
        requested = escape(order.requestedDate->toIso8601().section(QLatin1Char('T'), 0, 0));
    // Free text is escaped entry by entry. The delivery words need no escaping, since
    // sheetDelivery() returns one of three fixed texts whatever is stored. An empty contact,
    // address or note still keeps its label.
    const QStringList box{
        line(QStringLiteral("Plotterfirma:"),
             order.provider.isEmpty() ? QStringLiteral("Noch nicht festgelegt") : escape(order.provider)),
        line(QStringLiteral("Kontakt:"), escape(order.contact)),
        line(QStringLiteral("Übergabe:"), PrintOrderLabels::sheetDelivery(order.deliveryType)),
        line(QStringLiteral("Adresse:"), escape(order.deliveryAddress)),
        line(QStringLiteral("Wunschtermin:"), requested),
        line(QStringLiteral("Bemerkung:"), escape(order.notes)),
    };
    QString head;
    // The eight headings must stay in the same order as the cells of a row below; a new column
    // needs a change in both places.
    for (const char* heading :
         {"Datei", "Revision", "Kopien", "Format", "Ausgabe", "Falten", "Schneiden", "Markierungen"})
        head += cell(QStringLiteral("th"), QString::fromUtf8(heading));
    QString rows;
    // Every item gets a row, even one whose file the export leaves out. The "Datei" column shows
    // the item's title, not its file name. Numbers and yes/no words go in unescaped, as they hold
    // no special characters.
    for (const PrintOrderItem& item : order.items)
        rows += QStringLiteral("<tr>") + cell(QStringLiteral("td"), escape(item.title)) +
                cell(QStringLiteral("td"), escape(item.revisionLabel)) +
                cell(QStringLiteral("td"), QString::number(item.copies)) +
                cell(QStringLiteral("td"), escape(item.paperFormat)) +
                cell(QStringLiteral("td"), escape(item.colorMode)) + cell(QStringLiteral("td"), yesNo(item.folded)) +
                cell(QStringLiteral("td"), yesNo(item.cutToSize)) +
                cell(QStringLiteral("td"), yesNo(item.includeMarkups)) + QStringLiteral("</tr>");
    // The id is used in both the page title and the heading, and was escaped once above. The box
    // entries are joined by line breaks, so the last has none after it. An order without items
    // still gives a full page with an empty table body.
    return QStringLiteral("<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>") + id +
           QStringLiteral("</title><style>") + style() +
           QStringLiteral("</style></head><body><h1>ZARNOVA Druck- & "
                          "Plotauftrag ") +
           id + QStringLiteral("</h1><div class=\"meta\">") + escape(projectNumber) + QStringLiteral(" · ") +
           escape(projectName) + QStringLiteral("</div><div class=\"box\">") + box.join(QStringLiteral("<br>")) +
           QStringLiteral("</div><table><thead><tr>") + head + QStringLiteral("</tr></thead><tbody>") + rows +
           QStringLiteral("</tbody></table><p><small>Erstellt mit ZARNOVA. Vor der Produktion sind Revisionen und "
                          "Druckeinstellungen durch Auftraggeber und Druckerei zu prüfen.</small></p></body></html>");
}
