/*
 * Groups a project's traced rooms by surface and finish text, proposes an LV position for each
 * group and writes the chosen one back as room assignments. FinishTakeoff::refresh drives the
 * reading side: it reduces the rooms to one per number, groups them, looks up their present
 * assignments and ranks candidates for groups it has not seen before. Ranking, assignment and
 * choice are held in hashes under the group key, from which row() and pending() derive what is
 * shown and what is still to be applied. FinishGroups::apply changes the document, so a takeoff
 * shows the result only after another refresh.
 */
#include "core/quantities/finish_groups.h"

#include "core/format/zarn_format.h"
#include "core/norms/measurement_rules.h"
#include "core/plan/room_metrics.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// How far the traced area lies from the stamp's, in percent; 0 without a stamp area.
double stampDeviation(const ZarnRoom& room)
{
    // The zero test also guards the division below. A traced area of 20.5 against a stamp of 20
    // gives 2.5, and so does 19.5, as the sign is dropped.
    const std::optional<double> stamp = room.declaredAreaSquareMeters;
    if (!stamp || *stamp == 0)
        return 0;
    return std::abs((room.areaSquareMeters - *stamp) / *stamp * 100);
}

// assignedLvs fills and reads its hash through this one function, so both sides agree on the form
// of the key.
QString pairOf(const QString& roomId, const QString& metric)
{
    return roomId + QLatin1Char('|') + metric;
}

// The drop-down's unit test: lower case without blanks and points.
bool unitFits(const QString& unit, RoomSurface surface)
{
    QString u = unit.toLower();
    u.remove(QLatin1Char(' '));
    u.remove(QLatin1Char('.'));
    static const QStringList area{QStringLiteral("m²"), QStringLiteral("m2"), QStringLiteral("qm")};
    static const QStringList length{QStringLiteral("m"), QStringLiteral("lfm"), QStringLiteral("lm"),
                                    QStringLiteral("m1")};
    // A surface not measured in m² is tested against the length units. "Lfm." becomes "lfm" and
    // fits a length; "qm" fits an area only.
    return (RoomSurfaces::unit(surface) == QStringLiteral("m²") ? area : length).contains(u);
}

// The rank is the index in RoomSurfaces::all, so the order of that list decides the order of the
// groups. A surface missing from it would rank last.
int surfaceOrder(RoomSurface surface)
{
    return int(std::find(RoomSurfaces::all.begin(), RoomSurfaces::all.end(), surface) - RoomSurfaces::all.begin());
}

} // namespace

QString FinishGroup::key() const
{
    // groups() builds the same string for its lookup. The two must stay alike, or separate groups
    // could share one entry in FinishTakeoff's hashes.
    return RoomSurfaces::name(surface) + QLatin1Char('|') + finish.trimmed().toLower();
}

// ---- Rooms and groups ----

std::vector<ZarnRoom> FinishGroups::roomsForTakeoff(const PlanStateDocument& document)
{
    std::vector<ZarnRoom> numbered;
    std::vector<ZarnRoom> unnumbered;
    // Holds indexes into `numbered` rather than pointers, because the vector may move its rooms as
    // it grows.
    QHash<QString, size_t> byNumber;
    for (const auto& [path, list] : document.roomsByPlan) {
        if (!list)
            continue;
        for (const ZarnRoom& room : *list) {
            if (!room.hasMeasuredGeometry())
                continue;
            const QString number = room.number.trimmed().toLower();
            if (number.isEmpty()) {
                unnumbered.push_back(room);
                continue;
            }
            const auto found = byNumber.constFind(number);
            if (found == byNumber.constEnd()) {
                byNumber.insert(number, numbered.size());
                numbered.push_back(room);
            } else if (stampDeviation(room) < stampDeviation(numbered[*found])) {
                numbered[*found] = room;
            }
        }
    }
    numbered.insert(numbered.end(), std::make_move_iterator(unnumbered.begin()),
                    std::make_move_iterator(unnumbered.end()));
    return numbered;
}

QString FinishGroups::finishOf(const ZarnRoom& room, RoomSurface surface)
{
    switch (surface) {
    case RoomSurface::floor:
    case RoomSurface::skirting:
        return room.floorFinish;
    case RoomSurface::wall:
        return room.wallFinish;
    case RoomSurface::ceiling:
        return room.ceilingFinish;
    }
    // Reached only by a value that is none of the enumerators; the cases above all return.
    return {};
}

std::vector<FinishGroup> FinishGroups::groups(const std::vector<ZarnRoom>& rooms)
{
    std::vector<FinishGroup> groups;
    QHash<QString, size_t> byKey;
    for (const ZarnRoom& room : rooms) {
        for (const RoomSurface surface : RoomSurfaces::all) {
            const QString finish = finishOf(room, surface).trimmed();
            if (FinishLvMatcher::isNone(finish))
                continue;
            const QString key = RoomSurfaces::name(surface) + QLatin1Char('|') + finish.toLower();
            auto found = byKey.constFind(key);
            if (found == byKey.constEnd()) {
                // The size is taken before the push_back below, so it is the index the new group
                // will have.
                found = byKey.insert(key, groups.size());
                FinishGroup group;
                group.surface = surface;
                group.finish = finish;
                groups.push_back(std::move(group));
            }
            // Taken by index only after a possible push_back, which can move the groups and would
            // leave an earlier reference dangling.
            FinishGroup& group = groups[*found];
            group.rooms.push_back(room);
            // A room without a value still belongs to the group and is counted apart. Values of 30
            // and 12.5 plus one room without any give three rooms, a total of 42.5 and `missing`
            // 1.
            if (const std::optional<double> value = RoomMetrics::definition(room, RoomSurfaces::metric(surface)).value)
                group.total += *value;
            else
                ++group.missing;
        }
    }
    // Being stable, the sort leaves groups of one surface with equal totals in the order in which
    // their finishes first appeared.
    std::stable_sort(groups.begin(), groups.end(), [](const FinishGroup& a, const FinishGroup& b) {
        if (a.surface != b.surface)
            return surfaceOrder(a.surface) < surfaceOrder(b.surface);
        return a.total > b.total;
    });
    return groups;
}

QList<FinishLvCandidate> FinishGroups::candidates(const std::vector<LvPosition>& positions)
{
    QList<FinishLvCandidate> out;
    out.reserve(qsizetype(positions.size()));
    for (const LvPosition& p : positions)
        out.append({p.id, p.number, p.title + QLatin1Char(' ') + p.sourceLongText.value_or(QString()), p.unit});
    return out;
}

std::vector<std::optional<QString>> FinishGroups::assignedLvs(const PlanStateDocument& document,
                                                              const std::vector<FinishGroup>& groups)
{
    QHash<QString, QStringList> idsByRoomMetric;
    for (const RoomLvAssignment& a : document.roomLvAssignments) {
        QStringList& ids = idsByRoomMetric[pairOf(a.roomId, a.metric)];
        // The same position assigned twice to a room and metric counts once, so it does not look
        // like two competing positions below.
        if (!ids.contains(a.lvPositionId))
            ids << a.lvPositionId;
    }
    std::vector<std::optional<QString>> out;
    out.reserve(groups.size());
    for (const FinishGroup& group : groups) {
        const QString metric = RoomSurfaces::metric(group.surface);
        std::optional<QString> common;
        for (const ZarnRoom& room : group.rooms) {
            const QStringList ids = idsByRoomMetric.value(pairOf(room.id, metric));
            // One room with no position, with several or with another one settles the whole group
            // as none. Rooms holding {A} and {A} give A; {A} and {A, B}, or {A} and nothing, give
            // none.
            if (ids.size() != 1 || (common && *common != ids.first())) {
                common.reset();
                break;
            }
            common = ids.first();
        }
        out.push_back(common);
    }
    return out;
}

FinishApplyCounts FinishGroups::apply(PlanStateDocument& document, const FinishGroup& group,
                                      const std::optional<QString>& lvPositionId, qint64 micros, RoomLvSync& sync)
{
    const QString metric = RoomSurfaces::metric(group.surface);
    QSet<QString> roomIds;
    for (const ZarnRoom& room : group.rooms)
        roomIds.insert(room.id);
    // Assignments of other metrics or of rooms outside the group stay, as do those that already
    // name the wanted position, which keep their id and time. Without a position the group's
    // assignments for this metric all go.
    std::erase_if(document.roomLvAssignments, [&](const RoomLvAssignment& a) {
        return a.metric == metric && roomIds.contains(a.roomId) && (!lvPositionId || a.lvPositionId != *lvPositionId);
    });
    FinishApplyCounts counts;
    if (!lvPositionId)
        return counts;

    // Has to be collected after the release above: what is left for these rooms and this metric is
    // the target position alone.
    QSet<QString> assigned;
    for (const RoomLvAssignment& a : document.roomLvAssignments)
        if (a.metric == metric && a.lvPositionId == *lvPositionId && roomIds.contains(a.roomId))
            assigned.insert(a.roomId);
    const ZarnDateTime at = ZarnDateTime::fromMicrosSinceEpoch(micros, false);
    for (const ZarnRoom& room : group.rooms) {
        if (assigned.contains(room.id))
            continue;
        // Also covers a room that the group lists twice, which would otherwise get a second
        // assignment.
        assigned.insert(room.id);
        document.roomLvAssignments.push_back(
            {QStringLiteral("rlv_finish_%1_%2_").arg(micros).arg(counts.assignments) + metric, room.id, metric,
             *lvPositionId, at});
        ++counts.assignments;
    }
    // Runs once the assignment list is complete, and for the group's full room list, including
    // rooms that were assigned before.
    counts.states = sync.runRooms(group.rooms);
    return counts;
}

QString FinishGroups::applyMessage(int groups, const FinishApplyCounts& counts)
{
    return QStringLiteral("Aufmaß nach Ausbau: %1 Gruppe%2 · %3 Raum-Zuordnungen neu · %4 Mengen ins LV übernommen.")
        .arg(groups)
        .arg(groups == 1 ? QString() : QStringLiteral("n"))
        .arg(counts.assignments)
        .arg(counts.states);
}

// ---- The dialog's content ----

FinishTakeoff::FinishTakeoff(const PlanStateDocument& document) : m_document(&document)
{
    refresh(document);
}

// May be called repeatedly. Entries of groups that have vanished stay in the hashes, so a group
// that comes back under the same key finds its earlier proposals and choice.
void FinishTakeoff::refresh(const PlanStateDocument& document)
{
    m_document = &document;
    const std::vector<ZarnRoom> rooms = FinishGroups::roomsForTakeoff(document);
    m_roomCount = int(rooms.size());
    m_groups = FinishGroups::groups(rooms);
    const std::vector<std::optional<QString>> assigned = FinishGroups::assignedLvs(document, m_groups);
    QList<FinishLvCandidate> candidates;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const FinishGroup& group = m_groups[i];
        const QString key = group.key();
        // Overwritten on each refresh, ahead of the skip below, because assignments change while
        // the dialog is open. Ranking and first choice are set once per key, so a refresh does not
        // undo what the user picked.
        m_assigned.insert(key, assigned[i]);
        if (m_ranked.contains(key))
            continue;
        // Built for the first new group only and then shared; a refresh without new groups does
        // not build the list at all.
        if (candidates.isEmpty())
            candidates = FinishGroups::candidates(document.lvPositions);
        const QList<FinishLvMatch> ranked = FinishLvMatcher::rank(group.surface, group.finish, candidates);
        m_ranked.insert(key, ranked);
        m_choices.insert(key, assigned[i]        ? assigned[i]
                              : ranked.isEmpty() ? std::nullopt
                                                 : std::optional(ranked.first().candidate.id));
    }
}

// The result points into the document's own list and holds only until that list changes. An id
// without a position gives null, like no id.
const LvPosition* FinishTakeoff::position(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const LvPosition& p : m_document->lvPositions)
        if (p.id == *id)
            return &p;
    return nullptr;
}

std::optional<QString> FinishTakeoff::choice(const QString& key) const
{
    const std::optional<QString> chosen = m_choices.value(key);
    // The stored choice is not erased when its position is gone, so it counts again should the
    // position return.
    return position(chosen) ? chosen : std::nullopt;
}

void FinishTakeoff::choose(const QString& key, const std::optional<QString>& lvPositionId)
{
    // An empty choice is stored too. It means the user wants none, and refresh does not replace it
    // with the proposal.
    m_choices.insert(key, lvPositionId);
}

std::optional<QString> FinishTakeoff::assigned(const QString& key) const
{
    return m_assigned.value(key);
}

const QList<FinishLvMatch>& FinishTakeoff::ranked(const QString& key) const
{
    // Gives unknown keys something to refer to, since the function returns a reference.
    static const QList<FinishLvMatch> none;
    const auto found = m_ranked.constFind(key);
    return found == m_ranked.constEnd() ? none : *found;
}

std::vector<LvPosition> FinishTakeoff::options(const FinishGroup& group) const
{
    std::vector<LvPosition> out;
    QSet<QString> listed;
    // The proposals date from the group's first refresh, so those whose position has since left
    // the document are skipped. Their unit is not tested, unlike that of the others below.
    for (const FinishLvMatch& match : ranked(group.key()))
        if (const LvPosition* p = position(match.candidate.id); p && !listed.contains(p->id)) {
            listed.insert(p->id);
            out.push_back(*p);
        }
    std::vector<LvPosition> others;
    for (const LvPosition& p : m_document->lvPositions)
        if (!listed.contains(p.id) && unitFits(p.unit, group.surface))
            others.push_back(p);
    std::stable_sort(others.begin(), others.end(),
                     [](const LvPosition& a, const LvPosition& b) { return a.number < b.number; });
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

QString FinishTakeoff::optionText(const LvPosition& position)
{
    const QString number = position.number.isEmpty() ? QStringLiteral("—") : position.number;
    return number + QStringLiteral(" · ") + position.title + QStringLiteral(" · ") + position.unit;
}

std::vector<std::pair<QString, std::optional<QString>>> FinishTakeoff::pending() const
{
    std::vector<std::pair<QString, std::optional<QString>>> out;
    for (const FinishGroup& group : m_groups) {
        const QString key = group.key();
        const std::optional<QString> chosen = choice(key);
        // A group whose choice is none is left out even when it has an assignment, so releasing is
        // not part of the pending work.
        if (chosen && chosen != assigned(key))
            out.emplace_back(key, chosen);
    }
    return out;
}

FinishRow FinishTakeoff::row(const FinishGroup& group) const
{
    FinishRow row;
    row.key = group.key();
    row.surface = group.surface;
    row.finish = group.finish;
    const int count = int(group.rooms.size());
    row.rooms = QString::number(count) + (count == 1 ? QStringLiteral(" Raum") : QStringLiteral(" Räume"));
    if (group.missing > 0)
        row.rooms += QStringLiteral(" (%1 ohne Raumhöhe)").arg(group.missing);

    const std::optional<QString> chosen = choice(row.key);
    const std::optional<QString> assignedId = assigned(row.key);
    const bool wall = group.surface == RoomSurface::wall;
    // Null for the other surfaces and for a wall without a choice, which also leaves the rule line
    // and tooltip empty.
    const Norms::MeasurementRule* rule = wall && chosen ? RoomLvLinks::wallRuleFor(*m_document, *chosen) : nullptr;

    double total = group.total;
    // The chosen position's opening rule decides what a wall counts.
    if (wall && chosen) {
        // The group's total holds the plain wall metric, so it is summed afresh under the rule; a
        // room without a result adds 0.
        total = 0;
        for (const ZarnRoom& room : group.rooms)
            total += RoomLvLinks::wallAreaUnderRule(room, rule).value_or(0);
    }
    row.total = ZarnFormat::number(total) + QLatin1Char(' ') + RoomSurfaces::unit(group.surface);

    row.choice = chosen;
    // The pointer cannot be null here, because choice() has just returned this id only after
    // finding its position.
    row.choiceText = chosen ? optionText(*position(chosen)) : QStringLiteral("— keine —");
    const QList<FinishLvMatch>& matches = ranked(row.key);
    if (!chosen) {
        row.status = matches.isEmpty() ? QStringLiteral("kein passendes LV") : QString();
    } else if (chosen == assignedId) {
        row.status = QStringLiteral("zugeordnet ✓");
        row.assigned = true;
    } else if (!matches.isEmpty() && *chosen == matches.first().candidate.id) {
        const QStringList& words = matches.first().matchedWords;
        row.status =
            QStringLiteral("Vorschlag (%1)")
                .arg(words.isEmpty() ? QStringLiteral("einzige Sockel-Position") : words.join(QStringLiteral(", ")));
    } else {
        row.status = QStringLiteral("gewählt");
    }
    if (rule) {
        row.ruleLine =
            rule->openingLimit > 0
                ? QStringLiteral("Öffnungen bis %1 m² übermessen").arg(ZarnFormat::number(rule->openingLimit))
                : QStringLiteral("alle Öffnungen abgezogen");
        row.tooltip = rule->title() + QStringLiteral(": ") + rule->summary() +
                      (rule->confirmed ? QString() : QStringLiteral(" (prüfen)"));
    }
    row.applyText = !chosen && assignedId ? QStringLiteral("Lösen") : QStringLiteral("Übernehmen");
    // The assigned id is not checked against the document. When its position is gone, the choice
    // is none and the ids differ, so the row offers "Lösen" and the leftover assignment can be
    // released. With neither choice nor assignment the button reads "Übernehmen" and is disabled.
    row.applyEnabled = chosen != assignedId;
    return row;
}
