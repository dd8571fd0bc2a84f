/*
 * Checks how the theme controller loads, announces and saves the appearance. The load does not
 * happen in the constructor but on the next turn of the event loop, so each test prepares its
 * files, builds the controller and then processes events before looking at the result. Fresh app
 * data at the start keeps the tests apart.
 */
#include "core/theme/theme_controller.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString appearanceFile()
{
    return ZarnAppearanceFiles::file();
}

// QFile does not create missing folders, so they are made first. The file is closed when f goes
// out of scope, before a controller reads it.
void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(ZarnThemeControllerTest, NoFileKeepsDefaultsAndWritesNothing)
{
    ZarnTestEnv::freshAppData();
    ZarnThemeController controller;
    QSignalSpy spy(&controller, &ZarnThemeController::changed);
    QCoreApplication::processEvents(); // the load on the next turn of the event loop
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(controller.appearance(), ZarnAppearance{});
    EXPECT_EQ(controller.value(), ZarnThemeMode::system);
    EXPECT_FALSE(QFile::exists(appearanceFile()));
}

TEST(ZarnThemeControllerTest, LoadsOnceAndSavesEveryChange)
{
    ZarnTestEnv::freshAppData();
    write(appearanceFile(), R"({"stil":"dark","groesse":2})");
    ZarnThemeController controller;
    QSignalSpy spy(&controller, &ZarnThemeController::changed);
    QCoreApplication::processEvents(); // the load on the next turn of the event loop
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(controller.value(), ZarnThemeMode::dark);
    // The stored 2 is not the factor itself; it stands for a scale of 1.5.
    EXPECT_DOUBLE_EQ(controller.appearance().scale, 1.5);
    QFile unchanged(appearanceFile());
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), QByteArray(R"({"stil":"dark","groesse":2})")); // loading writes nothing

    controller.useSystem();
    controller.useGlass(); // same mode (system): still one notification
    // One signal for the load and one for each of the two calls.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(controller.value(), ZarnThemeMode::system);
    QFile saved(appearanceFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The space after the colon shows that the file was rewritten by the controller, since the
    // text put there above has none.
    EXPECT_TRUE(saved.readAll().contains("\"stil\": \"glass\""));
}

TEST(ZarnThemeControllerTest, LegacyModeFile)
{
    const QString dir = ZarnTestEnv::freshAppData();
    // The spaces and the line break must be trimmed before the mode is recognised.
    write(dir + QStringLiteral("/ZARNOVA/theme_mode.txt"), " dark \n");
    ZarnThemeController controller;
    QCoreApplication::processEvents(); // the load on the next turn of the event loop
    EXPECT_EQ(controller.appearance().style, ZarnThemeStyle::dark);
    EXPECT_EQ(controller.appearance().accent, 0xFF1677D2u);
    // Reading the older file does not create the new one.
    EXPECT_FALSE(QFile::exists(appearanceFile()));
}

} // namespace
