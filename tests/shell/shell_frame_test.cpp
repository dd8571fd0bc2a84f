/*
 * Runs the complete shell in a real top-level window and checks which module page is shown after
 * loading, after a state change and after mouse clicks. Each test calls freshStart() before it
 * builds a ShellWindow and waits in loaded() before it navigates, because the workspace arrives
 * only after construction. Navigation goes in through the state or a clicked button and is read
 * back from the page widget, so the state and the visible page are compared separately.
 */
#include "core/ui/root_app.h"
#include "modules.h"
#include "shell/shell_navigation.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/theme/zarn_theme_context.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// shell is set inside the callback given to createWindow(), so it can be used only after that
// callback has run.
struct ShellWindow {
    ZarnovaApp app;
    ZarnovaShell* shell = nullptr;

    ShellWindow()
    {
        app.createWindow([this](ZarnThemeController& theme) -> QWidget* {
            shell = new ZarnovaShell(theme, ShellModules::standard());
            return shell;
        });
        app.window()->resize(1600, 1000);
        app.window()->show();
    }
    ~ShellWindow()
    {
        // The destructor body runs before app is destroyed, so the window goes first, then the
        // theme context, then app.
        delete app.window();
        ZarnThemeContext::instance().clear();
    }
    ZarnovaShellState& state() { return shell->state(); }
    bool loaded()
    {
        // Both conditions are needed: tests dereference modulePage() right after this returns
        // true.
        return settle([this] { return state().workspaceLoaded && shell->modulePage(); });
    }
    int shownModule()
    {
        QWidget* page = shell->modulePage();
        // -1 stands for "no page" and matches no module index. A page without the property would
        // read as 0, like module 0.
        return page ? page->property("moduleIndex").toInt() : -1;
    }
};

TEST(ShellFrame, LoadingScreenUntilTheWorkspaceIsLoadedThenTheFrame)
{
    freshStart();
    ShellWindow window;
    // Nothing has come back from the worker yet: only the loading screen.
    QWidget* loading = window.shell->findChild<QWidget*>("shell.loading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(window.shell->modulePage());

    ASSERT_TRUE(window.loaded());
    // The pointer from before loading is used again, so the shell must hide the loading screen,
    // not delete it.
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(window.shell->findChild<QWidget*>("shell.frame")->isVisible());
    EXPECT_EQ(window.shownModule(), 0);
}

TEST(ShellFrame, EveryModuleIndexShowsItsPageOrPlaceholder)
{
    freshStart();
    ShellWindow window;
    ASSERT_TRUE(window.loaded());
    for (int index = 0; index <= 22; ++index) {
        window.state().setActiveModule(index);
        ASSERT_TRUE(settle([&] { return window.shell->modulePage() && window.shell->modulePage()->isVisible(); }));
        // Module 18 without a chosen weather snapshot is the dashboard.
        EXPECT_EQ(window.shownModule(), index == 18 ? 0 : index) << index;
    }
    window.state().setActiveModule(7);
    ASSERT_TRUE(settle([&] { return window.shownModule() == 7; }));
    QPushButton* toDefects = nullptr;
    for (QPushButton* b : window.shell->modulePage()->findChildren<QPushButton*>())
        if (b->text() == "Zu den Mängeln")
            toDefects = b;
    ASSERT_TRUE(toDefects);
    QTest::mouseClick(toDefects, Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return window.shownModule() == 5; }));
    EXPECT_EQ(window.state().moduleIndex, 5);
}

TEST(ShellFrame, ClickingEverySidebarEntryShowsItsPage)
{
    freshStart();
    ShellWindow window;
    ASSERT_TRUE(window.loaded());
    // Walks the registry, so a newly registered sidebar module is covered without a change here.
    for (const ShellModuleDescriptor& module : window.state().modules().modules()) {
        if (module.sidebar.area == ShellSidebarArea::none)
            continue;
        auto* button = window.shell->findChild<QWidget*>(QStringLiteral("sidebar.module.%1").arg(module.index));
        ASSERT_TRUE(button) << module.index;
        // An entry in a closed section exists but is hidden; its section header is clicked first
        // to reveal it.
        if (!button->isVisible()) {
            const std::optional<QString> section = window.state().modules().sectionOf(module.index);
            ASSERT_TRUE(section) << module.index;
            QTest::mouseClick(window.shell->findChild<QWidget*>("sidebar.section." + *section), Qt::LeftButton);
            ASSERT_TRUE(settle([&] { return button->isVisible(); })) << module.index;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(settle([&] {
            return window.shownModule() == module.index && window.shell->modulePage()->isVisible();
        })) << module.sidebar.label.toStdString();
        EXPECT_EQ(window.state().moduleIndex, module.index);
        if (auto* label = window.shell->findChild<QLabel*>("shell.moduleLabel")) {
            EXPECT_EQ(label->text(), module.label);
        }
    }
}

TEST(ShellFrame, ChoosingTheSecondProjectRewritesTheActiveProjectInTheRecoveryFile)
{
    freshStart();
    ShellWindow window;
    ASSERT_TRUE(window.loaded());
    // Needs at least two projects after a fresh start.
    const QString second = window.state().projects.at(1).id;
    window.state().setActiveProject(second);
    // The file is written some time after the call. The empty check comes first because parsing
    // empty text throws.
    ASSERT_TRUE(settle([&] {
        const QByteArray text = readFile(ZarnovaShellState::workspaceFile());
        return !text.isEmpty() && ordered_json::parse(text.toStdString())["activeProjectId"] == second.toStdString();
    }));
    EXPECT_EQ(window.state().activeProject().id, second);
}

} // namespace
