#include "core/data/controlling/controlling_page_read.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"

#include <algorithm>
#include <vector>

namespace {

// The page reads its rows by key: a row is a copy of the map of its kind's keys (listed or
// appended), filled along the keys' sorted order, so that no key is compared per row.
ZarnRow byKey(const ControllingRow& row)
{
    using Key = ControllingRow::Key;
    static const std::vector<Key> sorted = [] {
        std::vector<Key> keys;
        for (int key = 0; key < ControllingRow::keyCount; ++key)
            keys.push_back(Key(key));
        const QStringList& names = CostControllingRepository::controllingKeys();
        std::sort(keys.begin(), keys.end(), [&](Key a, Key b) { return names[a] < names[b]; });
        return keys;
    }();
    const auto shape = [](bool listed) {
        ControllingRow kind;
        kind.listed = listed;
        const QStringList& names = CostControllingRepository::controllingKeys();
        ZarnRow empty;
        for (const Key key : sorted) {
            if (kind.has(key))
                empty.insert(empty.cend(), names[key], QVariant());
        }
        return empty;
    };
    static const ZarnRow listedShape = shape(true);
    static const ZarnRow appendedShape = shape(false);
    ZarnRow map = row.listed ? listedShape : appendedShape;
    auto it = map.begin();
    for (const Key key : sorted) {
        if (row.has(key))
            *it++ = row.value(key);
    }
    return map;
}

} // namespace

ControllingPageRead ControllingPageRead::load(ZarnDatabase& database, int limit, const QString& projectId,
                                              const QString& system, const QString& search)
{
    CostControllingRepository repository(database);
    ControllingPageRead read;
    const ControllingRows rows = repository.controllingRows(limit, projectId, system, search);
    read.rows.reserve(rows.size());
    for (const ControllingRow& row : rows)
        read.rows.append(byKey(row));
    read.figures = ControllingTotals::storedFigures(read.rows);
    read.snapshots = repository.controllingSnapshots(projectId);
    read.facts = ControllingWorkflowRepository(database).lifecycleFacts(projectId);
    return read;
}
