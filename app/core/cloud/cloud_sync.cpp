/*
 * Keeps local SQLite tables and a server's row store in step. Triggers record changed rows in an
 * outbox. A push reads each recorded row back as it is now, sends it in chunks and then clears the
 * outbox. A pull fetches rows above a stored version cursor and applies them page by page, with
 * the triggers muted so that they are not queued again. Pulled workspace parts go back to the
 * caller, and the cursor past them is stored only on confirmation. Rows that existed before
 * recording began are queued in bulk.
 */
#include "core/cloud/cloud_sync.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_files.h"
#include "core/cloud/sync_tables.h"
#include "core/cloud/workspace_entries.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QElapsedTimer>
#include <sqlite3.h>

namespace {

// These two words are the scope_type of the server rows: push writes them, and applyPage compares
// them with what arrives, so both sides must keep the same spelling.
QString scopeName(SyncScope scope)
{
    return scope == SyncScope::project ? QStringLiteral("project") : QStringLiteral("company");
}

// The key column array may hold null slots, which are left out. The order of the rest matters: it
// is the order of the parts in a row key and of the placeholders in keyCondition.
QStringList keyColumnsOf(const SyncTable& syncTable)
{
    QStringList columns;
    for (const char* column : syncTable.keyColumns)
        if (column)
            columns.append(QString::fromLatin1(column));
    return columns;
}

// Two key columns a and b give "a = ? AND b = ?". The arguments must come from keyArgs with the
// same column list, so that each part meets its own column.
QString keyCondition(const QStringList& keyColumns)
{
    QStringList parts;
    for (const QString& column : keyColumns)
        parts.append(column + QStringLiteral(" = ?"));
    return parts.join(QStringLiteral(" AND "));
}

// Splits a row key back into its column values: with two key columns "A|7" becomes "A" and "7".
// The values are bound as texts.
QVariantList keyArgs(const QStringList& keyColumns, const QString& keyText)
{
    QVariantList args;
    // A single-column key is taken whole, so a "|" inside it is not mistaken for a separator.
    if (keyColumns.size() == 1) {
        args.append(keyText);
        return args;
    }
    for (const QString& part : keyText.split(QLatin1Char('|')))
        args.append(part);
    return args;
}

// A stored value as the change row carries it: texts, numbers and null.
ordered_json cellJson(const ZarnRowView& row, int column)
{
    switch (row.storageClass(column)) {
    case SQLITE_INTEGER:
        return row.int64(column);
    case SQLITE_FLOAT:
        return row.real(column);
    case SQLITE_NULL:
        return nullptr;
    // Texts and whatever else is not a number or null end here and are read as UTF-8.
    default:
        return row.utf8(column).toStdString();
    }
}

// A pulled value as SQLite stores it: flags as 0 and 1, objects and lists as their JSON text.
QVariant sqlValue(const ordered_json& value)
{
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return qint64(value.get<bool>() ? 1 : 0);
    // Must come before the is_number test, which is true for integers as well: as a double, an
    // integer beyond 2^53 would lose digits.
    if (value.is_number_integer())
        return qint64(value.get<std::int64_t>());
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return ZarnJson::writeString(value);
}

// "select=…&table_name=eq.<table>&row_key=in.(…)" for up to a slice of keys, quotes removed.
QString rowsOfKeys(const QString& select, const QString& table, const QStringList& keys)
{
    QStringList quoted;
    // The loop copies each key because remove() changes it in place. The quotes keep a key with a
    // comma as one value of the list instead of two.
    for (QString key : keys)
        quoted.append(QLatin1Char('"') + key.remove(QLatin1Char('"')) + QLatin1Char('"'));
    return QStringLiteral("select=") + select + QStringLiteral("&table_name=eq.") + CloudClient::queryValue(table) +
           QStringLiteral("&row_key=in.(") + CloudClient::queryValue(quoted.join(QLatin1Char(','))) + QLatin1Char(')');
}

// Appends the answer's "denied_keys" to `into`; the number of refused changes.
int deniedOf(const std::optional<ordered_json>& answer, QList<SyncDenied>& into)
{
    // An answer without a "denied_keys" list counts as no refusal, so the caller takes the whole
    // chunk as accepted.
    if (!answer || !answer->is_object() || !answer->contains("denied_keys") || !answer->at("denied_keys").is_array())
        return 0;
    int refused = 0;
    for (const ordered_json& item : answer->at("denied_keys")) {
        // Counted before the shape is checked: a refusal that is not an object gives no entry in
        // the list but still lowers the number of accepted changes.
        ++refused;
        if (!item.is_object())
            continue;
        SyncDenied denied;
        const auto area = item.find("area");
        if (area != item.end() && !area->is_null())
            denied.area = ZarnJson::textForm(*area);
        denied.key = ZarnJson::readText(item, "key");
        denied.scopeId = ZarnJson::readText(item, "scope_id");
        denied.table = ZarnJson::readText(item, "table");
        into.append(denied);
    }
    return refused;
}

// The names found here decide which tables of the fixed list get triggers or are queued, since SQL
// over a table this database lacks would fail.
QSet<QString> existingTables(ZarnExecutor& db)
{
    QSet<QString> tables;
    for (const ZarnRow& row : db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables.insert(row.value(QStringLiteral("name")).toString());
    return tables;
}

// The table list writes its project expression over the placeholder alias "X.". With alias NEW,
// "X.project_id" becomes "NEW.project_id". The triggers use it with NEW or OLD, the queueing
// statements with T.
QString projectIdOver(const SyncTable& syncTable, const QString& alias)
{
    return QString::fromLatin1(syncTable.projectIdExpr).replace(QStringLiteral("X."), alias + QLatin1Char('.'));
}

// The queueing statements over the table under the alias "T". The names come from the fixed
// table list, never from outside.
QString enqueueOfProject(const SyncTable& syncTable, bool scopeAsParameter)
{
    const QString table = QString::fromLatin1(syncTable.table);
    const QString scope = QStringLiteral("COALESCE(%1, '')").arg(projectIdOver(syncTable, QStringLiteral("T")));
    // The placeholders are bound in text order. With the scope taken from the row they are time
    // and project; with scopeAsParameter they are project, time and project. All four texts go
    // into one arg() call, so a "%" inside an inserted expression is not replaced again.
    return QStringLiteral("INSERT INTO sync_outbox (table_name, row_key, scope_id, created_at) "
                          "SELECT '%1', %2, %3, ? FROM %1 T WHERE %4 = ?")
        .arg(table, syncTable.keyExpr(QStringLiteral("T")), scopeAsParameter ? QStringLiteral("?") : scope, scope);
}

// The scope stays empty in the outbox because push fills in the company id itself when it sends
// company rows.
QString enqueueOfCompany(const SyncTable& syncTable)
{
    const QString table = QString::fromLatin1(syncTable.table);
    return QStringLiteral("INSERT INTO sync_outbox (table_name, row_key, scope_id, created_at) SELECT '%1', %2, '', ? "
                          "FROM %1 T")
        .arg(table, syncTable.keyExpr(QStringLiteral("T")));
}

// Every column that applyPage and the cursor of pull read must be named here; one left out would
// arrive as missing.
const QString serverRowColumns = QStringLiteral("scope_type,scope_id,table_name,row_key,data,deleted,version");

// Joins table and key into one lookup text. The zero character keeps the border between them
// visible, which plain joining would lose.
QString pendingKey(const QString& table, const QString& key)
{
    return table + QChar(0) + key;
}

} // namespace

// One row to send, merged from all its outbox records on a page. The table description stays null
// until push looks it up, and the data stays an empty object when the row no longer exists
// locally.
struct CloudSync::Entry {
    QString table;
    QString key;
    QString scopeId;
    const SyncTable* syncTable = nullptr;
    ordered_json data = ordered_json::object();
    bool deleted = false;
};

CloudSync::CloudSync(CloudClient& client) : m_client(client) {}

ZarnConnection& CloudSync::db()
{
    return ZarnDatabase::instance().database();
}

// Lets a test act at named points between sending, deleting and committing. Without a hook it does
// nothing.
void CloudSync::reach(const QString& point) const
{
    if (_testHook)
        _testHook(point);
}

// Can run on every start: each statement leaves what already exists alone. AUTOINCREMENT makes the
// outbox ids only grow, which push relies on when it deletes up to the last id it read.
void CloudSync::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS sync_outbox (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        table_name TEXT NOT NULL,
        row_key TEXT NOT NULL,
        scope_id TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sync_outbox_row ON sync_outbox(table_name, row_key)"));
    tx.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    // The CHECK allows a single row, so the triggers and the code here look at the same switch. A
    // new database starts muted and records nothing until setEnabled(true).
    tx.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_control "
                              "(id INTEGER PRIMARY KEY CHECK (id = 1), muted INTEGER NOT NULL DEFAULT 1)"));
    // IGNORE keeps the present switch when the row is already there, so a later run does not turn
    // recording off.
    tx.execute(QStringLiteral("INSERT OR IGNORE INTO sync_control (id, muted) VALUES (1, 1)"));
    installTriggers(tx);
}

// Gives each synced table that exists three triggers. Tables that are absent now get theirs on a
// later call. An existing trigger keeps its body, so a changed statement here has no effect on it
// until it is dropped.
void CloudSync::installTriggers(ZarnExecutor& tx)
{
    const QSet<QString> tables = existingTables(tx);

    struct Event {
        const char* suffix;
        const char* event;
        const char* image;
    };
    // Insert and update take key and project from the new row image; a delete has only the old
    // one.
    static const Event events[] = {{"ai", "INSERT", "NEW"}, {"au", "UPDATE", "NEW"}, {"ad", "DELETE", "OLD"}};

    for (const SyncTable& entry : syncTables()) {
        const QString table = QString::fromLatin1(entry.table);
        if (!tables.contains(table))
            continue;
        for (const Event& e : events) {
            const QString image = QString::fromLatin1(e.image);
            const QString scope =
                entry.scope == SyncScope::project ? projectIdOver(entry, image) : QStringLiteral("''");
            // The WHEN clause makes a muted change leave no trace. COALESCE is needed because
            // scope_id is NOT NULL: a project that cannot be found would otherwise make the user's
            // own statement fail. The "%Y" and "%m" of the time format survive arg(), which
            // replaces only "%" followed by digits.
            tx.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS sync_%1_%2 AFTER %3 ON %1 "
                                      "WHEN (SELECT muted FROM sync_control WHERE id = 1) = 0 "
                                      "BEGIN "
                                      "INSERT INTO sync_outbox (table_name, row_key, scope_id, created_at) "
                                      "VALUES ('%1', %4, COALESCE(%5, ''), strftime('%Y-%m-%dT%H:%M:%fZ', 'now')); "
                                      "END")
                           .arg(table, QString::fromLatin1(e.suffix), QString::fromLatin1(e.event),
                                entry.keyExpr(image), scope));
        }
    }
}

// The column holds the opposite of the argument: enabled is muted = 0. Changes made while muted
// are not recorded, so rows from that time reach the cloud only through the enqueue methods or a
// later change.
void CloudSync::setEnabled(bool enabled)
{
    db().execute(QStringLiteral("UPDATE sync_control SET muted = ? WHERE id = 1"), {enabled ? 0 : 1});
}

// A missing switch row counts as muted, which agrees with the triggers: their comparison with 0 is
// then null and they do not fire.
bool CloudSync::enabled()
{
    return _firstInt(db().rawQuery(QStringLiteral("SELECT muted FROM sync_control WHERE id = 1"))).value_or(1) == 0;
}

std::optional<QString> CloudSync::meta(const QString& key)
{
    const ZarnRows rows = db().rawQuery(QStringLiteral("SELECT value FROM sync_meta WHERE key = ? LIMIT 1"), {key});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("value")).toString();
}

void CloudSync::setMeta(const QString& key, const QString& value)
{
    db().execute(QStringLiteral("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, ?)"), {key, value});
}

int CloudSync::pendingCount()
{
    // Pairs, not joined texts: ("ab", "c") and ("a", "bc") are two rows; the index serves it.
    return int(_firstInt(db().rawQuery(QStringLiteral(
                             "SELECT COUNT(*) FROM (SELECT DISTINCT table_name, row_key FROM sync_outbox)")))
                   .value_or(0));
}

std::optional<qint64> CloudSync::_firstInt(const ZarnRows& rows)
{
    if (rows.isEmpty() || rows.first().isEmpty())
        return std::nullopt;
    const QVariant value = rows.first().cbegin().value();
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        return number;
    // A text such as "3.7" fails as an integer but still parses as a real number, giving 3.
    const double real = value.toDouble(&ok);
    return ok ? std::optional<qint64>(qint64(real)) : std::nullopt;
}

// Deletes recorded after their parent was gone carry no project: the server's row of the key
// names it, so a removed issue's comments go at every peer too.
void CloudSync::resolveOrphanScopes(QList<Entry>& entries, const QSet<QString>& writableProjects)
{
    // Keys are grouped by table because one query can name only one table. The separate list keeps
    // the tables in the order they first appear, which a hash would not.
    QHash<QString, QStringList> keysByTable;
    QStringList tableOrder;
    for (const Entry& entry : entries) {
        if (!entry.deleted || !entry.scopeId.isEmpty() || entry.syncTable->scope != SyncScope::project)
            continue;
        if (!keysByTable.contains(entry.table))
            tableOrder.append(entry.table);
        keysByTable[entry.table].append(entry.key);
    }
    if (tableOrder.isEmpty())
        return;
    QHash<QString, QString> scopeOf; // pending key -> writable project of the server's row
    for (const QString& table : tableOrder) {
        const QStringList& keys = keysByTable[table];
        for (qsizetype from = 0; from < keys.size(); from += keySlice) {
            const QString query =
                rowsOfKeys(QStringLiteral("scope_type,scope_id,table_name,row_key"), table, keys.mid(from, keySlice)) +
                QStringLiteral("&scope_type=eq.project");
            for (const ordered_json& row : m_client.select(QStringLiteral("sync_rows"), query)) {
                const QString scope = ZarnJson::readText(row, "scope_id");
                // A project the user may not write is not taken over. The delete then keeps its
                // empty scope and push leaves it out.
                if (writableProjects.contains(scope))
                    scopeOf.insert(pendingKey(table, ZarnJson::readText(row, "row_key")), scope);
            }
        }
    }
    // The same condition as in the first loop. A key the server does not know gets an empty text,
    // so its scope stays empty.
    for (Entry& entry : entries)
        if (entry.deleted && entry.scopeId.isEmpty() && entry.syncTable->scope == SyncScope::project)
            entry.scopeId = scopeOf.value(pendingKey(entry.table, entry.key));
}

// Works through the outbox in pages of outboxPage records and returns the number of changes the
// server did not refuse. The records say only which rows changed; the content is read at send
// time. If a call throws, the page's records are still there, and the next push sends them again,
// including chunks that had already gone through.
int CloudSync::push(const std::optional<QString>& companyId, const QSet<QString>& writableProjects)
{
    // Takes over the refusals pushWorkspace gathered since the last push and empties that list.
    // For its refusals to be reported with this push, pushWorkspace has to run first.
    m_denied = std::exchange(m_workspaceDenied, {});
    m_pushCalls = 0;
    m_readBackMs = 0;
    qint64 readBackNs = 0;
    int accepted = 0;
    ZarnConnection& conn = db();
    for (;;) {
        QList<Entry> entries;
        QHash<QString, qsizetype> indexOf;
        qint64 lastId = 0;
        int pageRows = 0;
        conn.forEach(QStringLiteral("SELECT id, table_name, row_key, scope_id FROM sync_outbox ORDER BY id LIMIT ?"),
                     {outboxPage}, [&](const ZarnRowView& row) {
                         ++pageRows;
                         lastId = row.int64(0);
                         const QString table = row.text(1);
                         const QString key = row.text(2);
                         const QString pair = pendingKey(table, key);
                         const auto found = indexOf.constFind(pair);
                         // Several records of one row become one entry at the place of the first,
                         // with the scope of the latest. A row recorded under project A and then
                         // under B is sent once, under B.
                         if (found != indexOf.constEnd()) {
                             entries[*found].scopeId = row.optText(3).value_or(QString());
                             return;
                         }
                         indexOf.insert(pair, entries.size());
                         entries.append(Entry{table, key, row.optText(3).value_or(QString())});
                     });
        if (pageRows == 0)
            break;

        QElapsedTimer readBack;
        readBack.start();
        QList<Entry> kept;
        kept.reserve(entries.size());
        for (Entry& entry : entries) {
            entry.syncTable = syncTableOf(entry.table);
            if (!entry.syncTable)
                continue;
            // The outbox holds no scope for company rows; they take the company of this call and
            // are left out when there is none.
            if (entry.syncTable->scope == SyncScope::company)
                entry.scopeId = companyId.value_or(QString());
            if (entry.syncTable->scope == SyncScope::company && entry.scopeId.isEmpty())
                continue;
            // A known project outside the writable set is dropped here. An empty scope passes for
            // now, because a delete may still find its project on the server.
            if (entry.syncTable->scope == SyncScope::project && !entry.scopeId.isEmpty() &&
                !writableProjects.contains(entry.scopeId))
                continue;
            const QStringList keyColumns = keyColumnsOf(*entry.syncTable);
            bool found = false;
            conn.forEach(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1").arg(entry.table, keyCondition(keyColumns)),
                         keyArgs(keyColumns, entry.key), [&](const ZarnRowView& row) {
                             found = true;
                             for (int c = 0; c < row.columnCount(); ++c)
                                 entry.data[row.name(c)] = cellJson(row, c);
                         });
            // The current state decides, not the recorded event: a row inserted and deleted before
            // the push goes out as a delete, and one deleted and created again goes out with its
            // new data.
            entry.deleted = !found;
            // Only deletes may go on without a scope, since resolveOrphanScopes looks up nothing
            // else.
            if (entry.scopeId.isEmpty() && !entry.deleted)
                continue;
            kept.append(std::move(entry));
        }
        readBackNs += readBack.nsecsElapsed();
        // Nanoseconds are summed over the pages and converted afterwards. Three pages of 0.6 ms
        // give 1 ms; converted one by one they would give 0.
        m_readBackMs = readBackNs / 1000000;
        resolveOrphanScopes(kept, writableProjects);

        ordered_json changes = ordered_json::array();
        // Sends the collected changes and empties the list for the next chunk. An empty list makes
        // no call, so the closing send after the loop does no harm when the last chunk was exactly
        // full.
        auto send = [&] {
            if (changes.empty())
                return;
            const std::optional<ordered_json> answer =
                m_client.rpc(QStringLiteral("zarn_push"), ordered_json{{"p_changes", changes}});
            ++m_pushCalls;
            const int refused = deniedOf(answer, m_denied);
            // Of 50 changes with 3 refusals, 47 count as accepted.
            accepted += int(changes.size()) - refused;
            changes = ordered_json::array();
        };
        for (const Entry& entry : kept) {
            // Still without a project after the lookup: the server has no row of it in a writable
            // project, so there is nothing to delete there.
            if (entry.scopeId.isEmpty())
                continue;
            ordered_json change = ordered_json::object();
            change["scope_type"] = scopeName(entry.syncTable->scope).toStdString();
            change["scope_id"] = entry.scopeId.toStdString();
            change["table"] = entry.table.toStdString();
            change["key"] = entry.key.toStdString();
            change["data"] = entry.data;
            change["deleted"] = entry.deleted;
            changes.push_back(std::move(change));
            if (int(changes.size()) == pushChunk)
                send();
        }
        send();
        // A stop between this point and the next leaves the sent records in the outbox, so they
        // are sent twice rather than lost.
        reach(QStringLiteral("push.sent"));
        // Rows recorded meanwhile have higher ids and stay for the next page.
        conn.execute(QStringLiteral("DELETE FROM sync_outbox WHERE id <= ?"), {lastId});
        reach(QStringLiteral("push.deleted"));
        // A page that is not full was the end of the outbox when it was read. Records added since
        // then wait for the next push.
        if (pageRows < outboxPage)
            break;
    }
    return accepted;
}

// Fetches the server's rows for the refused keys and applies them over the local state, which
// undoes the refused changes here. It has to run after push has cleared the outbox: applyPage
// skips a row that still has a record there.
int CloudSync::restoreDenied(const QList<SyncDenied>& denied)
{
    QHash<QString, QStringList> keysByTable;
    QStringList tableOrder;
    for (const SyncDenied& entry : denied) {
        if (!keysByTable.contains(entry.table))
            tableOrder.append(entry.table);
        keysByTable[entry.table].append(entry.key);
    }
    int applied = 0;
    for (const QString& table : tableOrder) {
        const QStringList& keys = keysByTable[table];
        for (qsizetype from = 0; from < keys.size(); from += keySlice) {
            const QList<ordered_json> rows = m_client.select(
                QStringLiteral("sync_rows"), rowsOfKeys(serverRowColumns, table, keys.mid(from, keySlice)));
            applied += applyRows(rows).applied;
        }
    }
    return applied;
}

SyncPullResult CloudSync::pull()
{
    const std::optional<CloudSession> session = m_client.session();
    // The cursor belongs to a user. Someone else signing in on this computer starts at their own
    // position, or at 0 with a full pull.
    const QString cursorKey = QStringLiteral("cursor:") + (session ? session->userId : QString());
    qint64 cursor = 0;
    if (const std::optional<QString> stored = meta(cursorKey)) {
        bool ok = false;
        const qint64 parsed = stored->trimmed().toLongLong(&ok);
        // An unreadable cursor also means 0. That costs a full pull but misses no row.
        cursor = ok ? parsed : 0;
    }
    SyncPullResult result;
    result.cursorKey = cursorKey;
    for (;;) {
        const QList<ordered_json> rows =
            m_client.select(QStringLiteral("sync_rows"),
                            QStringLiteral("select=") + serverRowColumns +
                                QStringLiteral("&version=gt.%1&order=version.asc&limit=%2").arg(cursor).arg(pullPage));
        if (rows.isEmpty())
            break;
        // The rows come in ascending version order, so the last one carries the highest version of
        // the page.
        const qint64 last = ZarnJson::readInt(rows.last(), "version", cursor);
        bool pageHasWorkspace = false;
        for (const ordered_json& row : rows)
            pageHasWorkspace =
                pageHasWorkspace || ZarnJson::readText(row, "table_name").startsWith(QStringLiteral("ws."));
        // The cursor goes in with the page's rows: a crash can neither apply a page twice nor lose it.
        std::optional<std::pair<QString, qint64>> store;
        // Once a workspace row has been seen, the stored cursor stops moving, for this page and
        // all later ones. With such a row on page 2 of 3, the cursor of page 1 is stored and that
        // of page 3 goes into pendingCursor. If the caller never confirms, the next pull starts
        // again at page 2.
        if (result.workspaceRows.isEmpty() && !pageHasWorkspace)
            store = std::make_pair(cursorKey, last);
        const SyncPullResult page = applyPage(rows, store);
        reach(QStringLiteral("pull.committed"));
        result.applied += page.applied;
        result.skipped += page.skipped;
        result.conflicts += page.conflicts;
        result.workspaceRows += page.workspaceRows;
        cursor = last;
        // A short page is the last one. When the last page is exactly full, one more request
        // follows and comes back empty.
        if (rows.size() < pullPage)
            break;
    }
    if (!result.workspaceRows.isEmpty())
        result.pendingCursor = cursor;
    return result;
}

// Applies rows fetched by key. They say nothing about how far the pull has come, so no cursor is
// stored.
SyncPullResult CloudSync::applyRows(const QList<ordered_json>& rows)
{
    return applyPage(rows, std::nullopt);
}

// The column list is read once per table and kept as long as this object lives. A column added to
// the table afterwards is not seen by the same object.
QStringList CloudSync::_columnsOf(ZarnExecutor& tx, const QString& table)
{
    const auto cached = m_columns.constFind(table);
    if (cached != m_columns.constEnd())
        return *cached;
    QStringList columns;
    for (const ZarnRow& row : tx.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        columns.append(row.value(QStringLiteral("name")).toString());
    m_columns.insert(table, columns);
    return columns;
}

// Applies one page in a single transaction, together with the cursor if one is given. A row that
// does not fit is skipped and counted while the page goes on; an unexpected error ends the whole
// page and is thrown on. Table and key of the row in progress are kept outside the transaction so
// that the log can name it.
SyncPullResult CloudSync::applyPage(const QList<ordered_json>& rows,
                                    const std::optional<std::pair<QString, qint64>>& cursor)
{
    SyncPullResult result;
    ZarnConnection& conn = db();
    QString currentTable;
    QString currentKey;
    auto skipLogged = [&](const QString& why) {
        ++result.skipped;
        ErrorLog::info(
            QStringLiteral("Cloud: Zeile nicht übernommen (%1, Schlüssel %2): %3").arg(currentTable, currentKey, why));
    };
    auto applyOne = [&](ZarnExecutor& tx, const ordered_json& row, const QSet<QString>& pending) {
        const QString table = ZarnJson::readText(row, "table_name");
        const QString key = ZarnJson::readText(row, "row_key");
        currentTable = table;
        currentKey = key;
        // Workspace parts are not stored in a table here. They are handed to the caller with the
        // prefix cut off: "ws.abc" becomes kind "abc". They count neither as applied nor as
        // skipped.
        if (table.startsWith(QStringLiteral("ws."))) {
            WorkspaceRow ws;
            ws.deleted = ZarnJson::readBool(row, "deleted");
            const auto data = row.find("data");
            if (!ws.deleted && data != row.end() && data->is_object())
                ws.data = *data;
            ws.kind = table.mid(3);
            ws.projectId = ZarnJson::readText(row, "scope_id");
            result.workspaceRows.append(ws);
            return;
        }
        const SyncTable* syncTable = syncTableOf(table);
        // A row with an unsent local change keeps its local state; that change goes to the server
        // with the next push.
        if (!syncTable || pending.contains(pendingKey(table, key))) {
            ++result.skipped;
            return;
        }
        const QString scopeType = ZarnJson::readText(row, "scope_type");
        const QString scopeId = ZarnJson::readText(row, "scope_id");
        if (scopeType != scopeName(syncTable->scope)) {
            skipLogged(QStringLiteral("Bereich %1 passt nicht zur Tabelle").arg(scopeType));
            return;
        }
        const QStringList keyColumns = keyColumnsOf(*syncTable);
        try {
            const CloudFileSpec* fileSpec = CloudFiles::fileSpecOf(table);
            // A delete needs no data, and one for a row that is not here counts as applied too.
            if (ZarnJson::readBool(row, "deleted")) {
                tx.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyCondition(keyColumns)),
                           keyArgs(keyColumns, key));
                if (fileSpec)
                    CloudFiles::recordPulled(tx, *fileSpec, key, {}, std::nullopt);
                ++result.applied;
                return;
            }
            const auto dataIt = row.find("data");
            if (dataIt == row.end() || !dataIt->is_object()) {
                ++result.skipped;
                return;
            }
            const ordered_json& data = *dataIt;
            QStringList columns;
            QVariantList values;
            // Goes through the columns of the local table, not those of the data. Column names
            // from the server thus never get into the SQL, and a column this database does not
            // have is ignored. A local column missing from the data keeps its value on an update
            // and gets its default on an insert.
            for (const QString& column : _columnsOf(tx, table)) {
                const auto value = data.find(column.toStdString());
                if (value == data.end())
                    continue;
                columns.append(column);
                values.append(sqlValue(*value));
            }
            QStringList keyTexts;
            for (const QString& column : keyColumns) {
                // Without all key columns the row could neither be compared with its key nor
                // matched by ON CONFLICT.
                if (!columns.contains(column)) {
                    ++result.skipped;
                    return;
                }
                keyTexts.append(ZarnJson::textForm(data.at(column.toStdString())));
            }
            // A row whose data names another row, or another project, would overwrite that one.
            if (keyTexts.join(QLatin1Char('|')) != key) {
                skipLogged(QStringLiteral("Schlüssel der Daten weicht ab"));
                return;
            }
            if (syncTable->scope == SyncScope::project && data.contains("project_id") &&
                ZarnJson::textForm(data.at("project_id")) != scopeId) {
                skipLogged(QStringLiteral("Projekt der Daten weicht ab"));
                return;
            }
            // Key columns are left out of the update because they are equal already. Key id with
            // columns id and title gives "ON CONFLICT(id) DO UPDATE SET title = excluded.title"; a
            // row of key columns alone gives DO NOTHING. An INSERT OR REPLACE would instead delete
            // the old row and lose the columns the data does not name.
            QStringList updates;
            for (const QString& column : columns)
                if (!keyColumns.contains(column))
                    updates.append(column + QStringLiteral(" = excluded.") + column);
            const QString tail = updates.isEmpty() ? QStringLiteral("NOTHING")
                                                   : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
            // The files such a row names are a colleague's: kept apart from this computer's own.
            const QSet<QString> pathsBefore = fileSpec ? CloudFiles::namedPaths(tx, *fileSpec, key) : QSet<QString>();
            tx.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(%4) DO %5")
                           .arg(table, columns.join(QStringLiteral(", ")),
                                QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                                keyColumns.join(QStringLiteral(", ")), tail),
                       values);
            if (fileSpec)
                CloudFiles::recordPulled(tx, *fileSpec, key, pathsBefore, data);
            ++result.applied;
        } catch (const ZarnSqlError& error) {
            const QString message = error.sqliteMessage();
            // Matched by the message text, so the word must stay the same where the error is
            // raised. Such a row is skipped without being listed as a conflict.
            if (message.contains(QStringLiteral("unveränderbar"))) {
                ++result.skipped;
                return;
            }
            // ON CONFLICT covers only the key columns, so this is a clash in another unique column
            // with a different local row. SQLite undoes just the failed statement, and the
            // transaction can go on with the next row.
            if (message.toLower().contains(QStringLiteral("unique constraint failed: "))) {
                result.conflicts.append(SyncConflict{key, table});
                ++result.skipped;
                return;
            }
            throw;
        }
    };

    // One unit on the one connection: no statement of another thread runs while foreign keys are off.
    conn.exclusively([&] {
        conn.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        try {
            conn.transaction([&](ZarnExecutor& tx) {
                // Read inside the transaction: a change committed just before the apply still wins.
                QSet<QString> pending;
                tx.forEach(QStringLiteral("SELECT DISTINCT table_name, row_key FROM sync_outbox"), {},
                           [&](const ZarnRowView& row) { pending.insert(pendingKey(row.text(0), row.text(1))); });
                const std::optional<qint64> muted =
                    _firstInt(tx.rawQuery(QStringLiteral("SELECT muted FROM sync_control WHERE id = 1")));
                // A missing switch row counts as muted, and the flag is then not touched after the
                // rows.
                const bool wasMuted = muted.value_or(1) == 1;
                // Without this the triggers would queue every pulled row, and the next push would
                // send it back. As it happens inside the transaction, a rollback also restores the
                // switch.
                tx.execute(QStringLiteral("UPDATE sync_control SET muted = 1 WHERE id = 1"));
                for (const ordered_json& row : rows)
                    applyOne(tx, row, pending);
                if (!wasMuted)
                    tx.execute(QStringLiteral("UPDATE sync_control SET muted = 0 WHERE id = 1"));
                if (cursor)
                    tx.execute(QStringLiteral("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, ?)"),
                               {cursor->first, QString::number(cursor->second)});
            });
        } catch (...) {
            // The checks have to come back on when a page fails too, or the connection would go on
            // working without them.
            conn.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            ErrorLog::info(QStringLiteral("Cloud: Seite nicht übernommen bei %1, Schlüssel %2: %3")
                               .arg(currentTable, currentKey, ErrorLog::cause(std::current_exception())));
            throw;
        }
        conn.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    return result;
}

// To be called once the caller has dealt with the workspace rows of the pull. Without a pending
// cursor there is nothing to do, since pull stored the position with the pages.
void CloudSync::confirmPull(const SyncPullResult& result)
{
    if (result.pendingCursor && !result.cursorKey.isEmpty())
        setMeta(result.cursorKey, QString::number(*result.pendingCursor));
}

// The third input is the hash pushWorkspace stored for this part when the server last took it, or
// nothing if it never did.
bool CloudSync::shouldApplyWorkspace(const QString& projectId, const QString& part,
                                     const std::optional<ordered_json>& local, const ordered_json& remote)
{
    return WorkspaceEntries::shouldApply(local, remote, meta(WorkspaceEntries::metaKey(projectId, part)));
}

// Sends those parts of a project whose hash differs from the one stored at the last accepted push,
// all in one call, and returns how many were taken. If the call throws, no hash has been stored
// yet, so the same parts are sent next time.
int CloudSync::pushWorkspace(const QString& projectId, const ordered_json& parts)
{
    struct Sent {
        QString part;
        QString hash;
    };
    QList<Sent> sent;
    ordered_json changes = ordered_json::array();
    if (parts.is_object()) {
        for (auto it = parts.begin(); it != parts.end(); ++it) {
            const QString part = QString::fromStdString(it.key());
            const QString hash = WorkspaceEntries::entryHash(it.value());
            if (meta(WorkspaceEntries::metaKey(projectId, part)) == hash)
                continue;
            ordered_json change = ordered_json::object();
            change["scope_type"] = "project";
            change["scope_id"] = ZarnJson::toStd(projectId);
            change["table"] = ZarnJson::toStd(QStringLiteral("ws.") + part);
            change["key"] = ZarnJson::toStd(projectId);
            change["data"] = it.value();
            change["deleted"] = false;
            changes.push_back(std::move(change));
            sent.append(Sent{part, hash});
        }
    }
    if (sent.isEmpty())
        return 0;
    const std::optional<ordered_json> answer =
        m_client.rpc(QStringLiteral("zarn_push"), ordered_json{{"p_changes", std::move(changes)}});
    QList<SyncDenied> refused;
    deniedOf(answer, refused);
    QSet<QString> refusedTables;
    for (const SyncDenied& denied : refused)
        refusedTables.insert(denied.table);
    int taken = 0;
    for (const Sent& part : sent) {
        // A refused part keeps its old hash: it is not in the cloud in this state.
        if (refusedTables.contains(QStringLiteral("ws.") + part.part))
            continue;
        setMeta(WorkspaceEntries::metaKey(projectId, part.part), part.hash);
        ++taken;
    }
    // Kept for the next push, which reports them together with its own refusals.
    m_workspaceDenied += refused;
    return taken;
}

// Queues every existing row of the project, whether changed or not. The result counts all outbox
// records of the project, including older ones. A row recorded twice is merged by push when both
// records fall on the same page.
int CloudSync::enqueueProject(const QString& projectId)
{
    const QString now = ZarnClock::nowUtcIso();
    return db().transaction([&](ZarnExecutor& tx) {
        const QSet<QString> tables = existingTables(tx);
        for (const SyncTable& syncTable : syncTables()) {
            if (syncTable.scope != SyncScope::project || !tables.contains(QString::fromLatin1(syncTable.table)))
                continue;
            tx.execute(enqueueOfProject(syncTable, false), {now, projectId});
        }
        return int(
            _firstInt(tx.rawQuery(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id = ?"), {projectId}))
                .value_or(0));
    });
}

// The tables taken as already queued when no register is stored. A newly synced table must not be
// added here: without a register it would pass for known, and its existing rows would not be
// queued.
const QStringList& CloudSync::builtInSyncedTables()
{
    static const QStringList tables{
        QStringLiteral("project_issues"),
        QStringLiteral("project_issue_locations"),
        QStringLiteral("project_issue_comments"),
        QStringLiteral("project_issue_history"),
        QStringLiteral("project_issue_attachments"),
        QStringLiteral("project_issue_counters"),
        QStringLiteral("daily_reports"),
        QStringLiteral("project_protocols"),
        QStringLiteral("schedule_tasks"),
        QStringLiteral("schedule_dependencies"),
        QStringLiteral("schedule_baselines"),
        QStringLiteral("schedule_baseline_items"),
        QStringLiteral("project_companies"),
        QStringLiteral("zarn_entity_links"),
        QStringLiteral("cad_markups"),
        QStringLiteral("companies"),
        QStringLiteral("trades"),
    };
    return tables;
}

// Compares the synced tables with the stored register and queues the existing rows of those not
// yet in it. Returns 0 when there is none, otherwise the size of the whole outbox, not just what
// was added.
int CloudSync::enqueueNewTables(const QSet<QString>& writableProjects, bool hasCompany)
{
    const QString registerKey = QString::fromLatin1(syncedTablesKey);
    const std::optional<QString> stored = meta(registerKey);
    const QSet<QString> registered = [&] {
        const QStringList names = stored ? stored->split(QLatin1Char(','), Qt::SkipEmptyParts) : builtInSyncedTables();
        return QSet<QString>(names.begin(), names.end());
    }();
    QList<const SyncTable*> fresh;
    QStringList all;
    for (const SyncTable& syncTable : syncTables()) {
        all.append(QString::fromLatin1(syncTable.table));
        if (!registered.contains(all.last()))
            fresh.append(&syncTable);
    }
    if (fresh.isEmpty())
        return 0;
    QStringList projects = writableProjects.values();
    // The order of a QSet can differ from run to run; sorting keeps the order of the queued
    // records the same.
    projects.sort();
    const QString now = ZarnClock::nowUtcIso();
    const int count = db().transaction([&](ZarnExecutor& tx) {
        const QSet<QString> tables = existingTables(tx);
        for (const SyncTable* syncTable : fresh) {
            if (!tables.contains(QString::fromLatin1(syncTable->table)))
                continue;
            if (syncTable->scope == SyncScope::project) {
                // Here the project is bound as the scope, so the parameters are project, time and
                // project again for the WHERE clause.
                const QString sql = enqueueOfProject(*syncTable, true);
                for (const QString& project : projects)
                    tx.execute(sql, {project, now, project});
            } else if (hasCompany) {
                tx.execute(enqueueOfCompany(*syncTable), {now});
            }
        }
        return int(_firstInt(tx.rawQuery(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"))).value_or(0));
    });
    // Written only after the queueing has been committed. A crash in between queues the tables
    // once more instead of leaving their rows out for good.
    setMeta(registerKey, all.join(QLatin1Char(',')));
    return count;
}

// Queues all rows of the company tables, whatever their state. No company id is needed here, as
// push adds it when sending.
void CloudSync::enqueueCompanyTables()
{
    const QString now = ZarnClock::nowUtcIso();
    ZarnConnection& conn = db();
    const QSet<QString> tables = existingTables(conn);
    for (const SyncTable& syncTable : syncTables())
        if (syncTable.scope == SyncScope::company && tables.contains(QString::fromLatin1(syncTable.table)))
            conn.execute(enqueueOfCompany(syncTable), {now});
}
