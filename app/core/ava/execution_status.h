#pragma once

#include <QString>
#include <QStringList>

// The status values of the three execution entry kinds ("change", "daywork", "invoice") with
// their German labels and tones: one table for every list that shows an entry's status.
namespace ExecutionStatus {

// The tone a status is shown in (the colour of its chip).
enum class Tone { neutral, info, success, warning, critical };

// The values of a kind in the order the status menu lists them: change orders and dayworks
// "open", "approved", "rejected"; invoices (any other kind) the seven invoice statuses.
const QStringList& values(const QString& kind);
// "Offen", "Eingegangen", "In Prüfung", …; any other value itself.
QString label(const QString& status);
// info for open and received, warning for in_review, corrected and partially_paid, success for
// approved and paid, critical for rejected and cancelled, neutral for any other value.
Tone tone(const QString& status);
// The status as the list shows it and the menu marks it: a value outside the kind's values (a
// missing one too) as the kind's first value ("open", or "received" for invoices).
QString effective(const QString& kind, const QString& stored);

} // namespace ExecutionStatus
