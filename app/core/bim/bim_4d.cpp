/*
 * Works out a construction state per model element for one calendar day. bim4dStatesOn first takes
 * each task's state from stateOn, then gathers these states per element GUID through the links,
 * and combine reduces each gathered list to one state. The remaining functions turn a state into a
 * label, a colour or a name; nothing is kept between calls but the constant list of states.
 */
#include "core/bim/bim_4d.h"

#include <QHash>
#include <QStringList>

QString BimTask::label() const
{
    // Parts are tested trimmed but joined as they stand; two blank parts give an empty label.
    QStringList parts;
    for (const QString& part : {code, title})
        if (!part.trimmed().isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(" · "));
}

bool BimTask::finished() const
{
    // A progress that is no number (NaN) fails the comparison and never counts.
    if (progress >= 100)
        return true;
    const QString lower = status.toLower();
    return lower.contains(QLatin1String("done")) || lower.contains(QLatin1String("complet")) ||
           lower.contains(QLatin1String("finish"));
}

Bim4dState BimTask::stateOn(const ZarnDateTime& day) const
{
    const QDate d = day.date();
    // A recorded end takes precedence; the planned end stands in only for a finished task. Planned
    // for 1 to 10 May with progress 100 and no recorded end, a task is active on 5 May and done
    // from 10 May.
    std::optional<ZarnDateTime> end = actualEnd;
    if (!end && finished())
        end = endDate;
    if (end && end->date() <= d)
        return Bim4dState::done;
    const ZarnDateTime start = actualStart.value_or(startDate);
    if (start.date() > d)
        return Bim4dState::planned;
    // The planned end day itself still counts as active. With a planned end of 10 May and a
    // recorded one of 14 May, the task is late from 11 to 13 May.
    return d > endDate.date() ? Bim4dState::late : Bim4dState::active;
}

namespace Bim4dStateText {

const QList<Bim4dState>& all()
{
    static const QList<Bim4dState> states{Bim4dState::planned, Bim4dState::active, Bim4dState::done, Bim4dState::late};
    return states;
}

QString label(Bim4dState state)
{
    switch (state) {
    case Bim4dState::planned:
        return QStringLiteral("Noch nicht begonnen");
    case Bim4dState::active:
        return QStringLiteral("In Arbeit");
    case Bim4dState::done:
        return QStringLiteral("Fertig");
    case Bim4dState::late:
        return QStringLiteral("Verspätet");
    }
    return {};
}

QString hex(Bim4dState state)
{
    switch (state) {
    case Bim4dState::planned:
        return QStringLiteral("#9AA4AE");
    case Bim4dState::active:
        return QStringLiteral("#1E7FD8");
    case Bim4dState::done:
        return QStringLiteral("#2E9E5B");
    case Bim4dState::late:
        return QStringLiteral("#D94A4A");
    }
    return {};
}

QString name(Bim4dState state)
{
    switch (state) {
    case Bim4dState::planned:
        return QStringLiteral("planned");
    case Bim4dState::active:
        return QStringLiteral("active");
    case Bim4dState::done:
        return QStringLiteral("done");
    case Bim4dState::late:
        return QStringLiteral("late");
    }
    return {};
}

Bim4dState combine(const QList<Bim4dState>& states)
{
    if (states.contains(Bim4dState::late))
        return Bim4dState::late;
    if (states.contains(Bim4dState::active))
        return Bim4dState::active;
    const bool planned = states.contains(Bim4dState::planned);
    if (planned && states.contains(Bim4dState::done))
        return Bim4dState::active;
    // Only planned, only done or no states at all get here, so an empty list yields done.
    return planned ? Bim4dState::planned : Bim4dState::done;
}

} // namespace Bim4dStateText

Bim4dStates bim4dStatesOn(const ZarnDateTime& day, const QList<BimTask>& tasks, const QList<BimTaskLink>& links)
{
    QHash<QString, Bim4dState> stateOfTask;
    for (const BimTask& task : tasks)
        stateOfTask.insert(task.id, task.stateOn(day));
    QList<std::pair<QString, QList<Bim4dState>>> byGuid;
    // Maps a GUID to its index in byGuid, because the hash alone would lose the order of first
    // links.
    QHash<QString, qsizetype> slot;
    for (const BimTaskLink& link : links) {
        const auto found = stateOfTask.constFind(link.taskId);
        if (found == stateOfTask.cend())
            continue;
        auto at = slot.constFind(link.guid);
        if (at == slot.cend()) {
            at = slot.insert(link.guid, byGuid.size());
            byGuid.append({link.guid, {}});
        }
        // A repeated link adds the same state twice, which changes nothing since combine only asks
        // which states occur.
        byGuid[*at].second.append(*found);
    }
    Bim4dStates states;
    states.reserve(byGuid.size());
    for (const auto& [guid, list] : byGuid)
        states.append({guid, Bim4dStateText::combine(list)});
    return states;
}
