#pragma once

#include "core/diagnostics/failure_report.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

class QObject;
class QWidget;
class ShellModuleRegistry;
class ShellServices;
class ZarnThemeController;
class ZarnWorkspace;
struct CompanyProfile;
struct ProjectPlanOpenRequest;
struct ShellModuleState;
enum class ShellEvent;

// What a module page sees of the main window: the workspace document, where its dialogs open,
// where failures show, its own state, the services other modules provide, and navigation.
// The shell implements it; a module never includes the shell's window.
class ShellContext {
public:
    virtual ~ShellContext() = default;

    virtual ZarnWorkspace& workspace() = 0;
    virtual const ZarnWorkspace& workspace() const = 0;
    // The parent of dialogs and file requests (the shell's widget); null before it is set.
    virtual QWidget* dialogParent() const = 0;
    // The object whose end ends the shell: late results hold a QPointer to it (see ShellGuard).
    virtual QObject* lifetime() = 0;
    // False once the shell is gone: late results are then dropped.
    virtual bool shown() const = 0;

    // Shows a short message in the shell's snack bar for the given time.
    virtual void showSnack(const QString& text, int milliseconds = 5000) = 0;
    // The same on the red of failures.
    virtual void showErrorSnack(const QString& text, int milliseconds = 5000) { showSnack(text, milliseconds); }
    // Shows a message with an action button (and a close button); 0 ms: it stays until one of
    // them is pressed.
    virtual void showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                                 std::function<void()> onAction) = 0;
    // Hides the snack bar while it still shows `text`.
    virtual void hideSnack(const QString& text) = 0;
    // The snack bar as the place a failure report shows its text; silent once the shell is gone.
    virtual FailureSink failureSink(int milliseconds = 5000) = 0;
    // Runs `change` (if any) and lets the shell and its pages rebuild once.
    virtual void redraw(const std::function<void()>& change = {}) = 0;
    // Runs `follow` after every redraw (also the one a change of the workspace makes) while
    // `receiver` lives: how a page that stays follows what others change.
    virtual void followRedraws(QObject* receiver, std::function<void()> follow) = 0;
    // Tells every module room of the event, inside the redraw that makes it: a module whose own
    // change shows another project says so with ShellEvent::projectSwitched.
    virtual void notifyModules(ShellEvent event) = 0;

    virtual ShellServices& services() = 0;
    virtual const ShellServices& services() const = 0;
    // The modules of the shell (also the administration's sections).
    virtual const ShellModuleRegistry& modules() const = 0;

    // --- navigation and the frame's view state
    virtual int activeModule() const = 0;
    // Shows the module (inside one redraw); the sidebar's sections stay as they are.
    virtual void goToModule(int index) = 0;
    // The shown name of a module; "ZARNOVA" for an index without one.
    virtual QString moduleLabel(int index) const = 0;
    // Opens a plan revision in the plan module's viewer (nothing while no module shows plans).
    virtual void openPlan(const ProjectPlanOpenRequest& request) = 0;
    // Shows the issue in the module of its kind.
    virtual void openIssue(const QString& projectId, const QString& issueId) = 0;
    // Shows the project (the module rooms are told), then saves the workspace.
    virtual void setActiveProject(const QString& projectId) = 0;
    // The top bar's search text and building filter.
    virtual QString searchText() const = 0;
    // Sets the search text in one redraw (a page's own search field shares it).
    virtual void setSearchText(const QString& text) = 0;
    virtual QString buildingChoice() const = 0;
    virtual QString userName() const = 0;
    virtual const CompanyProfile& ownCompany() const = 0;
    // Takes a saved profile as the own company, inside one redraw: the next page and PDF use it.
    virtual void setOwnCompany(const CompanyProfile& profile) = 0;
    virtual ZarnThemeController* themeController() const = 0;

    // The state of the module's room; throws std::logic_error when the module has none of type T.
    template <class T> T& moduleState(int index = T::moduleIndex)
    {
        if (T* state = findModuleState<T>(index))
            return *state;
        throw std::logic_error("module " + std::to_string(index) + " keeps no state of this type");
    }
    // The same, or null (for work that also runs with a set of modules without that room).
    template <class T> T* findModuleState(int index = T::moduleIndex) const
    {
        return dynamic_cast<T*>(roomState(index));
    }

protected:
    virtual ShellModuleState* roomState(int index) const = 0;
};

// A weak hold on the shell for results that arrive later: true while the shell object lives.
class ShellGuard {
public:
    ShellGuard() = default;
    explicit ShellGuard(ShellContext& context) : m_object(context.lifetime()), m_context(&context) {}

    explicit operator bool() const { return !m_object.isNull(); }
    ShellContext* operator->() const { return m_object ? m_context : nullptr; }
    ShellContext& operator*() const { return *m_context; }
    ShellContext* get() const { return m_object ? m_context : nullptr; }

private:
    QPointer<QObject> m_object;
    ShellContext* m_context = nullptr;
};
