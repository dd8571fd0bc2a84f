#include "core/bim/bim_model_compare.h"

#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QSet>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace {

using nlohmann::ordered_json;

[[noreturn]] void wrongMetaKind(const char* key)
{
    throw ZarnError(QStringLiteral("Ein Bauteil der Modelldaten hat unter „%1“ einen Wert der falschen Art.")
                        .arg(QLatin1String(key)));
}

QString metaText(const ordered_json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return {};
    if (!it->is_string())
        wrongMetaKind(key);
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// The list under key with every entry a number; none when missing.
const ordered_json* metaNumbers(const ordered_json& entry, const char* key, bool listRequired)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return nullptr;
    if (!it->is_array()) {
        if (listRequired)
            wrongMetaKind(key);
        return nullptr;
    }
    for (const ordered_json& value : *it)
        if (!value.is_number())
            wrongMetaKind(key);
    return &*it;
}

// An index by GUID in the order each GUID first appears.
struct GuidIndex {
    std::vector<std::pair<QString, qsizetype>> entries; // GUID, position in the list
    QHash<QString, qsizetype> at;                       // GUID -> slot

    // `lastWins`: a later element of the same GUID takes the slot (older version); otherwise
    // the first keeps it (newer version).
    GuidIndex(const QList<BimCompareElement>& list, bool lastWins)
    {
        entries.reserve(std::size_t(list.size()));
        at.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString& guid = list[i].guid;
            const auto found = at.constFind(guid);
            if (found == at.cend()) {
                at.insert(guid, qsizetype(entries.size()));
                entries.emplace_back(guid, i);
            } else if (lastWins) {
                entries[std::size_t(*found)].second = i;
            }
        }
    }
};

// A 10 cm cell of one element type.
struct GridCell {
    int type;
    qint64 x, y, z;
    bool operator==(const GridCell&) const = default;
};

struct GridCellHash {
    std::size_t operator()(const GridCell& c) const noexcept
    {
        std::size_t h = std::size_t(c.type) * 0x9E3779B97F4A7C15ull;
        for (const qint64 v : {c.x, c.y, c.z})
            h = (h ^ std::size_t(v)) * 0x100000001B3ull + (h >> 29);
        return h;
    }
};

qint64 gridCellOf(double v)
{
    return qint64(std::floor(v / 0.1));
}

double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

BimCompareElement BimCompareElement::fromMeta(const ordered_json& entry)
{
    if (!entry.is_object())
        throw ZarnError(QStringLiteral("Ein Bauteil der Modelldaten ist kein Objekt."));
    BimCompareElement e;
    e.guid = metaText(entry, "g");
    e.type = metaText(entry, "t");
    e.name = metaText(entry, "n");
    if (const ordered_json* q = metaNumbers(entry, "q", true))
        e.quantities = IfcElementQuantities::fromList(*q);
    if (const ordered_json* o = metaNumbers(entry, "o", true)) {
        e.openings.reserve(o->size());
        for (const ordered_json& area : *o)
            e.openings.push_back(area.get<double>());
    }
    if (const ordered_json* p = metaNumbers(entry, "p", false); p && p->size() == 3)
        e.center = std::array<double, 3>{(*p)[0].get<double>(), (*p)[1].get<double>(), (*p)[2].get<double>()};
    return e;
}

QStringList BimElementChange::describe() const
{
    QStringList labels;
    const IfcElementQuantities& a = before.quantities;
    const IfcElementQuantities& b = after.quantities;
    if (BimModelDiff::differs(a.volume, b.volume))
        labels.append(QStringLiteral("Volumen"));
    if (BimModelDiff::differs(a.mainArea, b.mainArea))
        labels.append(QStringLiteral("Ansichtsfläche"));
    if (BimModelDiff::differs(a.length, b.length))
        labels.append(QStringLiteral("Länge"));
    if (BimModelDiff::differs(a.height, b.height))
        labels.append(QStringLiteral("Höhe"));
    if (before.openings.size() != after.openings.size())
        labels.append(QStringLiteral("Öffnungen"));
    if (before.type != after.type)
        labels.append(QStringLiteral("Bauteilart"));
    if (before.name != after.name)
        labels.append(QStringLiteral("Name"));
    return labels;
}

void BimMatches::insert(const QString& oldGuid, const BimCompareElement& after)
{
    m_index.insert(oldGuid, qsizetype(m_entries.size()));
    m_entries.emplace_back(oldGuid, after);
}

const BimCompareElement* BimMatches::find(const QString& oldGuid) const
{
    const auto it = m_index.constFind(oldGuid);
    return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)].second;
}

bool BimModelDiff::differs(double a, double b)
{
    const double d = std::abs(a - b);
    if (!(d > 0.0005))
        return false;
    const double m = std::abs(a) > std::abs(b) ? std::abs(a) : std::abs(b);
    return d > 0.001 * m;
}

BimModelDiff BimModelDiff::compare(const QList<BimCompareElement>& older, const QList<BimCompareElement>& newer)
{
    BimModelDiff diff;
    const GuidIndex oldIndex(older, true);
    const GuidIndex newIndex(newer, false);

    QSet<QString> paired; // newer GUIDs that have a predecessor
    paired.reserve(newIndex.at.size());
    for (const auto& [guid, i] : newIndex.entries)
        if (oldIndex.at.contains(guid)) {
            diff.matches.insert(guid, newer[i]);
            paired.insert(guid);
        }

    std::vector<qsizetype> waiting; // older list positions
    for (const auto& [guid, i] : oldIndex.entries)
        if (!diff.matches.contains(guid) && older[i].center)
            waiting.push_back(i);

    if (!waiting.empty()) {
        QHash<QString, int> typeIds;
        const auto typeId = [&](const QString& type) {
            const auto it = typeIds.constFind(type);
            return it != typeIds.cend() ? *it : *typeIds.insert(type, int(typeIds.size()));
        };
        std::unordered_map<GridCell, std::vector<qsizetype>, GridCellHash> grid;
        for (const auto& [guid, i] : newIndex.entries) {
            const BimCompareElement& e = newer[i];
            if (paired.contains(guid) || !e.center)
                continue;
            const auto& c = *e.center;
            grid[GridCell{typeId(e.type), gridCellOf(c[0]), gridCellOf(c[1]), gridCellOf(c[2])}].push_back(i);
        }
        for (const qsizetype i : waiting) {
            const BimCompareElement& e = older[i];
            const auto type = typeIds.constFind(e.type);
            if (type == typeIds.cend())
                continue;
            const auto& c = *e.center;
            const qint64 ix = gridCellOf(c[0]), iy = gridCellOf(c[1]), iz = gridCellOf(c[2]);
            std::optional<qsizetype> best;
            double bound = 0.05 * 0.05;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const auto cell = grid.find(GridCell{*type, ix + dx, iy + dy, iz + dz});
                        if (cell == grid.end())
                            continue;
                        for (const qsizetype j : cell->second) {
                            if (paired.contains(newer[j].guid))
                                continue;
                            const double d = distance2(c, *newer[j].center);
                            if (d <= bound) {
                                best = j;
                                bound = d;
                            }
                        }
                    }
            if (best) {
                diff.matches.insert(e.guid, newer[*best]);
                paired.insert(newer[*best].guid);
                ++diff.byPosition;
            }
        }
    }

    for (const auto& [guid, after] : diff.matches.entries()) {
        BimElementChange change{older[oldIndex.entries[std::size_t(oldIndex.at.value(guid))].second], after};
        if (change.describe().isEmpty())
            ++diff.unchanged;
        else
            diff.changed.append(std::move(change));
    }
    for (const auto& [guid, i] : newIndex.entries)
        if (!paired.contains(guid))
            diff.added.append(newer[i]);
    for (const auto& [guid, i] : oldIndex.entries)
        if (!diff.matches.contains(guid))
            diff.removed.append(older[i]);
    return diff;
}

double BimPositionChange::costDelta() const
{
    return ((ZarnDecimal(newQuantity) - ZarnDecimal(oldQuantity)) * ZarnDecimal(unitPrice)).toDouble();
}

std::optional<std::pair<QString, double>> BimPositionChange::target(const BimModelItem& item, const BimMatches& matches)
{
    const BimCompareElement* successor = matches.find(item.guid);
    if (!successor)
        return std::nullopt;
    return std::pair{successor->guid,
                     BimQuantityRounding::value(item.spec.valueOf(successor->quantities, successor->openings))};
}

QList<BimPositionChange> BimPositionChange::fromItems(const QList<BimModelItem>& items, const BimMatches& matches)
{
    QList<BimPositionChange> records;
    std::vector<std::pair<ZarnDecimal, ZarnDecimal>> sums; // old and new quantity per record
    QHash<QString, qsizetype> byNode;
    for (const BimModelItem& item : items) {
        auto found = byNode.constFind(item.lvNodeId);
        if (found == byNode.cend()) {
            BimPositionChange record;
            record.lvNodeId = item.lvNodeId;
            record.positionNo = item.positionNo;
            record.shortText = item.shortText;
            record.unit = item.unit;
            record.unitPrice = item.unitPrice;
            found = byNode.insert(item.lvNodeId, records.size());
            records.append(record);
            sums.emplace_back();
        }
        BimPositionChange& record = records[*found];
        auto& [oldSum, newSum] = sums[std::size_t(*found)];
        ++record.elementCount;
        oldSum += ZarnDecimal(item.value);
        const std::optional<std::pair<QString, double>> next = target(item, matches);
        if (!next) {
            ++record.missingCount;
            continue;
        }
        newSum += ZarnDecimal(next->second);
        if (std::abs(next->second - item.value) > 0.0005)
            ++record.changedCount;
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        records[i].oldQuantity = sums[std::size_t(i)].first.toDouble();
        records[i].newQuantity = sums[std::size_t(i)].second.toDouble();
    }
    return records;
}
