#pragma once

#include <QString>
#include <QStringList>

// The statuses of an incoming invoice as stored, the released ones and the moves the status
// change allows: one table for the repository and the screens.
namespace InvoiceStatus {

inline const QString received = QStringLiteral("received");
inline const QString inReview = QStringLiteral("in_review");
inline const QString corrected = QStringLiteral("corrected");
inline const QString approved = QStringLiteral("approved");
inline const QString partiallyPaid = QStringLiteral("partially_paid");
inline const QString paid = QStringLiteral("paid");
inline const QString cancelled = QStringLiteral("cancelled");

// The seven statuses in their order of the lifecycle.
const QStringList& all();
// "approved", "partially_paid" and "paid": they count as earlier invoices, as used order value,
// in the cashflow and in the controlling figures.
const QStringList& released();
// The released statuses quoted for an SQL IN ( … ) list.
QString releasedSqlList();
bool isKnown(const QString& status);
bool isReleased(const QString& status);
// "received", "in_review" and "corrected": the review may still change their figures, and the
// contract's chain recalculates them.
bool isOpenForReview(const QString& status);
// A missing (empty) status reads as "received".
QString effective(const QString& stored);
// The statuses a status change may set from `current` (itself included); empty for a status
// outside the seven, which allows no change at all.
const QStringList& allowedFrom(const QString& current);
bool allows(const QString& current, const QString& next);

} // namespace InvoiceStatus
