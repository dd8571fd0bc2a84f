/*
 * Computes what the schedule view of a 3D model shows: the date range of the tasks, the slider
 * position, the task rows, the legend figures and the paint command for the viewer. The functions
 * are free of side effects and take the view's state as an argument, so each call works the
 * results out anew. range() is the base of the slider functions: span() gives the slider's length,
 * sliderValue() maps the shown day to a position and dayOfSlider() maps a position back to a day.
 * states() feeds the colours of the model, while rows() colours each task by its own state.
 */
#include "core/bim/ifc_3d_4d_rules.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace Ifc3d4dRules {

// Day and month are padded to two digits with zeros, so 5 March 2024 reads "05.03.2024".
QString date(const ZarnDateTime& day)
{
    const QDate d = day.date();
    return QStringLiteral("%1.%2.%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

ZarnDateTime plusDays(const ZarnDateTime& day, qint64 days)
{
    // Stepped by the calendar: a clock change inside the step keeps the time of day.
    const QDate d = day.date().addDays(days);
    const QTime t = day.time();
    // The result is built in the same time base as the input, UTC or local. From 14:00 on the eve
    // of a clock change, one day on is again 14:00, although 23 or 25 hours have passed.
    const auto make = day.isUtc() ? &ZarnDateTime::utc : &ZarnDateTime::local;
    return make(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), day.microsecond());
}

qint64 daysBetween(const ZarnDateTime& from, const ZarnDateTime& to)
{
    // The time of day does not count: from 23:00 to 01:00 of the next day is 1. The result is
    // negative when the second day lies before the first.
    return from.date().daysTo(to.date());
}

QString emptyHint()
{
    return QStringLiteral("Im Bauzeitenplan des Projekts gibt es noch keine Vorgänge. Termine → Bauzeitenplan "
                          "anlegen, dann hier Bauteile zuordnen.");
}

std::optional<std::pair<ZarnDateTime, ZarnDateTime>> range(const QList<BimTask>& tasks)
{
    if (tasks.isEmpty())
        return std::nullopt;
    // Start and end are tracked separately, so the two ends of the range may come from different
    // tasks.
    ZarnDateTime first = tasks.front().startDate;
    ZarnDateTime last = tasks.front().endDate;
    for (const BimTask& task : tasks) {
        first = std::min(first, task.startDate);
        last = std::max(last, task.endDate);
    }
    return std::make_pair(first, last);
}

int span(const QList<BimTask>& tasks)
{
    const auto r = range(tasks);
    if (!r)
        return 1;
    // A plan that starts and ends on the same date still gives 1, so the slider keeps a length.
    // The upper bound also keeps the cast to int within range.
    return int(std::clamp<qint64>(daysBetween(r->first, r->second), 1, maxSpan));
}

std::optional<ZarnDateTime> shownDay(const Ifc3d4dState& state)
{
    if (state.day)
        return state.day;
    if (const auto r = range(state.tasks))
        return r->first;
    return std::nullopt;
}

int sliderValue(const Ifc3d4dState& state)
{
    const auto r = range(state.tasks);
    const auto shown = shownDay(state);
    if (!r || !shown)
        return 0;
    // With tasks from 3 to 21 June the span is 18 and a key day of 10 June gives 7. A key day
    // outside the range sits at the nearer end of the slider.
    return int(std::clamp<qint64>(daysBetween(r->first, *shown), 0, span(state.tasks)));
}

ZarnDateTime dayOfSlider(const Ifc3d4dState& state, double value)
{
    const auto r = range(state.tasks);
    if (!r)
        return state.day.value_or(ZarnDateTime());
    // Steps from the earliest start and keeps its time of day. A value of 7.4 gives the 7th day
    // after the start, and a value that is not finite gives the start itself. The result is not
    // limited to the end of the range here; clamped() does that.
    return plusDays(r->first, std::isfinite(value) ? std::lround(value) : 0);
}

ZarnDateTime clamped(const QList<BimTask>& tasks, const ZarnDateTime& day)
{
    const auto r = range(tasks);
    if (!r)
        return day;
    // Full timestamps are compared, so a moment on the last date but after the latest end is
    // pulled back to that end.
    if (day < r->first)
        return r->first;
    if (day > r->second)
        return r->second;
    return day;
}

Bim4dStates states(const Ifc3d4dState& state)
{
    // Unlike shownDay(), this does not fall back to the earliest start: without a key day no
    // element has a state.
    if (!state.day)
        return {};
    return bim4dStatesOn(*state.day, state.tasks, state.links);
}

QStringList guidsOfTask(const Ifc3d4dState& state, const QString& taskId)
{
    QStringList guids;
    for (const BimTaskLink& link : state.links)
        if (link.taskId == taskId)
            guids.append(link.guid);
    return guids;
}

int directOfTask(const Ifc3d4dState& state, const QString& taskId)
{
    return int(std::count_if(state.links.cbegin(), state.links.cend(),
                             [&](const BimTaskLink& link) { return link.taskId == taskId && link.direct; }));
}

std::array<int, 4> counts(const Bim4dStates& states)
{
    std::array<int, 4> n{0, 0, 0, 0};
    // The state's enum value is the array index, so the four states must stay numbered 0 to 3.
    for (const auto& entry : states)
        ++n[std::size_t(entry.second)];
    return n;
}

QString legendText(Bim4dState state, int count)
{
    return Bim4dStateText::label(state) + u' ' + QString::number(count);
}

QString countLine(const Bim4dStates& states)
{
    return QString::number(states.size()) +
           QStringLiteral(" Bauteile mit Terminen – direkt zugeordnet oder über die LV-Positionen im Leistungsumfang "
                          "des Vorgangs.");
}

bool matches(const BimTask& task, const QString& search)
{
    if (search.isEmpty())
        return true;
    // Both sides are put in lower case, so "roh" finds the trade "Rohbau". The search text is not
    // trimmed; blanks in it have to match too.
    const QString needle = search.toLower();
    return task.label().toLower().contains(needle) || task.trade.toLower().contains(needle);
}

QList<Ifc3d4dRow> rows(const Ifc3d4dState& state, const QStringList& selection)
{
    // The links are counted once up front, so each row needs just one lookup instead of a pass
    // over all links.
    QHash<QString, std::pair<int, int>> linked; // all, direct
    for (const BimTaskLink& link : state.links) {
        auto& n = linked[link.taskId];
        ++n.first;
        n.second += link.direct ? 1 : 0;
    }
    const std::optional<ZarnDateTime> shown = shownDay(state);
    const qsizetype k = selection.size();
    QList<Ifc3d4dRow> list;
    for (const BimTask& task : state.tasks) {
        if (!matches(task, state.search))
            continue;
        // A task without links yields a pair of zeros, which leads to the dash in place of a
        // count.
        const auto [n, d] = linked.value(task.id);
        Ifc3d4dRow row;
        row.taskId = task.id;
        row.code = task.code;
        row.label = task.label();
        // The colour follows shownDay(), so rows are coloured by the earliest start even while no
        // key day is set.
        row.color = Bim4dStateText::hex(task.stateOn(shown.value_or(task.startDate)));
        row.count = n > 0 ? QString::number(n) + QStringLiteral(" Bauteile") : QStringLiteral("–");
        // Rounding a value that is not finite has no defined result, hence the check before it.
        const long percent = std::isfinite(task.progress) ? std::lround(task.progress) : 0;
        row.subline = date(task.startDate) + QStringLiteral(" – ") + date(task.endDate) + QStringLiteral(" · ") +
                      QString::number(percent) + QStringLiteral(" %");
        if (!task.trade.isEmpty())
            row.subline += QStringLiteral(" · ") + task.trade;
        // The direct share is named just when it differs from the whole: 3 of 5 adds "3 direkt",
        // while 5 of 5 or 0 of 5 adds nothing.
        if (d > 0 && d < n)
            row.subline += QStringLiteral(" · ") + QString::number(d) + QStringLiteral(" direkt");
        row.open = state.openTask == task.id;
        row.linkText = QStringLiteral("Auswahl zuordnen (%1)").arg(k);
        row.canLink = k > 0;
        // Releasing needs a selection and at least one direct link on the task; links that come
        // through its scope do not enable it.
        row.canUnlink = k > 0 && d > 0;
        list.append(std::move(row));
    }
    return list;
}

QString linkMessage(qint64 count, const QString& label, bool removed)
{
    // The flag switches both the preposition and the verb, so the two halves have to change
    // together.
    return QString::number(count) + (removed ? QStringLiteral(" Bauteile von ") : QStringLiteral(" Bauteile mit ")) +
           label + (removed ? QStringLiteral(" gelöst.") : QStringLiteral(" verbunden."));
}

QJsonObject paintCommand(const Ifc3d4dState& state)
{
    QJsonObject command{{QStringLiteral("cmd"), QStringLiteral("paint")}};
    // Empty groups without "ghost" are sent while painting is off. With painting on but no key day
    // the groups are empty as well, yet "ghost" is set.
    if (!state.paint) {
        command.insert(QStringLiteral("groups"), QJsonArray());
        return command;
    }
    const Bim4dStates all = states(state);
    QJsonArray groups;
    // The outer loop fixes the order of the groups, and states without elements are left out. Each
    // element has one state, so it lands in one group at most.
    for (Bim4dState s : Bim4dStateText::all()) {
        QJsonArray guids;
        for (const auto& [guid, of] : all)
            if (of == s)
                guids.append(guid);
        if (!guids.isEmpty())
            groups.append(
                QJsonObject{{QStringLiteral("color"), Bim4dStateText::hex(s)}, {QStringLiteral("guids"), guids}});
    }
    command.insert(QStringLiteral("groups"), groups);
    command.insert(QStringLiteral("ghost"), true);
    return command;
}

} // namespace Ifc3d4dRules
