#include "core/platform/allocator_thresholds.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ZarnPlatform::pinAllocatorThresholds()
{
#if defined(__GLIBC__)
    // glibc's own ceiling for the mapping threshold (DEFAULT_MMAP_THRESHOLD_MAX); its dynamic
    // adjustment keeps twice that free at the top of the heap.
    constexpr int mapped = int(4 * 1024 * 1024 * sizeof(long));
    mallopt(M_MMAP_THRESHOLD, mapped);
    mallopt(M_TRIM_THRESHOLD, 2 * mapped);
#endif
}
