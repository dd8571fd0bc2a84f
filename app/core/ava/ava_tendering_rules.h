#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the tendering stage without widgets: the procedures, the invitation statuses,
// the date texts, the deadline badge and the stage's messages.
namespace AvaTenderingRules {

// The six award procedures, in the drop-down's order.
const QStringList& procedures();
// The stored procedure when it is one of the six, else the empty choice.
QString procedureChoice(const QString& stored);

// The invitation statuses in display order: "invited", "sent", "declined", "received".
const QStringList& statuses();
// "Vorgesehen", "Unterlagen versendet", "Abgesagt", "Angebot eingegangen"; an unknown status itself.
QString statusLabel(const QString& status);

// A stored day or day and time as the screen shows it: fewer than 10 characters "", a text that
// does not parse unchanged, "DD.MM.YYYY" for a day, "DD.MM.YYYY, HH:MM Uhr" for a longer value
// (its own clock time, no zone conversion).
QString dateText(const QString& value);

// The deadline badge: its text and tint.
enum class Tone { muted, warning, accent };
struct Badge {
    QString text;
    Tone tone = Tone::accent;
};
// The badge of a stored offer deadline seen on `today` (calendar days between the two local
// days); none when the deadline does not parse as a day.
std::optional<Badge> deadlineBadge(const QString& offerDeadline, const QDate& today);
// "muted", "warning", "accent".
QString toneName(Tone tone);

// The day a picker starts on: the stored value's day, else `fallback`.
QDate initialDay(const QString& stored, const QDate& fallback);
// The stored value after picking: the day, with a time "<Tag>THH:MM" (a cancelled time 10:00).
QString pickedValue(const QDate& day, bool withTime, const std::optional<QTime>& time);
// The time picker's start: the stored value's hour and minute, else 10:00.
QTime initialTime(const QString& stored);

// The snack after a status was set to "received".
QString receivedSnack(const QString& bidderName);
// The snack after marking all as sent.
QString sentAllSnack(int count);

} // namespace AvaTenderingRules
