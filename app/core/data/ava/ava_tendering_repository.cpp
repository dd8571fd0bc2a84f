/*
 * Keeps a tender's schedule dates and tracks each bidder from invitation through sending to
 * receipt, with all state in the database. upgradeSchema has to run first, as the other methods
 * rely on the columns and the invitation table it adds. From there invite creates an invitation,
 * invitations loads it joined with its bidder and offer, and such a loaded row is what
 * setStatusWith expects back. Steps that write more than one table share a transaction, so they
 * take effect together or not at all.
 */
#include "core/data/ava/ava_tendering_repository.h"

#include "core/data/zarn_database.h"
#include "core/data/zarn_schema_builders.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"

void AvaTenderingRepository::upgradeSchema(ZarnExecutor& tx)
{
    const QSet<QString> columns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_tenders"));
    // An empty column set stands for a missing table, on which the ALTER statements below would
    // fail.
    if (columns.isEmpty())
        return;
    for (const char* name : {"procedure", "offer_deadline", "opening_at", "binding_until"}) {
        const QString column = QString::fromLatin1(name);
        // SQLite has no IF NOT EXISTS for ADD COLUMN, so this check is what lets the upgrade run
        // again on a database that already has the columns. The empty default is needed because
        // SQLite refuses to add a NOT NULL column without one.
        if (!columns.contains(column))
            tx.execute(QStringLiteral("ALTER TABLE ava_tenders ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(column));
    }
    // The UNIQUE pair allows one invitation per bidder and tender; invite relies on it to make a
    // repeated invitation a no-op.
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

AvaTenderingRepository::AvaTenderingRepository(ZarnDatabase& database) : m_database(database) {}

ZarnRow AvaTenderingRepository::tender(const QString& tenderId)
{
    const ZarnRows rows =
        m_database.database().rawQuery(QStringLiteral("SELECT * FROM ava_tenders WHERE id = ? LIMIT 1"), {tenderId});
    return rows.isEmpty() ? ZarnRow() : rows.front();
}

ZarnRows AvaTenderingRepository::invitations(const QString& tenderId)
{
    // The subquery picks the bidder's offer with the lowest rowid, so several offers still give
    // one row per invitation. Its null result is what setStatusWith reads as "no offer yet".
    return m_database.database().rawQuery(
        QStringLiteral("SELECT i.*, b.name AS bidder_name, b.email, b.phone, (SELECT o.id FROM ava_offers o "
                       "WHERE o.tender_id = i.tender_id AND o.bidder_id = i.bidder_id ORDER BY o.rowid LIMIT 1) "
                       "AS offer_id FROM ava_tender_invitations i JOIN ava_bidders b ON b.id = i.bidder_id "
                       "WHERE i.tender_id = ? ORDER BY b.name COLLATE NOCASE, i.rowid"),
        {tenderId});
}

ZarnRows AvaTenderingRepository::projectBidders(const QString& projectId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_bidders WHERE project_id = ? ORDER BY name COLLATE NOCASE, rowid"),
        {projectId});
}

QString AvaTenderingRepository::invite(const QString& projectId, const QString& tenderId, const QString& name,
                                       const QString& email, const QString& phone)
{
    const QString now = ZarnClock::nowUtcIso();
    const QString trimmed = name.trimmed();
    const QString mail = email.trimmed();
    const QString tel = phone.trimmed();
    // Bidder and invitation are written together, so a failed invitation leaves no new bidder or
    // changed contact data behind.
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // zarn_lower on both sides, as the offers find their bidder: SQLite's LOWER folds A to Z only.
        const ZarnRows found =
            tx.rawQuery(QStringLiteral("SELECT id FROM ava_bidders WHERE project_id = ? AND zarn_lower(name) = "
                                       "zarn_lower(?) ORDER BY rowid LIMIT 1"),
                        {projectId, trimmed});
        QString bidderId;
        if (found.isEmpty()) {
            bidderId = QStringLiteral("bidder-%1-%2").arg(projectId).arg(ZarnIdFactory::uniqueMicros());
            tx.execute(QStringLiteral("INSERT INTO ava_bidders (id, project_id, name, email, phone, created_at) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {bidderId, projectId, trimmed, mail, tel, now});
        } else {
            bidderId = found.front().text(QStringLiteral("id"));
            QVariantMap changes;
            // Only typed contact data goes into the update: with a new phone and a blank e-mail,
            // the stored e-mail stays.
            if (!mail.isEmpty())
                changes.insert(QStringLiteral("email"), mail);
            if (!tel.isEmpty())
                changes.insert(QStringLiteral("phone"), tel);
            if (!changes.isEmpty())
                tx.update(QStringLiteral("ava_bidders"), changes, QStringLiteral("id = ?"), {bidderId});
        }
        // For a bidder already invited to this tender the insert is ignored, and the existing row
        // keeps its status and dates: one at 'received' stays there.
        tx.execute(
            QStringLiteral("INSERT OR IGNORE INTO ava_tender_invitations (id, tender_id, bidder_id, status, "
                           "created_at) VALUES (?, ?, ?, 'invited', ?)"),
            {QStringLiteral("inv-%1-%2").arg(tenderId).arg(ZarnIdFactory::uniqueMicros()), tenderId, bidderId, now});
        return bidderId;
    });
}

// Decides by the values in the passed row, not by a fresh read. The row must come from
// invitations, because bidder_name and offer_id are joined in and are no columns of the invitation
// table.
void AvaTenderingRepository::setStatusWith(
    const ZarnRow& invitation, const QString& status,
    const std::function<void(const QString& bidderName, const QString& tenderId)>& makeOffer)
{
    const QString today = ZarnClock::today().toString(Qt::ISODate);
    QVariantMap changes{{QStringLiteral("status"), status}};
    // Sent on Monday and set to "sent" again on Wednesday, the row keeps Monday; the receipt day
    // below is overwritten each time instead.
    if (status == u"sent" && invitation.text(QStringLiteral("sent_at")).isEmpty())
        changes.insert(QStringLiteral("sent_at"), today);
    if (status == u"received")
        changes.insert(QStringLiteral("received_at"), today);
    // One transaction: a failed offer leaves the invitation as it was.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        tx.update(QStringLiteral("ava_tender_invitations"), changes, QStringLiteral("id = ?"),
                  {invitation.value(QStringLiteral("id"))});
        // A row loaded with an offer id gets no second offer when it is marked received again.
        if (status == u"received" && invitation.value(QStringLiteral("offer_id")).isNull())
            makeOffer(invitation.text(QStringLiteral("bidder_name")), invitation.text(QStringLiteral("tender_id")));
    });
}

int AvaTenderingRepository::markAllSent(const QString& tenderId)
{
    // The status filter leaves invitations already sent or received alone, so their send day is
    // not overwritten and their status does not fall back.
    return m_database.database().update(QStringLiteral("ava_tender_invitations"),
                                        {{QStringLiteral("status"), QStringLiteral("sent")},
                                         {QStringLiteral("sent_at"), ZarnClock::today().toString(Qt::ISODate)}},
                                        QStringLiteral("tender_id = ? AND status = 'invited'"), {tenderId});
}

void AvaTenderingRepository::setSchedule(const QString& tenderId, const Schedule& schedule)
{
    QVariantMap changes;
    // A missing value and an empty one differ: nullopt leaves the column out of the update, while
    // an empty string is written and clears the stored date.
    const auto put = [&](const char* column, const std::optional<QString>& value) {
        if (value)
            changes.insert(QString::fromLatin1(column), *value);
    };
    put("procedure", schedule.procedure);
    put("offer_deadline", schedule.offerDeadline);
    put("opening_at", schedule.openingAt);
    put("binding_until", schedule.bindingUntil);
    // With all four values missing there is no column to set, so no statement is run.
    if (!changes.isEmpty())
        m_database.database().update(QStringLiteral("ava_tenders"), changes, QStringLiteral("id = ?"), {tenderId});
}

// With the row gone the unique pair is free again, so a later invite starts afresh at 'invited'
// with empty dates.
void AvaTenderingRepository::remove(const QString& invitationId)
{
    m_database.database().remove(QStringLiteral("ava_tender_invitations"), QStringLiteral("id = ?"), {invitationId});
}
