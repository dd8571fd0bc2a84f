// The cost module's panels, each in a window of its own with a snack bar named as the shell's,
// driven by the shared step runner: the benchmarks panel with its import dialog.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"
#include "costs/benchmarks/benchmarks_panel.h"
#include "costs/estimate/cost_estimate_panel.h"

#include <QPointer>
#include <QVBoxLayout>
#include <functional>

namespace {

using ZarnJson::str;

// The code must match exactly, including its case: "din276" is refused. Only a missing option
// falls back to DIN276.
CostSystem panelSystem(const std::optional<QString>& code)
{
    const QString given = code.value_or(QStringLiteral("DIN276"));
    for (CostSystem system : CostSystemInfo::all()) {
        if (CostSystemInfo::code(system) == given)
            return system;
    }
    throw ZarnError(QStringLiteral("Unbekanntes Kostensystem „%1“: DIN276, OENORM_B1801 oder EBKP_H.").arg(given));
}

// Each of the three values may be missing on its own and is then null, which keeps "no value"
// apart from 0.
ordered_json panelBenchmark(const CostBenchmark& b)
{
    return {{"code", str(b.code)},
            {"title", str(b.title)},
            {"unit", str(b.unit)},
            {"low", ZarnJson::orNull(b.low)},
            {"mid", ZarnJson::orNull(b.mid)},
            {"high", ZarnJson::orNull(b.high)},
            {"source", str(b.source)},
            {"buildingType", str(b.buildingType)}};
}

// The window around a panel: the panel `make` builds on the host with a message sink into the
// window's snack bar, named as the shell's.
QWidget* panelWindow(const std::function<QWidget*(std::function<void(const QString&)>, QWidget*)>& make)
{
    // The window has no parent, so it belongs to the caller. The layout, the snack bar and the
    // panel hang below it and are deleted with it.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("costs.window"));
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(16, 16, 16, 16);
    auto* snack = new ZarnSnackBar(host);
    snack->setObjectName(QStringLiteral("shell.snack"));
    // The panel keeps the message sink for as long as it lives, while the snack bar is an earlier
    // child of the same window and may be gone first during teardown. The guarded pointer turns
    // null then, and a late message is dropped instead of reaching a deleted widget.
    QPointer<ZarnSnackBar> sink(snack);
    column->addWidget(make(
        [sink](const QString& text) {
            if (sink)
                sink->showText(text, 5000);
        },
        host));
    return host;
}

// The benchmarks panel step by step; what it shows at the end.
ordered_json benchmarksPanel(const QStringList& arguments)
{
    // A copy, because the arguments are const and the size is taken out of the list before the
    // remaining words are parsed as options and steps.
    QStringList words = arguments;
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("system")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1200, 760));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const bool dark = call.darkTheme();
    // Resolved before any window exists, so an unknown system ends the command without one being
    // opened.
    const CostSystem system = panelSystem(call.option(QStringLiteral("system")));

    // Started only if no log is running yet, so that an existing one is left in place.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // Has to happen before the window is built, as any of the steps may open a file dialog.
    ProbeFileDialogs::install();
    // Shared by the callbacks below: the first fills it, the second uses it to tell when the panel
    // is ready, the third reads the result. It is null until the panel is built and turns null
    // again if the panel is destroyed.
    QPointer<CostBenchmarksPanel> shown;
    ordered_json last;
    // The callbacks capture locals by reference, and the result is read right after this call, so
    // they have to be finished when it returns. The theme is asked about last in the readiness
    // test, only once the panel exists and has stopped loading.
    probeRunOnWindow(
        [&shown, system] {
            return panelWindow([&shown, system](std::function<void(const QString&)> toast, QWidget* host) {
                // Assigning and returning in one go records the panel for the other callbacks
                // while the window receives it for its layout.
                return shown = new CostBenchmarksPanel(system, std::move(toast), host);
            });
        },
        size, dark, call.steps,
        [&shown, settled = ProbeThemeSettled()] { return shown && !shown->loading() && settled(); },
        [&] {
            // If the panel is gone, the result stays null. Setting "steps" on it afterwards turns
            // it into an object with that one key.
            if (!shown)
                return;
            ordered_json libraries = ordered_json::array();
            for (const ZarnRow& row : shown->libraries())
                libraries.push_back({{"id", str(row.text(QStringLiteral("id")))},
                                     {"title", str(row.text(QStringLiteral("title")))},
                                     {"count", row.int64(QStringLiteral("count"))}});
            ordered_json values = ordered_json::array();
            for (const CostBenchmark& b : shown->benchmarks())
                values.push_back(panelBenchmark(b));
            // "count" is the number of benchmarks shown now, whereas each library entry carries
            // the count from its own row.
            last = {{"system", str(CostSystemInfo::code(shown->system()))},
                    {"library", shown->libraryId() ? ordered_json(str(*shown->libraryId())) : ordered_json()},
                    {"libraries", libraries},
                    {"count", values.size()},
                    {"benchmarks", values}};
        });
    last["steps"] = call.steps.size();
    return last;
}

// The project's number and name from its row; a German error for an unknown project.
std::pair<QString, QString> projectNumberAndName(const QString& projectId)
{
    // The id is bound as a parameter and not put into the SQL text. The pair returns the number
    // first and the name second, an order the caller's unpacking relies on.
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT number, name FROM projects WHERE id = ?"), {projectId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt kein Projekt mit der Kennung „%1“.").arg(projectId));
    return {rows.first().text(QStringLiteral("number")), rows.first().text(QStringLiteral("name"))};
}

// Reports the panel's texts as the state formats them and calculates nothing itself. Without a
// current estimate both its id and its title are null, while the remaining keys are still written.
ordered_json estimateShown(CostEstimatePanelState& state)
{
    ordered_json estimates = ordered_json::array();
    for (const CostEstimate& e : state.estimates())
        estimates.push_back({{"id", str(e.id)}, {"title", str(e.title)}, {"stage", str(e.stage)}});
    // The object keeps its insertion order, so the head fields appear in the order of headKeys().
    ordered_json head = ordered_json::object();
    for (const QString& key : CostEstimatePanelState::headKeys())
        head[key.toStdString()] = str(state.headText(key));
    ordered_json sums = ordered_json::array();
    for (const CostEstimateSumRow& row : state.sumRows())
        sums.push_back({{"label", str(row.label)}, {"amount", str(row.amount)}});
    const std::optional<CostEstimate>& current = state.current();
    return {{"loading", state.loading()},
            {"loadFailure", ZarnJson::orNull(state.loadFailure())},
            {"estimates", estimates},
            {"current", current ? ordered_json(str(current->id)) : ordered_json()},
            {"title", current ? ordered_json(str(current->title)) : ordered_json()},
            {"chip", str(state.chip())},
            {"lines", state.lines().size()},
            {"head", head},
            {"factor", str(state.factorLine())},
            {"sums", sums},
            {"perBgf", str(state.perBgfText())}};
}

// The cost estimate panel of a project step by step; what it shows at the end.
ordered_json estimatePanel(const QStringList& arguments)
{
    QStringList words = arguments;
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("project"), QStringLiteral("country"),
                                  QStringLiteral("currency")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1280, 800));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const std::optional<QString> projectId = call.option(QStringLiteral("project"));
    // Covers a missing option and an empty one alike. The id is not trimmed, so one with blanks
    // around it is looked up as given.
    if (!projectId || projectId->isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Projekt: --project <ID>."));
    // Looked up before the window is built, so an unknown project fails early.
    const auto [number, name] = projectNumberAndName(*projectId);
    // Country and currency come from the options alone, not from the project's row; without
    // --currency the panel works in EUR. The parameters are then copied into the callback that
    // builds the panel.
    CostEstimatePanelParams params{.projectId = *projectId,
                                   .projectName = name,
                                   .projectNumber = number,
                                   .countryCode = call.option(QStringLiteral("country")).value_or(QString()),
                                   .currency = call.option(QStringLiteral("currency")).value_or(QStringLiteral("EUR"))};

    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    ProbeFileDialogs::install();
    QPointer<CostEstimatePanel> shown;
    ordered_json last;
    // Follows the same pattern as the benchmarks panel, but a step counts as settled only when the
    // state is neither loading nor busy.
    probeRunOnWindow(
        [&shown, params] {
            return panelWindow([&shown, params](std::function<void(const QString&)> toast, QWidget* host) {
                return shown = new CostEstimatePanel(params, std::move(toast), host);
            });
        },
        size, call.darkTheme(), call.steps,
        [&shown, settled = ProbeThemeSettled()] {
            return shown && !shown->state().loading() && !shown->state().busy() && settled();
        },
        [&] {
            // Without the panel the result stays null here too and ends up holding only the step
            // count.
            if (shown)
                last = estimateShown(shown->state());
        });
    last["steps"] = call.steps.size();
    return last;
}

ordered_json costsPanel(const QStringList& words)
{
    // value(0) gives an empty text when there are no words, so a call without a panel name ends in
    // the error below instead of reading past the list.
    const QString verb = words.value(0);
    if (verb == u"benchmarks")
        return benchmarksPanel(words.mid(1));
    if (verb == u"estimate")
        return estimatePanel(words.mid(1));
    throw ZarnError(QStringLiteral("Unbekanntes Panel „%1“: benchmarks, estimate.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeCostsPanelCommands()
{
    // The step syntax for the benchmarks panel is taken from the step runner itself, so that part
    // of the help follows the runner when it changes.
    return {
        {QStringLiteral("costs-panel"),
         QStringLiteral("costs-panel benchmarks [--system DIN276|OENORM_B1801|EBKP_H] [--size <B>x<H>] "
                        "[--theme light|dark] ") +
             ProbeStepCall::usage() +
             QStringLiteral(" | costs-panel estimate --project P [--country CC] [--currency X] [--size <B>x<H>] "
                            "[--theme light|dark] <Schritte>"),
         QStringLiteral("das Kennwerte-Panel mit seinem Einlesedialog in einem eigenen Fenster, Schritt für Schritt "
                        "bedient"),
         costsPanel},
    };
}
