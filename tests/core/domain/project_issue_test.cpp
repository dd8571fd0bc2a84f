/*
 * Pins down how a project issue record turns its stored fields and its loose JSON payload into
 * values for display, and how it is copied. A helper builds records with just a kind and a number,
 * and the tests read the derived values from them. The last test covers the enumerations, whose
 * labels and parse names are separate sets of text.
 */
#include "core/domain/project_issue.h"

#include <gtest/gtest.h>

namespace {

ProjectIssue issueOf(ProjectIssueKind kind, qint64 number)
{
    ProjectIssue issue;
    issue.kind = kind;
    issue.number = number;
    return issue;
}

} // namespace

TEST(ProjectIssueRecord, DisplayIdPadsToFourDigitsAndNeverCuts)
{
    // The kind picks the prefix and the number is padded with zeros to four digits, so 5 gives
    // 0005. Four is a minimum width: 10000 keeps its five digits.
    EXPECT_EQ(issueOf(ProjectIssueKind::defect, 5).displayId(), "M-0005");
    EXPECT_EQ(issueOf(ProjectIssueKind::task, 0).displayId(), "A-0000");
    EXPECT_EQ(issueOf(ProjectIssueKind::task, 7).displayId(), "A-0007");
    EXPECT_EQ(issueOf(ProjectIssueKind::defect, 123).displayId(), "M-0123");
    EXPECT_EQ(issueOf(ProjectIssueKind::rfi, 10000).displayId(), "RFI-10000");
    EXPECT_EQ(issueOf(ProjectIssueKind::rfi, 12345).displayId(), "RFI-12345");
}

TEST(ProjectIssueRecord, DerivedPayloadValues)
{
    ProjectIssue issue;
    EXPECT_EQ(issue.company(), "");
    EXPECT_FALSE(issue.resolvedAt());

    // The payload is untyped: a company stored as the number 12 reads as the text "12". A bare
    // date becomes local midnight, while a trailing Z gives a UTC time.
    issue.payload = {{"company", 12}, {"resolvedAt", "2024-03-05"}, {"completedAt", "2024-03-05T08:00:00Z"}};
    EXPECT_EQ(issue.company(), "12");
    ASSERT_TRUE(issue.resolvedAt());
    EXPECT_EQ(*issue.resolvedAt(), ZarnDateTime::local(2024, 3, 5));
    ASSERT_TRUE(issue.completedAt());
    EXPECT_EQ(*issue.completedAt(), ZarnDateTime::utc(2024, 3, 5, 8));
    EXPECT_TRUE(issue.completedAt()->isUtc());

    // Assigning the payload replaces it whole, so completedAt is now a missing key, next to a null
    // company and a text that is no date. None of the three throws.
    issue.payload = {{"company", nullptr}, {"resolvedAt", "kein Datum"}};
    EXPECT_EQ(issue.company(), "");
    EXPECT_FALSE(issue.resolvedAt());
    EXPECT_FALSE(issue.completedAt());
}

TEST(ProjectIssueRecord, CopyWithKeepsWhatItCannotChange)
{
    ProjectIssue issue = issueOf(ProjectIssueKind::defect, 4);
    issue.id = "issue-1";
    issue.title = "Alt";
    issue.dueAt = ZarnDateTime::utc(2024, 1, 2);
    issue.locations = {ProjectIssueLocation{.id = "loc-1", .sourceType = "plan"}};
    issue.payload = {{"company", "A"}};

    // In copyWith an empty optional means "keep the old value", so passing nullopt for dueAt
    // leaves the due date and cannot clear it.
    const ProjectIssue copy =
        issue.copyWith({.title = "Neu", .status = ProjectIssueStatus::done, .dueAt = std::nullopt});
    EXPECT_EQ(copy.title, "Neu");
    EXPECT_EQ(copy.status, ProjectIssueStatus::done);
    EXPECT_EQ(copy.dueAt, issue.dueAt);
    EXPECT_EQ(copy.id, "issue-1");
    EXPECT_EQ(copy.kind, ProjectIssueKind::defect);
    EXPECT_EQ(copy.number, 4);
    ASSERT_EQ(copy.locations.size(), 1);
    EXPECT_EQ(copy.payload, issue.payload);
    EXPECT_EQ(issue.title, "Alt");
}

TEST(ProjectIssueRecord, EnumerationsInDeclarationOrderAndStrictNames)
{
    QStringList labels;
    for (ProjectIssueStatus s : allProjectIssueStatuses())
        labels << statusLabel(s);
    EXPECT_EQ(labels.join(", "), "Offen, In Bearbeitung, Zur Prüfung, Wartet, Erledigt, Geschlossen");
    EXPECT_EQ(toText(ProjectIssueStatus::inProgress), "ProjectIssueStatus.inProgress");
    EXPECT_EQ(parseProjectIssueKind("rfi"), ProjectIssueKind::rfi);
    EXPECT_EQ(parseProjectIssuePriority("critical"), ProjectIssuePriority::critical);
    // "Offen" is the label shown to users, not the enumerator name that the parser accepts.
    // Unknown or empty text throws and does not fall back to a default.
    EXPECT_THROW(parseProjectIssueStatus("Offen"), std::exception);
    EXPECT_THROW(parseProjectIssueKind(""), std::exception);
}
