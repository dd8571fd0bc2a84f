#pragma once

#include "core/plan/plan_state_document.h"

#include <QString>
#include <optional>
#include <vector>

// The records of the open project as the state file keeps them (the open plans and their views,
// every plan's measurements, markups, rooms, openings and project objects, the LV, the links and
// the tool chest) and the questions the views ask of them. Everyone reads it; the session and its
// controllers change it: undoable edits as commands of the history (PlanCommand), which tell the
// views what changed (PlanChanges), the rest (loading, a plan's view, settings) through edit().
class PlanDocument {
public:
    const PlanStateDocument& data() const { return m_data; }
    // The records to change outside a command; the caller tells the views and schedules the save.
    PlanStateDocument& edit() { return m_data; }

    // ---- The active plan ----
    std::optional<QString> activePlanPath() const;
    // The active plan's lists, kept under its path from the first use; without an active plan an
    // empty list that belongs to no plan.
    MarkupList activeMarkups();
    MeasurementList activeMeasurements();
    RoomList activeRooms();
    ProjectObjectList activeProjectObjects();
    AdjustmentList activeAdjustments();
    std::optional<PlanCalibration> activeCalibration() const;
    std::optional<PlanRecord> activePlanRecord() const;
    // Appends a plan tab and makes it the active one: its empty lists, the scale "1:100" and the
    // record, unless the plan has them already.
    void addOpenPlan(const QString& path, const QString& name, const PlanRecord& record);

    // ---- Every plan ----
    std::vector<PlanProjectObject> allProjectObjects() const;
    // Quantities of all plans, for the LV side.
    std::vector<PlanMeasurementPtr> allMeasurements() const;
    // The object's number among the project objects of all plans.
    QString objectDisplayId(const PlanProjectObject& object) const;
    // The plan's LV position with the id; null for none or an empty id. Changes go to the record.
    LvPosition* lvById(const std::optional<QString>& id);
    // "<number> <title>" of the LV position, "—" for none or an unknown id.
    QString lvLabel(const std::optional<QString>& lvPositionId) const;

private:
    PlanStateDocument m_data;
};
