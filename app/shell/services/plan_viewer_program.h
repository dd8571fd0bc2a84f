#pragma once

#include <QString>

// The program started for the detached plan viewer; while none is provided, this executable.
class PlanViewerProgram {
public:
    virtual ~PlanViewerProgram() = default;
    virtual QString program() const = 0;
};
