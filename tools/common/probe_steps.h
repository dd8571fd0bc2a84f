#pragma once

#include "core/theme/zarn_theme.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// One step of a run on a window: "--press x" is {"press", "x"}.
struct ProbeStep {
    QString name;
    QString value;
};

// A command's words split into its own options and the steps in the order given.
struct ProbeStepCall {
    QList<std::pair<QString, QString>> options;
    QList<ProbeStep> steps;

    QStringList all(const QString& option) const;
    std::optional<QString> option(const QString& name) const;

    // Every step and option takes a value; throws ZarnError for an unknown word, a missing or a
    // malformed value, so a wrong call stops before any window opens. With `roomOps` the --op
    // steps are the room's own operations, not the plan viewer's or the shell's.
    static ProbeStepCall parse(const QStringList& words, const QStringList& optionNames,
                               const QStringList& roomOps = {});
    // The steps' part of a usage line.
    static QString usage();
    // "1600x1000" as a size; throws ZarnError, as a --size step does, for anything else.
    static QSize parseSize(const QString& text);
    // The window's size from the "--size" options among the own options before the first step
    // (a later --size is a step), which it takes out of `words`; `fallback` without one.
    static QSize takeLeadingSize(QStringList& words, const QStringList& optionNames, QSize fallback);
    // True for "--theme dark", false for "light" or none; throws ZarnError for another value.
    bool darkTheme() const;
};

namespace ProbeFileDialogs {
// Puts the probe's file dialogs in place of the program's once: they print each request and give
// the answers of --answer-file (folder dialogs: of --answer-folder) in turn, or cancel. Call before
// the program installs its own layer.
void install();
// The next file dialog's answer, as the step --answer-file gives it.
void answerNext(const QString& path);
// The next file dialog's answer of several files, as --answer-files "<a>|<b>|…" gives it.
void answerNextFiles(const QStringList& paths);
} // namespace ProbeFileDialogs

namespace ProbeDatePickers {
// Puts the probe's date, range and time pickers in place of the program's once: they print each
// request and give the answers of --answer-date, --answer-range and --answer-time in turn, or
// cancel.
void install();
} // namespace ProbeDatePickers

// For an event filter on the application: prints {"window": <title>} when a further top-level
// window of the process shows (not `own`, a dialog, a menu or a tooltip).
void probePrintShownWindow(QObject* watched, QEvent* event, const QWidget* own);

// The steps a room's own window adds ("--op newPosition", "--dump lv.rows"): the action for a
// step the room takes, else nothing, and the shared steps try it. Throws ZarnError for a step it
// takes but cannot run.
using ProbeRoomSteps = std::function<std::optional<std::function<void()>>(const ProbeStep& step)>;

// Runs steps on a window while its program's event loop runs: each step starts from the loop,
// and the next one is queued before a step acts, so a step that opens a modal dialog does not hold
// up the run: the following steps arrive inside the dialog's own loop. Snack texts and shown
// dialogs are printed as JSON lines as they happen.
class ProbeStepRunner : public QObject {
public:
    // Once ready() holds (looked at every 50 ms, at most readyTimeoutMs) the steps run on the
    // window; then open dialogs and menus are cancelled and finished(error) is called, with no
    // error after a clean run. The owner keeps the runner until its event loop has ended: a step's
    // action may still be on the stack below a dialog's loop when the run finishes.
    ProbeStepRunner(QWidget* window, QList<ProbeStep> steps, std::function<bool()> ready,
                    std::function<void(std::optional<QString> error)> finished);
    ~ProbeStepRunner() override;

    static constexpr int readyTimeoutMs = 30000;
    // How long a step waits for the widget, dialog or entry it names to appear.
    static constexpr int findTimeoutMs = 5000;
    // How long --wait-for waits for its control (or its text).
    static constexpr int waitForTimeoutMs = 60000;

    void start();
    // Consulted first for every step.
    void setRoomSteps(ProbeRoomSteps steps) { m_roomSteps = std::move(steps); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void waitUntilReady();
    void prepareStep();
    void runStep();
    // The step's action, or none while what it names is not there yet; throws ZarnError for a
    // step that cannot run at all.
    std::optional<std::function<void()>> resolve(const ProbeStep& step);
    // Notes what the step waits for, for the message when it never comes.
    std::nullopt_t missing(const QString& what);
    void fail(const QString& message);
    void finish();
    void printSnack(const QString& text);

    QPointer<QWidget> m_window;
    QList<ProbeStep> m_steps;
    std::function<bool()> m_ready;
    std::function<void(std::optional<QString>)> m_finished;
    ProbeRoomSteps m_roomSteps;
    QStringList m_snacks; // shown so far, for --dump
    qsizetype m_next = 0;
    qint64 m_deadline = 0;
    QString m_missing;
    std::optional<QString> m_error;
    bool m_finishing = false;
    int m_closeAttempts = 0;
    bool m_settled = false;
};

// Opens the program's window around the page that `make` builds, in the light or the dark
// appearance and at `size`, runs the steps once `ready` holds, then runs `atEnd` (while the page
// still lives) and closes the window once every background job is done. Throws ZarnError with the
// message of a step that failed. The caller starts the error log and the probe's file dialogs.
void probeRunOnWindow(const std::function<QWidget*()>& make, QSize size, bool dark, const QList<ProbeStep>& steps,
                      std::function<bool()> ready, const std::function<void()>& atEnd = {},
                      ProbeRoomSteps roomSteps = {});

// The theme's colours move for a moment after a switch, also to the stored appearance at the
// start: they are settled once they have stood still for longer than a frame of that change. For
// the ready check of a run on a window.
class ProbeThemeSettled {
public:
    bool operator()() const;

private:
    static constexpr int stillMs = 250;
    struct State {
        std::optional<ZarnThemeTokens> last;
        QElapsedTimer since;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
