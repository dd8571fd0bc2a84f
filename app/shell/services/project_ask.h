#pragma once

#include <QString>

class ShellContext;

// "Projekt fragen": the ask panel over the shell for the active project, opened from the top
// bar's search field (Enter) and by Ctrl+K.
class ProjectAsk {
public:
    virtual ~ProjectAsk() = default;
    // Gathers the project's items, then shows the panel with the question (trimmed) as its first.
    virtual void openProjectAsk(ShellContext& context, const QString& question) = 0;
};
