/*
 * Pairs the elements of two model versions, sorts them into added, removed, changed and unchanged,
 * and carries the result over to the quantities and costs of LV positions. Elements come from
 * JSON, either entry by entry from a parsed document or in one streaming pass over the text, and
 * both readers have to accept and reject the same values. The comparison pairs by GUID first and
 * by type and position second, because the second step may use only what the first left over. Its
 * matches then let the position changes find each take-off's successor by the older GUID.
 */
#include "core/bim/bim_model_compare.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <algorithm>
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
    // A key set to null is treated like an absent one and gives an empty text; a number, list or
    // object under it throws instead of being converted.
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
    // With listRequired false, which fromMeta uses for "p", a value that is no list counts as
    // absent. A list that holds something other than numbers throws in both cases. The pointer
    // returned points into the entry and is valid only as long as the entry is.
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

// Both versions' GUIDs as small numbers, so the comparison looks each GUID up once. A version's
// entries keep the order in which each GUID first appears; `slot` holds the element standing for
// it: the last of the older version, the first of the newer one.
struct GuidNumbers {
    QHash<QString, int> ids;
    std::vector<int> oldSlot, newSlot;                 // by id: position in the list, or -1
    std::vector<std::pair<int, qsizetype>> oldEntries; // id, position, in first-appearance order
    std::vector<std::pair<int, qsizetype>> newEntries;

    GuidNumbers(const QList<BimCompareElement>& older, const QList<BimCompareElement>& newer)
    {
        ids.reserve(older.size() + newer.size());
        add(older, true, oldSlot, oldEntries);
        add(newer, false, newSlot, newEntries);
        // Each slot table grows only to the highest id its own version uses, so GUIDs found in
        // just one version can lie beyond the end of the other's. Filling both up with -1 lets
        // compare index either table with any id.
        oldSlot.resize(ids.size(), -1);
        newSlot.resize(ids.size(), -1);
    }

private:
    void add(const QList<BimCompareElement>& list, bool lastWins, std::vector<int>& slot,
             std::vector<std::pair<int, qsizetype>>& entries)
    {
        entries.reserve(std::size_t(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Ids are handed out densely from 0, because the size passed to insert is taken before
            // the new GUID goes in. Both calls share the hash, so a GUID of both versions gets the
            // same id.
            auto found = ids.constFind(list[i].guid);
            if (found == ids.cend())
                found = ids.insert(list[i].guid, int(ids.size()));
            const int id = *found;
            if (std::size_t(id) >= slot.size())
                slot.resize(std::size_t(id) + 1, -1);
            // The slot keeps an index into entries, not into the element list. For the older GUIDs
            // A, B, A the entries become (A, 2), (B, 1): A keeps its first place but points to its
            // last element. In the newer version the same list gives (A, 0), (B, 1).
            int& at = slot[std::size_t(id)];
            if (at < 0) {
                at = int(entries.size());
                entries.emplace_back(id, i);
            } else if (lastWins) {
                entries[std::size_t(at)].second = i;
            }
        }
    }
};

// A 10 cm cell of one element type; ordered by type, x, y and z, so the three cells along z of
// one (x, y) column lie side by side.
struct GridCell {
    int type;
    qint64 x, y, z;
    // The default comparison follows the order of declaration, so type, x and y have to stay
    // before z. Otherwise a column would no longer be one unbroken stretch of the sorted grid.
    auto operator<=>(const GridCell&) const = default;
};

// The column of cells along z at one (x, y) of one element type.
struct ColumnKey {
    int type;
    qint64 x, y;
    bool operator==(const ColumnKey&) const = default;
};

struct ColumnKeyHash {
    std::size_t operator()(const ColumnKey& k) const noexcept { return qHashMulti(0, k.type, k.x, k.y); }
};

// A candidate of the newer version in its cell.
struct GridEntry {
    GridCell cell;
    qsizetype index; // in the newer list
};

qint64 gridCellOf(double v)
{
    // Rounds down rather than towards zero, so that cells are equally wide on both sides of the
    // origin: -0.05 lands in cell -1 and 0.05 in cell 0, where a plain cast would put both into 0.
    return qint64(std::floor(v / 0.1));
}

double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    // Stays squared to save the root; the limit it is compared with has to be squared as well.
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The reader of a metadata file's elements: a SAX handler that keeps only the keys fromMeta reads.
class ElementListReader {
public:
    using json = nlohmann::json;

    QList<BimCompareElement> elements;

    bool null() { return scalar(Scalar::null); }
    bool boolean(bool) { return scalar(Scalar::other); }
    bool number_integer(json::number_integer_t v) { return number(double(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return number(double(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return number(v); }
    bool string(json::string_t& text)
    {
        // Only a text directly inside an element is kept. Under "q" or "o", or inside a number
        // list, a text goes on to scalar(), which throws.
        if (m_depth == 3 && (m_key == 'g' || m_key == 't' || m_key == 'n')) {
            QString value = QString::fromStdString(text);
            (m_key == 'g' ? m_element.guid : m_key == 't' ? m_element.type : m_element.name) = std::move(value);
            return true;
        }
        return scalar(Scalar::other);
    }
    bool binary(json::binary_t&) { return scalar(Scalar::other); }
    bool start_object(std::size_t)
    {
        // A fresh element begins here so that nothing of the previous one, such as its centre or
        // openings, leaks into an entry that lacks those keys.
        if (m_depth == 2 && m_inElements)
            m_element = BimCompareElement();
        else if (m_depth == 1 && m_inElements)
            throw ZarnError(QStringLiteral("Die Bauteilliste der Modelldaten ist keine Liste."));
        else if (m_depth >= 2 && m_inElements)
            nested();
        // A "p" that is an object gives no centre, whatever it holds.
        if (m_depth == 3 && m_key == 'p')
            m_key = 0;
        return enter();
    }
    bool key(json::string_t& key)
    {
        // Every top-level key sets the flag anew, so the sections before and after "elements" run
        // through with only the nesting limit applied. Inside an element an unknown or longer key
        // sets m_key to 0, which makes its value pass unread. Keys at greater depth leave m_key
        // alone, so a "g" in a nested object is not taken for the element's GUID.
        if (m_depth == 1)
            m_inElements = key == "elements";
        else if (m_depth == 3 && m_inElements)
            m_key = key.size() == 1 && std::string_view("gtnqop").find(key[0]) != std::string_view::npos ? key[0] : 0;
        return true;
    }
    bool end_object()
    {
        // The depth goes down first: back at 2 inside "elements" means that an element has just
        // closed, while objects nested more deeply end at 3 or above and add nothing.
        --m_depth;
        if (m_depth == 2 && m_inElements)
            elements.append(std::move(m_element));
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_depth == 0)
            throw ZarnError(QStringLiteral("Die Modelldaten sind kein Objekt."));
        if (m_depth == 2 && m_inElements)
            throw ZarnError(QStringLiteral("Ein Bauteil der Modelldaten ist kein Objekt."));
        if (m_depth == 3 && m_inElements && isList(m_key)) {
            m_numbers.clear();
        } else if (m_depth >= 3 && m_inElements) {
            nested();
        }
        return enter();
    }
    bool end_array()
    {
        --m_depth;
        if (m_depth == 3 && m_inElements && isList(m_key))
            finishList();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        throw ZarnError(QStringLiteral("Die Datei enthält kein gültiges JSON."));
    }

private:
    enum class Scalar { null, other };

    static bool isList(char key) { return key == 'q' || key == 'o' || key == 'p'; }

    bool enter()
    {
        // Counts every container, including those in parts that are otherwise passed over, so deep
        // nesting is refused wherever it occurs.
        if (++m_depth > ZarnJson::maxNesting)
            throw ZarnError(QStringLiteral("Die Datei ist zu tief verschachtelt."));
        return true;
    }

    // An array or object inside an element's value.
    void nested()
    {
        // "p" is absent from the first check because an object there merely means no centre. Once
        // a "p" list is open, though, a list or object in it throws, as metaNumbers does for an
        // entry that is no number.
        if (m_depth == 3 && (m_key == 'g' || m_key == 't' || m_key == 'n' || m_key == 'q' || m_key == 'o'))
            wrongMetaKind(std::string(1, m_key).c_str());
        if (m_depth == 4 && isList(m_key))
            wrongMetaKind(std::string(1, m_key).c_str());
    }

    bool scalar(Scalar kind)
    {
        // A null for the whole "elements" counts as no list and gives no elements, but a null
        // inside the list throws, since each entry has to be an object. Within an element a null
        // leaves the field as it is, whereas inside a number list it is an error like any other
        // non-number.
        if (m_depth == 0 || (m_depth == 1 && kind != Scalar::null && m_inElements) || (m_depth == 2 && m_inElements))
            throw ZarnError(m_depth == 2   ? QStringLiteral("Ein Bauteil der Modelldaten ist kein Objekt.")
                            : m_depth == 1 ? QStringLiteral("Die Bauteilliste der Modelldaten ist keine Liste.")
                                           : QStringLiteral("Die Modelldaten sind kein Objekt."));
        if (m_depth == 3 && m_inElements && kind != Scalar::null &&
            (m_key == 'g' || m_key == 't' || m_key == 'n' || m_key == 'q' || m_key == 'o'))
            wrongMetaKind(std::string(1, m_key).c_str());
        if (m_depth == 4 && m_inElements && isList(m_key))
            wrongMetaKind(std::string(1, m_key).c_str());
        return true;
    }

    bool number(double v)
    {
        // Numbers are collected only directly inside a "q", "o" or "p" list; anywhere else they
        // are judged like other scalars, so a number under "g" throws and one under "p" gives no
        // centre.
        if (m_depth == 4 && m_inElements && isList(m_key)) {
            m_numbers.push_back(v);
            return true;
        }
        return scalar(Scalar::other);
    }

    void finishList()
    {
        // The order of the fields is the order of the numbers in the file: [2.4, 20.5, 8] sets
        // volume 2.4, area 20.5 and mainArea 8 and leaves the rest at their defaults. Numbers
        // after the sixth are ignored.
        if (m_key == 'q') {
            IfcElementQuantities q;
            double* fields[6] = {&q.volume, &q.area, &q.mainArea, &q.length, &q.width, &q.height};
            for (std::size_t i = 0; i < 6 && i < m_numbers.size(); ++i)
                *fields[i] = m_numbers[i];
            m_element.quantities = q;
        } else if (m_key == 'o') {
            m_element.openings = m_numbers;
        } else if (m_numbers.size() == 3) {
            m_element.center = std::array<double, 3>{m_numbers[0], m_numbers[1], m_numbers[2]};
        } else {
            // Clears a centre that an earlier "p" of the same element may have set, so that the
            // last list decides.
            m_element.center.reset();
        }
    }

    // The number of open containers around the current value: 1 in the root object, 2 in the
    // "elements" list, 3 in an element, 4 in one of its lists. Start handlers test it before
    // enter() raises it and end handlers lower it first, so both see the depth at which the
    // container itself stands.
    int m_depth = 0;
    bool m_inElements = false;
    char m_key = 0;
    BimCompareElement m_element;
    // One buffer for all lists, emptied when a list opens and read when it closes; that works
    // because these lists cannot nest.
    std::vector<double> m_numbers;
};

// Whether describe() would name anything, without its texts.
bool anyDifference(const BimCompareElement& a, const BimCompareElement& b)
{
    // Has to test the same properties as describe(). A property checked only there would leave its
    // pairs counted as unchanged, and one checked only here would report a change without a label.
    const IfcElementQuantities& p = a.quantities;
    const IfcElementQuantities& q = b.quantities;
    return BimModelDiff::differs(p.volume, q.volume) || BimModelDiff::differs(p.mainArea, q.mainArea) ||
           BimModelDiff::differs(p.length, q.length) || BimModelDiff::differs(p.height, q.height) ||
           a.openings.size() != b.openings.size() || a.type != b.type || a.name != b.name;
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

QList<BimCompareElement> BimCompareElement::listFromMeta(const QByteArray& utf8)
{
    ElementListReader reader;
    // The result needs no check: the handlers return true or throw, and a syntax error, which
    // includes empty input and text after the document, ends in parse_error(). After a throw the
    // elements read so far are dropped with the reader.
    nlohmann::json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &reader);
    return std::move(reader.elements);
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
    // The index is taken before the entry is appended and therefore names the new one. Inserting a
    // GUID twice would redirect the look-up but leave the first pair in entries().
    m_index.insert(oldGuid, qsizetype(m_entries.size()));
    m_entries.emplace_back(oldGuid, after);
}

const BimCompareElement* BimMatches::find(const QString& oldGuid) const
{
    // The pointer leads into the vector of entries, so a later insert can invalidate it.
    const auto it = m_index.constFind(oldGuid);
    return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)].second;
}

bool BimModelDiff::differs(double a, double b)
{
    // Up to a magnitude of 0.5 the fixed limit decides, above it the relative one. 0.3 and 0.301
    // differ, being 0.001 apart; 100 and 100.05 do not, since 0.05 is below 0.1 % of 100.05. The
    // negated test also makes a NaN count as no difference.
    const double d = std::abs(a - b);
    if (!(d > 0.0005))
        return false;
    const double m = std::abs(a) > std::abs(b) ? std::abs(a) : std::abs(b);
    return d > 0.001 * m;
}

BimModelDiff BimModelDiff::compare(const QList<BimCompareElement>& older, const QList<BimCompareElement>& newer)
{
    BimModelDiff diff;
    const GuidNumbers guids(older, newer);
    const std::size_t count = std::size_t(guids.ids.size());
    // By GUID id: `paired` for a newer GUID that has a predecessor, `matched` for an older GUID
    // that has a successor (the keys of matches).
    std::vector<char> paired(count, 0), matched(count, 0);
    std::vector<qsizetype> before; // per match, the older element's position
    // Each pair uses up one GUID of either version, so the shorter list bounds the matches of both
    // steps together.
    const std::size_t most = std::min(guids.oldEntries.size(), guids.newEntries.size());
    diff.matches.reserve(qsizetype(most));
    before.reserve(most);
    for (const auto& [id, i] : guids.newEntries) {
        const int at = guids.oldSlot[std::size_t(id)];
        if (at < 0)
            continue;
        diff.matches.insert(newer[i].guid, newer[i]);
        // Every insert into matches needs a push here, because before[k] and the k-th match are
        // read together further down.
        before.push_back(guids.oldEntries[std::size_t(at)].second);
        paired[std::size_t(id)] = matched[std::size_t(id)] = 1;
    }

    std::vector<std::pair<int, qsizetype>> waiting; // older GUID ids and list positions
    // Without a centre an unmatched older element cannot be searched for by position and ends up
    // among the removed ones.
    for (const auto& [id, i] : guids.oldEntries)
        if (!matched[std::size_t(id)] && older[i].center)
            waiting.emplace_back(id, i);

    if (!waiting.empty()) {
        QHash<QString, int> typeIds;
        const auto typeId = [&](const QString& type) {
            const auto it = typeIds.constFind(type);
            return it != typeIds.cend() ? *it : *typeIds.insert(type, int(typeIds.size()));
        };
        // The cells as one sorted list instead of a table of small lists: each cell's candidates
        // stay in the newer order of first appearance.
        struct Candidate {
            GridEntry entry;
            int id;
        };
        std::vector<Candidate> grid;
        for (const auto& [id, i] : guids.newEntries) {
            const BimCompareElement& e = newer[i];
            if (paired[std::size_t(id)] || !e.center)
                continue;
            const auto& c = *e.center;
            grid.push_back({{GridCell{typeId(e.type), gridCellOf(c[0]), gridCellOf(c[1]), gridCellOf(c[2])}, i}, id});
        }
        // The sort has to be stable: candidates of one cell keep the newer order, and the tie rule
        // of the search below depends on the order in which they are met.
        std::stable_sort(grid.begin(), grid.end(),
                         [](const Candidate& a, const Candidate& b) { return a.entry.cell < b.entry.cell; });
        // Each (type, x, y) column's stretch of the sorted list: a look-up instead of a binary
        // search over the whole list for each of the nine columns around an element.
        std::unordered_map<ColumnKey, std::pair<std::size_t, std::size_t>, ColumnKeyHash> columns;
        columns.reserve(grid.size());
        for (std::size_t begin = 0; begin < grid.size();) {
            const GridCell& cell = grid[begin].entry.cell;
            std::size_t end = begin + 1;
            while (end < grid.size() && grid[end].entry.cell.type == cell.type && grid[end].entry.cell.x == cell.x &&
                   grid[end].entry.cell.y == cell.y)
                ++end;
            // Stretches are half-open, with end being the first index of the next column. They
            // stay valid because the grid is not changed after the sort.
            columns.emplace(ColumnKey{cell.type, cell.x, cell.y}, std::pair{begin, end});
            begin = end;
        }
        for (const auto& [oldId, i] : waiting) {
            const BimCompareElement& e = older[i];
            // Only looks the type up. A type no candidate has cannot give a pair, so the element
            // stays without a successor.
            const auto type = typeIds.constFind(e.type);
            if (type == typeIds.cend())
                continue;
            const auto& c = *e.center;
            const qint64 ix = gridCellOf(c[0]), iy = gridCellOf(c[1]), iz = gridCellOf(c[2]);
            const Candidate* best = nullptr;
            // The squared 5 cm limit shrinks to the best distance so far. Since the limit is less
            // than a cell's width, the neighbouring cells suffice: 0.98 lies in cell 9 and 1.02 in
            // cell 10, yet they are only 4 cm apart. A limit above 10 cm would need a wider
            // search.
            double bound = 0.05 * 0.05;
            // dz innermost: the cells z − 1 to z + 1 of one column, in order.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const auto column = columns.find(ColumnKey{*type, ix + dx, iy + dy});
                    if (column == columns.end())
                        continue;
                    const auto end = grid.begin() + std::ptrdiff_t(column->second.second);
                    // Within a column the candidates are sorted by z, so the search jumps to the
                    // first one at iz - 1 or above and stops after iz + 1; for iz = 12 it visits
                    // cells 11 to 13.
                    auto it = std::lower_bound(grid.begin() + std::ptrdiff_t(column->second.first), end, iz - 1,
                                               [](const Candidate& a, qint64 z) { return a.entry.cell.z < z; });
                    for (; it != end && it->entry.cell.z <= iz + 1; ++it) {
                        if (paired[std::size_t(it->id)])
                            continue;
                        const double d = distance2(c, *newer[it->entry.index].center);
                        if (d <= bound) {
                            best = &*it;
                            bound = d;
                        }
                    }
                }
            if (best) {
                // The older GUID is new to matches, as oldEntries has each GUID once and matched
                // ones were left out of waiting. Marking the candidate at once keeps later
                // elements from taking it too, so the older order decides who chooses first.
                diff.matches.insert(e.guid, newer[best->entry.index]);
                before.push_back(i);
                matched[std::size_t(oldId)] = 1;
                paired[std::size_t(best->id)] = 1;
                ++diff.byPosition;
            }
        }
    }

    const auto& entries = diff.matches.entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const BimCompareElement& old = older[before[k]];
        const BimCompareElement& after = entries[k].second;
        if (anyDifference(old, after))
            diff.changed.append(BimElementChange{old, after});
        else
            ++diff.unchanged;
    }
    // Goes over the entries rather than the lists, so a GUID repeated within a version is reported
    // at most once, through the element standing for it.
    for (const auto& [id, i] : guids.newEntries)
        if (!paired[std::size_t(id)])
            diff.added.append(newer[i]);
    for (const auto& [id, i] : guids.oldEntries)
        if (!matched[std::size_t(id)])
            diff.removed.append(older[i]);
    return diff;
}

double BimPositionChange::costDelta() const
{
    // Calculates in ZarnDecimal and goes back to double only at the end. From 10 to 12.5 units at
    // 80 each gives 200; a shrinking quantity gives a negative amount.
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
        // The hash stores positions instead of pointers, since records can move when the list
        // grows. The texts and the unit price come from the node's first item.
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
        // An item without a successor still counts in the old quantity but adds nothing to the new
        // one. Items of 10 and 5, of which the first becomes 12 and the second is missing, give 15
        // old, 12 new, one changed and one missing.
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
