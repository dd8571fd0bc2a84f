#pragma once

#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "support/test_env.h"

#include <QObject>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <utility>

namespace ZarnTestDatabase {

// Lets queued database work end, points APPDATA at a fresh folder and closes the connection,
// so the next use opens a new database there. Returns the APPDATA folder.
inline QString fresh()
{
    // Task workers may read the database too (the standard books' installation).
    ZarnTask::waitForIdle();
    ZarnAsync::waitForIdle();
    ZarnDatabase::instance().resetForTests();
    return ZarnTestEnv::freshAppData();
}

// A project row, so the plan viewer's saves for that project reach the database.
inline void insertProject(const QString& id)
{
    const QString now = ZarnClock::nowUtc().toIso8601();
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {id, QStringLiteral("N-") + id, QStringLiteral("Projekt"), 0, now, now});
}

// Inserts a row that fills every required column without default with a plain value of its
// type; `values` sets the columns that matter (keys, references, the case under test).
inline void insertRow(ZarnExecutor& db, const QString& table, QVariantMap values)
{
    for (const ZarnRow& column : db.rawQuery(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {table})) {
        const QString name = column.value(QStringLiteral("name")).toString();
        if (values.contains(name) || column.value(QStringLiteral("notnull")).toInt() == 0 ||
            !column.value(QStringLiteral("dflt_value")).isNull())
            continue;
        const QString type = column.value(QStringLiteral("type")).toString();
        values.insert(name, type == QLatin1String("INTEGER") ? QVariant(1)
                            : type == QLatin1String("REAL")  ? QVariant(1.5)
                                                             : QVariant(QStringLiteral("2024-01-01")));
    }
    db.insert(table, values);
}

// Holds the database worker with a job of its own until release() (or the end of its scope), so
// the jobs given meanwhile wait behind it and the test decides when they run.
class HeldWorker {
public:
    HeldWorker()
    {
        ZarnAsync::run(
            &m_context, [gate = m_gate] { gate->wait(); }, [] {}, [](std::exception_ptr) {});
    }
    ~HeldWorker() { release(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate->count_down();
    }

private:
    std::shared_ptr<std::latch> m_gate = std::make_shared<std::latch>(1);
    bool m_released = false;
    QObject m_context;
};

} // namespace ZarnTestDatabase

// A fresh data folder and database for each test; closed again after it, so no test sees
// another's rows.
class ZarnDatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override { ZarnTestDatabase::fresh(); }
    void TearDown() override
    {
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        service().resetForTests();
        // A shell opened on a project makes its currency the process's one; the next test starts
        // without it.
        ZarnFormat::useCurrency(QString());
    }

    static ZarnDatabase& service() { return ZarnDatabase::instance(); }
    static ZarnConnection& db() { return service().database(); }
    static QVariant scalar(const QString& sql, const QVariantList& args = {}) { return db().scalar(sql, args); }
};
