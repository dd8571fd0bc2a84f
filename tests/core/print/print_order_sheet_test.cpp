/*
 * Checks the HTML sheet that goes with a print order, together with the short labels for its card.
 * Every test starts from sheetOrder(), changes the fields it cares about and passes the order to
 * PrintOrderSheet::html() with a project number and name. One test pins the full text, and two
 * look at single fragments for wording and escaping. The last one lets QTextDocument and libxml2
 * parse the result, so that markup which merely looks right as text is noticed.
 */
#include "core/print/print_order_labels.h"
#include "core/print/print_order_sheet.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Cutting and marks are not set, so the row shows PrintOrderItem's defaults: `Nein` under
// Schneiden and `Ja` under Markierungen.
PrintOrderItem sheetItem(const QString& title, int copies)
{
    PrintOrderItem item;
    item.title = title;
    item.revisionLabel = QStringLiteral("Revision B");
    item.copies = copies;
    item.paperFormat = QStringLiteral("A1");
    item.colorMode = QStringLiteral("Schwarz-Weiß");
    item.folded = true;
    return item;
}

// The provider stays empty, which makes the sheet say `Noch nicht festgelegt`; tests that need one
// set it themselves.
PrintOrder sheetOrder()
{
    PrintOrder order;
    order.sequenceNumber = 1;
    order.deliveryType = QStringLiteral("shipping");
    order.contact = QStringLiteral("info@plot.li");
    order.deliveryAddress = QStringLiteral("Städtle 1, Vaduz");
    order.requestedDate = ZarnDateTime::local(2025, 3, 7);
    order.notes = QStringLiteral("Bitte heften");
    order.items = {sheetItem(QStringLiteral("A-101 · Grundriss EG"), 2)};
    return order;
}

TEST(PrintOrderSheet, IsOneLineWithTheStyleTheHeadingTheBoxAndARowPerItem)
{
    const QString html = PrintOrderSheet::html(sheetOrder(), QStringLiteral("P-24-01"), QStringLiteral("Wohnbau Au"));
    // The whole text is compared, so a change to the style, the column order or the fixed wording
    // has to be made here too. The `&` in the heading belongs to the template and stays raw,
    // unlike one that comes from the order.
    const QString expected = QStringLiteral(
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>PLT-0001</title><style>"
        "body{font-family:Arial,sans-serif;color:#18344f;margin:38px}h1{margin-bottom:4px}.meta{color:#667085;"
        "margin-bottom:24px}.box{border:1px solid #ccd6e0;border-radius:8px;padding:14px;margin:16px 0}table{width:"
        "100%;border-collapse:collapse;font-size:12px}th,td{border:1px solid #ccd6e0;padding:8px;text-align:left}th{"
        "background:#eef3f7}small{color:#667085}"
        "</style></head><body><h1>ZARNOVA Druck- & Plotauftrag PLT-0001</h1>"
        "<div class=\"meta\">P-24-01 · Wohnbau Au</div><div class=\"box\">"
        "<b>Plotterfirma:</b> Noch nicht festgelegt<br><b>Kontakt:</b> info@plot.li<br><b>Übergabe:</b> Zuschicken<br>"
        "<b>Adresse:</b> Städtle 1, Vaduz<br><b>Wunschtermin:</b> 2025-03-07<br><b>Bemerkung:</b> Bitte heften</div>"
        "<table><thead><tr><th>Datei</th><th>Revision</th><th>Kopien</th><th>Format</th><th>Ausgabe</th>"
        "<th>Falten</th><th>Schneiden</th><th>Markierungen</th></tr></thead><tbody>"
        "<tr><td>A-101 · Grundriss EG</td><td>Revision B</td><td>2</td><td>A1</td><td>Schwarz-Weiß</td><td>Ja</td>"
        "<td>Nein</td><td>Ja</td></tr></tbody></table><p><small>Erstellt mit ZARNOVA. Vor der Produktion sind "
        "Revisionen und Druckeinstellungen durch Auftraggeber und Druckerei zu prüfen.</small></p></body></html>");
    EXPECT_EQ(html, expected);
    // The literal above has no line break either; this line states the one-line rule on its own.
    EXPECT_FALSE(html.contains(QLatin1Char('\n')));
}

TEST(PrintOrderSheet, DeliveryProviderAndDateReadAsThePrintShopExpects)
{
    // `card` is the word on the card and `sheet` the one for the print shop. `courier` has no
    // words of its own and falls back to those of shipping.
    const struct {
        const char* type;
        const char* card;
        const char* sheet;
    } deliveries[] = {{"pickup", "Abholung", "Abholung"},
                      {"site", "Baustelle", "Baustellenlieferung"},
                      {"shipping", "Versand", "Zuschicken"},
                      {"courier", "Versand", "Zuschicken"}};
    for (const auto& d : deliveries) {
        PrintOrder order = sheetOrder();
        order.deliveryType = QString::fromLatin1(d.type);
        EXPECT_EQ(PrintOrderLabels::cardDelivery(order.deliveryType), QString::fromUtf8(d.card)) << d.type;
        // The closing `<br>` is part of the search, so a longer word that merely begins with the
        // expected one does not match.
        EXPECT_TRUE(
            PrintOrderSheet::html(order, {}, {})
                .contains(QStringLiteral("<b>Übergabe:</b> ") + QString::fromUtf8(d.sheet) + QStringLiteral("<br>")))
            << d.type;
    }

    PrintOrder order = sheetOrder();
    order.provider = QStringLiteral("Plotservice Vaduz");
    // Without a date the line stays on the sheet with a dash, so the box keeps its six lines.
    order.requestedDate.reset();
    const QString html = PrintOrderSheet::html(order, {}, {});
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Plotterfirma:</b> Plotservice Vaduz<br>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Wunschtermin:</b> –<br>")));
    EXPECT_EQ(PrintOrderLabels::cardProvider(order), QStringLiteral("Plotservice Vaduz"));
    // An open provider reads differently in the two places: `Plotterfirma noch offen` on the card,
    // `Noch nicht festgelegt` on the sheet.
    EXPECT_EQ(PrintOrderLabels::cardProvider(sheetOrder()), QStringLiteral("Plotterfirma noch offen"));
}

TEST(PrintOrderSheet, TextsOfTheOrderAndTheProjectAreEscaped)
{
    PrintOrder order = sheetOrder();
    // Holds the six characters that get replaced: both angle brackets, the ampersand, both quotes
    // and the slash. Each is escaped once; if `&` were handled after `<`, the result would read
    // `&amp;lt;`.
    order.provider = QStringLiteral("<Plot & Co> \"Nord\" 'Süd' a/b");
    // These notes would close the box early and start a script if they reached the markup raw.
    order.notes = QStringLiteral("</div><script>");
    order.items = {sheetItem(QStringLiteral("<b>A-1</b>"), 1)};
    const QString html = PrintOrderSheet::html(order, QStringLiteral("P&1"), QStringLiteral("<Haus>"));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<b>Plotterfirma:</b> &lt;Plot &amp; Co&gt; &quot;Nord&quot; &#39;Süd&#39; a&#47;b<br>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Bemerkung:</b> &lt;&#47;div&gt;&lt;script&gt;</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>&lt;b&gt;A-1&lt;&#47;b&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"meta\">P&amp;1 · &lt;Haus&gt;</div>")));
    // The template has no script element, so a raw `<script>` could come only from the notes.
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
}

TEST(PrintOrderSheet, ParsesAsHtmlWithItsHeadingAndTable)
{
    PrintOrder order = sheetOrder();
    order.provider = QStringLiteral("<Plot & Co>");
    order.items.append(sheetItem(QStringLiteral("B-2 · Schnitt"), 4));
    const QString html = PrintOrderSheet::html(order, QStringLiteral("P-24-01"), QStringLiteral("Wohnbau Au"));

    QTextDocument document;
    // The parser turns the entities back into characters, which is why the plain text below shows
    // `<Plot & Co>` as it was entered.
    document.setHtml(html);
    EXPECT_EQ(document.metaInformation(QTextDocument::DocumentTitle), QStringLiteral("PLT-0001"));
    const QString text = document.toPlainText();
    // Starting with the heading also shows that neither the title nor the style text leaks into
    // the visible page.
    EXPECT_TRUE(text.startsWith(QStringLiteral("ZARNOVA Druck- & Plotauftrag PLT-0001\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Plotterfirma: <Plot & Co>")));
    EXPECT_TRUE(text.contains(QStringLiteral("B-2 · Schnitt")));

    // libxml2's HTML parser reads the sheet as a print shop's browser would.
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("sheet")) + QStringLiteral("/sheet.html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html.toUtf8());
    // xmllint opens the file by its path, so the text has to be flushed to disk first.
    file.close();
    // Runs one XPath expression over the saved sheet. The tool ends its output with a line break,
    // hence trimmed() where whole texts are compared.
    const auto xpath = [&](const QString& expression) {
        return ZarnPdfTools::run(QStringLiteral("xmllint"),
                                 {QStringLiteral("--html"), QStringLiteral("--xpath"), expression, path});
    };
    // The first call doubles as the probe for the tool: exit code -1 skips the rest, after the Qt
    // checks have already run.
    const ZarnPdfTools::Run heading = xpath(QStringLiteral("string(//h1)"));
    if (heading.exitCode == -1)
        GTEST_SKIP() << "xmllint fehlt";
    EXPECT_EQ(heading.out.trimmed(), QStringLiteral("ZARNOVA Druck- & Plotauftrag PLT-0001"));
    // One row for the item from sheetOrder() and one for the appended item; the heading row sits
    // in `thead` and is not counted.
    EXPECT_EQ(xpath(QStringLiteral("count(//table/tbody/tr)")).out.trimmed(), QStringLiteral("2"));
    EXPECT_EQ(xpath(QStringLiteral("count(//table/thead/tr/th)")).out.trimmed(), QStringLiteral("8"));
    EXPECT_TRUE(xpath(QStringLiteral("string(//div[@class='box'])")).out.contains(QStringLiteral("<Plot & Co>")));
    // If the parser ended the style element early, or an escape got into the CSS, the text would
    // differ from style().
    EXPECT_EQ(xpath(QStringLiteral("string(//style)")).out.trimmed(), PrintOrderSheet::style());
}

} // namespace
