/*
 * Checks that markup presets survive a round trip through one app setting in the database. The
 * store is driven through load and save, while the tests also read and write the raw setting
 * directly to pin its stored form. A missing setting yields the defaults; a setting that exists
 * but can't be read yields an empty list.
 */
#include "core/data/zarn_database.h"
#include "core/plan/markup_preset_store.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

class MarkupPresetStoreDbTest : public ZarnDatabaseFixture {};

TEST_F(MarkupPresetStoreDbTest, LoadsDefaultsUntilAListIsSavedInTheAppSetting)
{
    MarkupPresetStore store;
    EXPECT_EQ(store.load(), MarkupPreset::defaults());
    const QList<MarkupPreset> mine = {MarkupPreset::defaults()[4]};
    store.save(mine);
    EXPECT_EQ(store.load(), mine);
    EXPECT_EQ(ZarnDatabase::instance().readAppSetting(QStringLiteral("planviewer.markup_presets.v1")),
              MarkupPreset::encodeList(mine));
    // An empty list that was saved is a choice of its own and must not bring the defaults back.
    store.save({});
    EXPECT_TRUE(store.load().isEmpty());
}

TEST_F(MarkupPresetStoreDbTest, ReadsABareListAndLoadsUnreadableTextAsEmpty)
{
    const QString key = QStringLiteral("planviewer.markup_presets.v1");
    const auto defaults = MarkupPreset::defaults();
    MarkupPresetStore store;
    // A plain array without the version wrapper is still accepted on load, whereas save writes the
    // object with version and presets.
    ordered_json bare = ordered_json::array();
    bare.push_back(defaults[2].toJson());
    ZarnDatabase::instance().writeAppSetting(key, ZarnJson::writeString(bare));
    EXPECT_EQ(store.load(), QList<MarkupPreset>{defaults[2]});
    store.save(defaults);
    EXPECT_EQ(store.load(), defaults);
    EXPECT_TRUE(
        ZarnDatabase::instance().readAppSetting(key)->startsWith(QStringLiteral("{\"version\":1,\"presets\":[")));
    // The same store sees each text written behind its back, so load reads the setting afresh. In
    // the last text one entry has a number as its name, and that empties the whole list instead of
    // dropping just that entry.
    for (const char* bad : {"", "   ", "kein json", "{\"presets\":{}}", "42",
                            "[{\"id\":\"a\",\"kind\":\"note\"},{\"id\":\"b\",\"kind\":\"note\",\"name\":5}]"}) {
        ZarnDatabase::instance().writeAppSetting(key, QString::fromUtf8(bad));
        EXPECT_TRUE(store.load().isEmpty()) << bad;
    }
}
