#pragma once

#include "core/plan/ava_lv_sync.h"

class ZarnDatabase;

// The LV positions of a project's tenders as the stored tendering tables hold them: every row of
// node type "position" (of every kind), by tender code, then LV order. Read-only; synchronous, so
// callers run it on the database worker.
class StoredAvaLvSource : public AvaLvSource {
public:
    // On the process's database service.
    StoredAvaLvSource();
    explicit StoredAvaLvSource(ZarnDatabase& database) : m_database(database) {}

    QList<AvaLvRow> positions(const QString& projectId) override;

private:
    ZarnDatabase& m_database;
};
