/*
 * Compares the stored version marker and the item count with what a seeded database shows and, if
 * either falls short, loads a JSON list and hands it to the repository.
 */
#include "core/data/controlling/master_classification_service.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QFile>

const QString MasterClassificationService::assetPath = QStringLiteral(":/data/zarnova_master_classification.json");

namespace {

QByteArray readAsset()
{
    QFile file(MasterClassificationService::assetPath);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("ZARNOVA Masterklassifikation: Asset nicht gefunden."));
    return file.readAll();
}

} // namespace

// An empty std::function tests false, so the default argument selects readAsset. The repository is
// held by reference and must outlive the service.
MasterClassificationService::MasterClassificationService(CostControllingRepository& repository, AssetLoader loader)
    : m_repository(repository), m_loader(loader ? std::move(loader) : AssetLoader(readAsset))
{
}

void MasterClassificationService::ensureSeeded()
{
    // Both conditions must hold to skip the import: "V2" with 0 items imports again, and so does a
    // missing marker with 500 items, since an empty optional never equals a string.
    const std::optional<QString> version = m_repository.metadataValue();
    const qint64 count = m_repository.costItemCount();
    if (version == QStringLiteral("V2") && count >= 1)
        return;
    const ordered_json items = ZarnJson::parse(m_loader());
    if (!items.is_array())
        throw ZarnError(QStringLiteral("ZARNOVA Masterklassifikation: Asset ist keine Liste."));
    m_repository.importMasterClassification(items);
}
