/*
 * Translates stored tendering texts into what the screen shows (choices, labels, dates, a deadline
 * badge, picker start values) and turns a picked day and time back into a stored text. Dates
 * travel as strings: the reading functions drop texts under ten characters and hand the rest to
 * one shared parser, and pickedValue writes ISO forms that this parser reads again. Apart from
 * constant lists built on first use, nothing is kept between calls.
 */
#include "core/ava/ava_tendering_rules.h"

#include <QDateTime>
#include <QTime>

namespace AvaTenderingRules {

namespace {

std::optional<QDateTime> parsed(const QString& value)
{
    // Length alone picks the form. A ten-character day becomes midnight of that day, so callers
    // can use date() and time() for either form.
    if (value.size() == 10) {
        const QDate day = QDate::fromString(value, Qt::ISODate);
        return day.isValid() ? std::optional<QDateTime>(QDateTime(day, QTime(0, 0))) : std::nullopt;
    }
    const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

} // namespace

const QStringList& procedures()
{
    static const QStringList list = {
        QStringLiteral("Direktvergabe"),
        QStringLiteral("Direktvergabe mit vorheriger Bekanntmachung"),
        QStringLiteral("Nicht offenes Verfahren ohne Bekanntmachung"),
        QStringLiteral("Nicht offenes Verfahren mit Bekanntmachung"),
        QStringLiteral("Offenes Verfahren"),
        QStringLiteral("Verhandlungsverfahren"),
    };
    return list;
}

QString procedureChoice(const QString& stored)
{
    // The comparison is exact, so a value that differs only in case or blanks also gives the empty
    // choice.
    return procedures().contains(stored) ? stored : QString();
}

const QStringList& statuses()
{
    static const QStringList list = {QStringLiteral("invited"), QStringLiteral("sent"), QStringLiteral("declined"),
                                     QStringLiteral("received")};
    return list;
}

QString statusLabel(const QString& status)
{
    // Labels pair with statuses() by position: "declined" has index 2 and gives "Abgesagt". Both
    // lists must change together, or a status gets the wrong label or an index beyond the list.
    static const QStringList labels = {QStringLiteral("Vorgesehen"), QStringLiteral("Unterlagen versendet"),
                                       QStringLiteral("Abgesagt"), QStringLiteral("Angebot eingegangen")};
    const qsizetype index = statuses().indexOf(status);
    return index < 0 ? status : labels[index];
}

QString dateText(const QString& value)
{
    if (value.size() < 10)
        return {};
    const std::optional<QDateTime> at = parsed(value);
    if (!at)
        return value;
    const QString day = at->date().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.size() == 10)
        return day;
    return day + QStringLiteral(", ") + at->time().toString(QStringLiteral("HH:mm")) + QStringLiteral(" Uhr");
}

std::optional<Badge> deadlineBadge(const QString& offerDeadline, const QDate& today)
{
    if (offerDeadline.size() < 10)
        return std::nullopt;
    const std::optional<QDateTime> at = parsed(offerDeadline);
    if (!at)
        return std::nullopt;
    // Calendar days, not hours / 24: a day with a clock change still counts as one.
    const qint64 days = today.daysTo(at->date());
    // The clock time plays no part, so a deadline at 09:00 still counts as today in the afternoon
    // and expires on the next day.
    if (days < 0)
        return Badge{QStringLiteral("Angebotsfrist abgelaufen"), Tone::muted};
    if (days == 0)
        return Badge{QStringLiteral("Angebotsfrist heute"), Tone::warning};
    // Seen on 10 March, a deadline on 13 March gives 3 and the warning tint, one on 14 March gives
    // 4 and accent.
    return Badge{QStringLiteral("Noch %1 Tage bis zur Angebotsfrist").arg(days),
                 days <= 3 ? Tone::warning : Tone::accent};
}

QString toneName(Tone tone)
{
    switch (tone) {
    case Tone::muted:
        return QStringLiteral("muted");
    case Tone::warning:
        return QStringLiteral("warning");
    case Tone::accent:
        break;
    }
    return QStringLiteral("accent");
}

QDate initialDay(const QString& stored, const QDate& fallback)
{
    const std::optional<QDateTime> at = stored.size() < 10 ? std::nullopt : parsed(stored);
    return at ? at->date() : fallback;
}

QTime initialTime(const QString& stored)
{
    const std::optional<QDateTime> at = stored.size() < 10 ? std::nullopt : parsed(stored);
    // Seconds are dropped. A stored day without time starts at 00:00, because it parses as
    // midnight; 10:00 is for values that give no date.
    return at ? QTime(at->time().hour(), at->time().minute()) : QTime(10, 0);
}

QString pickedValue(const QDate& day, bool withTime, const std::optional<QTime>& time)
{
    const QString text = day.toString(Qt::ISODate);
    if (!withTime)
        return text;
    // 14 March 2026 without a chosen time becomes "2026-03-14T10:00".
    return text + QLatin1Char('T') + time.value_or(QTime(10, 0)).toString(QStringLiteral("HH:mm"));
}

QString receivedSnack(const QString& bidderName)
{
    return QStringLiteral("Angebot von ") + bidderName +
           QStringLiteral(" angelegt. Preise unter „Angebote“ erfassen oder einlesen.");
}

QString sentAllSnack(int count)
{
    return QString::number(count) + QStringLiteral(" Bieter als versendet markiert.");
}

} // namespace AvaTenderingRules
