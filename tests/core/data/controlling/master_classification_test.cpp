/*
 * Imports the shipped master classification into a test database and checks what that leaves
 * behind: item rows, their classification references and the marker rows in app_metadata. The
 * service takes its JSON through a callable, so a test can hand it the real asset, count the loads
 * or pass broken text. The version marker and the presence of active items together decide whether
 * a call imports again, so tests delete the marker or deactivate the items to force it. The last
 * test stands apart and covers how the current user's name is resolved and stored.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. If the file cannot be opened, the failure is recorded and an empty array goes
// back to the caller.
QByteArray shippedAsset()
{
    QFile file(ZarnTestEnv::fixture(QStringLiteral("../../assets/data/zarnova_master_classification.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

class MasterClassificationTest : public ZarnDatabaseFixture {
protected:
    static QVariant scalar(const QString& sql) { return service().database().scalar(sql); }
    static QVariant meta(const char* key)
    {
        return service()
            .database()
            .rawQuery("SELECT value FROM app_metadata WHERE key = ?", {QString::fromLatin1(key)})
            .value(0)
            .value("value");
    }
    // Builds a new repository and service on each call, so nothing held in those objects carries
    // over. A second call therefore has to decide from the database, as the next program start
    // would.
    static void seed()
    {
        CostControllingRepository repository(service());
        MasterClassificationService(repository, shippedAsset).ensureSeeded();
    }
};

TEST_F(MasterClassificationTest, ShippedAssetIsOneTreeWithParentsFirstAndAllThreeEditions)
{
    const ordered_json items = ordered_json::parse(shippedAsset().toStdString());
    ASSERT_TRUE(items.is_array());
    // An id goes in only after its own item has been checked. A parent found here must have come
    // earlier in the list, which also rules out cycles and items that are their own parent.
    QSet<QString> seen;
    for (const ordered_json& item : items) {
        const QString id = QString::fromStdString(item["zarnId"].get<std::string>());
        EXPECT_TRUE(QRegularExpression("^ZRNV-\\d{6}$").match(id).hasMatch()) << id.toStdString();
        if (!item["parentZarnId"].is_null()) {
            EXPECT_TRUE(seen.contains(QString::fromStdString(item["parentZarnId"].get<std::string>())));
        }
        EXPECT_FALSE(item["oenormCode"].get<std::string>().empty());
        // These keys only have to be present, their values may be null. The OENORM code above must
        // have text.
        for (const char* k : {"name", "level", "legacyId", "objectType", "status", "dinCode", "bkpCode"})
            EXPECT_TRUE(item.contains(k)) << k;
        seen.insert(id);
    }
}

TEST_F(MasterClassificationTest, FirstStartImportsAndSecondStartLeavesTheImport)
{
    seed();
    EXPECT_EQ(meta("master_classification_version").toString(), "V2");
    const qint64 rows = scalar("SELECT COUNT(*) FROM zarn_cost_items").toLongLong();
    EXPECT_GT(rows, 0);
    // Metadata values are compared as text, hence the number turned into a string.
    EXPECT_EQ(meta("master_classification_rows").toString(), QString::number(rows));
    const QString importedAt = meta("master_classification_imported_at").toString();
    EXPECT_FALSE(importedAt.isEmpty());
    EXPECT_EQ(scalar("SELECT edition FROM cost_classification_refs WHERE system = 'DIN' LIMIT 1").toString(),
              "DIN 276:2018");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cost_classification_refs WHERE system = 'OENORM' AND mapping_type <> "
                     "'source'")
                  .toInt(),
              0);

    // The stored data has to outlive this reset, since the stamp read at the end must still be the
    // one from the first import.
    service().resetForTests();
    {
        // A second import would stamp a second later.
        const ZarnClock::Override later(ZarnClock::nowUtc().addMicros(1'000'000));
        // The block ends the clock override right after this call.
        seed();
    }
    EXPECT_EQ(meta("master_classification_imported_at").toString(), importedAt);
}

TEST_F(MasterClassificationTest, ForcedReimportKeepsReferencedItemsAndTheirReferences)
{
    seed();
    ZarnConnection& c = service().database();
    const QString item = c.scalar("SELECT zarn_id FROM zarn_cost_items ORDER BY sort_order LIMIT 1").toString();
    const int refsBefore = c.scalar("SELECT COUNT(*) FROM cost_classification_refs").toInt();
    c.execute("INSERT INTO projects (id, number, name, created_at, updated_at) VALUES ('p1', '1', 'P', 'x', 'x')");
    c.execute("INSERT INTO project_cost_structure (project_id, zarn_id, created_at, updated_at) VALUES ('p1', ?, 'x', "
              "'x')",
              {item});
    // Gives every item a wrong name, so that the zero count at the end proves the import rewrote
    // the names from the asset.
    c.execute("UPDATE zarn_cost_items SET name = 'alt'");
    // Without the version marker the next call imports again, although active items are present.
    c.execute("DELETE FROM app_metadata WHERE key = 'master_classification_version'");

    seed();
    EXPECT_EQ(meta("master_classification_version").toString(), "V2");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM project_cost_structure WHERE zarn_id = ?", {item}).toInt(), 1);
    // An equal count shows that importing again neither doubles the references nor drops any.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM cost_classification_refs").toInt(), refsBefore);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM zarn_cost_items WHERE name = 'alt'").toInt(), 0);
}

TEST_F(MasterClassificationTest, MarkersDecideAndBadAssetsFail)
{
    CostControllingRepository repository(service());
    int loads = 0;
    const auto counting = [&] {
        ++loads;
        return shippedAsset();
    };
    MasterClassificationService(repository, counting).ensureSeeded();
    service().database().execute("UPDATE zarn_cost_items SET active = 0");
    MasterClassificationService(repository, counting).ensureSeeded(); // V2 but nothing active
    // One load for the empty database and one because no item was active; the marker alone does
    // not prevent an import.
    EXPECT_EQ(loads, 2);

    // With the marker and active items in place the loader would not be asked, and the bad asset
    // would go unnoticed.
    service().database().execute("DELETE FROM app_metadata WHERE key = 'master_classification_version'");
    try {
        MasterClassificationService(repository, [] { return QByteArray("{\"a\":1}"); }).ensureSeeded();
        FAIL();
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), "ZARNOVA Masterklassifikation: Asset ist keine Liste.");
    }
    EXPECT_FALSE(repository.metadataValue().has_value());

    // A parent neither stored nor listed before rolls the whole import back.
    const QByteArray orphan = R"([{"zarnId":"ZRNV-900001","name":"a"},{"zarnId":"ZRNV-900002","parentZarnId":"nie"}])";
    EXPECT_ANY_THROW(MasterClassificationService(repository, [&] { return orphan; }).ensureSeeded());
    // The first entry names no parent. Its absence shows that work done before the failing second
    // entry is undone too.
    EXPECT_EQ(service().database().scalar("SELECT COUNT(*) FROM zarn_cost_items WHERE zarn_id = 'ZRNV-900001'").toInt(),
              0);
}

TEST_F(MasterClassificationTest, CurrentUserName)
{
    // Environment variables belong to the whole process, so the old values are kept here and
    // written back at the end.
    const QByteArray oldName = qgetenv("USERNAME");
    const QByteArray oldUser = qgetenv("USER");
    qputenv("USERNAME", "   ");
    qputenv("USER", "anna");
    // A USERNAME that is set but blank leads straight to the default name; USER is asked only once
    // USERNAME is gone.
    EXPECT_EQ(CurrentUser::fallbackName(), "Benutzer");
    qunsetenv("USERNAME");
    EXPECT_EQ(CurrentUser::fallbackName(), "anna");
    qunsetenv("USER");
    EXPECT_EQ(CurrentUser::fallbackName(), "Benutzer");

    WorkspaceRepository repository(service());
    CurrentUser::save("  Eva Muster ", &repository);
    EXPECT_EQ(CurrentUser::load(&repository), "Eva Muster");
    CurrentUser::save("", &repository);
    // Saving an empty name brings the fallback back. Both variables are unset at this point, so it
    // is the default name.
    EXPECT_EQ(CurrentUser::load(), "Benutzer");
    qputenv("USERNAME", oldName);
    qputenv("USER", oldUser);
}

} // namespace
