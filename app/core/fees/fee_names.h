#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <cstddef>

// The enumerations of the fee module are stored by name: each is one table of entries with a
// `value` and its `name` (and what the screens show of it), looked up both ways here.
template <class Entry, std::size_t N, class Value>
const Entry& feeEntryOf(const std::array<Entry, N>& table, Value value)
{
    for (const Entry& entry : table)
        if (entry.value == value)
            return entry;
    return table[0];
}

// The value of exactly that name, else `fallback`.
template <class Entry, std::size_t N, class Value>
Value feeValueNamed(const std::array<Entry, N>& table, const QString& name, Value fallback)
{
    for (const Entry& entry : table)
        if (name == QLatin1String(entry.name))
            return entry.value;
    return fallback;
}
