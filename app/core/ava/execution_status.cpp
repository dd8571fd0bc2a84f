/*
 * Maps stored status strings to the values, labels and tones the lists show. values() picks the
 * list for a kind, effective() falls back within that list, and label() and tone() read one shared
 * table that does not depend on the kind.
 */
#include "core/ava/execution_status.h"

#include "core/ava/invoice_status.h"

#include <QHash>

namespace ExecutionStatus {

const QStringList& values(const QString& kind)
{
    // Static because the function returns a reference, which has to stay valid after the call.
    static const QStringList entries = {QStringLiteral("open"), QStringLiteral("approved"), QStringLiteral("rejected")};
    if (kind == u"change" || kind == u"daywork")
        return entries;
    return InvoiceStatus::all();
}

namespace {

struct Look {
    QString label;
    Tone tone;
};

const QHash<QString, Look>& looks()
{
    static const QHash<QString, Look> table = {
        {QStringLiteral("open"), {QStringLiteral("Offen"), Tone::info}},
        {QStringLiteral("received"), {QStringLiteral("Eingegangen"), Tone::info}},
        {QStringLiteral("in_review"), {QStringLiteral("In Prüfung"), Tone::warning}},
        {QStringLiteral("corrected"), {QStringLiteral("Korrigiert"), Tone::warning}},
        {QStringLiteral("approved"), {QStringLiteral("Freigegeben"), Tone::success}},
        {QStringLiteral("partially_paid"), {QStringLiteral("Teilbezahlt"), Tone::warning}},
        {QStringLiteral("paid"), {QStringLiteral("Bezahlt"), Tone::success}},
        {QStringLiteral("rejected"), {QStringLiteral("Abgelehnt"), Tone::critical}},
        {QStringLiteral("cancelled"), {QStringLiteral("Storniert"), Tone::critical}},
    };
    return table;
}

} // namespace

QString label(const QString& status)
{
    // Both looks() calls return the same static table, so the iterator may be compared with its
    // cend().
    const auto it = looks().constFind(status);
    return it == looks().cend() ? status : it->label;
}

Tone tone(const QString& status)
{
    const auto it = looks().constFind(status);
    return it == looks().cend() ? Tone::neutral : it->tone;
}

QString effective(const QString& kind, const QString& stored)
{
    const QStringList& known = values(kind);
    // front() needs a list that is not empty. "paid" stored for a "change" becomes "open".
    return known.contains(stored) ? stored : known.front();
}

} // namespace ExecutionStatus
