#include "core/cloud/cloud_sync.h"

#include "core/cloud/sync_tables.h"

#include <QSet>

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
    tx.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_control "
                              "(id INTEGER PRIMARY KEY CHECK (id = 1), muted INTEGER NOT NULL DEFAULT 1)"));
    tx.execute(QStringLiteral("INSERT OR IGNORE INTO sync_control (id, muted) VALUES (1, 1)"));
    installTriggers(tx);
}

void CloudSync::installTriggers(ZarnExecutor& tx)
{
    QSet<QString> tables;
    for (const ZarnRow& row : tx.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables.insert(row.value(QStringLiteral("name")).toString());

    struct Event {
        const char* suffix;
        const char* event;
        const char* image;
    };
    static const Event events[] = {{"ai", "INSERT", "NEW"}, {"au", "UPDATE", "NEW"}, {"ad", "DELETE", "OLD"}};

    for (const SyncTable& entry : syncTables()) {
        const QString table = QString::fromLatin1(entry.table);
        if (!tables.contains(table))
            continue;
        for (const Event& e : events) {
            const QString image = QString::fromLatin1(e.image);
            const QString scope =
                entry.scope == SyncScope::project
                    ? QString::fromLatin1(entry.projectIdExpr).replace(QStringLiteral("X."), image + QLatin1Char('.'))
                    : QStringLiteral("''");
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
