#pragma once

#include "core/data/zarn_executor.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class ZarnDatabase;

struct ProjectPurgeResult {
    // Rows deleted or updated, including those removed by cascading foreign keys.
    qint64 rowsChanged = 0;
    // The backup made before the purge; nothing when there was no database file.
    std::optional<QString> backupPath;
};

// Removes whole projects: every row that reaches a purged project through `project_id` or a
// chain of foreign keys, found from the database's own catalogue. The price memory is kept
// and detached; the sync bookkeeping of the projects is cleared without queueing changes.
class ProjectPurge {
public:
    // Runs in the purge's transaction before any row goes: what must outlive the projects is
    // moved away from them there. Its changes count among the rows changed.
    using KeepStep = std::function<void(ZarnExecutor& tx)>;

    explicit ProjectPurge(ZarnDatabase& database) : m_database(database) {}

    // Backs up with `reason`, then deletes in one transaction.
    ProjectPurgeResult purge(const QSet<QString>& projectIds, const QString& reason, const KeepStep& keep = {});
    // Empties the project's rows of the named tables and every row that hangs on them, in one
    // transaction; the project and its other data stay. `after` runs in the same transaction.
    // No backup: the caller makes its own.
    void purgeData(const QString& projectId, const QStringList& tables, const KeepStep& after = {});

private:
    struct PurgeStep {
        QString table;
        bool detach = false; // keep the rows and empty their project_id
        QString where;       // with "#IDS#" where the project id list goes
    };

    // The statements in order, deepest dependants first.
    static std::vector<PurgeStep> plan(ZarnExecutor& tx);

    ZarnDatabase& m_database;
};
