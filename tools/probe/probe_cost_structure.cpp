// The cost structure page's state without a window: the table, key figures and selection after its
// opening, and the price, fixing and tender flows answered by a scripted host.
#include "probe_clock.h"
#include "zarn_tool.h"

#include "core/ava/controlling_levels.h"
#include "core/ava/cost_structure_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_database.h"
#include "core/estimate/cost_catalog.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/structure/cost_structure_page_state.h"
#include "support/worker_settle.h"

#include <QColor>

namespace {

using ZarnJson::str;

// Answers the dialogs with the command's options and keeps the messages.
class ProbeHost : public CostStructureHost {
public:
    // Keeps the texts in the order they arrive and ignores the second argument. The order matters,
    // because the fixing flow takes the last text as its error.
    void snack(const QString& text, int) override { snacks.push_back(str(text)); }
    // Answers at once with the preset price and disregards the row and the proposed input, so the
    // price must be set before addPrice() runs. If it is unset, the answer is an empty optional.
    void editPrice(const ZarnRow&, const CostPriceInput&,
                   std::function<void(std::optional<CostPriceInput>)> answer) override
    {
        answer(price);
    }
    // The note is a plain string, so the answer is an engaged optional even when the note is
    // empty: this host confirms and never cancels. The recorded entry also tells the fixing flow
    // that the question was reached. A code K1 gives the title "K1 festschreiben".
    void confirmFixing(const QString& code, qint64 count, std::function<void(std::optional<QString>)> answer) override
    {
        dialogs.push_back({{"title", str(code + QStringLiteral(" festschreiben"))}, {"count", count}});
        answer(note);
    }
    // Shows nothing and keeps the action for later, so that the command can run it itself once the
    // state has settled.
    void showSnapshots(const ZarnRows&, ToAva toAva) override { toAvaAction = std::move(toAva); }

    ordered_json snacks = ordered_json::array();
    ordered_json dialogs = ordered_json::array();
    std::optional<CostPriceInput> price;
    QString note;
    ToAva toAvaAction;
};

// Must follow every call that may start a load, before the state is read. The final check, started
// and not loading, would also hold just before a reload that has yet to begin, which is why it
// does not stand alone but comes after four rounds of the settle helper.
void settle(CostStructurePageState& state)
{
    for (int i = 0; i < 4; ++i)
        ZarnSettle::until([] { return true; });
    if (!ZarnSettle::until([&] { return state.started() && !state.loading(); }))
        throw ZarnError(QStringLiteral("Die Kalkulation wurde nicht fertig geladen."));
}

// Reads the state as it stands and starts no load, so callers settle it first. Rows and key
// figures cover the whole table; the statistics and the price list belong to the selected row.
ordered_json structure(CostStructurePageState& state)
{
    const QString& system = state.system();
    ordered_json rows = ordered_json::array();
    for (const ZarnRow& row : state.rows()) {
        // A missing confidence is passed on as missing and not as 0. Whether there is a badge at
        // all is decided by the rules, and without one both badge keys are null.
        const auto badge = CostStructureRules::mappingBadge(system, row.text(QStringLiteral("mapping_type")),
                                                            row.optReal(QStringLiteral("mapping_confidence")));
        const QString id = row.text(QStringLiteral("zarn_id"));
        const std::optional<double> reference = state.referencePrice(id);
        // The title falls back to the row's name when no display title is stored. The reference
        // price shows a dash only if there is none, so a price of 0 still prints as a number. The
        // badge colour loses its alpha, as QColor's name() writes #rrggbb by default: 0x80FF0000
        // becomes #ff0000.
        rows.push_back(
            {{"zarnId", str(id)},
             {"code", str(row.text(QStringLiteral("display_code")))},
             {"title",
              str(row.text(QStringLiteral("display_title")).isEmpty() ? row.text(QStringLiteral("name"))
                                                                      : row.text(QStringLiteral("display_title")))},
             {"level", CostStructureRules::displayLevel(system, row)},
             {"heading", CostStructureRules::isHeading(system, row)},
             {"badge", badge ? ordered_json(str(badge->text)) : ordered_json()},
             {"badgeColor", badge ? ordered_json(str(QColor::fromRgba(badge->color).name())) : ordered_json()},
             {"refEp", str(reference ? ZarnFormat::number(*reference, 2) : QStringLiteral("–"))},
             {"selected", state.isSelected(row)}});
    }
    const CostStructureRules::PriceCounts counts = CostStructureRules::priceCounts(state.prices(), state.project().id);
    const auto& stats = state.stats();
    // Without statistics the average is a dash and the caption says so, which keeps "no prices
    // yet" apart from an average of 0.
    ordered_json kpis = {
        {"Klassifikationen", state.rows().size()},
        {"Preisgedächtnis", state.prices().size()},
        {"Vorprojekte", counts.projects},
        {"Aktuelles Projekt", counts.current},
        {"Ø ausgewählte Position", str(stats ? ZarnFormat::money(stats->average) : QStringLiteral("–"))},
        {"caption", str(stats ? QString::number(stats->count) + QStringLiteral(" Vergleichswerte")
                              : QStringLiteral("noch keine Referenzpreise"))}};
    ordered_json prices = ordered_json::array();
    for (const ZarnRow& price : state.selectedPrices())
        prices.push_back({{"project", str(CostStructureRules::entryProject(price))},
                          {"supplier", str(CostStructureRules::entrySupplier(price))},
                          {"date", str(CostStructureRules::localDay(price.text(QStringLiteral("price_date"))))},
                          {"type", str(price.text(QStringLiteral("price_type")))},
                          {"unitPrice", str(ZarnFormat::money(price.real(QStringLiteral("unit_price"))))},
                          {"unit", str(CostStructureRules::entryUnit(price))}});
    const auto& selected = state.selected();
    // Stays null unless there are statistics. Unlike the key figures above, these are raw numbers
    // without currency or rounding.
    ordered_json statsJson;
    if (stats)
        statsJson = {{"count", stats->count},
                     {"latest", stats->latest},
                     {"average", stats->average},
                     {"minimum", stats->minimum},
                     {"maximum", stats->maximum}};
    // "prices" changes its type: a list when a row is selected, even an empty one, and the hint
    // text when none is. A reader has to check "selected" first.
    return {{"system", str(system)},
            {"label", str(ControllingLevels::label(system))},
            {"country", str(state.countryCode())},
            {"currency", str(state.currency())},
            {"benchmarkSystem", str(CostSystemInfo::shortName(state.benchmarkSystem()))},
            {"snapshots", state.snapshots().size()},
            {"kpis", kpis},
            {"rows", rows},
            {"selected", selected ? ordered_json(str(selected->text(QStringLiteral("zarn_id")))) : ordered_json()},
            {"stats", statsJson},
            {"prices", selected ? prices : ordered_json(str(QStringLiteral("Position auswählen")))},
            {"empty",
             state.rows().isEmpty() ? ordered_json(str(QStringLiteral("Keine Einträge gefunden."))) : ordered_json()}};
}

// Selects the row of the item, or fails in German.
void selectItem(CostStructurePageState& state, const QString& item)
{
    // Searches only the rows now listed, so an item hidden by the search text or belonging to
    // another classification system is not found.
    for (const ZarnRow& row : state.rows()) {
        if (row.text(QStringLiteral("zarn_id")) == item) {
            // Leaves the function right after settling. Selecting may reload the state, and the
            // loop must not go on over rows that may have been replaced.
            state.selectRow(row);
            settle(state);
            return;
        }
    }
    throw ZarnError(QStringLiteral("Die Position „%1“ ist in der Gliederung nicht aufgeführt.").arg(item));
}

// The first word names the action, the rest are its options. For each action the page is opened,
// given its search text and switched to the wanted system first, so an unknown action is reported
// only after that work.
ordered_json costs(const QStringList& words)
{
    if (words.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: structure, price, fix oder to-ava."));
    const QString verb = words.first();
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("system"),
                                           QStringLiteral("search"), QStringLiteral("select"), QStringLiteral("item"),
                                           QStringLiteral("unit-price"), QStringLiteral("qty"), QStringLiteral("type"),
                                           QStringLiteral("date"), QStringLiteral("supplier"), QStringLiteral("unit"),
                                           QStringLiteral("note"), QStringLiteral("now"), QStringLiteral("snapshot")});
    // The result has to stay in a named variable: it then lives until the command returns, whereas
    // a temporary would be gone before the page is even opened.
    const auto clock = fixedClock(args);
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    // As at the program's start: the master classification is there before the page opens.
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository repository(database);
    MasterClassificationService(repository).ensureSeeded();
    // The shell gives the active project's name, location and number and shows money in its
    // currency.
    CostStructureProject project{projectId, QString(), QString(), QString()};
    const ZarnRows known = database.database().rawQuery(
        QStringLiteral("SELECT name, location, number, currency FROM projects WHERE id = ?"), {projectId});
    // An unknown project does not end the command here. Its name, location and number then stay
    // empty, and the currency of the money format is left as it was.
    if (!known.isEmpty()) {
        project.name = known.first().text(QStringLiteral("name"));
        project.location = known.first().text(QStringLiteral("location"));
        project.number = known.first().text(QStringLiteral("number"));
        ZarnFormat::useCurrency(known.first().text(QStringLiteral("currency")));
    }
    // The state keeps a pointer to the host. Locals are destroyed in reverse order, so declaring
    // the host first lets it outlive the state.
    ProbeHost host;
    CostStructurePageState state(project);
    state.setHost(&host);
    // Host and search text are set before initialize(), so the first load already finds both in
    // place.
    state.setSearch(args.option(QStringLiteral("search")).value_or(QString()));
    state.initialize();
    settle(state);
    // The switch comes after the first load and has to settle again, as the rows read below must
    // belong to the new system. The name must match one of the known ones exactly.
    if (const auto system = args.option(QStringLiteral("system"))) {
        if (!CostStructurePageState::systems.contains(*system))
            throw ZarnError(QStringLiteral("Unbekannte Gliederung „%1“ (ZARNOVA, OENORM, DIN oder BKP).").arg(*system));
        state.setSystem(*system);
        settle(state);
    }
    ordered_json result;
    if (verb == u"structure") {
        if (const auto item = args.option(QStringLiteral("select")))
            selectItem(state, *item);
        // This action returns here, so its result carries neither "dialogs" nor "snacks".
        return structure(state);
    }
    if (verb == u"price") {
        selectItem(state, args.requireOption(QStringLiteral("item")));
        CostPriceInput input;
        // Price and quantity stay text, as typed into the dialog; reading them as numbers is left
        // to priceOf() below.
        input.unitPrice = args.requireOption(QStringLiteral("unit-price"));
        input.quantity = args.option(QStringLiteral("qty")).value_or(QString());
        input.priceType = args.option(QStringLiteral("type")).value_or(QStringLiteral("actual"));
        input.supplier = args.option(QStringLiteral("supplier")).value_or(QString());
        input.unit = args.option(QStringLiteral("unit")).value_or(QString());
        input.note = args.option(QStringLiteral("note")).value_or(QString());
        // The current moment is the default and gives way to --date further down, if that is
        // present.
        input.priceDate = ZarnClock::nowLocal();
        if (const auto date = args.option(QStringLiteral("date"))) {
            // A day that does not exist, such as 2025-02-30, yields an invalid date and is
            // refused. Both limits are included: 2100-01-01 passes, 2100-01-02 does not.
            const QDate day = QDate::fromString(*date, Qt::ISODate);
            if (!day.isValid() || day < QDate(2000, 1, 1) || day > QDate(2100, 1, 1))
                throw ZarnError(
                    QStringLiteral("--date erwartet einen Tag von 2000-01-01 bis 2100-01-01, nicht „%1“.").arg(*date));
            input.priceDate = ZarnDateTime::local(day.year(), day.month(), day.day());
        }
        host.price = input;
        QString refusal;
        // Tests the very input the host will answer with. A refusal thus ends the command with its
        // own text before addPrice() is called.
        if (!state.priceOf(input, &refusal))
            throw ZarnError(refusal);
        state.addPrice();
        settle(state);
        result = structure(state);
    } else if (verb == u"fix") {
        // The host answers the confirmation with this note, so it has to be in place before the
        // fixing starts.
        host.note = args.option(QStringLiteral("note")).value_or(QString());
        state.fixCalculation();
        settle(state);
        // No recorded dialog means that the flow stopped before asking for confirmation. The last
        // message then gives the reason, or a fixed text if there was no message.
        if (host.dialogs.empty())
            throw ZarnError(host.snacks.empty() ? QStringLiteral("Nichts festgeschrieben.")
                                                : QString::fromStdString(host.snacks.back().get<std::string>()));
        result = {{"snapshots", state.snapshots().size()}};
    } else if (verb == u"to-ava") {
        const QString snapshot = args.requireOption(QStringLiteral("snapshot"));
        // Within this branch the flag hides the project rows of the same name. A snapshot that is
        // not in the state's own list is refused before anything is triggered.
        bool known = false;
        for (const ZarnRow& row : state.snapshots())
            known = known || row.text(QStringLiteral("id")) == snapshot;
        if (!known)
            throw ZarnError(QStringLiteral("Der Kalkulationsstand „%1“ gehört nicht zum Projekt.").arg(snapshot));
        // The action arrives through the host: showing the snapshots hands it over, and only after
        // settling can it be run with the chosen snapshot. The second settle waits for what the
        // action starts.
        state.showSnapshots();
        settle(state);
        // Calling a std::function that was never set throws, hence the test. The outcome passed to
        // the callback is ignored; what the page reports is found in "snacks".
        if (host.toAvaAction)
            host.toAvaAction(snapshot, [](bool) {});
        settle(state);
        result = ordered_json::object();
    } else {
        throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: structure, price, fix oder to-ava.").arg(verb));
    }
    // Added last, because the branches above assign the whole result and would wipe these keys.
    result["dialogs"] = host.dialogs;
    result["snacks"] = host.snacks;
    return result;
}

} // namespace

QList<ZarnToolCommand> probeCostStructureCommands()
{
    return {
        {QStringLiteral("costs"),
         QStringLiteral("costs structure --project <P> [--system <S>] [--search <T>] [--select <Z>] | "
                        "price --project <P> --item <Z> --unit-price <Text> [--qty <Text>] [--type <T>] "
                        "[--date <YYYY-MM-DD>] [--supplier <S>] [--unit <U>] [--note <N>] | "
                        "fix --project <P> [--note <N>] [--now <T>] | to-ava --project <P> --snapshot <ID>"),
         QStringLiteral("Kalkulationsseite: Gliederung, Kennzahlen, Preisgedächtnis, Festschreiben und LV aus "
                        "einem Kalkulationsstand"),
         costs},
    };
}
