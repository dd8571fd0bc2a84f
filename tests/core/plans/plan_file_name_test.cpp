/*
 * Table-driven checks of how PlanFileName reads plan data out of German file names and folder
 * paths. Name folding, level codes, level words and folder words are checked on their own; parse
 * is checked as a whole, with info building the expected value and expectInfo comparing it. The
 * rows do not depend on each other and their input is streamed into the failure message, so a new
 * spelling is covered by adding a row. Texts go through QString::fromUtf8 because the tables hold
 * umlauts and middle dots in plain char literals.
 */
#include "core/plans/plan_file_name.h"

#include <gtest/gtest.h>

TEST(PlanFileName, NormalizeNameFoldsSpellingVariants)
{
    // "Gebäude A" and "Gebaeude-A" both end as "hausa", so umlaut spelling, separators and the
    // word for the house make no difference. A bare "OG" counts as the first upper floor, and
    // separators go even between digits: "0.01" and "0_0 1/" both give "001".
    const std::pair<const char*, const char*> cases[] = {
        {"Haus A", "hausa"},     {"Gebäude A", "hausa"},
        {"Gebaeude-A", "hausa"}, {"1. Obergeschoss", "1og"},
        {"OG", "1og"},           {"2. OG", "2og"},
        {"Erdgeschoss", "eg"},   {"Kellergeschoss", "ug"},
        {"Keller", "ug"},        {"Untergeschoss", "ug"},
        {"Dachgeschoss", "dg"},  {"0.01", "001"},
        {"0_0 1/", "001"},       {"", ""},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(PlanFileName::normalizeName(QString::fromUtf8(text)), QString::fromUtf8(key)) << text;
}

TEST(PlanFileName, LevelForCodeTrimsAndUpperCases)
{
    // The first basement carries no number in its label: "u1" and "KG" give "UG", while "U3" gives
    // "3.UG". Upper floors end at "O4"; "O5" is unknown.
    const std::pair<const char*, const char*> cases[] = {
        {" o2 ", "2.OG"}, {"U3", "3.UG"}, {"u1", "UG"}, {"KG", "UG"}, {"E0", "EG"},
        {"O4", "4.OG"},   {"da", "DG"},   {"O5", ""},   {"X5", ""},   {"", ""},
    };
    // An unknown code comes back as nullopt, which value_or turns into the empty label used in the
    // table.
    for (const auto& [code, label] : cases)
        EXPECT_EQ(PlanFileName::levelForCode(QString::fromUtf8(code)).value_or(QString()), QString::fromUtf8(label))
            << code;
}

namespace {

struct ParseCase {
    const char* fileName;
    // Path below the scanned root with "\" between its parts, empty for a file in the root itself.
    const char* folder;
    PlanFileInfo expected;
};

// The status defaults to what a folder without a status word gives, so only rows whose folder sets
// another one name it.
PlanFileInfo info(const char* number, const char* title, const char* revision, const char* discipline,
                  const char* planType, const char* house, const char* level, const char* status = "In Bearbeitung")
{
    // The values go in by position. All are texts, so a swapped pair would still compile and show
    // only as failing comparisons.
    return {QString::fromUtf8(number),     QString::fromUtf8(title),    QString::fromUtf8(revision),
            QString::fromUtf8(discipline), QString::fromUtf8(planType), QString::fromUtf8(house),
            QString::fromUtf8(level),      QString::fromUtf8(status)};
}

// Compares field by field, so that a failure names the field, and with EXPECT, so that the
// remaining fields are still checked.
void expectInfo(const PlanFileInfo& actual, const PlanFileInfo& expected, const char* name)
{
    EXPECT_EQ(actual.number, expected.number) << name;
    EXPECT_EQ(actual.title, expected.title) << name;
    EXPECT_EQ(actual.revision, expected.revision) << name;
    EXPECT_EQ(actual.discipline, expected.discipline) << name;
    EXPECT_EQ(actual.planType, expected.planType) << name;
    EXPECT_EQ(actual.house, expected.house) << name;
    EXPECT_EQ(actual.level, expected.level) << name;
    EXPECT_EQ(actual.status, expected.status) << name;
}

} // namespace

TEST(PlanFileName, ParseReadsEveryNameForm)
{
    // Without a revision mark the revision is "0", without a known discipline "Architektur",
    // without a known type "Plan". Revision mark and scale are cut out of the title: "A 101
    // Grundriss Erdgeschoss M 1-100 Index C" leaves "Grundriss Erdgeschoss" and revision "C".
    const ParseCase cases[] = {
        {"PRJ-AR-PLAN-C-GR-E0-AP.pdf", "",
         info("PRJ-AR-PLAN-C-GR-E0-AP", "Grundriss · Haus C · EG", "0", "Architektur", "Grundriss", "Haus C", "EG")},
        {"PRJ-AR-PLAN-B-GR-E0-AP-A 002-02_Rev_B.pdf", "02 Architekt\\Freigegebene Pläne",
         info("PRJ-AR-PLAN-B-GR-E0-AP", "A 002-02", "B", "Architektur", "Grundriss", "Haus B", "EG", "Freigegeben")},
        {"2024-PRJ-TW-PLAN-A-SC-O1-01.pdf", "",
         info("2024", "Schnitt · Haus A · 1.OG", "0", "Tragwerk", "Schnitt", "Haus A", "1.OG")},
        {"PRJ_A-101-Grundriss-EG.pdf", "",
         info("PRJ-A-101", "Grundriss EG", "0", "Architektur", "Grundriss", "", "EG")},
        {"PLAN-E-12-W-C-Anlage_X.pdf", "", info("E-12", "W-C Anlage", "0", "Elektro", "Plan", "", "")},
        {"A 101 Grundriss Erdgeschoss M 1-100 Index C.pdf", "Archiv",
         info("A 101", "Grundriss Erdgeschoss", "C", "Architektur", "Grundriss", "", "EG", "Archiv")},
        {"Zarnova Polierplan Haus 2 Keller.pdf", "",
         info("Zarnova Polierplan Haus 2 Keller", "Polierplan Haus 2 Keller", "0", "Architektur", "Polierplan",
              "Haus 2", "UG")},
        {"GRUNDRISS 1.OBERGESCHOSS.pdf", "",
         info("GRUNDRISS 1.OBERGESCHOSS", "GRUNDRISS 1.OBERGESCHOSS", "0", "Architektur", "Grundriss", "", "1.OG")},
        {"A 101.pdf", "", info("A 101", "A 101", "0", "Architektur", "Plan", "", "")},
        {"Grundriss 1:100 EG_Index_2.pdf", "",
         info("Grundriss EG", "Grundriss EG", "2", "Architektur", "Grundriss", "", "EG")},
        // Not from the name: the plan code form's title text in word case, the house of a code
        // beyond E kept out of the title, an unknown kind code in its place, the level deciding the type.
        {"P1-EL-PLAN-G-XY-O2-01-1.OBERGESCHOSS_WEST.PDF", "",
         info("P1-EL-PLAN-G-XY-O2-01", "1.Obergeschoss West", "0", "Elektro", "Grundriss", "Haus G", "2.OG")},
        {"P1-ST-PLAN-F-QQ.pdf", "", info("P1-ST-PLAN-F-QQ", "QQ", "0", "Tragwerk", "Plan", "Haus F", "")},
        // The house words fold umlauts without regard to case.
        {"gebäude b Ansicht.pdf", "",
         info("gebäude b Ansicht", "gebäude b Ansicht", "0", "Architektur", "Ansicht", "Haus B", "")},
        // Empty names fall back on the folder.
        {"", "Statik", info("", "", "0", "Tragwerk", "Plan", "", "")},
        {"_- _.pdf", "", info("", "", "0", "Architektur", "Plan", "", "")},
    };
    for (const ParseCase& c : cases)
        expectInfo(PlanFileName::parse(QString::fromUtf8(c.fileName), QString::fromUtf8(c.folder)), c.expected,
                   c.fileName);
}

TEST(PlanFileName, LevelFromTextTakesTheEarliestWord)
{
    // The position in the text decides, not the height of the floor. Words must stand alone, so
    // "Kellerraum" gives nothing. "4.OG" gives nothing either, although levelForCode knows "O4";
    // it must not fall back on the bare "OG".
    const std::pair<const char*, const char*> cases[] = {
        {"3. UG", "3.UG"},
        {"Schnitt EG und 1. OG", "EG"},
        {"1. OG über EG", "1.OG"},
        {"2.Untergeschoss", "2.UG"},
        {"Dachgeschoss", "DG"},
        {"obergeschoss", "1.OG"},
        {"4.OG", ""},
        {"Kellerraum", ""},
        {"", ""},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(PlanFileName::levelFromText(QString::fromUtf8(text)), QString::fromUtf8(label)) << text;
}

TEST(PlanFileName, FolderWordsGiveDisciplineAndStatus)
{
    // Both readers look at the same path independently. "Archiv\freigegeben" counts as released,
    // and "Pläne" gives no discipline but still the default status.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"02 Architekt\\Freigegebene Pläne", "Architektur", "Freigegeben"},
        {"Archiv\\freigegeben", "", "Freigegeben"},
        {"LÜFTUNG\\Vorabzug", "Lüftung", "Vorabzug"},
        {"Gärtner\\Ungültig", "Umgebung", "Archiv"},
        {"Innenausbau\\Wandabwicklung\\ersetzt", "Ausbau", "Archiv"},
        {"Pläne", "", "In Bearbeitung"},
    };
    for (const auto& [path, discipline, status] : cases) {
        EXPECT_EQ(PlanFileName::disciplineFromPath(QString::fromUtf8(path)), QString::fromUtf8(discipline)) << path;
        EXPECT_EQ(PlanFileName::statusFromPath(QString::fromUtf8(path)), QString::fromUtf8(status)) << path;
    }
}
