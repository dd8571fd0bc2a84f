/*
 * Writes the commercial half of the training project from the scenario JSON, its LV files and its
 * offer files. The steps hand their results on through TrainingSeedRun: budgets() fills the master
 * items, cost-group totals and labels that estimate() reads and costItem() looks up, tenders()
 * records the tender ids that awards() needs, and awards() records the contracts that
 * changeOrders() and invoices() book on. Those steps therefore run in that order, while
 * companies() needs only the frame. Scenario days pass through the seeder's date() before they are
 * stored, and each step adds one summary line to the log.
 */
#include "core/training/training_seed_commercial.h"

#include "core/ava/ava_import_service.h"
#include "core/ava/offer_files.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/estimate/cost_catalog.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/training/training_project_seeder.h"
#include "core/training/training_scenario_values.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"

#include <algorithm>

namespace {

namespace Values = TrainingScenarioValues;

// Goes into the notes and comments that the steps store. The invoice note in invoices() spells the
// same word out in its own literal, so a change here has to be made there as well.
const QString mark = QStringLiteral("Schulungsdaten");
const QString masterAsset = QStringLiteral("assets/data/zarnova_master_classification.json");

QString scenarioFile(const QString& folder, const QString& name)
{
    return TrainingProjectSeeder::scenarioFolder() + u'/' + folder + u'/' + name;
}

// A shifted scenario day at midnight, as the stores keep local times.
ZarnDateTime midnight(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

QString optionalText(const ordered_json& obj, std::string_view key)
{
    return ZarnJson::readString(obj, key, {}, ZarnJson::Mode::lenient);
}

// Writes columns the repository has no operation for into one row of the training project.
void writeRow(TrainingSeedRun& run, const QString& table, const QVariantMap& values, const QString& where,
              const QString& id, const QString& missing)
{
    // The where text must take exactly two placeholders, the row id first and the project id
    // second. A count other than one means that no such row belongs to the project, and the
    // caller's message is thrown.
    if (run.database.database().update(table, values, where, {id, TrainingProjectSeeder::projectId()}) != 1)
        throw ZarnError(missing);
}

// Offers and awards are tied to the project by way of their tender, hence the subquery. Contracts
// are matched on their own project_id in awards().
const QString ofProjectTender =
    QStringLiteral("id = ? AND tender_id IN (SELECT id FROM ava_tenders WHERE project_id = ?)");

} // namespace

TrainingSeedRun::TrainingSeedRun(TrainingProjectSeeder& owner, ZarnDatabase& db)
    : seeder(owner), database(db), now(QDateTime::currentDateTime())
{
    const ordered_json& data = seeder.data();
    seeder._offsetDays();
    persons = Values::object(Values::need(data, "szenario"), "personen");
    // Keyed by the number's text form, so that 1 and "1" meet on the same key. A number used twice
    // keeps the later LV.
    for (const ordered_json& entry : Values::list(data, "lvs"))
        lvByNr.insert(Values::label(entry, "nr"), entry);
    // Read once per run; participant() searches this list for each firm with a trade instead of
    // asking the directory again.
    trades = CompanyDirectoryRepository(database).trades();
}

// The reference points into lvByNr and stays good as long as that map is not changed; in this code
// only the constructor fills it.
const ordered_json& TrainingSeedRun::lv(const QString& nr) const
{
    const auto it = lvByNr.constFind(nr);
    if (it == lvByNr.constEnd())
        throw ZarnError(QStringLiteral("Im Schulungsszenario gibt es kein LV „%1“.").arg(nr));
    return *it;
}

QString TrainingSeedRun::person(const QString& key) const
{
    return optionalText(persons, key.toStdString());
}

namespace TrainingSeedCommercial {

// The keys are two-digit texts, so "3" finds nothing where "03" gives "Holzbau". "02" has no row
// either: bidders of such an LV join the project without a trade.
std::optional<QString> tradeName(const QString& lvNr)
{
    static const QMap<QString, QString> table{
        {QStringLiteral("01"), QStringLiteral("Baumeister / Betonbau")},
        {QStringLiteral("03"), QStringLiteral("Holzbau")},
        {QStringLiteral("04"), QStringLiteral("Dachdecker")},
        {QStringLiteral("05"), QStringLiteral("Fenster")},
        {QStringLiteral("06"), QStringLiteral("Metallbau / Schlosser")},
        {QStringLiteral("07"), QStringLiteral("Trockenbau")},
        {QStringLiteral("08"), QStringLiteral("Bodenbeläge")},
        {QStringLiteral("09"), QStringLiteral("Schreiner / Tischler")},
        {QStringLiteral("10"), QStringLiteral("Maler")},
        {QStringLiteral("11"), QStringLiteral("Elektro Starkstrom")},
        {QStringLiteral("12"), QStringLiteral("Sanitär")},
        {QStringLiteral("13"), QStringLiteral("Lüftung / Klima")},
        {QStringLiteral("14"), QStringLiteral("Brandschutz")},
        {QStringLiteral("15"), QStringLiteral("Landschaftsbau")},
        {QStringLiteral("16"), QStringLiteral("Baureinigung")},
    };
    const auto it = table.constFind(lvNr);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Saves the firm in the directory first and links it to the project afterwards. The link is made
// with role and trade only; the row id it returns is then used to add contact and notes, with role
// and trade passed along again.
void participant(TrainingSeedRun& run, const QString& firm, ProjectCompanyRole role, const QString& address,
                 const QString& contact, const QString& notes, const std::optional<QString>& trade)
{
    CompanyDirectoryRepository directory(run.database);
    const Company company = directory.addCompany(firm);
    // A stored address or country wins over the one passed in, so a firm met a second time keeps
    // its data. An empty country becomes "AT".
    directory.saveCompany(company.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           company.address.isEmpty() ? address : company.address,
                                           company.countryCode.isEmpty() ? QStringLiteral("AT") : company.countryCode));
    // A trade name that the directory does not know leaves the id empty, and the firm joins
    // without a trade instead of failing. Names are compared exactly, so the table in tradeName()
    // has to match the directory's spelling.
    std::optional<QString> tradeId;
    if (trade)
        for (const Trade& known : run.trades)
            if (known.name == *trade) {
                tradeId = known.id;
                break;
            }
    const QString row = directory.addToProject(TrainingProjectSeeder::projectId(), company.id, role, tradeId);
    // Empty notes are stored as the bare mark, other notes with the mark in brackets behind them.
    directory.updateProjectCompany(row, contact, notes.isEmpty() ? mark : notes + QStringLiteral(" (") + mark + u')',
                                   role, tradeId);
}

void companies(TrainingSeedRun& run)
{
    const ordered_json& project = Values::need(run.seeder.data(), "projekt");
    participant(run, Values::text(project, "bauherr"), ProjectCompanyRole::client,
                Values::text(project, "bauherr_adresse"), run.person(QStringLiteral("bauherr")));
    participant(run, QStringLiteral("Muster Baumanagement GmbH"), ProjectCompanyRole::planner, {},
                run.person(QStringLiteral("projektleitung")), QStringLiteral("Bau- und Projektleitung, ÖBA"));
    qsizetype lvs = 0;
    for (const ordered_json& lv : Values::list(run.seeder.data(), "lvs")) {
        ++lvs;
        const QString nr = Values::label(lv, "nr");
        const QString code = Values::text(lv, "code");
        const QString best = Values::label(lv, "bestbieter");
        for (const ordered_json& bidder : Values::list(lv, "bieter")) {
            // Both numbers are compared in their text form, so a "bestbieter" of 2 matches a
            // bidder numbered "2". Without a match all firms of the LV are entered as plain
            // bidders.
            const bool winner = Values::label(bidder, "nr") == best;
            participant(run, Values::text(bidder, "name"),
                        winner ? ProjectCompanyRole::contractor : ProjectCompanyRole::bidder, {}, {},
                        code + (winner ? QStringLiteral(" beauftragt, fiktiver Bieter")
                                       : QStringLiteral(" Angebot, fiktiver Bieter")),
                        tradeName(nr));
        }
    }
    run.log << QStringLiteral("Firmen: Bauherr, Projektleitung und %1 fiktive Schulungsbieter (%2 beauftragt)")
                   .arg(3 * lvs)
                   .arg(lvs);
}

// Stores an item after its ancestors: the inner function calls itself for the parent and writes
// its own row only when that call has returned. An item without an entry in masterItems, as before
// budgets() has run, gets no parent, and its name comes from the catalog or is the code itself.
void costItem(TrainingSeedRun& run, const QString& id, const std::optional<QString>& code)
{
    // A parent chain longer than any classification has is a loop in the asset.
    const auto ensure = [&run](const auto& self, const QString& itemId, const std::optional<QString>& itemCode,
                               int depth) -> void {
        // In a loop with no stored member nothing is written before the parent call returns, so
        // only this test ends it, at the 34th nested call (depth 33).
        if (depth > 32)
            throw ZarnError(
                QStringLiteral("Die Kostenposition „%1“ hat eine Elternkette ohne Ende in der Stammklassifikation.")
                    .arg(itemId));
        // An item that is stored already ends the climb with its row untouched, and its ancestors
        // are not looked at again. Later steps can therefore call costItem() for the same group as
        // often as they like.
        if (!run.database.database()
                 .rawQuery(QStringLiteral("SELECT zarn_id FROM zarn_cost_items WHERE zarn_id = ? LIMIT 1"), {itemId})
                 .isEmpty())
            return;
        const ordered_json master = run.masterItems.value(itemId, ordered_json::object());
        const QString parent = optionalText(master, "parentZarnId");
        if (!parent.isEmpty())
            self(self, parent, std::nullopt, depth + 1);
        // The code serves only to find a name: the one passed in, else the master's "oenormCode",
        // else the id when that comes out empty. Parents are called without a code, so a child's
        // label never names its parent.
        QString ownCode = itemCode.value_or(optionalText(master, "oenormCode"));
        if (ownCode.isEmpty())
            ownCode = itemId;
        QString name = optionalText(master, "name");
        if (name.isEmpty())
            name = CostCatalog::titleOf(CostSystem::oenormB1801, ownCode).value_or(ownCode);
        CostItemFields fields;
        if (!parent.isEmpty())
            fields.parentZarnId = parent;
        fields.level = ZarnJson::readWholeInt(master, "level", 1, ZarnJson::Mode::record);
        fields.legacyId = optionalText(master, "legacyId");
        fields.objectType = optionalText(master, "objectType");
        CostControllingRepository(run.database).upsertCostItem(itemId, name, fields);
    };
    ensure(ensure, id, code, 0);
}

// Sums price times quantity per "kg_id", in the order in which the groups are first met, then puts
// the whole difference to "summe_ks" on the largest group. With groups of 100.00 and 250.00 and a
// "summe_ks" of 351.00 the second becomes 251.00; with 349.00 it drops to 249.00.
QList<std::pair<QString, ZarnDecimal>> lvCostGroups(const ordered_json& lv)
{
    QList<std::pair<QString, ZarnDecimal>> sums;
    const auto add = [&sums](const QString& id, const ZarnDecimal& amount) {
        for (auto& [known, sum] : sums)
            if (known == id) {
                sum += amount;
                return;
            }
        sums.append({id, amount});
    };
    for (const auto& [ordinal, position] : Values::object(lv, "positionen").items()) {
        (void)ordinal;
        if (Values::text(position, "art") != u"Normalposition")
            continue;
        // Rounded per position and not at the end: 1.333 times 2 gives 2.67, and three such
        // positions add up to 8.01, where a late rounding would give 8.00.
        add(Values::text(position, "kg_id"),
            (ZarnDecimal(Values::number(position, "ep")) * ZarnDecimal(Values::number(position, "menge"))).roundTo(2));
    }
    // An LV without normal positions still yields one group, its own, which the correction below
    // fills with the full "summe_ks". It also keeps sums[largest] a valid access.
    if (sums.isEmpty())
        sums.append({Values::text(lv, "kg_id"), ZarnDecimal()});
    ZarnDecimal total;
    qsizetype largest = 0;
    for (qsizetype i = 0; i < sums.size(); ++i) {
        total += sums[i].second;
        // The strict comparison leaves the first of several equal groups as the largest, so the
        // same data puts the difference on the same group each time.
        if (sums[i].second > sums[largest].second)
            largest = i;
    }
    sums[largest].second += ZarnDecimal(Values::number(lv, "summe_ks")) - total;
    return sums;
}

void budgets(TrainingSeedRun& run)
{
    const ordered_json master = ZarnJson::parse(run.seeder._loadAsset(masterAsset));
    if (!master.is_array())
        throw ZarnError(QStringLiteral("Die Stammklassifikation der Kostenpositionen ist keine Liste."));
    // Has to be filled before the first costItem() call, which takes parents, codes and names from
    // this map. An entry without "zarnId" stops the step.
    for (const ordered_json& item : master)
        run.masterItems.insert(Values::text(item, "zarnId"), item);

    for (const ordered_json& lv : Values::list(run.seeder.data(), "lvs")) {
        const QString lvGroup = Values::text(lv, "kg_id");
        const QString lvLabel = Values::text(lv, "kg");
        for (const auto& [id, amount] : lvCostGroups(lv)) {
            // Must come before the addition, because operator[] inserts the missing key and the
            // group would then never be listed.
            if (!run.costTotals.contains(id))
                run.costGroups.append(id);
            run.costTotals[id] += amount;
            // The LV's own group takes its label from the LV; another group takes the master's
            // "oenormCode", or its id when that is empty. If several LVs share a group, the last
            // one sets the label.
            QString label = id == lvGroup ? lvLabel : optionalText(run.masterItems.value(id), "oenormCode");
            run.costLabels.insert(id, label.isEmpty() ? id : label);
        }
    }

    CostControllingRepository costs(run.database);
    ZarnDecimal total;
    for (const QString& id : run.costGroups) {
        const QString label = run.costLabels.value(id);
        costItem(run, id, label);
        const ZarnDecimal amount = run.costTotals.value(id).roundTo(2);
        total += run.costTotals.value(id);
        costs.saveProjectCostControl(id, TrainingProjectSeeder::projectId(),
                                     {{QStringLiteral("budget"), amount.toDouble()},
                                      {QStringLiteral("comment"), QStringLiteral("ÖNORM ") + label +
                                                                      QStringLiteral(" · Kostenschätzung der "
                                                                                     "Musterausschreibung "
                                                                                     "(Kalkulationspreise, ") +
                                                                      mark + u')'}});
    }
    const QString sum = TrainingProjectSeeder::_eur(total.toDouble());
    // Comes after the loop so that the budgets of all groups are stored when the approval is
    // given.
    costs.approveCurrentBudget(TrainingProjectSeeder::projectId(),
                               QStringLiteral("Freigabe durch den Bauherrn, Bauwerkskosten ") + sum +
                                   QStringLiteral(" € netto (") + mark + u')',
                               QStringLiteral("Budget Kostenschätzung"));
    run.log << QStringLiteral("Kosten: Budget aus der Kostenschätzung %1 € netto in %2 Kostengruppen, freigegeben")
                   .arg(sum)
                   .arg(run.costGroups.size());
}

// Reads the groups, totals and labels that budgets() left in the run; before that step the loop
// below would have nothing to add.
void estimate(TrainingSeedRun& run)
{
    CostEstimateRepository estimates(run.database);
    CostEstimateRepository::NewEstimate options;
    // The area stands again as fixed text in the log line at the end of this step, so both have to
    // be changed together.
    options.basis.bgf = 139.4;
    options.vatPct = 20;
    options.withStarter = false;
    const CostEstimate made =
        estimates.createEstimate(QStringLiteral("EUR"), TrainingProjectSeeder::projectId(), CostSystem::oenormB1801,
                                 QStringLiteral("Kostenschätzung Skiverleih"), options);
    // A copy is sorted, so run.costGroups keeps its first-met order. Labels compare as text, which
    // puts "10" before "2", and the stable sort leaves groups with equal labels in their first-met
    // order.
    QStringList groups = run.costGroups;
    std::stable_sort(groups.begin(), groups.end(), [&run](const QString& a, const QString& b) {
        return run.costLabels.value(a) < run.costLabels.value(b);
    });
    for (const QString& id : groups) {
        const QString label = run.costLabels.value(id);
        QString title = CostCatalog::titleOf(CostSystem::oenormB1801, label).value_or(QString());
        if (title.isEmpty())
            title = optionalText(run.masterItems.value(id), "name");
        if (title.isEmpty())
            title = label;
        CostEstimateRepository::NewLine line;
        // The line is added with a quantity of 1.0, so the unit price carries the group's whole
        // total.
        line.unitPrice = run.costTotals.value(id).roundTo(2).toDouble();
        line.source = QStringLiteral("Kostenschätzung Musterausschreibung (") + mark + u')';
        estimates.addLine(made.id, label, 1.0, title, QStringLiteral("pa"), line);
    }
    run.log << QStringLiteral(
                   "Kalkulation: Kostenermittlung „%1“ mit %2 Kostengruppen, BGF 139,4 m² lt. Energieausweis")
                   .arg(made.title)
                   .arg(groups.size());
}

// Builds each LV from two sources: structure, texts and quantities come from the exchange file,
// calculation prices and cost groups from the scenario's "positionen". The two are joined on the
// position number.
void tenders(TrainingSeedRun& run)
{
    CostControllingRepository costs(run.database);
    const QString projectId = TrainingProjectSeeder::projectId();
    qsizetype lvs = 0;
    qsizetype positions = 0;
    for (const ordered_json& lv : Values::list(run.seeder.data(), "lvs")) {
        ++lvs;
        const QString nr = Values::label(lv, "nr");
        const QString file = Values::text(lv, "datei");
        const AvaImportResult read =
            AvaImportService::parse(run.seeder._loadAsset(scenarioFile(QStringLiteral("lv"), file)), file);
        const QString tender =
            costs
                .createManualAvaTender(projectId, QStringLiteral("AT_OENORM"), Values::text(lv, "titel"),
                                       Values::text(lv, "code") + QStringLiteral(" · ") + Values::text(lv, "normen") +
                                           QStringLiteral(" · ") + mark)
                .value(QStringLiteral("id"))
                .toString();
        run.tenderByLv.insert(nr, tender);
        const ordered_json& planned = Values::object(lv, "positionen");
        // A node's parent is the last node created one level above it, which relies on the file
        // listing parents before their children. For levels 0, 1, 2, 2 both nodes of level 2 hang
        // on the one of level 1. The map starts empty for each LV, so no node gets a parent from
        // another tender.
        QMap<int, QString> lastOnLevel;
        // Creates the LV's inner map. The reference holds through the node loop because nothing in
        // there changes run.lvNodes itself.
        QMap<QString, QString>& nodes = run.lvNodes[nr];
        for (const AvaImportNode& node : read.nodes) {
            const auto found = planned.find(node.position_no.toStdString());
            // Null when the scenario has no object under exactly this number. The position is then
            // created all the same, without a price and in the LV's own cost group.
            const ordered_json* position = found != planned.end() && found->is_object() ? &*found : nullptr;
            const bool isPosition = node.node_type == u"position";
            AvaLvNodeOptions options;
            if (node.hierarchy_level > 0 && lastOnLevel.contains(node.hierarchy_level - 1))
                options.parentId = lastOnLevel.value(node.hierarchy_level - 1);
            options.longText = node.long_text;
            options.hierarchyLevel = node.hierarchy_level;
            std::optional<double> price;
            if (isPosition && position)
                price = ZarnJson::readOptNumber(*position, "ep", ZarnJson::Mode::record);
            const QString id = costs.createAvaLvNode(tender, node.node_type, node.position_no, node.short_text,
                                                     node.quantity, node.unit, price, options);
            // Recorded before the skip below, because headings are the parents that later nodes
            // look up here.
            lastOnLevel.insert(node.hierarchy_level, id);
            if (!isPosition)
                continue;
            QString item = position ? optionalText(*position, "kg_id") : QString();
            if (item.isEmpty())
                item = Values::text(lv, "kg_id");
            // Stored first, so that the item exists when the node is pointed at it in the next
            // call.
            costItem(run, item);
            costs.updateAvaLvNode(
                id, {{QStringLiteral("zarn_id"), item}, {QStringLiteral("position_kind"), node.position_kind}});
            nodes.insert(node.position_no, id);
            ++positions;
        }
    }
    run.log << QStringLiteral("LVs: %1 Leistungsverzeichnisse aus ÖNORM-A-2063-Dateien eingelesen, %2 Positionen mit "
                              "Kalkulationspreisen")
                   .arg(lvs)
                   .arg(positions);
}

// Takes each LV from its offers to the contract: price and submit every offer, award the best,
// reject the others, draw up the contract. Each stage works on the id that the one before
// returned, and the contract ids and totals stay in the run under the LV number.
void awards(TrainingSeedRun& run)
{
    CostControllingRepository costs(run.database);
    const QString projectId = TrainingProjectSeeder::projectId();
    qsizetype offers = 0;
    ZarnDecimal contracted;
    for (const ordered_json& lv : Values::list(run.seeder.data(), "lvs")) {
        const QString nr = Values::label(lv, "nr");
        if (!run.tenderByLv.contains(nr))
            throw ZarnError(QStringLiteral("Zum LV „%1“ des Schulungsszenarios gibt es keine Ausschreibung.").arg(nr));
        const QString tender = run.tenderByLv.value(nr);
        const QString best = Values::label(lv, "bestbieter");
        QStringList made;
        std::optional<QString> bestOffer;
        for (const ordered_json& bidder : Values::list(lv, "bieter")) {
            ++offers;
            const QString file = Values::text(bidder, "datei");
            const OfferFile prices =
                OfferFiles::read(file, run.seeder._loadAsset(scenarioFile(QStringLiteral("angebote"), file)));
            const QString offer = costs.createAvaOfferFromLv(Values::text(bidder, "name"), projectId, tender, false);
            for (const ZarnRow& item : costs.avaOfferItems(offer)) {
                // The item's number goes through OfferPrices::key() before the lookup in the
                // file's prices. An item that the file has no price for keeps what
                // createAvaOfferFromLv() gave it.
                const QString key = OfferPrices::key(item.value(QStringLiteral("position_no")).toString());
                const auto price = prices.prices.unitPrices.constFind(key);
                if (price != prices.prices.unitPrices.constEnd())
                    costs.updateAvaOfferItemPrice(item.value(QStringLiteral("id")).toString(), *price);
            }
            const double discount = Values::number(bidder, "nachlass_proz");
            // A discount of zero or less is not written, which leaves the offer as it was created.
            if (discount > 0)
                costs.updateAvaOfferDiscount(offer, discount);
            writeRow(run, QStringLiteral("ava_offers"),
                     {{QStringLiteral("status"), QStringLiteral("submitted")},
                      {QStringLiteral("submitted_at"),
                       midnight(run.seeder.date(Values::text(bidder, "datum"))).toIso8601()}},
                     ofProjectTender, offer, QStringLiteral("Angebot nicht gefunden."));
            made.append(offer);
            if (Values::label(bidder, "nr") == best)
                bestOffer = offer;
        }
        // Without a best bidder the offers stay "submitted" and the LV gets neither award nor
        // contract. contractOf() later throws if a change order or an invoice names such an LV.
        if (!bestOffer)
            continue;

        const QString award = costs.awardAvaOffer(*bestOffer);
        // The fixed day is a scenario day and is shifted by date() like the days read from the
        // data. The signing day of the contract below lies one week after it, so the two belong
        // together.
        writeRow(
            run, QStringLiteral("ava_awards"),
            {{QStringLiteral("awarded_at"), midnight(run.seeder.date(QStringLiteral("2027-01-22"))).toIso8601()},
             {QStringLiteral("note"), Values::text(lv, "vergabe_begruendung") + QStringLiteral(" (") + mark + u')'}},
            ofProjectTender, award, QStringLiteral("Vergabe nicht gefunden."));
        // Runs only once the award has gone through. The winner is left out so that its status is
        // not overwritten.
        for (const QString& offer : made)
            if (offer != *bestOffer)
                writeRow(run, QStringLiteral("ava_offers"), {{QStringLiteral("status"), QStringLiteral("rejected")}},
                         ofProjectTender, offer, QStringLiteral("Angebot nicht gefunden."));

        const QString contract = costs.createContractFromAward(award);
        const QDate signedOn = run.seeder.date(QStringLiteral("2027-01-29"));
        writeRow(run, QStringLiteral("ava_contracts"),
                 {{QStringLiteral("contract_date"), midnight(signedOn).toIso8601()},
                  {QStringLiteral("note"), QStringLiteral("Auftragsschreiben vom ") +
                                               TrainingProjectSeeder::dayText(signedOn) +
                                               QStringLiteral(", Grundlage ÖNORM B 2110 (") + mark + u')'}},
                 QStringLiteral("id = ? AND project_id = ?"), contract, QStringLiteral("Vertrag nicht gefunden."));
        // Read back from the stored row, so the log sum and contractTotalByLv carry the contract's
        // own figure and not a second calculation.
        const double total =
            run.database.database()
                .scalar(QStringLiteral("SELECT total_amount FROM ava_contracts WHERE id = ? LIMIT 1"), {contract})
                .toDouble();
        run.contractByLv.insert(nr, contract);
        run.contractTotalByLv.insert(nr, total);
        contracted += ZarnDecimal(total);
    }
    run.log << QStringLiteral("Vergabe: %1 Angebote aus ÖNORM-Dateien, %2 Aufträge über %3 € netto")
                   .arg(offers)
                   .arg(run.contractByLv.size())
                   .arg(TrainingProjectSeeder::_eur(contracted.toDouble()));
}

namespace {

// The contract of the LV that an execution entry names; throws when the LV got none.
QString contractOf(const TrainingSeedRun& run, const QString& nr, std::string_view what)
{
    // Called for its throw: an unknown number fails with its own message, which leaves the one
    // below for a known LV without a contract.
    run.lv(nr);
    const auto it = run.contractByLv.constFind(nr);
    if (it == run.contractByLv.constEnd())
        throw ZarnError(QStringLiteral("%1 zum LV „%2“ ohne Auftrag: das LV hat keinen Bestbieter.")
                            .arg(QString::fromUtf8(what.data(), qsizetype(what.size())), nr));
    return *it;
}

} // namespace

void changeOrders(TrainingSeedRun& run)
{
    CostControllingRepository costs(run.database);
    const ordered_json& entries = Values::list(run.seeder.data(), "nachtraege");
    for (const ordered_json& entry : entries) {
        const QString nr = Values::label(entry, "lv");
        const QString contract = contractOf(run, nr, "Nachtrag");
        const QString item = Values::text(run.lv(nr), "kg_id");
        // The LV's own group may carry no position, and so no stored item yet.
        costItem(run, item);
        AvaExecutionEntryOptions options;
        // Only "beauftragt" counts as approved; any other status text is stored as open.
        options.status =
            Values::text(entry, "status") == u"beauftragt" ? QStringLiteral("approved") : QStringLiteral("open");
        // The description is put together from the entry: number 2, "Mehraushub" and the kind
        // "Menge" give "2 Mehraushub (Menge, ...)" with the shifted day at the end.
        costs.createAvaExecutionEntry(
            contract, item, QStringLiteral("change"), TrainingProjectSeeder::projectId(),
            Values::label(entry, "nr") + u' ' + Values::text(entry, "bezeichnung") + QStringLiteral(" (") +
                Values::text(entry, "art") + QStringLiteral(", ") +
                TrainingProjectSeeder::dayText(run.seeder.date(Values::text(entry, "datum"))) + u')',
            Values::number(entry, "betrag"), options);
    }
    run.log << QStringLiteral("Nachträge: %1 (Fels, Mehraushub, Regie Stütze D9, Steckdosen)").arg(entries.size());
}

// Turns each "abrechnung" entry into an execution entry of kind "invoice" on the LV's contract,
// then adds the accounting record under the same id. An LV without a contract stops the step.
void invoices(TrainingSeedRun& run)
{
    CostControllingRepository costs(run.database);
    const ordered_json& entries = Values::list(run.seeder.data(), "abrechnung");
    // One deduction shared by all invoices. The rate stands in the label, in the number and again
    // in the review note below, so a change touches all three.
    const QVariantMap retention{{QStringLiteral("category"), QStringLiteral("deckungsruecklass")},
                                {QStringLiteral("label"), QStringLiteral("Deckungsrücklass 5 %")},
                                {QStringLiteral("calc_type"), QStringLiteral("percent")},
                                {QStringLiteral("rate"), 5.0},
                                {QStringLiteral("basis"), QStringLiteral("after_discount")}};
    for (const ordered_json& entry : entries) {
        const QString nr = Values::label(entry, "lv");
        const QString contract = contractOf(run, nr, "Rechnung");
        const ordered_json& lv = run.lv(nr);
        const QString item = Values::text(lv, "kg_id");
        costItem(run, item);
        const QDate day = run.seeder.date(Values::text(entry, "datum"));
        const ZarnDateTime invoiceDate = midnight(day);
        // Thirty calendar days, not a month: an invoice of 1 March is due on 31 March, one of 1
        // April on 1 May.
        const ZarnDateTime due = midnight(day.addDays(30));
        const QString sequence = Values::label(entry, "nr");
        // LV "03" with the sequence 2 gives "AR-03-2". The number stays unique as long as no
        // sequence is repeated within an LV.
        const QString number = QStringLiteral("AR-") + nr + u'-' + sequence;
        const double amount = Values::number(entry, "leistung_kumuliert");

        AvaExecutionEntryOptions options;
        options.status = QStringLiteral("received");
        options.invoiceNo = number;
        options.invoiceDate = invoiceDate;
        options.dueDate = due;
        options.vatPct = 20;
        // The entry has to exist first, since its id is what the accounting below is written to.
        // Number, dates and amount reach both records from the same variables, but the VAT rate of
        // 20 is a literal in each and has to be kept equal by hand.
        const QString invoice = costs.createAvaExecutionEntry(
            contract, item, QStringLiteral("invoice"), TrainingProjectSeeder::projectId(),
            sequence + QStringLiteral(". ") + Values::text(entry, "art") + u' ' + Values::text(lv, "titel"), amount,
            options);

        AvaInvoiceAccounting review;
        review.deductions = {retention};
        review.discountType = QStringLiteral("percent");
        // Discount and skonto are written out as 0 percent, so no discount lowers the
        // "after_discount" basis that the retention names.
        review.discountValue = 0;
        review.performanceNet = amount;
        review.skontoType = QStringLiteral("percent");
        review.skontoValue = 0;
        review.skontoApplied = false;
        review.vatPct = 20;
        review.invoiceNo = number;
        review.invoiceDate = invoiceDate;
        review.dueDate = due;
        review.invoiceType = QStringLiteral("Teilrechnung");
        review.note =
            QStringLiteral("Leistung kumuliert laut Aufmaß, Deckungsrücklass 5 %. Fiktive Rechnung (Schulungsdaten).");
        costs.updateAvaInvoiceAccounting(invoice, review);
    }
    run.log << QStringLiteral("Rechnungen: %1 Abschlagsrechnungen (eingegangen, zur Prüfung)").arg(entries.size());
}

} // namespace TrainingSeedCommercial
