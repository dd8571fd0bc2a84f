#pragma once

#include "core/data/zarn_row.h"

#include <QString>
#include <QStringList>
#include <optional>

// The hash chain of an invoice's audit trail, and its check against the stored rows.
namespace InvoiceAuditChain {

// SHA-256 in lower-case hex of the UTF-8 text.
QString sha256(const QString& text);

// The hash of one event: invoice id, sequence, type, from- and to-status ("null" when absent),
// description, details JSON, previous hash and creation time joined by "|".
QString eventHash(const QString& invoiceId, qint64 sequence, const QString& eventType,
                  const std::optional<QString>& fromStatus, const std::optional<QString>& toStatus,
                  const QString& description, const QString& payload, const QString& previousHash,
                  const QString& createdAt);

// What does not fit, in order, as German lines: the events (rows of ava_invoice_audit_events by
// sequence), the snapshots (rows of ava_invoice_snapshots) and the approval decisions (rows of
// ava_invoice_approvals). Empty for an intact chain.
QStringList verify(const ZarnRows& events, const ZarnRows& snapshots, const ZarnRows& approvals);

} // namespace InvoiceAuditChain
