/*
 * Tests how schedule tasks and dependencies are read from database rows, written back and copied.
 * Optional columns fall back to a default or to no value when they are null or unreadable, while
 * the required ones tested here make the read fail. Most tests start from the row of taskRow,
 * change single columns and compare the record that fromDatabaseMap returns. Relation codes and
 * the completion rule are checked on their own.
 */
#include "core/domain/schedule_records.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

// A row with nine columns. The rest may be missing altogether, since the write test reads this row
// unchanged.
QVariantMap taskRow()
{
    return {{"id", "t1"},
            {"project_id", "p1"},
            {"code", "A-1"},
            {"title", "Rohbau"},
            {"start_date", "2025-03-07"},
            {"end_date", "2025-03-14"},
            {"progress", 40.0},
            {"created_at", "2025-03-01T08:00:00.000Z"},
            {"updated_at", "2025-03-02T09:30:00.000Z"}};
}

TEST(ScheduleRecordsTest, ReadsNullsAndEmptiesByTheirRules)
{
    // Inserting a key that exists replaces its value, so the progress of 40 becomes null here and
    // must be read as 0.
    QVariantMap row = taskRow();
    row.insert("status", QVariant());
    row.insert("actual_start", "");
    row.insert("actual_end", "kein Datum");
    row.insert("is_milestone", 0);
    row.insert("trade", QVariant());
    row.insert("progress", QVariant());
    const ScheduleTask task = ScheduleTask::fromDatabaseMap(row);
    EXPECT_EQ(task.status, "planned");
    EXPECT_FALSE(task.actualStart.has_value());
    // An unreadable optional date is taken as not set, whereas the same fault in a required date
    // is an error.
    EXPECT_FALSE(task.actualEnd.has_value());
    EXPECT_FALSE(task.isMilestone);
    EXPECT_EQ(task.trade, "");
    EXPECT_EQ(task.progress, 0.0);
    EXPECT_EQ(task.startDate, QDate(2025, 3, 7));
    EXPECT_EQ(task.updatedAt, ZarnDateTime::utc(2025, 3, 2, 9, 30));

    row.insert("is_milestone", 1);
    EXPECT_TRUE(ScheduleTask::fromDatabaseMap(row).isMilestone);
    // Of the numbers tried only 1 means a milestone; 2 is not read as true.
    row.insert("is_milestone", 2);
    EXPECT_FALSE(ScheduleTask::fromDatabaseMap(row).isMilestone);
}

TEST(ScheduleRecordsTest, MalformedRequiredValuesFailTheRead)
{
    // The 30th of February has the right form but is no real date, so the form alone is not
    // enough. For end_date both the empty text and null must fail.
    const struct {
        const char* column;
        QVariant value;
    } cases[] = {
        {"start_date", "2025-02-30"}, {"end_date", ""},   {"end_date", QVariant()}, {"created_at", "gestern"},
        {"updated_at", QVariant()},   {"id", QVariant()}, {"code", QVariant()},
    };
    for (const auto& c : cases) {
        QVariantMap row = taskRow();
        row.insert(c.column, c.value);
        // errorOf gives "<no error>" when nothing was thrown; the wording of the error is left
        // open.
        EXPECT_NE(errorOf([&] { ScheduleTask::fromDatabaseMap(row); }), "<no error>") << c.column;
    }
}

TEST(ScheduleRecordsTest, WritesTheNineteenColumnsAndReadsThemBack)
{
    ScheduleTask task = ScheduleTask::fromDatabaseMap(taskRow());
    // A year of three digits shows that the date is written with four, as 0987, and can be read
    // back.
    task.actualStart = QDate(987, 1, 2);
    task.isMilestone = true;
    const QVariantMap row = task.toDatabaseMap();
    // The row read had nine columns, so the write also fills in those that were missing from it.
    EXPECT_EQ(row.size(), 19);
    EXPECT_FALSE(row.contains("company_id"));
    EXPECT_EQ(row.value("actual_start").toString(), "0987-01-02");
    EXPECT_TRUE(row.value("actual_end").isNull());
    EXPECT_EQ(row.value("is_milestone").toInt(), 1);
    EXPECT_EQ(row.value("created_at").toString(), "2025-03-01T08:00:00.000Z");

    const ScheduleTask back = ScheduleTask::fromDatabaseMap(row);
    EXPECT_EQ(back.actualStart, QDate(987, 1, 2));
    EXPECT_EQ(back.createdAt, task.createdAt);
    EXPECT_TRUE(back.isMilestone);
}

TEST(ScheduleRecordsTest, RelationCodesAndTheirFallback)
{
    // Codes are matched exactly in upper case. An unknown, empty or lower-case code such as "ss"
    // becomes finish to start instead of an error.
    EXPECT_EQ(parseScheduleRelation("SS"), ScheduleRelation::startStart);
    EXPECT_EQ(parseScheduleRelation("FF"), ScheduleRelation::finishFinish);
    EXPECT_EQ(parseScheduleRelation("SF"), ScheduleRelation::startFinish);
    EXPECT_EQ(parseScheduleRelation("FS"), ScheduleRelation::finishStart);
    EXPECT_EQ(parseScheduleRelation(QString()), ScheduleRelation::finishStart);
    EXPECT_EQ(parseScheduleRelation("XX"), ScheduleRelation::finishStart);
    EXPECT_EQ(parseScheduleRelation("ss"), ScheduleRelation::finishStart);
    EXPECT_EQ(code(ScheduleRelation::startFinish), "SF");

    ScheduleDependency dependency{
        "d1", "p1", "a", "b", ScheduleRelation::startFinish, 2, ZarnDateTime::utc(2025, 1, 1)};
    QVariantMap row = dependency.toDatabaseMap();
    EXPECT_EQ(row.value("relation_type").toString(), "SF");
    // The record was written with SF and a lag of 2, so finish to start and 0 below can only come
    // from the nulls.
    row.insert("relation_type", QVariant());
    row.insert("lag_workdays", QVariant());
    const ScheduleDependency back = ScheduleDependency::fromDatabaseMap(row);
    EXPECT_EQ(back.relation, ScheduleRelation::finishStart);
    EXPECT_EQ(back.lagWorkdays, 0);
    row.insert("created_at", "nie");
    EXPECT_NE(errorOf([&] { ScheduleDependency::fromDatabaseMap(row); }), "<no error>");
}

TEST(ScheduleRecordsTest, CompletionAndCopies)
{
    // Either sign is enough: a progress of 100 with the status planned, or the status completed
    // with a progress of 0. A progress of 99.5 is not rounded up.
    ScheduleTask task = ScheduleTask::fromDatabaseMap(taskRow());
    task.progress = 100.0;
    task.status = "planned";
    EXPECT_TRUE(task.isCompleted());
    task.progress = 0.0;
    task.status = "completed";
    EXPECT_TRUE(task.isCompleted());
    task.status = "in_progress";
    task.progress = 99.5;
    EXPECT_FALSE(task.isCompleted());

    task.actualStart = QDate(2025, 3, 8);
    task.actualEnd = QDate(2025, 3, 9);
    // The clear flag beats a value given in the same call, so actualEnd ends up empty despite its
    // new date. Fields not named keep their values.
    const ScheduleTask copy = task.copyWith({.title = QStringLiteral("Ausbau"),
                                             .actualStart = QDate(2025, 3, 10),
                                             .actualEnd = QDate(2025, 3, 11),
                                             .clearActualEnd = true});
    EXPECT_EQ(copy.title, "Ausbau");
    EXPECT_EQ(copy.actualStart, QDate(2025, 3, 10));
    EXPECT_FALSE(copy.actualEnd.has_value());
    EXPECT_EQ(copy.id, task.id);
    EXPECT_EQ(copy.createdAt, task.createdAt);
    // Leaving a date out means keeping it, so removing one needs its flag.
    const ScheduleTask cleared = copy.copyWith({.clearActualStart = true});
    EXPECT_FALSE(cleared.actualStart.has_value());
    EXPECT_EQ(cleared.title, "Ausbau");
}

} // namespace
