#pragma once

#include "bim/bim_3d_view.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QPointF>
#include <QThread>
#include <memory>
#include <optional>
#include <vector>

// Drives an embedded 3D view from tests, benchmarks and the probe: keeps every event of the
// page, waits for events and runs scripts in the page, all on the calling (UI) thread.
class BimPageDriver {
public:
    BimPageDriver(const QString& folder, const QString& key, QSize size = QSize(800, 600))
        : controller(std::make_shared<Bim3dViewController>())
    {
        auto events = events_;
        view = std::make_unique<Bim3dView>(
            folder, key, [events](const QJsonObject& event) { events->push_back(event); }, controller);
        view->resize(size);
        view->show();
    }

    // Why the viewer page cannot draw here (no X display, no OpenGL context), or empty.
    static QString glProblem()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return QStringLiteral("no X display (platform %1)").arg(QGuiApplication::platformName());
        QOpenGLContext context;
        if (!context.create())
            return QStringLiteral("no OpenGL context on this display (GLX missing?)");
        return {};
    }

    // Runs the event loop until `done` holds or the time is up.
    template <typename Done> static bool waitUntil(Done done, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return true;
    }

    // The first event of the type from `from` on (the index of the events seen so far).
    std::optional<QJsonObject> waitFor(const QString& type, int ms = 60000, std::size_t from = 0)
    {
        std::optional<QJsonObject> found;
        waitUntil(
            [&] {
                for (std::size_t i = from; i < events_->size(); ++i)
                    if ((*events_)[i].value(QStringLiteral("type")).toString() == type) {
                        found = (*events_)[i];
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }

    // "ready" or "error", whichever comes first.
    std::optional<QJsonObject> waitForStart(int ms = 60000)
    {
        std::optional<QJsonObject> found;
        waitUntil(
            [&] {
                for (const QJsonObject& event : *events_) {
                    const QString type = event.value(QStringLiteral("type")).toString();
                    if (type == QLatin1String("ready") || type == QLatin1String("error")) {
                        found = event;
                        return true;
                    }
                }
                return !view->errorText().isEmpty();
            },
            ms);
        return found;
    }

    // The script's result (JSON text parsed when the script gives text).
    QVariant eval(const QString& script, int ms = 30000)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        view->runScript(script, [result](const QVariant& value) { *result = value; });
        waitUntil([&] { return result->has_value(); }, ms);
        return result->value_or(QVariant());
    }
    QJsonValue evalJson(const QString& script, int ms = 30000)
    {
        const QVariant text = eval(QStringLiteral("JSON.stringify((function(){ return %1; })())").arg(script), ms);
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toString().toUtf8() + "]");
        return document.array().at(0);
    }

    // Pointer events as the canvas gets them, in CSS pixels of the view: a hover at `from`, a press
    // there, moves to `to` and the release; a negative `from` stands for the view's centre.
    static QString gestureScript(QPointF from, QPointF to)
    {
        return QStringLiteral(R"JS((function () {
            var c = document.getElementById("view"), r = c.getBoundingClientRect();
            var x1 = %1, y1 = %2, x2 = %3, y2 = %4;
            if (x1 < 0) { x1 = r.width / 2; y1 = r.height / 2; x2 = x1; y2 = y1; }
            function fire(type, x, y, buttons) {
              c.dispatchEvent(new PointerEvent(type, { clientX: r.left + x, clientY: r.top + y, button: 0,
                                                       buttons: buttons, pointerId: 9, bubbles: true }));
            }
            fire("pointermove", x1, y1, 0);
            fire("pointerdown", x1, y1, 1);
            var steps = x1 === x2 && y1 === y2 ? 0 : 10;
            for (var i = 1; i <= steps; ++i)
              fire("pointermove", x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, 1);
            fire("pointerup", x2, y2, 0);
            return [x2, y2]; })())JS")
            .arg(from.x())
            .arg(from.y())
            .arg(to.x())
            .arg(to.y());
    }

    void send(const QJsonObject& command) { controller->send(command); }
    // Sends and waits until the page has taken it: a "camera" question through the same channel
    // comes back after it. False when no answer came (a page without its model answers none).
    bool sendAndSettle(const QJsonObject& command, int ms = 30000)
    {
        send(command);
        const int id = ++settleId_;
        const std::size_t from = events_->size();
        send(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("camera")}, {QStringLiteral("id"), id}});
        return waitUntil(
            [&] {
                for (std::size_t i = from; i < events_->size(); ++i)
                    if ((*events_)[i].value(QStringLiteral("type")).toString() == QLatin1String("camera") &&
                        (*events_)[i].value(QStringLiteral("id")).toInt() == id)
                        return true;
                return false;
            },
            ms);
    }

    std::size_t eventCount() const { return events_->size(); }
    const std::vector<QJsonObject>& events() const { return *events_; }

    std::shared_ptr<Bim3dViewController> controller;
    std::unique_ptr<Bim3dView> view;

private:
    int settleId_ = 100000;
    std::shared_ptr<std::vector<QJsonObject>> events_ = std::make_shared<std::vector<QJsonObject>>();
};
