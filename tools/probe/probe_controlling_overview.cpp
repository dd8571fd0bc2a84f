// The controlling overview without a window: its cards, change-order lists, compact table and
// totals for a project and an amount basis; the two charts' labels; a chart painted into a PNG.
#include "probe_controlling_state.h"
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/ava/controlling_totals.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/controlling_charts.h"
#include "costs/controlling/controlling_overview.h"
#include "costs/controlling/controlling_page_state.h"
#include "support/controlling_host_script.h"
#include "support/worker_settle.h"

#include <QImage>
#include <QPainter>

namespace {

using ZarnJson::str;
namespace T = ControllingTotals;

// The overview's figures as the overview reads them.
T::Num numOf(const ProbeControllingPage& page)
{
    return ControllingOverview::numOf(*page.state);
}
T::Overview figuresOf(const ProbeControllingPage& page)
{
    return ControllingOverview::figuresOf(*page.state);
}

// Keeps the order of the cells and drops everything but their text, so an entry's index is the
// index of its column.
ordered_json cellsJson(const std::vector<T::Cell>& cells)
{
    ordered_json list = ordered_json::array();
    for (const T::Cell& cell : cells)
        list.push_back(str(cell.text));
    return list;
}

// Builds one side list of change orders. The amount key and the chip come from the list's
// description rather than from the row, so every entry of a list carries the same chip and reads
// the same amount. The caller passes num so that the amounts stand on the page's net or gross
// basis.
ordered_json sideJson(const ControllingRows& rows, const T::SideList& list, const T::Num& num)
{
    ordered_json entries = ordered_json::array();
    for (qsizetype i = 0; i < rows.size(); ++i)
        entries.push_back({{"number", str(T::runningNumber(int(i)))},
                           {"title", str(rows[i].displayTitle)},
                           {"amount", str(ZarnFormat::money(num(rows[i], list.key)))},
                           {"chip", str(list.chip)}});
    return {{"title", str(list.title)}, {"entries", entries}, {"empty", rows.isEmpty() ? str(T::noEntries) : nullptr}};
}

// `controlling overview --project P [--gross] [--vat V]`.
ordered_json overview(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words, {QStringLiteral("project"), QStringLiteral("vat")}, {QStringLiteral("gross")});
    // Building the page loads the project and then applies --vat and --gross, so num and the
    // figures taken below already stand on the requested amount basis. Both read through the
    // page's state, so the page has to live as long as they are used.
    const ProbeControllingPage page(args);
    const T::Num num = numOf(page);
    const T::Overview o = figuresOf(page);
    // Value, subtitle and accent are taken as the card shows them. The progress is dereferenced
    // only after the check, and a card without one gets null instead of 0, which keeps "no bar"
    // apart from "empty bar".
    ordered_json cards = ordered_json::array();
    for (const KpiFigure& card : o.cards)
        cards.push_back({{"title", str(card.title)},
                         {"value", str(card.value)},
                         {"subtitle", str(card.subtitle)},
                         {"accent", str(probeArgbText(card.shownAccent()))},
                         {"progress", card.shownProgress() ? ordered_json(*card.shownProgress()) : nullptr}});
    ordered_json table = ordered_json::array();
    for (const ControllingRow& row : o.table) {
        // The mark uses the same amount reader and the same total budget as the row's cells, so
        // text and mark cannot stand on different bases. Its name and its colour both come from
        // this one value.
        const T::StatusMark mark = T::statusMark(row, num, o.totals.budget);
        table.push_back({{"zarn_id", str(row.zarnId)},
                         {"cells", cellsJson(T::rowCells(row, num, o.totals.budget, page.state->isHeading(row)))},
                         {"mark", str(T::markName(mark))},
                         {"markColor", str(probeArgbText(T::markColor(mark)))}});
    }
    // The stage amounts stay plain numbers, while cards and cells are delivered as finished texts.
    ordered_json stages = ordered_json::array();
    for (const auto& [label, amount] : o.stages)
        stages.push_back({{"label", str(label)}, {"amount", amount}});
    // "rows" counts what the state holds and "table" lists the rows chosen for the compact table,
    // so the two sizes need not match.
    return {{"amountBasis", str(page.state->badgeText())},
            {"rows", page.state->rows().size()},
            {"cards", cards},
            {"open", sideJson(o.open, T::openChanges(), num)},
            {"approved", sideJson(o.approved, T::approvedChanges(), num)},
            {"tableTitle", str(T::tableTitle(page.state->system()))},
            {"table", table},
            {"tableEmpty", o.table.isEmpty() ? str(T::noPositions) : nullptr},
            {"totals", cellsJson(T::totalCells(o.totals))},
            {"stages", stages}};
}

// `controlling labels [--currency C] <values…>`.
ordered_json labels(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("currency")});
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlen die Beträge."));
    // The currency has to be set before the loop, because compactMoney and shortMoney are given
    // only the number. Without --currency the labels use EUR. No project is loaded for this verb.
    ZarnFormat::useCurrency(args.option(QStringLiteral("currency")).value_or(QStringLiteral("EUR")));
    ordered_json list = ordered_json::array();
    for (const QString& word : args.positional()) {
        // The first word that is not a number ends the command, so a result always covers all the
        // given amounts. The parsed value is put beside its labels to show how the word was read.
        const std::optional<double> value = ZarnFormat::parseDecimal(word);
        if (!value)
            throw ZarnError(QStringLiteral("Kein Betrag: %1").arg(word));
        list.push_back(
            {{"value", *value}, {"compact", str(T::compactMoney(*value))}, {"short", str(T::shortMoney(*value))}});
    }
    return list;
}

ordered_json textsJson(const std::vector<ChartText>& texts)
{
    ordered_json list = ordered_json::array();
    for (const ChartText& text : texts)
        list.push_back(str(text.text));
    return list;
}

// `controlling chart stages|positions --project P [--gross] [--vat V] --size WxH OUT.png`.
ordered_json chart(const QStringList& words)
{
    // The chart's name has to be the very first word, since the option parsing below starts at the
    // second. The isEmpty test comes first because first() must not be called on an empty list.
    if (words.isEmpty() || (words.first() != u"stages" && words.first() != u"positions"))
        throw ZarnError(QStringLiteral("Es fehlt das Diagramm: stages, positions."));
    const bool stagesChart = words.first() == u"stages";
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("vat"), QStringLiteral("size")},
                            {QStringLiteral("gross")});
    // Size and output path are read before the page is built, so a call lacking either fails
    // without loading a project.
    const QSize size = ProbeStepCall::parseSize(args.requireOption(QStringLiteral("size")));
    const QString out = args.positional(0, QStringLiteral("<OUT.png>"));
    const ProbeControllingPage page(args);
    const T::Overview o = figuresOf(page);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before the painter draws on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    ordered_json result = {{"file", str(out)}, {"width", size.width()}, {"height", size.height()}};
    if (stagesChart) {
        const CostStageBarsPainter bars{o.stages};
        bars.paint(painter, QSizeF(size));
        // The layout is asked for with the same size that was painted, so the reported bars and
        // labels belong to the picture in the file.
        const CostStageBarsPainter::Layout layout = bars.layout(QSizeF(size));
        result["drawn"] = !layout.empty();
        result["axisLabels"] = textsJson(layout.axisLabels);
        result["bars"] = layout.bars.size();
        result["valueLabels"] = textsJson(layout.valueLabels);
        result["stageLabels"] = textsJson(layout.stageLabels);
    } else {
        const BudgetBarsPainter bars{std::make_shared<const ControllingRows>(o.top)};
        bars.paint(painter, QSizeF(size));
        const BudgetBarsPainter::Layout layout = bars.layout(QSizeF(size));
        result["drawn"] = !layout.empty();
        ordered_json rows = ordered_json::array();
        // Each row label owns two neighbouring bars, the contract at 2 * i and the invoices at 2 *
        // i + 1. The third row (i = 2) therefore reads bars 4 and 5. The layout must keep this
        // pairing and order, or the amounts land under the wrong row.
        for (size_t i = 0; i < layout.rowLabels.size(); ++i)
            rows.push_back({{"code", str(layout.rowLabels[i].code)},
                            {"title", str(layout.rowLabels[i].title)},
                            {"contract", str(layout.bars[2 * i].label.text)},
                            {"invoices", str(layout.bars[2 * i + 1].label.text)}});
        result["rows"] = rows;
    }
    // The painter has to finish before the image is saved. A failed write becomes an error instead
    // of a result that names a file that was not written.
    painter.end();
    if (!image.save(out, "PNG"))
        throw ZarnError(QStringLiteral("Das Bild konnte nicht geschrieben werden: %1").arg(out));
    return result;
}

} // namespace

ordered_json probeControllingOverview(const QString& verb, const QStringList& words)
{
    if (verb == u"overview")
        return overview(words);
    if (verb == u"labels")
        return labels(words);
    // Every verb other than the two above ends here, so the caller must pass on only chart verbs.
    // The words go in whole because their first one still names the chart.
    return chart(words);
}
