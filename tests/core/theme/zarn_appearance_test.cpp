/*
 * Feeds small JSON texts and files to the appearance settings and compares what comes back. The
 * first two tests stay in memory: text is parsed into a ZarnAppearance, then written out again
 * with a fixed key order. The file tests move the settings folder through environment variables,
 * which hold for the whole process, and then check which of two files load() follows and what
 * save() leaves on disk. A bad value does not fail the reading, it gives way to a default or a
 * limit.
 */
#include "core/theme/zarn_appearance.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

ZarnAppearance read(const char* json)
{
    return ZarnAppearance::fromJson(ordered_json::parse(json));
}

// The ASSERT needs a void function and leaves only this helper, so a test goes on after a failed
// open. The QFile closes when the helper returns, which puts the bytes on disk before the next
// load().
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(ZarnAppearanceTest, ReadsEveryValueWithItsFallback)
{
    EXPECT_EQ(read("{}"), ZarnAppearance{});
    // Numbers outside 0.8 to 1.5 are pulled to the nearer limit, so 2 gives 1.5. A text such as
    // "1.2" is not converted and gives the default 1.0.
    EXPECT_DOUBLE_EQ(read(R"({"groesse":2})").scale, 1.5);
    EXPECT_DOUBLE_EQ(read(R"({"groesse":0.5})").scale, 0.8);
    EXPECT_DOUBLE_EQ(read(R"({"groesse":"1.2"})").scale, 1.0);
    EXPECT_DOUBLE_EQ(read(R"({"groesse":1.25})").scale, 1.25);
    // Six hex digits in either case, with at most one leading #, are accepted and get the alpha
    // FF. Eight digits or a second # give the default accent.
    EXPECT_EQ(read(R"({"akzent":"1677d2"})").accent, 0xFF1677D2u);
    EXPECT_EQ(read(R"({"akzent":"#2f8F5b"})").accent, 0xFF2F8F5Bu);
    EXPECT_EQ(read(R"({"akzent":"#FF2F8F5B"})").accent, 0xFF1677D2u);
    EXPECT_EQ(read(R"({"akzent":"##2F8F5B"})").accent, 0xFF1677D2u);
    EXPECT_EQ(read(R"({"akzent":123456})").accent, 0xFF123456u); // a number in its text form
    EXPECT_EQ(read(R"({"schrift":"Inter"})").font, QStringLiteral("inter"));
    EXPECT_EQ(read(R"({"schrift":"georgia"})").family(), QStringLiteral("Georgia"));
    // Style names must match in case, so "Glass" falls back to system, while the font key above is
    // lowered.
    EXPECT_EQ(read(R"({"stil":"Glass"})").style, ZarnThemeStyle::system);
    EXPECT_EQ(read(R"({"stil":"glass"})").style, ZarnThemeStyle::glass);
    EXPECT_EQ(read(R"({"stil":"dark"})").style, ZarnThemeStyle::dark);
    EXPECT_EQ(ZarnAppearance{}.copyWith({.font = QStringLiteral("nope")}).family(), QStringLiteral("Inter"));
}

TEST(ZarnAppearanceTest, WritesKeysInOrder)
{
    EXPECT_EQ(ZarnJson::writeString(ZarnAppearance{}.toJson()),
              QStringLiteral(R"({"stil":"system","akzent":"#1677D2","schrift":"inter","groesse":1.0})"));
    // The keys are given in another order than they are written, so the output order cannot come
    // from the input.
    const ZarnAppearance a = read(R"({"akzent":"0a0b0c","stil":"glass","groesse":1.5,"schrift":"segoe"})");
    EXPECT_EQ(ZarnJson::writeString(a.toJson()),
              QStringLiteral(R"({"stil":"glass","akzent":"#0A0B0C","schrift":"segoe","groesse":1.5})"));
    EXPECT_EQ(label(ZarnThemeStyle::glass), QStringLiteral("Glas (Windows)"));
    EXPECT_EQ(textForm(ZarnThemeStyle::system), QStringLiteral("ZarnThemeStyle.system"));
}

TEST(ZarnAppearanceFilesTest, FolderRule)
{
    const QByteArray appdata = qgetenv("APPDATA");
    const QByteArray home = qgetenv("HOME");
    // APPDATA decides first, then HOME, and with neither set the folder hangs below the current
    // directory.
    qputenv("APPDATA", "/a");
    EXPECT_EQ(ZarnAppearanceFiles::file(), QStringLiteral("/a/ZARNOVA/appearance.json"));
    qunsetenv("APPDATA");
    qputenv("HOME", "/h");
    EXPECT_EQ(ZarnAppearanceFiles::legacyFile(), QStringLiteral("/h/ZARNOVA/theme_mode.txt"));
    qunsetenv("HOME");
    EXPECT_EQ(ZarnAppearanceFiles::directory(), QStringLiteral("./ZARNOVA"));
    qputenv("APPDATA", appdata);
    qputenv("HOME", home);
}

TEST(ZarnAppearanceFilesTest, LoadRules)
{
    const QString dir = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
    EXPECT_EQ(ZarnAppearanceFiles::load().outcome, ZarnAppearanceFiles::LoadOutcome::none);
    EXPECT_FALSE(QDir(dir).exists()); // reading never creates anything

    // The blanks and the line break around the word must be trimmed for the style to match.
    writeFile(dir + QStringLiteral("/theme_mode.txt"), "  dark \n");
    auto legacy = ZarnAppearanceFiles::load();
    EXPECT_EQ(legacy.outcome, ZarnAppearanceFiles::LoadOutcome::legacyStyle);
    EXPECT_EQ(legacy.style, ZarnThemeStyle::dark);

    // A JSON file that is no object wins over the old file and gives nothing.
    writeFile(dir + QStringLiteral("/appearance.json"), "[1,2]");
    EXPECT_EQ(ZarnAppearanceFiles::load().outcome, ZarnAppearanceFiles::LoadOutcome::none);
    writeFile(dir + QStringLiteral("/appearance.json"), "{not json");
    EXPECT_EQ(ZarnAppearanceFiles::load().outcome, ZarnAppearanceFiles::LoadOutcome::none);

    // The old file still says dark here, so light proves that the JSON file wins.
    writeFile(dir + QStringLiteral("/appearance.json"), R"({"stil":"light","groesse":2})");
    auto loaded = ZarnAppearanceFiles::load();
    ASSERT_EQ(loaded.outcome, ZarnAppearanceFiles::LoadOutcome::appearance);
    EXPECT_EQ(loaded.appearance.style, ZarnThemeStyle::light);
    EXPECT_DOUBLE_EQ(loaded.appearance.scale, 1.5);
}

TEST(ZarnAppearanceFilesTest, SaveWritesIndentedFile)
{
    const QString dir = ZarnTestEnv::freshAppData() + QStringLiteral("/ZARNOVA");
    // Nothing has created the ZARNOVA folder at this point, so save() has to do it.
    ASSERT_TRUE(ZarnAppearanceFiles::save(ZarnAppearance{}.copyWith({.style = ZarnThemeStyle::dark})));
    QFile f(dir + QStringLiteral("/appearance.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\n  \"stil\": \"dark\",\n  \"akzent\": \"#1677D2\",\n"
                                      "  \"schrift\": \"inter\",\n  \"groesse\": 1.0\n}"));
}

} // namespace
