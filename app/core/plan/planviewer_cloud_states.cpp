/*
 * Fills a PlanviewerStates with two lambdas that capture nothing: the project id arrives with each
 * call, and a PlanviewerStorage is built anew for it. Reading yields the state as UTF-8 JSON text
 * rather than a parsed document, and saving turns a returned failure message into an exception.
 */
#include "core/plan/planviewer_cloud_states.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_error.h"

namespace PlanviewerCloudStates {

PlanviewerStates standard()
{
    PlanviewerStates states;
    states.storedText = [](const QString& projectId) -> std::optional<QByteArray> {
        // After a failed database write the state file holds the newer state, and the viewer reads it.
        if (const std::optional<ordered_json> ahead = PlanviewerStorage(projectId).stateAheadOfDatabase())
            return ZarnJson::writeUtf8(*ahead);
        const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"), {projectId});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().value(QStringLiteral("state_json")).toString().toUtf8();
    };
    states.save = [](const QString& projectId, const ordered_json& state) {
        // A returned message means the file was written but the row was not; throwing makes the
        // caller treat that half success as a failed save.
        if (const std::optional<QString> failed = PlanviewerStorage(projectId).save(state))
            throw ZarnError(*failed);
    };
    return states;
}

} // namespace PlanviewerCloudStates
