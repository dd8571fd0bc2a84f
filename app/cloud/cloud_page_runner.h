#pragma once

#include "core/cloud/cloud_session.h"
#include "core/ui/app_export.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CloudPageRunner;

// How one action of the runner ends: call ok() or one of the fail()s once; later calls and
// calls after the runner is gone do nothing.
class ZARN_APP_EXPORT CloudRunEnd {
public:
    void ok() const;
    void fail(const CloudException& error) const;
    void fail(std::exception_ptr error) const;
    // For the answers of the cloud service: `done` ends with ok(), `failed` with fail().
    std::function<void()> done() const;
    std::function<void(const CloudException&)> failed() const;

private:
    friend class CloudPageRunner;
    struct Run;
    std::shared_ptr<Run> m_run;
};

// The one way the cloud pages run a user action: the busy flag on and the banner cleared while
// it runs; afterwards the action's success text in green or its error in red, never an error
// passed on. Runs nest: an inner run clears the banner at its start, shows its own error and
// clears the busy flag at its end; the outer run then puts its own success text over it and
// clears the flag once more. Lives on the UI thread; without widgets.
class ZARN_APP_EXPORT CloudPageRunner : public QObject {
    Q_OBJECT
public:
    // `end` must be called once, now or later.
    using Action = std::function<void(const CloudRunEnd& end)>;

    explicit CloudPageRunner(QObject* parent = nullptr);

    // Runs the action; `then` runs after the run has ended, also after a failure (the awaiting
    // outer action goes on). A throwing action ends as a failure.
    void run(Action action, std::optional<QString> ok = std::nullopt, std::function<void()> then = {});

    bool busy() const { return m_busy; }
    const std::optional<QString>& message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    // A message the action sets itself (the run then has no success text).
    void setMessage(const QString& text, bool error);
    // The banner closed: the text goes, the error flag stays as it was.
    void clearMessage();

signals:
    // The busy flag or the message changed.
    void changed();

private:
    friend struct CloudRunEnd::Run;
    void finish(const std::optional<QString>& ok, const std::optional<QString>& error,
                const std::function<void()>& then);

    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_messageIsError = false;
};
