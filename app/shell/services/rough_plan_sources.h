#pragma once

#include "core/schedule/rough_trade.h"

class ShellContext;

// The buildings and trades a project's plans offer the rough schedule; while no module provides
// it the rough plan draws on the company directory alone.
class RoughPlanSources {
public:
    virtual ~RoughPlanSources() = default;
    virtual RoughPlanSource of(const ShellContext& context, const QString& projectId) const = 0;
};
