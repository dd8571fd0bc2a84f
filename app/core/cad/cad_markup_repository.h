#pragma once

#include "core/cad/cad_markup.h"
#include "core/data/zarn_executor.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>

class QObject;
class ZarnDatabase;

// Markups drawn over CAD drawings, kept by the drawing's path key in the database. Rows are never
// removed: a deleted markup only gets its `deleted_at`.
class CadMarkupRepository {
public:
    using Failed = std::function<void(std::exception_ptr)>;

    explicit CadMarkupRepository(ZarnDatabase& database);

    // Creates the markup table and its index when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // One statement each, on the handle given.
    static QList<CadMarkup> forFile(ZarnExecutor& db, const QString& drawingPath);
    static void save(ZarnExecutor& db, const CadMarkup& markup);
    static void remove(ZarnExecutor& db, const QString& id);
    static void restore(ZarnExecutor& db, const QString& id);

    // The same on the database worker; results and failures come back on `context`'s thread while
    // it lives. A failure without `failed` goes to the error log.
    void forFile(QObject* context, const QString& drawingPath, std::function<void(QList<CadMarkup>)> done,
                 Failed failed) const;
    void save(QObject* context, const CadMarkup& markup, std::function<void()> done = {}, Failed failed = {}) const;
    void remove(QObject* context, const QString& id, std::function<void()> done = {}, Failed failed = {}) const;
    void restore(QObject* context, const QString& id, std::function<void()> done = {}, Failed failed = {}) const;

private:
    void run(QObject* context, std::function<void(ZarnExecutor&)> job, std::function<void()> done, Failed failed) const;

    ZarnDatabase* m_database;
};
