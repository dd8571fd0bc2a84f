#pragma once

#include "core/data/zarn_executor.h"
#include "core/format/zarn_json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class CloudClient;
class ZarnConnection;

// A workspace entry that others changed: `kind` is the entry key ("project", "plan.<id>", …).
struct WorkspaceRow {
    std::optional<ordered_json> data; // none for a deleted entry
    bool deleted = false;
    QString kind;
    QString projectId;
};

// A pulled row refused locally by a uniqueness rule (a duplicate number or tag).
struct SyncConflict {
    QString key;
    QString table;
};

// A change the server refused in the last push; `area` names the project function in charge,
// none when the user may not write in that scope at all.
struct SyncDenied {
    std::optional<QString> area;
    QString key;
    QString scopeId;
    QString table;
};

struct SyncPullResult {
    int applied = 0; // table rows written or deleted locally
    int skipped = 0; // table rows not written
    // The version read up to, while workspace rows still await the shell; confirmPull() stores it.
    std::optional<qint64> pendingCursor;
    QString cursorKey; // "cursor:" + user id; empty for a plain applyRows()
    QList<SyncConflict> conflicts;
    QList<WorkspaceRow> workspaceRows;
};

// The row-level sync engine: the outbox of local changes, its bookkeeping tables, the push of
// changes and the pull of what others changed. Synchronous: it runs on the sync job's worker and
// reaches the database straight through the database service and the cloud through the client.
class CloudSync {
public:
    static constexpr int outboxPage = 900;
    static constexpr int pushChunk = 300;
    static constexpr int pullPage = 500;
    static constexpr int keySlice = 100;

    explicit CloudSync(CloudClient& client);

    // Creates the outbox, sync state and sync switch (recording off in a new file), then
    // installs the change triggers. Safe to run again.
    static void upgradeSchema(ZarnExecutor& tx);
    // Gives every synchronised table that exists three change triggers; existing triggers stay.
    static void installTriggers(ZarnExecutor& tx);

    // Switches the recording of local changes on or off.
    void setEnabled(bool enabled);
    bool enabled();
    std::optional<QString> meta(const QString& key);
    void setMeta(const QString& key, const QString& value);
    // Changed rows waiting in the outbox, each counted once.
    int pendingCount();
    // The first value of the first row as an integer (truncated); none without one.
    static std::optional<qint64> _firstInt(const ZarnRows& rows);

    // Sends every pending change of the company (none: the user has none) and the writable
    // projects; the number the server accepted. Afterwards denied() holds what it refused,
    // after the workspace parts refused since the push before.
    int push(const std::optional<QString>& companyId, const QSet<QString>& writableProjects);
    const QList<SyncDenied>& denied() const { return m_denied; }

    // Sends the project's workspace parts (part name -> JSON object, in order) whose content
    // changed since they were last sent or taken over, in one zarn_push call; the number of parts
    // the server took. A refused part keeps no hash, so it goes again next time, and joins the
    // denied list of the next push.
    int pushWorkspace(const QString& projectId, const ordered_json& parts);
    // The workspace parts refused since the last push.
    const QList<SyncDenied>& workspaceDenied() const { return m_workspaceDenied; }
    // Queues every existing row of the project in one transaction (a row whose parent is missing
    // stays out); the number of outbox rows of the project afterwards.
    int enqueueProject(const QString& projectId);
    // Queues the existing rows of the synchronised tables that the register does not list yet:
    // for each writable project, and the company-wide tables only with a company. Then every
    // synchronised table is registered. The number of outbox rows afterwards; 0 when no table
    // was new.
    int enqueueNewTables(const QSet<QString>& writableProjects, bool hasCompany);
    // Queues every row of the company-wide tables, table by table.
    void enqueueCompanyTables();
    // The tables counted as queued while the register is not written yet.
    static const QStringList& builtInSyncedTables();
    static constexpr const char* syncedTablesKey = "synced_tables";
    // The zarn_push calls of the last push.
    int pushCalls() const { return m_pushCalls; }
    // Milliseconds the last push spent reading the changed rows back from the database.
    qint64 pushReadBackMs() const { return m_readBackMs; }
    // Puts the server's state of the refused rows in place; the number of rows applied.
    int restoreDenied(const QList<SyncDenied>& denied);

    // Fetches and applies everything newer than the user's cursor.
    SyncPullResult pull();
    // Applies server rows in one transaction with recording muted and foreign keys off.
    SyncPullResult applyRows(const QList<ordered_json>& rows);
    // The table's columns in table order, read once per table.
    QStringList _columnsOf(ZarnExecutor& tx, const QString& table);
    // Stores the result's pending cursor, when it has one.
    void confirmPull(const SyncPullResult& result);
    // Whether a pulled workspace part replaces the local one (a locally changed part wins).
    bool shouldApplyWorkspace(const QString& projectId, const QString& part, const std::optional<ordered_json>& local,
                              const ordered_json& remote);

    // Tests and the probe only: called at "push.sent" (a page's calls answered, its outbox rows
    // still there), "push.deleted" and "pull.committed" (a page's transaction committed).
    std::function<void(const QString& point)> _testHook;

private:
    struct Entry;
    static ZarnConnection& db();
    SyncPullResult applyPage(const QList<ordered_json>& rows, const std::optional<std::pair<QString, qint64>>& cursor);
    void resolveOrphanScopes(QList<Entry>& entries, const QSet<QString>& writableProjects);
    void reach(const QString& point) const;

    CloudClient& m_client;
    QHash<QString, QStringList> m_columns;
    QList<SyncDenied> m_denied;
    QList<SyncDenied> m_workspaceDenied;
    int m_pushCalls = 0;
    qint64 m_readBackMs = 0;
};
