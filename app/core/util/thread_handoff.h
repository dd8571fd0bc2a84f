#pragma once

// Work handed from one thread to another through Qt (a thread pool start, a queued call) is
// ordered by Qt's own locks, which ThreadSanitizer cannot see because Qt is not built with it.
// The two calls mark that order for the sanitizer; in other builds they are nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace ZarnHandoff {

// On the giving thread, before the work is handed over.
inline void release(const void* work)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(work));
#else
    (void)work;
#endif
}

// On the receiving thread, before the work runs.
inline void acquire(const void* work)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(work));
#else
    (void)work;
#endif
}

// Around a call into Qt that touches Qt's own cross-thread state under Qt's own locks (posting
// an event from a worker): the sanitizer cannot see those locks, so the call's accesses are not
// recorded. Only for calls whose synchronisation is entirely Qt's.
class UnseenLocks {
public:
    UnseenLocks()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_begin();
#endif
    }
    ~UnseenLocks()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_end();
#endif
    }
    UnseenLocks(const UnseenLocks&) = delete;
    UnseenLocks& operator=(const UnseenLocks&) = delete;
};

} // namespace ZarnHandoff
