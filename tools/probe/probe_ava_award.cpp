// The AVA page's offer check, award and contracts stages: the check as the stage shows it, the
// award and contract flows through the page state on a scripted host, and the contracts stage.
#include "probe_ava_page.h"
#include "zarn_tool.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/offer_check_summary.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "costs/ava_award_stage.h"
#include "costs/ava_offer_check_view.h"
#include "costs/ava_page_state.h"
#include "support/worker_settle.h"

namespace {

using ZarnJson::str;

// An option that is absent and one that holds just spaces both end up as an empty string here, so
// the one check refuses both. Callers get trimmed text that is not empty and need no test of their
// own.
QString required(const ZarnToolArgs& args, const QString& name)
{
    const QString value = args.option(name).value_or(QString()).trimmed();
    if (value.isEmpty())
        throw ZarnError(QStringLiteral("Bitte --%1 angeben.").arg(name));
    return value;
}

// Accepts the tender's code or its id and returns the id, which the repository calls and stages
// below work with. The comparison is exact, including case, and the first match in repository
// order is taken. A tender of another project is not found, because the search covers just the
// rows of the given project.
QString tenderOf(const QString& projectId, const QString& code)
{
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId))
        if (row.text(QStringLiteral("tender_code")) == code || row.text(QStringLiteral("id")) == code)
            return row.text(QStringLiteral("id"));
    throw ZarnError(QStringLiteral("Im Projekt %1 gibt es kein LV „%2“.").arg(projectId, code));
}

const char* toneName(OfferCheckSummary::Tone tone)
{
    // There is no default branch: plain leaves the switch and shares the return below it with a
    // tone that has no case here. A new tone therefore prints as "plain" until it gets its own
    // case.
    switch (tone) {
    case OfferCheckSummary::Tone::muted:
        return "muted";
    case OfferCheckSummary::Tone::danger:
        return "danger";
    case OfferCheckSummary::Tone::warning:
        return "warning";
    case OfferCheckSummary::Tone::success:
        return "success";
    case OfferCheckSummary::Tone::plain:
        break;
    }
    return "plain";
}

// Keeps the tone beside the text, so a change of colour shows in the output even when the wording
// stays the same.
ordered_json cellJson(const OfferCheckSummary::Cell& cell)
{
    return {{"text", str(cell.text)}, {"tone", toneName(cell.tone)}};
}

const char* kindName(OfferFindingKind kind)
{
    // These words are the fixed keys of the output, while the label the user reads comes from
    // OfferCheckSummary::kindLabel. The empty string after the switch is reached just by a kind
    // without a case.
    switch (kind) {
    case OfferFindingKind::arithmetic:
        return "arithmetic";
    case OfferFindingKind::missing:
        return "missing";
    case OfferFindingKind::high:
        return "high";
    case OfferFindingKind::low:
        return "low";
    }
    return "";
}

// The scripted host that also keeps how long each timed message stays.
class TimedProbeHost : public ScriptedProbeAvaHost {
public:
    using ScriptedProbeAvaHost::ScriptedProbeAvaHost;

    void snackFor(const QString& text, int milliseconds) override
    {
        // The duration is kept here and the text then goes through snack() as well, so a timed
        // message takes the same path as an untimed one.
        m_timed.push_back({{"text", str(text)}, {"ms", milliseconds}});
        snack(text);
    }
    void errorSnack(const QString& text) override
    {
        m_errors.push_back(str(text));
        snack(text);
    }
    ordered_json json() const
    {
        // The base class builds its part first and the two lists are added behind it. flow() takes
        // the host as a TimedProbeHost, so its report carries both keys.
        ordered_json out = ScriptedProbeAvaHost::json();
        out["timed"] = m_timed;
        out["errors"] = m_errors;
        return out;
    }

private:
    // Both lists start as arrays because a default ordered_json is null: a run without such
    // messages prints [] and not null.
    ordered_json m_timed = ordered_json::array();
    ordered_json m_errors = ordered_json::array();
};

// Works for anything with a loading() method, so the offer check view and both stages share it.
// The pointer is handed back unchanged and stays the caller's. Running out of time is an error
// here, so no half-loaded stage gets printed.
template <class Stage> Stage* loadedStage(Stage* stage)
{
    if (!ZarnSettle::until([&] { return !stage->loading(); }))
        throw ZarnError(QStringLiteral("Die Stufe wurde nicht rechtzeitig geladen."));
    return stage;
}

ordered_json offerCheck(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("tender")});
    const QString project = required(args, QStringLiteral("project"));
    const QString tender = tenderOf(project, required(args, QStringLiteral("tender")));
    // The view is built on the state, so the state is declared first and is destroyed last.
    AvaPageState state({project, {}, {}});
    AvaOfferCheckView view(state, tender);
    loadedStage(&view);
    ordered_json out = {{"explanation", str(OfferCheckSummary::explanation())}};
    // A tender without offers ends here with just "explanation" and "empty"; the keys "selected",
    // "summary" and "findings" are then absent.
    if (view.offers().isEmpty()) {
        out["empty"] = str(OfferCheckSummary::noOffers);
        return out;
    }
    ordered_json summary = ordered_json::array();
    for (const OfferCheckSummary::Row& row : view.summary()) {
        // An incomplete offer has no rank but a tip for its icon, a complete one the reverse, so
        // exactly one of "rank" and "icon" is null in each row. The difference takes the
        // recomputed sum first and the offered sum second; swapping them would change what is
        // compared with what. Arithmetic errors are counted in the danger tone, missing and
        // conspicuous positions in the warning tone.
        summary.push_back(
            {{"id", str(row.offerId)},
             {"rank", row.incomplete ? ordered_json(nullptr) : ordered_json(str(OfferCheckSummary::rankText(row)))},
             {"incomplete", row.incomplete},
             {"icon", row.incomplete ? ordered_json(str(OfferCheckSummary::incompleteTip)) : ordered_json(nullptr)},
             {"bidder", str(row.bidder)},
             {"offered", str(ZarnFormat::money(row.offered))},
             {"checked", str(ZarnFormat::money(row.recomputed))},
             {"difference", cellJson(OfferCheckSummary::difference(row.recomputed, row.offered))},
             {"discount", cellJson(OfferCheckSummary::discountCell(row.discount))},
             {"net", str(ZarnFormat::money(row.net))},
             {"arithmetic", cellJson(OfferCheckSummary::countCell(row.arithmetic, OfferCheckSummary::Tone::danger))},
             {"missing", cellJson(OfferCheckSummary::countCell(row.missing, OfferCheckSummary::Tone::warning))},
             {"conspicuous",
              cellJson(OfferCheckSummary::countCell(row.conspicuous, OfferCheckSummary::Tone::warning))}});
    }
    // Keyed by offer id, the same value as "id" in the summary, so the two can be matched. The
    // loop runs over the summary rows, and ordered_json keeps the order of insertion, so both
    // parts list the offers in the same order. An offer without findings still gets its key, with
    // an empty list.
    ordered_json findings = ordered_json::object();
    for (const OfferCheckSummary::Row& row : view.summary()) {
        ordered_json list = ordered_json::array();
        for (const OfferFinding& finding : view.results().value(row.offerId).findings)
            list.push_back({{"oz", str(finding.positionNo)},
                            {"kind", kindName(finding.kind)},
                            {"label", str(OfferCheckSummary::kindLabel(finding.kind))},
                            {"message", str(finding.message)}});
        findings[row.offerId.toStdString()] = list;
    }
    out["selected"] = view.selectedId() ? ordered_json(str(*view.selectedId())) : ordered_json(nullptr);
    out["summary"] = summary;
    out["findings"] = findings;
    return out;
}

// The award stage of the tender as shown: the box and the offers with their buttons.
ordered_json awardShown(AvaPageState& state, const QString& tender)
{
    AvaAwardStage stage(state, tender);
    loadedStage(&stage);
    ordered_json out;
    // The award is optional: without one the key is still written, as null. The reason inside it
    // is treated the same way.
    if (const std::optional<ZarnRow>& award = stage.award()) {
        const std::optional<QString> reason = AvaPageRules::awardReason(*award);
        out["award"] = {{"id", str(award->text(QStringLiteral("id")))},
                        {"code", str(award->text(QStringLiteral("award_code")))},
                        {"status", str(award->text(QStringLiteral("status")))},
                        {"box", str(AvaPageRules::awardLine(*award))},
                        {"reason", reason ? ordered_json(str(*reason)) : ordered_json(nullptr)}};
    } else {
        out["award"] = nullptr;
    }
    ordered_json offers = ordered_json::array();
    // Without an award this is empty and matches no offer that has an id, so each button reads
    // "Vergabe erteilen". With an award whose offer_id is "o2", the offers "o1" and "o2" get
    // "Vergabe erteilen" and "Vergeben".
    const QString awarded = stage.award() ? stage.award()->text(QStringLiteral("offer_id")) : QString();
    for (const ZarnRow& offer : stage.offers())
        offers.push_back({{"id", str(offer.text(QStringLiteral("id")))},
                          {"bidder", str(offer.text(QStringLiteral("bidder_name")))},
                          {"total", str(AvaPageRules::money(offer.optReal(QStringLiteral("offer_total"))))},
                          {"button", offer.text(QStringLiteral("id")) == awarded ? "Vergeben" : "Vergabe erteilen"}});
    out["offers"] = offers;
    return out;
}

// The contracts stage as shown: badge, awards without a contract, contract entries.
ordered_json contractsShown(AvaPageState& state)
{
    AvaContractsStage stage(state);
    loadedStage(&stage);
    ordered_json open = ordered_json::array();
    // The open awards are worked out from the stage's two loaded lists, so both must have arrived
    // before this line; loadedStage() above sees to that.
    for (const ZarnRow& award : AvaPageRules::awardsWithoutContract(stage.awards(), stage.contracts()))
        open.push_back({{"id", str(award.text(QStringLiteral("id")))},
                        {"title", str(award.text(QStringLiteral("award_code")) + QStringLiteral(" · ") +
                                      award.text(QStringLiteral("bidder_name")))},
                        {"tender", str(award.text(QStringLiteral("tender_title")))},
                        {"total", str(AvaPageRules::money(award.optReal(QStringLiteral("total_amount"))))}});
    ordered_json entries = ordered_json::array();
    for (const ZarnRow& contract : stage.contracts())
        entries.push_back({{"id", str(contract.text(QStringLiteral("id")))},
                           {"title", str(AvaPageRules::contractTitle(contract))},
                           {"line", str(AvaPageRules::contractLine(contract))},
                           {"total", str(AvaPageRules::money(contract.optReal(QStringLiteral("total_amount"))))}});
    ordered_json out = {{"badge", str(AvaPageRules::contractsBadge(stage.contracts()))},
                        {"withoutContract", open},
                        {"contracts", entries}};
    // Depends on the contracts alone: a project with open awards but no contract shows the awards
    // and this text together.
    if (stage.contracts().isEmpty())
        out["empty"] = str(QStringLiteral("Noch kein Auftrag/Vertrag vorhanden."));
    return out;
}

// Runs one flow of the page state to its end.
template <class Start> ordered_json flow(TimedProbeHost& host, AvaPageState& state, Start start)
{
    // The host must be in place before start() runs, since the flow puts its questions and
    // messages to it.
    state.setHost(&host);
    bool ended = false;
    start([&] { ended = true; });
    // Each check first waits for the tasks to go idle and then looks at the flag that the flow's
    // callback sets. The callback writes to a local variable, so the wait has to come before this
    // function returns.
    ZarnSettle::until([&] {
        ZarnTask::waitForIdle();
        return ended;
    });
    ordered_json out = host.json();
    out["reloadCounter"] = state.reloadCounter();
    // The state outlives this call, as the callers go on to load a stage from it. Taking the host
    // away here means that later step runs without one, and the messages in the report are those
    // of the flow alone.
    state.setHost(nullptr);
    return out;
}

ordered_json award(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("tender"), QStringLiteral("bidder")},
                            {QStringLiteral("yes")});
    const QString project = required(args, QStringLiteral("project"));
    const QString tender = tenderOf(project, required(args, QStringLiteral("tender")));
    const QString bidder = required(args, QStringLiteral("bidder"));
    std::optional<ZarnRow> offer;
    // Upper and lower case do not matter, so "muster bau" finds "Muster Bau", but the name must
    // match in full. The loop does not stop at a hit: of several offers by one bidder, the last in
    // repository order is taken.
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaOffersForTender(tender))
        if (row.text(QStringLiteral("bidder_name")).compare(bidder, Qt::CaseInsensitive) == 0)
            offer = row;
    if (!offer)
        throw ZarnError(QStringLiteral("Für dieses LV gibt es kein Angebot von „%1“.").arg(bidder));
    // The host is declared before the state that will point to it, so it is destroyed after it.
    // Without --yes it is built with false.
    TimedProbeHost host(args.flag(QStringLiteral("yes")));
    AvaPageState state({project, {}, {}});
    ordered_json out = flow(host, state, [&](std::function<void()> done) { state.awardOffer(*offer, done); });
    // The stage is loaded after the flow has run, so it shows what the flow left behind, whether
    // or not the award came about. update() merges at the top level: the flow's keys stay in
    // front, and a key present in both takes the stage's value.
    out.update(awardShown(state, tender));
    return out;
}

ordered_json contract(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("tender")}, {QStringLiteral("yes")});
    const QString project = required(args, QStringLiteral("project"));
    const QString tender = tenderOf(project, required(args, QStringLiteral("tender")));
    // The contract is made from an existing award, so a tender without one is refused before a
    // host or a state is set up.
    std::optional<ZarnRow> found = CostControllingRepository(ZarnDatabase::instance()).avaAwardForTender(tender);
    if (!found)
        throw ZarnError(QStringLiteral("Für dieses LV gibt es noch keine Vergabe."));
    TimedProbeHost host(args.flag(QStringLiteral("yes")));
    AvaPageState state({project, {}, {}});
    ordered_json out =
        flow(host, state, [&](std::function<void()> done) { state.createContractFromAward(*found, done); });
    // This shows the whole project's contracts stage, not just this tender: after a success the
    // award should be looked for under "contracts" and no longer under "withoutContract".
    out.update(contractsShown(state));
    return out;
}

ordered_json contracts(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")});
    // Just reads: no host is set and no flow is started, so this command can be run before and
    // after "contract" to compare the stage.
    AvaPageState state({required(args, QStringLiteral("project")), {}, {}});
    return contractsShown(state);
}

} // namespace

QList<ZarnToolCommand> probeAvaAwardCommands()
{
    // Each entry holds the command's name, its usage line, its description and the function to
    // run. The usage line is plain text, so an option added to a parse() call above has to be
    // added here by hand.
    return {
        {QStringLiteral("offer-check"), QStringLiteral("offer-check --project <ID> --tender <Code>"),
         QStringLiteral("die Angebotsprüfung eines LV wie gezeigt: Übersicht mit Rang und Zellen, Auffälligkeiten je "
                        "Angebot"),
         offerCheck},
        {QStringLiteral("award"), QStringLiteral("award --project <ID> --tender <Code> --bidder <Name> [--yes]"),
         QStringLiteral("die Vergabe an das Angebot des Bieters: Rückfrage, Meldungen, Vergabekasten und Angebote"),
         award},
        {QStringLiteral("contract"), QStringLiteral("contract --project <ID> --tender <Code> [--yes]"),
         QStringLiteral("der Auftrag aus der Vergabe des LV: Rückfrage, Meldungen und die Stufe „Verträge“"), contract},
        {QStringLiteral("contracts"), QStringLiteral("contracts --project <ID>"),
         QStringLiteral("die Stufe „Verträge“: Badge, Vergaben ohne Auftrag, Aufträge"), contracts},
    };
}
