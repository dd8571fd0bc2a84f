#include "core/data/ava/ava_tendering_repository.h"

#include "core/data/zarn_schema_builders.h"

void AvaTenderingRepository::upgradeSchema(ZarnExecutor& tx)
{
    const QSet<QString> columns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_tenders"));
    if (columns.isEmpty())
        return;
    for (const char* name : {"procedure", "offer_deadline", "opening_at", "binding_until"}) {
        const QString column = QString::fromLatin1(name);
        if (!columns.contains(column))
            tx.execute(QStringLiteral("ALTER TABLE ava_tenders ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(column));
    }
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_tender_invitations (
        id TEXT PRIMARY KEY,
        tender_id TEXT NOT NULL REFERENCES ava_tenders(id) ON DELETE CASCADE,
        bidder_id TEXT NOT NULL REFERENCES ava_bidders(id) ON DELETE CASCADE,
        status TEXT NOT NULL DEFAULT 'invited',
        sent_at TEXT NOT NULL DEFAULT '',
        received_at TEXT NOT NULL DEFAULT '',
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        UNIQUE(tender_id, bidder_id)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_tender_invitations_tender ON ava_tender_invitations(tender_id, status)"));
}
