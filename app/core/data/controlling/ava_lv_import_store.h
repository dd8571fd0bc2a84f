#pragma once

#include "core/ava/ava_import_service.h"
#include "core/data/zarn_row.h"

#include <QByteArray>
#include <QString>
#include <optional>

class ZarnDatabase;

// One confirmed LV file import: the file, what the reader made of it, the norm profile it is
// stored under and the LV it replaces (none: it becomes a new LV).
struct AvaLvImportRequest {
    QString projectId;
    QString fileName;
    QByteArray bytes;
    AvaImportResult result;
    QString profileCode;
    // The LV the file goes into, as the page holds it; none for a new LV.
    std::optional<ZarnRow> target;
};

// What an LV the file would go into has: its rows (a tender without rows gets its flat LV first)
// and whether bidders' offers refer to it.
struct AvaLvImportTarget {
    ZarnRows nodes;
    bool hasOffers = false;
};

// Stores an LV file import: the LV (new, or the target with the import's profile), its rows, its
// numbering mask and the archived file with its findings, all in one transaction. A failure
// leaves no LV, row, mask or archive row behind and removes the file archived for it.
class AvaLvImportStore {
public:
    explicit AvaLvImportStore(ZarnDatabase& database) : m_database(database) {}

    AvaLvImportTarget target(const QString& tenderId);
    // The stored LV: the new row or a copy of the target with the import's profile, with the
    // freshly read columns laid over it. Refuses a target that has offers.
    ZarnRow store(const AvaLvImportRequest& request);

private:
    bool hasOffers(const QString& tenderId);

    ZarnDatabase& m_database;
};
