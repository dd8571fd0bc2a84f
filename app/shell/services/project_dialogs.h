#pragma once

#include <QString>
#include <functional>

class ShellContext;

// The project dialogs of the projects module as other rooms open them.
class ProjectDialogs {
public:
    virtual ~ProjectDialogs() = default;
    // "Projekt bearbeiten" for the project; `closed` runs once the dialog has ended (after a save
    // with it), at once for an unknown project.
    virtual void editProject(ShellContext& context, const QString& projectId, std::function<void()> closed = {}) = 0;
    // "Neues Projekt anlegen".
    virtual void createProject(ShellContext& context) = 0;
    // One action of a project card's menu by its key ("edit", "duplicate", "archive", …); an
    // unknown key or project does nothing.
    virtual void menuAction(ShellContext& context, const QString& projectId, const QString& key) = 0;
};
