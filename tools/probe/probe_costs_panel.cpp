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

#include <QPointer>
#include <QVBoxLayout>

namespace {

using ZarnJson::str;

CostSystem panelSystem(const std::optional<QString>& code)
{
    const QString given = code.value_or(QStringLiteral("DIN276"));
    for (CostSystem system : CostSystemInfo::all()) {
        if (CostSystemInfo::code(system) == given)
            return system;
    }
    throw ZarnError(QStringLiteral("Unbekanntes Kostensystem „%1“: DIN276, OENORM_B1801 oder EBKP_H.").arg(given));
}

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

// The benchmarks panel step by step; what it shows at the end.
ordered_json benchmarksPanel(const QStringList& arguments)
{
    QStringList words = arguments;
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("system")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1200, 760));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const bool dark = call.darkTheme();
    const CostSystem system = panelSystem(call.option(QStringLiteral("system")));

    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    ProbeFileDialogs::install();
    QPointer<CostBenchmarksPanel> shown;
    ordered_json last;
    probeRunOnWindow(
        [&shown, system] {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("costs.window"));
            auto* column = new QVBoxLayout(host);
            column->setContentsMargins(16, 16, 16, 16);
            auto* snack = new ZarnSnackBar(host);
            snack->setObjectName(QStringLiteral("shell.snack"));
            QPointer<ZarnSnackBar> sink(snack);
            shown = new CostBenchmarksPanel(
                system,
                [sink](const QString& text) {
                    if (sink)
                        sink->showText(text, 5000);
                },
                host);
            column->addWidget(shown);
            return host;
        },
        size, dark, call.steps,
        [&shown, settled = ProbeThemeSettled()] { return shown && !shown->loading() && settled(); },
        [&] {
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
            last = {{"system", str(CostSystemInfo::code(shown->system()))},
                    {"library", shown->libraryId() ? ordered_json(str(*shown->libraryId())) : ordered_json()},
                    {"libraries", libraries},
                    {"count", values.size()},
                    {"benchmarks", values}};
        });
    last["steps"] = call.steps.size();
    return last;
}

ordered_json costsPanel(const QStringList& words)
{
    const QString verb = words.value(0);
    if (verb == u"benchmarks")
        return benchmarksPanel(words.mid(1));
    throw ZarnError(QStringLiteral("Unbekanntes Panel „%1“: benchmarks.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeCostsPanelCommands()
{
    return {
        {QStringLiteral("costs-panel"),
         QStringLiteral("costs-panel benchmarks [--system DIN276|OENORM_B1801|EBKP_H] [--size <B>x<H>] "
                        "[--theme light|dark] ") +
             ProbeStepCall::usage(),
         QStringLiteral("das Kennwerte-Panel mit seinem Einlesedialog in einem eigenen Fenster, Schritt für Schritt "
                        "bedient"),
         costsPanel},
    };
}
