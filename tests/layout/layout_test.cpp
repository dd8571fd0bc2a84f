// Every registered module page, and every dialog its buttons open, on a small and a large screen in
// both themes: nothing needs more than the screen, every dialog has a default button, no button
// lies outside what can be seen, Escape closes dialogs and a theme switch leaves no old colours.
// The program runs in the developer probe on a screen of exactly that size.
#include "core/format/zarn_json.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <gtest/gtest.h>
#include <string>

#ifndef Q_OS_WIN

namespace {

struct LayoutCase {
    QSize screen;
    const char* theme;
};

std::string caseName(const testing::TestParamInfo<LayoutCase>& info)
{
    return std::to_string(info.param.screen.width()) + "x" + std::to_string(info.param.screen.height()) + "_" +
           info.param.theme;
}

// The offscreen platform with one screen of the given size.
QString screenConfig(const QString& folder, QSize size)
{
    const QString path = QDir(folder).filePath(QStringLiteral("screen.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
"screens": [{"name": "audit", "x": 0, "y": 0, "width": %1, "height": %2,
"logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    return path;
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, EveryPageAndDialogFitsTheScreen)
{
    const LayoutCase& c = GetParam();
    const QString appData = ZarnTestEnv::freshAppData();
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // HOME and XDG of this test run
    env.insert(QStringLiteral("APPDATA"), appData);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + screenConfig(appData, c.screen));
    env.insert(QStringLiteral("ZARNOVA_UI_TEST"), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ZARN_PROBE_EXE),
                {QStringLiteral("layout"), QStringLiteral("--theme"), QString::fromLatin1(c.theme)});
    ASSERT_TRUE(probe.waitForFinished(240000)) << "the audit did not end";
    const QString error = QString::fromUtf8(probe.readAllStandardError());
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << error.toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << error.toStdString();
    // The result is the last JSON object, written with its two-blank indent.
    const QByteArray out = probe.readAllStandardOutput();
    const qsizetype start = out.lastIndexOf("\n{\n") >= 0 ? out.lastIndexOf("\n{\n") + 1 : out.indexOf("{\n");
    const std::optional<ordered_json> result = ZarnJson::tryParse(out.mid(start));
    ASSERT_TRUE(result.has_value()) << out.right(2000).toStdString();
    const ordered_json& audit = *result;
    EXPECT_EQ(audit["screen"], ordered_json::array({c.screen.width(), c.screen.height()}));
    // Every module was shown, and the dialogs its buttons open were checked.
    EXPECT_GE(audit["modules"].size(), 10u);
    EXPECT_FALSE(audit["dialogs"].empty());
    for (const ordered_json& problem : audit["problems"])
        ADD_FAILURE() << problem.dump();
    EXPECT_LE(audit["window"]["width"].get<int>(), c.screen.width());
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest,
                         testing::Values(LayoutCase{{1024, 700}, "light"}, LayoutCase{{1024, 700}, "dark"},
                                         LayoutCase{{1600, 1000}, "light"}, LayoutCase{{1600, 1000}, "dark"}),
                         caseName);

} // namespace

#endif
