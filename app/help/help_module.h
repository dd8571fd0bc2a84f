#pragma once

#include "shell/services/help_service.h"

#include <memory>

// The help subsystem's service: the problem report of this room, everything else from `base`.
std::shared_ptr<HelpService> helpServiceWithProblemReport(std::shared_ptr<HelpService> base);
