/*
 * Puts a ZarnovaShell into an application window for UI tests and waits with settle() for pages to
 * appear. Call loaded() before working with pages, since the workspace loads after construction.
 */
#pragma once

#include "core/ui/root_app.h"
#include "modules.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/theme/zarn_theme_context.h"

// The main window with the shell, as the program shows it.
struct ShellMainWindow {
    ZarnovaApp app;
    ZarnovaShell* shell = nullptr;

    explicit ShellMainWindow(QSize size = {1600, 1000})
    {
        app.createWindow([this](ZarnThemeController& theme) -> QWidget* {
            shell = new ZarnovaShell(theme, ShellModules::standard());
            return shell;
        });
        app.window()->resize(size);
        app.window()->show();
    }
    ~ShellMainWindow()
    {
        // The window goes while app still exists, because members are destroyed after this body;
        // the theme context is cleared after it.
        delete app.window();
        ZarnThemeContext::instance().clear();
    }
    ZarnovaShellState& state() { return shell->state(); }
    bool loaded()
    {
        return ShellTest::settle([this] { return state().workspaceLoaded && shell->modulePage(); });
    }
    // Switches to the module and waits until its page is shown.
    bool openModule(int index)
    {
        state().setActiveModule(index);
        return ShellTest::settle([this, index] { return shownModule() == index; });
    }
    int shownModule()
    {
        QWidget* page = shell->modulePage();
        // Gives -1 without a page; a page lacking the property reads as 0.
        return page ? page->property("moduleIndex").toInt() : -1;
    }
    template <class T> T* find(const QString& name) { return shell->findChild<T*>(name); }
};
