#include "core/cloud/cloud_service.h"

#include <QMap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MetaCloud : public SignedOutCloudService {
public:
    std::optional<QString> meta(const QString& key) const override
    {
        return store.contains(key) ? std::optional<QString>(store.value(key)) : std::nullopt;
    }
    void setMeta(const QString& key, const QString& value) override { store.insert(key, value); }

    QMap<QString, QString> store;
};

} // namespace

TEST(CloudServiceTest, SignedOutServiceIsNotConfiguredAndFailsLaterWithoutStatus)
{
    SignedOutCloudService cloud;
    EXPECT_FALSE(cloud.isConfigured());
    EXPECT_FALSE(cloud.signedIn());
    EXPECT_TRUE(cloud.projects().isEmpty());
    EXPECT_TRUE(cloud.deletedProjects().isEmpty());

    QStringList failures;
    bool succeeded = false;
    const CloudFailure failed = [&failures](const CloudException& e) {
        failures << e.message() + QLatin1Char('|') + QString::number(e.status());
    };
    cloud.deleteProject(
        QStringLiteral("p-1"), [&succeeded](int) { succeeded = true; }, failed);
    cloud.shareProject(
        QStringLiteral("p-1"), QStringLiteral("P-1"), QStringLiteral("Halle"), ordered_json::object(),
        [&succeeded](int) { succeeded = true; }, failed);
    EXPECT_TRUE(failures.isEmpty()) << "answered before the call returned";
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }, 2000));
    EXPECT_EQ(failures.value(0), QStringLiteral("Nicht in der Cloud angemeldet.|0"));
    EXPECT_EQ(failures.value(1), failures.value(0));
    EXPECT_FALSE(succeeded);
}

TEST(CloudServiceTest, MarkWorkspaceSyncedStoresTheHashSoTheSameStateIsNotAppliedOverAChange)
{
    MetaCloud cloud;
    const ordered_json part = {{"name", "Halle"}, {"n", 2}};
    bool done = false;
    cloud.markWorkspaceSynced(QStringLiteral("p-1"), QStringLiteral("project"), part, [&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_EQ(cloud.store.value(QStringLiteral("ws:p-1:project")),
              QStringLiteral("73996df53b98fa178fe448faa94d3d519be3decf"));

    // A local change after the mark wins over a pulled state.
    const ordered_json changed = {{"name", "Halle 2"}, {"n", 2}};
    const ordered_json remote = {{"name", "Halle Ost"}, {"n", 3}};
    EXPECT_FALSE(cloud.shouldApplyWorkspace(QStringLiteral("p-1"), QStringLiteral("project"), changed, remote));
    EXPECT_TRUE(cloud.shouldApplyWorkspace(QStringLiteral("p-1"), QStringLiteral("project"), part, remote));
}
