/*
 * Builds the SHA-256 values that link an invoice's audit events and checks stored rows against
 * them. verify makes one pass over the events, recomputing each hash with eventHash, comparing
 * each back reference with the hash stored in the row before, and collecting the decisions
 * recorded in approval events. It then checks the snapshots' checksums and pairs each approval row
 * with one collected decision. A mismatch does not end the check; findings accumulate in one list.
 * Events must arrive sorted by sequence_no, since only the snapshots are sorted here.
 */
#include "core/ava/invoice_audit_chain.h"

#include "core/format/zarn_json.h"

#include <QCryptographicHash>
#include <algorithm>

namespace InvoiceAuditChain {

QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString eventHash(const QString& invoiceId, qint64 sequence, const QString& eventType,
                  const std::optional<QString>& fromStatus, const std::optional<QString>& toStatus,
                  const QString& description, const QString& payload, const QString& previousHash,
                  const QString& createdAt)
{
    const QString null = QStringLiteral("null");
    // Order and separator are part of the stored format: changing either would make the hashes
    // already stored mismatch. A first event without statuses joins as
    // "id|1|type|null|null|description|payload||createdAt", the empty field being the previous
    // hash.
    const QStringList parts{invoiceId,
                            QString::number(sequence),
                            eventType,
                            fromStatus.value_or(null),
                            toStatus.value_or(null),
                            description,
                            payload,
                            previousHash,
                            createdAt};
    return sha256(parts.join(QLatin1Char('|')));
}

namespace {

std::optional<QString> optionalText(const ZarnRow& row, const QString& column)
{
    // Reads the raw value so that a null column stays distinct from an empty text: eventHash joins
    // the first as "null" and the second as nothing.
    const QVariant value = row.value(column);
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// The approval decision an event records: its stage, name and decision id (may be empty).
struct RecordedDecision {
    qint64 stage = 0;
    QString by;
    QString approvalId;
    bool approved = false;
};

} // namespace

QStringList verify(const ZarnRows& events, const ZarnRows& snapshots, const ZarnRows& approvals)
{
    QStringList findings;
    qint64 expected = 1;
    QString previousHash;
    QList<RecordedDecision> decisions;
    for (const ZarnRow& event : events) {
        const qint64 sequence = event.int64(QStringLiteral("sequence_no"));
        // Reports each number of a gap separately: after events 1 and 2 the next is 5, so expected
        // runs from 3 to 4 and gives two findings.
        for (; expected < sequence; ++expected)
            findings << QStringLiteral("Ereignis %1 fehlt.").arg(expected);
        expected = sequence + 1;
        const QString invoiceId = event.text(QStringLiteral("invoice_id"));
        const QString type = event.text(QStringLiteral("event_type"));
        const QString payload = event.text(QStringLiteral("payload_json"));
        const QString hash =
            eventHash(invoiceId, sequence, type, optionalText(event, QStringLiteral("from_status")),
                      optionalText(event, QStringLiteral("to_status")), event.text(QStringLiteral("description")),
                      payload, event.text(QStringLiteral("previous_hash")), event.text(QStringLiteral("created_at")));
        if (hash != event.text(QStringLiteral("event_hash")))
            findings << QStringLiteral("Ereignis %1: Prüfsumme passt nicht zum Inhalt.").arg(sequence);
        // previousHash starts empty, so the first event has to carry an empty reference.
        if (event.text(QStringLiteral("previous_hash")) != previousHash)
            findings << QStringLiteral("Ereignis %1: Verweis auf das vorige Ereignis passt nicht.").arg(sequence);
        // Carries on the stored hash, not the recomputed one, so an event with altered content is
        // reported once and does not make its successors fail too.
        previousHash = event.text(QStringLiteral("event_hash"));
        if (type == QLatin1String("approval_stage") || type == QLatin1String("approval_rejected")) {
            // A payload that does not parse or is no object adds no decision, so that event cannot
            // support an approval row below.
            const std::optional<ordered_json> details = ZarnJson::tryParse(payload.toUtf8());
            if (details && details->is_object())
                decisions.append({ZarnJson::readInt(*details, "stage"), ZarnJson::readString(*details, "by"),
                                  ZarnJson::readString(*details, "approval_id"),
                                  type == QLatin1String("approval_stage")});
        }
    }
    // Sorts a copy, so snapshot findings come by ascending version whatever order the caller's
    // rows have.
    QList<ZarnRow> ordered(snapshots.begin(), snapshots.end());
    std::sort(ordered.begin(), ordered.end(), [](const ZarnRow& a, const ZarnRow& b) {
        return a.int64(QStringLiteral("version_no")) < b.int64(QStringLiteral("version_no"));
    });
    for (const ZarnRow& snapshot : ordered) {
        if (sha256(snapshot.text(QStringLiteral("snapshot_json"))) != snapshot.text(QStringLiteral("checksum")))
            findings << QStringLiteral("Snapshot V%1: Prüfsumme passt nicht zum Inhalt.")
                            .arg(snapshot.int64(QStringLiteral("version_no")));
    }
    // Each decision is matched by one event of its kind, stage and name (and id where recorded).
    QList<bool> used(decisions.size(), false);
    for (const ZarnRow& approval : approvals) {
        const qint64 stage = approval.int64(QStringLiteral("stage"));
        const QString by = approval.text(QStringLiteral("by_name"));
        const QString id = approval.text(QStringLiteral("id"));
        const bool approved = approval.text(QStringLiteral("decision")) == QLatin1String("approved");
        bool matched = false;
        for (qsizetype i = 0; i < decisions.size() && !matched; ++i) {
            const RecordedDecision& d = decisions[i];
            // An event vouches for one row only: with two identical approval rows and a single
            // fitting event, the second row is reported.
            if (used[i] || d.stage != stage || d.by != by || d.approved != approved ||
                (!d.approvalId.isEmpty() && d.approvalId != id))
                continue;
            used[i] = true;
            matched = true;
        }
        if (!matched)
            findings << QStringLiteral("Freigabe Stufe %1 von %2: kein passendes Auditereignis.").arg(stage).arg(by);
    }
    return findings;
}

} // namespace InvoiceAuditChain
