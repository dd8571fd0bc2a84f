/*
 * Derives display ids, free numbers, hits and warnings for project objects from the list each call
 * is given; no state is kept between calls. An object's own positive projectNumber makes its id,
 * and an unnumbered object falls back to its rank by creation within its type. displayId,
 * displayIds and nextNumber all rest on that fallback, so they must keep the same ordering. The
 * rank depends on the list, so a filtered list can give an object another id than the full one.
 */
#include "core/plan/project_object_service.h"

#include "core/util/zarn_clock.h"

#include <QLineF>
#include <algorithm>

namespace {

// Four digits are a minimum, not a limit: 12 gives "A-0012" and 12345 gives "A-12345".
QString padded(const QString& prefix, qint64 number)
{
    return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

// The ordering that ranks the objects of a type: createdAt, then id.
bool createdBefore(const PlanProjectObject* a, const PlanProjectObject* b)
{
    if (a->createdAt != b->createdAt)
        return a->createdAt < b->createdAt;
    return QString::compare(a->id, b->id, Qt::CaseSensitive) < 0;
}

// Rank of the object among the unnumbered ordering of its type.
int rankOf(const PlanProjectObject& object, const std::vector<PlanProjectObject>& objects)
{
    // Numbered objects take up ranks too: behind a single older object numbered 5, an unnumbered
    // one gets rank 2, not 6.
    std::vector<const PlanProjectObject*> same;
    for (const auto& o : objects)
        if (o.type == object.type)
            same.push_back(&o);
    std::stable_sort(same.begin(), same.end(), createdBefore);
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i]->id == object.id)
            return static_cast<int>(i) + 1;
    // No object of this type has the id; displayId then shows the number 0, as in "M-0000".
    return 0;
}

} // namespace

QString ProjectObjectService::prefix(ProjectObjectType type)
{
    switch (type) {
    case ProjectObjectType::defect:
        return QStringLiteral("M");
    case ProjectObjectType::task:
        return QStringLiteral("A");
    case ProjectObjectType::rfi:
        return QStringLiteral("RFI");
    }
    return QStringLiteral("A");
}

QString ProjectObjectService::displayId(const PlanProjectObject& object, const std::vector<PlanProjectObject>& objects)
{
    if (object.projectNumber > 0)
        return padded(prefix(object.type), object.projectNumber);
    return padded(prefix(object.type), rankOf(object, objects));
}

QHash<QString, QString> ProjectObjectService::displayIds(const std::vector<PlanProjectObject>& objects)
{
    QHash<QString, QString> ids;
    ids.reserve(qsizetype(objects.size()));
    // One sort per type serves all its ranks, whereas displayId sorts again for each unnumbered
    // object.
    for (const ProjectObjectType type : {ProjectObjectType::defect, ProjectObjectType::task, ProjectObjectType::rfi}) {
        std::vector<const PlanProjectObject*> same;
        for (const auto& o : objects)
            if (o.type == type)
                same.push_back(&o);
        std::stable_sort(same.begin(), same.end(), createdBefore);
        for (size_t i = 0; i < same.size(); ++i) {
            const PlanProjectObject& o = *same[i];
            // An id listed twice keeps its first entry.
            if (!ids.contains(o.id))
                ids.insert(o.id, padded(prefix(type), o.projectNumber > 0 ? o.projectNumber : qint64(i) + 1));
        }
    }
    return ids;
}

int ProjectObjectService::nextNumber(ProjectObjectType type, const std::vector<PlanProjectObject>& objects)
{
    int highest = 0;
    for (const auto& o : objects) {
        if (o.type != type)
            continue;
        int n = o.projectNumber;
        // An unnumbered object counts with the rank it shows, so the new number can't repeat an id
        // on display. Defects numbered 7 and unnumbered at rank 2 give 8; an empty list gives 1.
        if (n < 1) {
            const QString shown = displayId(o, objects);
            bool ok = false;
            n = shown.mid(shown.lastIndexOf(QLatin1Char('-')) + 1).toInt(&ok);
            if (!ok)
                n = 0;
        }
        highest = std::max(highest, n);
    }
    return highest + 1;
}

std::optional<size_t> ProjectObjectService::hitTest(const std::vector<PlanProjectObject>& objects, const QPointF& point)
{
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const double d = QLineF(point, objects[i].position).length();
        if (d < hitRadius && (!best || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool ProjectObjectService::isOverdue(const PlanProjectObject& object)
{
    return isOverdue(object, ZarnClock::today());
}

bool ProjectObjectService::isOverdue(const PlanProjectObject& object, const QDate& today)
{
    if (!object.dueDate || object.status == ProjectObjectStatus::done || object.status == ProjectObjectStatus::closed)
        return false;
    // Only the day counts: an object due today becomes overdue tomorrow.
    return object.dueDate->date() < today;
}

bool ProjectObjectService::isRevisionStale(const PlanProjectObject& object,
                                           const std::optional<QString>& currentRevision)
{
    const QString placed = object.planRevision.trimmed();
    const QString current = currentRevision.value_or(QString()).trimmed();
    // An unknown revision on either side gives no warning. The comparison is case-sensitive, so
    // "a" and "A" differ.
    return !placed.isEmpty() && !current.isEmpty() && placed != current;
}
