#include "core/util/ui_delivery.h"

#include "core/util/thread_handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <deque>
#include <mutex>
#include <utility>

namespace {

// Calls wait here until the UI thread takes them; a posted event only says that some are there.
// A standard lock rather than Qt's event queue alone, so thread checkers see every hand-over.
struct Delivery {
    QPointer<QObject> context;
    std::function<void()> call;
    const void* source = nullptr;
};
std::mutex deliveryLock;
std::deque<Delivery> deliveries;

const QEvent::Type deliveryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class DeliveryReceiver : public QObject {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() != deliveryEvent)
            return QObject::event(event);
        for (;;) {
            Delivery next;
            {
                const std::lock_guard locker(deliveryLock);
                if (deliveries.empty())
                    break;
                next = std::move(deliveries.front());
                deliveries.pop_front();
            }
            if (next.context)
                next.call();
        }
        return true;
    }
};

DeliveryReceiver* receiver()
{
    static DeliveryReceiver* instance = [] {
        auto* r = new DeliveryReceiver;
        if (QCoreApplication* app = QCoreApplication::instance())
            r->moveToThread(app->thread());
        return r;
    }();
    return instance;
}

} // namespace

void UiDelivery::post(const QPointer<QObject>& context, std::function<void()> call, const void* source)
{
    if (!context)
        return;
    {
        const std::lock_guard locker(deliveryLock);
        deliveries.push_back({context, std::move(call), source});
    }
    QObject* target = receiver();
    // The event is Qt's from here on: application event filters look at it before the receiver
    // does, and the event queue is guarded by Qt's own lock.
    const ZarnHandoff::UnseenLocks qtQueue;
    QCoreApplication::postEvent(target, new QEvent(deliveryEvent));
}

void UiDelivery::discard(const void* source)
{
    std::deque<Delivery> dropped;
    {
        const std::lock_guard locker(deliveryLock);
        std::deque<Delivery> kept;
        for (Delivery& delivery : deliveries)
            (delivery.source == source ? dropped : kept).push_back(std::move(delivery));
        deliveries.swap(kept);
    }
    // What the calls hold is released outside the lock: it may post again when it goes.
}
