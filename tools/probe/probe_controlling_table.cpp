// The controlling page's cost table without a window: its title, columns, group band and cells
// for a project, in a system, with a search text and an amount basis.
#include "probe_controlling_state.h"
#include "zarn_tool.h"

#include "core/ava/controlling_columns.h"
#include "core/ava/controlling_levels.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/controlling_page_state.h"
#include "support/controlling_host_script.h"
#include "support/cost_fixture.h"
#include "support/worker_settle.h"

namespace {

using ZarnJson::str;
namespace C = ControllingColumns;

} // namespace

// `controlling table --project P [--system S] [--search T] [--gross] [--vat V]`.
ordered_json probeControllingTable(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words, {QStringLiteral("project"), QStringLiteral("system"), QStringLiteral("search"), QStringLiteral("vat")},
        {QStringLiteral("gross")});
    // The order is load, system, amount basis, search. The switch of system and the search are
    // each followed by a wait, because the rows may be reloaded and would otherwise be read too
    // early.
    ControllingHostScript host;
    ControllingPageState state({args.requireOption(QStringLiteral("project")).trimmed(), QString(), QString()});
    state.setHost(&host);
    state.initialize();
    probeSettleControlling(state);
    if (const std::optional<QString> system = args.option(QStringLiteral("system"))) {
        // Case and surrounding blanks do not matter, so "din" is taken as DIN. The error quotes
        // the text as it was typed.
        const QString code = system->trimmed().toUpper();
        if (!QStringList{ControllingLevels::zarnova, ControllingLevels::oenorm, ControllingLevels::din,
                         ControllingLevels::bkp}
                 .contains(code))
            throw ZarnError(QStringLiteral("Unbekannte Gliederung „%1“: ZARNOVA, OENORM, DIN, BKP.").arg(*system));
        state.setSystem(code);
        probeSettleControlling(state);
    }
    if (const std::optional<QString> vat = args.option(QStringLiteral("vat"))) {
        // The rate is checked before it becomes the host's answer, so a bad one ends with a clear
        // error instead of entering the edit flow.
        if (!ControllingSettings::parseVatField(*vat))
            throw ZarnError(QStringLiteral("--vat ist kein Satz zwischen 0 und 100: %1").arg(*vat));
        host.vat = *vat;
        state.editVat();
    }
    if (args.flag(QStringLiteral("gross")))
        state.setGross(true);
    if (const std::optional<QString> search = args.option(QStringLiteral("search"))) {
        state.setSearch(*search);
        probeSettleControlling(state);
    }
    // Headers, bands and cells are all built from this one list, so the cell at index i belongs to
    // the header at index i. Hidden columns are missing from all three alike.
    const auto shown = C::shownColumns(state.order(), state.visible());
    // Reads amounts through the state, and so on its current net or gross basis. It holds a
    // reference, so the state must outlive it.
    const C::Num num = [&state](const ControllingRow& row, const QString& key) { return state.num(row, key); };
    ordered_json headers = ordered_json::array();
    for (const C::ControlColumn& column : shown)
        headers.push_back(str(column.label));
    ordered_json bands = ordered_json::array();
    // A run of columns without a group still gets an entry, with a null label, because its span is
    // needed to keep the later bands above their columns.
    for (const C::ColumnRun& run : C::runs(shown))
        bands.push_back({{"label", run.group ? str(run.group->label) : ordered_json()}, {"span", run.count}});
    // The variance column is looked up by key and not in the shown columns, so its colour is
    // reported even when the column is hidden. The key has to exist, as the result is dereferenced
    // at once.
    const C::ControlColumn variance = *ControllingSettings::column(QStringLiteral("variance"));
    ordered_json rows = ordered_json::array();
    for (const ControllingRow& row : state.rows()) {
        ordered_json cells = ordered_json::array();
        for (const C::ControlColumn& column : shown)
            cells.push_back(str(C::cellText(column, row, num)));
        const C::StatusPill pill = C::statusPill(row, num);
        rows.push_back({{"zarn_id", str(row.zarnId)},
                        {"cells", cells},
                        {"varianceColor", str(probeArgbText(C::cellColor(variance, row, num)))},
                        {"status", str(pill.label)},
                        {"statusTone", str(probeArgbText(pill.tone))}});
    }
    return {
        {"title", str(QStringLiteral("Kostencontrolling · ") + ControllingLevels::label(state.system()))},
        {"count", str(QString::number(state.rows().size()) + QStringLiteral(" Einträge · Doppelklick zum Bearbeiten"))},
        {"amountBasis", str(state.badgeText())},
        {"headers", headers},
        {"bands", bands},
        {"rows", rows}};
}

// `controlling edit --project P --item Z [--set key=text]… [--status S] [--comment T]`: the row
// editor's save with the fields prefilled as the editor fills them.
ordered_json probeControllingEdit(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words, {QStringLiteral("project"), QStringLiteral("item"), QStringLiteral("set"),
                                    QStringLiteral("status"), QStringLiteral("comment")});
    const QString item = args.requireOption(QStringLiteral("item")).trimmed();
    ControllingHostScript host;
    ControllingPageState state({args.requireOption(QStringLiteral("project")).trimmed(), QString(), QString()});
    state.setHost(&host);
    state.initialize();
    probeSettleControlling(state);
    // The id must match exactly, including upper and lower case. Only blanks around the option
    // were removed.
    const auto found = std::find_if(state.rows().begin(), state.rows().end(),
                                    [&](const ControllingRow& row) { return row.zarnId == item; });
    if (found == state.rows().end())
        throw ZarnError(QStringLiteral("Die Kostenposition „%1“ ist nicht im Controlling.").arg(item));
    // A copy is needed, because saving reloads the state's rows and a reference or iterator into
    // them would no longer hold.
    const ControllingRow row = *found;
    QStringList texts;
    QStringList keys;
    // keys and texts run in parallel, both in the order of the editor's fields. saveRow gets only
    // the texts, so that order alone tells which text belongs to which field. A row without a
    // value for a key is prefilled from 0.
    for (const auto& [key, label] : C::editorFields()) {
        keys << key;
        texts << C::fieldText(key, row.value(key).toDouble());
    }
    for (const QString& set : args.options(QStringLiteral("set"))) {
        // Splits at the first equals sign, so k=1=2 gives the key k and the text 1=2. The key is
        // trimmed and the text is not. A missing sign and an unknown key both end as -1 and share
        // one error. If a field is set twice, the later text wins.
        const qsizetype equals = set.indexOf(QLatin1Char('='));
        const qsizetype field = equals < 0 ? -1 : keys.indexOf(set.left(equals).trimmed());
        if (field < 0)
            throw ZarnError(QStringLiteral("--set erwartet Feld=Text mit einem der Felder %1: %2")
                                .arg(keys.join(QStringLiteral(", ")), set));
        texts[field] = set.mid(equals + 1);
    }
    const std::optional<QString> status = args.option(QStringLiteral("status"));
    if (status && !C::statusChoices().contains(*status))
        throw ZarnError(QStringLiteral("--status ist eines von Grün, Gelb, Rot: %1").arg(*status));
    // Without --comment the row keeps its stored comment. An empty --comment counts as given and
    // replaces it with an empty text.
    const QString comment =
        args.option(QStringLiteral("comment")).value_or(row.value(QStringLiteral("comment")).toString());
    // The counter is read before the save starts. Read afterwards, it might already include this
    // save, and the wait below would never see it rise.
    const int saves = state.rowSaves();
    if (!state.saveRow(row, texts, status, comment))
        throw ZarnError(C::invalidNumbers);
    // Waits for the save to be counted and also for the reload to end, since the figures below are
    // read from the reloaded rows.
    if (!ZarnSettle::until([&] { return state.rowSaves() > saves && !state.loading(); }))
        throw ZarnError(QStringLiteral("Das Speichern wurde nicht fertig."));
    // The host is new in this call, so a message can only come from this run. Any message is
    // treated as a failed save, and its text becomes the error.
    if (!host.snacks.isEmpty())
        throw ZarnError(host.snacks.last().text);
    // The rows are searched again because the earlier iterator belongs to the list before the
    // reload. The figures therefore show what was stored, not what was typed, and are 0 if the row
    // is no longer there.
    const auto after = std::find_if(state.rows().begin(), state.rows().end(),
                                    [&](const ControllingRow& r) { return r.zarnId == item; });
    ordered_json figures = ordered_json::object();
    for (const QString& key : keys)
        figures[key.toStdString()] = after == state.rows().end() ? 0.0 : after->value(key).toDouble();
    return {{"zarn_id", str(item)}, {"saved", true}, {"row", figures}};
}

// `controlling seed-table --project P [--count N]`: N cost positions under first- and second-level
// groups (ten positions per second-level group), with budgets, contracts, change orders and
// invoices on most of them and a few stored statuses, for looking at a long cost table.
ordered_json probeControllingSeedTable(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("project"), QStringLiteral("count")}, {});
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    const int count = args.intOption(QStringLiteral("count")).value_or(1500);
    if (count < 1 || count > 20000)
        throw ZarnError(QStringLiteral("--count muss zwischen 1 und 20000 liegen."));
    ZarnDatabase& database = ZarnDatabase::instance();
    // The project is checked before anything is written, so an unknown id leaves the database
    // unchanged.
    if (database.database().scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {projectId}).toInt() ==
        0)
        throw ZarnError(QStringLiteral("Das Projekt „%1“ gibt es nicht.").arg(projectId));
    ordered_json items = ordered_json::array();
    QStringList positions;
    const auto add = [&items](const QString& id, const QString& parent, const QString& name, int level) {
        items.push_back({{"zarnId", id.toStdString()},
                         {"parentZarnId", parent.toStdString()},
                         {"name", name.toStdString()},
                         {"level", level}});
    };
    // Only positions advance i, so groups come on top of --count. A first-level group holds 10
    // times 10 positions: 1500 positions need 15 first-level and 150 second-level groups, 1665
    // items in all. Each loop tests i again, so no group is left without a position; a count of 25
    // gives one first-level group and three below it with 10, 10 and 5.
    for (int i = 0, group = 0; i < count; ++group) {
        // The two digits are a minimum width, so group 200 becomes ZRNV-T200 and ids stay unique.
        // With 1500 positions the last one is ZRNV-T15-10-10.
        const QString top = QStringLiteral("ZRNV-T%1").arg(group + 1, 2, 10, QLatin1Char('0'));
        add(top, {}, QStringLiteral("Kostengruppe %1").arg(group + 1), 1);
        for (int sub = 0; sub < 10 && i < count; ++sub) {
            const QString middle = top + QStringLiteral("-%1").arg(sub + 1, 2, 10, QLatin1Char('0'));
            add(middle, top, QStringLiteral("Bauteil %1.%2").arg(group + 1).arg(sub + 1), 2);
            for (int k = 0; k < 10 && i < count; ++k, ++i) {
                const QString id = middle + QStringLiteral("-%1").arg(k + 1, 2, 10, QLatin1Char('0'));
                add(id, middle, QStringLiteral("Leistungsposition %1 mit einer längeren Bezeichnung").arg(i + 1), 3);
                // Only third-level ids are collected, so groups get no amounts of their own.
                positions << id;
            }
        }
    }
    // The import comes before the transaction, as the update in it has to find the new items.
    CostControllingRepository(database).importMasterClassification(items);
    database.database().transaction([&](ZarnExecutor& tx) {
        // The long list after the master items, in its own order.
        tx.execute(QStringLiteral("UPDATE zarn_cost_items SET sort_order = sort_order + 100000 "
                                  "WHERE zarn_id LIKE 'ZRNV-T%'"));
        CostFixture fixture(database, projectId);
        CostFixture::Chain chain = fixture.contract();
        for (int i = 0; i < positions.size(); ++i) {
            const QString& id = positions[i];
            // Spreads the budgets from 5000 to 94999 without randomness, so a repeated run gives
            // the same amounts. Index 1 gets 12919, and index 12 gets 10028, because 95028 leaves
            // 5028. At the highest index, 19999, the product still fits an int.
            const double budget = 5000.0 + (i * 7919 % 90000);
            QVariantMap kept{{QStringLiteral("budget"), budget}};
            if (i % 17 == 0)
                kept.insert(QStringLiteral("status"), QStringLiteral("Rot"));
            fixture.kept(id, kept);
            // Every fifth position (index 4, 9, 14) keeps its budget but gets no contract, change
            // order or invoice.
            if (i % 5 == 4)
                continue;
            // Starts another contract every 300 positions. Multiples of 300 are also multiples of
            // 5, so the skip above never swallows the switch.
            if (i % 300 == 0)
                chain = fixture.contract();
            // The factor runs from 0.90 to 1.08 in steps of 0.03, so contracts lie both below and
            // above their budgets. Index 6 has a budget of 52514 and a contract of 56715.12.
            const double contract = budget * (0.9 + (i % 7) * 0.03);
            fixture.contractItem(chain, id, contract, contract);
            // Index 12 meets this condition and the next: on a budget of 10028 it gets a change
            // order of 501.40, and on its contract of 10529.40 an invoice of 4211.76.
            if (i % 4 == 0)
                fixture.changeOrder(chain, QStringLiteral("approved"), id, budget * 0.05);
            if (i % 6 == 0)
                fixture.invoice(chain, QStringLiteral("approved"), id, contract * 0.4);
        }
    });
    // Counts the positions alone, which equals --count, and not the groups created with them.
    return {{"project", str(projectId)}, {"positions", positions.size()}};
}
