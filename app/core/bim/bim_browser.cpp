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
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// `contains(needle, Qt::CaseInsensitive)` for a needle in lower case, without Qt's per-character
// case folding while the text is ASCII: the search runs over tens of thousands of short fields
// per keystroke. Text with other characters takes Qt's way, so the result is the same.
class SearchNeedle {
public:
    explicit SearchNeedle(QString needle) : m_needle(std::move(needle))
    {
        m_ascii = std::all_of(m_needle.cbegin(), m_needle.cend(), [](QChar c) { return c.unicode() < 0x80; });
    }
    const QString& text() const { return m_needle; }
    bool isEmpty() const { return m_needle.isEmpty(); }

    bool in(const QString& haystack) const
    {
        const qsizetype m = m_needle.size();
        const qsizetype n = haystack.size();
        if (m > n)
            return false;
        if (!m_ascii)
            return haystack.contains(m_needle, Qt::CaseInsensitive);
        const char16_t* h = reinterpret_cast<const char16_t*>(haystack.constData());
        const char16_t* w = reinterpret_cast<const char16_t*>(m_needle.constData());
        const char16_t first = w[0];
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = h[i];
            if (c >= 0x80)
                return haystack.contains(m_needle, Qt::CaseInsensitive);
            if (lower(c) != first || i + m > n)
                continue;
            qsizetype k = 1;
            while (k < m && h[i + k] < 0x80 && lower(h[i + k]) == w[k])
                ++k;
            if (k == m)
                return true;
        }
        return false;
    }

private:
    static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

    QString m_needle;
    bool m_ascii = true;
};

// Whether each type's German label holds the needle, worked out once per type in a pass.
class TypeLabelHits {
public:
    bool operator()(const QString& ifcType, const QString& needle)
    {
        // Elements of one type mostly follow each other in the file.
        if (m_last != m_hits.cend() && m_last.key() == ifcType)
            return *m_last;
        m_last = m_hits.constFind(ifcType);
        if (m_last == m_hits.cend())
            m_last = m_hits.insert(ifcType, ifcTypeLabel(ifcType).toLower().contains(needle));
        return *m_last;
    }

private:
    QHash<QString, bool> m_hits;
    QHash<QString, bool>::const_iterator m_last = m_hits.cend();
};

// `needle` trimmed and in lower case.
bool searchHit(const IfcElementInfo& element, const SearchNeedle& needle, TypeLabelHits& labels)
{
    if (needle.isEmpty())
        return true;
    if (labels(element.ifcType, needle.text()))
        return true;
    for (const QString* text : {&element.name, &element.tag, &element.objectType, &element.material})
        if (needle.in(*text))
            return true;
    // A GUID is found only whole.
    return element.guid.size() == needle.text().size() && element.guid.compare(needle.text(), Qt::CaseInsensitive) == 0;
}

} // namespace

bool BimBrowser::matchesSearch(const IfcElementInfo& element, const QString& needle)
{
    TypeLabelHits labels;
    return searchHit(element, SearchNeedle(needle), labels);
}

std::vector<int> BimBrowser::filtered(const IfcModelSummary& summary, const BimBrowserFilter& filter)
{
    const SearchNeedle needle(filter.search.trimmed().toLower());
    TypeLabelHits labels;
    std::vector<int> passed;
    const qsizetype count = summary.elements.size();
    for (qsizetype i = 0; i < count; ++i) {
        const IfcElementInfo& element = summary.elements.at(i);
        if (filter.storeyGuid && element.storeyGuid != *filter.storeyGuid)
            continue;
        if (filter.typeFilter && element.ifcType != *filter.typeFilter)
            continue;
        if (searchHit(element, needle, labels))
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
    const IfcStoreyInfo* storey = storeyOf(summary, element.storeyGuid);
    rows.emplace_back(QStringLiteral("Geschoss"), storey ? orDash(storey->label()) : QStringLiteral("–"));
    rows.emplace_back(QStringLiteral("GUID"), orDash(element.guid));
    return rows;
}

std::vector<std::pair<QString, int>> BimBrowser::typeChips(const IfcModelSummary& summary,
                                                           const std::optional<QString>& storeyGuid)
{
    std::vector<std::pair<QString, int>> counts;
    QHash<QString, size_t> position;
    for (const IfcElementInfo& element : summary.elements) {
        if (storeyGuid && element.storeyGuid != *storeyGuid)
            continue;
        auto at = position.constFind(element.ifcType);
        if (at == position.cend()) {
            at = position.insert(element.ifcType, counts.size());
            counts.emplace_back(element.ifcType, 0);
        }
        ++counts[*at].second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

std::vector<BimPropertyGroup> BimBrowser::propertyGroups(const IfcProperties& properties)
{
    std::vector<BimPropertyGroup> groups;
    for (const auto& [key, value] : properties) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        const bool grouped = dot >= 1;
        const QString group = grouped ? key.left(dot) : QStringLiteral("Allgemein");
        auto it = std::find_if(groups.begin(), groups.end(), [&group](const auto& g) { return g.name == group; });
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
    return (sign && metres >= 0 ? QStringLiteral("+") : QString()) + decimals(metres) + QStringLiteral(" m");
}

QString BimBrowser::area(double squareMetres)
{
    return decimals(squareMetres) + QStringLiteral(" m²");
}
