#pragma once

#include "core/data/zarn_executor.h"

// The project mails copied from the mail folders of each project, and their settings.
class ProjectMailRepository {
public:
    // Creates the mail settings and mail tables with their index when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
