/*
 * Pins down how issue kinds, statuses and priorities translate to and from the words used in plan
 * pins and in document records. The two vocabularies differ, so some values do not survive a round
 * trip.
 */
#include "core/data/issues/issue_vocabulary.h"

#include <gtest/gtest.h>

using namespace IssueVocabulary;

TEST(IssueVocabulary, PinAndRecordWordsBothWays)
{
    EXPECT_EQ(kindFromPin("defect"), ProjectIssueKind::defect);
    // An unknown pin type falls back to task, while an unknown record type yields no kind at all.
    EXPECT_EQ(kindFromPin("irgendwas"), ProjectIssueKind::task);
    EXPECT_EQ(kindFromRecord("Mangel"), ProjectIssueKind::defect);
    EXPECT_EQ(kindFromRecord("Aufgabe"), ProjectIssueKind::task);
    EXPECT_FALSE(kindFromRecord("Notiz"));

    EXPECT_EQ(statusFromPin("review"), ProjectIssueStatus::open);
    EXPECT_EQ(statusFromPin("waiting"), ProjectIssueStatus::waiting);
    EXPECT_EQ(statusFromRecord("Zur Prüfung"), ProjectIssueStatus::review);
    EXPECT_EQ(statusFromRecord("Wartet"), ProjectIssueStatus::open);

    // Review has no pin word and is written as "open"; waiting has no record word and is written
    // as "Offen".
    const std::tuple<ProjectIssueStatus, const char*, const char*> written[] = {
        {ProjectIssueStatus::open, "open", "Offen"},
        {ProjectIssueStatus::inProgress, "inProgress", "In Bearbeitung"},
        {ProjectIssueStatus::review, "open", "Zur Prüfung"},
        {ProjectIssueStatus::waiting, "waiting", "Offen"},
        {ProjectIssueStatus::done, "done", "Erledigt"},
        {ProjectIssueStatus::closed, "closed", "Geschlossen"},
    };
    for (const auto& [status, pin, record] : written) {
        EXPECT_EQ(statusToPin(status), pin);
        EXPECT_EQ(statusToRecord(status), record);
    }
    EXPECT_EQ(priorityFromPin("critical"), ProjectIssuePriority::critical);
    EXPECT_EQ(priorityFromPin("urgent"), ProjectIssuePriority::normal);
    EXPECT_EQ(priorityToPin(ProjectIssuePriority::low), "low");
}
