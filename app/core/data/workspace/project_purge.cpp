/*
 * Deletes whole projects, or a project's rows in chosen tables, with SQL generated from the
 * database's own catalogue of tables and foreign keys. Both ways give each table a depth, one more
 * than the tables it points to, and delete from the deepest up, because the conditions look up
 * parent rows that must still be there. `purge` makes a backup first, then plans, runs the
 * caller's keep step and executes one script inside a transaction. `purgeData` leaves the
 * `projects` row in place and makes no backup itself.
 */
#include "core/data/workspace/project_purge.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_error.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <new>
#include <sqlite3.h>

namespace {

const QString projectIdColumn = QStringLiteral("project_id");
const QString priceMemoryTable = QStringLiteral("historical_cost_prices");
// Stands in the planned conditions until `purge` puts the quoted id list in its place, so a plan
// does not depend on which projects go.
const QString idsPlaceholder = QStringLiteral("#IDS#");
// A foreign key cycle would raise depths without end; passing this limit is how it is noticed. It
// also caps real chains of tables.
constexpr int maxDepth = 50;

// SQLite's own quoting for the generated script: '…' with quotes doubled, or "…" for a name.
QString sqliteFormat(const char* format, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    char* text = sqlite3_mprintf(format, utf8.constData());
    // SQLite returns null here when memory runs out.
    if (!text)
        throw std::bad_alloc();
    const QString out = QString::fromUtf8(text);
    // The buffer belongs to SQLite's allocator and has to be released with its own function.
    sqlite3_free(text);
    return out;
}

QString literal(const QString& value)
{
    // `%Q` adds the outer quotes itself: `O'Neil` becomes `'O''Neil'`.
    return sqliteFormat("%Q", value);
}
QString name(const QString& identifier)
{
    // `%w` only doubles inner double quotes, so the outer ones are in the format string.
    return sqliteFormat("\"%w\"", identifier);
}

struct ForeignKey {
    QString column;
    QString parent;
    QString target;
    bool operator==(const ForeignKey&) const = default;
};

// `readCatalogue` fills the tables, columns and foreign keys. `depth` and `followed` stay empty
// until `plan` works them out, and `rowCondition` needs `followed` to be complete.
struct Catalogue {
    QStringList tables; // without `projects`
    QHash<QString, QSet<QString>> columns;
    QHash<QString, QList<ForeignKey>> foreignKeys;
    QHash<QString, int> depth;
    QHash<QString, QList<ForeignKey>> followed;
};

// Alternatives by which a row of `table` belongs to a purged project; `path` holds the tables
// already on the way down, so no key leads back into them.
QString rowCondition(const Catalogue& c, const QString& table, QSet<QString> path)
{
    QStringList alternatives;
    if (c.columns.value(table).contains(projectIdColumn))
        alternatives.append(QStringLiteral("project_id IN (%1)").arg(idsPlaceholder));
    // The price memory is matched by its own `project_id` alone, not through its keys, because its
    // rows are kept and only detached.
    if (table != priceMemoryTable) {
        path.insert(table);
        for (const ForeignKey& key : c.followed.value(table)) {
            if (path.contains(key.parent))
                continue;
            // For a table `lines` whose `order_id` points to `orders`, this gives `"order_id" IN
            // (SELECT "id" FROM "orders" WHERE (project_id IN (#IDS#)))`. `path` is passed by
            // value, so branches do not block one another.
            alternatives.append(
                QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE %4)")
                    .arg(name(key.column), name(key.target), name(key.parent), rowCondition(c, key.parent, path)));
        }
    }
    // `0` is false in SQLite, so a table without any link matches no row instead of all of them.
    if (alternatives.isEmpty())
        return QStringLiteral("0");
    return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The tables (without `projects`), their columns and their foreign keys (without those to
// `projects` and to the table itself) from the database's own catalogue.
Catalogue readCatalogue(ZarnExecutor& tx)
{
    Catalogue c;
    const QString projects = QStringLiteral("projects");
    for (const ZarnRow& row : tx.rawQuery(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
        const QString table = row.value(QStringLiteral("name")).toString();
        if (table != projects)
            c.tables.append(table);
    }
    for (const ZarnRow& row : tx.rawQuery(
             QStringLiteral("SELECT m.name AS t, p.name AS c FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                            "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'")))
        c.columns[row.value(QStringLiteral("t")).toString()].insert(row.value(QStringLiteral("c")).toString());
    for (const ZarnRow& row :
         tx.rawQuery(QStringLiteral("SELECT m.name AS t, f.\"from\" AS c, f.\"table\" AS parent, f.\"to\" AS target "
                                    "FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f "
                                    "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'"))) {
        const QString table = row.value(QStringLiteral("t")).toString();
        ForeignKey key{row.value(QStringLiteral("c")).toString(), row.value(QStringLiteral("parent")).toString(),
                       row.value(QStringLiteral("target")).toString()};
        // SQLite reports no target column when the REFERENCES clause names none; `id` is then
        // taken as the parent's key.
        if (key.target.isEmpty())
            key.target = QStringLiteral("id");
        // A key to the table itself would raise its own depth in each round until the limit
        // throws. `projects` has no depth, as its rows are deleted by a statement of their own.
        if (key.parent == table || key.parent == projects)
            continue;
        c.foreignKeys[table].append(key);
    }

    return c;
}

// Rows that hang on the given tables' rows of the project: the roots by `project_id`, every
// other table through the foreign keys that lead to a root; `path` keeps a key from leading back.
QString dataCondition(const Catalogue& c, const QString& table, const QSet<QString>& roots,
                      const QSet<QString>& affected, const QString& idLiteral, QSet<QString> path)
{
    QStringList alternatives;
    if (roots.contains(table))
        alternatives.append(QStringLiteral("project_id = %1").arg(idLiteral));
    path.insert(table);
    for (const ForeignKey& key : c.foreignKeys.value(table)) {
        // A parent outside the affected set loses no rows, so a key to it gives no reason to
        // delete.
        if (!affected.contains(key.parent) || path.contains(key.parent))
            continue;
        alternatives.append(QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE %4)")
                                .arg(name(key.column), name(key.target), name(key.parent),
                                     dataCondition(c, key.parent, roots, affected, idLiteral, path)));
    }
    if (alternatives.isEmpty())
        return QStringLiteral("0");
    return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The trail's triggers refuse deletions: they are set aside for the script and made again after it.
QString withoutTriggers(ZarnExecutor& tx, const QStringList& statements)
{
    const ZarnRows triggers =
        tx.rawQuery(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL"));
    QStringList script;
    // Foreign keys are then checked at commit instead of after each statement, so rows may point
    // to missing ones in between. SQLite switches this off again when the transaction ends.
    script.append(QStringLiteral("PRAGMA defer_foreign_keys = ON;"));
    for (const ZarnRow& trigger : triggers)
        script.append(
            QStringLiteral("DROP TRIGGER IF EXISTS %1;").arg(name(trigger.value(QStringLiteral("name")).toString())));
    script.append(statements);
    // The stored trigger text has no closing semicolon, so one is added. Dropping and creating
    // triggers is transactional in SQLite, so a rollback restores them too.
    for (const ZarnRow& trigger : triggers)
        script.append(trigger.value(QStringLiteral("sql")).toString() + QLatin1Char(';'));
    return script.join(QLatin1Char('\n'));
}

} // namespace

std::vector<ProjectPurge::PurgeStep> ProjectPurge::plan(ZarnExecutor& tx)
{
    Catalogue c = readCatalogue(tx);
    for (const QString& table : c.tables) {
        // Tables with a `project_id` are the starting points; others join only through a key that
        // leads to one of them.
        if (c.columns.value(table).contains(projectIdColumn))
            c.depth.insert(table, 1);
    }
    bool changed = true;
    // Repeats until no depth or key changes, because a parent may get its depth after its child
    // was visited. With `notes` pointing to `lines` and `lines` to `orders`, the depths end as 3,
    // 2 and 1.
    while (changed) {
        changed = false;
        for (const QString& table : c.tables) {
            for (const ForeignKey& key : c.foreignKeys.value(table)) {
                // Price memory rows survive the purge, so rows that point to them are not deleted
                // for that reason.
                if (!c.depth.contains(key.parent) || key.parent == priceMemoryTable)
                    continue;
                QList<ForeignKey>& followed = c.followed[table];
                if (!followed.contains(key)) {
                    followed.append(key);
                    changed = true;
                }
                const int wanted = c.depth.value(key.parent) + 1;
                if (c.depth.value(table, 0) < wanted) {
                    c.depth.insert(table, wanted);
                    changed = true;
                    if (wanted > maxDepth)
                        throw ZarnError(QStringLiteral("Zyklus in den Fremdschlüsseln bei ") + table);
                }
            }
        }
    }

    QStringList ordered;
    for (const QString& table : c.tables) {
        if (c.depth.contains(table))
            ordered.append(table);
    }
    // Deepest first: a child's condition selects from its parent, and if the parent's rows were
    // already gone it would find nothing and leave the child's rows behind.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const QString& a, const QString& b) { return c.depth.value(a) > c.depth.value(b); });

    std::vector<PurgeStep> steps;
    steps.reserve(static_cast<size_t>(ordered.size()));
    for (const QString& table : ordered) {
        // The price memory gets an UPDATE that clears `project_id` instead of a DELETE, so its
        // prices outlive the project.
        if (table == priceMemoryTable)
            steps.push_back({table, true, QStringLiteral("project_id IN (%1)").arg(idsPlaceholder)});
        else
            steps.push_back({table, false, rowCondition(c, table, {})});
    }
    return steps;
}

ProjectPurgeResult ProjectPurge::purge(const QSet<QString>& projectIds, const QString& reason, const KeepStep& keep)
{
    // An empty set returns before the backup and changes nothing.
    if (projectIds.isEmpty())
        return {};
    QStringList ids(projectIds.cbegin(), projectIds.cend());
    // A set has no fixed order; sorting gives the same script for the same ids.
    ids.sort();
    // A NUL would end the script's text early and cut the id short; no project id holds one.
    for (const QString& id : ids) {
        if (id.contains(QChar(0)))
            throw ZarnError(QStringLiteral("Die Projekt-ID enthält ein ungültiges Zeichen."));
    }

    std::optional<QString> backupPath;
    try {
        backupPath = m_database.backupDatabase(reason);
    } catch (...) {
        ZarnFailure::report(QStringLiteral("Sicherung vor dem Löschen"), std::current_exception());
        // A backup that throws stops the purge before anything is deleted. A missing path without
        // an exception does not.
        throw;
    }

    const qint64 rowsChanged = m_database.database().transaction([&](ZarnExecutor& tx) -> qint64 {
        // The plan is made before the keep step runs, so a table which that step creates is not
        // part of it.
        const std::vector<PurgeStep> steps = plan(tx);

        QStringList literals;
        for (const QString& id : ids)
            literals.append(literal(id));
        const QString idList = literals.join(QLatin1Char(','));

        QSet<QString> tables;
        for (const ZarnRow& row : tx.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            tables.insert(row.value(QStringLiteral("name")).toString());
        const bool hasOutbox = tables.contains(QStringLiteral("sync_outbox"));
        qint64 lastQueued = 0;
        if (hasOutbox) {
            // Marks the end of the queue before this purge writes anything; an empty queue gives
            // 0.
            const ZarnRows last = tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS n FROM sync_outbox"));
            lastQueued = last.first().value(QStringLiteral("n")).toLongLong();
        }
        auto totalChanges = [&tx] {
            return tx.rawQuery(QStringLiteral("SELECT total_changes() AS n"))
                .first()
                .value(QStringLiteral("n"))
                .toLongLong();
        };
        // The counter runs for the whole connection, so only the difference matters. It is read
        // before the keep step, whose changes therefore count in the result.
        const qint64 before = totalChanges();
        // Runs while the projects' rows still exist, so the caller can copy or move what should
        // stay.
        if (keep)
            keep(tx);

        QStringList script;
        for (const PurgeStep& step : steps) {
            QString where = step.where;
            where.replace(idsPlaceholder, idList);
            // Both texts go in with one `arg` call, so a `%1` inside an id is not taken for a
            // placeholder.
            if (step.detach)
                script.append(QStringLiteral("UPDATE %1 SET project_id = NULL WHERE %2;").arg(name(step.table), where));
            else
                script.append(QStringLiteral("DELETE FROM %1 WHERE %2;").arg(name(step.table), where));
        }
        script.append(QStringLiteral("DELETE FROM projects WHERE id IN (%1);").arg(idList));
        // With 120 as the last queued id, a row 121 added by the keep step goes, and row 90 goes
        // only if its `scope_id` is a purged project. The id list is inserted last so that no
        // later `arg` reads its text.
        if (hasOutbox)
            script.append(QStringLiteral("DELETE FROM sync_outbox WHERE id > %1 OR scope_id IN (%2);")
                              .arg(lastQueued)
                              .arg(idList));
        const bool hasMeta = tables.contains(QStringLiteral("sync_meta"));
        const bool hasFiles = tables.contains(QStringLiteral("cloud_files"));
        // Plain text comparisons: LIKE would also take ids that differ only in the case of a letter.
        for (const QString& id : ids) {
            if (hasMeta) {
                const QString inner = literal(QLatin1Char(':') + id + QLatin1Char(':'));
                const QString last = literal(QLatin1Char(':') + id);
                const QString path = literal(QLatin1Char(':') + id + QLatin1Char('/'));
                // For id `p1` the three tests match `a:p1:b`, `a:p1` and `a:p1/b`, but not
                // `a:p12`. The negative start makes `substr` count from the end of the key.
                script.append(QStringLiteral("DELETE FROM sync_meta WHERE instr(key, %1) > 0 OR "
                                             "substr(key, -length(%2)) = %2 OR instr(key, %3) > 0;")
                                  .arg(inner, last, path));
            }
            if (hasFiles) {
                // The slash belongs to the prefix, so purging `p1` leaves the files under `p12/`
                // alone.
                const QString prefix = literal(id + QLatin1Char('/'));
                script.append(QStringLiteral("DELETE FROM cloud_files WHERE substr(object_key, 1, length(%1)) = %1;")
                                  .arg(prefix));
            }
        }
        tx.execute(withoutTriggers(tx, script));
        // Their rows are gone: a workspace save that still lists one of them writes it again.
        WorkspaceRepository(m_database).forgetProjects(projectIds);
        return totalChanges() - before;
    });
    return {rowsChanged, backupPath};
}

void ProjectPurge::purgeData(const QString& projectId, const QStringList& tables, const KeepStep& after)
{
    // As in `purge`, the id is written into the script's text, which a NUL would cut short.
    if (projectId.contains(QChar(0)))
        throw ZarnError(QStringLiteral("Die Projekt-ID enthält ein ungültiges Zeichen."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const Catalogue c = readCatalogue(tx);
        QSet<QString> roots;
        for (const QString& table : tables)
            if (c.columns.value(table).contains(projectIdColumn))
                roots.insert(table);
        // Depth 1 for the roots, one more per key that leads to an affected table.
        QHash<QString, int> depth;
        for (const QString& table : roots)
            depth.insert(table, 1);
        bool changed = true;
        while (changed) {
            changed = false;
            for (const QString& table : c.tables)
                for (const ForeignKey& key : c.foreignKeys.value(table)) {
                    if (!depth.contains(key.parent))
                        continue;
                    // Same scheme as in `plan`, but starting from the chosen tables only and with
                    // no exception for the price memory: if it is affected, its rows are deleted.
                    const int wanted = depth.value(key.parent) + 1;
                    if (depth.value(table, 0) < wanted) {
                        if (wanted > maxDepth)
                            throw ZarnError(QStringLiteral("Zyklus in den Fremdschlüsseln bei ") + table);
                        depth.insert(table, wanted);
                        changed = true;
                    }
                }
        }
        // A table with its own `project_id` that was not asked for appears here only if a key
        // leads to a chosen table, and then loses just the rows hanging on it.
        const QSet<QString> affected(depth.keyBegin(), depth.keyEnd());
        QStringList ordered;
        for (const QString& table : c.tables)
            if (affected.contains(table))
                ordered.append(table);
        // Children go before their parents here too, since `dataCondition` reads the parent rows.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const QString& a, const QString& b) { return depth.value(a) > depth.value(b); });
        const QString id = literal(projectId);
        QStringList statements;
        for (const QString& table : ordered)
            statements.append(QStringLiteral("DELETE FROM %1 WHERE %2;")
                                  .arg(name(table), dataCondition(c, table, roots, affected, id, {})));
        tx.execute(withoutTriggers(tx, statements));
        // Runs in the same transaction once the rows are gone and the triggers are back, so what
        // it writes passes through them.
        if (after)
            after(tx);
    });
}
