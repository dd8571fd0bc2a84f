#pragma once

#include "core/data/zarn_row.h"
#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;

// The master cost items, their national classification references and the import markers, the
// projects' cost structure, the live controlling figures and the execution entries.
class CostControllingRepository {
public:
    explicit CostControllingRepository(ZarnDatabase& database) : m_database(database) {}

    // Writes every item of the list and its references in one transaction, updating known
    // items in place so that rows referring to them stay; records version, row count and time.
    void importMasterClassification(const ordered_json& items);
    qint64 costItemCount();
    // The stored master classification version, or nothing.
    std::optional<QString> metadataValue();

    // Adds every active master item the project's cost structure lacks; existing rows stay.
    void ensureProjectCostStructure(const QString& projectId);
    // The active items in one system ("ZARNOVA" for the own ids and names), at most limit
    // rows; a search text matches id, name, code or title literally.
    ZarnRows classificationRows(int limit, const QString& search, const QString& system);
    // One row per listed cost position with its figures, computed live, followed by the
    // positions that have figures but are not listed (outside the search or the limit, or no
    // master item at all).
    ZarnRows controllingRows(int limit, const QString& projectId, const QString& system, const QString& search = {});
    // The keys of a controlling row in their order, for readers that show them in order.
    static const QStringList& controllingKeys();
    // The project's change orders ("change"), dayworks ("daywork") or invoices (anything else)
    // with "contract_code" and "bidder_name", newest first.
    ZarnRows avaExecutionEntries(const QString& projectId, const QString& kind);

private:
    ZarnDatabase& m_database;
};
