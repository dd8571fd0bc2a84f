#pragma once

#include "core/cloud/local_projects.h"

#include <QList>
#include <QString>
#include <functional>

class ShellContext;

// One complete cloud synchronisation of the program; `done` runs when it has ended (a failed run
// ends in the cloud status, not here).
using CloudSyncCall = std::function<void(std::function<void()> done)>;

// What the account page ("Konto & Team") is handed by the administration area.
struct CloudAccountPageInputs {
    QList<CloudLocalProject> projects;
    CloudSyncCall onSync;
    std::function<void()> onOpenProfile;
};

// What the user administration page ("Benutzer & Projekte") is handed by the administration area.
struct UserAdminPageInputs {
    QList<AdminProject> projects;
    std::function<void()> onCreateProject;
    // A project action by id and key ("edit", "archive", …); an id no longer there does nothing.
    std::function<void(const QString& projectId, const QString& actionKey)> onProjectAction;
    CloudSyncCall onSync;
    // Shows the section "konto"; the area stays.
    std::function<void()> onOpenAccount;
    std::function<void()> onDeleteAll;
};

// Opens the administration area (module 16) at one of its sections, from anywhere.
class AdminNavigation {
public:
    virtual ~AdminNavigation() = default;
    // Shows module 16 with the section chosen, inside one redraw.
    virtual void openSection(ShellContext& context, const QString& key) = 0;
    // The key of the section chosen now ("firma" at start).
    virtual QString section(const ShellContext& context) const = 0;
    // The inputs of the pages that the area hands the shell's projects and actions; built anew
    // for every page, from the workspace as it is then.
    virtual CloudAccountPageInputs accountInputs(ShellContext& context) const = 0;
    virtual UserAdminPageInputs userAdminInputs(ShellContext& context) const = 0;
};
