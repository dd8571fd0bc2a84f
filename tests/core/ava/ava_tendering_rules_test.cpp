/*
 * Checks how tender dates, deadlines and procedure choices turn into texts and back into stored
 * values. Today's date is passed in as an argument, so the results do not depend on the day of the
 * run. The picker checks work in both directions: a picked day and time become an ISO text, and a
 * stored text gives the picker its first day and time.
 */
#include "core/ava/ava_tendering_rules.h"

#include <QTime>
#include <gtest/gtest.h>

using namespace AvaTenderingRules;

TEST(AvaTenderingRules, DateText)
{
    // A readable date is reformatted, with the time added only if the text has one. Longer text
    // that is no valid date comes back unchanged, such as month 13, while a bare year gives an
    // empty text.
    const QList<std::pair<QString, QString>> cases = {
        {"2025-03-07", "07.03.2025"},
        {"2025-03-07T09:05", "07.03.2025, 09:05 Uhr"},
        {"2025", ""},
        {"", ""},
        {"kein Datum", "kein Datum"},
        {"2025-13-45", "2025-13-45"},
        {"bis Ende März", QString::fromUtf8("bis Ende März")},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(dateText(value), text) << value.toStdString();
}

TEST(AvaTenderingRules, DeadlineBadgeCountsCalendarDays)
{
    const QDate today(2026, 3, 10);
    struct Case {
        QString deadline;
        QString text;
        Tone tone;
    };
    // Zero to three days left warn, five days get the accent tone, and a past deadline is muted.
    // The day of the deadline itself still counts as open.
    const QList<Case> cases = {
        {"2026-03-10", "Angebotsfrist heute", Tone::warning},
        {"2026-03-09", "Angebotsfrist abgelaufen", Tone::muted},
        {"2026-03-11", "Noch 1 Tage bis zur Angebotsfrist", Tone::warning},
        {"2026-03-13", "Noch 3 Tage bis zur Angebotsfrist", Tone::warning},
        {"2026-03-15", "Noch 5 Tage bis zur Angebotsfrist", Tone::accent},
    };
    for (const Case& c : cases) {
        const std::optional<Badge> badge = deadlineBadge(c.deadline, today);
        // Ends the test if there is no badge, since the next lines dereference it.
        ASSERT_TRUE(badge) << c.deadline.toStdString();
        EXPECT_EQ(badge->text, c.text);
        EXPECT_EQ(badge->tone, c.tone) << c.deadline.toStdString();
    }
    // The night the clocks go forward (Europe, 29 March 2026) is still one day.
    EXPECT_EQ(deadlineBadge("2026-03-30", QDate(2026, 3, 29))->text, "Noch 1 Tage bis zur Angebotsfrist");
    // A bare year or free text yields no badge instead of a wrong day count.
    EXPECT_FALSE(deadlineBadge("2026", today));
    EXPECT_FALSE(deadlineBadge("demnächst!", today));
}

TEST(AvaTenderingRules, ProcedurePickerValuesAndLabels)
{
    EXPECT_EQ(procedures().size(), 6);
    EXPECT_EQ(procedureChoice("Offenes Verfahren"), "Offenes Verfahren");
    // A procedure outside the fixed list selects the empty choice, whereas an unknown status is
    // shown as its own text.
    EXPECT_EQ(procedureChoice("Eigenes Verfahren"), "");
    EXPECT_EQ(statusLabel("received"), "Angebot eingegangen");
    EXPECT_EQ(statusLabel("odd"), "odd");

    // Cancelling the time dialog keeps the picked day and uses 10:00, the same default that
    // initialTime gives for an empty value.
    EXPECT_EQ(pickedValue(QDate(2026, 4, 1), true, std::nullopt), "2026-04-01T10:00") << "a cancelled time";
    EXPECT_EQ(pickedValue(QDate(2026, 4, 1), true, QTime(14, 30)), "2026-04-01T14:30");
    EXPECT_EQ(pickedValue(QDate(2026, 4, 1), false, std::nullopt), "2026-04-01");
    EXPECT_EQ(initialTime("2026-04-01T14:30"), QTime(14, 30));
    EXPECT_EQ(initialTime(""), QTime(10, 0));
    EXPECT_EQ(initialDay("2026-04-01T14:30", QDate(2020, 1, 1)), QDate(2026, 4, 1));
    // Unreadable text falls back to the day passed in.
    EXPECT_EQ(initialDay("x", QDate(2020, 1, 1)), QDate(2020, 1, 1));
}
