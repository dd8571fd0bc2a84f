#pragma once

#include "core/demo/demo_project_seeder.h"

#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QObject;
class ZarnWorkspace;

// What the user answered: create the missing sample, make the existing one active, or rebuild it.
enum class DemoProjectChoice { create, select, rebuild };

// What a run needs of its host: the shell, or a bare workspace.
struct DemoProjectHost {
    // False once the host is gone: the run ends quietly at its next check.
    std::function<bool()> shown;
    // Applies one change of the workspace in one redraw.
    std::function<void(const std::function<void()>& change)> redraw;
    // Saves the workspace; a failed save is the host's to report, the run goes on.
    std::function<void(std::function<void()> done)> save;
    // Brings the issue counts up to date after the seed.
    std::function<void(std::function<void()> done)> refreshCounts;
};

struct DemoProjectOutcome {
    QStringList log;
    // The backup written before the sample's data were changed.
    std::optional<QString> backup;
    // False when the host went away before the end.
    bool finished = false;
};

// The steps behind the "Musterprojekt" action in their order: the backup before any change of
// the sample's data, its reset on a rebuild, the plan file, the workspace records, the seed.
// UI thread; the database work runs on the database worker, the file on a task worker.
class DemoProjectRun {
public:
    static void exists(QObject* context, std::function<void(bool)> done,
                       std::function<void(std::exception_ptr)> failed);
    static void run(QObject* context, ZarnWorkspace& workspace, DemoProjectChoice choice, DemoProjectHost host,
                    std::function<void(const DemoProjectOutcome&)> done,
                    std::function<void(std::exception_ptr)> failed);

    // After a first creation: the project, its structure and its plan appended, the sample active.
    static void addParts(ZarnWorkspace& workspace, const DemoWorkspaceParts& parts);
    // After a rebuild: the sample's project record and plan replaced (the plan at the end of the
    // list); its structure and every other project stay.
    static void replaceParts(ZarnWorkspace& workspace, const DemoWorkspaceParts& parts);
};
