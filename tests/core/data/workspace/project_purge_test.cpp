/*
 * Checks that ProjectPurge removes a project with everything that hangs on it and leaves other
 * projects untouched. A populator reads the schema from the database itself and fills the tables
 * that belong to a project, so tables added later are covered without a change here. The tests
 * count rows before and after a purge and compare the difference with the number the purge
 * reports. Further cases cover ids with special characters, keys that reach a row by several ways,
 * an empty set, and failures that must leave rows and triggers as they were.
 */
#include "core/data/workspace/project_purge.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Holds the name of the column, not the id of a project.
const QString projectId = QStringLiteral("project_id");
// The one table whose rows outlive their project: a purge sets their project_id to NULL instead of
// deleting them. Several rules below make an exception for it.
const QString priceMemory = QStringLiteral("historical_cost_prices");

struct Column {
    QString name;
    QString type;
    bool notNull = false;
    bool hasDefault = false;
    // The position within the primary key, counted from 1, or 0 for a column outside it.
    int pk = 0;
};

// One column of a foreign key. A key over several columns gives one entry for each of them.
struct Key {
    QString column;
    QString parent;
    QString target;
};

struct Table {
    QString name;
    QString sql;
    QList<Column> columns;
    QList<Key> keys;
    bool hasColumn(const QString& column) const
    {
        return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == column; });
    }
};

// Fills a database generically: for each project, rows in every table that has a project_id or
// reaches one through foreign keys, plus the rows of their parent tables, parents first and
// with type-fitting values in every NOT NULL column.
class Populator {
public:
    // Reads the schema once. Tables created afterwards are unknown to this object, so a test that
    // wants its own tables filled has to create them first.
    explicit Populator(ZarnConnection& db) : m_db(db)
    {
        for (const ZarnRow& row : db.rawQuery(
                 QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name"))) {
            Table t;
            t.name = row.value("name").toString();
            t.sql = row.value("sql").toString();
            for (const ZarnRow& c : db.rawQuery(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {t.name}))
                t.columns.append({c.value("name").toString(), c.value("type").toString().toUpper(),
                                  c.value("notnull").toInt() == 1, !c.value("dflt_value").isNull(),
                                  c.value("pk").toInt()});
            for (const ZarnRow& k :
                 db.rawQuery(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?) ORDER BY id, seq"), {t.name})) {
                // SQLite gives NULL here when the key names only the parent table and no column.
                // The parent's "id" is taken then.
                const QString target = k.value("to").toString();
                t.keys.append({k.value("from").toString(), k.value("table").toString(),
                               target.isEmpty() ? QStringLiteral("id") : target});
            }
            m_tables.insert(t.name, t);
            m_order.append(t.name);
        }
        chooseTables();
    }

    // Tables that belong to a project (directly or through keys) and so must lose its rows.
    const QStringList& projectTables() const { return m_projectTables; }

    // Writes one project's rows. The projects row goes first because the others refer to it, and
    // the rest follow in the order worked out by chooseTables, so that parent values can be looked
    // up when a child is written. It can be called for several projects in turn.
    void fill(const QString& project)
    {
        insertRow(m_tables[QStringLiteral("projects")], project, 0);
        for (const QString& name : m_fillOrder) {
            const Table& t = m_tables[name];
            for (int i = 0; i < m_rowsPerTable.value(name, 1); ++i)
                insertRow(t, project, i);
        }
    }

    bool hasProjectId(const QString& table) const { return m_tables.value(table).hasColumn(projectId); }

    // The rowids inserted for a project into a table.
    QList<qint64> rowIds(const QString& project, const QString& table) const
    {
        // Project and table name are joined by a line break, so two different pairs cannot run
        // together into the same key. insertRow builds its keys in the same way.
        return m_rowIds.value(project + QLatin1Char('\n') + table);
    }
    // Gives an invalid QVariant when the project, the table, the row or the column is not there.
    QVariant value(const QString& project, const QString& table, const QString& column, int row = 0) const
    {
        return m_rows.value(project + QLatin1Char('\n') + table).value(row).value(column);
    }

private:
    // Works in three steps: find the tables that belong to a project, add the parents their keys
    // need, then sort them all so that parents come before children.
    void chooseTables()
    {
        QSet<QString> belongs;
        for (const Table& t : m_tables) {
            if (t.hasColumn(projectId))
                belongs.insert(t.name);
        }
        // Repeats until a pass adds nothing, because the hash has no useful order. If a grandchild
        // table is visited before its parent has been taken in, only the next pass can pick it up.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Table& t : m_tables) {
                for (const Key& k : t.keys) {
                    // Children of the price table are not followed through that key: its rows stay
                    // after a purge, so nothing forces the rows below them to go.
                    if (!belongs.contains(t.name) && k.parent != t.name && k.parent != priceMemory &&
                        belongs.contains(k.parent)) {
                        belongs.insert(t.name);
                        grew = true;
                    }
                }
            }
        }
        // Goes the other way now, from child to parent. A parent that belongs to no project still
        // needs a row, or the keys pointing to it could not be filled.
        QSet<QString> needed = belongs;
        for (bool grew = true; grew;) {
            grew = false;
            // Loops over a copy of the names, since inserting into the set while iterating over it
            // would invalidate the iterators.
            for (const QString& name : QStringList(needed.begin(), needed.end())) {
                for (const Key& k : m_tables[name].keys) {
                    if (k.parent != QLatin1String("projects") && !needed.contains(k.parent) &&
                        m_tables.contains(k.parent)) {
                        needed.insert(k.parent);
                        grew = true;
                    }
                }
            }
        }
        for (const QString& name : m_order) {
            if (belongs.contains(name))
                m_projectTables.append(name);
        }
        // A table that points twice at one parent gets distinct parent rows.
        for (const QString& name : needed) {
            // If a table has two keys to the same parent, the count for that parent reaches 2 and
            // fill writes two parent rows. insertRow then hands row 0 to the first key and row 1
            // to the second.
            QHash<QString, int> perParent;
            for (const Key& k : m_tables[name].keys)
                m_rowsPerTable[k.parent] = std::max(m_rowsPerTable.value(k.parent, 1), ++perParent[k.parent]);
        }
        QSet<QString> placed;
        // Each round places one table: the first in name order whose parents are already placed.
        // The search starts from the top again after that, so the order is the same on every run.
        while (placed.size() < needed.size()) {
            QString next;
            for (const QString& name : m_order) {
                if (!needed.contains(name) || placed.contains(name))
                    continue;
                const bool ready =
                    std::all_of(m_tables[name].keys.begin(), m_tables[name].keys.end(), [&](const Key& k) {
                        // A key to the table itself, or to one outside the set such as projects,
                        // does not hold a table back.
                        return k.parent == name || !needed.contains(k.parent) || placed.contains(k.parent);
                    });
                if (ready) {
                    next = name;
                    break;
                }
            }
            if (next.isEmpty()) { // a cycle: its open keys stay NULL
                for (const QString& name : m_order) {
                    if (needed.contains(name) && !placed.contains(name)) {
                        // Taking any unplaced table here guarantees progress, so the outer loop
                        // ends even when keys form a ring.
                        next = name;
                        break;
                    }
                }
            }
            placed.insert(next);
            m_fillOrder.append(next);
        }
    }

    // Picks an allowed value for a column with a CHECK ... IN list. With the list ('open',
    // 'closed') row 0 gets open, row 1 closed and row 2 open again. The list is split at commas
    // and ends at the first closing bracket, so it is meant for plain options.
    static QVariant checkedChoice(const Table& t, const Column& c, int row)
    {
        const QRegularExpression in(
            QStringLiteral(R"(CHECK\s*\(\s*"?%1"?\s+IN\s*\(([^)]*)\))").arg(QRegularExpression::escape(c.name)),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = in.match(t.sql);
        // The invalid value tells fitting that no list exists and that it should go by the type.
        if (!m.hasMatch())
            return {};
        const QStringList options = m.captured(1).split(QLatin1Char(','));
        QString option = options.at(row % options.size()).trimmed();
        // A quoted option loses its two quotes: 'open' has six characters, and four are taken from
        // position 1. Anything else is read as a whole number.
        if (option.startsWith(QLatin1Char('\'')))
            return option.mid(1, option.size() - 2);
        return option.toLongLong();
    }

    // Tries the CHECK list first, since a value that only suits the type could break the
    // constraint. After that the declared type decides, and the column name only for JSON text.
    QVariant fitting(const Table& t, const Column& c, const QString& project, int row) const
    {
        const QVariant choice = checkedChoice(t, c, row);
        if (choice.isValid())
            return choice;
        if (c.type.contains(QLatin1String("INT")))
            return 1 + row;
        if (c.type.contains(QLatin1String("REAL")) || c.type.contains(QLatin1String("FLOA")) ||
            c.type.contains(QLatin1String("DOUB")))
            return 1.0 + row;
        if (c.name.endsWith(QLatin1String("_json")))
            return QStringLiteral("{}");
        // Project, table, column and row all go into the text, for example "p-gone|plans|id|0".
        // This keeps text keys and unique columns distinct between projects and between rows of
        // one table.
        return QStringLiteral("%1|%2|%3|%4").arg(project, t.name, c.name).arg(row);
    }

    // Collects values in order of priority: the id of a projects row, then the foreign keys, then
    // whatever other columns must be filled. Later steps skip a column that already has a value.
    void insertRow(const Table& t, const QString& project, int row)
    {
        QVariantMap values;
        if (t.name == QLatin1String("projects"))
            values.insert(QStringLiteral("id"), project);
        QHash<QString, int> perParent;
        for (const Key& k : t.keys) {
            // Counted up before the column is checked, so that the numbering agrees with the
            // number of parent rows chooseTables asked for.
            const int parentRow = perParent[k.parent]++;
            if (values.contains(k.column))
                continue;
            if (k.parent == QLatin1String("projects"))
                values.insert(k.column, project);
            else if (k.parent != t.name && m_rows.contains(project + QLatin1Char('\n') + k.parent))
                values.insert(k.column, value(project, k.parent, k.target, parentRow));
        }
        for (const Column& c : t.columns) {
            if (values.contains(c.name))
                continue;
            if (c.name == projectId) {
                values.insert(c.name, project);
            } else if (c.pk > 0 && c.type == QLatin1String("INTEGER")) {
                // SQLite assigns an INTEGER primary key itself. A value from fitting would be 1
                // for the first row of each project and would collide.
                continue;
            } else if (c.pk > 0 || (c.notNull && !c.hasDefault)) {
                values.insert(c.name, fitting(t, c, project, row));
            }
        }
        try {
            const qint64 rowId = m_db.insert(t.name, values);
            const QString key = project + QLatin1Char('\n') + t.name;
            m_rowIds[key].append(rowId);
            // The row is read back so that value also returns what SQLite filled in itself, such
            // as defaults and assigned keys.
            m_rows[key].append(
                m_db.rawQuery(QStringLiteral("SELECT * FROM \"%1\" WHERE rowid = ?").arg(t.name), {rowId}).first());
        } catch (const ZarnError& e) {
            // Records the failure and goes on, so one run names each table whose row could not be
            // written.
            ADD_FAILURE() << "row for " << t.name.toStdString() << ": " << e.message().toStdString();
        }
    }

    ZarnConnection& m_db;
    QHash<QString, Table> m_tables;
    // Table names sorted by name, the source of every repeatable order in this class.
    QStringList m_order;
    QStringList m_projectTables;
    QStringList m_fillOrder;
    // How many rows fill writes to a table. A missing entry counts as 1.
    QHash<QString, int> m_rowsPerTable;
    QHash<QString, QList<qint64>> m_rowIds;
    // Shares its keys with m_rowIds and grows in step with it, so the same index means the same
    // row in both.
    QHash<QString, ZarnRows> m_rows;
};

class ProjectPurgeTest : public ZarnDatabaseFixture {
protected:
    // A NULL result becomes 0, as with MAX(id) on an empty table.
    static qint64 count(const QString& sql, const QVariantList& args = {})
    {
        return db().scalar(sql, args).toLongLong();
    }

    static void createCloudFiles()
    {
        db().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cloud_files (object_key TEXT PRIMARY KEY, "
                                    "local_path TEXT NOT NULL, uploaded_at TEXT NOT NULL)"));
    }
    // These four rows carry the project id inside a longer text, not in a column of its own, so
    // the purge has to match them by their key. The counts of 3 and 1 expected later come from
    // here.
    static void addBookkeeping(const QString& project)
    {
        for (const QString& key : {"ws:" + project + ":project", "pull:" + project, "files:" + project + "/plans"})
            db().insert(QStringLiteral("sync_meta"), {{"key", key}, {"value", "x"}});
        db().insert(QStringLiteral("cloud_files"),
                    {{"object_key", project + "/plan.pdf"}, {"local_path", "/tmp/p.pdf"}, {"uploaded_at", "2024"}});
    }
    // Includes the SQL text and sorts by name, so comparing two results shows a missing trigger as
    // well as a changed one.
    static ZarnRows triggers()
    {
        return db().rawQuery(
            QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
    }
    // Counts every table present at the time, so extra tables made by a test are included if they
    // exist before the call.
    static QHash<QString, qint64> rowCounts()
    {
        QHash<QString, qint64> counts;
        for (const ZarnRow& row : db().rawQuery(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
            const QString table = row.value("name").toString();
            counts.insert(table, count(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)));
        }
        return counts;
    }
    static QStringList backupFiles() { return QDir(service().backupDirectory()).entryList(QDir::Files); }
};

TEST_F(ProjectPurgeTest, FullyPopulatedDatabaseLosesEveryRowOfThePurgedProjectOnly)
{
    const QString gone = QStringLiteral("p-gone");
    const QString kept = QStringLiteral("p-kept");
    createCloudFiles();
    // With muted at 0 the inserts below are captured in sync_outbox. The later check that p-gone
    // has queued rows depends on it.
    db().execute(QStringLiteral("UPDATE sync_control SET muted = 0 WHERE id = 1"));
    Populator populator(db());
    populator.fill(gone);
    // Filled after p-gone, so the newest queued entries belong to the project that stays. That
    // lets the highest outbox id be compared before and after.
    populator.fill(kept);
    addBookkeeping(gone);
    addBookkeeping(kept);

    const ZarnRows triggersBefore = triggers();
    // A lower limit, here and for the project tables below, keeps the comparisons from passing on
    // a nearly empty schema.
    ASSERT_GT(triggersBefore.size(), 100);
    const qint64 lastQueued = count(QStringLiteral("SELECT MAX(id) FROM sync_outbox"));
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id = ?"), {gone}), 0);
    const qint64 keptQueued = count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id = ?"), {kept});
    const QHash<QString, qint64> before = rowCounts();

    const ProjectPurgeResult result = ProjectPurge(service()).purge({gone}, QStringLiteral("vor_projekt_loeschen"));

    ASSERT_TRUE(result.backupPath.has_value());
    EXPECT_TRUE(QFileInfo::exists(*result.backupPath));
    EXPECT_TRUE(result.backupPath->endsWith(QStringLiteral("_vor_projekt_loeschen.sqlite.bak")));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {gone}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {kept}), 1);
    ASSERT_GT(populator.projectTables().size(), 80);
    for (const QString& table : populator.projectTables()) {
        SCOPED_TRACE(table.toStdString());
        const QString byRow = QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE rowid = ?").arg(table);
        for (const qint64 rowId : populator.rowIds(kept, table))
            EXPECT_EQ(count(byRow, {rowId}), 1);
        if (table == priceMemory) {
            for (const qint64 rowId : populator.rowIds(gone, table)) {
                // The price row is still there under the same rowid, only without its project.
                EXPECT_EQ(count(byRow, {rowId}), 1);
                EXPECT_TRUE(db().scalar(QStringLiteral("SELECT project_id FROM historical_cost_prices WHERE rowid = ?"),
                                        {rowId})
                                .isNull());
            }
            continue;
        }
        for (const qint64 rowId : populator.rowIds(gone, table))
            EXPECT_EQ(count(byRow, {rowId}), 0);
        if (populator.hasProjectId(table)) {
            // The check by rowid covers just the rows the populator wrote. This one also finds
            // rows that came into the table some other way, such as through a trigger.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE project_id = ?").arg(table), {gone}), 0);
        }
    }

    EXPECT_EQ(triggers(), triggersBefore);
    // The deletions of the purge must not be queued themselves. One captured delete would raise
    // the highest id.
    EXPECT_EQ(count(QStringLiteral("SELECT MAX(id) FROM sync_outbox")), lastQueued);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id = ?"), {gone}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id = ?"), {kept}), keptQueued);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_meta WHERE key LIKE ?"), {"%" + gone + "%"}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_meta WHERE key LIKE ?"), {"%" + kept + "%"}), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cloud_files")), 1);

    // Every deleted row counts, the detached price rows and the cascades of the projects rows too.
    const QHash<QString, qint64> after = rowCounts();
    qint64 deleted = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        deleted += it.value() - after.value(it.key());
    // A detached price row does not change its table's count, so it is added by hand. If 10 rows
    // vanish and 1 price row is detached, the purge must report 11.
    EXPECT_EQ(result.rowsChanged, deleted + populator.rowIds(gone, priceMemory).size());

    // The change capture is back: rows of a new project are queued again.
    populator.fill(QStringLiteral("p-new"));
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id = 'p-new'")), 0);
}

TEST_F(ProjectPurgeTest, IdsWithQuotesWildcardsBackslashesOrCaseMatchOnlyThemselves)
{
    createCloudFiles();
    Populator populator(db());
    // Each purged id with neighbours that an unescaped or case-blind pattern would also take.
    const QList<QPair<QString, QStringList>> cases = {
        {"o'k%", {"o'kay", "O'K%", "o'k%x"}},
        {"a_b", {"axb", "A_B"}},
        {"c\\d", {"c\\\\d", "cd", "c\\"}},
    };
    // In SQL LIKE, % stands for any text, _ for one character, and ASCII letters match in either
    // case. Taken as a pattern, "o'k%" would also hit "o'kay" and "O'K%", and "a_b" would hit
    // "axb". The last case does the same for a backslash, which an escaping step could double or
    // drop.
    for (const auto& [purged, others] : cases) {
        SCOPED_TRACE(purged.toStdString());
        const QStringList all = QStringList(others) << purged;
        for (const QString& id : all) {
            populator.fill(id);
            addBookkeeping(id);
        }
        ProjectPurge(service()).purge({purged}, QStringLiteral("vor_projekt_loeschen"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {purged}), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = ?"), {purged}), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_meta WHERE key IN (?, ?, ?)"),
                        {"ws:" + purged + ":project", "pull:" + purged, "files:" + purged + "/plans"}),
                  0);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM cloud_files WHERE object_key = ?"), {purged + "/plan.pdf"}), 0);
        for (const QString& other : others) {
            SCOPED_TRACE(other.toStdString());
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {other}), 1);
            // The expected number comes from the populator, since a table may have been given more
            // than one row per project.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = ?"), {other}),
                      populator.rowIds(other, "project_issues").size());
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_meta WHERE key IN (?, ?, ?)"),
                            {"ws:" + other + ":project", "pull:" + other, "files:" + other + "/plans"}),
                      3);
            EXPECT_EQ(
                count(QStringLiteral("SELECT COUNT(*) FROM cloud_files WHERE object_key = ?"), {other + "/plan.pdf"}),
                1);
        }
        // Clears the neighbours so that the next case starts without projects. It also runs a
        // purge with several ids at once.
        ProjectPurge(service()).purge(QSet<QString>(others.begin(), others.end()),
                                      QStringLiteral("vor_alle_projekte_loeschen"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects")), 0);
    }
}

TEST_F(ProjectPurgeTest, RowsReachedThroughEitherParentOrByCascadeAreRemovedAndCounted)
{
    // Created before the populator, which therefore fills this table too. For that reason the
    // query after the purge asks for its three rows by id and does not count the whole table.
    db().execute(QStringLiteral("CREATE TABLE purge_two_parents (id TEXT PRIMARY KEY, "
                                "issue_id TEXT REFERENCES project_issues(id), plan_id TEXT REFERENCES plans(id))"));
    Populator populator(db());
    populator.fill("a");
    populator.fill("b");
    const QVariant issueA = populator.value("a", "project_issues", "id");
    const QVariant planA = populator.value("a", "plans", "id");
    const QVariant issueB = populator.value("b", "project_issues", "id");
    // Each of the first two rows hangs on project a by one key only, the other being NULL.
    // Following just one of the parents would leave one of them behind.
    db().insert("purge_two_parents", {{"id", "by-issue"}, {"issue_id", issueA}, {"plan_id", QVariant()}});
    db().insert("purge_two_parents", {{"id", "by-plan"}, {"issue_id", QVariant()}, {"plan_id", planA}});
    db().insert("purge_two_parents", {{"id", "other"}, {"issue_id", issueB}, {"plan_id", QVariant()}});
    // Keys to projects are not followed: these rows go only by the cascade of the projects row.
    db().execute(QStringLiteral("CREATE TABLE purge_cascade (id TEXT PRIMARY KEY, "
                                "owner TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE);"
                                "INSERT INTO purge_cascade VALUES ('c1', 'a'), ('c2', 'a'), ('c3', 'b');"));
    const QHash<QString, qint64> before = rowCounts();

    const ProjectPurgeResult result = ProjectPurge(service()).purge({"a"}, QStringLiteral("vor_projekt_loeschen"));

    const ZarnRows left =
        db().rawQuery(QStringLiteral("SELECT id FROM purge_two_parents WHERE id IN ('by-issue', 'by-plan', 'other')"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().value("id").toString(), "other");
    // Of c1, c2 and c3 only c3 is left, which belongs to b. The two cascaded rows must show up in
    // rowsChanged as well, although no statement names them.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM purge_cascade")), 1);
    const QHash<QString, qint64> after = rowCounts();
    qint64 deleted = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        deleted += it.value() - after.value(it.key());
    EXPECT_EQ(result.rowsChanged, deleted + populator.rowIds("a", priceMemory).size());
    // The price row of b keeps its project, so only the rows of the purged project are detached.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT project_id FROM historical_cost_prices WHERE rowid = ?"),
                          {populator.rowIds("b", priceMemory).value(0)})
                  .toString(),
              "b");
}

TEST_F(ProjectPurgeTest, EmptySetChangesNothingAndMakesNoBackup)
{
    Populator(db()).fill("a");
    const ProjectPurgeResult result = ProjectPurge(service()).purge({}, QStringLiteral("vor_projekt_loeschen"));
    EXPECT_EQ(result.rowsChanged, 0);
    EXPECT_FALSE(result.backupPath.has_value());
    // The empty set has to be noticed before the backup step, otherwise a call without effect
    // would leave a file behind.
    EXPECT_TRUE(backupFiles().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
}

TEST_F(ProjectPurgeTest, WithoutDatabaseFileRunsWithoutBackupPath)
{
    // A precondition of the test: nothing may have opened the database yet. The purge opens it and
    // so creates the file, but at the time of the backup there was nothing to copy.
    ASSERT_FALSE(QFileInfo::exists(service().databaseFile()));
    const ProjectPurgeResult result = ProjectPurge(service()).purge({"a"}, QStringLiteral("vor_projekt_loeschen"));
    EXPECT_FALSE(result.backupPath.has_value());
    EXPECT_EQ(result.rowsChanged, 0);
    EXPECT_TRUE(QFileInfo::exists(service().databaseFile()));
}

// Failures before or inside the transaction leave every row and trigger as it was.
TEST_F(ProjectPurgeTest, FailuresLeaveTheDatabaseUnchanged)
{
    // One way to make a purge fail. The SQL is split in two because tables have to exist before
    // the populator reads the schema, while rows that refer to project a can only be added after
    // it was filled.
    struct Case {
        const char* label;
        const char* setup;     // SQL run before the rows are filled in
        const char* afterFill; // and after
        bool blockBackups;
        const char* message; // expected start of the error text
    };
    // In the first case two tables refer to each other, so no order of deletion exists; the
    // expected text stops at "purge_cycle_" because either table may be named. In the second a key
    // to projects without a cascade still holds the project row. In the third the backup itself
    // cannot be written.
    const Case cases[] = {
        {"cycle",
         "CREATE TABLE purge_cycle_a (id TEXT PRIMARY KEY, project_id TEXT, b_id TEXT REFERENCES purge_cycle_b(id));"
         "CREATE TABLE purge_cycle_b (id TEXT PRIMARY KEY, a_id TEXT REFERENCES purge_cycle_a(id));",
         "", false, "Zyklus in den Fremdschlüsseln bei purge_cycle_"},
        {"key violated at commit",
         "CREATE TABLE purge_keeper (id TEXT PRIMARY KEY, owner TEXT NOT NULL REFERENCES projects(id));",
         "INSERT INTO purge_keeper VALUES ('k', 'a');", false,
         "Die Änderung verweist auf einen Datensatz, den es nicht gibt, oder entfernt einen, der noch verwendet "
         "wird."},
        {"backup folder blocked", "", "", true, "Der Ordner"},
    };
    const ErrorLog* log = ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new data folder, and the service is reset after that so it does not go
        // on with the database of the case before.
        ZarnTestEnv::freshAppData();
        service().resetForTests();
        db().execute(QString::fromUtf8(c.setup));
        Populator(db()).fill("a");
        db().execute(QString::fromUtf8(c.afterFill));
        if (c.blockBackups) {
            // Puts a plain file where the backup folder belongs, so the folder cannot be created.
            // The file stays after the QFile is closed.
            QFile blocker(service().backupDirectory());
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        const ZarnRows triggersBefore = triggers();
        const QHash<QString, qint64> before = rowCounts();
        try {
            ProjectPurge(service()).purge({"a"}, QStringLiteral("vor_projekt_loeschen"));
            // Reached only if nothing was thrown. It does not leave the loop, so the checks below
            // still run for this case.
            ADD_FAILURE() << "purge did not fail";
        } catch (const ZarnError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        EXPECT_EQ(rowCounts(), before);
        EXPECT_EQ(triggers(), triggersBefore);
        if (!c.blockBackups) {
            // In these two cases the failure comes after the backup, and the finished backup file
            // stays.
            EXPECT_EQ(backupFiles().size(), 1);
        } else {
            EXPECT_TRUE(log->tail().join('\n').contains(
                QStringLiteral("[INFO] Sicherung vor dem Löschen fehlgeschlagen: Der Ordner")));
        }
    }
}

TEST_F(ProjectPurgeTest, IdWithNulCharacterIsRefusedBeforeAnyChange)
{
    Populator(db()).fill("a");
    // The id has three characters, "a", NUL and "x". Text that is cut at the NUL would read as
    // "a", which is the project that exists here.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("x");
    EXPECT_THROW(ProjectPurge(service()).purge({withNul}, QStringLiteral("vor_projekt_loeschen")), ZarnError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'a'")), 1);
    // No backup was made either, so the id is refused before the first step of the purge.
    EXPECT_TRUE(backupFiles().isEmpty());
}

} // namespace
