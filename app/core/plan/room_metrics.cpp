/*
 * Ties a room's quantities to LV positions and keeps a log of the values recorded for them. The
 * dialog content and current selection are read from the document; saving makes the room's
 * assignments match the selection and then lets RoomLvSync append a state wherever the newest one
 * no longer fits. States are not overwritten: the newest per room, metric and position counts, and
 * the currency checks compare recorded values with freshly computed ones. Room and metric are
 * joined by a bar into the source id by which states are found again.
 */
#include "core/plan/room_metrics.h"

#include "core/format/zarn_format.h"
#include "core/norms/measurement_rules.h"
#include "core/standards/construction_standards.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

const QString netWallArea = QStringLiteral("netWallArea");
const QString perimeterRule = QStringLiteral("mr_perimeter_m");

// Gives for example "r1|floorArea". roomStates and metricOfState take the text apart by this form,
// so it must change in all three places together.
QString sourceIdOf(const QString& roomId, const QString& metric)
{
    return roomId + QLatin1Char('|') + metric;
}

// The index key of a room metric's states for one position.
QString stateKey(const QString& sourceId, const QString& lvPositionId)
{
    // The control character keeps the two parts apart, as the source id already contains a bar.
    return sourceId + QChar(0x1f) + lvPositionId;
}

// saveSelection splits this text at its first bar. That works because the metric keys contain
// none; a bar inside the position id does no harm.
QString pairOf(const QString& metric, const QString& lvPositionId)
{
    return metric + QLatin1Char('|') + lvPositionId;
}

bool same(double a, double b)
{
    // The difference must be strictly below the tolerance; a NaN on either side is equal to
    // nothing.
    return std::abs(a - b) < RoomLvLinks::tolerance;
}

// The newest of two states of one room metric and position: a later time wins, the first of
// equal times stays.
bool newer(const QuantitySourceLink& candidate, const QuantitySourceLink* kept)
{
    // With nothing kept yet, the candidate wins whatever its time.
    return !kept || candidate.createdAt > kept->createdAt;
}

ZarnDateTime localAt(qint64 micros)
{
    return ZarnDateTime::fromMicrosSinceEpoch(micros, false);
}

} // namespace

// ---- Metric definitions ----

const QStringList& RoomMetrics::keys()
{
    static const QStringList list{
        QStringLiteral("floorArea"),     QStringLiteral("ceilingArea"), QStringLiteral("perimeter"),
        QStringLiteral("grossWallArea"), QStringLiteral("netWallArea"), QStringLiteral("grossSkirting"),
        QStringLiteral("netSkirting"),   QStringLiteral("volume"),
    };
    return list;
}

// Holds the same keys as keys() in another order. A key missing here would get no card and no
// entry in selectionOf, and saving such a selection would remove the room's assignments of that
// metric.
const QStringList& RoomMetrics::dialogOrder()
{
    static const QStringList list{
        QStringLiteral("floorArea"),     QStringLiteral("perimeter"),     QStringLiteral("netWallArea"),
        QStringLiteral("ceilingArea"),   QStringLiteral("grossSkirting"), QStringLiteral("netSkirting"),
        QStringLiteral("grossWallArea"), QStringLiteral("volume"),
    };
    return list;
}

// Label, rule id and unit depend on the key alone; only the value comes from the room.
// compatiblePositions relies on this when it asks with an empty room.
RoomMetricDefinition RoomMetrics::definition(const ZarnRoom& room, const QString& key)
{
    const QString area = QStringLiteral("mr_area_m2");
    const QString squareMetres = QStringLiteral("m²");
    const QString metres = QStringLiteral("m");
    if (key == QLatin1String("floorArea"))
        return {QStringLiteral("Bodenfläche"), area, squareMetres, room.areaSquareMeters};
    if (key == QLatin1String("perimeter"))
        return {QStringLiteral("Raumumfang"), perimeterRule, metres, room.perimeterMeters};
    if (key == QLatin1String("ceilingArea"))
        return {QStringLiteral("Deckenfläche"), area, squareMetres, room.measuredFloorAreaSquareMeters()};
    if (key == QLatin1String("grossSkirting"))
        return {QStringLiteral("Sockellänge brutto"), perimeterRule, metres, room.grossSkirtingLengthMeters()};
    if (key == QLatin1String("netSkirting"))
        return {QStringLiteral("Sockellänge netto"), perimeterRule, metres, room.netSkirtingLengthMeters()};
    if (key == QLatin1String("volume"))
        return {QStringLiteral("Raumvolumen"), QStringLiteral("mr_volume_m3"), QStringLiteral("m³"),
                room.volumeCubicMeters()};
    if (key == QLatin1String("grossWallArea"))
        return {QStringLiteral("Brutto-Wandfläche"), area, squareMetres, room.grossWallAreaSquareMeters()};
    // The room's own net figure, as the dialog card shows it. For an assigned position
    // assignmentValue works the area out under that position's rule, so the two may differ.
    if (key == netWallArea)
        return {QStringLiteral("Netto-Wandfläche"), area, squareMetres, room.netWallAreaSquareMeters()};
    return {key, QString(), QString(), std::nullopt};
}

// ---- Values and compatible positions ----

const Norms::MeasurementRule* RoomLvLinks::wallRuleFor(const PlanStateDocument& document, const QString& lvPositionId)
{
    const auto position = std::find_if(document.lvPositions.begin(), document.lvPositions.end(),
                                       [&](const LvPosition& p) { return p.id == lvPositionId; });
    // An unknown position ends without a rule, which wallAreaUnderRule treats as a limit of 0.
    if (position == document.lvPositions.end())
        return nullptr;
    const QString country = ProjectCountryX::shortCode(document.projectStandardProfile.country);
    // The rule is suggested from these texts, so an edit of trade, title or long text can change
    // the computed wall area and make recorded states stale.
    const QString text = position->trade + QLatin1Char(' ') + position->title + QLatin1Char(' ') +
                         position->sourceLongText.value_or(QString());
    return Norms::MeasurementRules::suggest(Norms::MeasurementNormText::forCountry(country), text);
}

std::optional<double> RoomLvLinks::wallAreaUnderRule(const ZarnRoom& room, const Norms::MeasurementRule* rule)
{
    const std::optional<double> gross = room.grossWallAreaSquareMeters();
    if (!gross)
        return std::nullopt;
    // Openings up to the limit are measured over; a larger one goes whole, times its count.
    const double limit = rule ? rule->openingLimit : 0;
    double deducted = 0;
    for (const RoomOpening& opening : room.openings) {
        const double area = opening.widthMeters * opening.heightMeters;
        // The single opening is held against the limit, not its area times the count: two of 2.1
        // m² stay under 2.5.
        if (area > limit)
            deducted += area * opening.count;
    }
    // Deductions larger than the wall end at 0 instead of a negative area.
    return std::max(0.0, *gross - deducted);
}

std::optional<double> RoomLvLinks::assignmentValue(const PlanStateDocument& document, const ZarnRoom& room,
                                                   const QString& metric, const QString& lvPositionId)
{
    // The only metric whose value depends on the position; the others are the same for every
    // position.
    if (metric == netWallArea)
        return wallAreaUnderRule(room, wallRuleFor(document, lvPositionId));
    return RoomMetrics::definition(room, metric).value;
}

// Returns copies, so the result stays valid while the document's list changes.
std::vector<RoomLvAssignment> RoomLvLinks::roomAssignments(const PlanStateDocument& document, const ZarnRoom& room)
{
    std::vector<RoomLvAssignment> out;
    for (const RoomLvAssignment& a : document.roomLvAssignments)
        if (a.roomId == room.id)
            out.push_back(a);
    return out;
}

// The ids come in the order of the assignments, with repeated ones listed once.
QStringList RoomLvLinks::assignedLvIds(const PlanStateDocument& document, const ZarnRoom& room, const QString& metric)
{
    QStringList ids;
    for (const RoomLvAssignment& a : document.roomLvAssignments)
        if (a.roomId == room.id && a.metric == metric && !ids.contains(a.lvPositionId))
            ids << a.lvPositionId;
    return ids;
}

std::vector<LvPosition> RoomLvLinks::compatiblePositions(const std::vector<LvPosition>& positions,
                                                         const QString& metric)
{
    // The empty room only serves to get the metric's unit and rule id; its value is not used.
    const RoomMetricDefinition definition = RoomMetrics::definition(ZarnRoom{}, metric);
    std::vector<LvPosition> out;
    for (const LvPosition& position : positions) {
        // The unit text as written: "m2" is not "m²".
        if (position.unit != definition.unit)
            continue;
        const QString rule = position.measurementRuleId.value_or(QString());
        // A position without a rule fits by its unit alone. A perimeter or skirting metric also
        // accepts a position with "mr_length_m", while a floor area accepts only its own area
        // rule.
        const bool fits = rule.isEmpty() || rule == definition.measurementRuleId ||
                          (definition.measurementRuleId == perimeterRule && rule == QLatin1String("mr_length_m"));
        if (fits)
            out.push_back(position);
    }
    return out;
}

// ---- Currency ----

const QuantitySourceLink* RoomLvLinks::newestState(const std::vector<QuantitySourceLink>& links, const QString& roomId,
                                                   const QString& metric, const QString& lvPositionId)
{
    // Searches the whole list and returns a pointer into it, or null when no state matches. The
    // pointer is valid only until the list changes.
    const QString sourceId = sourceIdOf(roomId, metric);
    const QuantitySourceLink* kept = nullptr;
    for (const QuantitySourceLink& link : links)
        if (link.sourceKind == QuantitySourceKind::room && link.sourceId == sourceId &&
            link.lvPositionId == lvPositionId && newer(link, kept))
            kept = &link;
    return kept;
}

bool RoomLvLinks::assignmentIsCurrent(const PlanStateDocument& document, const ZarnRoom& room,
                                      const RoomLvAssignment& assignment)
{
    const std::optional<double> value = assignmentValue(document, room, assignment.metric, assignment.lvPositionId);
    // Without a value there is nothing to confirm, so the assignment counts as stale until the
    // room can give one.
    if (!value)
        return false;
    const QuantitySourceLink* state =
        newestState(document.quantitySourceLinks, room.id, assignment.metric, assignment.lvPositionId);
    // Value, unit and plan revision must all agree. A room moved to a new revision makes its
    // assignments stale even when the figures stay the same.
    return state && same(state->value, *value) &&
           state->unit == RoomMetrics::definition(room, assignment.metric).unit &&
           state->planRevision == room.planRevision;
}

int RoomLvLinks::staleAssignmentCount(const PlanStateDocument& document, const ZarnRoom& room)
{
    int stale = 0;
    for (const RoomLvAssignment& a : roomAssignments(document, room))
        if (!assignmentIsCurrent(document, room, a))
            ++stale;
    return stale;
}

// ---- States ----

std::vector<QuantitySourceLink> RoomLvLinks::roomStates(const PlanStateDocument& document, const ZarnRoom& room)
{
    // The bar belongs to the prefix; without it room "r1" would also collect the states of room
    // "r10".
    const QString prefix = room.id + QLatin1Char('|');
    std::vector<QuantitySourceLink> out;
    for (const QuantitySourceLink& link : document.quantitySourceLinks)
        if (link.sourceKind == QuantitySourceKind::room && link.sourceId.startsWith(prefix))
            out.push_back(link);
    // Oldest first; the stable sort leaves states of equal time in the order of the document.
    std::stable_sort(out.begin(), out.end(), [](const QuantitySourceLink& a, const QuantitySourceLink& b) {
        return a.createdAt < b.createdAt;
    });
    return out;
}

std::optional<QString> RoomLvLinks::metricOfState(const QString& sourceId, const ZarnRoom& room)
{
    // For room "r1", "r1|volume" gives "volume", while the source id of another room gives none.
    const QString prefix = room.id + QLatin1Char('|');
    if (!sourceId.startsWith(prefix))
        return std::nullopt;
    return sourceId.mid(prefix.size());
}

// Judges the given state by itself and does not ask whether a newer one exists, so an older state
// with the same value and revision also counts as current. The position must still be assigned to
// the room for this metric.
bool RoomLvLinks::stateIsCurrent(const PlanStateDocument& document, const QuantitySourceLink& state,
                                 const ZarnRoom& room)
{
    const std::optional<QString> metric = metricOfState(state.sourceId, room);
    if (!metric)
        return false;
    const bool assigned =
        std::any_of(document.roomLvAssignments.begin(), document.roomLvAssignments.end(), [&](const auto& a) {
            return a.roomId == room.id && a.metric == *metric && a.lvPositionId == state.lvPositionId;
        });
    if (!assigned)
        return false;
    const std::optional<double> value = assignmentValue(document, room, *metric, state.lvPositionId);
    return value && same(state.value, *value) && state.planRevision == room.planRevision;
}

QString RoomLvLinks::stateLabel(const QuantitySourceLink& state, const ZarnRoom& room)
{
    const std::optional<QString> metric = metricOfState(state.sourceId, room);
    // A state of another room gets the general label; an unknown metric of this room shows its
    // key, as definition returns that as label.
    return metric ? RoomMetrics::definition(room, *metric).label : QStringLiteral("Raummenge");
}

// Returns 0 when no state has the id. The assignment itself stays and may become stale once its
// newest state is gone.
int RoomLvLinks::removeState(PlanStateDocument& document, const QString& stateId)
{
    return int(std::erase_if(document.quantitySourceLinks,
                             [&](const QuantitySourceLink& link) { return link.id == stateId; }));
}

// ---- The dialog ----

RoomLvDialogContent RoomLvLinks::dialogContent(const PlanStateDocument& document, const ZarnRoom& room)
{
    RoomLvDialogContent content;
    QStringList heading;
    // Empty parts are left out before joining, so a room with only a name gets no stray separator.
    for (const QString& part : {room.number.trimmed(), room.name.trimmed()})
        if (!part.isEmpty())
            heading << part;
    content.heading = heading.join(QStringLiteral(" · "));
    for (const QString& metric : RoomMetrics::dialogOrder()) {
        const RoomMetricDefinition definition = RoomMetrics::definition(room, metric);
        RoomLvDialogContent::Card card;
        card.metric = metric;
        card.label = definition.label;
        // A card without a value still lists its positions, so the metric can be assigned before
        // the room can give the figure.
        card.available = definition.value.has_value();
        card.valueText = definition.value ? ZarnFormat::number(*definition.value) + QLatin1Char(' ') + definition.unit
                                          : QStringLiteral("nicht verfügbar");
        for (const LvPosition& position : compatiblePositions(document.lvPositions, metric)) {
            const QString number = position.number.isEmpty() ? QStringLiteral("—") : position.number;
            card.options.append({position.id, number + QStringLiteral(" · ") + position.title,
                                 position.trade + QStringLiteral(" · ") + position.unit});
        }
        content.cards.append(card);
    }
    return content;
}

RoomLvSelection RoomLvLinks::selectionOf(const PlanStateDocument& document, const ZarnRoom& room)
{
    RoomLvSelection selection;
    // A metric without assignments gets an entry with an empty list, so the result covers the full
    // dialog order.
    for (const QString& metric : RoomMetrics::dialogOrder())
        selection.emplace_back(metric, assignedLvIds(document, room, metric));
    return selection;
}

// Treats the selection as the complete wish for this room: pairs missing from it are removed, new
// ones added, and those already present keep their id and time. With A and B assigned and B and C
// selected, A is removed, C is added, and selected is 2. The sync must have been built on this
// same document, or the states would go into another one.
RoomLvSaveCounts RoomLvLinks::saveSelection(PlanStateDocument& document, const ZarnRoom& room,
                                            const RoomLvSelection& selection, qint64 micros, RoomLvSync& sync)
{
    // The list keeps the order of selection for the new ids, the set drops repeated pairs.
    QStringList pairs;
    QSet<QString> chosen;
    for (const auto& [metric, ids] : selection)
        for (const QString& id : ids)
            if (const QString pair = pairOf(metric, id); !chosen.contains(pair)) {
                chosen.insert(pair);
                pairs << pair;
            }

    QSet<QString> previous;
    for (const RoomLvAssignment& a : document.roomLvAssignments)
        if (a.roomId == room.id)
            previous.insert(pairOf(a.metric, a.lvPositionId));

    RoomLvSaveCounts counts;
    counts.selected = int(pairs.size());
    // Also assignments of the room to positions no longer shown stay while ticked.
    counts.removed = int(std::erase_if(document.roomLvAssignments, [&](const RoomLvAssignment& a) {
        return a.roomId == room.id && !chosen.contains(pairOf(a.metric, a.lvPositionId));
    }));
    const ZarnDateTime savedAt = localAt(micros);
    for (const QString& pair : pairs) {
        if (previous.contains(pair))
            continue;
        const qsizetype bar = pair.indexOf(QLatin1Char('|'));
        const QString metric = pair.left(bar);
        const QString lvId = pair.mid(bar + 1);
        // The running number keeps ids of one save apart although they share the time:
        // "rlv_1000_0_p1", then "rlv_1000_1_p2". The position id is appended after the arg()
        // calls, so a percent sign in it cannot act as a placeholder.
        document.roomLvAssignments.push_back(
            {QStringLiteral("rlv_%1_%2_").arg(micros).arg(counts.added) + lvId, room.id, metric, lvId, savedAt});
        ++counts.added;
    }
    // Runs after the list is changed, so new assignments get their first state and removed ones
    // get none. Kept assignments are checked too, so updated can exceed added.
    counts.updated = sync.run(room, roomAssignments(document, room));
    return counts;
}

QString RoomLvLinks::saveMessage(const RoomLvSaveCounts& counts)
{
    return QStringLiteral("Raum-LV: %1 Zuordnung(en) gespeichert · %2 neu · %3 entfernt · %4 "
                          "Mengenstand/-stände aktualisiert.")
        .arg(counts.selected)
        .arg(counts.added)
        .arg(counts.removed)
        .arg(counts.updated);
}

// ---- Synchronisation ----

RoomLvSync::RoomLvSync(PlanStateDocument& document, Micros micros) : m_document(document), m_micros(std::move(micros))
{
}

// Remembers the rule per position for the lifetime of this object; later edits of the position's
// texts are not noticed, so use a new object after them.
const Norms::MeasurementRule* RoomLvSync::ruleFor(const QString& lvPositionId)
{
    const auto cached = m_rules.constFind(lvPositionId);
    // Tests for the entry and not for the pointer, because a position without a rule is stored as
    // null and need not be looked up again.
    if (cached != m_rules.constEnd())
        return *cached;
    const Norms::MeasurementRule* rule = RoomLvLinks::wallRuleFor(m_document, lvPositionId);
    m_rules.insert(lvPositionId, rule);
    return rule;
}

// Must give the same figure as RoomLvLinks::assignmentValue, only with the remembered rule. If
// they differed, a state just written would be judged stale.
std::optional<double> RoomLvSync::valueOf(const ZarnRoom& room, const QString& metric, const QString& lvPositionId)
{
    if (metric == netWallArea)
        return RoomLvLinks::wallAreaUnderRule(room, ruleFor(lvPositionId));
    return RoomMetrics::definition(room, metric).value;
}

const QuantitySourceLink* RoomLvSync::newest(const QString& sourceId, const QString& lvPositionId)
{
    const std::vector<QuantitySourceLink>& links = m_document.quantitySourceLinks;
    // Built on the first request and then kept up to date by run. It stores indices, as pointers
    // would break when the list grows. Removing or reordering states elsewhere makes the indices
    // wrong, so such a change calls for a new object.
    if (!m_newest) {
        m_newest.emplace();
        m_newest->reserve(qsizetype(links.size()));
        for (qsizetype i = 0; i < qsizetype(links.size()); ++i) {
            const QuantitySourceLink& link = links[size_t(i)];
            if (link.sourceKind != QuantitySourceKind::room)
                continue;
            const QString key = stateKey(link.sourceId, link.lvPositionId);
            const auto kept = m_newest->find(key);
            if (kept == m_newest->end())
                m_newest->insert(key, i);
            else if (newer(link, &links[size_t(*kept)]))
                *kept = i;
        }
    }
    const auto found = m_newest->constFind(stateKey(sourceId, lvPositionId));
    // The returned pointer reaches into the document's list and ends with the next append.
    return found == m_newest->constEnd() ? nullptr : &links[size_t(*found)];
}

// Records a state for those assignments whose newest one differs in revision, unit or value, and
// returns how many were added. Repeated assignments of one metric and position add one state,
// since the second finds the first through the index.
int RoomLvSync::run(const ZarnRoom& room, const std::vector<RoomLvAssignment>& assignments)
{
    // Read once, so the states of one run share their time; the assignment's index i keeps their
    // ids apart.
    const qint64 micros = m_micros();
    const ZarnDateTime addedAt = localAt(micros);
    int added = 0;
    for (size_t i = 0; i < assignments.size(); ++i) {
        const RoomLvAssignment& a = assignments[i];
        const std::optional<double> value = valueOf(room, a.metric, a.lvPositionId);
        // A metric without a value is passed over and its earlier states stay as they are.
        if (!value)
            continue;
        const QString unit = RoomMetrics::definition(room, a.metric).unit;
        const QString sourceId = sourceIdOf(room.id, a.metric);
        const QuantitySourceLink* state = newest(sourceId, a.lvPositionId);
        // An unchanged quantity ends here. If 12.5 m² is recorded and the room still gives 12.5 at
        // the same revision, nothing is added.
        if (state && state->planRevision == room.planRevision && state->unit == unit && same(state->value, *value))
            continue;
        QuantitySourceLink link{QStringLiteral("qsrc_room_%1_%2_").arg(micros).arg(i) + a.metric + QLatin1Char('_') +
                                    a.lvPositionId,
                                a.lvPositionId,
                                QuantitySourceKind::room,
                                sourceId,
                                room.planPath,
                                room.planRevision,
                                *value,
                                unit,
                                addedAt};
        std::vector<QuantitySourceLink>& links = m_document.quantitySourceLinks;
        // The list may move in memory: compare before appending.
        const bool newestNow = !state || newer(link, state);
        links.push_back(std::move(link));
        // The index exists by now because newest() was called above. It moves on only if the
        // appended state is the newer one; with an equal or earlier time the old entry stays, as
        // when building it.
        if (newestNow)
            m_newest->insert(stateKey(sourceId, a.lvPositionId), qsizetype(links.size()) - 1);
        ++added;
    }
    return added;
}

// Sorts the assignments by room in one pass, instead of searching the whole list again for each
// room, and then runs the rooms in the order given.
int RoomLvSync::runRooms(const std::vector<ZarnRoom>& rooms)
{
    QHash<QString, std::vector<RoomLvAssignment>> byRoom;
    byRoom.reserve(qsizetype(rooms.size()));
    // Entries are made only for the requested rooms, so assignments of other rooms find no place
    // below and are left out.
    for (const ZarnRoom& room : rooms)
        byRoom.insert(room.id, {});
    for (const RoomLvAssignment& a : m_document.roomLvAssignments)
        if (const auto found = byRoom.find(a.roomId); found != byRoom.end())
            found->push_back(a);
    int added = 0;
    // The lookup needs no end test, as the loop above entered each of these ids. Rooms without
    // assignments are skipped before run reads the clock.
    for (const ZarnRoom& room : rooms)
        if (const auto found = byRoom.constFind(room.id); !found->empty())
            added += run(room, *found);
    return added;
}
