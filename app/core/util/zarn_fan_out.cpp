#include "core/util/zarn_fan_out.h"

#include "core/util/zarn_task.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

struct FanOut {
    explicit FanOut(std::vector<std::function<void()>> list)
        : parts(std::move(list)), total(parts.size()), errors(total)
    {
    }

    // Takes parts until none is left. A helper that starts after the last part was taken reads
    // only the counter, so the caller may drop the parts once all have ended.
    void work()
    {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= total)
                return;
            try {
                parts[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (++done == total)
                ended.notify_all();
        }
    }

    std::vector<std::function<void()>> parts;
    const size_t total;
    std::vector<std::exception_ptr> errors;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    size_t done = 0;
};

} // namespace

void ZarnFanOut::run(std::vector<std::function<void()>> parts)
{
    if (parts.empty())
        return;
    auto shared = std::make_shared<FanOut>(std::move(parts));
    const size_t helpers = std::min(shared->total - 1, size_t(std::max(ZarnTask::threadCount() - 1, 0)));
    for (size_t k = 0; k < helpers; ++k)
        ZarnTask::run(
            nullptr, [shared] { shared->work(); }, [] {});
    shared->work();
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->ended.wait(lock, [&] { return shared->done == shared->total; });
    }
    // What the parts hold and the failures go here, not on a helper that ends later.
    shared->parts.clear();
    const std::vector<std::exception_ptr> errors = std::move(shared->errors);
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}
