#pragma once

#include "core/ui/app_export.h"

#include <exception>
#include <functional>

class QWidget;
class ShellContext;

// The administration's shell operations: the page of the module indexes that have no page of
// their own, and the step before an update is installed.
class ZARN_APP_EXPORT ShellAdmin {
public:
    // The page of a module that has no page of its own yet: an empty state with "In Vorbereitung".
    static QWidget* placeholderArea(ShellContext& context, int moduleIndex);
    // Saves the workspace, then backs the database up with the reason "before_update"; `done`
    // gets the backup's failure, which stops the update.
    static void prepareUpdate(ShellContext& context, std::function<void(std::exception_ptr error)> done);
};
