// The closing panel ("Abschluss") and the lifecycle strip of the controlling page, each hosted in a
// window as the page would host it and driven by the shared step runner.
#include "probe_controlling_closing.h"

#include "probe_steps.h"
#include "probe_workflow_lifecycle.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/controlling_closing_panel.h"
#include "costs/controlling/controlling_lifecycle_strip.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

using ZarnJson::str;

// Used both for taking off a leading size and for parsing the rest, so the two agree on which
// words are options.
const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("project")};

// Checks only that an ID was given, not that such a project is stored.
QString projectOf(const ProbeStepCall& call)
{
    const QString projectId = call.option(QStringLiteral("project")).value_or(QString());
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Projekt: --project <ID>."));
    return projectId;
}

// The window with the page's margins around what it shows, and its column.
std::pair<QWidget*, QVBoxLayout*> hostWindow()
{
    // Created without a parent: whoever receives it owns it. Everything placed inside becomes its
    // child and goes when it is deleted.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("controlling.window"));
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(20, 20, 20, 20);
    return {host, column};
}

// Marks the current step by comparing its index with the optional result: an index of 2 sets
// "current" on the third entry only, and no current step leaves it false on all of them.
ordered_json stepsJson(const QList<ControllingLifecycleStep>& steps)
{
    const std::optional<qsizetype> current = ControllingLifecycle::currentStep(steps);
    ordered_json list = ordered_json::array();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const ControllingLifecycleStep& step = steps[i];
        list.push_back({{"number", step.number},
                        {"title", str(step.title)},
                        {"subtitle", str(step.subtitle)},
                        {"done", step.done},
                        {"current", current == i},
                        {"tab", str(step.tab)}});
    }
    return list;
}

// Leaves a running log alone, so calling it again is harmless. The log goes into the database's
// data directory.
void startLog()
{
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
}

} // namespace

// Hosts the panel, lets the step runner drive it and returns the last state read. The panel counts
// as ready once it has reported a load and the theme has settled; before that its blockers are not
// known.
ordered_json probeClosingPanel(const QStringList& arguments)
{
    QStringList words = arguments;
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(900, 560));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const QString projectId = projectOf(call);
    startLog();
    // The window owns the panel, so this pointer turns null when the window is deleted; the reader
    // below checks it before every use.
    QPointer<ControllingClosingPanel> shown;
    // Held through shared pointers, so the copies inside the panel's callbacks and the reader here
    // work on the same counters.
    auto changes = std::make_shared<int>(0);
    auto loads = std::make_shared<int>(0);
    ordered_json last;
    probeRunOnWindow(
        [&shown, projectId, changes, loads] {
            const auto [host, column] = hostWindow();
            shown = new ControllingClosingPanel(
                projectId, [changes] { ++*changes; }, host);
            // Connected once the constructor has returned, so only loads that end after that are
            // counted.
            QObject::connect(shown, &ControllingClosingPanel::loaded, shown, [loads] { ++*loads; });
            column->addWidget(shown);
            return host;
        },
        size, call.darkTheme(), call.steps, [loads, settled = ProbeThemeSettled()] { return *loads > 0 && settled(); },
        [&] {
            // Each call replaces the whole result, so the final one counts. With the panel gone,
            // the previous reading is kept.
            if (!shown)
                return;
            const auto* title = shown->findChild<QLabel*>(QStringLiteral("closing.title"));
            const auto* start = shown->findChild<QPushButton*>(QStringLiteral("closing.start"));
            const auto* failure = shown->findChild<QLabel*>(QStringLiteral("closing.failure"));
            ordered_json blockers = ordered_json::array();
            // Unknown blockers are listed as none; "loaded" tells that case from a finished load
            // without blockers.
            for (const QString& blocker : shown->blockers().value_or(QStringList()))
                blockers.push_back(str(blocker));
            last = {
                {"loaded", shown->blockers().has_value()},          {"title", str(title ? title->text() : QString())},
                {"button", str(start ? start->text() : QString())}, {"blockers", blockers},
                {"facts", probeFactsJson(shown->facts())},          {"changes", *changes}};
            // The key exists only while the panel shows a failure label, so its presence alone
            // tells that something went wrong.
            if (failure)
                last["failure"] = str(failure->text());
        });
    // Added after the run, because the reader overwrites the whole object each time.
    last["steps"] = call.steps.size();
    return last;
}

// Hosts the strip with facts read beforehand, taps steps on request and reports which tabs the
// strip asked to open. As the strip loads nothing itself, readiness depends on the theme alone.
// Here "steps" holds the lifecycle steps, not the number of probe steps as in the closing panel's
// answer.
ordered_json probeLifecycleStrip(const QStringList& arguments)
{
    QStringList words = arguments;
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1040, 120));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames, {QStringLiteral("tap")});
    const QString projectId = projectOf(call);
    // As the page does in its reload.
    const ControllingLifecycleFacts facts =
        ControllingWorkflowRepository(ZarnDatabase::instance()).lifecycleFacts(projectId);
    startLog();
    QPointer<ControllingLifecycleStrip> shown;
    auto opened = std::make_shared<QStringList>();
    ordered_json last;
    // "--op tap:<N>" taps step N in its middle.
    const ProbeRoomSteps tap = [&shown](const ProbeStep& step) -> std::optional<std::function<void()>> {
        // None leaves every other kind of step to the shared runner.
        if (step.name != u"op")
            return std::nullopt;
        bool ok = false;
        // Takes what follows the first colon: "tap:3" gives 3. A value without a colon gives empty
        // text, which fails the conversion and is refused like 0 or 9.
        const int number = step.value.section(QLatin1Char(':'), 1).toInt(&ok);
        if (!ok || number < 1 || number > 8)
            throw ZarnError(QStringLiteral("tap erwartet die Nummer eines Schritts (1 bis 8)."));
        // The number is checked while the step is read, the tap itself runs later. So the number
        // is copied, and the strip is looked up only when the tap takes place.
        return [&shown, number] {
            if (!shown)
                return;
            // Assumes eight equal cells between margins of 6 pixels on the left and right, and has
            // to follow the strip's layout. At a width of 1012 a cell is 125 wide, so step 3 is
            // hit at 6 + 125 * 2.5 = 318.5.
            const qreal cell = (shown->width() - 12) / 8.0;
            const QPointF at(6 + cell * (number - 0.5), shown->height() / 2.0);
            const QPointF global = shown->mapToGlobal(at);
            // The press lists the left button as held, the release lists none, as Qt reports the
            // buttons after the event. sendEvent delivers at once, so both events may live on the
            // stack.
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(shown, &press);
            QApplication::sendEvent(shown, &release);
        };
    };
    probeRunOnWindow(
        [&shown, facts, opened] {
            const auto [host, column] = hostWindow();
            shown = new ControllingLifecycleStrip(
                facts, [opened](const QString& tab) { *opened << tab; }, host);
            column->addWidget(shown);
            // The stretch takes up the spare height, so the strip stays at the top of a window
            // taller than it needs.
            column->addStretch(1);
            return host;
        },
        size, call.darkTheme(), call.steps, [settled = ProbeThemeSettled()] { return settled(); },
        [&] {
            if (!shown)
                return;
            ordered_json tabs = ordered_json::array();
            for (const QString& tab : *opened)
                tabs.push_back(str(tab));
            // The facts are those the strip was built with, while the steps are asked from the
            // strip itself, so the answer shows what it made of them.
            last = {{"facts", probeFactsJson(facts)}, {"steps", stepsJson(shown->steps())}, {"opened", tabs}};
        },
        tap);
    return last;
}
