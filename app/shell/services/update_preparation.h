#pragma once

#include <exception>
#include <functional>

class ShellContext;

// The step the update banner runs after the user confirmed an update and before the download.
class UpdatePreparation {
public:
    virtual ~UpdatePreparation() = default;
    // Calls `done` once, with the error when the step failed (the update is then dropped).
    virtual void prepare(ShellContext& context, std::function<void(std::exception_ptr error)> done) = 0;
};
