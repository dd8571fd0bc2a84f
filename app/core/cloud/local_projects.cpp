/*
 * Turns stored projects into the plain entries of the account page and the user administration;
 * both list functions run through one template that calls the entry type's own of() per project,
 * keeping order and length.
 */
#include "core/cloud/local_projects.h"

namespace {

template <class Entry> QList<Entry> projectEntries(const QList<ProjectInfo>& projects)
{
    QList<Entry> list;
    list.reserve(projects.size());
    for (const ProjectInfo& project : projects)
        list.append(Entry::of(project));
    return list;
}

} // namespace

CloudLocalProject CloudLocalProject::of(const ProjectInfo& project)
{
    return {project.id, project.number, project.name, project.toJson()};
}

QList<CloudLocalProject> CloudLocalProject::listOf(const QList<ProjectInfo>& projects)
{
    return projectEntries<CloudLocalProject>(projects);
}

AdminProject AdminProject::of(const ProjectInfo& project)
{
    // Values are matched by position, so their order must follow the fields in the header.
    return {project.id, project.number, project.name, project.client, project.phase, project.status, project.toJson()};
}

QList<AdminProject> AdminProject::listOf(const QList<ProjectInfo>& projects)
{
    return projectEntries<AdminProject>(projects);
}
