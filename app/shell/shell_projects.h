#pragma once

#include "core/ui/app_export.h"

#include <QString>

class QWidget;
class ZarnovaShellState;

// The projects module: the portfolio page with its filters and cards, and the dialogs that
// create and edit a project.
class ZARN_APP_EXPORT ShellProjects {
public:
    // The projects page of the shell (module 1).
    static QWidget* page(ZarnovaShellState& state, QWidget* parent = nullptr);

    // "Neues Projekt anlegen": creates the project and makes it the active one.
    static void showCreateProjectDialog(ZarnovaShellState& state, QWidget* parent);
    // "Projekt bearbeiten" for the project with the id; nothing for an unknown id.
    static void showEditProjectDialog(ZarnovaShellState& state, const QString& projectId, QWidget* parent);
};
