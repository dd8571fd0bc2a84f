#pragma once

#include "core/plan/room_metrics.h"

// The microsecond times of synchronisation runs in a test: `next`, then one more each run.
struct RoomLvTicks {
    qint64 next = 1000;

    RoomLvSync::Micros source()
    {
        return [this] { return next++; };
    }
};
