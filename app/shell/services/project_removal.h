#pragma once

#include <QList>
#include <QStringList>
#include <functional>

class ShellContext;
struct ProjectInfo;

// Removing projects for good, as the projects module does it: a backup, every stored row and
// file of the projects, and their entries in the workspace. While no module provides it nothing
// is removed.
class ProjectRemoval {
public:
    virtual ~ProjectRemoval() = default;
    // Does nothing but `done` while another removal runs. `cloudIds` are deleted in the cloud
    // first, in order; a cloud failure leaves this device unchanged. Every outcome shows in the
    // snack bar; `done` runs on the UI thread at the end.
    virtual void purge(ShellContext& context, const QList<ProjectInfo>& projects, const QStringList& cloudIds,
                       std::function<void()> done) = 0;
    // Asks for the typed word and removes every local and every shared project.
    virtual void deleteAll(ShellContext& context) = 0;
    // True while a removal runs (a cloud sync waits for its end).
    virtual bool running(const ShellContext& context) const = 0;
};
