/*
 * Filters, counts and words the elements of a model summary. The filter and the type counts both
 * rest on BimTypeIndex, whose typeOf runs parallel to summary.elements, so an index handed in must
 * come from the same, unchanged summary. A search text is folded once into a SearchNeedle and then
 * tried on the fields of each element that the storey and type filters and the type labels leave
 * undecided. Spaces and storeys are returned as pointers into the summary, which therefore has to
 * outlive them.
 */
#include "core/bim/bim_browser.h"

#include "core/bim/ifc_labels.h"

#include <QHash>
#include <algorithm>

namespace {

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

QString decimals(double value)
{
    // QString::number ignores the locale and sets no group separators, so the point replaced is
    // the decimal one: 1234.5 becomes "1234,50".
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// `contains(needle, Qt::CaseInsensitive)` without Qt's search set-up per field: the search runs
// over tens of thousands of short fields per keystroke. Both sides are folded character by
// character as Qt folds them; text with surrogate pairs takes Qt's own way, so the result is the
// same.
class SearchNeedle {
public:
    explicit SearchNeedle(QString needle) : m_needle(std::move(needle))
    {
        m_folded.reserve(size_t(m_needle.size()));
        // Reads the member, since the parameter of nearly the same name has been moved from.
        for (const QChar c : std::as_const(m_needle)) {
            if (c.isSurrogate())
                m_plain = false;
            m_folded.push_back(fold(c.unicode()));
        }
    }
    const QString& text() const { return m_needle; }
    bool isEmpty() const { return m_needle.isEmpty(); }

    // Tries each start position in turn. The needle must not be empty, because w[0] is read
    // without a check; callers test for that first.
    bool in(const QString& haystack) const
    {
        const qsizetype m = m_needle.size();
        const qsizetype n = haystack.size();
        if (m > n)
            return false;
        if (!m_plain)
            return haystack.contains(m_needle, Qt::CaseInsensitive);
        const char16_t* h = reinterpret_cast<const char16_t*>(haystack.constData());
        const char16_t* w = m_folded.data();
        for (qsizetype i = 0; i < n; ++i) {
            if (QChar::isSurrogate(h[i]))
                return haystack.contains(m_needle, Qt::CaseInsensitive);
            // No match can start in the last m − 1 places, yet the loop runs through them so that
            // a surrogate there still hands the text to Qt.
            if (i + m > n || fold(h[i]) != w[0])
                continue;
            qsizetype k = 1;
            // Stopping at a surrogate leaves k below m; the outer loop then goes on and leaves the
            // decision to Qt once it reaches that character, unless an earlier start matches.
            while (k < m && !QChar::isSurrogate(h[i + k]) && fold(h[i + k]) == w[k])
                ++k;
            if (k == m)
                return true;
        }
        return false;
    }

private:
    static char16_t fold(char16_t c)
    {
        if (c < 0x80)
            return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        // This folding maps one character to one, so both sides keep their lengths and can be
        // compared position by position.
        return char16_t(QChar::toCaseFolded(char32_t(c)));
    }

    QString m_needle;
    std::vector<char16_t> m_folded;
    bool m_plain = true;
};

// The name, tag, object type, material or the whole GUID holds `needle` (trimmed, lower case);
// whether the type's label does is known beforehand.
bool fieldHit(const IfcElementInfo& element, const SearchNeedle& needle)
{
    // Goes over pointers so that no string is copied per element.
    for (const QString* text : {&element.name, &element.tag, &element.objectType, &element.material})
        if (needle.in(*text))
            return true;
    // A GUID is found only whole.
    return element.guid.size() == needle.text().size() && element.guid.compare(needle.text(), Qt::CaseInsensitive) == 0;
}

// The needle must already be in lower case, as only the label is lowered here. An empty needle
// would hit every label.
bool labelHit(const QString& ifcType, const QString& needle)
{
    return ifcTypeLabel(ifcType).toLower().contains(needle);
}

} // namespace

bool BimBrowser::matchesSearch(const IfcElementInfo& element, const QString& needle)
{
    // Folds the needle anew on each call, and only when the label has not decided; a pass over
    // many elements goes through filtered, which folds it once.
    return needle.isEmpty() || labelHit(element.ifcType, needle) || fieldHit(element, SearchNeedle(needle));
}

BimTypeIndex BimTypeIndex::of(const IfcModelSummary& summary)
{
    BimTypeIndex index;
    // Finds a type's number without searching the list per element. Wall, slab, wall gives types
    // [wall, slab] and typeOf [0, 1, 0].
    QHash<QString, int> numbers;
    index.typeOf.reserve(size_t(summary.elements.size()));
    for (const IfcElementInfo& element : summary.elements) {
        auto at = numbers.constFind(element.ifcType);
        if (at == numbers.cend()) {
            at = numbers.insert(element.ifcType, int(index.types.size()));
            index.types.append(element.ifcType);
        }
        index.typeOf.push_back(*at);
    }
    return index;
}

int BimTypeIndex::find(const QString& type) const
{
    return int(types.indexOf(type));
}

std::vector<int> BimBrowser::filtered(const IfcModelSummary& summary, const BimBrowserFilter& filter)
{
    // Builds an index for this one call; repeated passes over a summary save that by handing in
    // their own.
    return filtered(summary, filter, BimTypeIndex::of(summary));
}

std::vector<int> BimBrowser::filtered(const IfcModelSummary& summary, const BimBrowserFilter& filter,
                                      const BimTypeIndex& types)
{
    const SearchNeedle needle(filter.search.trimmed().toLower());
    // Per type: whether its label holds the search, worked out once per pass.
    std::vector<char> labels(size_t(types.types.size()), 0);
    if (!needle.isEmpty())
        for (qsizetype t = 0; t < types.types.size(); ++t)
            labels[size_t(t)] = labelHit(types.types.at(t), needle.text()) ? 1 : 0;
    const int wanted = filter.typeFilter ? types.find(*filter.typeFilter) : -1;
    std::vector<int> passed;
    // −1 stands for no type filter as well as for an unknown type. Without this return an unknown
    // type would pass the check in the loop and let all types through.
    if (filter.typeFilter && wanted < 0)
        return passed;
    const qsizetype count = summary.elements.size();
    for (qsizetype i = 0; i < count; ++i) {
        const IfcElementInfo& element = summary.elements.at(i);
        const int type = types.typeOf[size_t(i)];
        // The cheap comparisons come first, so the text search runs only on elements of the wanted
        // storey and type.
        if (filter.storeyGuid && element.storeyGuid != *filter.storeyGuid)
            continue;
        if (wanted >= 0 && type != wanted)
            continue;
        if (needle.isEmpty() || labels[size_t(type)] || fieldHit(element, needle))
            passed.push_back(int(i));
    }
    return passed;
}

QString BimBrowser::displayName(const IfcElementInfo& element)
{
    if (!blank(element.name))
        return element.name;
    if (!blank(element.objectType))
        return element.objectType;
    if (!blank(element.tag))
        return element.tag;
    // The suffixes include the dot, so "Pset_X.Name" counts but a bare "Name" or "Pset_X.Surname"
    // does not. A blank value is passed over and the search goes on.
    for (const auto& [key, value] : element.properties) {
        const QString lower = key.toLower();
        if ((lower.endsWith(QLatin1String(".name")) || lower.endsWith(QLatin1String(".bezeichnung")) ||
             lower.endsWith(QLatin1String(".reference")) || lower.endsWith(QLatin1String(".group"))) &&
            !blank(value))
            return value;
    }
    return QStringLiteral("(ohne Name)");
}

QString BimBrowser::propertyTitle(const IfcElementInfo& element)
{
    const QString name = displayName(element);
    // The fallback text itself is the signal here, so its wording must stay the same as in
    // displayName.
    return name == QLatin1String("(ohne Name)") ? ifcTypeLabel(element.ifcType) : name;
}

std::vector<std::pair<QString, QString>> BimBrowser::labelRows(const IfcModelSummary& summary,
                                                               const IfcElementInfo& element)
{
    const auto orDash = [](const QString& value) { return value.isEmpty() ? QStringLiteral("–") : value; };
    std::vector<std::pair<QString, QString>> rows;
    rows.emplace_back(QStringLiteral("Bauteilart"),
                      ifcTypeLabel(element.ifcType) + QStringLiteral(" (") + element.ifcType + QLatin1Char(')'));
    if (!element.objectType.isEmpty())
        rows.emplace_back(QStringLiteral("Typ"), element.objectType);
    if (!element.tag.isEmpty())
        rows.emplace_back(QStringLiteral("Kennung"), element.tag);
    if (!element.material.isEmpty())
        rows.emplace_back(QStringLiteral("Material"), element.material);
    // Null when no storey of the summary has the GUID; the row is then still shown, with a dash.
    const IfcStoreyInfo* storey = storeyOf(summary, element.storeyGuid);
    rows.emplace_back(QStringLiteral("Geschoss"), storey ? orDash(storey->label()) : QStringLiteral("–"));
    rows.emplace_back(QStringLiteral("GUID"), orDash(element.guid));
    return rows;
}

std::vector<std::pair<QString, int>> BimBrowser::typeChips(const IfcModelSummary& summary,
                                                           const std::optional<QString>& storeyGuid)
{
    return typeChips(summary, storeyGuid, BimTypeIndex::of(summary));
}

std::vector<std::pair<QString, int>> BimBrowser::typeChips(const IfcModelSummary& summary,
                                                           const std::optional<QString>& storeyGuid,
                                                           const BimTypeIndex& types)
{
    std::vector<int> perType(size_t(types.types.size()), 0);
    // The types in the order the storey's elements first show them, for equal counts.
    std::vector<int> order;
    const qsizetype count = summary.elements.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (storeyGuid && summary.elements.at(i).storeyGuid != *storeyGuid)
            continue;
        const int type = types.typeOf[size_t(i)];
        // The count before the increment is 0 only at a type's first element. Slab, wall, wall,
        // slab, door gives the order slab, wall, door with counts 2, 2 and 1.
        if (perType[size_t(type)]++ == 0)
            order.push_back(type);
    }
    std::vector<std::pair<QString, int>> counts;
    counts.reserve(order.size());
    for (const int type : order)
        counts.emplace_back(types.types.at(type), perType[size_t(type)]);
    // The sort has to be stable, or slab and wall with equal counts could swap places.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

std::vector<BimPropertyGroup> BimBrowser::propertyGroups(const IfcProperties& properties)
{
    std::vector<BimPropertyGroup> groups;
    for (const auto& [key, value] : properties) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        // "A.b.c" becomes group "A" with name "b.c". A key without a dot, or with its first dot at
        // position 0, stays whole under "Allgemein".
        const bool grouped = dot >= 1;
        const QString group = grouped ? key.left(dot) : QStringLiteral("Allgemein");
        auto it = std::find_if(groups.begin(), groups.end(), [&group](const auto& g) { return g.name == group; });
        // Appending may move the groups in memory, so the iterator is taken from insert. Groups
        // keep the order in which they first occur.
        if (it == groups.end())
            it = groups.insert(groups.end(), BimPropertyGroup{group, {}});
        it->properties.emplace_back(grouped ? key.mid(dot + 1) : key, value);
    }
    return groups;
}

std::vector<const IfcSpaceInfo*> BimBrowser::spacesOf(const IfcModelSummary& summary,
                                                      const std::optional<QString>& storeyGuid)
{
    std::vector<const IfcSpaceInfo*> spaces;
    for (const IfcStoreyInfo& storey : summary.storeys)
        for (const IfcSpaceInfo& space : storey.spaces)
            if (!storeyGuid || space.storeyGuid == *storeyGuid)
                spaces.push_back(&space);
    return spaces;
}

int BimBrowser::withoutStorey(const IfcModelSummary& summary)
{
    return int(std::count_if(summary.elements.cbegin(), summary.elements.cend(),
                             [](const IfcElementInfo& element) { return element.storeyGuid.isEmpty(); }));
}

const IfcStoreyInfo* BimBrowser::storeyOf(const IfcModelSummary& summary, const QString& guid)
{
    for (const IfcStoreyInfo& storey : summary.storeys)
        if (storey.guid == guid)
            return &storey;
    return nullptr;
}

QString BimBrowser::storeyTitle(const IfcStoreyInfo& storey)
{
    const QString label = storey.label();
    return label.isEmpty() ? QStringLiteral("(ohne Name)") : label;
}

QString BimBrowser::elevation(double metres, bool sign)
{
    // Only the plus is added here, so 0 gives "+0,00 m"; a negative value brings its own minus
    // from decimals.
    return (sign && metres >= 0 ? QStringLiteral("+") : QString()) + decimals(metres) + QStringLiteral(" m");
}

QString BimBrowser::area(double squareMetres)
{
    return decimals(squareMetres) + QStringLiteral(" m²");
}
