// The controlling page's state without a window: its header after the start sequence, and the
// header's approval, snapshot and list flows answered by a scripted host.
#include "probe_clock.h"
#include "probe_controlling_state.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/controlling_page_state.h"
#include "support/controlling_host_script.h"
#include "support/worker_settle.h"

namespace {

using ZarnJson::str;

QString requiredProject(const ZarnToolArgs& args)
{
    return args.requireOption(QStringLiteral("project")).trimmed();
}

// A page state for the project after its start sequence.
void started(ControllingPageState& state)
{
    // initialize() only begins the loading. Without the wait, callers would read rows and
    // snapshots of a state that is still being filled.
    state.initialize();
    probeSettleControlling(state);
}

// Reads the state without changing it, so it serves both the plain page and the page after a flow.
// Only the snapshots label comes from the state. The other three action texts are written here and
// do not follow a change made elsewhere.
ordered_json header(const ControllingPageState& state)
{
    ordered_json actions = ordered_json::array();
    for (const QString& label : {QStringLiteral("Budget freigeben"), QStringLiteral("Stichtag erstellen"),
                                 state.snapshotsLabel(), QStringLiteral("Exportieren")})
        actions.push_back(str(label));
    ordered_json tabs = ordered_json::array();
    for (const QString& tab : ControllingPageState::tabs)
        tabs.push_back(str(tab));
    // A missing selection and a missing error are written as JSON null, which keeps them apart
    // from an empty text.
    const std::optional<ControllingRow>& selected = state.selected();
    return {{"system", str(state.system())},
            {"vatPct", state.vatPct()},
            {"gross", state.gross()},
            {"amountBasis", str(state.badgeText())},
            {"vatButton", str(state.vatButtonText())},
            {"actions", actions},
            {"tabs", tabs},
            {"tab", str(state.tab())},
            {"rows", state.rows().size()},
            {"snapshots", state.snapshots().size()},
            {"selected", selected ? ordered_json(str(selected->zarnId)) : ordered_json()},
            {"error", state.error() ? ordered_json(str(*state.error())) : ordered_json()}};
}

// Needs no host, since no dialog flow is started. A load error does not throw here but appears in
// the header's "error" field, unlike in ProbeControllingPage, whose constructor refuses it.
ordered_json page(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words, {QStringLiteral("project"), QStringLiteral("name"), QStringLiteral("number")});
    ControllingPageState state({requiredProject(args), args.option(QStringLiteral("name")).value_or(QString()),
                                args.option(QStringLiteral("number")).value_or(QString())});
    started(state);
    return header(state);
}

ordered_json action(const QStringList& words)
{
    // value(0) yields an empty text for an empty list, so a missing action reaches the "Unbekannte
    // Aktion" error instead of reading past the end.
    const QString verb = words.value(0);
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("title"), QStringLiteral("reason"),
                                           QStringLiteral("cutoff"), QStringLiteral("note"), QStringLiteral("now")});
    // Taken before the state is built and held until the function returns, so the start sequence
    // and the flow both run while it exists.
    const auto clock = fixedClock(args);
    // The host's answers are prepared before the flow starts, because the flow asks for them while
    // it runs. An option that was not given leaves its answer without a value.
    ControllingHostScript host;
    host.title = args.option(QStringLiteral("title"));
    host.reason = args.option(QStringLiteral("reason"));
    host.note = args.option(QStringLiteral("note"));
    if (const std::optional<QString> cutoff = args.option(QStringLiteral("cutoff"))) {
        const QDate day = QDate::fromString(*cutoff, Qt::ISODate);
        // A text that is no ISO date gives an invalid QDate and is refused first. Both limits
        // themselves are allowed, so only days before the first or after the last cutoff fail.
        if (!day.isValid() || day < ControllingPageState::firstCutoff || day > ControllingPageState::lastCutoff)
            throw ZarnError(
                QStringLiteral("--cutoff ist kein Tag zwischen 2000-01-01 und 2100-01-01: %1").arg(*cutoff));
        host.cutoff = day;
    }
    ControllingPageState state({requiredProject(args), QString(), QString()});
    state.setHost(&host);
    started(state);
    const auto settled = [&] { return !state.loading(); };
    if (verb == u"approve")
        state.approveBudget();
    else if (verb == u"snapshot")
        state.createSnapshot();
    else if (verb == u"list")
        state.showSnapshots();
    else
        throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: approve, snapshot, list.").arg(verb));
    // The flow ends with its message (and the reload after a success) or with the shown list.
    const bool listing = verb == u"list";
    // Listing is recognised by the host's list counter, since it need not produce a message, and
    // the other two actions by their first message. The loading check is needed as well, because
    // the message can arrive while the reload still runs and the header would then show old rows.
    ZarnSettle::until([&] { return (listing ? host.lists > 0 : !host.snacks.isEmpty()) && settled(); });
    ordered_json result = header(state);
    ordered_json dialogs = ordered_json::array();
    for (const ControllingHostScript::Asked& asked : host.asked) {
        ordered_json dialog{{"title", str(asked.title)}};
        // The defaults are written only if the dialog offered one, so a missing key means the
        // field started empty.
        if (!asked.defaultTitle.isEmpty())
            dialog["defaultTitle"] = str(asked.defaultTitle);
        if (!asked.defaultValue.isEmpty())
            dialog["defaultCutoff"] = str(asked.defaultValue);
        dialogs.push_back(dialog);
    }
    result["dialogs"] = dialogs;
    ordered_json snacks = ordered_json::array();
    for (const ControllingHostScript::Snack& snack : host.snacks)
        snacks.push_back({{"text", str(snack.text)}, {"ms", snack.milliseconds}});
    result["snacks"] = snacks;
    // Only the list action gets "lines". For the others the key is absent rather than an empty
    // array.
    if (listing) {
        ordered_json lines = ordered_json::array();
        for (const QString& line : host.lines)
            lines.push_back(str(line));
        result["lines"] = lines;
    }
    return result;
}

} // namespace

// The page's verbs of the controlling command.
ordered_json probeControllingPage(const QString& verb, const QStringList& words)
{
    if (verb == u"page")
        return page(words);
    // Anything but "page" is handed on, and the action's own name is still the first of the words.
    return action(words);
}
