#pragma once

#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_project_object.h"
#include "core/plan/zarn_room.h"

#include <QString>
#include <memory>
#include <vector>

// The per-plan record lists. Undo entries, drags and dialogs keep the list and the record's
// id, never a pointer into the vector, and look the record up when they run.
template <class T> using PlanList = std::shared_ptr<std::vector<T>>;

using MarkupList = PlanList<PlanMarkup>;
using MeasurementList = PlanList<PlanMeasurementPtr>;
using RoomList = PlanList<ZarnRoom>;
using ProjectObjectList = PlanList<PlanProjectObject>;

template <class T> PlanList<T> makePlanList(std::vector<T> items = {})
{
    return std::make_shared<std::vector<T>>(std::move(items));
}

namespace PlanLists {

inline const QString& idOf(const PlanMeasurementPtr& m)
{
    static const QString none;
    return m ? m->id : none;
}

template <class T> const QString& idOf(const T& record)
{
    return record.id;
}

} // namespace PlanLists

// A holder's reference to one record: the list and the record's id.
template <class T> struct PlanRecordRef {
    PlanList<T> list;
    QString id;

    // The record, or nullptr when the list no longer holds it (then the holder changes nothing).
    T* get() const
    {
        if (!list)
            return nullptr;
        for (T& item : *list)
            if (PlanLists::idOf(item) == id)
                return &item;
        return nullptr;
    }
};
