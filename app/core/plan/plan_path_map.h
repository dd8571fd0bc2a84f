#pragma once

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

// A map keyed by plan path that keeps its entries in insertion order, so a stored document
// is written back with its plans in the order it was read.
template <class T> class PlanPathMap {
public:
    using Entry = std::pair<QString, T>;

    T* find(const QString& path)
    {
        const auto it = m_index.constFind(path);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    const T* find(const QString& path) const { return const_cast<PlanPathMap*>(this)->find(path); }
    bool contains(const QString& path) const { return m_index.contains(path); }

    // The entry of the path, appended with a default value when missing.
    T& operator[](const QString& path)
    {
        if (T* existing = find(path))
            return *existing;
        m_index.insert(path, m_entries.size());
        m_entries.emplace_back(path, T{});
        return m_entries.back().second;
    }
    // Replaces the value in place or appends a new entry.
    void insert(const QString& path, T value) { (*this)[path] = std::move(value); }

    bool remove(const QString& path)
    {
        const auto it = m_index.constFind(path);
        if (it == m_index.constEnd())
            return false;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(*it));
        m_index.clear();
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, i);
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }
    size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_index;
};
