#include "core/data/zarn_database.h"
#include "core/plan/markup_preset_store.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

class MarkupPresetStoreDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZarnTestEnv::freshAppData();
        ZarnDatabase::instance().resetForTests();
    }
    void TearDown() override { ZarnDatabase::instance().resetForTests(); }
};

TEST_F(MarkupPresetStoreDbTest, LoadsDefaultsUntilAListIsSavedInTheAppSetting)
{
    MarkupPresetStore store;
    EXPECT_EQ(store.load(), MarkupPreset::defaults());
    const QList<MarkupPreset> mine = {MarkupPreset::defaults()[4]};
    store.save(mine);
    EXPECT_EQ(store.load(), mine);
    EXPECT_EQ(ZarnDatabase::instance().readAppSetting(QStringLiteral("planviewer.markup_presets.v1")),
              MarkupPreset::encodeList(mine));
    store.save({});
    EXPECT_TRUE(store.load().isEmpty());
}
