// Which defects, tasks and RFIs the project objects tab lists, in which order, and what it counts.
#include "core/plan/project_object_list.h"
#include "core/plan/project_object_service.h"

#include <gtest/gtest.h>

namespace {

// A fixed day passed into the logic keeps the overdue results the same whatever day the tests run.
const QDate today(2024, 5, 15);

// The id also ends up in the title, as in "Vorgang d7", so searches can hit it. createdDay is a
// day in April 2024 and decides the order of objects that have no due date.
PlanProjectObject object(const QString& id, ProjectObjectType type, int number,
                         ProjectObjectStatus status = ProjectObjectStatus::open,
                         std::optional<QDate> due = std::nullopt, int createdDay = 1)
{
    PlanProjectObject o;
    o.id = id;
    o.type = type;
    o.projectNumber = number;
    o.status = status;
    o.planPath = QStringLiteral("/plans/EG.pdf");
    o.planRevision = QStringLiteral("B");
    o.createdAt = ZarnDateTime::local(2024, 4, createdDay, 9);
    if (due)
        o.dueDate = ZarnDateTime::local(due->year(), due->month(), due->day());
    o.title = QStringLiteral("Vorgang ") + id;
    return o;
}

struct Listing {
    std::vector<PlanProjectObject> objects;
    PlanPathMap<PlanRecord> records;
    ProjectObjectFilter filter;

    // Each call works from the current objects, records and filter, so a test can change the
    // filter and ask again. The logic returns indexes into objects, which are turned back into ids
    // here.
    QStringList ids() const
    {
        QStringList out;
        for (size_t i :
             ProjectObjectListLogic::listed(objects, ProjectObjectService::displayIds(objects), records, filter, today))
            out << objects[i].id;
        return out;
    }
};

} // namespace

TEST(ProjectObjectList, SummaryCountsAllAndOverdueComeFirstThenDueDatesThenNewest)
{
    Listing l;
    // The finished task was due on 12 May, before d-late on 14 May, yet must follow it, because
    // only unfinished objects can be overdue. The two without a due date come last, the one of 20
    // April ahead of the one of 2 April.
    l.objects = {object("d-late", ProjectObjectType::defect, 1, ProjectObjectStatus::open, today.addDays(-1)),
                 object("d-today", ProjectObjectType::defect, 2, ProjectObjectStatus::inProgress, today),
                 object("d-none-old", ProjectObjectType::defect, 7, ProjectObjectStatus::open, std::nullopt, 2),
                 object("t-done-late", ProjectObjectType::task, 1, ProjectObjectStatus::done, today.addDays(-3)),
                 object("t-none-new", ProjectObjectType::task, 2, ProjectObjectStatus::waiting, std::nullopt, 20)};
    const ProjectObjectSummary summary = ProjectObjectListLogic::summary(l.objects, today);
    // Five objects in all, four of them not finished (waiting and inProgress count as unfinished),
    // and one overdue.
    EXPECT_EQ(summary, (ProjectObjectSummary{5, 4, 1}));
    // Due today is not overdue; a finished object due earlier is sorted among the due dates.
    EXPECT_EQ(l.ids(), (QStringList{"d-late", "t-done-late", "d-today", "t-none-new", "d-none-old"}));
    EXPECT_EQ(ProjectObjectListLogic::summary({}, today), ProjectObjectSummary{});
}

TEST(ProjectObjectList, SearchAndFilters)
{
    Listing l;
    // The creation days 1, 2 and 3 April belong to d7, t1 and r1. With no due dates, the
    // newest-first rule gives r1, t1, d7 wherever several match.
    PlanProjectObject d7 = object("d7", ProjectObjectType::defect, 7);
    d7.responsible = QStringLiteral("Frau Berg");
    PlanProjectObject other = object("r1", ProjectObjectType::rfi, 1, ProjectObjectStatus::open, std::nullopt, 3);
    other.planPath = QStringLiteral("/plans/OG.pdf");
    other.trade = QStringLiteral("Elektro");
    l.objects = {d7, other, object("t1", ProjectObjectType::task, 1, ProjectObjectStatus::closed, std::nullopt, 2)};
    PlanRecord record;
    record.title = QStringLiteral("Grundriss EG");
    record.planNumber = QStringLiteral("A-101");
    // Only EG.pdf gets a record, so r1 on OG.pdf must not turn up in searches for that plan's
    // number or title.
    l.records.insert(QStringLiteral("/plans/EG.pdf"), record);

    const struct {
        const char* search;
        QStringList ids;
    } searches[] = {
        {"m-0007", {"d7"}},
        {"  M-0007 ", {"d7"}},
        {"a-101", {"t1", "d7"}},        // the record's plan number: every object of that plan
        {"grundriss eg", {"t1", "d7"}}, // its title
        {"berg", {"d7"}},
        {"elektro", {"r1"}},
        {"a-0001 vorgang", {"t1"}}, // display id and title joined by a blank
        {" · Rev. ", {}},           // the cards' text is not searched
        {"b", {"r1", "t1", "d7"}},  // the plan revision
    };
    for (const auto& s : searches) {
        // The separator dot is not ASCII. Read as Latin-1 it would become two characters, and the
        // search would find nothing for the wrong reason.
        l.filter.searchText = QString::fromUtf8(s.search);
        EXPECT_EQ(l.ids(), s.ids) << s.search;
    }

    // Clearing the filter also drops the last search text. Type and status must both hold: r1 is
    // an RFI but open, t1 is closed but a task, so nothing is left.
    l.filter = {};
    l.filter.type = ProjectObjectType::rfi;
    l.filter.status = ProjectObjectStatus::closed;
    EXPECT_TRUE(l.ids().isEmpty());
    l.filter.type.reset();
    EXPECT_EQ(l.ids(), QStringList{"t1"});
    l.filter = {QString(), ProjectObjectType::defect, std::nullopt};
    EXPECT_EQ(l.ids(), QStringList{"d7"});
}

TEST(ProjectObjectList, DisplayIdsOfAListAreThoseOfEachObject)
{
    std::vector<PlanProjectObject> objects{object("a", ProjectObjectType::task, 0, ProjectObjectStatus::open, {}, 5),
                                           object("b", ProjectObjectType::task, 0, ProjectObjectStatus::open, {}, 3),
                                           object("c", ProjectObjectType::defect, 10000),
                                           object("d", ProjectObjectType::rfi, 3)};
    // Tasks a and b have no number of their own (0). Although a stands first in the list, it
    // becomes A-0002, because b was created two days earlier.
    const QHash<QString, QString> ids = ProjectObjectService::displayIds(objects);
    ASSERT_EQ(ids.size(), 4);
    for (const PlanProjectObject& o : objects)
        EXPECT_EQ(ids.value(o.id), ProjectObjectService::displayId(o, objects)) << o.id.toStdString();
    EXPECT_EQ(ids.value("a"), "A-0002");
    // Four digits are the least width, not a limit: 10000 is written in full.
    EXPECT_EQ(ids.value("c"), "M-10000");
}
