#pragma once

#include "core/data/zarn_executor.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <optional>

// Links issues to the records of the project core (company, trade, LV node, plan room).
class IssueLinker {
public:
    // Adds the link columns of the issue table and their indexes; nothing happens while
    // the issue table is missing. Safe to run again.
    static void upgradeSchema(ZarnExecutor& tx);

    // Company, trade and LV node of the issue row, and the room of each plan location.
    static void link(ZarnExecutor& db, const QString& issueId);
    // Every issue of every project; one issue's failure does not stop the others.
    static void linkAll(ZarnExecutor& db);
    static std::optional<QString> planRoomAt(ZarnExecutor& db, const QString& projectId, const QString& planPath,
                                             double x, double y);
    static bool insidePolygon(const QList<QPointF>& points, double x, double y);
    // Returns the number of plan locations whose room changed.
    static int relinkPlanRooms(ZarnExecutor& db, const QString& projectId, const QSet<QString>& pathKeys);
    // Trimmed, backslashes as "/", lower case: the same plan under any spelling of its path.
    static QString pathKey(const QString& path);

private:
    static std::optional<QString> lvNodeFor(ZarnExecutor& db, const QString& projectId, const ordered_json& payload);
};
