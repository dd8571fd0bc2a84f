/*
 * Answers which plan is active and hands out that plan's lists from maps keyed by the plan's path.
 * Every per-plan question first goes through activePlanPath, which turns the active tab index into
 * a path or none. The list getters hand out handles onto the stored lists, so edits through them
 * change the document, while the calibration, the plan record and the project objects of all plans
 * come back as copies.
 */
#include "planviewer/document/plan_document.h"

#include "core/plan/project_object_service.h"
#include "core/plan/quantity_list.h"

namespace {

// The reference into the map matters: a path seen for the first time gets a null entry, and
// assigning through the reference stores the new list there, so the next call returns the same
// one.
template <class T> PlanList<T> listFor(PlanPathMap<PlanList<T>>& map, const QString& path)
{
    PlanList<T>& list = map[path];
    if (!list)
        list = makePlanList<T>();
    return list;
}

// The list kept under the active plan's path; without an active plan an empty one of no plan.
template <class T> PlanList<T> activeListOf(PlanPathMap<PlanList<T>>& map, const std::optional<QString>& path)
{
    // The list made without a plan is new on each call and stored nowhere, so records added to it
    // are gone with the last handle.
    return path ? listFor(map, *path) : makePlanList<T>();
}

} // namespace

std::optional<QString> PlanDocument::activePlanPath() const
{
    const QStringList& paths = m_data.openPdfPaths;
    const int index = m_data.activePdfIndex;
    // With no plan open even index 0 is out of range, so callers get none and not a bad access.
    if (index < 0 || index >= paths.size())
        return std::nullopt;
    return paths.at(index);
}

MarkupList PlanDocument::activeMarkups()
{
    return activeListOf(m_data.markupsByPlan, activePlanPath());
}

MeasurementList PlanDocument::activeMeasurements()
{
    return activeListOf(m_data.measurementsByPlan, activePlanPath());
}

RoomList PlanDocument::activeRooms()
{
    return activeListOf(m_data.roomsByPlan, activePlanPath());
}

ProjectObjectList PlanDocument::activeProjectObjects()
{
    return activeListOf(m_data.projectObjectsByPlan, activePlanPath());
}

AdjustmentList PlanDocument::activeAdjustments()
{
    return activeListOf(m_data.adjustmentsByPlan, activePlanPath());
}

std::optional<PlanCalibration> PlanDocument::activeCalibration() const
{
    const auto path = activePlanPath();
    const PlanCalibration* calibration = path ? m_data.calibrationsByPlan.find(*path) : nullptr;
    return calibration ? std::optional(*calibration) : std::nullopt;
}

// Paths and names are parallel lists and must grow together, as one index serves both. With two
// plans open, the third gets index 2.
void PlanDocument::addOpenPlan(const QString& path, const QString& name, const PlanRecord& record)
{
    m_data.openPdfPaths.append(path);
    m_data.openPdfNames.append(name);
    m_data.activePdfIndex = int(m_data.openPdfPaths.size()) - 1;
    listFor(m_data.measurementsByPlan, path);
    listFor(m_data.markupsByPlan, path);
    listFor(m_data.adjustmentsByPlan, path);
    listFor(m_data.projectObjectsByPlan, path);
    listFor(m_data.roomsByPlan, path);
    if (!m_data.selectedScaleByPlan.contains(path))
        m_data.selectedScaleByPlan.insert(path, QStringLiteral("1:100"));
    if (!m_data.planRecords.contains(path))
        m_data.planRecords.insert(path, record);
}

std::optional<PlanRecord> PlanDocument::activePlanRecord() const
{
    const auto path = activePlanPath();
    const PlanRecord* record = path ? m_data.planRecords.find(*path) : nullptr;
    return record ? std::optional(*record) : std::nullopt;
}

std::vector<PlanProjectObject> PlanDocument::allProjectObjects() const
{
    std::vector<PlanProjectObject> all;
    // The result holds copies in the map's order, so changing them leaves the records as they
    // were.
    for (const auto& [path, list] : m_data.projectObjectsByPlan)
        if (list)
            all.insert(all.end(), list->begin(), list->end());
    return all;
}

std::vector<PlanMeasurementPtr> PlanDocument::allMeasurements() const
{
    return QuantityListLogic::allMeasurements(m_data);
}

QString PlanDocument::objectDisplayId(const PlanProjectObject& object) const
{
    return ProjectObjectService::displayId(object, allProjectObjects());
}

LvPosition* PlanDocument::lvById(const std::optional<QString>& id)
{
    if (!id || id->isEmpty())
        return nullptr;
    // The pointer leads into the document's own positions, so look it up again after positions
    // were added or removed.
    for (LvPosition& p : m_data.lvPositions)
        if (p.id == *id)
            return &p;
    return nullptr;
}

QString PlanDocument::lvLabel(const std::optional<QString>& lvPositionId) const
{
    if (!lvPositionId)
        return QStringLiteral("—");
    // Trimming removes the joining space when one part is empty: number "01" with an empty title
    // gives "01", not "01 ".
    for (const LvPosition& position : m_data.lvPositions)
        if (position.id == *lvPositionId)
            return (position.number + QLatin1Char(' ') + position.title).trimmed();
    return QStringLiteral("—");
}
