/*
 * Hands every caller the same lock, created on the first call.
 */
#include "core/util/zarn_font_lock.h"

std::shared_mutex& ZarnFontLock::mutex()
{
    static std::shared_mutex lock;
    return lock;
}
