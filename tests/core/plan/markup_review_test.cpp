/*
 * Checks the review trail of a markup: status changes and replies both go into its one list of
 * replies. MarkupReview::setStatus and addReply change the markup in place and return the entry
 * they added, or nothing when there was nothing to add. An entry with statusChange set is a log
 * line, and replyCount leaves it out.
 */
#include "core/plan/markup_review.h"
#include "core/util/zarn_clock.h"

#include <gtest/gtest.h>

namespace {

const ZarnDateTime noon = ZarnDateTime::local(2026, 3, 5, 12, 7, 30);

PlanMarkup markup()
{
    return PlanMarkup(QStringLiteral("m1"), QStringLiteral("plan.pdf"), PlanMarkupKind::note, noon, QPointF(1, 2), 1);
}

} // namespace

TEST(MarkupReviewTest, StatusChangeRecordsWhoAndWhenAndAnEntry)
{
    // Freezes the clock until the end of the test, so that the entry's time and the markup's
    // change time can be compared exactly with noon.
    const ZarnClock::Override clock(noon);
    PlanMarkup m = markup();

    const std::optional<MarkupReply> entry = MarkupReview::setStatus(m, MarkupReviewStatus::open, "Anna");
    // Stops the test when no entry came back, because the lines below dereference the optional.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, "Status: Offen");
    EXPECT_EQ(entry->author, "Anna");
    EXPECT_EQ(entry->createdAt, noon);
    EXPECT_EQ(entry->statusChange, MarkupReviewStatus::open);
    EXPECT_TRUE(entry->id.startsWith("r-"));
    EXPECT_EQ(m.status, MarkupReviewStatus::open);
    EXPECT_EQ(m.statusChangedBy, "Anna");
    EXPECT_EQ(m.statusChangedAt, noon);
    ASSERT_EQ(m.replies.size(), 1);
    EXPECT_EQ(m.replies.front(), *entry);
    // The list holds one entry, yet the count is 0, since that entry only records the status
    // change.
    EXPECT_EQ(MarkupReview::replyCount(m), 0);
    EXPECT_EQ(MarkupReview::formatTime(*m.statusChangedAt), "05.03.2026 12:07");

    // The same status again is no change at all.
    const PlanMarkup before = m;
    EXPECT_FALSE(MarkupReview::setStatus(m, MarkupReviewStatus::open, "Ben"));
    EXPECT_EQ(m, before);
}

TEST(MarkupReviewTest, EveryStatusCanFollowAnyIncludingBackToNone)
{
    PlanMarkup m = markup();
    ASSERT_TRUE(MarkupReview::setStatus(m, MarkupReviewStatus::cancelled, "Anna"));
    // Going back to none is logged like any other change: it gets its own entry and still records
    // who did it, so statusChangedBy is not cleared.
    const std::optional<MarkupReply> back = MarkupReview::setStatus(m, MarkupReviewStatus::none, "Ben");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "Status: Kein Status");
    EXPECT_EQ(back->statusChange, MarkupReviewStatus::none);
    EXPECT_EQ(m.status, MarkupReviewStatus::none);
    EXPECT_EQ(m.statusChangedBy, "Ben");
    EXPECT_EQ(m.replies.size(), 2);
}

TEST(MarkupReviewTest, RepliesAreTrimmedBlanksAddNothingAndStatusStays)
{
    PlanMarkup m = markup();
    // Tabs and line breaks count as blank too; such text leaves the list untouched.
    EXPECT_FALSE(MarkupReview::addReply(m, " \t\n ", "Anna"));
    EXPECT_TRUE(m.replies.isEmpty());

    const std::optional<MarkupReply> reply = MarkupReview::addReply(m, "  Bitte prüfen \n", "Anna");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "Bitte prüfen");
    // An ordinary reply has no statusChange, and the markup's change fields stay unset, so a reply
    // can't be mistaken for a review decision.
    EXPECT_FALSE(reply->statusChange);
    EXPECT_EQ(m.status, MarkupReviewStatus::none);
    EXPECT_FALSE(m.statusChangedBy);
    EXPECT_FALSE(m.statusChangedAt);

    ASSERT_TRUE(MarkupReview::setStatus(m, MarkupReviewStatus::accepted, "Ben"));
    // An empty author is accepted. The list now holds reply, status entry, reply: three entries,
    // of which two count.
    ASSERT_TRUE(MarkupReview::addReply(m, "ok", QString()));
    EXPECT_EQ(m.replies.size(), 3);
    EXPECT_EQ(MarkupReview::replyCount(m), 2);
}

TEST(MarkupReviewTest, EntriesOfOneMicrosecondGetDistinctIds)
{
    // With time standing still the ids can't differ by timestamp alone. Replies and status entries
    // share one list, so the last pair checks one of each.
    const ZarnClock::Override clock(noon);
    PlanMarkup m = markup();
    ASSERT_TRUE(MarkupReview::addReply(m, "eins", "Anna"));
    ASSERT_TRUE(MarkupReview::addReply(m, "zwei", "Anna"));
    ASSERT_TRUE(MarkupReview::setStatus(m, MarkupReviewStatus::open, "Anna"));
    ASSERT_EQ(m.replies.size(), 3);
    EXPECT_EQ(m.replies[0].createdAt, m.replies[1].createdAt);
    EXPECT_NE(m.replies[0].id, m.replies[1].id);
    EXPECT_NE(m.replies[1].id, m.replies[2].id);
}

TEST(MarkupReviewTest, LabelsAndColoursFollowTheStatusOrder)
{
    // The colours are held as qint64 because a value such as 0xFF8FA1AF is larger than a signed
    // 32-bit integer can hold and would turn negative there.
    const std::array<std::pair<const char*, qint64>, 6> expected = {{{"Kein Status", 0xFF8FA1AF},
                                                                     {"Offen", 0xFFE5A323},
                                                                     {"Akzeptiert", 0xFF2E9D59},
                                                                     {"Abgelehnt", 0xFFD94A4A},
                                                                     {"Erledigt", 0xFF1677D2},
                                                                     {"Storniert", 0xFF66727D}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const MarkupReviewStatus status = MarkupReview::statuses[i];
        // Position in the statuses array and enum value must agree. Reordering one without the
        // other would break code that uses the number as an index.
        EXPECT_EQ(int(status), int(i));
        EXPECT_EQ(MarkupReview::label(status), QString::fromUtf8(expected[i].first));
        EXPECT_EQ(MarkupReview::colorValue(status), expected[i].second);
    }
}
