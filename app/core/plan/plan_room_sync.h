#pragma once

#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_executor.h"
#include "core/data/zarn_insert_batch.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_spatial_grid.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <optional>

// Room outlines by plan key, for finding the room a point lies in: the first outline added
// on its plan that holds the point, found through a grid of the outlines' bounds per plan.
class PlanRoomOutlines {
public:
    // A stored contour (boundary JSON, null as an empty list); one of fewer than three usable
    // points is left out.
    void add(const QString& planKey, const QString& planRoomId, const std::optional<QString>& boundaryJson);
    void add(const QString& planKey, const QString& planRoomId, QList<QPointF> points);
    std::optional<QString> roomAt(const QString& planKey, const QPointF& point) const;

private:
    struct Outline {
        QString planRoomId;
        QList<QPointF> points;
        QRectF bounds;
    };
    struct Plan {
        QList<Outline> outlines;
        QRectF area;
        // Built on the first lookup, when all outlines of the plan are known.
        std::optional<PlanSpatialGrid> grid;
    };
    mutable QHash<QString, Plan> m_plans;
};

// The plan rooms derived from a saved plan viewer state: one row per room captured on a
// plan, resolved to its plan and revision, linked by number to a workspace room, soft-deleted
// when it has gone from a plan the state still mentions. Runs inside the caller's transaction.
class PlanRoomSync {
public:
    // The `plans` and `plan_revisions` rows a plan path stands for; each may be null.
    struct PlanResolution {
        std::optional<QString> planId;
        std::optional<QString> revisionId;
    };
    using PlanResolver = std::function<PlanResolution(const QString& planPath)>;

    // Derives `plan_rooms`, re-links the project's issue locations on plans whose room
    // outlines changed and derives the quantity items. Throws on any failure.
    static void syncPlanRooms(ZarnExecutor& tx, const QString& projectId, const ordered_json& state);
    // The derivation for every stored state; a failing state is reported on standard error
    // and skipped.
    static void backfillPlanRooms(ZarnExecutor& tx);

    // The plan keys of "planRecords" and of the keys of every object under a "…ByPlan" key.
    static QSet<QString> statePlanKeys(const ordered_json& state);
    // Trimmed, backslashes as "/", lower case: the same plan under any spelling of its path.
    static QString pathKey(const QString& path);
    static std::optional<double> toDouble(const ordered_json& value);
    static PlanResolver planResolver(ZarnExecutor& tx, const QString& projectId, const ordered_json& state);

    // Inserts the row or updates only the columns that differ (plus "updated_at"); the
    // ignored columns are written on insert only. Numbers compare by value, null only equals null.
    static void upsertIfChanged(ZarnExecutor& tx, const QString& table, const QVariantMap& row,
                                const QStringList& ignored);
    // The same write against a row the caller has already read (null: there is none).
    static void writeIfChanged(ZarnExecutor& tx, const QString& table, const QVariantMap& row,
                               const QStringList& ignored, const ZarnRow* stored);

    // A project's stored rows of one table, read once per sync, so that an unchanged row
    // costs no query of its own. Rows are handed in as values in the order of `columns`, which
    // holds "id": no map per new row.
    class StoredRows {
    public:
        StoredRows(ZarnExecutor& tx, const QString& table, const QString& projectId,
                   const WorkspaceTables::OwnerMap& owners, const QStringList& columns);
        // As upsertIfChanged; rows are looked up here first, then by a query only when
        // another project holds the id. A row of an id the table does not hold waits to be
        // inserted with the next ones (true); anything else writes the waiting rows first.
        bool upsertIfChanged(QVariantList values, const QStringList& ignored);
        // Inserts the waiting rows: before anything else reads or writes the table.
        void flush() { m_inserts.flush(); }

    private:
        ZarnExecutor& m_tx;
        QString m_table;
        const WorkspaceTables::OwnerMap& m_owners;
        QStringList m_order;                 // the columns of a row handed in
        qsizetype m_idAt = 0;                // the id's place in a row handed in
        QHash<QString, int> m_columns;       // name -> position in a stored row
        QHash<QString, QVariantList> m_rows; // by id
        ZarnInsertBatch m_inserts;
    };
    // Soft-deletes the project's rows not handed out in this sync whose plan is one of `planKeys`.
    static void markDeleted(ZarnExecutor& tx, const QString& table, const WorkspaceTables::OwnerMap& owners,
                            const WorkspaceTables::IdSet& used, const QString& projectId, const QString& timestamp,
                            const QSet<QString>& planKeys);

    // The contours of the project's live plan rooms on the plans of `pathKeys`, in the order the
    // database lists them: read once for any number of points.
    static PlanRoomOutlines planRoomOutlines(ZarnExecutor& db, const QString& projectId, const QSet<QString>& pathKeys);
    // The plan room whose contour holds the point on the plan, or none.
    static std::optional<QString> planRoomAt(ZarnExecutor& db, const QString& projectId, const QString& planPath,
                                             double x, double y);
    static bool insidePolygon(const QList<QPointF>& points, double x, double y);
    // Gives each issue location on the plans of `pathKeys` the plan room it now lies in; returns the
    // number of locations whose room changed.
    static int relinkPlanRooms(ZarnExecutor& db, const QString& projectId, const QSet<QString>& pathKeys);
    // The same for the plan locations of one issue, among the rooms of their own plans.
    static int relinkIssue(ZarnExecutor& db, const QString& projectId, const QString& issueId);

    // One line on standard error: the lead-in, the project id, ": " and the error's text.
    static void reportFailure(const char* lead, const QString& projectId, const std::exception& error);

    // The list under `key`: missing or null gives an empty list, any other non-list throws.
    static const ordered_json& listAt(const ordered_json& parent, const char* key);
};
