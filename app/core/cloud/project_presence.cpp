/*
 * Sorts the local projects into those to remove, to replace and to share, purely from the sets
 * given, without changing a project itself. The passes run in this order because later ones leave
 * out what an earlier one claimed.
 */
#include "core/cloud/project_presence.h"

bool isStarterSignature(const QString& number, const QString& name)
{
    return number == QLatin1String("P-0001") && name == QLatin1String("Erstes Projekt");
}

ProjectPresencePlan planProjectPresence(bool hasCompany, bool hasCloudStarter, const QSet<QString>& cloudIds,
                                        const QSet<QString>& deletedIds, const QList<LocalProjectRef>& local,
                                        const QSet<QString>& notSharedIds)
{
    ProjectPresencePlan plan;
    for (const LocalProjectRef& project : local) {
        // A deleted id that the cloud lists all the same is kept.
        if (deletedIds.contains(project.id) && !cloudIds.contains(project.id))
            plan.remove.insert(project.id);
    }
    // Without a company only the removals apply.
    if (!hasCompany)
        return plan;
    if (hasCloudStarter) {
        for (const LocalProjectRef& project : local) {
            if (project.untouchedStarter && !cloudIds.contains(project.id) && !plan.remove.contains(project.id))
                plan.replace.insert(project.id);
        }
    }
    for (const LocalProjectRef& project : local) {
        if (!cloudIds.contains(project.id) && !deletedIds.contains(project.id) && !plan.replace.contains(project.id) &&
            !notSharedIds.contains(project.id))
            plan.share << project.id;
    }
    return plan;
}
