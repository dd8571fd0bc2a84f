#pragma once

#include "core/data/zarn_async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace ZarnSettle {

// Lets the database worker's results reach the UI thread until `done` holds (or `timeoutMs` pass).
inline bool until(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        QThread::msleep(5);
    }
    return done();
}

} // namespace ZarnSettle
