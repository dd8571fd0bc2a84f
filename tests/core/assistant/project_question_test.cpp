/*
 * Pins down how ProjectQuestion turns a typed German question into search fields: kinds, status,
 * date range, house, storey and the remaining words. Folding and storey names are checked on their
 * own, then parse is run as a whole over a table of questions. Since parse takes the current time
 * as an argument, the tests hand it fixed local times and can expect exact dates. The last test
 * moves that time onto days on which the clocks change.
 */
#include "core/assistant/project_question.h"

#include <gtest/gtest.h>

TEST(ProjectQuestionTest, FoldSpellsOutUmlautsAndSharpS)
{
    // Folding lowers the case as well as spelling out: ß becomes ss, and a capital Ä ends up as ae
    // just like a small one.
    EXPECT_EQ(ProjectQuestion::fold(QStringLiteral("Größe Übergabe")), QStringLiteral("groesse uebergabe"));
    EXPECT_EQ(ProjectQuestion::fold(QStringLiteral("MÄNGEL öffnen")), QStringLiteral("maengel oeffnen"));
}

TEST(ProjectQuestionTest, NormLevelGivesTheCanonicalStorey)
{
    // A missing number means the first storey, so OG gives 1.OG; the first basement is plain UG,
    // numbered or not, while the second gives 2.UG. Text that fits no rule comes back trimmed and
    // in capitals, as does 12OG with its two digits.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("1. OG"), QStringLiteral("1.OG")},
        {QStringLiteral("OG"), QStringLiteral("1.OG")},
        {QStringLiteral("og2"), QStringLiteral("2.OG")},
        {QStringLiteral("2og"), QStringLiteral("2.OG")},
        {QStringLiteral("2.Obergeschoss"), QStringLiteral("2.OG")},
        {QStringLiteral("O3"), QStringLiteral("3.OG")},
        {QStringLiteral("1. Obergeschoss"), QStringLiteral("1.OG")},
        {QStringLiteral("EG"), QStringLiteral("EG")},
        {QStringLiteral("E0"), QStringLiteral("EG")},
        {QStringLiteral("Erdgeschoss"), QStringLiteral("EG")},
        {QStringLiteral("Ebene 0"), QStringLiteral("EG")},
        {QStringLiteral("Keller"), QStringLiteral("UG")},
        {QStringLiteral("KG"), QStringLiteral("UG")},
        {QStringLiteral("Untergeschoss"), QStringLiteral("UG")},
        {QStringLiteral("1UG"), QStringLiteral("UG")},
        {QStringLiteral("U1"), QStringLiteral("UG")},
        {QStringLiteral("U2"), QStringLiteral("2.UG")},
        {QStringLiteral("2. Untergeschoss"), QStringLiteral("2.UG")},
        {QStringLiteral("Attika"), QStringLiteral("DG")},
        {QStringLiteral("Dach"), QStringLiteral("DG")},
        {QStringLiteral("Dach_geschoss"), QStringLiteral("DG")},
        {QStringLiteral(" Zwischengeschoss "), QStringLiteral("ZWISCHENGESCHOSS")},
        // Each rule takes the whole text: a storey inside a longer name is not read out of it.
        {QStringLiteral("EG Nord"), QStringLiteral("EG NORD")},
        {QStringLiteral("12OG"), QStringLiteral("12OG")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto& [text, level] : cases)
        EXPECT_EQ(ProjectQuestion::normLevel(text), level) << text.toStdString();
}

namespace {

// One question and what parse must make of it. An empty optional demands that the field stay
// unset, so a row also catches a status or range found where none was asked for.
struct ParseCase {
    const char* question;
    QList<AskKind> kinds;
    std::optional<AskStatus> status;
    std::optional<QDate> from;
    std::optional<QDate> to;
    const char* rangeLabel;
    const char* house;
    const char* level;
    QStringList terms;
};

// Compares as text, so that a failure prints the names of the kinds; order and repeats still make
// a difference.
std::string kindsText(const QList<AskKind>& kinds)
{
    QStringList names;
    for (AskKind kind : kinds)
        names << askKindName(kind);
    return names.join(QLatin1Char(',')).toStdString();
}

} // namespace

TEST(ProjectQuestionTest, ParseReadsKindsStatusRangeHouseLevelAndSearchWords)
{
    // Wednesday 17 June 2026; that week runs from Monday 15 to Sunday 21 June.
    const ZarnDateTime now = ZarnDateTime::local(2026, 6, 17, 15, 30);
    using K = AskKind;
    const QDate today(2026, 6, 17);
    // Close wordings are told apart: "fällig" gives the open status beside a range but none
    // without one, and "heute morgen" is today alone. Today counts as the first of 14 days, so
    // that range ends 13 days later, on 30 June. "Übernächste Woche" is not taken for next week;
    // its first word stays as a search word.
    const ParseCase cases[] = {
        {"Offene Mängel Estrich Haus C", {K::defect}, AskStatus::open, {}, {}, "", "C", "", {"estrich"}},
        {"Was ist diese Woche fällig?",
         {},
         AskStatus::open,
         QDate(2026, 6, 15),
         QDate(2026, 6, 21),
         "diese Woche",
         "",
         "",
         {}},
        {"Überfällige Aufgaben und Mängel", {K::task, K::defect}, AskStatus::overdue, {}, {}, "", "", "", {}},
        {"Pläne Haus C EG", {K::plan}, {}, {}, {}, "", "C", "EG", {}},
        {"Wie lege ich ein Projekt an?", {K::help}, {}, {}, {}, "", "", "", {"lege"}},
        {"Wie viele Mängel sind offen?", {K::defect}, AskStatus::open, {}, {}, "", "", "", {}},
        {"in den nächsten 14 Tagen", {}, {}, today, today.addDays(13), "in den nächsten 14 Tagen", "", "", {}},
        {"heute morgen", {}, {}, today, today, "heute", "", "", {}},
        {"Termine morgen", {K::schedule}, {}, today.addDays(1), today.addDays(1), "morgen", "", "", {}},
        {"kommende Woche", {}, {}, QDate(2026, 6, 22), QDate(2026, 6, 28), "nächste Woche", "", "", {}},
        {"Rechnungen diesen Monat",
         {},
         {},
         QDate(2026, 6, 1),
         QDate(2026, 6, 30),
         "diesen Monat",
         "",
         "",
         {"rechnungen"}},
        {"LV-Positionen", {}, {}, {}, {}, "", "", "", {"lv-positionen"}},
        {"Erledigte Rückfragen 1. OG", {K::rfi}, AskStatus::done, {}, {}, "", "", "1.OG", {}},
        {"verspätete Termine im Keller", {K::schedule}, AskStatus::overdue, {}, {}, "", "", "UG", {}},
        // A stop word in any case, one-letter words and the range's own number drop out; other
        // numbers of two or more digits stay, and so do repeats.
        {"ZEIGE MIR a b Estrich 2026 Estrich", {}, {}, {}, {}, "", "", "", {"estrich", "2026", "estrich"}},
        {"Fällig ohne Zeitraum", {}, {}, {}, {}, "", "", "", {"ohne", "zeitraum"}},
        {"Übernächste Woche", {}, {}, {}, {}, "", "", "", {"uebernaechste"}},
    };
    for (const ParseCase& c : cases) {
        const ProjectQuestion q = ProjectQuestion::parse(QString::fromUtf8(c.question), now);
        // Adds the question to each failure below, which would otherwise not tell the row.
        SCOPED_TRACE(c.question);
        EXPECT_EQ(kindsText(q.kinds), kindsText(c.kinds));
        EXPECT_EQ(q.status, c.status);
        EXPECT_EQ(q.from, c.from);
        EXPECT_EQ(q.to, c.to);
        // The label is the parser's own wording: "kommende Woche" is reported as "nächste Woche".
        EXPECT_EQ(q.rangeLabel, QString::fromUtf8(c.rangeLabel));
        EXPECT_EQ(q.house, QString::fromUtf8(c.house));
        EXPECT_EQ(q.level, QString::fromUtf8(c.level));
        EXPECT_EQ(q.terms, c.terms);
    }
}

TEST(ProjectQuestionTest, ParseKeepsTheWordsAsTypedWithoutOuterMarks)
{
    const ProjectQuestion q = ProjectQuestion::parse(QStringLiteral("--Estrich. Größe -Müller-Bau- estrich"),
                                                     ZarnDateTime::local(2026, 1, 5));
    // The outer hyphens and the dot go, while a hyphen between two parts of a word stays.
    EXPECT_EQ(q.terms, QStringList({"estrich", "groesse", "mueller-bau", "estrich"}));
    // asTyped is keyed by the folded term, so "Estrich" and "estrich" share one entry.
    EXPECT_EQ(q.asTyped.value("estrich"), "estrich") << "the last occurrence wins";
    EXPECT_EQ(q.asTyped.value("groesse"), "Größe");
    EXPECT_EQ(q.asTyped.value("mueller-bau"), "Müller-Bau");
}

TEST(ProjectQuestionTest, WeeksAreCalendarDaysAcrossTheChangeOfSummerTime)
{
    // Sunday 25 October 2026, the autumn change in Central Europe: 25 hours long.
    const QList<ZarnDateTime> sundays = {ZarnDateTime::local(2026, 10, 25, 0, 30),
                                         ZarnDateTime::local(2026, 10, 25, 23, 30),
                                         ZarnDateTime::local(2026, 3, 29, 12, 0)};
    // In Central European time, counting in 24-hour steps would fail here: 168 hours after 0:30 on
    // 25 October is 23:30 on 31 October, a day short, and going back six times 24 hours from 23:30
    // lands on the 20th instead of the 19th.
    for (const ZarnDateTime& now : sundays) {
        const QDate today = now.toLocal().date();
        // The offsets below hold only when today is a Sunday, the last day of the week.
        ASSERT_EQ(today.dayOfWeek(), 7);
        const ProjectQuestion next = ProjectQuestion::parse(QStringLiteral("nächste Woche"), now);
        EXPECT_EQ(next.from, today.addDays(1)) << "next week begins on the Monday after";
        EXPECT_EQ(next.to, today.addDays(7));
        const ProjectQuestion thisWeek = ProjectQuestion::parse(QStringLiteral("diese Woche"), now);
        EXPECT_EQ(thisWeek.from, today.addDays(-6));
        EXPECT_EQ(thisWeek.to, today);
    }
    const ProjectQuestion autumn =
        ProjectQuestion::parse(QStringLiteral("nächste Woche"), ZarnDateTime::local(2026, 10, 25, 12));
    EXPECT_EQ(autumn.from, QDate(2026, 10, 26));
    EXPECT_EQ(autumn.to, QDate(2026, 11, 1));
    const ProjectQuestion fortnight =
        ProjectQuestion::parse(QStringLiteral("14 Tage"), ZarnDateTime::local(2026, 10, 20, 8));
    // Day one is 20 October, so day 14 is 2 November, beyond the change of the clocks.
    EXPECT_EQ(fortnight.to, QDate(2026, 11, 2));
}
