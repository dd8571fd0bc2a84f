/*
 * Checks that typed settings and the raw text under their keys agree in both directions. A setting
 * carries its key and a fallback; the repository turns a typed value into text on writing and
 * parses it on reading. stored() tells whether a usable value exists, while read() puts the
 * fallback in its place. The first case runs the declarations of several services through one
 * helper, the second looks at times and their zones.
 */
#include "core/data/controlling/master_classification_service.h"
#include "core/data/workspace/backup_service.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/plan/markup_preset_store.h"
#include "core/plan/planviewer_storage.h"
#include "core/update/app_update.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

class ZarnSettingTest : public ::testing::Test {
protected:
    // The database singleton outlives a test, so it is reset before and after. Otherwise a setting
    // left by one case could break the next, which expects nothing stored at first.
    void SetUp() override
    {
        ZarnTestEnv::freshAppData();
        ZarnDatabase::instance().resetForTests();
    }
    void TearDown() override { ZarnDatabase::instance().resetForTests(); }

    // Built with the fixture, before SetUp runs, so it has to keep working across the reset there.
    WorkspaceRepository repo{ZarnDatabase::instance()};

    // The declaration names the stored key; a typed write stores `text`, and `text` stored raw
    // reads as `value`.
    template <class T>
    void expectStoredAs(const ZarnSetting<T>& setting, const char* key, const T& value, const QString& text)
    {
        SCOPED_TRACE(key);
        EXPECT_EQ(setting.name, key);
        // The key must be unused when the helper is called; a second call for the same key within
        // one test would fail here.
        EXPECT_EQ(repo.stored(setting), std::nullopt);
        EXPECT_EQ(repo.read(setting), setting.fallback);
        repo.write(setting, value);
        EXPECT_EQ(repo.readAppSetting(key), text);
        // Another text goes in between, so the last read cannot pass on what the typed write left
        // behind.
        repo.writeAppSetting(key, QStringLiteral("other"));
        repo.writeAppSetting(key, text);
        EXPECT_EQ(repo.read(setting), value);
    }
};

} // namespace

// Keys and text forms are what existing databases hold. Changing either would leave saved settings
// unread.
TEST_F(ZarnSettingTest, EachDeclarationKeepsItsKeyAndValueText)
{
    // T is deduced from the setting and from the value, so the value has to be a QString already;
    // a bare literal would not compile.
    expectStoredAs(BackupService::secondLocationSetting, "backup.second_location", QString("D:/Sicherung"),
                   "D:/Sicherung");
    expectStoredAs(BackupService::lastMirrorSetting, "backup.last_mirror", ZarnDateTime::local(2025, 3, 4, 5, 6, 7, 89),
                   "2025-03-04T05:06:07.089");
    expectStoredAs(AppUpdateChecker::serverSetting, "update.server", QString("https://updates.example.org"),
                   "https://updates.example.org");
    expectStoredAs(CurrentUser::displayNameSetting, "user.display_name", QString("Eva Muster"), "Eva Muster");
    expectStoredAs(MarkupPresetStore::presetsSetting, "planviewer.markup_presets.v1", QString("[]"), "[]");
    // of() makes one setting per id by adding the id to the key. The time here is plain text and
    // is not parsed.
    expectStoredAs(PlanviewerStorage::loadFailedSetting.of("p-7"), "planviewer_load_failed_p-7",
                   QString("2024-05-01T08:00:00.000Z"), "2024-05-01T08:00:00.000Z");
}

TEST_F(ZarnSettingTest, TimesKeepTheirZoneAndUnreadableTextReadsAsAbsent)
{
    const ZarnSetting<ZarnDateTime> when{QStringLiteral("t.when")};
    // UTC is written with a Z, local time without. Microseconds appear only when present: 6 ms
    // gives .006, and 6 ms with 7 µs gives .006007.
    struct Case {
        ZarnDateTime value;
        const char* text;
    } cases[] = {
        {ZarnDateTime::utc(2025, 1, 2, 3, 4, 5, 6), "2025-01-02T03:04:05.006Z"},
        {ZarnDateTime::utc(2025, 1, 2, 3, 4, 5, 6, 7), "2025-01-02T03:04:05.006007Z"},
        {ZarnDateTime::local(2025, 7, 1, 23, 59, 59), "2025-07-01T23:59:59.000"},
    };
    for (const Case& c : cases) {
        repo.write(when, c.value);
        EXPECT_EQ(repo.readAppSetting("t.when"), QString(c.text));
        const std::optional<ZarnDateTime> back = repo.stored(when);
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(*back, c.value);
        EXPECT_EQ(back->isUtc(), c.value.isUtc());
    }
    for (const char* bad : {"", "gestern", "kein Datum"}) {
        repo.writeAppSetting("t.when", bad);
        EXPECT_EQ(repo.stored(when), std::nullopt) << bad;
        // This setting declares no fallback, so read() ends with an invalid time instead of a
        // parsed one.
        EXPECT_FALSE(repo.read(when).isValid()) << bad;
    }

    // An empty text is a stored value, not an absent one.
    const ZarnSetting<QString> name{QStringLiteral("t.name"), QStringLiteral("Vorgabe")};
    EXPECT_EQ(repo.read(name), "Vorgabe");
    repo.write(name, QString());
    EXPECT_EQ(repo.stored(name), QString());
    EXPECT_EQ(repo.read(name), "");
}
