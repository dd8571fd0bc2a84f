/*
 * Checks how pasted text becomes drafts of headings and positions. LvPasteParser::splitText cuts
 * the text into rows of cells, and the parser then reads number, short text and values from them
 * and derives the level from the number, the indentation or given outline levels. The mask decides
 * how deep headings may go. Drafts are compared as short outline strings, so one expected line
 * covers the fields that matter.
 */
#include "core/ava/lv_paste_parser.h"

#include "core/ava/oz_mask.h"

#include <gtest/gtest.h>

namespace {

// Three heading levels instead of two. If the preset were renamed, the default mask would step in
// and the expectations with H2 below would fail.
const OzMask& pasteLosMask()
{
    static const OzMask mask = [] {
        for (const auto& [name, preset] : OzMask::presets())
            if (name == u"Los.Titel.Untertitel.Position (1.01.01.0010)")
                return preset;
        return OzMask();
    }();
    return mask;
}

// One line per draft: H or P, level, number, short text, quantity, unit, price, long text.
QStringList pasteOutline(const QList<LvDraft>& drafts)
{
    const auto number = [](const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
    QStringList lines;
    // The texts go in with a single arg call, so a percent sign and digit inside a pasted text is
    // not taken for a placeholder. Line breaks of the long text become slashes to keep a draft on
    // one line.
    for (const LvDraft& d : drafts)
        lines.append(QStringLiteral("%1%2 %3|%4|%5|%6|%7|%8")
                         .arg(d.heading ? QStringLiteral("H") : QStringLiteral("P"))
                         .arg(d.hierarchyLevel)
                         .arg(d.positionNo, d.shortText, number(d.quantity), d.unit, number(d.calculationUnitPrice),
                              QString(d.longText).replace(u'\n', u'/')));
    return lines;
}

QStringList pasted(const QString& text, const OzMask& mask = OzMask())
{
    return pasteOutline(LvPasteParser::parseText(text, mask));
}

} // namespace

TEST(LvPasteParserTest, TabLinesWithNumbers)
{
    EXPECT_EQ(
        pasted("01\tErdarbeiten\n01.01\tAushub\n01.01.0010\tHumus abtragen\t120\tm2\t8.50\n"),
        (QStringList{"H0 01|Erdarbeiten|-||-|", "H1 01.01|Aushub|-||-|", "P0 01.01.0010|Humus abtragen|120|m2|8.5|"}));
}

TEST(LvPasteParserTest, HeaderRowOnlyBeforeTheFirstDraft)
{
    // Once a draft exists, a header line is data: Pos. becomes the short text, Leistung passes as
    // a unit and makes it a position, and the rest is long text.
    EXPECT_EQ(pasted("OZ;Kurztext;Menge;EH;EP\n01.01.0010;Aushub;3;m3;12\nPos.;Leistung;Menge;EH;EP"),
              (QStringList{"P0 01.01.0010|Aushub|3|m3|12|", "P0 |Pos.|-|Leistung|-|Menge/EH/EP"}));
    // Both a number name and a text name are needed.
    EXPECT_EQ(pasted("OZ;Menge\n01;Erdarbeiten").size(), 2);
}

TEST(LvPasteParserTest, IndentationAndLevelRepair)
{
    // Two spaces make one level. The third line is too deep for a heading under the default mask,
    // so it becomes a position; the mask with three levels keeps it as a heading.
    const QString lines = "Erdarbeiten\n  Aushub\n    Humus abtragen";
    EXPECT_EQ(pasted(lines), (QStringList{"H0 |Erdarbeiten|-||-|", "H1 |Aushub|-||-|", "P0 |Humus abtragen|-||-|"}));
    EXPECT_EQ(pasted(lines, pasteLosMask()),
              (QStringList{"H0 |Erdarbeiten|-||-|", "H1 |Aushub|-||-|", "H2 |Humus abtragen|-||-|"}));
    // A heading two levels below its title is moved up to one below it.
    EXPECT_EQ(pasted("Los 1\n    Mauern", pasteLosMask()), (QStringList{"H0 |Los 1|-||-|", "H1 |Mauern|-||-|"}));
    // With two heading levels the same indentation of four spaces means a position, so nothing is
    // moved up.
    EXPECT_EQ(pasted("Los 1\n    Mauern"), (QStringList{"H0 |Los 1|-||-|", "P0 |Mauern|-||-|"}));
    // Leading empty cells indent too; no-break spaces count as spaces.
    EXPECT_EQ(pasted("Rohbau;\n;Mauern\n;;Wände"),
              (QStringList{"H0 |Rohbau|-||-|", "H1 |Mauern|-||-|", "P0 |Wände|-||-|"}));
    EXPECT_EQ(pasted(QStringLiteral("Rohbau\n\u00A0\u00A0Mauern")),
              (QStringList{"H0 |Rohbau|-||-|", "H1 |Mauern|-||-|"}));
    // Spreadsheet outline levels replace the indentation.
    const QList<LvDraft> outlined =
        LvPasteParser::parseRows({{"Rohbau"}, {"Mauern"}}, pasteLosMask(), QList<int>{0, 1});
    EXPECT_EQ(pasteOutline(outlined), (QStringList{"H0 |Rohbau|-||-|", "H1 |Mauern|-||-|"}));
}

TEST(LvPasteParserTest, OrdinalNumbersInOneCell)
{
    // The number's shape decides: 01 and 01.02 are headings of the first and second level, while
    // four final digits, with or without a letter, make a position.
    EXPECT_EQ(pasted("01 Erdarbeiten\n0010A Zulage\n01.01.0010 Aushub\n01.02 Mauern"),
              (QStringList{"H0 01|Erdarbeiten|-||-|", "P0 0010A|Zulage|-||-|", "P0 01.01.0010|Aushub|-||-|",
                           "H1 01.02|Mauern|-||-|"}));
    // A heading numbered one level down without a heading above it moves up.
    EXPECT_EQ(pasted("01.02 Mauern"), QStringList{"H0 01.02|Mauern|-||-|"});
}

TEST(LvPasteParserTest, ValueCells)
{
    // Cells after the short text are taken by kind, not by column. The first number is the
    // quantity, but one that follows a unit is the price: m2, 120 gives no quantity and a price of
    // 120. Further numbers are dropped and empty cells skipped. A quantity or unit makes the row a
    // position.
    const struct {
        const char* line;
        const char* draft;
    } cases[] = {
        {"1\tMauern\tm2\t120\t8.50", "P0 1|Mauern|-|m2|120|"},
        {"1\tMauern\t12,5\tm2\t1.234,50\t7", "P0 1|Mauern|12.5|m2|1234.5|"},
        {"1\tMauern\t3\tStück mit Zulage", "P0 1|Mauern|3||-|Stück mit Zulage"},
        // A long word and everything after it are long text: no unit, so a heading.
        {"1\tMauern\tBetonstahl\tt", "H0 1|Mauern|-||-|Betonstahl/t"},
        {"1\tMauern\t2\tm\tZulage\tx", "P0 1|Mauern|2|m|-|Zulage/x"},
        {"1\tMauern\t\t\t5\t", "P0 1|Mauern|5||-|"},
        {"\t\t\t", nullptr},
    };
    for (const auto& c : cases) {
        const QStringList drafts = pasted(QString::fromUtf8(c.line));
        // A null draft stands for a line with nothing but empty cells, which yields no draft.
        if (!c.draft)
            EXPECT_TRUE(drafts.isEmpty()) << c.line;
        else
            EXPECT_EQ(drafts, QStringList{QString::fromUtf8(c.draft)}) << c.line;
    }
}

// With two kinds of separator the last one is the decimal mark, so 1.234,50 and 1,234.50 are both
// 1234.5. A single dot is decimal too: 1.234 is not 1234. Spaces and apostrophes only group
// digits, and trailing letters make the text no number.
TEST(LvPasteParserTest, Numbers)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"", std::nullopt},   {"abc", std::nullopt}, {"-", std::nullopt},  {"-3,5", -3.5},
        {"1’234.50", 1234.5}, {"1'234,50", 1234.5},  {"1.234,50", 1234.5}, {"1,234.50", 1234.5},
        {"12,5", 12.5},       {"1.234", 1.234},      {" 1 000 ", 1000.0},  {"12a", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LvPasteParser::number(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Semicolons split only if no filled line lacks one, so prose containing a semicolon stays whole.
// Quotes protect a semicolon inside a cell, and a blank line remains as a row with one empty cell.
TEST(LvPasteParserTest, SplittingModes)
{
    const struct {
        const char* text;
        QList<QStringList> rows;
    } cases[] = {
        {"a\tb\r\nc", {{"a", "b"}, {"c"}}},
        {"a;\"b\";\"c;d\"\n\nx;y", {{"a", "b", "c", "d"}, {""}, {"x", "y"}}},
        {"a;b\nohne Semikolon", {{"a;b"}, {"ohne Semikolon"}}},
        {"eins\rzwei", {{"eins"}, {"zwei"}}},
        {"", {{""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LvPasteParser::splitText(QString::fromUtf8(c.text)), c.rows) << c.text;
}
