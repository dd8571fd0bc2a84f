/*
 * Finds a project number nobody uses by trying numbered suffixes against the whole project list.
 */
#include "core/domain/project_number.h"

#include <algorithm>

namespace ProjectNumber {

QString firstFree(const QString& base, const QList<ProjectInfo>& projects)
{
    const auto taken = [&projects](const QString& candidate) {
        const QString lower = candidate.toLower();
        return std::any_of(projects.begin(), projects.end(),
                           [&lower](const ProjectInfo& project) { return project.number.toLower() == lower; });
    };
    QString candidate = base;
    // Ends because the list is finite: with "P1" and "p1-2" taken, base "P1" gives "P1-3".
    for (qint64 k = 2; taken(candidate); ++k)
        candidate = base + QLatin1Char('-') + QString::number(k);
    return candidate;
}

} // namespace ProjectNumber
