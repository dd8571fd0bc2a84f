/*
 * Checks how LvStructure gives numbers to the rows of a bill. LvStructure::renumber counts the
 * whole list afresh under a mask and returns the numbers by row id, while LvStructure::suggestOz
 * proposes a number for a single row from the stored numbers around it. Both depend on row order,
 * because a position belongs to the nearest heading above it. The cases are tables of small bills,
 * and the mask sets the digits and the step.
 */
#include "core/ava/lv_structure.h"
#include "core/ava/oz_mask.h"
#include "lv_rows.h"

#include <gtest/gtest.h>

namespace {

// Two levels of two digits, two position digits with an index letter, counted in steps of 1. With
// that step neighbours such as 01 and 02 have no number between them, which is what brings the
// letters into play.
const OzMask& oenorm()
{
    static const OzMask mask = OzMask::parse(QStringLiteral("1122PPI/1"));
    return mask;
}

// Brings the numbers back into row order, since a hash has none. A row that got no number shows as
// "?" in the failure output.
QStringList numbersInOrder(const ZarnRows& rows, const OzMask& mask)
{
    const QHash<QString, QString> numbers = LvStructure::renumber(rows, mask);
    // Catches numbers for ids that are not in the list as well as missing ones; the loop below
    // would notice only the latter.
    EXPECT_EQ(numbers.size(), rows.size());
    QStringList list;
    for (const ZarnRow& row : rows)
        list.append(numbers.value(row.text("id"), QStringLiteral("?")));
    return list;
}

} // namespace

// Numbers already stored play no part here. Positions start again at the first step under a new
// heading: after 01.0020 the subtitle 01.01 begins with 01.01.0010. Before the first heading they
// have no prefix and are plain 0010, 0020.
TEST(LvNumberingTest, RenumberCountsHeadingsAndPositionsUnderTheMask)
{
    struct Case {
        const char* name;
        ZarnRows rows;
        OzMask mask;
        QStringList expected;
    };
    // The mask limits the depth. With one level a subtitle becomes the next title, 02; with two
    // levels a heading on the third becomes the next subtitle, 01.02, instead of 01.01.01. Six
    // position digits are written in two groups, so the first position of chapter 001 is
    // 001.000.001.
    const Case cases[] = {
        {"positions start again after every heading",
         lvRows({{"a", "title"},
                 {"b", "position"},
                 {"c", "position"},
                 {"d", "subtitle"},
                 {"e", "position"},
                 {"f", "title"},
                 {"g", "position"}}),
         OzMask(),
         {"01", "01.0010", "01.0020", "01.01", "01.01.0010", "02", "02.0010"}},
        {"positions only",
         lvRows({{"a", "position"}, {"b", "position"}, {"c", "position"}}),
         OzMask(),
         {"0010", "0020", "0030"}},
        {"step 1 of two position digits",
         lvRows({{"a", "title"}, {"b", "subtitle"}, {"c", "position"}, {"d", "position"}}),
         oenorm(),
         {"01", "01.01", "01.01.01", "01.01.02"}},
        {"a subtitle under a one-level mask is a second title",
         lvRows({{"a", "title"}, {"b", "position"}, {"c", "subtitle"}, {"d", "position"}}),
         OzMask::parse(QStringLiteral("11PPPP")),
         {"01", "01.0010", "02", "02.0010"}},
        {"headings deeper than the mask move up",
         lvRows({{"a", "title"}, {"b", "subtitle", 1}, {"c", "subtitle", 2}}),
         OzMask(),
         {"01", "01.01", "01.02"}},
        {"chapter numbers",
         lvRows({{"a", "title"}, {"b", "position"}, {"c", "position"}}),
         OzMask::parse(QStringLiteral("111PPPPPP/1")),
         {"001", "001.000.001", "001.000.002"}},
        {"positions before the first heading",
         lvRows({{"a", "position"}, {"b", "title"}, {"c", "position"}}),
         OzMask(),
         {"0010", "01", "01.0010"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(numbersInOrder(k.rows, k.mask), k.expected);
    }
}

// The row before and after under the same heading decide first, then the numbers used elsewhere in
// the bill. The stored rows stay as they are, so a proposal has to fit between existing numbers.
TEST(LvNumberingTest, SuggestOzProposesAFreeNumberForOneRow)
{
    // "new" is the row to number; it has no number yet.
    struct Case {
        const char* name;
        ZarnRows rows;
        OzMask mask;
        // An empty string would mean that there is no proposal.
        QString expected;
    };
    // Without a next sibling the previous number goes up by one step, 0010 to 0020. Between two
    // siblings the middle is taken, 0010 and 0020 giving 0015; before a first sibling 0010 it is
    // 0005. Where no number fits, the previous one gets the next free letter: 01 becomes 01A, or
    // 01B if 01A is used further down. After Z the plain next number comes back, although it is a
    // duplicate then.
    const Case cases[] = {
        {"after a sibling",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.0010"},
                 {"new", "position"}}),
         OzMask(), "01.01.0020"},
        {"in the gap to the next sibling",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.0010"},
                 {"new", "position"},
                 {"q", "position", 2, "01.01.0020"}}),
         OzMask(), "01.01.0015"},
        {"an index letter where there is no gap",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.01"},
                 {"new", "position"},
                 {"q", "position", 2, "01.01.02"}}),
         oenorm(), "01.01.01A"},
        {"the letter after the previous one",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.01B"},
                 {"new", "position"},
                 {"q", "position", 2, "01.01.02"}}),
         oenorm(), "01.01.01C"},
        {"a letter taken elsewhere is passed over",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.01"},
                 {"new", "position"},
                 {"q", "position", 2, "01.01.02"},
                 {"x", "position", 2, "01.01.01A"}}),
         oenorm(), "01.01.01B"},
        {"no letter left: the next number even though it is taken",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.01Z"},
                 {"new", "position"},
                 {"q", "position", 2, "01.01.02"}}),
         oenorm(), "01.01.02"},
        {"first position under a heading",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"u", "subtitle", 1, "01.02"},
                 {"new", "position"}}),
         OzMask(), "01.02.0010"},
        {"first position, its number taken by the next sibling",
         lvRows({{"t", "title", 0, "01"},
                 {"u", "subtitle", 1, "01.02"},
                 {"new", "position"},
                 {"q", "position", 2, "01.02.0010"}}),
         OzMask(), "01.02.0005"},
        {"a position after a sub-heading's block belongs to the sub-heading",
         lvRows({{"t", "title", 0, "01"},
                 {"p", "position", 1, "01.0010"},
                 {"s", "subtitle", 1, "01.01"},
                 {"q", "position", 2, "01.01.0010"},
                 {"new", "position"}}),
         OzMask(), "01.01.0020"},
        {"a position right above a sub-heading has no next sibling",
         lvRows({{"t", "title", 0, "01"},
                 {"p", "position", 1, "01.0010"},
                 {"new", "position"},
                 {"s", "subtitle", 1, "01.01"},
                 {"q", "position", 2, "01.0020"}}),
         OzMask(), "01.0010A"},
        {"a subtitle between two subtitles",
         lvRows({{"t", "title", 0, "01"},
                 {"s", "subtitle", 1, "01.01"},
                 {"p", "position", 2, "01.01.0010"},
                 {"new", "subtitle", 1},
                 {"u", "subtitle", 1, "01.02"}}),
         OzMask(), "01.01A"},
        {"a title after a title", lvRows({{"t", "title", 0, "03"}, {"p", "position", 1, "03.0010"}, {"new", "title"}}),
         OzMask(), "04"},
        {"the first title of an empty LV", lvRows({{"new", "title"}}), OzMask(), "01"},
        {"the first subtitle of a title", lvRows({{"t", "title", 0, "02"}, {"new", "subtitle"}}), OzMask(), "02.01"},
        {"stored numbers are compared trimmed",
         lvRows({{"t", "title", 0, " 01 "}, {"p", "position", 1, "\uFEFF01.0010 "}, {"new", "position"}}), OzMask(),
         "01.0020"},
        {"a previous number without digits at its end",
         lvRows({{"t", "title", 0, "01"}, {"p", "position", 1, "Zulage"}, {"new", "position"}}), OzMask(), "01.0010"},
    };
    // In the case right above a sub-heading, 01.0020 is stored under another heading. It does not
    // limit the gap but is still taken, so the result is 01.0010A rather than a second 01.0020.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The row is found by its id, so its place in a case can change without an index to keep
        // in step.
        const int index = int(lvIds(k.rows).indexOf("new"));
        EXPECT_EQ(LvStructure::suggestOz(k.rows, index, k.mask), k.expected);
    }
    const ZarnRows rows = lvRows({{"t", "title", 0, "01"}});
    // An index before the first row or past the last one gives an empty string. With one row, 1 is
    // already past the end.
    EXPECT_EQ(LvStructure::suggestOz(rows, -1, OzMask()), "");
    EXPECT_EQ(LvStructure::suggestOz(rows, 1, OzMask()), "");
}
