#pragma once

#include <QList>
#include <cstddef>

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

// A walk over a long list of wide values (an issue is some 360 bytes, its texts lie elsewhere)
// waits on memory for every element once the list outgrows the caches: the processor's own
// prefetcher does not follow such strides. These hints fetch ahead what a loop reads a few
// elements later; they change no result.
namespace ZarnPrefetch {

// How many elements ahead a loop asks for: far enough to hide a trip to memory, near enough that
// the lines are still cached when the loop arrives.
inline constexpr qsizetype distance = 32;

inline void line(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

// Every cache line of `list[index + distance]`, when there is one.
template <typename T> void ahead(const QList<T>& list, qsizetype index)
{
    if (index + distance >= list.size())
        return;
    const char* begin = reinterpret_cast<const char*>(list.constData() + index + distance);
    for (size_t offset = 0; offset < sizeof(T); offset += 64)
        line(begin + offset);
}

} // namespace ZarnPrefetch
