/*
 * Checks the export of a bill of quantities as a GAEB X83 document. The rows form a flat list in
 * document order, where the depth of each row gives the tree, and a mask describes how the item
 * numbers are built. One function reports problems before sending and another builds the XML; they
 * are independent, so a list with reported problems can still be built. The tests look for
 * fragments and their order in the text, and the last one validates whole documents with xmllint
 * against the schema.
 */
#include "core/ava/gaeb_export.h"

#include "core/ava/oz_mask.h"
#include "lv_export_rows.h"

#include <gtest/gtest.h>

namespace {

// Two heading levels of two digits and positions of four digits, with an index letter allowed
// after them, as in 01.02.0010A.
const OzMask gaebIndexMask{{2, 2}, 4, true, 10};
// One chapter level of three digits and positions of six digits. The dot inside 241.312.101 only
// groups the six digits and does not open another level.
const OzMask gaebNpkMask{{3}, 6, false, 1};

// Without a node id the issue concerns the whole list and not a single row. The default is a
// blocking issue, which is the common case below.
LvExportIssue gaebIssue(const char* message, bool blocking = true, const char* nodeId = nullptr,
                        bool fixedByRenumbering = false)
{
    return {QString::fromUtf8(message), blocking,
            nodeId ? std::optional<QString>(QString::fromUtf8(nodeId)) : std::nullopt, fixedByRenumbering};
}

// Two levels with every kind of position, a text position, a heading with a long text, and the
// characters XML escapes.
ZarnRows gaebCleanLv()
{
    // The heading t1 has its text before the first subheading, so it has to travel down to an item
    // list. Position p3 has neither quantity nor unit, which makes it a plain text position and
    // not an error. Ampersands and angle brackets occur in short and long texts, since both have
    // to be escaped.
    return lvExportRows({
        {"t1", "title", 0, "01", "Rohbau & Keller", std::nullopt, "", "normal",
         "Vorbemerkung zum Rohbau:\nAlle Maße <vor Ort> prüfen."},
        {"s1", "subtitle", 1, "01.01", "Mauerarbeiten"},
        {"p1", "position", 2, "01.01.0010", "Mauerwerk KS 17,5 cm", 12.5, "m2", "normal",
         "Kalksandstein-Mauerwerk\nFugen glatt gestrichen, Größe nach Plan"},
        {"p2", "position", 2, "01.01.0020", "Stürze über Öffnungen", 3, "Stk", "eventual"},
        {"p3", "position", 2, "01.01.0030", "Hinweis: Anschlüsse & Fugen nach Detail <D-4>"},
        {"p4", "position", 2, "01.01.0040", "Baustelleneinrichtung", 1, "psch", "lump"},
        {"s2", "subtitle", 1, "01.02", "Regiearbeiten"},
        {"p5", "position", 2, "01.02.0010", "Facharbeiter", 8, "h", "daywork"},
        {"p6", "position", 2, "01.02.0020", "Helfer", 4.0005, "h", "alternative"},
        {"t2", "title", 0, "02", "Außenanlagen"},
        {"s3", "subtitle", 1, "02.01", "Pflaster"},
        {"p7", "position", 2, "02.01.0010", "Betonpflaster", 140, "m2"},
    });
}

ZarnRows gaebNpkLv()
{
    // The chapter c1 has a long text and its positions directly below it, so the remark and the
    // items share one list. The quantity 55.125 uses all three decimals of the output.
    return lvExportRows({
        {"c1", "title", 0, "241", "Maurerarbeiten", std::nullopt, "", "normal", "Allgemeine Bestimmungen"},
        {"a", "position", 1, "241.312.101", "Mauerwerk", 10, "m2"},
        {"b", "position", 1, "241.312.102", "Sturz", 2, "St", "eventual"},
        {"c2", "title", 0, "242", "Verputz"},
        {"c", "position", 1, "242.111.001", "Grundputz", 55.125, "m2"},
    });
}

} // namespace

TEST(GaebExportTest, CheckMessages)
{
    // The expected issues are compared as a list, so their order, their node and both flags are
    // part of what is checked, not only the wording.
    struct Case {
        const char* name;
        ZarnRows rows;
        OzMask mask;
        QList<LvExportIssue> issues;
    };
    // In the case with three levels the two numbers that do not fit are 01.01.01 and
    // 01.01.01.0010, since the default mask knows only two levels. In the mixed case the heading
    // 01 holds a position and a subheading side by side, and position 0010 stands before any
    // heading. For duplicates the first occurrence is left alone and each repetition is reported
    // with its own row, here b and e.
    const Case cases[] = {
        {"headings only",
         lvExportRows({{"t", "title", 0, "01", "A"}, {"s", "subtitle", 1, "01.01", "B"}}),
         OzMask(),
         {gaebIssue("Das LV enthält keine Positionen.")}},
        {"clean", gaebCleanLv(), OzMask(), {}},
        {"clean with index letters", gaebCleanLv(), gaebIndexMask, {}},
        {"NPK numbers", gaebNpkLv(), gaebNpkMask, {}},
        {"three levels",
         lvExportRows({{"t", "title", 0, "01", "A"},
                       {"s", "subtitle", 1, "01.01", "B"},
                       {"u", "subtitle", 2, "01.01.01", "C"},
                       {"p", "position", 3, "01.01.01.0010", "D", 1, "m"}}),
         OzMask(),
         {gaebIssue("Das LV hat 3 Gliederungsstufen, die OZ-Maske 11.22.PPPP nur 2. OZ-Maske anpassen."),
          gaebIssue("2 Ordnungszahlen passen nicht zur OZ-Maske 11.22.PPPP – vor dem Versand „Neu nummerieren“.", true,
                    nullptr, true)}},
        {"mixed heading and loose position",
         lvExportRows({{"p0", "position", 0, "0010", "Vorab", 1, "m"},
                       {"t", "title", 0, "01", "Rohbau"},
                       {"p1", "position", 1, "01.0010", "A", 1, "m"},
                       {"s", "subtitle", 1, "01.01", "B"},
                       {"p2", "position", 2, "01.01.0010", "C", 1, "m"},
                       {"s2", "subtitle", 1, "01.02", "D"},
                       {"p3", "position", 2, "01.02.0010", "E", 1, "m"}}),
         OzMask(),
         {gaebIssue("„01 Rohbau“ enthält Positionen und Untergliederungen gemischt – in GAEB nicht erlaubt.", true,
                    "t"),
          gaebIssue("1 Positionen stehen vor bzw. außerhalb der Gliederung."),
          gaebIssue("Positionen liegen auf unterschiedlichen Gliederungsstufen – GAEB verlangt eine einheitliche "
                    "Tiefe.")}},
        {"heading of two digits under NPK",
         lvExportRows({{"c", "title", 0, "24", "Maurer"}, {"a", "position", 1, "241.312.101", "A", 1, "m2"}}),
         gaebNpkMask,
         {gaebIssue("1 Nummern sind keine NPK-Nummern (Kapitel 3-stellig, Position 6-stellig wie 241.312.101).")}},
        {"wrong numbers and a duplicate",
         lvExportRows({{"t", "title", 0, "01", "A"},
                       {"a", "position", 1, "01.0010", "A", 1, "m"},
                       {"b", "position", 1, "01.0010", "B", 1, "m"},
                       {"c", "position", 1, " 01.0030 ", "C", 1, "m"},
                       {"d", "position", 1, "01.0040", "D", 1, "m"},
                       {"e", "position", 1, "01.0010", "E", 1, "m"}}),
         OzMask({2}, 4, false, 10),
         {gaebIssue("2 Ordnungszahlen passen nicht zur OZ-Maske 11.PPPP – vor dem Versand „Neu nummerieren“.", true,
                    nullptr, true),
          gaebIssue("OZ 01.0010 kommt mehrfach vor.", true, "b"),
          gaebIssue("OZ 01.0010 kommt mehrfach vor.", true, "e")}},
        {"text position, missing quantity or unit, long units",
         lvExportRows({{"a", "position", 0, "0010", "Hinweis"},
                       {"b", "position", 0, "0020", "Ohne Menge", std::nullopt, "m"},
                       {"c", "position", 0, "0030", "Ohne Einheit", 2, " "},
                       {"d", "position", 0, "0040", "Türen", 2, "Stück"},
                       {"e", "position", 0, "0050", "Fenster", 2, "Stück"},
                       {"f", "position", 0, "0060", "Folie", 2, "Rolle"}}),
         OzMask(),
         {gaebIssue("Position 0020 ohne Menge oder Einheit.", false, "b"),
          gaebIssue("Position 0030 ohne Menge oder Einheit.", false, "c"),
          gaebIssue("Einheiten Stück, Rolle sind für GAEB zu lang (höchstens 4 Zeichen).")}},
        {"quantities past the eleven digits of Qty",
         lvExportRows({{"a", "position", 0, "0010", "Groß", 123456789.1234, "m3"},
                       {"b", "position", 0, "0020", "Gerundet", 99999999.9996, "m3"},
                       {"c", "position", 0, "0030", "Passt", 99999999.999, "m3"},
                       {"d", "position", 0, "0040", "Negativ", -99999999.999, "m3"}}),
         OzMask(),
         {gaebIssue("Die Mengen der Positionen 0010, 0020 sind für GAEB zu groß (höchstens 8 Stellen vor dem "
                    "Komma).")}},
    };
    // A missing quantity or unit is only a warning, and a row lacking both is a text position and
    // passes. The unit Stück is used twice but named once. Quantities are judged after rounding to
    // three decimals: 99999999.9996 becomes 100000000.000 and has nine digits before the comma,
    // while 99999999.999 still fits. A minus sign does not count as a digit.
    for (const Case& c : cases)
        EXPECT_EQ(GaebExport::check(c.rows, c.mask), c.issues) << c.name;
}

TEST(GaebExportTest, TextRules)
{
    // Spaces, tabs and dots are removed and letters are raised, so numbers that differ only in how
    // they are written compare as equal.
    EXPECT_EQ(GaebExport::_norm(QStringLiteral(" 01. 02.0010a\t")), "01020010A");
    EXPECT_EQ(GaebExport::_last(QStringLiteral("01.02.0010A")), "0010A");
    // Empty parts at the end are passed over, so a trailing dot does not give an empty number. If
    // nothing but dots is left, the input is returned unchanged.
    EXPECT_EQ(GaebExport::_last(QStringLiteral("01.02.")), "02");
    EXPECT_EQ(GaebExport::_last(QStringLiteral("..")), "..");
    EXPECT_EQ(GaebExport::_last(QString()), "");
}

TEST(GaebExportTest, DocumentIdsNumbersAndQuantities)
{
    // Covers an index letter, a missing quantity and a quantity that lies exactly between two
    // values of three decimals.
    const ZarnRows rows = lvExportRows({
        {"t", "title", 0, "01", "Rohbau"},
        {"s", "subtitle", 1, "01.02", "Mauerwerk"},
        {"a", "position", 2, "01.02.0010A", "Wand", 12.5, "m2"},
        {"b", "position", 2, "01.02.0020", "Ohne Menge", std::nullopt, "m"},
        {"c", "position", 2, "01.02.0030", "Rundung", 1.0005, "m"},
    });
    // All elements draw their ids from one counter in document order: BoQ1, then the headings C2
    // and C3, then the items I4 to I6. Adding an element that takes an id therefore shifts every
    // later one.
    const QString indexed = GaebExport::build(rows, gaebIndexMask, lvExportMeta());
    EXPECT_TRUE(indexed.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB "
                                                  "xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">\n")))
        << indexed.left(200).toStdString();
    // The number 0010A is split into the part 0010 and the index A, and only the last part of the
    // full number is written at each level. Quantities always have three decimals, with a half
    // rounded up: 1.0005 becomes 1.001.
    for (const char* part :
         {"<BoQ ID=\"BoQ1\">", "<BoQCtgy ID=\"C2\" RNoPart=\"01\">", "<BoQCtgy ID=\"C3\" RNoPart=\"02\">",
          "<Item ID=\"I4\" RNoPart=\"0010\" RNoIndex=\"A\">", "<Qty>12.500</Qty>",
          "<Item ID=\"I5\" RNoPart=\"0020\">\n", "<Item ID=\"I6\" RNoPart=\"0030\">", "<Qty>1.001</Qty>",
          "<Type>Index</Type>", "<Date>2024-03-05</Date>", "<Time>09:07:02</Time>"})
        EXPECT_TRUE(indexed.contains(QString::fromUtf8(part))) << part;
    // No quantity: no Qty, still a QU.
    const QString second =
        indexed.section(QStringLiteral("<Item ID=\"I5\""), 1).section(QStringLiteral("</Item>"), 0, 0);
    EXPECT_FALSE(second.contains(QStringLiteral("<Qty>")));
    EXPECT_TRUE(second.contains(QStringLiteral("<QU>m</QU>")));

    // The same rows with a mask that has no index: the letter of 0010A is dropped from the output,
    // and neither the attribute nor the mask entry for it appears.
    const QString plain = GaebExport::build(rows, OzMask(), lvExportMeta());
    EXPECT_TRUE(plain.contains(QStringLiteral("<Item ID=\"I4\" RNoPart=\"0010\">\n")));
    EXPECT_FALSE(plain.contains(QStringLiteral("RNoIndex")));
    EXPECT_FALSE(plain.contains(QStringLiteral("<Type>Index</Type>")));

    // An alternative position stands in a group of its own, before every other child.
    const QString alternatives =
        GaebExport::build(lvExportRows({{"x", "position", 0, "0010", "Grund", 1, "m2"},
                                        {"y", "position", 0, "0020", "Wahl A", 2, "m2", "alternative"},
                                        {"z", "position", 0, "0030", "Wahl B", 3, "m2", "alternative"}}),
                          OzMask(), lvExportMeta());
    // Both alternatives have the serial number 1, because each one opens a group and is the first
    // in it; the group number is what tells them apart.
    EXPECT_EQ(alternatives.count(QStringLiteral("<ALNSerNo>1</ALNSerNo>")), 2);
    const QString first =
        alternatives.section(QStringLiteral("<Item ID=\"I3\""), 1).section(QStringLiteral("</Item>"), 0, 0);
    // A missing text gives -1, so the chain of comparisons below also proves that all three are
    // present. The order matters because the schema prescribes the sequence of the child elements.
    const qsizetype group = first.indexOf(QStringLiteral("<ALNGroupNo>1</ALNGroupNo>"));
    const qsizetype serial = first.indexOf(QStringLiteral("<ALNSerNo>1</ALNSerNo>"));
    EXPECT_TRUE(group >= 0 && group < serial && serial < first.indexOf(QStringLiteral("<Qty>2.000</Qty>")))
        << first.toStdString();
    EXPECT_TRUE(alternatives.contains(QStringLiteral("<ALNGroupNo>2</ALNGroupNo>")));

    const QString npk = GaebExport::build(gaebNpkLv(), gaebNpkMask, lvExportMeta());
    // The chapter's remark comes first in its item list.
    EXPECT_TRUE(npk.contains(QStringLiteral("<Remark ID=\"R3\">")));
    // The dot within the position number is removed, giving 312101. The item has the id 4 because
    // the remark before it has taken 3 from the same counter.
    EXPECT_TRUE(npk.contains(QStringLiteral("<Item ID=\"I4\" RNoPart=\"312101\">")));
    EXPECT_TRUE(npk.contains(QStringLiteral("<BoQCtgy ID=\"C2\" RNoPart=\"241\">")));
}

TEST(GaebExportTest, HeadingRemarkGoesIntoTheFirstItemListBelowIt)
{
    // The title has no positions of its own and therefore no item list that could take its text.
    // The line break is a Windows one and the text has spaces around it, both of which must not
    // show in the output.
    const ZarnRows rows = lvExportRows({
        {"t", "title", 0, "01", "Rohbau", std::nullopt, "", "normal", "  Erste Zeile\r\nZweite Zeile  "},
        {"s1", "subtitle", 1, "01.01", "Mauerwerk"},
        {"a", "position", 2, "01.01.0010", "Wand", 1, "m2"},
        {"s2", "subtitle", 1, "01.02", "Beton"},
        {"b", "position", 2, "01.02.0010", "Decke", 1, "m2"},
    });
    const QString document = GaebExport::build(rows, OzMask(), lvExportMeta());
    // The text is written once, under the first subheading, and not repeated under the second.
    EXPECT_EQ(document.count(QStringLiteral("Vorbemerkung Rohbau")), 1);
    const qsizetype first = document.indexOf(QStringLiteral("<BoQCtgy ID=\"C3\""));
    const qsizetype remark = document.indexOf(QStringLiteral("<Remark ID=\"R4\">"));
    const qsizetype item = document.indexOf(QStringLiteral("<Item ID=\"I5\""));
    const qsizetype second = document.indexOf(QStringLiteral("<BoQCtgy ID=\"C6\""));
    // The chain fixes the place of the remark: inside the first subheading C3, before its first
    // item and ahead of the second subheading C6.
    EXPECT_TRUE(first >= 0 && first < remark && remark < item && item < second) << document.toStdString();
    // Each line of the text becomes a span of its own, without the carriage return or the outer
    // spaces.
    EXPECT_TRUE(document.contains(QStringLiteral("<span>Erste Zeile</span>")));
    EXPECT_TRUE(document.contains(QStringLiteral("<span>Zweite Zeile</span>")));
    EXPECT_TRUE(document.contains(QStringLiteral("<span>Vorbemerkung Rohbau</span>")));
    // The title's own body holds only the sub-headings.
    EXPECT_EQ(document.count(QStringLiteral("<Itemlist>")), 2);
}

TEST(GaebExportTest, CurrencyProjectAndTexts)
{
    // One set of metadata is changed step by step, so the currency left by the loop is still in
    // place for the document built after it.
    LvExportMeta meta = lvExportMeta();
    // Only the first two codes have a written-out name; for another currency the code itself
    // serves as the label.
    const struct {
        const char* currency;
        const char* label;
    } currencies[] = {{"CHF", "Schweizer Franken"}, {"EUR", "Euro"}, {"USD", "USD"}};
    const ZarnRows rows = lvExportRows({{"a", "position", 0, "0010", "Wand\vputz", 1, "m2"}});
    for (const auto& [currency, label] : currencies) {
        meta.currency = QString::fromUtf8(currency);
        const QString document = GaebExport::build(rows, OzMask(), meta);
        // The label stands in two places of the document, and both have to follow the currency.
        EXPECT_EQ(document.count(QStringLiteral("<CurLbl>%1</CurLbl>").arg(QString::fromUtf8(label))), 2) << currency;
    }
    // The values are longer than their fields allow. Project number and title are cut to 60
    // characters and the tender code to 20, which leaves LV-2024-Baumeister-R.
    meta.projectNumber = QString(70, u'N');
    meta.tenderCode = QStringLiteral("LV-2024-Baumeister-Rohbau");
    meta.tenderTitle = QString(61, u'T');
    meta.client = QStringLiteral("Bauherr GmbH");
    const QString document = GaebExport::build(rows, OzMask(), meta);
    EXPECT_TRUE(document.contains(QStringLiteral("<NamePrj>%1</NamePrj>").arg(QString(60, u'N'))));
    EXPECT_TRUE(document.contains(QStringLiteral("<Name>LV-2024-Baumeister-R</Name>")));
    EXPECT_TRUE(document.contains(QStringLiteral("<LblBoQ>%1</LblBoQ>").arg(QString(60, u'T'))));
    EXPECT_TRUE(document.contains(QStringLiteral("<OutlCompl>AllTxt</OutlCompl>")));
    // No owner element is written even though the client is set above.
    EXPECT_FALSE(document.contains(QStringLiteral("<OWN>")));
    // U+000B from a pasted spreadsheet cell is dropped.
    EXPECT_TRUE(document.contains(QStringLiteral("<span>Wandputz</span>")));
}

TEST(GaebExportTest, CleanLvValidatesAgainstTheOfficialSchema)
{
    const QString schema = lvGaebSchema();
    // The schema and the tool are optional on a machine. Without either one the test is reported
    // as skipped, and the macro leaves the function at once.
    if (schema.isEmpty())
        GTEST_SKIP() << "Das GAEB-Schema X83 liegt nicht neben dem Projekt.";
    if (!ZarnPdfTools::available({QStringLiteral("xmllint")}))
        GTEST_SKIP() << "xmllint ist nicht installiert.";
    const struct {
        const char* name;
        ZarnRows rows;
        OzMask mask;
    } cases[] = {
        {"default mask", gaebCleanLv(), OzMask()},
        {"index letters", gaebCleanLv(), gaebIndexMask},
        {"NPK", gaebNpkLv(), gaebNpkMask},
        {"an index letter", lvExportRows({{"a", "position", 0, "0010A", "Wand", 1, "m2"}}), gaebIndexMask},
    };
    for (const auto& c : cases) {
        // Only the last case is expected to have issues, because its position stands without the
        // two heading levels of the mask. It is built all the same, since the index attribute has
        // to be valid in the schema too. An assertion is used so that a changed case list stops
        // here.
        ASSERT_EQ(GaebExport::check(c.rows, c.mask).size() > 0, QLatin1String(c.name) == "an index letter") << c.name;
        LvExportMeta meta = lvExportMeta();
        meta.client = QStringLiteral("Bauherr & Söhne");
        const ZarnPdfTools::Run run =
            lvXmlLint(GaebExport::build(c.rows, c.mask, meta), {QStringLiteral("--schema"), schema});
        // xmllint exits with 0 only when the document is well formed and valid; its error output
        // is added to show the place of a violation.
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err.toStdString();
    }
}
