/*
 * Writes a project's state row and derives its plan rooms from the same document. Both public
 * saves meet in the private overload, which takes the text for the row and the parsed document for
 * the derivation side by side. The row is written first and the derivation follows in a
 * transaction of its own, so the two can succeed or fail separately.
 */
#include "core/plan/planviewer_state_store.h"

#include "core/data/zarn_database.h"
#include "core/plan/plan_room_sync.h"
#include "core/util/zarn_clock.h"

void PlanviewerStateStore::save(const QString& projectId, const ordered_json& state)
{
    save(projectId, ZarnJson::writeString(state), state);
}

void PlanviewerStateStore::saveWritten(const QString& projectId, const PlanStateWrite& state)
{
    save(projectId, QString::fromUtf8(state.compact), state.document);
}

void PlanviewerStateStore::save(const QString& projectId, const QString& text, const ordered_json& state)
{
    ZarnConnection& db = m_database.database();
    // An error here leaves the method before the derivation starts, so no rooms are derived from a
    // state whose row was not written.
    db.insert(QStringLiteral("planviewer_states"),
              {{QStringLiteral("project_id"), projectId},
               {QStringLiteral("state_json"), text},
               {QStringLiteral("updated_at"), ZarnClock::nowUtc().toIso8601()}},
              ZarnConflict::replace);
    // The state is kept even when the derived rows cannot be written; the next save retries them.
    try {
        db.transaction([&](ZarnExecutor& tx) { PlanRoomSync::syncPlanRooms(tx, projectId, state); });
    } catch (const std::exception& error) {
        PlanRoomSync::reportFailure("ZARNOVA plan room sync failed for ", projectId, error);
    }
}

ordered_json PlanviewerStateStore::load(const QString& projectId)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"), {projectId});
    if (rows.isEmpty())
        return nullptr;
    ordered_json decoded = ZarnJson::parse(rows.first().value(QStringLiteral("state_json")).toString());
    // A row holding [] or 5 comes back as null just like a missing row, so one is_object() test is
    // enough for the caller.
    return decoded.is_object() ? decoded : ordered_json(nullptr);
}
