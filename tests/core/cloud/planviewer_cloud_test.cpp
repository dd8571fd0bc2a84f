/*
 * Checks how two edited copies of a planviewer state are merged, and how an open viewer keeps the
 * sync away from its project. The merge is a table of JSON texts with a base, both sides and the
 * expected result. The second test works on static state shared by the whole process: viewerOpened
 * and viewerClosed register viewers by project id, and the sync skips a project while it is
 * registered. Opens and closes therefore have to balance, and the release needs a running event
 * loop.
 */
#include "core/cloud/planviewer_cloud.h"
#include "core/plan/planviewer_cloud_states.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/platform/process_lock.h"
#include "support/database_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A null pointer means there is no base at all, which is different from the empty object "{}".
std::optional<ordered_json> jsonOrNone(const char* text)
{
    if (!text)
        return std::nullopt;
    return ZarnJson::parse(QByteArray(text));
}

} // namespace

TEST(PlanviewerCloudMerge, EachSideKeepsItsChangesAndTheLocalSideWinsTies)
{
    // The base shows which side changed a key. With base 1, local 2 and remote 3 both did, and the
    // local 2 stays. Maps such as markupsByPlan are merged plan by plan, so different plans from
    // both sides survive. Other objects count as one value: in "view" the remote change to w is
    // lost because the local side changed z.
    const struct {
        const char* what;
        const char* base;
        const char* local;
        const char* remote;
        const char* merged;
    } cases[] = {
        {"changed remotely only", R"({"a":1,"b":1})", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":2,"b":1})"},
        {"removed remotely, unchanged here", R"({"a":1,"b":1})", R"({"a":1,"b":1})", R"({"a":1})", R"({"a":1})"},
        {"changed on both", R"({"a":1})", R"({"a":2})", R"({"a":3})", R"({"a":2})"},
        {"removed here, changed remotely", R"({"a":1,"b":1})", R"({"b":1})", R"({"a":3,"b":1})", R"({"b":1})"},
        {"added on both sides", nullptr, R"({"a":1})", R"({"a":2,"b":3})", R"({"a":1,"b":3})"},
        {"plans of both", R"({"markupsByPlan":{}})", R"({"markupsByPlan":{"X":[1]}})", R"({"markupsByPlan":{"Y":[2]}})",
         R"({"markupsByPlan":{"Y":[2],"X":[1]}})"},
        {"one plan changed on both", R"({"roomsByPlan":{"X":[1],"Y":[1]}})", R"({"roomsByPlan":{"X":[2],"Y":[1]}})",
         R"({"roomsByPlan":{"X":[3],"Y":[4]}})", R"({"roomsByPlan":{"X":[2],"Y":[4]}})"},
        {"plan removed remotely", R"({"markupsByPlan":{"X":[1],"Y":[1]}})", R"({"markupsByPlan":{"X":[1],"Y":[1]}})",
         R"({"markupsByPlan":{"Y":[1]}})", R"({"markupsByPlan":{"Y":[1]}})"},
        {"per plan against a side that is no object", R"({})", R"({"markupsByPlan":null})",
         R"({"markupsByPlan":{"X":[1]}})", R"({"markupsByPlan":{"X":[1]}})"},
        {"other objects as a whole", R"({"view":{"z":1,"w":1}})", R"({"view":{"z":2,"w":1}})",
         R"({"view":{"z":1,"w":2}})", R"({"view":{"z":2,"w":1}})"},
        {"nothing changed here gives the remote text", R"({"a":1,"pByPlan":{"X":1}})", R"({"a":1,"pByPlan":{"X":1}})",
         R"({"c":0,"pByPlan":{"Y":2,"X":1},"a":1})", R"({"c":0,"pByPlan":{"Y":2,"X":1},"a":1})"},
    };
    // Compares the written text and not the parsed values, so the order of the keys is checked as
    // well.
    for (const auto& c : cases)
        EXPECT_EQ(ZarnJson::writeString(
                      PlanviewerCloud::merge(jsonOrNone(c.base), *jsonOrNone(c.local), *jsonOrNone(c.remote))),
                  QString::fromLatin1(c.merged))
            << c.what;
}

class PlanviewerCloudOpenTest : public ZarnDatabaseFixture {
protected:
    // Not configured: any request would fail.
    CloudClient client;
    // Constructed from client, so it has to be declared after it.
    CloudSync sync{client};
};

TEST_F(PlanviewerCloudOpenTest, OpenViewerHoldsItsLockUntilThreeSecondsAfterItClosed)
{
    const QString project = QStringLiteral("p-offen");
    PlanviewerCloud cloud(sync, client, PlanviewerCloudStates::standard());
    // An empty project id registers nothing.
    PlanviewerCloud::viewerOpened(QString());
    EXPECT_TRUE(PlanviewerCloud::openProjects().isEmpty());

    PlanviewerCloud::viewerOpened(project);
    PlanviewerCloud::viewerOpened(project); // a second viewer of the same project
    EXPECT_TRUE(PlanviewerCloud::openProjects().contains(project));
    // A second lock on the same file stands in for another process that wants the project.
    ProcessLock other(PlanviewerCloud::lockFile(project));
    EXPECT_FALSE(other.tryExclusive());
    // Skipped before any request: the client here could not make one.
    PlanviewerSyncResult result = cloud.syncProjects({project}, {project});
    EXPECT_EQ(result.skipped, QStringList{project});

    // Both viewers must close before the release starts. Even then the project stays registered
    // for the delay, as the skipped sync below shows.
    PlanviewerCloud::viewerClosed(project);
    PlanviewerCloud::viewerClosed(project);
    QElapsedTimer closed;
    closed.start();
    EXPECT_EQ(cloud.syncProject(project, true).skipped, QStringList{project});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PlanviewerCloud::openProjects().contains(project); }, 6000));
    // The timer starts just after the last close, so slightly less than the full delay may be
    // measured; 100 ms are allowed for that.
    EXPECT_GE(closed.elapsed(), PlanviewerCloud::closeDelayMs - 100);
    EXPECT_TRUE(other.tryExclusive());
    // Given back so that the test's own lock does not stand in the way of the next sync.
    other.unlock();
    // Free now: the sync goes on to its first request.
    EXPECT_THROW(cloud.syncProject(project, true), CloudException);
}
