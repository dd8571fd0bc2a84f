/*
 * Checks how the rows of a spreadsheet become a door schedule. The parser looks for a header near
 * the top, takes the columns from its words and makes an entry of each later row with a usable
 * number. The first test sends its rows through a real workbook and the reader, while the others
 * hand them to the parser directly. Without a header there is no schedule, and a header without
 * usable rows gives an empty one.
 */
#include "core/files/xlsx_reader.h"
#include "core/plans/door_schedule.h"
#include "support/xlsx_builder.h"

#include <gtest/gtest.h>

TEST(DoorSchedule, ReadsTheRowsOfASpreadsheetBelowItsHeader)
{
    // The empty first column shows that positions come from the header and are not fixed. The size
    // header has extra blanks and "(B/H)" behind it, yet is recognised and later reported as plain
    // "Rohbaulichte".
    const QList<QStringList> sheet{
        {"Türliste Bauteil A"},
        {},
        {"", "Türnummer", "Türtyp", "Elemente", "Rohbaulichte  (B/H)", "Stockaußenmaß", "Brandschutz", "Rw dB"},
        {"", "1.01.T1", "T30", "1-flg.", "1010/2135", "", "---", "Rw 42 dB"},
        {"", " 2.05.T12b ", "", "", "1010 X 2135", "900×2100", "EI2 30", "42dB"},
        {"", "0.14.F3a", "", "Fenster", "90/210", "", "-", "ohne"},
        // No room part, no number: skipped.
        {"", "A1", "T30", "", "1010/2135"},
        {"", "", "T30", "", "1010/2135"},
        // Ends before the size columns.
        {"", "1.02.if2"},
    };
    const std::optional<DoorSchedule> schedule = DoorSchedule::parse(XlsxReader::rows(XlsxBuilder::workbook(sheet)));
    ASSERT_TRUE(schedule);
    // Six rows follow the header; "A1" and the one without a number drop out, which leaves four.
    ASSERT_EQ(schedule->entries.size(), 4);
    // The two are 0.14.F3a, whose size is not accepted, and 1.02.if2, whose row ends early.
    EXPECT_EQ(schedule->withoutSize(), 2);

    const DoorScheduleEntry& door = schedule->entries[0];
    EXPECT_EQ(door.number, QStringLiteral("1.01.T1"));
    EXPECT_EQ(door.roomNumber, QStringLiteral("1.01"));
    EXPECT_EQ(door.type, QStringLiteral("T30"));
    EXPECT_EQ(door.elements, QStringLiteral("1-flg."));
    // The list gives millimetres and the entry metres, so 1010/2135 becomes 1.01 by 2.135.
    EXPECT_DOUBLE_EQ(door.widthMeters.value_or(0), 1.01);
    EXPECT_DOUBLE_EQ(door.heightMeters.value_or(0), 2.135);
    EXPECT_EQ(door.sizeSource, QStringLiteral("Rohbaulichte"));
    // Dashes are a placeholder in the list and are read as no rating.
    EXPECT_EQ(door.fireRating, QStringLiteral(""));
    EXPECT_EQ(door.soundInsulationDb, 42);

    // A capital X is no separator, so the frame size stands in.
    const DoorScheduleEntry& second = schedule->entries[1];
    EXPECT_EQ(second.number, QStringLiteral("2.05.T12b"));
    EXPECT_EQ(second.roomNumber, QStringLiteral("2.05"));
    // The size comes from 900×2100 in the next size column, and the source names that column so
    // the user can see which measure was used.
    EXPECT_DOUBLE_EQ(second.widthMeters.value_or(0), 0.9);
    EXPECT_DOUBLE_EQ(second.heightMeters.value_or(0), 2.1);
    EXPECT_EQ(second.sizeSource, QStringLiteral("Stockaußenmaß"));
    EXPECT_EQ(second.fireRating, QStringLiteral("EI2 30"));
    EXPECT_EQ(second.soundInsulationDb, 42);

    // Two-digit millimetres are no size.
    const DoorScheduleEntry& window = schedule->entries[2];
    EXPECT_EQ(window.roomNumber, QStringLiteral("0.14"));
    EXPECT_FALSE(window.widthMeters);
    EXPECT_FALSE(window.heightMeters);
    EXPECT_EQ(window.sizeSource, QStringLiteral(""));
    EXPECT_EQ(window.fireRating, QStringLiteral(""));
    // "ohne" contains no number, so the value stays unset instead of becoming 0.
    EXPECT_FALSE(window.soundInsulationDb);

    // Columns beyond the end of a row must read as empty text, not reach past its last cell.
    const DoorScheduleEntry& shortRow = schedule->entries[3];
    EXPECT_EQ(shortRow.roomNumber, QStringLiteral("1.02"));
    EXPECT_EQ(shortRow.type, QStringLiteral(""));
    EXPECT_FALSE(shortRow.widthMeters);
}

TEST(DoorSchedule, HeaderRowWithinTheFirstSixtyRows)
{
    // Puts index filler rows above the header, so index is the header's row counted from 0. Index
    // 59 is the sixtieth row and still found, 60 is one too far.
    const auto rowsWithHeaderAt = [](qsizetype index, const QString& header) {
        QList<QStringList> rows(index, QStringList{"Projekt", "Neubau"});
        // "RBL" is the short form of the size header, and the loop below expects it to be reported
        // as "Rohbaulichte".
        rows << QStringList{"Pos", header, "RBL"} << QStringList{"1", "1.01.T1", "885/2010"};
        return rows;
    };
    struct Case {
        qsizetype index;
        QString header;
        bool found;
    };
    // The header cell must begin with the word, after leading blanks and in any case; "ue" for "ü"
    // and further words behind it are allowed. A hyphen inside the word or text in front of it is
    // not.
    const QList<Case> cases{
        {0, "Türnummer", true},     {59, "Türnummer", true},  {60, "Türnummer", false},
        {3, "TÜRNUMMER", true},     {3, "Tuernummer", true},  {3, "  Fensternummer", true},
        {3, "Türnummer neu", true}, {3, "Tür-Nummer", false}, {3, "Nr. Türnummer", false},
    };
    for (const Case& c : cases) {
        const std::optional<DoorSchedule> schedule = DoorSchedule::parse(rowsWithHeaderAt(c.index, c.header));
        ASSERT_EQ(schedule.has_value(), c.found) << c.index << " " << c.header.toStdString();
        if (!schedule)
            continue;
        // The header words find the number and the size columns on the same row.
        ASSERT_EQ(schedule->entries.size(), 1) << c.header.toStdString();
        EXPECT_DOUBLE_EQ(schedule->entries[0].widthMeters.value_or(0), 0.885);
        EXPECT_EQ(schedule->entries[0].sizeSource, QStringLiteral("Rohbaulichte"));
    }

    // A header without usable rows is an empty schedule, not a missing one.
    const std::optional<DoorSchedule> empty = DoorSchedule::parse({{"Türnummer"}, {"A1"}, {""}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.isEmpty());
    EXPECT_EQ(empty->withoutSize(), 0);
    // No rows at all means no header, hence no schedule.
    EXPECT_FALSE(DoorSchedule::parse({}));
}

TEST(DoorSchedule, WithoutSizeCountsEntriesLackingASize)
{
    // The row without a size stays in the schedule and is only counted, so three entries remain
    // and one lacks its size.
    const std::optional<DoorSchedule> schedule = DoorSchedule::parse({
        {"Türnummer", "Rohbaulichte"},
        {"1.01.T1", "1010/2135"},
        {"1.01.T2", ""},
        {"1.01.T3", "900/2100"},
    });
    ASSERT_TRUE(schedule);
    ASSERT_EQ(schedule->entries.size(), 3);
    EXPECT_EQ(schedule->withoutSize(), 1);
}
