/*
 * Runs one action of a page and keeps its busy state and message, announcing changes through
 * changed(). The action gets a CloudRunEnd, whose copies share one Run, and reports success or
 * failure through it, at once or later. The first report reaches finish(); later ones are ignored.
 */
#include "cloud/cloud_page_runner.h"

#include "core/cloud/cloud_service.h"

#include <utility>

struct CloudRunEnd::Run {
    QPointer<CloudPageRunner> runner;
    std::optional<QString> ok;
    std::function<void()> then;
    bool ended = false;

    void end(const std::optional<QString>& error)
    {
        // Marked as ended before finish() runs, so a report made from within a changed() handler
        // or `then` returns at once.
        if (std::exchange(ended, true))
            return;
        // A page gone meanwhile shows nothing and goes on with nothing.
        if (CloudPageRunner* alive = runner.data())
            alive->finish(ok, error, then);
    }
};

void CloudRunEnd::ok() const
{
    m_run->end(std::nullopt);
}

void CloudRunEnd::fail(const CloudException& error) const
{
    m_run->end(error.message());
}

void CloudRunEnd::fail(std::exception_ptr error) const
{
    m_run->end(CloudService::cloudFailure(std::move(error)).message());
}

std::function<void()> CloudRunEnd::done() const
{
    // The copy keeps the shared Run alive for as long as the callback exists.
    return [end = *this] { end.ok(); };
}

std::function<void(const CloudException&)> CloudRunEnd::failed() const
{
    return [end = *this](const CloudException& error) { end.fail(error); };
}

CloudPageRunner::CloudPageRunner(QObject* parent) : QObject(parent) {}

void CloudPageRunner::run(Action action, std::optional<QString> ok, std::function<void()> then)
{
    m_busy = true;
    m_message.reset();
    emit changed();
    CloudRunEnd end;
    end.m_run = std::make_shared<CloudRunEnd::Run>();
    end.m_run->runner = this;
    end.m_run->ok = std::move(ok);
    end.m_run->then = std::move(then);
    try {
        action(end);
    } catch (...) {
        // A throwing action counts as failed, unless it had already reported its end.
        end.fail(std::current_exception());
    }
}

void CloudPageRunner::setMessage(const QString& text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    emit changed();
}

void CloudPageRunner::clearMessage()
{
    if (!m_message)
        return;
    m_message.reset();
    emit changed();
}

void CloudPageRunner::finish(const std::optional<QString>& ok, const std::optional<QString>& error,
                             const std::function<void()>& then)
{
    if (error) {
        m_message = *error;
        m_messageIsError = true;
    } else if (ok) {
        m_message = *ok;
        m_messageIsError = false;
    }
    // With neither an error nor an `ok` text, the message stays as it is.
    m_busy = false;
    // A handler of changed() may delete this runner, so the pointer is checked before going on.
    QPointer<CloudPageRunner> alive(this);
    emit changed();
    if (alive && then)
        then();
}
