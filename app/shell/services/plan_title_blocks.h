#pragma once

#include "core/plans/participant_finder.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>

class ShellContext;

// The plan module's title-block reading for the companies page, bound to the active project.
class PlanTitleBlocks {
public:
    using Progress = std::function<void(int done, int total)>;
    using Done = std::function<void(QList<PlanFolderText>)>;
    using Failed = std::function<void(std::exception_ptr)>;

    virtual ~PlanTitleBlocks() = default;
    // The first-page texts of up to three plans per plan folder; progress and the result arrive
    // on the UI thread while the shell lives.
    virtual void read(ShellContext& context, Progress progress, Done done, Failed failed) = 0;
    // Names the active project's client, only where it has none yet.
    virtual void setClientIfEmpty(ShellContext& context, const QString& name) = 0;
};
