#include "core/domain/project_issue_merge.h"

#include "core/util/zarn_prefetch.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <vector>

namespace ProjectIssueMerge {

namespace {

// An issue's selection key read in place, with the hash of its text: merging a large list then
// builds no string per issue.
struct KeyView {
    QStringView source;
    QStringView id;
    size_t hash = 0;

    explicit KeyView(const ProjectIssue& issue)
        : source(issue.legacySource), id(issue.legacyId.isEmpty() ? issue.id : issue.legacyId)
    {
        QVarLengthArray<char16_t, 128> text;
        text.append(source.utf16(), source.size());
        text.append(u':');
        text.append(id.utf16(), id.size());
        hash = qHash(QStringView(text.data(), text.size()), QHashSeed::globalSeed());
    }

    qsizetype size() const { return source.size() + 1 + id.size(); }
    QChar at(qsizetype i) const
    {
        if (i < source.size())
            return source[i];
        return i == source.size() ? QLatin1Char(':') : id[i - source.size() - 1];
    }
};

// Equal texts: the same source and id, or another split of the same characters around a ':'.
bool operator==(const KeyView& a, const KeyView& b)
{
    if (a.hash != b.hash || a.size() != b.size())
        return false;
    if (a.source.size() == b.source.size())
        return a.source == b.source && a.id == b.id;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i) != b.at(i))
            return false;
    return true;
}

size_t qHash(const KeyView& key, size_t)
{
    return key.hash;
}

} // namespace

QString selectionKey(const ProjectIssue& issue)
{
    return selectionKey(issue.legacySource, issue.legacyId, issue.id);
}

QString selectionKey(const QString& legacySource, const QString& legacyId, const QString& id)
{
    return legacySource + QLatin1Char(':') + (legacyId.isEmpty() ? id : legacyId);
}

struct MergeKeys::Data {
    QList<ProjectIssue> store;
    QList<ProjectIssue> legacyPlan;
    QList<ProjectIssue> legacyDocument;
    QSet<KeyView> storeKeys;
    bool repeated = false; // a key of the store is there more than once
    // For each legacy issue, the plan's first: its key, and whether the store has that key.
    std::vector<KeyView> legacyKeys;
    std::vector<bool> inStore;
};

namespace {

// The keys of `list`, in a tight walk that fetches ahead: a long list then waits less on memory.
std::vector<KeyView> keysOf(const QList<ProjectIssue>& list)
{
    std::vector<KeyView> keys;
    keys.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        ZarnPrefetch::ahead(list, i);
        if (i + ZarnPrefetch::distance / 2 < list.size()) {
            // The texts of a nearer key, whose issue was fetched a while ago.
            const ProjectIssue& near = list.at(i + ZarnPrefetch::distance / 2);
            ZarnPrefetch::line(near.legacySource.constData());
            ZarnPrefetch::line((near.legacyId.isEmpty() ? near.id : near.legacyId).constData());
        }
        keys.emplace_back(list.at(i));
    }
    return keys;
}

bool sameList(const QList<ProjectIssue>& a, const QList<ProjectIssue>& b)
{
    return a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

MergeKeys::MergeKeys(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                     const QList<ProjectIssue>& legacyDocument)
{
    auto data = std::make_shared<Data>();
    data->store = store;
    data->legacyPlan = legacyPlan;
    data->legacyDocument = legacyDocument;
    const std::vector<KeyView> storeKeys = keysOf(data->store);
    data->storeKeys.reserve(qsizetype(storeKeys.size()));
    for (const KeyView& key : storeKeys) {
        const qsizetype before = data->storeKeys.size();
        data->storeKeys.insert(key);
        data->repeated = data->storeKeys.size() == before || data->repeated;
    }
    data->legacyKeys = keysOf(data->legacyPlan);
    const std::vector<KeyView> documentKeys = keysOf(data->legacyDocument);
    data->legacyKeys.insert(data->legacyKeys.end(), documentKeys.begin(), documentKeys.end());
    data->inStore.reserve(data->legacyKeys.size());
    for (const KeyView& key : data->legacyKeys)
        data->inStore.push_back(data->storeKeys.contains(key));
    m_data = std::move(data);
}

bool MergeKeys::isFor(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                      const QList<ProjectIssue>& legacyDocument) const
{
    return m_data && sameList(store, m_data->store) && sameList(legacyPlan, m_data->legacyPlan) &&
           sameList(legacyDocument, m_data->legacyDocument);
}

bool MergeKeys::repeated() const
{
    return m_data && m_data->repeated;
}

QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take)
{
    return mergeByKey(MergeKeys(store, legacyPlan, legacyDocument), take);
}

QList<ProjectIssue> mergeByKey(const MergeKeys& lists, const std::function<bool(const ProjectIssue&)>& take)
{
    const MergeKeys::Data& data = lists.data();
    const QList<ProjectIssue>& store = data.store;
    // The legacy issues that `take` accepts whose key neither the store nor an earlier accepted
    // legacy issue has.
    QSet<KeyView> legacyKeys;
    QList<const ProjectIssue*> legacy;
    size_t index = 0;
    for (const QList<ProjectIssue>* list : {&data.legacyPlan, &data.legacyDocument})
        for (const ProjectIssue& issue : *list) {
            const size_t at = index++;
            if (data.inStore[at] || (take && !take(issue)))
                continue;
            const KeyView& key = data.legacyKeys[at];
            if (legacyKeys.contains(key))
                continue;
            legacyKeys.insert(key);
            legacy.append(&issue);
        }
    // The usual redraw: every legacy issue is in the store already, so nothing is copied.
    if (!data.repeated && legacy.isEmpty())
        return store;

    QList<ProjectIssue> merged;
    if (data.repeated) {
        // A repeated key keeps its first place and takes the later value.
        QHash<KeyView, qsizetype> places;
        places.reserve(store.size());
        for (const ProjectIssue& issue : store) {
            const KeyView key(issue);
            const auto found = places.constFind(key);
            if (found != places.constEnd()) {
                merged[*found] = issue;
                continue;
            }
            places.insert(key, merged.size());
            merged.append(issue);
        }
    } else {
        merged = store;
    }
    merged.reserve(merged.size() + legacy.size());
    for (const ProjectIssue* issue : legacy)
        merged.append(*issue);
    return merged;
}

} // namespace ProjectIssueMerge
