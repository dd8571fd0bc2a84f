// The controlling page's awards, execution and cashflow tabs without a window: their cards, rows
// with texts, colours and marks, the months and the notice; the pure cashflow evaluation of given
// rows; and the cost position picker's list.
#include "probe_controlling_state.h"
#include "probe_rows.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/controlling_awards.h"
#include "core/ava/controlling_cashflow.h"
#include "core/ava/controlling_execution.h"
#include "core/data/controlling/controlling_execution_read.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/controlling_cashflow_view.h"
#include "costs/controlling/controlling_execution_store.h"
#include "costs/controlling/controlling_execution_view.h"
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/controlling_view_parts.h"
#include "support/controlling_host_script.h"
#include "support/worker_settle.h"

#include <memory>

namespace {

using ZarnJson::str;
namespace E = ControllingExecution;
namespace C = ControllingCashflow;

// The callable keeps the raw pointer to the page's state, so it must not outlive the page. The
// commands here hold the page as a local declared ahead of it and are done with the callable
// before they return.
ControllingAwards::Num numOf(const ProbeControllingPage& page)
{
    return [state = page.state.get()](const ControllingRow& row, const QString& key) { return state->num(row, key); };
}

// Cards keep their given order. "progress" is written only for a card that shows one, so a missing
// key means no progress at all, which is different from a progress of 0.
ordered_json cardsJson(const std::vector<KpiFigure>& cards)
{
    ordered_json list = ordered_json::array();
    for (const KpiFigure& card : cards) {
        ordered_json one{{"title", str(card.title)},
                         {"value", str(card.value)},
                         {"subtitle", str(card.subtitle)},
                         {"icon", str(card.icon)},
                         {"accent", str(probeArgbText(card.shownAccent()))}};
        if (const std::optional<double> progress = card.shownProgress())
            one["progress"] = *progress;
        list.push_back(one);
    }
    return list;
}

// The text is written in every case, the other keys only when they depart from the default: colour
// 0 counts as no colour of its own, and false flags are left out. A plain cell with the text 12
// becomes just {"text": "12"}.
ordered_json cellJson(const ControllingCell& cell)
{
    ordered_json json{{"text", str(cell.text)}};
    if (cell.color != 0)
        json["color"] = str(probeArgbText(cell.color));
    if (cell.bold)
        json["bold"] = true;
    if (cell.pill)
        json["pill"] = true;
    // The mark hangs on its icon. A cell that has a colour or a tooltip for the mark but no icon
    // writes neither of them.
    if (!cell.leadIcon.isEmpty())
        json["mark"] = {{"icon", str(cell.leadIcon)},
                        {"color", str(probeArgbText(cell.leadColor))},
                        {"tooltip", str(cell.leadTip)}};
    if (cell.dots) {
        ordered_json stages = ordered_json::array();
        // Stages are counted from 1 while the array starts at 0, so stages[0] holds done(1) and
        // stages[2] holds done(3).
        for (int stage = 1; stage <= 3; ++stage)
            stages.push_back(cell.dots->done(stage));
        json["approval"] = {{"stages", stages}, {"rejected", cell.dots->rejected()}};
    }
    return json;
}

// Pairs each cell with the heading at the same position, so the caller's headings must stand in
// the column order of the view that built the rows. Two equal headings would share one key, and
// the later cell would replace the earlier.
ordered_json rowsJson(const std::vector<ControllingTableRow>& rows, const QStringList& headings)
{
    ordered_json list = ordered_json::array();
    for (const ControllingTableRow& row : rows) {
        ordered_json cells = ordered_json::object();
        // Ends at the shorter of the two lists: with six cells and five headings the sixth cell is
        // dropped without an error, and a heading without a cell gets no key. A column added to a
        // view therefore shows up here only once its heading is added too.
        for (size_t i = 0; i < row.cells.size() && qsizetype(i) < headings.size(); ++i)
            cells[headings[qsizetype(i)].toStdString()] = cellJson(row.cells[i]);
        list.push_back(cells);
    }
    return list;
}

// The listed rows come from awardRows(), while the totals are taken over all rows of the page. The
// total line, the cards and the banner thus rest on the whole page and not on a sum of the rows
// printed here; both sides read their numbers through the same callable.
ordered_json awards(const ZarnToolArgs& args)
{
    const ProbeControllingPage page(args);
    const ControllingAwards::Num num = numOf(page);
    const ControllingRows awarded = ControllingAwards::awardRows(page.state->rows(), num);
    const ControllingTotals::Totals totals = ControllingTotals::totals(page.state->rows(), num);
    ordered_json rows = ordered_json::array();
    for (const ControllingRow& row : awarded) {
        const ControllingAwards::Line line = ControllingAwards::line(row, num);
        rows.push_back({{"code", str(line.code)},
                        {"title", str(line.title)},
                        {"lv", str(line.lv)},
                        {"award", str(line.award)},
                        {"difference", str(line.difference)}});
    }
    const ControllingAwards::Line total = ControllingAwards::total(totals);
    // No banner is a normal result and becomes null in the JSON. If there is one, its over flag
    // alone decides between "red" and "amber".
    const std::optional<ControllingAwards::Banner> banner = ControllingAwards::banner(totals);
    // The cards receive the number of award rows, not of page rows. "empty" holds the notice text
    // only when there are no award rows and is null otherwise, so a reader can test it without
    // counting.
    return {{"amountBasis", str(page.state->badgeText())},
            {"cards", cardsJson(ControllingAwards::cards(totals, int(awarded.size())))},
            {"banner", banner ? ordered_json{{"kind", banner->over ? "red" : "amber"}, {"text", str(banner->text)}}
                              : ordered_json()},
            {"rows", rows},
            {"empty", rows.empty() ? str(ControllingAwards::emptyText) : ordered_json()},
            {"total", {{"lv", str(total.lv)}, {"award", str(total.award)}, {"difference", str(total.difference)}}}};
}

// Loads one kind of list through the page's store, waits for it, and then hands the same data,
// basis and VAT rate to the figures, the rows and the cards, so that their amounts agree with each
// other.
ordered_json execution(const ZarnToolArgs& args)
{
    // The default applies only when the option is absent. Blanks around a given word are cut off
    // before the lookup, and a word that kindOf() does not know ends the command before a page is
    // opened.
    const QString word = args.option(QStringLiteral("kind")).value_or(E::change).trimmed();
    const std::optional<E::Kind> kind = E::kindOf(word);
    if (!kind)
        throw ZarnError(QStringLiteral("Unbekannte Art „%1“: change, daywork, invoice.").arg(word));
    const ProbeControllingPage page(args);
    ControllingExecutionStore& store = ControllingExecutionStore::of(*page.state);
    store.request(kind->kind);
    // The request only starts the load, so the data must not be read before the store stops
    // reporting this kind as pending. Running out of time is an error, which keeps a half-loaded
    // list from being printed as a result.
    if (!ZarnSettle::until([&] { return !store.pending(kind->kind); }))
        throw ZarnError(QStringLiteral("Die Liste wurde nicht fertig geladen."));
    // Any message the host has collected by now ends the command with the text of the last one,
    // because the list alone would not tell a failed load from an empty one.
    if (!page.host.snacks.isEmpty())
        throw ZarnError(page.host.snacks.last().text);
    const E::Data* data = store.data(kind->kind);
    const bool gross = page.state->gross();
    const double vat = page.state->vatPct();
    // The data pointer may be null. It must not be dereferenced then, so the figures fall back to
    // their defaults, while the view functions below take the pointer as it is.
    const E::Figures figures = data ? E::figures(*data, kind->kind, gross, vat) : E::Figures{};
    QStringList headings{QStringLiteral("Nr."), QStringLiteral("Titel"), QStringLiteral("Auftragnehmer"),
                         QStringLiteral("Betrag"), QStringLiteral("Status")};
    // Only invoices have the sixth column. Without this heading rowsJson() would cut the row after
    // the fifth cell.
    if (kind->kind == E::invoice)
        headings << QStringLiteral("Prüfung");
    const std::vector<ControllingTableRow> rows = ControllingExecutionView::rowsOf(data, *kind, gross, vat);
    ordered_json json{{"title", str(kind->title)},
                      {"amountBasis", str(page.state->badgeText())},
                      {"cards", cardsJson(ControllingExecutionView::cardsOf(data, *kind, gross, vat))},
                      {"rows", rowsJson(rows, headings)},
                      {"empty", rows.empty() ? str(E::emptyText(kind->title)) : ordered_json()},
                      {"total", str(ZarnFormat::money(figures.total))}};
    // These labels are written out here and not read from the view, so a label changed on the page
    // has to be changed here as well. Two plain strings in braces make a JSON array, not a key
    // with its value.
    if (kind->kind == E::change)
        json["buttons"] = {"Mitteilungen", "Nachtrag mit Schadensumlage"};
    return json;
}

// Gives the day against which the cashflow is evaluated. Without --today it is the clock's day, so
// output that depends on the day repeats only when the option is given. Text that is no date is
// refused and does not fall back to the clock.
QDate todayOf(const ZarnToolArgs& args)
{
    const std::optional<QString> text = args.option(QStringLiteral("today"));
    if (!text)
        return ZarnClock::today();
    const std::optional<ZarnDateTime> day = ZarnFormat::parseDate(*text);
    if (!day)
        throw ZarnError(QStringLiteral("--today ist kein Datum: „%1“").arg(*text));
    return day->date();
}

// Shared by the command that reads a project and the one that reads a file, so both print the same
// shape. Texts formatted for display stand beside raw numbers: a month's amounts are texts, its
// bars are shares.
ordered_json cashflowJson(const C::Figures& figures)
{
    ordered_json months = ordered_json::array();
    for (const C::Month& month : figures.months)
        months.push_back({{"key", str(month.key())},
                          {"month", str(C::monthText(month.first))},
                          {"due", str(C::moneyOrDash(month.due.toDouble()))},
                          {"paid", str(C::moneyOrDash(month.paid.toDouble()))},
                          {"dueBar", month.dueShare()},
                          {"paidBar", month.paidShare()}});
    const QStringList headings{QStringLiteral("Rechnung"), QStringLiteral("Auftragnehmer"), QStringLiteral("Datum"),
                               QStringLiteral("Fällig"),   QStringLiteral("Brutto"),        QStringLiteral("Bezahlt"),
                               QStringLiteral("Status")};
    // The rows must come in the order of figures.invoices, one for each invoice, because the loop
    // below joins the two by index alone.
    ordered_json invoices = rowsJson(ControllingCashflowView::rowsOf(figures), headings);
    for (size_t i = 0; i < figures.invoices.size(); ++i) {
        const C::Invoice& invoice = figures.invoices[i];
        // Adds the unformatted numbers to the row already built. Indexing a JSON array past its
        // end grows it instead of failing, so a missing row would appear as an entry with nothing
        // but "figures".
        invoices[i]["figures"] = {{"due", invoice.due.toDouble()},
                                  {"paid", invoice.paid.toDouble()},
                                  {"open", invoice.open.toDouble()},
                                  {"netInvoiced", invoice.netInvoiced.toDouble()},
                                  {"overdue", invoice.overdue}};
    }
    const std::optional<QString> notice = figures.notice();
    return {
        {"cards", cardsJson(C::cards(figures))},
        {"overdue", figures.overdueTotal.toDouble()},
        {"notice", notice ? str(*notice) : ordered_json()},
        {"months", months},
        {"monthsEmpty",
         months.empty() ? str(QStringLiteral("Noch keine Rechnungs- oder Zahlungsdaten vorhanden.")) : ordered_json()},
        {"invoices", invoices},
        {"invoicesEmpty", invoices.empty() ? str(QStringLiteral("Noch keine Rechnungen vorhanden.")) : ordered_json()}};
}

// Takes the invoices from the repository and the forecast from the page's own rows. The amount
// basis is added afterwards, since only a page has one.
ordered_json cashflow(const ZarnToolArgs& args)
{
    const ProbeControllingPage page(args);
    const QDate today = todayOf(args);
    const ZarnRows rows =
        CostControllingRepository(ZarnDatabase::instance()).avaInvoiceCashflow(page.state->project().id);
    ordered_json json = cashflowJson(C::Figures::evaluate(rows, today, C::netForecast(page.state->rows())));
    json["amountBasis"] = str(page.state->badgeText());
    return json;
}

// Evaluates rows from a file, with no project page and no query here. The forecast, which
// cashflow() derives from the page's rows, has to be given as an option and counts as 0 when
// absent.
ordered_json cashflowEval(const ZarnToolArgs& args)
{
    const QDate today = todayOf(args);
    const double forecast = probeNumberOption(args, QStringLiteral("forecast"), 0.0);
    const ZarnRows rows = ProbeRows::rowsFile(args.positional(0, QStringLiteral("<rows.json>")));
    return cashflowJson(C::Figures::evaluate(rows, today, forecast));
}

ordered_json picker(const ZarnToolArgs& args)
{
    ProbeControllingPage page(args);
    ControllingExecutionStore& store = ControllingExecutionStore::of(*page.state);
    ControllingRows candidates;
    // With the preset pick cleared and a callback that ignores its answer, the call below serves
    // only to make the host record the candidates it is offered.
    page.host.pick.reset();
    store.pickCostPosition([](std::optional<ControllingRow>) {});
    // Taking the last entry of an empty list is not allowed in Qt, hence the test. If the host was
    // never offered a list, the candidates stay empty and both counts are 0.
    if (!page.host.pickerCandidates.isEmpty())
        candidates = page.host.pickerCandidates.last();
    const ControllingRows matches =
        E::pickerMatches(candidates, args.option(QStringLiteral("search")).value_or(QString()));
    ordered_json lines = ordered_json::array();
    for (const ControllingRow& row : matches)
        lines.push_back(str(E::pickerLine(row)));
    // "candidates" is counted before the search and "count" after it: 40 positions of which 3
    // match give 40, 3 and three lines.
    return {{"title", "Kostenposition wählen"},
            {"candidates", candidates.size()},
            {"count", matches.size()},
            {"lines", lines}};
}

} // namespace

// `controlling awards|exec|cashflow|cashflow-eval|picker …`.
ordered_json probeControllingViews(const QString& verb, const QStringList& words)
{
    // One option list serves every verb, so an option can be accepted without having an effect:
    // cashflow-eval takes --search and never reads it.
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words,
                            {QStringLiteral("project"), QStringLiteral("kind"), QStringLiteral("vat"),
                             QStringLiteral("today"), QStringLiteral("forecast"), QStringLiteral("search")},
                            {QStringLiteral("gross")});
    if (verb == u"awards")
        return awards(args);
    if (verb == u"exec")
        return execution(args);
    if (verb == u"cashflow")
        return cashflow(args);
    if (verb == u"cashflow-eval")
        return cashflowEval(args);
    // The picker is the fall-through: a verb not matched above lands here, so the test for a new
    // verb has to stand before this line.
    return picker(args);
}
