#pragma once

#include <functional>
#include <vector>

// One job's work spread over the pool's free workers. Each part runs once: on a worker that is
// free at the time, or on the calling thread, which takes parts itself and then waits only for
// the parts already running elsewhere. A pool without a free worker (or a call from the last
// one) thus costs no more than running the parts in turn, and never waits on a queued job.
namespace ZarnFanOut {

// Runs every part and returns once all have ended. The first failure in the parts' order is
// rethrown after that; the other parts still run. The parts must not touch the same data.
void run(std::vector<std::function<void()>> parts);

} // namespace ZarnFanOut
