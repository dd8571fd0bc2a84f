/*
 * Checks how text typed into the issue form becomes stored issue data and how stored data comes
 * back as text. A date goes through readDate into a local time and through writeDate into text
 * without a zone, and the notice date is counted from the discovery date on the same path.
 * fromIssue turns an issue into a form, and payload merges a form back over the stored JSON, so
 * the last two tests cover opposite directions. The functions are called directly, without a
 * database or a window.
 */
#include "shell/issues/issue_form_values.h"

#include "core/util/zarn_clock.h"

#include <gtest/gtest.h>

namespace {

QString text(const ordered_json& payload, const char* key)
{
    return payload.contains(key) ? ZarnJson::textForm(payload[key]) : QStringLiteral("<none>");
}

} // namespace

TEST(IssueFormValues, TypedDatesReadLocalAndWriteLocalWithoutZone)
{
    struct Case {
        const char* typed;
        const char* written; // empty: no date
    };
    const Case cases[] = {
        {"2024-11-14", "2024-11-14T00:00:00.000"},
        {"  2024-11-14 ", "2024-11-14T00:00:00.000"},
        {"2024-11-14T08:30", "2024-11-14T08:30:00.000"},
        {"2024-11-14 08:30:15", "2024-11-14T08:30:15.000"},
        {"20241114", "2024-11-14T00:00:00.000"},
        {"", ""},
        {"   ", ""},
        {"2024-11-1", ""},
        {"2024", ""},
        {"14.11.2024", "2024-11-14T00:00:00.000"},
        {"31.11.2024", ""},
        {"morgen", ""},
        // Days and times that do not exist are no date, not the day they would roll over to.
        {"2024-02-30", ""},
        {"2024-13-01", ""},
        {"20240931", ""},
        {"2024-11-14T25:00", ""},
        {"2024-02-29", "2024-02-29T00:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<ZarnDateTime> read = IssueFormValues::readDate(QString::fromUtf8(c.typed));
        // The empty expectation has to leave the loop here, since there is no value to dereference
        // below.
        if (*c.written == '\0') {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        // ASSERT rather than EXPECT, because dereferencing an empty optional in the next checks
        // would be undefined.
        ASSERT_TRUE(read.has_value());
        EXPECT_FALSE(read->isUtc());
        EXPECT_EQ(IssueFormValues::writeDate(*read), QString::fromUtf8(c.written));
    }
    // A zoned time is the same instant, written in local time.
    const std::optional<ZarnDateTime> zoned = IssueFormValues::readDate(QStringLiteral("2024-11-14T10:00:00Z"));
    ASSERT_TRUE(zoned.has_value());
    EXPECT_EQ(*zoned, ZarnDateTime::utc(2024, 11, 14, 10));
    // The local hour depends on the time zone of the machine, so only the missing Z is checked and
    // not the written text.
    EXPECT_FALSE(IssueFormValues::writeDate(*zoned).endsWith(QLatin1Char('Z')));
}

TEST(IssueFormValues, SiaNoticeIsSixtyCalendarDaysAfterDiscovery)
{
    struct Case {
        const char* discovered;
        const char* notice;
    };
    // Counted by hand for the first row: 15 days are left in September, October adds 31 to make
    // 46, and 14 more reach 14 November. The third row crosses the year: 16 + 31 + 13 = 60.
    // Calendar days matter, because 60 times 24 hours would miss midnight where summer time ends
    // in between. The last row shows that a discovery time of 23:30 does not push the notice to
    // the next day.
    const Case cases[] = {
        {"2024-09-15", "2024-11-14"},
        {"2024-03-01", "2024-04-30"},
        {"2023-12-15", "2024-02-13"},
        {"2024-09-15T23:30", "2024-11-14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.discovered);
        const std::optional<ZarnDateTime> discovery = IssueFormValues::readDate(QString::fromUtf8(c.discovered));
        ASSERT_TRUE(discovery.has_value());
        EXPECT_EQ(IssueFormValues::writeDate(IssueFormValues::siaNoticeDate(*discovery)),
                  QString::fromUtf8(c.notice) + QStringLiteral("T00:00:00.000"));
    }
    // siaNoticeLine takes the raw field texts, not a parsed date, and prints the notice as a plain
    // day without the time part.
    EXPECT_EQ(IssueFormValues::siaNoticeLine(QStringLiteral("SIA 118"), QStringLiteral("2024-09-15")),
              QStringLiteral("SIA-Rügefrist: 2024-11-14 (60 Tage ab Entdeckung; Anwendbarkeit vertraglich prüfen)"));
    // Typed character by character: the line only while the text is a date.
    const QString typed = QStringLiteral("2024-09-15");
    // Runs through the prefixes of lengths 1 to 10. Even "2024" and "2024-09-1" must give no line;
    // only the full ten characters do.
    for (int n = 1; n <= typed.size(); ++n) {
        SCOPED_TRACE(typed.left(n).toStdString());
        EXPECT_EQ(IssueFormValues::siaNoticeLine(QStringLiteral("SIA 118"), typed.left(n)).isEmpty(),
                  n != typed.size());
    }
    // Goes over the offered bases themselves, so a basis added to the list is checked here too and
    // must not show the line.
    for (const QString& basis : IssueFormValues::deadlineBases()) {
        const bool shown = !IssueFormValues::siaNoticeLine(basis, QStringLiteral("2024-09-15")).isEmpty();
        EXPECT_EQ(shown, basis == QStringLiteral("SIA 118")) << basis.toStdString();
    }
}

TEST(IssueFormValues, ChoicesAndKindLooks)
{
    // The comparison includes the order. The first entry is also the basis that a form falls back
    // to.
    EXPECT_EQ(
        IssueFormValues::deadlineBases(),
        QStringList({QStringLiteral("Vertraglich / manuell"), QStringLiteral("SIA 118"), QStringLiteral("ÖNORM B 2110"),
                     QStringLiteral("VOB/B · DIN"), QStringLiteral("Keine Grundlage")}));
    QStringList priorities;
    for (ProjectIssuePriority p : allProjectIssuePriorities())
        priorities << priorityLabel(p);
    EXPECT_EQ(priorities, QStringList({QStringLiteral("Niedrig"), QStringLiteral("Normal"), QStringLiteral("Hoch"),
                                       QStringLiteral("Kritisch")}));

    // Modules 5 and 6 have their own kinds; the others tried here, 0 included, give a task.
    const std::pair<int, ProjectIssueKind> modules[] = {
        {5, ProjectIssueKind::defect}, {6, ProjectIssueKind::rfi},  {4, ProjectIssueKind::task},
        {0, ProjectIssueKind::task},   {2, ProjectIssueKind::task},
    };
    for (const auto& [module, kind] : modules)
        EXPECT_EQ(IssueFormValues::kindForModule(module), kind) << module;

    const IssueKindLook defect = IssueFormValues::kindLook(ProjectIssueKind::defect);
    EXPECT_EQ(defect.color, 0xFFD94A4Au);
    EXPECT_EQ(defect.word, QStringLiteral("Mangel"));
    EXPECT_EQ(defect.mainDeadlineWord, QStringLiteral("Behebung bis"));
    EXPECT_EQ(defect.completionLabel, QStringLiteral("Behoben am"));
    EXPECT_EQ(IssueFormValues::kindLook(ProjectIssueKind::rfi).completionLabel, QStringLiteral("Beantwortet am"));
    EXPECT_EQ(IssueFormValues::kindLook(ProjectIssueKind::task).mainDeadlineWord, QStringLiteral("Erledigung bis"));
}

TEST(IssueFormValues, OpeningFillsFieldsAndFallsBackToTheDefaultBasis)
{
    ProjectIssue issue;
    issue.title = QStringLiteral("Riss Wand");
    issue.trade = QStringLiteral("Maler");
    issue.status = ProjectIssueStatus::review;
    issue.priority = ProjectIssuePriority::high;
    issue.dueAt = ZarnDateTime::local(2024, 12, 1, 9, 30);
    // "Nach Gefühl" is not among the offered bases, and finalDueAt is left out on purpose: one
    // tests the fallback, the other the empty field.
    issue.payload = {{"company", "Muster AG"},
                     {"deadlineBase", "Nach Gefühl"},
                     {"followUpDueAt", "2024-12-10T00:00:00.000"},
                     {"discoveredAt", "2024-09-15T00:00:00.000"},
                     {"resolvedAt", "2024-12-20T00:00:00.000"}};
    const IssueFormInput form = IssueFormValues::fromIssue(issue);
    EXPECT_EQ(form.company, QStringLiteral("Muster AG"));
    EXPECT_EQ(form.deadlineBase, QStringLiteral("Vertraglich / manuell"));
    // The issue is due at 09:30, but the form field holds only the day.
    EXPECT_EQ(form.dueDate, QStringLiteral("2024-12-01"));
    EXPECT_EQ(form.followUpDate, QStringLiteral("2024-12-10"));
    EXPECT_EQ(form.finalDate, QString());
    EXPECT_EQ(form.discoveryDate, QStringLiteral("2024-09-15"));
    // The completion field is filled from resolvedAt, not from completedAt.
    EXPECT_EQ(form.completionDate, QStringLiteral("2024-12-20"));
    EXPECT_EQ(form.status, ProjectIssueStatus::review);
    EXPECT_EQ(form.priority, ProjectIssuePriority::high);

    // Without an issue the form starts with the defaults for a new one.
    const IssueFormInput fresh = IssueFormValues::fromIssue(std::nullopt);
    EXPECT_EQ(fresh.deadlineBase, QStringLiteral("Vertraglich / manuell"));
    EXPECT_EQ(fresh.status, ProjectIssueStatus::open);
    EXPECT_EQ(fresh.priority, ProjectIssuePriority::normal);
}

TEST(IssueFormValues, PayloadWritesOnlyValidDatesAndKeepsOtherKeys)
{
    // Fixes the current time, so the completedAt that payload takes from the clock can be compared
    // exactly.
    const ZarnClock::Override clock(ZarnDateTime::utc(2025, 2, 3, 4, 5, 6));
    // planNumber has no field in the form and stands for keys that must survive a save. The dates
    // are older than those typed below, so a kept value and a written one can be told apart.
    const ordered_json stored = {{"planNumber", "A-101"},
                                 {"company", "Alt GmbH"},
                                 {"followUpDueAt", "2024-10-01T00:00:00.000"},
                                 {"resolvedAt", "2024-10-05T00:00:00.000"},
                                 {"completedAt", "2024-10-05T00:00:00.000"}};
    IssueFormInput form;
    form.company = QStringLiteral("  ");
    form.deadlineBase = QStringLiteral("SIA 118");
    form.followUpDate = QStringLiteral("kein Datum");
    form.finalDate = QStringLiteral("2024-12-31");
    form.discoveryDate = QStringLiteral("2024-09-15");
    form.status = ProjectIssueStatus::done;

    const ordered_json done = IssueFormValues::payload(stored, form);
    EXPECT_EQ(text(done, "planNumber"), QStringLiteral("A-101"));
    // A blank text field does overwrite: "Alt GmbH" becomes an empty text and the key stays.
    EXPECT_EQ(text(done, "company"), QString());
    EXPECT_EQ(text(done, "deadlineBase"), QStringLiteral("SIA 118"));
    // An unreadable date, unlike a blank company, leaves the stored value alone.
    EXPECT_EQ(text(done, "followUpDueAt"), QStringLiteral("2024-10-01T00:00:00.000"));
    EXPECT_EQ(text(done, "finalDueAt"), QStringLiteral("2024-12-31T00:00:00.000"));
    EXPECT_EQ(text(done, "discoveredAt"), QStringLiteral("2024-09-15T00:00:00.000"));
    EXPECT_EQ(text(done, "noticeDueAt"), QStringLiteral("2024-11-14T00:00:00.000"));
    EXPECT_EQ(text(done, "resolvedAt"), QStringLiteral("2024-10-05T00:00:00.000"));
    // With status done and no typed completion, completedAt is replaced by the clock's UTC time,
    // hence the Z, while resolvedAt above keeps its stored day.
    EXPECT_EQ(text(done, "completedAt"), QStringLiteral("2025-02-03T04:05:06.000Z"));

    form.completionDate = QStringLiteral("2025-01-20");
    const ordered_json completed = IssueFormValues::payload(stored, form);
    // A typed completion day goes into both keys and takes precedence over the clock.
    EXPECT_EQ(text(completed, "resolvedAt"), QStringLiteral("2025-01-20T00:00:00.000"));
    EXPECT_EQ(text(completed, "completedAt"), QStringLiteral("2025-01-20T00:00:00.000"));

    // Away from done: an earlier completion stays; another basis writes no notice.
    form.status = ProjectIssueStatus::inProgress;
    form.completionDate.clear();
    form.deadlineBase = QStringLiteral("ÖNORM B 2110");
    // Merges into the original stored payload again, not into the completed one, so the expected
    // completion is the one from October 2024.
    const ordered_json reopened = IssueFormValues::payload(stored, form);
    EXPECT_EQ(text(reopened, "completedAt"), QStringLiteral("2024-10-05T00:00:00.000"));
    EXPECT_EQ(text(reopened, "noticeDueAt"), QStringLiteral("<none>"));
    // The keys in the table's order after the stored ones.
    QStringList keys;
    for (auto it = reopened.begin(); it != reopened.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Overwriting a key keeps its place, as company shows. Only the three keys new to the payload
    // are appended.
    EXPECT_EQ(keys, QStringList({"planNumber", "company", "followUpDueAt", "resolvedAt", "completedAt", "deadlineBase",
                                 "finalDueAt", "discoveredAt"}));
}
