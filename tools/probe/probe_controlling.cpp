// Controlling records: kept values, budget approvals and revisions, controlling snapshots, single
// master items, the controlling tables' layout settings, and the price memory with its calculation
// snapshots.
#include "probe_project_check.h"
#include "probe_rows.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"

// The controlling page's verbs (probe_controlling_page.cpp).
ordered_json probeControllingPage(const QString& verb, const QStringList& words);
// The cost table's verbs (probe_controlling_table.cpp).
ordered_json probeControllingTable(const QStringList& words);
ordered_json probeControllingEdit(const QStringList& words);
ordered_json probeControllingSeedTable(const QStringList& words);
// The awards, execution and cashflow tabs and the picker (probe_controlling_views.cpp).
ordered_json probeControllingViews(const QString& verb, const QStringList& words);
// The overview's verbs (probe_controlling_overview.cpp).
ordered_json probeControllingOverview(const QString& verb, const QStringList& words);

namespace {

using ZarnJson::str;

// Quoted in both error messages of controlling(). A verb added to the chain there has to be added
// here too, or the messages will not list it.
const QString controllingVerbs =
    QStringLiteral("kept, approve, revisions, snapshot, snapshots, item, pref, page, action, table, edit, seed-table, "
                   "overview, labels, chart, awards, exec, cashflow, cashflow-eval, picker");

// Trims before the check, so an option of blanks alone is refused like an empty one, and callers
// get the trimmed text. The last argument is a German object with its article: name "cutoff" and
// "den Stichtag" give "Bitte mit --cutoff den Stichtag angeben."
QString requiredText(const ZarnToolArgs& args, const QString& name, const char* what)
{
    const QString text = args.requireOption(name).trimmed();
    if (text.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --%1 %2 angeben.").arg(name, QString::fromUtf8(what)));
    return text;
}

// The verbs that work on a project take its ID from here, so the stored-project check runs before
// the repository is called with it.
QString storedProject(const ZarnToolArgs& args)
{
    const QString projectId = requiredText(args, QStringLiteral("project"), "die Projekt-ID");
    requireStoredProject(projectId);
    return projectId;
}

// The values file: an object of column names and numbers or texts.
QVariantMap keptValues(const QString& path)
{
    const ordered_json json = ProbeRows::readFile(path);
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Werte müssen ein JSON-Objekt sein."));
    QVariantMap values;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Whole numbers are turned into double as well, so 5 arrives as 5.0. A null is skipped and
        // its column left out of the map, which is not the same as passing an empty value.
        // Booleans, lists and nested objects are refused, and the error names the key.
        if (it->is_number())
            values.insert(key, it->get<double>());
        else if (it->is_string())
            values.insert(key, QString::fromStdString(it->get<std::string>()));
        else if (!it->is_null())
            throw ZarnError(QStringLiteral("Der Wert „%1“ muss eine Zahl oder ein Text sein.").arg(key));
    }
    return values;
}

// Saves, then answers with the row as the database now holds it, not with the values passed in.
// The file is read while the arguments of the save are built, so a bad file throws before anything
// is written.
ordered_json kept(const ZarnToolArgs& args, CostControllingRepository& repository)
{
    const QString projectId = storedProject(args);
    const QString item = requiredText(args, QStringLiteral("item"), "die Kostenposition");
    repository.saveProjectCostControl(item, projectId, keptValues(args.positional(0, QStringLiteral("<values.json>"))));
    return ZarnTool::variantJson(QVariantMap(
        ZarnDatabase::instance()
            .database()
            .rawQuery(QStringLiteral("SELECT * FROM project_cost_control WHERE project_id = ? AND zarn_id = ?"),
                      {projectId, item})
            .value(0)));
}

// Picks the record just written out of a freshly loaded list, so approve, snapshot and the price
// save show it as stored. An ID that is not in the list gives JSON null instead of an error.
ordered_json rowWithId(const ZarnRows& rows, const QString& id)
{
    for (const ZarnRow& row : rows) {
        if (row.text(QStringLiteral("id")) == id)
            return ZarnTool::variantJson(QVariantMap(row));
    }
    return nullptr;
}

// Cost items are addressed by ID alone, so unlike its neighbours this verb takes no project. An
// absent --parent is passed on as none and an absent --unit as empty text, while an absent --level
// leaves the field at its own default.
ordered_json item(const ZarnToolArgs& args, CostControllingRepository& repository)
{
    const QString id = requiredText(args, QStringLiteral("id"), "die Kostenposition");
    const QString name = requiredText(args, QStringLiteral("name"), "den Namen");
    CostItemFields fields;
    fields.parentZarnId = args.option(QStringLiteral("parent"));
    fields.unit = args.option(QStringLiteral("unit")).value_or(QString());
    if (const std::optional<QString> level = args.option(QStringLiteral("level"))) {
        // The conversion must take the whole text: "2" is accepted, "2.5" and "abc" are refused
        // before the item is written.
        bool ok = false;
        fields.level = level->toLongLong(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("--level muss eine ganze Zahl sein: „%1“").arg(*level));
    }
    repository.upsertCostItem(id, name, fields);
    return ZarnTool::variantJson(
        QVariantMap(ZarnDatabase::instance()
                        .database()
                        .rawQuery(QStringLiteral("SELECT * FROM zarn_cost_items WHERE zarn_id = ?"), {id})
                        .value(0)));
}

// Works in two stages. Verbs handled by the other probe functions are passed on first with their
// words unparsed; the rest share one parse and one repository below. An unknown verb falls through
// to the error at the end.
ordered_json controlling(const QStringList& words)
{
    if (words.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(controllingVerbs));
    const QString verb = words.first();
    // These branches must stay ahead of the parse below, because the verbs they serve have options
    // such as --now or --gross that its list does not contain.
    if (verb == u"page" || verb == u"action")
        return probeControllingPage(verb, words.mid(1));
    if (verb == u"table")
        return probeControllingTable(words.mid(1));
    if (verb == u"edit")
        return probeControllingEdit(words.mid(1));
    if (verb == u"seed-table")
        return probeControllingSeedTable(words.mid(1));
    if (verb == u"awards" || verb == u"exec" || verb == u"cashflow" || verb == u"cashflow-eval" || verb == u"picker")
        return probeControllingViews(verb, words.mid(1));
    if (verb == u"overview" || verb == u"labels" || verb == u"chart")
        return probeControllingOverview(verb, words.mid(1));
    // One option list for all remaining verbs. An option that belongs to another verb is therefore
    // accepted and has no effect, for example --reason with snapshot.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words.mid(1), {QStringLiteral("project"), QStringLiteral("item"), QStringLiteral("title"),
                       QStringLiteral("reason"), QStringLiteral("cutoff"), QStringLiteral("note"), QStringLiteral("id"),
                       QStringLiteral("name"), QStringLiteral("parent"), QStringLiteral("unit"),
                       QStringLiteral("level"), QStringLiteral("key"), QStringLiteral("set")});
    CostControllingRepository repository(ZarnDatabase::instance());
    if (verb == u"kept")
        return kept(args, repository);
    if (verb == u"approve") {
        // Reason and title may be missing here and are then passed as empty texts. The repository
        // takes the reason before the title, both as strings, so a swap would compile unnoticed.
        const QString projectId = storedProject(args);
        const QString id =
            repository.approveCurrentBudget(projectId, args.option(QStringLiteral("reason")).value_or(QString()),
                                            args.option(QStringLiteral("title")).value_or(QString()));
        return rowWithId(repository.budgetRevisions(projectId), id);
    }
    if (verb == u"revisions")
        return ProbeRows::rowsJson(repository.budgetRevisions(storedProject(args)));
    if (verb == u"snapshot") {
        const QString projectId = storedProject(args);
        const QString cutoff = requiredText(args, QStringLiteral("cutoff"), "den Stichtag");
        // Parsed before the snapshot is created, so a cutoff that is no date leaves no record
        // behind.
        const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(cutoff);
        if (!parsed)
            throw ZarnError(QStringLiteral("Der Stichtag „%1“ ist kein ISO-8601-Datum.").arg(cutoff));
        // Note, project and title are three neighbouring strings in the order the repository
        // expects; the compiler cannot catch a mix-up.
        const QString id =
            repository.createControllingSnapshot(*parsed, args.option(QStringLiteral("note")).value_or(QString()),
                                                 projectId, args.option(QStringLiteral("title")).value_or(QString()));
        return rowWithId(repository.controllingSnapshots(projectId), id);
    }
    if (verb == u"snapshots")
        return ProbeRows::rowsJson(repository.controllingSnapshots(storedProject(args)));
    if (verb == u"item")
        return item(args, repository);
    // Writes only when --set is given and reads the setting back in either case, so the same verb
    // serves for showing and for changing. The key is trimmed, the text to store is passed on
    // exactly as given.
    if (verb == u"pref") {
        const QString projectId = storedProject(args);
        const QString key = requiredText(args, QStringLiteral("key"), "den Tabellenschlüssel");
        if (const std::optional<QString> text = args.option(QStringLiteral("set")))
            repository.saveTablePreference(projectId, key, *text);
        const std::optional<QString> stored = repository.loadTablePreference(projectId, key);
        return {{"project", str(projectId)}, {"key", str(key)}, {"config", stored ? str(*stored) : nullptr}};
    }
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, controllingVerbs));
}

// The price counterpart of the verb list above, quoted by both errors of prices().
const QString priceVerbs = QStringLiteral("save, list, stats, all, fix, snapshots, tender, sync");

// A price file: an object with the columns of historical_cost_prices (created_at aside).
HistoricalCostPrice priceOf(const QString& path)
{
    const ordered_json json = ProbeRows::readFile(path);
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Der Preis muss ein JSON-Objekt sein."));
    // Used by every read below that takes a mode. The id, zarn_id and price_date go through
    // requireString instead, which has no fallback to offer.
    const auto mode = ZarnJson::Mode::strict;
    const auto text = [&](const char* key, const QString& fallback = {}) {
        return ZarnJson::readText(json, key, fallback, mode);
    };
    // Keeps "not given" apart from zero. A quantity of 0 stays 0, while a missing or null quantity
    // becomes none; readNumber with its fallback of 0 would make the two look alike.
    const auto optReal = [&](const char* key) -> std::optional<double> {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return std::nullopt;
        return ZarnJson::readNumber(json, key, 0, mode);
    };
    HistoricalCostPrice price;
    price.id = ZarnJson::requireString(json, "id");
    price.zarnId = ZarnJson::requireString(json, "zarn_id");
    price.projectId = ZarnJson::readOptText(json, "project_id", mode);
    price.projectNumber = text("project_number");
    price.projectName = text("project_name");
    price.projectType = text("project_type");
    price.countryCode = text("country_code");
    price.region = text("region");
    price.supplier = text("supplier");
    // The default matters for sync, which lists only rows of type 'estimate': a price saved
    // without a type is "actual" and does not turn up there.
    price.priceType = text("price_type", QStringLiteral("actual"));
    price.quantity = optReal("quantity");
    price.unit = text("unit");
    // Has the fallback 0 for a missing value, unlike quantity and total_price, which stay unset.
    price.unitPrice = ZarnJson::readNumber(json, "unit_price", 0, mode);
    price.totalPrice = optReal("total_price");
    price.currency = text("currency", QStringLiteral("EUR"));
    // A price needs its date: there is no default such as today, and text that is not ISO 8601 is
    // refused before anything is saved.
    const QString date = ZarnJson::requireString(json, "price_date");
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(date);
    if (!parsed)
        throw ZarnError(QStringLiteral("Das Preisdatum „%1“ ist kein ISO-8601-Datum.").arg(date));
    price.priceDate = *parsed;
    price.sourceSystem = text("source_system");
    price.sourceCode = text("source_code");
    price.note = text("note");
    return price;
}

// All price verbs share one parse and one repository, and each answers with JSON read from the
// repository or the database. Items are looked up by ID without a project; fix, snapshots, tender
// and sync work on a stored project.
ordered_json prices(const QStringList& words)
{
    if (words.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(priceVerbs));
    const QString verb = words.first();
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("item"), QStringLiteral("title"),
                                           QStringLiteral("note"), QStringLiteral("snapshot")});
    CostControllingRepository repository(ZarnDatabase::instance());
    if (verb == u"save") {
        const HistoricalCostPrice price = priceOf(args.positional(0, QStringLiteral("<price.json>")));
        repository.savePrice(price);
        // Loads the prices of the saved item again and picks the new one by its ID, so the answer
        // shows the stored columns, including those the file left out.
        return rowWithId(repository.pricesFor(price.zarnId), price.id);
    }
    if (verb == u"list")
        return ProbeRows::rowsJson(
            repository.pricesFor(requiredText(args, QStringLiteral("item"), "die Kostenposition")));
    if (verb == u"stats") {
        // No statistics for the item is a valid answer and gives JSON null, so it cannot be
        // mistaken for prices of zero.
        const std::optional<CostPriceStats> stats =
            repository.statsFor(requiredText(args, QStringLiteral("item"), "die Kostenposition"));
        if (!stats)
            return nullptr;
        return {{"count", stats->count},
                {"min", stats->minimum},
                {"max", stats->maximum},
                {"avg", stats->average},
                {"latest", stats->latest}};
    }
    if (verb == u"all")
        return ProbeRows::rowsJson(repository.allPrices());
    // A missing note is passed as empty text, project and title are required. They are checked
    // while the arguments are built, in an order C++ leaves open, so with both missing either one
    // may be reported first.
    if (verb == u"fix")
        return ZarnTool::variantJson(QVariantMap(repository.fixCalculationSnapshot(
            args.option(QStringLiteral("note")).value_or(QString()).trimmed(), storedProject(args),
            requiredText(args, QStringLiteral("title"), "die Bezeichnung"))));
    if (verb == u"snapshots")
        return ProbeRows::rowsJson(repository.calculationSnapshots(storedProject(args)));
    // Both the project and the snapshot to build from are required; the answer is the row that
    // createAvaFromSnapshot returns.
    if (verb == u"tender")
        return ZarnTool::variantJson(QVariantMap(repository.createAvaFromSnapshot(
            storedProject(args), requiredText(args, QStringLiteral("snapshot"), "den Kalkulationsstand"))));
    if (verb == u"sync") {
        const QString projectId = storedProject(args);
        // Runs the comparison first and queries afterwards. The query narrows the project's prices
        // to estimates from 'AVA_LV', so other prices of the same project stay out of the answer,
        // and the order by item makes two runs comparable.
        repository.syncLvCalculationsToProject(projectId);
        return ProbeRows::rowsJson(ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM historical_cost_prices WHERE project_id = ? AND price_type = 'estimate' "
                           "AND source_system = 'AVA_LV' ORDER BY zarn_id"),
            {projectId}));
    }
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, priceVerbs));
}

} // namespace

// Registers two commands, each with its own dispatcher. The usage texts are kept by hand, apart
// from the verb lists used in the errors, so a new verb has to be entered in both places.
QList<ZarnToolCommand> probeControllingCommands()
{
    return {
        {QStringLiteral("controlling"),
         QStringLiteral("controlling kept --project <P> --item <Z> <values.json> | "
                        "approve --project <P> --title <T> --reason <R> | revisions --project <P> | "
                        "snapshot --project <P> --title <T> --cutoff <D> [--note <N>] | snapshots --project <P> | "
                        "item --id <Z> --name <N> [--parent <Z>] [--unit <U>] [--level <L>] | "
                        "pref --project <P> --key <K> [--set <Text>] | "
                        "page --project <P> [--name <N>] [--number <Nr>] | "
                        "action approve|snapshot|list --project <P> [--title <T>] [--reason <R>] "
                        "[--cutoff <YYYY-MM-DD>] [--note <N>] [--now <T>] | "
                        "awards|exec|cashflow --project <P> [--kind change|daywork|invoice] [--gross] [--vat <V>] "
                        "[--today <D>] | cashflow-eval [--today <D>] [--forecast <N>] <rows.json> | "
                        "picker --project <P> [--search <T>]"),
         QStringLiteral("Controlling: Kostenwerte, Budgetfreigaben, Controlling-Stichtage, Kostenpositionen und "
                        "Tabelleneinstellungen"),
         controlling},
        {QStringLiteral("prices"),
         QStringLiteral("prices save <price.json> | list --item <Z> | stats --item <Z> | all | "
                        "fix --project <P> --title <T> [--note <N>] | snapshots --project <P> | "
                        "tender --project <P> --snapshot <S> | sync --project <P>"),
         QStringLiteral("Preisspeicher, Kalkulationsstände, Ausschreibung aus einem Kalkulationsstand und der "
                        "Abgleich der LV-Kalkulation"),
         prices},
    };
}
