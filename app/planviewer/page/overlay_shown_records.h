#pragma once

#include "core/plan/plan_lists.h"
#include "planviewer/controls/overlay_record_index.h"

#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <vector>

// How a cached layer keeps and compares the records it painted.
namespace OverlayRecords {

// A copy that later edits of the list's record leave alone: measurements are shared.
inline const PlanMarkup& keep(const PlanMarkup& m)
{
    return m;
}
inline PlanMeasurementPtr keep(const PlanMeasurementPtr& m)
{
    return m->copy();
}
// Fields no painter reads (the author stamped on save, the review thread) change nothing.
bool same(const PlanMarkup& a, const PlanMarkup& b);
inline bool same(const PlanMeasurementPtr& a, const PlanMeasurementPtr& b)
{
    return sameMeasurement(*a, *b);
}
inline bool shown(const PlanMarkup&)
{
    return true;
}
inline bool shown(const PlanMeasurementPtr& m)
{
    return m != nullptr;
}
OverlayExtent extentOf(const PlanMarkup& m);
OverlayExtent extentOf(const PlanMeasurementPtr& m);

// Of the positions with a value of at least 0, those of a longest strictly rising run of values.
QList<bool> longestRising(const QList<int>& values);

} // namespace OverlayRecords

// The records of one cached overlay layer as its tiles show them, in drawing order and indexed by
// where they draw. Following the list tells which records an edit touched: a record keeps its
// tiles while its value, its selection and its order among the others stay; the others' areas
// before and after are what must be painted again.
template <class T> class OverlayShownRecords {
public:
    struct Changes {
        QList<OverlayExtent> areas; // where changed records drew before and draw now
        bool most = false;          // more than a quarter of the records changed
    };

    // Takes the list's records but the one excluded (painted live instead); selectedId names the
    // selected one, none when empty.
    Changes follow(const std::vector<T>& list, const QString& selectedId, const QString& excludedId);
    void clear();

    qsizetype size() const { return m_records.size(); }
    const T& at(int i) const { return m_records[i].value; }
    // Positions, in drawing order, of the records that may draw into the document area.
    QList<int> query(const QRectF& document, double scale) const { return m_index.query(document, scale); }

private:
    struct Record {
        T value;
        bool selected = false;
    };
    QList<Record> m_records;
    QList<OverlayExtent> m_extents;
    OverlayRecordIndex m_index;
};

template <class T> void OverlayShownRecords<T>::clear()
{
    m_records.clear();
    m_extents.clear();
    m_index.clear();
}

template <class T>
typename OverlayShownRecords<T>::Changes
OverlayShownRecords<T>::follow(const std::vector<T>& list, const QString& selectedId, const QString& excludedId)
{
    QList<const T*> now;
    now.reserve(qsizetype(list.size()));
    for (const T& item : list)
        if (OverlayRecords::shown(item) && (excludedId.isEmpty() || PlanLists::idOf(item) != excludedId))
            now.append(&item);
    // The ids in the same order as before, as after most edits: no lookup needed.
    bool inPlace = now.size() == m_records.size();
    for (qsizetype i = 0; inPlace && i < now.size(); ++i)
        inPlace = PlanLists::idOf(*now[i]) == PlanLists::idOf(m_records[i].value);
    QHash<QString, int> before;
    if (!inPlace) {
        before.reserve(m_records.size());
        // Backwards, so that of records sharing an id the first is taken.
        for (int j = int(m_records.size()) - 1; j >= 0; --j)
            before.insert(PlanLists::idOf(m_records[j].value), j);
    }

    // Each record now against the one of its id before: the same painting, or -1.
    QList<int> match(now.size(), -1);
    for (qsizetype i = 0; i < now.size(); ++i) {
        const QString& id = PlanLists::idOf(*now[i]);
        int j = int(i);
        if (!inPlace) {
            const auto it = before.constFind(id);
            if (it == before.constEnd())
                continue;
            j = *it;
        }
        const Record& was = m_records[j];
        if (was.selected == (!selectedId.isEmpty() && id == selectedId) && OverlayRecords::same(was.value, *now[i]))
            match[i] = j;
    }
    // Records that moved in the drawing order paint over others differently: only a longest run
    // keeping the order before keeps its tiles.
    const QList<bool> kept = OverlayRecords::longestRising(match);

    Changes changes;
    QList<bool> survived(m_records.size(), false);
    QList<Record> records;
    QList<OverlayExtent> extents;
    records.reserve(now.size());
    extents.reserve(now.size());
    qsizetype changedNow = 0;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (kept[i]) {
            const int j = match[i];
            survived[j] = true;
            records.append(std::move(m_records[j]));
            extents.append(m_extents[j]);
            continue;
        }
        const QString& id = PlanLists::idOf(*now[i]);
        records.append(Record{OverlayRecords::keep(*now[i]), !selectedId.isEmpty() && id == selectedId});
        extents.append(OverlayRecords::extentOf(records.last().value));
        changes.areas.append(extents.last());
        ++changedNow;
    }
    qsizetype changedBefore = 0;
    for (qsizetype j = 0; j < survived.size(); ++j)
        if (!survived[j]) {
            changes.areas.append(m_extents[j]);
            ++changedBefore;
        }
    const qsizetype changed = std::max(changedNow, changedBefore);
    changes.most = changed > 8 && changed * 4 > std::max(now.size(), m_records.size());
    m_records = std::move(records);
    m_extents = std::move(extents);
    if (changed > 0)
        m_index.rebuild(m_extents);
    return changes;
}
