/*
 * Keeps the status lists and the table of moves that the checks consult: isReleased and
 * releasedSqlList both draw on released, so code and queries agree, and allows asks allowedFrom.
 * The lists are static locals, so the returned references stay valid after the call.
 */
#include "core/ava/invoice_status.h"

#include <QHash>

namespace InvoiceStatus {

const QStringList& all()
{
    static const QStringList statuses{received, inReview, corrected, approved, partiallyPaid, paid, cancelled};
    return statuses;
}

const QStringList& released()
{
    static const QStringList statuses{approved, partiallyPaid, paid};
    return statuses;
}

QString releasedSqlList()
{
    QStringList quoted;
    for (const QString& status : released())
        quoted << QStringLiteral("'%1'").arg(status);
    return quoted.join(QStringLiteral(", "));
}

bool isKnown(const QString& status)
{
    return all().contains(status);
}

bool isReleased(const QString& status)
{
    return released().contains(status);
}

bool isOpenForReview(const QString& status)
{
    return status == received || status == inReview || status == corrected;
}

QString effective(const QString& stored)
{
    // Only an empty text is replaced; allowedFrom does not do this itself and would allow no move
    // from one.
    return stored.isEmpty() ? received : stored;
}

const QStringList& allowedFrom(const QString& current)
{
    // Approval is reached only through in_review or corrected; once partially paid, an invoice
    // cannot be cancelled, while a cancelled one may return to received.
    static const QHash<QString, QStringList> table{
        {received, {received, inReview, cancelled}},
        {inReview, {inReview, corrected, approved, cancelled}},
        {corrected, {corrected, inReview, approved, cancelled}},
        {approved, {approved, partiallyPaid, paid, cancelled}},
        {partiallyPaid, {partiallyPaid, paid}},
        {paid, {paid}},
        {cancelled, {cancelled, received}},
    };
    static const QStringList none;
    const auto it = table.constFind(current);
    return it == table.constEnd() ? none : *it;
}

bool allows(const QString& current, const QString& next)
{
    return allowedFrom(current).contains(next);
}

} // namespace InvoiceStatus
