/*
 * Reads no project data, changes nothing and always returns zero.
 */
#include "core/data/project_issue_repository.h"

int ProjectIssueRepository::syncFromPlanviewer(const QString&)
{
    return 0;
}
