/*
 * Runs the application object inside the test process and checks the themes it builds, how often
 * it asks for a window backdrop, the window it opens and the window state it stores. Each test
 * prepares fresh app data or a fresh database before it constructs the app. Where run() is used, a
 * timer queued beforehand inspects and closes the window from inside the loop; the other tests
 * drive the app directly and turn the event loop themselves. The theme context is shared by the
 * whole process, so each test ends by clearing it.
 */
#include "core/ui/root_app.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/theme/window_backdrop_windows.h"
#include "core/theme/zarn_theme_context.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void writeAppearance(const QByteArray& json)
{
    // QFile creates a missing file but not a missing directory, so the path has to exist before
    // the open.
    QDir().mkpath(ZarnAppearanceFiles::directory());
    QFile f(ZarnAppearanceFiles::file());
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
}

TEST(ZarnovaAppTest, DarkStyleBuildsLightAndDarkFromTheirOwnTokens)
{
    ZarnTestEnv::freshAppData();
    // The file has to be in place before the events are processed, because the appearance is
    // loaded then.
    writeAppearance(R"({"stil":"dark"})");
    ZarnovaApp app;
    QCoreApplication::processEvents(); // the appearance loads on the next turn of the event loop
    EXPECT_TRUE(app.showsDark());
    EXPECT_EQ(app.lightTheme().tokens.background.argb(), 0xFFF3F5F7u);
    EXPECT_EQ(app.darkTheme().tokens.background.argb(), 0xFF0B121Au);
    // The global tokens and the application palette follow the theme that is shown, here the dark
    // 0xFF0B121A and not the light 0xFFF3F5F7.
    EXPECT_EQ(zarn().background.argb(), 0xFF0B121Au);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0B121Au);

    // Glass goes into both themes, not only into the one on show.
    app.themeController().useGlass();
    EXPECT_TRUE(app.lightTheme().tokens.glass);
    EXPECT_TRUE(app.darkTheme().tokens.glass);
    ZarnThemeContext::instance().clear();
}

TEST(ZarnovaAppTest, BackdropOncePerPairAndNotInTests)
{
    ZarnTestEnv::freshAppData();
    ZarnovaApp app;
    QCoreApplication::processEvents(); // the appearance loads on the next turn of the event loop
    const int calls = app.backdropCalls();
    // Start-up accounts for one call; the comparisons below build on that number.
    EXPECT_EQ(calls, 1);
    app.themeController().setAppearance(app.themeController().appearance().copyWith({.accent = 0xFF2F8F5B}));
    app.themeController().setAppearance(app.themeController().appearance().copyWith({.scale = 1.2}));
    EXPECT_EQ(app.backdropCalls(), calls); // same (dark, glass) pair
    app.themeController().useGlass();
    EXPECT_EQ(app.backdropCalls(), calls + 1);
    EXPECT_FALSE(WindowBackdrop::apply(true, true)); // test runs never touch the window manager
    // The number is taken from behind "Build", so neither the 11 nor the 10.0 is picked up; a text
    // without a build gives 0.
    EXPECT_EQ(WindowBackdrop::buildFromVersionText(QStringLiteral("\"Windows 11 Pro\" 10.0 (Build 22621)")), 22621);
    EXPECT_EQ(WindowBackdrop::buildFromVersionText(QStringLiteral("Linux 6.1")), 0);
    ZarnThemeContext::instance().clear();
}

TEST(ZarnovaAppTest, WindowAndExitCode)
{
    ZarnTestEnv::freshAppData();
    ZarnovaApp app;
    QString title;
    bool maximized = false;
    bool visible = false;
    // Queued before run(), which blocks until the window is closed. The lambda copies what it sees
    // into locals, because the checks come after run() has returned.
    QTimer::singleShot(50, [&] {
        ZarnovaMainWindow* w = app.window();
        ASSERT_NE(w, nullptr);
        title = w->windowTitle();
        maximized = w->isMaximized();
        visible = w->isVisible();
        w->close();
    });
    const int code = app.run([](ZarnThemeController&) { return new QLabel(QStringLiteral("x")); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(title, QStringLiteral("ZARNOVA"));
    // The test screen is smaller than the window's 1280 × 720: it opens maximised.
    EXPECT_LT(QGuiApplication::primaryScreen()->availableGeometry().width(), 1280);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(visible);
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    EXPECT_EQ(ZarnovaApp::supportedLocales().size(), 5);
    ZarnThemeContext::instance().clear();
}

TEST(ZarnovaAppTest, RemembersWhetherTheWindowWasLeftMaximized)
{
    ZarnTestDatabase::fresh();
    const ZarnSetting<QString> maximized{QStringLiteral("window.maximized")};
    // Both rounds share one database, so the second has to replace the "0" stored by the first
    // with "1".
    for (const bool leaveMaximized : {false, true}) {
        ZarnovaApp app;
        QTimer::singleShot(50, [&] {
            ZarnovaMainWindow* w = app.window();
            ASSERT_NE(w, nullptr);
            // The window may open maximised on a small screen, so both rounds start from the
            // normal state.
            w->showNormal();
            if (leaveMaximized)
                w->showMaximized();
            w->close();
        });
        EXPECT_EQ(app.run([](ZarnThemeController&) { return new QLabel(QStringLiteral("x")); }), 0);
        // The stored value is read only after the asynchronous work has finished.
        ZarnAsync::waitForIdle();
        EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).stored(maximized),
                  leaveMaximized ? QStringLiteral("1") : QStringLiteral("0"));
    }
    ZarnThemeContext::instance().clear();
}

TEST(ZarnovaAppTest, AnimatesThemeChangesOfAShownWindow)
{
    ZarnTestEnv::freshAppData();
    ZarnovaApp app;
    ZarnovaMainWindow* w = app.createWindow({});
    w->show();
    // Going to light first makes the step to dark a real change, whichever theme the app started
    // with.
    app.themeController().useLight();
    app.themeController().useDark();
    EXPECT_TRUE(app.animating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.animating(); }, 10000));
    EXPECT_FALSE(app.animating());
    // The animation has to end on the exact dark token, not on a blend close to it.
    EXPECT_EQ(zarn().background.argb(), 0xFF0B121Au);
    // The window came from createWindow() without run(), and the test deletes it while the app
    // still exists.
    delete w;
    ZarnThemeContext::instance().clear();
}

} // namespace
