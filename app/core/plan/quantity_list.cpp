/*
 * Turns a plan state document into the filtered, sorted and labelled rows of the quantity table,
 * and answers questions about rooms, plan titles and transfers. The filtered list and the table
 * rows both go through one filter pass, which works on lookups built once per call, so the two
 * agree on content and order. Sums are then formed from finished rows, not from the document.
 * Measurements are handed out as shared pointers into the document, while rooms are copied.
 */
#include "core/plan/quantity_list.h"

#include "core/format/zarn_format.h"
#include "core/plan/measurement_service.h"
#include "core/util/zarn_path.h"

#include <QHash>
#include <algorithm>

namespace {

// Filter value that switches a criterion off; it must match the defaults of QuantityListFilter.
const QString all = QStringLiteral("ALL");
const QString dash = QStringLiteral("—");

QString orDash(const QString& text)
{
    return text.isEmpty() ? dash : text;
}

// The LV labels and newest transfer records, looked up once per list rather than per row.
struct Lookups {
    // Both hashes mirror a linear search. For a repeated position id the first label is kept,
    // whereas a later transfer record overwrites an earlier one, which gives the same record as
    // the backward scan in transferFor.
    QHash<QString, QString> lvLabels;
    // Points into the document's transfer list, so that list must not change while the lookups are
    // in use.
    QHash<QString, const QuantityTransferRecord*> transfers;

    explicit Lookups(const PlanStateDocument& document)
    {
        for (const LvPosition& position : document.lvPositions)
            if (!lvLabels.contains(position.id))
                lvLabels.insert(position.id, (position.number + QLatin1Char(' ') + position.title).trimmed());
        for (const QuantityTransferRecord& record : document.quantityTransfers)
            transfers.insert(record.measurementId, &record);
    }

    // An unassigned measurement and an id without a known position both give the dash.
    QString lvLabel(const std::optional<QString>& id) const { return id ? lvLabels.value(*id, dash) : dash; }
    const QuantityTransferRecord* transfer(const QString& id) const { return transfers.value(id, nullptr); }
};

struct Candidate {
    PlanMeasurementPtr measurement;
    QString planTitle;
};

// Applies the cheap criteria first and builds the search text only for what is left. The plan
// title travels with each hit because both the sort and the table row need it.
std::vector<Candidate> passing(const PlanStateDocument& document, const QuantityListFilter& filter,
                               const Lookups& lookups)
{
    const QString search = filter.searchText.trimmed().toLower();
    // Titles already worked out, by plan path, so the plan record is resolved once per plan
    // instead of once per measurement.
    QHash<QString, QString> titles;
    std::vector<Candidate> out;
    for (const auto& [path, list] : document.measurementsByPlan) {
        if (!list)
            continue;
        for (const PlanMeasurementPtr& m : *list) {
            if (!m)
                continue;
            if (filter.plan != all && m->planPath != filter.plan)
                continue;
            if (filter.kind != all && filter.kind != name(m->kind()))
                continue;
            // Three cases: "UNASSIGNED" drops whatever has a position, "ALL" drops nothing, and an
            // id drops all others. An empty optional never equals an id, so unassigned
            // measurements fall out in the last case too.
            if (filter.lv == QLatin1String("UNASSIGNED") ? m->lvPositionId.has_value()
                                                         : filter.lv != all && m->lvPositionId != filter.lv)
                continue;
            // A status other than the two named below filters nothing, since neither condition can
            // hold.
            if (filter.status != all) {
                const bool transferred = lookups.transfer(m->id) != nullptr;
                if ((filter.status == QLatin1String("OPEN") && transferred) ||
                    (filter.status == QLatin1String("TRANSFERRED") && !transferred))
                    continue;
            }
            auto title = titles.constFind(m->planPath);
            if (title == titles.constEnd())
                title = titles.insert(m->planPath, QuantityListLogic::planTitleFor(document, *m));
            // The search is one phrase, not a list of words. Because the fields are joined by
            // blanks, it may run across a border: "wand eg" finds the name "Wand" when the type
            // label after it begins with "EG".
            if (!search.isEmpty()) {
                const PlanRecord* record = document.planRecords.find(m->planPath);
                const QStringList parts{m->quantityName,
                                        MeasurementService::typeLabel(*m),
                                        *title,
                                        record ? record->planNumber : QString(),
                                        record ? record->revision : QString(),
                                        lookups.lvLabel(m->lvPositionId)};
                if (!parts.join(QLatin1Char(' ')).toLower().contains(search))
                    continue;
            }
            out.push_back({m, *title});
        }
    }
    // Equal titles and times keep the document's order because the sort is stable, so the table
    // does not shuffle between calls.
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        const int byTitle = QString::compare(a.planTitle, b.planTitle, Qt::CaseSensitive);
        if (byTitle != 0)
            return byTitle < 0;
        return a.measurement->createdAt < b.measurement->createdAt;
    });
    return out;
}

} // namespace

QString QuantitySum::text() const
{
    return name + QStringLiteral(": ") + ZarnFormat::number(sum) + QLatin1Char(' ') + unit;
}

// The pointers share ownership with the document, so a change made through one of them changes the
// document itself; QuantityTakeover::assignMeasurements relies on this.
std::vector<PlanMeasurementPtr> QuantityListLogic::allMeasurements(const PlanStateDocument& document)
{
    std::vector<PlanMeasurementPtr> out;
    for (const auto& [path, list] : document.measurementsByPlan)
        if (list)
            for (const PlanMeasurementPtr& m : *list)
                if (m)
                    out.push_back(m);
    return out;
}

std::vector<PlanMeasurementPtr> QuantityListLogic::filtered(const PlanStateDocument& document,
                                                            const QuantityListFilter& filter)
{
    const Lookups lookups(document);
    std::vector<PlanMeasurementPtr> out;
    for (Candidate& candidate : passing(document, filter, lookups))
        out.push_back(std::move(candidate.measurement));
    return out;
}

std::vector<QuantityListRow> QuantityListLogic::rows(const PlanStateDocument& document,
                                                     const QuantityListFilter& filter)
{
    const Lookups lookups(document);
    std::vector<Candidate> candidates = passing(document, filter, lookups);
    std::vector<QuantityListRow> out;
    out.reserve(candidates.size());
    for (Candidate& candidate : candidates) {
        // The reference stays valid after the pointer is moved into the row below, as the row then
        // keeps the measurement alive.
        const PlanMeasurement& m = *candidate.measurement;
        QuantityListRow row;
        row.kindLabel = MeasurementService::typeLabel(m);
        std::tie(row.value, row.unit) = MeasurementService::valueParts(m);
        row.planTitle = std::move(candidate.planTitle);
        const PlanRecord* record = document.planRecords.find(m.planPath);
        row.planNumber = orDash(record ? record->planNumber : QString());
        row.revision = orDash(record ? record->revision : QString());
        row.lvLabel = lookups.lvLabel(m.lvPositionId);
        // Copied rather than pointed to, so the finished row does not depend on the document's
        // transfer list.
        if (const QuantityTransferRecord* transfer = lookups.transfer(m.id))
            row.transfer = *transfer;
        row.date = ZarnFormat::date(m.createdAt);
        row.measurement = std::move(candidate.measurement);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<QuantitySum> QuantityListLogic::sums(const std::vector<QuantityListRow>& rows)
{
    std::vector<QuantitySum> out;
    // Holds positions in the result instead of pointers, which would dangle when the vector grows.
    QHash<QString, size_t> index;
    for (const QuantityListRow& row : rows) {
        const QString& name = row.measurement->quantityName;
        auto it = index.constFind(name);
        if (it == index.constEnd()) {
            it = index.insert(name, out.size());
            out.push_back({name, 0, QString()});
        }
        QuantitySum& sum = out[*it];
        // Adds up the number parsed back from the row's text, not the measurement's own value;
        // text that yields no number counts as 0.
        sum.sum += ZarnFormat::parseNumber(row.value).value_or(0);
        sum.unit = row.unit;
    }
    return out;
}

// Fewer than three points enclose no area, so such rooms are left out here and therefore also in
// sortedMeasuredRooms and roomRows.
std::vector<ZarnRoom> QuantityListLogic::measuredRooms(const PlanStateDocument& document)
{
    std::vector<ZarnRoom> out;
    for (const auto& [path, list] : document.roomsByPlan)
        if (list)
            for (const ZarnRoom& room : *list)
                if (room.boundary.size() >= 3)
                    out.push_back(room);
    return out;
}

// Computes the sort texts once per room, so the comparison does not look up records or change case
// again.
std::vector<ZarnRoom> QuantityListLogic::sortedMeasuredRooms(const PlanStateDocument& document)
{
    struct Keyed {
        QString plan;
        QString room;
        ZarnRoom value;
    };
    std::vector<Keyed> keyed;
    for (ZarnRoom& room : measuredRooms(document)) {
        const PlanRecord* record = document.planRecords.find(room.planPath);
        // The path stands in only when there is no record; a record with an empty title sorts
        // under the empty text.
        QString plan = (record ? record->title : room.planPath).toLower();
        QString label = (room.number + QLatin1Char(' ') + room.name).toLower();
        keyed.push_back({std::move(plan), std::move(label), std::move(room)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Numbers compare as text, so on one plan room "10" comes before room "2".
        if (a.plan != b.plan)
            return a.plan < b.plan;
        return a.room < b.room;
    });
    std::vector<ZarnRoom> out;
    out.reserve(keyed.size());
    for (Keyed& entry : keyed)
        out.push_back(std::move(entry.value));
    return out;
}

// Each row carries its own copy of the room, so a room with four valued metrics appears four
// times.
std::vector<RoomQuantityRow> QuantityListLogic::roomRows(const PlanStateDocument& document)
{
    std::vector<RoomQuantityRow> out;
    for (const ZarnRoom& room : measuredRooms(document))
        for (const QString& key : RoomMetrics::keys())
            if (RoomMetrics::definition(room, key).value)
                out.push_back({key, room});
    return out;
}

QStringList QuantityListLogic::roomQuantityKeys(const ZarnRoom& room)
{
    QStringList keys;
    for (const QString& metric : RoomMetrics::keys())
        if (RoomMetrics::definition(room, metric).value)
            keys << roomQuantityKey(room, metric);
    return keys;
}

// Room "r1" with metric "x" gives "r1|x", the form QuantitySourceLink uses as the source id of a
// room.
QString QuantityListLogic::roomQuantityKey(const ZarnRoom& room, const QString& metric)
{
    return room.id + QLatin1Char('|') + metric;
}

std::optional<QString> QuantityListLogic::roomMetricLvId(const PlanStateDocument& document, const QString& roomId,
                                                         const QString& metric)
{
    const auto& list = document.roomLvAssignments;
    // Runs backwards because new assignments are appended, so the first hit from the end is the
    // newest one.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->roomId == roomId && it->metric == metric)
            return it->lvPositionId;
    return std::nullopt;
}

QString QuantityListLogic::roomLabel(const ZarnRoom& room)
{
    QStringList parts;
    for (const QString& part : {room.number.trimmed(), room.name.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.isEmpty() ? QStringLiteral("Raum") : parts.join(QStringLiteral(" · "));
}

QString QuantityListLogic::planLabel(const PlanStateDocument& document, const QString& planPath)
{
    const PlanRecord* record = document.planRecords.find(planPath);
    // The title is tested and returned untrimmed: a title made of blanks is kept here, whereas
    // planTitleFor falls back to the file name.
    return record && !record->title.isEmpty() ? record->title : ZarnPath::fileName(planPath);
}

const PlanRecord* QuantityListLogic::planRecordFor(const PlanStateDocument& document,
                                                   const PlanMeasurement& measurement)
{
    return document.planRecords.find(measurement.planPath);
}

QString QuantityListLogic::planTitleFor(const PlanStateDocument& document, const PlanMeasurement& measurement)
{
    const PlanRecord* record = planRecordFor(document, measurement);
    if (record && !record->title.trimmed().isEmpty())
        return record->title.trimmed();
    return ZarnPath::fileName(measurement.planPath);
}

// Returns null when the measurement has no record. The pointer leads into the document's list and
// is lost once that list grows or shrinks.
const QuantityTransferRecord* QuantityListLogic::transferFor(const PlanStateDocument& document,
                                                             const QString& measurementId)
{
    const auto& list = document.quantityTransfers;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->measurementId == measurementId)
            return &*it;
    return nullptr;
}

// Uses the plan texts stored in the record, so the tooltip keeps showing the plan as it was at the
// takeover even if its number or revision has changed since.
QString QuantityListLogic::transferTooltip(const QuantityTransferRecord& record)
{
    const ZarnDateTime& at = record.transferredAt;
    return record.planTitle + QStringLiteral(" · Plan ") + orDash(record.planNumber) + QStringLiteral(" · Rev. ") +
           orDash(record.planRevision) + QLatin1Char('\n') +
           QDateTime(at.date(), at.time()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
