/*
 * Follows an import from pasted text or a file to the drafts the dialog previews. The state hands
 * out its input with a generation number through startParse(), the input is parsed apart from the
 * state, and takeParse() stores the drafts only if that generation is still the newest. Until then
 * there is nothing to apply. Workbooks are built in memory as zip archives, and drafts are
 * compared as short text lines.
 */
#include "core/ava/lv_structure_import.h"

#include "support/error_of.h"
#include "support/zip_builder.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString hintLines = "01\tErdarbeiten\n01.01\tAushub\n01.01.0010\tHumus abtragen\t120\tm2\t8.50";

// A workbook whose one sheet has text rows with the given outline levels (0 leaves the attribute out).
QByteArray groupedWorkbook(const QList<QStringList>& rows, const QList<int>& levels)
{
    QByteArray sheet = "<worksheet><sheetData>";
    // XML row numbers start at 1 while the lists start at 0, hence r + 1 here and in the cell
    // references.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\"";
        // QList::value gives 0 past the end, so the levels list may be shorter than the rows.
        if (levels.value(r) > 0)
            sheet += " outlineLevel=\"" + QByteArray::number(levels[r]) + "\"";
        sheet += ">";
        // Empty cells are left out of the XML, so the reader has to take the column from the cell
        // reference. The letter is 'A' + c, which holds for 26 columns at most.
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 1) +
                         "\" t=\"inlineStr\"><is><t>" + rows[r][c].toUtf8() + "</t></is></c>";
        sheet += "</row>";
    }
    ZipBuilder zip;
    zip.add("xl/worksheets/sheet1.xml", sheet + "</sheetData></worksheet>");
    return zip.finish();
}

// Each draft as "<tag> <level> <number> <text>".
QStringList outline(const QList<LvDraft>& drafts)
{
    QStringList list;
    // The filter drops empty parts before joining, so a draft without a number reads "T 0
    // Erdarbeiten" with single spaces.
    for (const LvDraft& d : drafts)
        list << (QStringList{LvStructureImportState::kindTag(d), QString::number(d.hierarchyLevel), d.positionNo,
                             d.shortText}
                     .filter(QRegularExpression("."))
                     .join(' '));
    return list;
}

// Parses the state's input at once, as the dialog's worker would.
void parseNow(LvStructureImportState& state)
{
    // Both halves of the pair are needed: the input is what gets parsed, the generation is what
    // takeParse() checks the result against.
    auto [generation, input] = state.startParse();
    ASSERT_TRUE(state.takeParse(generation, input.parse(state.mask())));
}

} // namespace

TEST(LvStructureImportTest, TheHintsExampleGivesTwoHeadingsAndAPosition)
{
    // The last argument says whether the LV is empty. Nothing is parsed on construction, so the
    // drafts stay empty until parseNow().
    LvStructureImportState state(OzMask(), hintLines, true);
    EXPECT_TRUE(state.drafts().isEmpty());
    EXPECT_FALSE(state.canApply());
    parseNow(state);
    EXPECT_EQ(state.previewLine(), "Vorschau: 2 Gliederungen · 1 Positionen · Maske 11.22.PPPP");
    EXPECT_EQ(outline(state.drafts()),
              (QStringList{"T 0 01 Erdarbeiten", "UT 1 01.01 Aushub", "Pos 0 01.01.0010 Humus abtragen"}));
    // Index 2 is the position behind the two headings; its tab-separated cells "120", "m2" and
    // "8.50" become quantity, unit and unit price.
    const LvDraft& position = state.drafts()[2];
    EXPECT_EQ(position.quantity, 120.0);
    EXPECT_EQ(position.unit, "m2");
    EXPECT_EQ(position.calculationUnitPrice, 8.5);
    // Depth counts the position below its headings, 0, 1, 2, although the position's own
    // hierarchyLevel is 0 in the outline above.
    EXPECT_EQ(state.depths(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(state.keepNumbers());
    EXPECT_TRUE(state.canApply());
    // The hint itself is that example with tabs and a closing line.
    EXPECT_EQ(LvStructureImportState::hint(), hintLines + "\n…");
}

TEST(LvStructureImportTest, NumberingOptionsExcludeEachOtherAndTextWithoutNumbersDropsKeeping)
{
    LvStructureImportState state(OzMask(), "Erdarbeiten\n  Humus abtragen\t120\tm2", false);
    parseNow(state);
    ASSERT_FALSE(state.drafts().isEmpty());
    // No line of this text carries a number, so the parse itself has switched the option off.
    EXPECT_FALSE(state.keepNumbers());
    // Ticking it again is allowed and stays through a later parse of numbered text.
    state.setKeepNumbers(true);
    EXPECT_TRUE(state.keepNumbers());
    // Switching one option on clears the other; switching one off, as further down, does not turn
    // the other on, so both may be off.
    state.setRenumber(true);
    EXPECT_FALSE(state.keepNumbers());
    EXPECT_TRUE(state.renumber());
    state.setKeepNumbers(true);
    EXPECT_FALSE(state.renumber());
    state.setKeepNumbers(false);
    EXPECT_FALSE(state.keepNumbers());
    EXPECT_FALSE(state.renumber());
    // Parsing never ticks it; nothing recognised leaves it as it is.
    state.edit("");
    parseNow(state);
    EXPECT_FALSE(state.keepNumbers());
    EXPECT_EQ(LvStructureImportState::nothingFound(), "Noch nichts erkannt.");
}

TEST(LvStructureImportTest, ApplyButtonAndReplaceOption)
{
    const struct {
        bool lvEmpty;
        bool replace;
        const char* label;
    } cases[] = {{true, false, "Übernehmen"},
                 {true, true, "Übernehmen"}, // not offered for an empty LV
                 {false, false, "An der Markierung einfügen"},
                 {false, true, "LV ersetzen"}};
    for (const auto& c : cases) {
        LvStructureImportState state(OzMask(), hintLines, c.lvEmpty);
        state.setReplace(c.replace);
        EXPECT_EQ(state.replaceOffered(), !c.lvEmpty);
        EXPECT_EQ(state.applyLabel(), c.label);
        // The replace flag may be set on an empty LV, but the choice handed on masks it out:
        // {true, true} gives false.
        EXPECT_EQ(state.choice().replace, c.replace && !c.lvEmpty);
    }
}

TEST(LvStructureImportTest, OnlyTheNewestParseIsTaken)
{
    // Two parses are in flight and finish in the wrong order, as can happen with a worker.
    LvStructureImportState state(OzMask(), "01\tAlt", true);
    auto [first, firstInput] = state.startParse();
    state.edit(hintLines);
    auto [second, secondInput] = state.startParse();
    EXPECT_TRUE(state.parsing());
    EXPECT_TRUE(state.takeParse(second, secondInput.parse(state.mask())));
    // The older result is refused although it arrives last; otherwise the single heading "Alt"
    // would overwrite the three drafts checked below.
    EXPECT_FALSE(state.takeParse(first, firstInput.parse(state.mask())));
    EXPECT_FALSE(state.parsing());
    EXPECT_EQ(state.drafts().size(), 3);
}

TEST(LvStructureImportTest, ExcelGroupsGiveTheLevelsUntilTheTextIsEdited)
{
    const QList<QStringList> rows = {{"Erdarbeiten"}, {"Aushub"}, {"Humus abtragen", "120", "m2"}};
    // The upper-case extension still has to select the workbook reader.
    LvImportInput grouped = LvImportInput::fromFile("Struktur.XLSX", groupedWorkbook(rows, {0, 1, 2}));
    // Cells are joined with tabs and rows with line breaks, which gives the same form as pasted
    // text.
    EXPECT_EQ(grouped.text, "Erdarbeiten\nAushub\nHumus abtragen\t120\tm2");
    ASSERT_TRUE(grouped.outlineLevels);
    EXPECT_EQ(outline(grouped.parse(OzMask())),
              (QStringList{"T 0 Erdarbeiten", "UT 1 Aushub", "Pos 0 Humus abtragen"}));

    // Without any group the empty cells give the indentation.
    const QList<QStringList> indented = {{"Erdarbeiten"}, {"", "Aushub"}, {"", "", "Humus abtragen", "120", "m2"}};
    // With levels of 0 no outlineLevel attribute is written, so the columns A, B and C are the
    // only hint of depth.
    const LvImportInput flat = LvImportInput::fromFile("s.xlsx", groupedWorkbook(indented, {0, 0, 0}));
    EXPECT_EQ(outline(flat.parse(OzMask())), (QStringList{"T 0 Erdarbeiten", "UT 1 Aushub", "Pos 0 Humus abtragen"}));

    // An edit drops rows and groups, the file name stays: the text has no indentation now.
    LvStructureImportState state(OzMask(), {}, true);
    state.load("Struktur.XLSX", grouped);
    parseNow(state);
    EXPECT_EQ(state.drafts()[1].hierarchyLevel, 1);
    // One added line break is enough. The visible words are unchanged, yet "Aushub" falls from
    // level 1 to a title because its level came from the dropped groups.
    state.edit(state.input().text + "\n");
    EXPECT_FALSE(state.input().sheetRows);
    EXPECT_FALSE(state.input().outlineLevels);
    EXPECT_EQ(state.fileName(), "Struktur.XLSX");
    parseNow(state);
    EXPECT_EQ(outline(state.drafts()), (QStringList{"T 0 Erdarbeiten", "T 0 Aushub", "Pos 0 Humus abtragen"}));
}

TEST(LvStructureImportTest, TextFilesAreUtf8ElseLatin1AndBadWorkbooksThrow)
{
    EXPECT_EQ(LvImportInput::fromFile("a.csv", "01;T\xC3\xBCren").text, "01;Türen");
    // 0xFC followed by "r" is not valid UTF-8, so the whole content is read as Latin-1, where 0xFC
    // is ü and 0xB2 is ².
    EXPECT_EQ(LvImportInput::fromFile("a.csv", "01;T\xFCren;5;m\xB2").text, "01;Türen;5;m²");
    EXPECT_FALSE(LvImportInput::fromFile("a.txt", "x").sheetRows);
    // Only the fact that an error is raised is checked, not its wording, as the bytes are no zip
    // archive at all.
    EXPECT_NE(errorOf([] { LvImportInput::fromFile("a.xlsx", "kein Archiv"); }), "<no error>");
    ZipBuilder empty;
    // A readable archive without a worksheet, which has its own message.
    empty.add("docProps/app.xml", "<x/>");
    EXPECT_EQ(errorOf([&] { LvImportInput::fromFile("a.xlsx", empty.finish()); }),
              "Die Excel-Datei enthält kein lesbares Tabellenblatt.");
    EXPECT_EQ(LvStructureImportState::fileFailed("Kein Tabellenblatt gefunden."),
              "Datei konnte nicht gelesen werden: Kein Tabellenblatt gefunden.");
}
