/*
 * Stores a parsed LV import as a tender, either over an existing one without offers or as a new
 * one. target gives the present nodes and whether offers exist; store then writes tender, nodes,
 * mask and import record in one transaction. The tender comes first because the later steps need
 * its id. The archived file lies outside the database, so a failure has to remove it separately.
 */
#include "core/data/controlling/ava_lv_import_store.h"

#include "core/ava/ava_lv_import.h"
#include "core/ava/ava_page_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/oz_mask.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <QFile>

bool AvaLvImportStore::hasOffers(const QString& tenderId)
{
    return !m_database.database()
                .rawQuery(QStringLiteral("SELECT 1 FROM ava_offers WHERE tender_id = ? LIMIT 1"), {tenderId})
                .isEmpty();
}

AvaLvImportTarget AvaLvImportStore::target(const QString& tenderId)
{
    AvaLvImportTarget out;
    out.nodes = CostControllingRepository(m_database).avaLvNodes(tenderId);
    out.hasOffers = hasOffers(tenderId);
    return out;
}

ZarnRow AvaLvImportStore::store(const AvaLvImportRequest& request)
{
    const AvaImportResult& result = request.result;
    const LvNorm norm = LvNorm::of(request.profileCode);
    // Declared outside the try so that the handler can see it. It stays empty until the file has
    // been archived.
    QString archived;
    try {
        return m_database.database().transaction([&](ZarnExecutor&) {
            CostControllingRepository costs(m_database);
            ZarnRow tender;
            if (request.target) {
                tender = *request.target;
                const QString tenderId = tender.text(QStringLiteral("id"));
                // Asked again inside the transaction, as an offer may have come in since target
                // was read. Throwing here leaves the nodes untouched.
                if (hasOffers(tenderId))
                    throw ZarnError(AvaLvImport::offersRefusal());
                costs.updateAvaTenderProfile(tenderId, norm.code());
                // The row in hand was read before the update, so it is given the new code too
                // before it is merged at the end.
                tender.insert(QStringLiteral("standard_profile"), norm.code());
            } else {
                const auto [code, title] =
                    CostControllingRepository::splitLvTitle(AvaLvImport::newTenderTitle(result, request.fileName));
                tender = costs.createManualAvaTender(request.projectId, norm.code(), title,
                                                     AvaLvImport::newTenderDescription(result, request.fileName), code);
            }
            const QString tenderId = tender.text(QStringLiteral("id"));
            ZarnRows nodes;
            nodes.reserve(result.nodes.size());
            for (const AvaImportNode& node : result.nodes)
                nodes.append(node.toRow({}));
            costs.replaceAvaLvNodesFromImport(tenderId, nodes);

            AvaLvStructureRepository structure(m_database);
            // The file's own mask comes first, then the one the tender has. If the norm does not
            // allow that choice, its default is used, so the stored mask fits the profile.
            OzMask mask = result.maskSpec ? OzMask::parse(*result.maskSpec) : structure.mask(tenderId);
            if (!norm.allowsMask(mask))
                mask = norm.defaultMask();
            structure.setMask(tenderId, mask);

            AvaExchangeImport file;
            file.bytes = request.bytes;
            file.diagnostics = AvaLvImport::diagnosticsJson(result);
            file.fileName = request.fileName;
            file.formatCode = result.formatCode;
            file.formatLabel = result.formatLabel;
            file.projectId = request.projectId;
            file.tenderId = tenderId;
            file.validationStatus = result.validationStatus();
            // Kept from here on, as the merge below or the commit can still fail.
            archived = costs.recordAvaExchangeImport(file);
            return AvaPageRules::mergedTender(tender, costs.avaTender(tenderId));
        });
    } catch (...) {
        // The transaction took back every row; the archived file goes with them.
        if (!archived.isEmpty())
            QFile::remove(archived);
        // Passed on unchanged, so the caller still gets the refusal or the database error.
        throw;
    }
}
