#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

// Calls handed from worker threads to the UI thread. They run there in the order they were
// posted, each only if its context still lives when its turn comes: the context is checked on
// its own thread, where it would be deleted.
namespace UiDelivery {

// From any thread. `source` tags the call for discard().
void post(const QPointer<QObject>& context, std::function<void()> call, const void* source = nullptr);

// Drops the calls of `source` still waiting, without running them (a runner shutting down).
void discard(const void* source);

} // namespace UiDelivery
