#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class ZarnDatabase;

// The master cost items, their national classification references and the import markers.
class CostControllingRepository {
public:
    explicit CostControllingRepository(ZarnDatabase& database) : m_database(database) {}

    // Writes every item of the list and its references in one transaction, updating known
    // items in place so that rows referring to them stay; records version, row count and time.
    void importMasterClassification(const ordered_json& items);
    qint64 costItemCount();
    // The stored master classification version, or nothing.
    std::optional<QString> metadataValue();

private:
    ZarnDatabase& m_database;
};
