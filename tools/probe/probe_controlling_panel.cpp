// The controlling page's panels, each hosted in a window of its own as the page would host it,
// driven by the shared step runner: the budget reserve panel.
#include "probe_controlling_closing.h"
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/ava/controlling_records.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/budget_reserve_panel.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using ZarnJson::str;

// The texts of the panel's four tiles and its entries as shown at the end.
ordered_json budgetShown(BudgetReservePanel& panel, int changes)
{
    ordered_json tiles = ordered_json::object();
    for (const char* name : {"reserve", "movedOut", "available", "open"}) {
        // The value labels are found by object name, for example
        // budgetReserve.tile.movedOut.value. Renaming them in the panel breaks this lookup without
        // an error, as a label that is not found is reported as an empty text.
        const auto* value =
            panel.findChild<QLabel*>(QStringLiteral("budgetReserve.tile.%1.value").arg(QLatin1String(name)));
        tiles[name] = str(value ? value->text() : QString());
    }
    ordered_json entries = ordered_json::array();
    for (const BudgetReservePanel::Entry& entry : panel.entries())
        entries.push_back({{"key", str(QStringLiteral("transfer.") + entry.code)},
                           {"chip", str(entry.chip)},
                           {"title", str(entry.title)},
                           {"subtitle", str(entry.subtitle)},
                           {"buttons", entry.open}});
    // "loaded" tells whether the panel has a status at all, so empty tiles can be told from tiles
    // not yet filled.
    return {{"loaded", panel.status().has_value()}, {"tiles", tiles}, {"entries", entries}, {"changes", changes}};
}

// The reserve panel of a project with the options of its first 1,500 controlling rows, net.
ordered_json budgetPanel(const QStringList& arguments)
{
    // The size is taken out of a copy, as the arguments are const, and this has to happen before
    // the remaining words are parsed as options and steps. Without a size the window is 1100 by
    // 680.
    QStringList words = arguments;
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("project"), QStringLiteral("system")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1100, 680));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const QString projectId = call.option(QStringLiteral("project")).value_or(QString());
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Projekt: --project <ID>."));
    const QString system = call.option(QStringLiteral("system")).value_or(QStringLiteral("ZARNOVA"));
    // The panel does not fetch its cost positions itself but gets them here. The system therefore
    // decides which positions can be chosen.
    QList<CostPositionOption> options;
    for (const ControllingRow& row :
         CostControllingRepository(ZarnDatabase::instance()).controllingRows(1500, projectId, system))
        options.append(CostPositionOption::fromRow(row));

    // An error log that already exists is kept. One is set up only if there is none, and before
    // the panel is built.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // The panel belongs to the window and can be destroyed with it. The QPointer then turns null,
    // which is why the callbacks below test it before use.
    QPointer<BudgetReservePanel> shown;
    // The panel's change callback holds its own share of the counter, so the counter stays valid
    // whichever ends first, the panel or this function.
    auto changes = std::make_shared<int>(0);
    ordered_json last;
    // The first callback builds the window, the next tells when it is ready, and the last reads
    // the result. Ready means that the panel has its status and the theme has settled, as an
    // earlier step would act on a half-filled panel.
    probeRunOnWindow(
        [&shown, projectId, options, changes] {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("controlling.window"));
            auto* column = new QVBoxLayout(host);
            column->setContentsMargins(20, 20, 20, 20);
            shown = new BudgetReservePanel(
                projectId, options, [](double net) { return ZarnFormat::money(net); }, [changes] { ++*changes; }, host);
            column->addWidget(shown);
            return host;
        },
        size, call.darkTheme(), call.steps,
        [&shown, settled = ProbeThemeSettled()] { return shown && shown->status() && settled(); },
        [&] {
            // The texts are copied into last while the panel still exists, because the widgets may
            // be gone once the run returns.
            if (shown)
                last = budgetShown(*shown, *changes);
        });
    // last starts as JSON null and becomes an object on the first keyed write, so both counts are
    // reported even if the panel was gone by the end.
    last["options"] = options.size();
    last["steps"] = call.steps.size();
    return last;
}

ordered_json controllingPanel(const QStringList& words)
{
    // A missing panel name gives an empty text and so ends in the error below, which lists the
    // valid names.
    const QString verb = words.value(0);
    if (verb == u"budget")
        return budgetPanel(words.mid(1));
    if (verb == u"closing")
        return probeClosingPanel(words.mid(1));
    if (verb == u"strip")
        return probeLifecycleStrip(words.mid(1));
    throw ZarnError(QStringLiteral("Unbekanntes Panel „%1“: budget, closing, strip.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeControllingPanelCommands()
{
    // One command covers all three panels, and controllingPanel picks one by the first word. The
    // usage text is written by hand, so a new panel has to be added here, in that branch and in
    // its error message.
    return {
        {QStringLiteral("controlling-panel"),
         QStringLiteral("controlling-panel budget --project <P> [--system <Code>] [--size <B>x<H>] "
                        "[--theme light|dark] ") +
             ProbeStepCall::usage() +
             QStringLiteral(" | controlling-panel closing --project <P> [--size <B>x<H>] [--theme light|dark] "
                            "[Schritte] | controlling-panel strip --project <P> [--size <B>x<H>] "
                            "[--theme light|dark] [--op tap:<1-8>] [Schritte]"),
         QStringLiteral("das Panel „Budget & Reserve“ des Controllings in einem eigenen Fenster, Schritt für Schritt "
                        "bedient; ebenso das Panel „Abschluss“ und die Schrittleiste der Übersicht"),
         controllingPanel},
    };
}
