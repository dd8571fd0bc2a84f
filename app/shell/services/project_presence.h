#pragma once

#include <exception>
#include <functional>

class ShellContext;

// The project list's step after a cloud run: `done` gets true when it shared local projects into
// the cloud, `failed` any error. While no module provides it nothing is reconciled.
class ProjectPresence {
public:
    virtual ~ProjectPresence() = default;
    virtual void reconcile(ShellContext& context, std::function<void(bool shared)> done,
                           std::function<void(std::exception_ptr)> failed) = 0;
};
