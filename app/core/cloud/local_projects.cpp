#include "core/cloud/local_projects.h"

CloudLocalProject CloudLocalProject::of(const ProjectInfo& project)
{
    return {project.id, project.number, project.name, project.toJson()};
}

QList<CloudLocalProject> CloudLocalProject::listOf(const QList<ProjectInfo>& projects)
{
    QList<CloudLocalProject> list;
    list.reserve(projects.size());
    for (const ProjectInfo& project : projects)
        list.append(of(project));
    return list;
}

AdminProject AdminProject::of(const ProjectInfo& project)
{
    return {project.id, project.number, project.name, project.client, project.phase, project.status, project.toJson()};
}

QList<AdminProject> AdminProject::listOf(const QList<ProjectInfo>& projects)
{
    QList<AdminProject> list;
    list.reserve(projects.size());
    for (const ProjectInfo& project : projects)
        list.append(of(project));
    return list;
}
