/*
 * Checks the steps that turn a training scenario (JSON data, ÖNORM LV files, offer files) into
 * firms, budget, estimate, tenders, awards, change orders and invoices in the database.
 * SmallScenario builds such a scenario in memory and hands it to the seeder through a loader; a
 * TrainingSeedRun keeps the log lines, tender ids and node ids that the steps produce. The tests
 * call the steps in one fixed order, leaving out those they do not need, and then compare stored
 * rows and log texts. The cost-group calculation is tested alone, without a database, and the last
 * test runs the bundled scenario against its known totals.
 */
#include "core/training/training_seed_commercial.h"

#include "core/ava/lv_export.h"
#include "core/ava/onorm_export.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/estimate/cost_catalog.h"
#include "core/training/training_project_seeder.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using Seeder = TrainingProjectSeeder;
using ZarnJson::str;
namespace Commercial = TrainingSeedCommercial;

// Path under which the loader is asked for the master classification. SmallScenario stores its own
// small classification under this key, and the shipped-scenario test compares against it to read
// the file from the source tree instead of the bundle.
const QString masterPath = QStringLiteral("assets/data/zarnova_master_classification.json");

// The seeding steps write under this fixed id, so the project row inserted in SetUp and the
// queries of the tests have to use the same one.
QString training()
{
    return Seeder::projectId();
}

// One value of an LV's "positionen" object. A null group or an empty price leaves the key out
// instead of writing null; the test for the missing "ep" entry relies on that. "menge" is the
// quantity the estimate multiplies by, and it is independent of the quantity of 10 that lvRows
// puts into the LV file.
ordered_json position(const char* art, const char* group, std::optional<double> ep, double menge)
{
    ordered_json p{{"art", art}, {"menge", menge}, {"einheit", "m²"}, {"bauteile", ordered_json::array()}};
    if (group)
        p["kg_id"] = group;
    if (ep)
        p["ep"] = *ep;
    return p;
}

// An LV with what the cost-group calculation needs: the positions, the estimate total "summe_ks"
// and the LV's own group, which takes the money when no normal position does. SmallScenario adds
// the remaining entries with update().
ordered_json lvWith(ordered_json positions, double total, const char* group = "KG-A")
{
    return {{"nr", "01"}, {"kg_id", group}, {"kg", "2B"}, {"summe_ks", total}, {"positionen", std::move(positions)}};
}

// The LV file and the offer files of a small LV, written with the program's own ÖNORM writer.
ZarnRows lvRows(const QMap<QString, double>& prices = {})
{
    ZarnRows rows;
    const auto row = [&](const char* type, qint64 level, const char* number, const char* text) {
        ZarnRow r;
        r.insert(QStringLiteral("id"), QString::fromLatin1(number));
        r.insert(QStringLiteral("node_type"), QString::fromLatin1(type));
        r.insert(QStringLiteral("hierarchy_level"), level);
        r.insert(QStringLiteral("position_no"), QString::fromLatin1(number));
        r.insert(QStringLiteral("short_text"), QString::fromUtf8(text));
        r.insert(QStringLiteral("long_text"), QString::fromUtf8(text));
        // Titles and subtitles stay without quantity, unit and kind. The 10 m² here are what the
        // contract total is computed from, while the budget uses the scenario's own "menge", for
        // example 4 for position 01.01.02.
        if (QLatin1String(type) == u"position") {
            r.insert(QStringLiteral("quantity"), 10.0);
            r.insert(QStringLiteral("unit"), QStringLiteral("m²"));
            r.insert(QStringLiteral("position_kind"), QStringLiteral("normal"));
            // A number missing from `prices` leaves the price key absent. The LV files are built
            // with an empty map, so calculation prices found later on the tender nodes must have
            // come from the scenario data and not from the file.
            if (prices.contains(QString::fromLatin1(number)))
                r.insert(QStringLiteral("calculation_unit_price"), prices.value(QString::fromLatin1(number)));
        }
        rows.append(r);
    };
    // Rows have to stand in document order, since a node's parent is found by looking back to the
    // level above. 01.01.03 is in this file but not in the scenario's positions; the scenario's
    // 01.01.09 is the opposite case.
    row("title", 0, "01", "Baumeister");
    row("subtitle", 1, "01.01", "Rohbau");
    row("position", 2, "01.01.01", "Fundament");
    row("position", 2, "01.01.02", "Wand");
    row("position", 2, "01.01.03", "Nicht im Szenario");
    return rows;
}

// Header shared by the LV files and the ÖNORM offer file, so both name the same project and
// tender.
LvExportMeta meta()
{
    LvExportMeta m;
    m.projectNumber = Seeder::projectNumber();
    m.projectName = QStringLiteral("Test");
    m.tenderCode = QStringLiteral("LV 01");
    m.tenderTitle = QStringLiteral("Baumeister");
    m.currency = QStringLiteral("EUR");
    m.client = QStringLiteral("Bauherr");
    m.date = ZarnDateTime::local(2026, 11, 2, 9);
    return m;
}

// Two LVs, five bidders, change orders and invoices, with a master classification of its own in
// which one item's parent is missing. The reference day is today: the dates stay as written.
struct SmallScenario {
    // File path to content, as the loader serves it. `data` is kept beside it in parsed form for
    // tests that want to alter the scenario; a change to `data` has no effect until it is
    // serialised into `assets` again.
    QMap<QString, QByteArray> assets;
    ordered_json data;

    SmallScenario()
    {
        // "nr" is what the LV's "bestbieter" refers to, so bidder 1 wins with a discount of 3.5 %.
        // His name carries the ROH- mark of a raw name that must not reach the company directory.
        // One offer is an ÖNORM file and the other a CSV file, which covers both readers.
        const ordered_json bidders01 = {{{"nr", "1"},
                                         {"name", "ROH-BAUMEISTER Bau GmbH"},
                                         {"datei", "b1.onlv"},
                                         {"nachlass_proz", 3.5},
                                         {"datum", "2027-01-14"}},
                                        {{"nr", "2"},
                                         {"name", "Alpenbau Muster GmbH"},
                                         {"datei", "b2.csv"},
                                         {"nachlass_proz", 0},
                                         {"datum", "2027-01-15"}}};
        // The two normal positions give 10 × 100 = 1000 on KG-A and 4 × 50 = 200 on KG-B. The LV
        // total of 1250 is set 50 higher on purpose, so that the difference has to be placed on a
        // group. The third position has neither group nor price and must not count.
        ordered_json positions01 = {{"01.01.01", position("Normalposition", "KG-A", 100.0, 10)},
                                    {"01.01.02", position("Normalposition", "KG-B", 50.0, 4)},
                                    {"01.01.09", position("Eventualposition", nullptr, std::nullopt, 1)}};
        ordered_json lv01 = lvWith(positions01, 1250);
        lv01.update(ordered_json{{"datei", "lv01.onlv"},
                                 {"code", "LV 01"},
                                 {"titel", "Baumeister"},
                                 {"normen", "ÖNORM B 2110"},
                                 {"bestbieter", "1"},
                                 {"vergabe_begruendung", "Billigstbieter"},
                                 {"bieter", bidders01}});
        // No normal position and no best bidder: budgeted in full on its group, never awarded.
        ordered_json lv02 = lvWith({{"01.01.01", position("Wahlposition", nullptr, std::nullopt, 1)}}, 500);
        // update() replaces entries that exist already, so the "nr" of 01 set by lvWith becomes 02
        // here. The best bidder "9" matches no bidder of this LV.
        lv02.update(ordered_json{{"nr", "02"},
                                 {"datei", "lv02.onlv"},
                                 {"code", "LV 02"},
                                 {"titel", "Sonstiges"},
                                 {"normen", "ÖNORM B 2110"},
                                 {"bestbieter", "9"},
                                 {"vergabe_begruendung", "-"},
                                 {"bieter",
                                  {{{"nr", "1"},
                                    {"name", "Talbau Beispiel KG"},
                                    {"datei", "c1.csv"},
                                    {"nachlass_proz", 0},
                                    {"datum", "2027-01-16"}}}}});
        // The three change orders differ in their status: "beauftragt", "offen" and "Beauftragt"
        // with a capital letter. The raw names of client and project lead are expected to be
        // replaced as well. The second invoice is dated mid-December so that its due date falls
        // into the next year.
        data = {
            {"szenario",
             {{"stichtag", "2027-05-10"},
              {"personen", {{"bauherr", "Frau Bauherr"}, {"projektleitung", "ROH-VORNAME ROH-NACHNAME"}}}}},
            {"projekt", {{"bauherr", "ROH-BAUHERR Freizeit GmbH"}, {"bauherr_adresse", "Talstraße 1, 6000 Dorf"}}},
            {"lvs", {lv01, lv02}},
            {"nachtraege",
             {{{"lv", "01"},
               {"nr", "1"},
               {"bezeichnung", "Fels"},
               {"art", "Zusatzleistung"},
               {"datum", "2027-04-08"},
               {"betrag", 1860.0},
               {"status", "beauftragt"}},
              {{"lv", "01"},
               {"nr", "2"},
               {"bezeichnung", "Mehraushub"},
               {"art", "Mengenmehrung"},
               {"datum", "2027-04-09"},
               {"betrag", 900.0},
               {"status", "offen"}},
              {{"lv", "01"},
               {"nr", "3"},
               {"bezeichnung", "Steckdosen"},
               {"art", "Leistungsänderung"},
               {"datum", "2027-04-10"},
               {"betrag", 300.0},
               {"status", "Beauftragt"}}}},
            {"abrechnung",
             {{{"lv", "01"},
               {"nr", 1},
               {"art", "Teilrechnung"},
               {"datum", "2027-06-10"},
               {"leistung_kumuliert", 400.0}},
              {{"lv", "01"},
               {"nr", 2},
               {"art", "Teilrechnung"},
               {"datum", "2027-12-15"},
               {"leistung_kumuliert", 900.0}}}},
        };
        // KG-A has a complete chain up to KG-TOP, and KG-B points to a parent that is absent here,
        // so storing the cost items has to cope with both.
        const ordered_json master = ordered_json::array(
            {{{"zarnId", "KG-TOP"}, {"name", "Bauwerk"}, {"level", 1}, {"oenormCode", "2"}},
             {{"zarnId", "KG-A"}, {"parentZarnId", "KG-TOP"}, {"name", "Gründung"}, {"level", 2}, {"oenormCode", "2B"}},
             // Its parent is not in the asset; the parent's id is an ÖNORM code.
             {{"zarnId", "KG-B"}, {"parentZarnId", "2"}, {"name", "Wände"}, {"level", 2}, {"oenormCode", "2C"}}});
        // The folder below the scenario root decides how a file is found: LV files lie under lv/,
        // offers under angebote/, each named as in the "datei" entries of the data.
        const QString root = Seeder::scenarioFolder() + u'/';
        assets.insert(root + QStringLiteral("daten.json"), ZarnJson::writeUtf8(data));
        assets.insert(masterPath, ZarnJson::writeUtf8(master));
        const QString lv = OnormExport::build(lvRows(), meta(), QStringLiteral("lv01.onlv"), QStringLiteral("PL"));
        assets.insert(root + QStringLiteral("lv/lv01.onlv"), lv.toUtf8());
        // Both LVs share one file content, so the second tender has the same three positions
        // although the scenario lists just one of them.
        assets.insert(root + QStringLiteral("lv/lv02.onlv"), lv.toUtf8());
        // This offer prices all three positions, including the one the scenario data does not
        // know: an offer price is matched to the nodes of the LV file, not to the "positionen" of
        // the JSON.
        assets.insert(root + QStringLiteral("angebote/b1.onlv"),
                      OnormExport::buildOffer(lvRows({{QStringLiteral("01.01.01"), 90.0},
                                                      {QStringLiteral("01.01.02"), 45.0},
                                                      {QStringLiteral("01.01.03"), 7.0}}),
                                              meta(), QStringLiteral("b1.onlv"), QStringLiteral("PL"),
                                              QStringLiteral("Beispiel Bau GmbH"))
                          .toUtf8());
        // Ordinal numbers written with blanks or without dots still find their positions.
        assets.insert(root + QStringLiteral("angebote/b2.csv"), "OZ;EP\n01 01 01;95,00\n010102;48,50\n");
        assets.insert(root + QStringLiteral("angebote/c1.csv"), "OZ;EP\n01.01.01;99,00\n");
    }
    // The returned function owns a copy of the assets and stays valid after the scenario is gone.
    // Changes to `assets` must therefore be made before this call; later ones are not seen. An
    // unknown path throws, so a file the seeder asks for and the scenario lacks ends the run with
    // the path in the message.
    Seeder::AssetLoader loader() const
    {
        return [assets = assets](const QString& path) {
            if (!assets.contains(path))
                throw ZarnError(QStringLiteral("fehlt: ") + path);
            return assets.value(path);
        };
    }
};

// Gives the tests a database that already holds the training project, plus short helpers for
// reading it.
class TrainingSeedCommercialTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base class has to set up first, because the project row is written into the database
        // it provides.
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(training());
    }
    static ZarnRows rows(const QString& sql, const QVariantList& args = {}) { return db().rawQuery(sql, args); }
    // Returns the first value of each row as text, so queries should select a single column. The
    // tests join several columns with ' | ' in SQL to compare a whole row as one string; a NULL in
    // one of them makes the joined value NULL and the text empty.
    static QStringList texts(const QString& sql, const QVariantList& args = {})
    {
        QStringList out;
        for (const ZarnRow& row : rows(sql, args))
            out << row.values().value(0).toString();
        return out;
    }
};

} // namespace

// The calculation sums quantity × price of the normal positions per group and puts what is missing
// to the LV total on the largest group. It works on JSON alone, so no fixture is needed.
TEST(TrainingSeedCommercial, AnLvsCostGroupsAddUpToItsEstimateTotal)
{
    struct Case {
        const char* name;
        ordered_json lv;
        QList<std::pair<QString, double>> groups;
    };
    // First case: 1000 + 200 = 1200, and the missing 50 raise KG-A to 1050. Second case: 600 + 600
    // leave 100 of 1300 open, which go to the group met first. Last case: 0.333 × 3 = 0.999
    // becomes 1.00 and 0.335 becomes 0.34, together exactly 1.34, while the optional position of
    // 1000 is ignored.
    const Case cases[] = {
        {"largest raised",
         lvWith(
             {{"1", position("Normalposition", "KG-A", 100.0, 10)}, {"2", position("Normalposition", "KG-B", 50.0, 4)}},
             1250),
         {{QStringLiteral("KG-A"), 1050.0}, {QStringLiteral("KG-B"), 200.0}}},
        {"equal amounts: the first takes the difference",
         lvWith(
             {{"1", position("Normalposition", "KG-A", 600.0, 1)}, {"2", position("Normalposition", "KG-B", 600.0, 1)}},
             1300),
         {{QStringLiteral("KG-A"), 700.0}, {QStringLiteral("KG-B"), 600.0}}},
        {"no normal position: all on the LV's own group",
         lvWith({{"1", position("Eventualposition", nullptr, std::nullopt, 3)}}, 800, "KG-LV"),
         {{QStringLiteral("KG-LV"), 800.0}}},
        {"each line rounded to cents, one group summed",
         lvWith({{"1", position("Normalposition", "KG-A", 0.333, 3)},
                 {"2", position("Normalposition", "KG-A", 0.335, 1)},
                 {"3", position("Wahlposition", "KG-B", 1000.0, 1)}},
                1.34),
         {{QStringLiteral("KG-A"), 1.34}}},
    };
    // The groups are compared as a list, so their order counts too: it has to follow the order in
    // which the positions name them.
    for (const Case& c : cases) {
        QList<std::pair<QString, double>> got;
        for (const auto& [id, amount] : Commercial::lvCostGroups(c.lv))
            got.append({id, amount.toDouble()});
        EXPECT_EQ(got, c.groups) << c.name;
    }
    // A normal position without a price is an error that names the missing key; it is not taken as
    // 0, which would silently shift its cost into the difference.
    EXPECT_EQ(errorOf([] {
                  Commercial::lvCostGroups(lvWith({{"1", position("Normalposition", "KG-A", {}, 1)}}, 1));
              }),
              QStringLiteral("Im Schulungsszenario fehlt der Eintrag „ep“."));
}

TEST_F(TrainingSeedCommercialTest, FirmsBudgetAndEstimateOfASmallScenario)
{
    const SmallScenario scenario;
    CompanyDirectoryRepository directory(service());
    const Company known = directory.addCompany(QStringLiteral("Alpenbau Muster GmbH"));
    directory.saveCompany(known.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         QStringLiteral("Seeweg 2, 9490 Vaduz"), QStringLiteral("LI")));
    // An item already stored stays as it is, parents included.
    CostControllingRepository(service()).upsertCostItem(QStringLiteral("KG-TOP"), QStringLiteral("Eigener Name"));

    // The loader copies the scenario's assets here, and the run keeps working with this one seeder
    // and service through the three steps. The company and the cost item above must be stored
    // before that, because the test wants to see them found and left alone.
    Seeder seeder(QDate(2027, 5, 10), scenario.loader());
    TrainingSeedRun run(seeder, service());
    Commercial::companies(run);
    Commercial::budgets(run);
    Commercial::estimate(run);

    // One line per step, in the order of the calls. The budget line is 1250 + 500 = 1750, printed
    // in German number format.
    EXPECT_EQ(run.log, QStringList({QStringLiteral("Firmen: Bauherr, Projektleitung und 6 fiktive Schulungsbieter "
                                                   "(2 beauftragt)"),
                                    QStringLiteral("Kosten: Budget aus der Kostenschätzung 1.750,00 € netto in 2 "
                                                   "Kostengruppen, freigegeben"),
                                    QStringLiteral("Kalkulation: Kostenermittlung „Kostenschätzung Skiverleih“ mit 2 "
                                                   "Kostengruppen, BGF 139,4 m² lt. Energieausweis")}));

    // Keyed by name, so the keys come out in alphabetical order, whatever order the firms were
    // stored in. The check on the keys is an ASSERT because the lookups below would return an
    // empty default for a missing firm and fail with misleading messages.
    QMap<QString, ProjectCompany> byName;
    for (const ProjectCompany& row : directory.projectCompanies(training()))
        byName.insert(row.company.name, row);
    ASSERT_EQ(byName.keys(),
              QStringList({QStringLiteral("Alpenbau Muster GmbH"), QStringLiteral("Beispiel Bau GmbH"),
                           QStringLiteral("Muster Baumanagement GmbH"), QStringLiteral("Skiverleih Musterdorf GmbH"),
                           QStringLiteral("Talbau Beispiel KG")}));
    // Address and contact come from the scenario, but the firm's own name is a fictional
    // replacement for the raw one in the data.
    const ProjectCompany client = byName.value(QStringLiteral("Skiverleih Musterdorf GmbH"));
    EXPECT_EQ(client.role, ProjectCompanyRole::client);
    EXPECT_EQ(client.company.address, QStringLiteral("Talstraße 1, 6000 Dorf"));
    EXPECT_EQ(client.company.countryCode, QStringLiteral("AT"));
    EXPECT_EQ(client.contactName, QStringLiteral("Frau Bauherr"));
    EXPECT_EQ(client.notes, QStringLiteral("Schulungsdaten"));
    const ProjectCompany planner = byName.value(QStringLiteral("Muster Baumanagement GmbH"));
    EXPECT_EQ(planner.role, ProjectCompanyRole::planner);
    EXPECT_EQ(planner.contactName, QStringLiteral("Martin Mustermann"));
    EXPECT_EQ(planner.notes, QStringLiteral("Bau- und Projektleitung, ÖBA (Schulungsdaten)"));
    // The winning bidder of LV 01 becomes a contractor under his replacement name. The scenario
    // gives bidders no address, so his stays empty.
    const ProjectCompany winner = byName.value(QStringLiteral("Beispiel Bau GmbH"));
    EXPECT_EQ(winner.role, ProjectCompanyRole::contractor);
    EXPECT_EQ(winner.notes, QStringLiteral("LV 01 beauftragt, fiktiver Bieter (Schulungsdaten)"));
    ASSERT_TRUE(winner.trade);
    EXPECT_EQ(winner.trade->name, QStringLiteral("Baumeister / Betonbau"));
    EXPECT_TRUE(winner.company.address.isEmpty());
    // This firm was in the directory before the run. Its project row is new, but address and
    // country code must be the ones stored earlier: the step finds it by name and does not
    // overwrite its details.
    const ProjectCompany other = byName.value(QStringLiteral("Alpenbau Muster GmbH"));
    EXPECT_EQ(other.role, ProjectCompanyRole::bidder);
    EXPECT_EQ(other.notes, QStringLiteral("LV 01 Angebot, fiktiver Bieter (Schulungsdaten)"));
    EXPECT_EQ(other.company.address, QStringLiteral("Seeweg 2, 9490 Vaduz"));
    EXPECT_EQ(other.company.countryCode, QStringLiteral("LI"));
    EXPECT_FALSE(byName.value(QStringLiteral("Talbau Beispiel KG")).trade) << "LV 02 is outside the trade table";

    // LV 01 gives 1050 on KG-A and 200 on KG-B, LV 02 its 500 on KG-A as well.
    EXPECT_EQ(texts(QStringLiteral("SELECT zarn_id || ' | ' || budget || ' | ' || comment FROM project_cost_control "
                                   "WHERE project_id = ? ORDER BY zarn_id"),
                    {training()}),
              QStringList({QStringLiteral("KG-A | 1550.0 | ÖNORM 2B · Kostenschätzung der Musterausschreibung "
                                          "(Kalkulationspreise, Schulungsdaten)"),
                           QStringLiteral("KG-B | 200.0 | ÖNORM 2C · Kostenschätzung der Musterausschreibung "
                                          "(Kalkulationspreise, Schulungsdaten)")}));
    // The release writes a single revision, and its total is that of the rows above: 1550 + 200 =
    // 1750.
    const ZarnRows revisions = CostControllingRepository(service()).budgetRevisions(training());
    ASSERT_EQ(revisions.size(), 1);
    EXPECT_EQ(revisions[0].value(QStringLiteral("revision_code")), QStringLiteral("B-001"));
    EXPECT_EQ(revisions[0].value(QStringLiteral("title")), QStringLiteral("Budget Kostenschätzung"));
    EXPECT_EQ(revisions[0].value(QStringLiteral("reason")),
              QStringLiteral("Freigabe durch den Bauherrn, Bauwerkskosten 1.750,00 € netto (Schulungsdaten)"));
    EXPECT_DOUBLE_EQ(revisions[0].value(QStringLiteral("total_budget")).toDouble(), 1750.0);

    // Reads one stored cost item by id, so that the chain of parents can be followed step by step.
    const auto item = [&](const char* id) {
        return rows(QStringLiteral("SELECT name, parent_zarn_id, level FROM zarn_cost_items WHERE zarn_id = ?"),
                    {QString::fromLatin1(id)})
            .value(0);
    };
    // The earlier name survives, although the classification calls this item differently, and KG-A
    // still gets it as its parent.
    EXPECT_EQ(item("KG-TOP").value(QStringLiteral("name")), QStringLiteral("Eigener Name"));
    EXPECT_EQ(item("KG-A").value(QStringLiteral("parent_zarn_id")), QStringLiteral("KG-TOP"));
    EXPECT_EQ(item("KG-A").value(QStringLiteral("level")).toInt(), 2);
    EXPECT_EQ(item("KG-B").value(QStringLiteral("name")), QStringLiteral("Wände"));
    // The parent "2" is missing from the classification, so its title is taken from the ÖNORM B
    // 1801 catalogue under the same code. It is stored as a root without a parent of its own.
    EXPECT_EQ(item("2").value(QStringLiteral("name")),
              CostCatalog::titleOf(CostSystem::oenormB1801, QStringLiteral("2")));
    EXPECT_TRUE(item("2").value(QStringLiteral("parent_zarn_id")).isNull());
    // Without a name or a catalogue title the id names the row.
    run.masterItems.insert(QStringLiteral("KG-X"), ordered_json{{"zarnId", "KG-X"}, {"parentZarnId", "KG-LOST"}});
    // costItem takes its data from run.masterItems, so an entry added here can be stored without
    // another scenario. It stores the parent as well: KG-LOST is in neither the classification nor
    // the catalogue and still gets a row, named by its id and placed on level 1.
    Commercial::costItem(run, QStringLiteral("KG-X"));
    EXPECT_EQ(item("KG-X").value(QStringLiteral("name")), QStringLiteral("KG-X"));
    EXPECT_EQ(item("KG-X").value(QStringLiteral("parent_zarn_id")), QStringLiteral("KG-LOST"));
    EXPECT_EQ(item("KG-LOST").value(QStringLiteral("name")), QStringLiteral("KG-LOST"));
    EXPECT_EQ(item("KG-LOST").value(QStringLiteral("level")).toInt(), 1);

    // Ordering by rowid gives the lines in the order they were inserted. Both tables have a title
    // column, hence the alias for that of the line.
    const ZarnRows estimate = rows(QStringLiteral("SELECT e.title, e.vat_pct, e.bgf, l.code, l.title AS line, "
                                                  "l.quantity, l.unit, l.unit_price, l.source FROM cost_estimates e "
                                                  "JOIN cost_estimate_lines l ON l.estimate_id = e.id "
                                                  "WHERE e.project_id = ? ORDER BY l.rowid"),
                                   {training()});
    ASSERT_EQ(estimate.size(), 2) << "no starter lines";
    EXPECT_EQ(estimate[0].value(QStringLiteral("title")), QStringLiteral("Kostenschätzung Skiverleih"));
    EXPECT_DOUBLE_EQ(estimate[0].value(QStringLiteral("vat_pct")).toDouble(), 20);
    EXPECT_DOUBLE_EQ(estimate[0].value(QStringLiteral("bgf")).toDouble(), 139.4);
    const QStringList codes{estimate[0].value(QStringLiteral("code")).toString(),
                            estimate[1].value(QStringLiteral("code")).toString()};
    EXPECT_EQ(codes, QStringList({QStringLiteral("2B"), QStringLiteral("2C")}));
    // The catalogue title goes before the name in the classification; the latter is the fallback
    // if the catalogue has no entry for the code.
    EXPECT_EQ(estimate[0].value(QStringLiteral("line")),
              CostCatalog::titleOf(CostSystem::oenormB1801, QStringLiteral("2B")).value_or(QStringLiteral("Gründung")));
    // A line is a lump sum: quantity 1, unit "pa", and the group's whole budget as unit price.
    // KG-A therefore shows 1550 and not the price of a position.
    EXPECT_DOUBLE_EQ(estimate[0].value(QStringLiteral("unit_price")).toDouble(), 1550);
    EXPECT_DOUBLE_EQ(estimate[1].value(QStringLiteral("quantity")).toDouble(), 1);
    EXPECT_EQ(estimate[1].value(QStringLiteral("unit")), QStringLiteral("pa"));
    EXPECT_EQ(estimate[1].value(QStringLiteral("source")),
              QStringLiteral("Kostenschätzung Musterausschreibung (Schulungsdaten)"));
}

TEST_F(TrainingSeedCommercialTest, TendersOffersAwardsChangeOrdersAndInvoicesOfASmallScenario)
{
    const SmallScenario scenario;
    // Same day as the scenario's "stichtag". The dates expected further down are literal, so
    // another day here would shift them away from the expectations.
    Seeder seeder(QDate(2027, 5, 10), scenario.loader());
    TrainingSeedRun run(seeder, service());
    Commercial::budgets(run);
    // Drops the line written by budgets, so that indexes 0 to 3 belong to tenders, awards, change
    // orders and invoices.
    run.log.clear();
    Commercial::tenders(run);
    Commercial::awards(run);
    Commercial::changeOrders(run);
    Commercial::invoices(run);
    // The six positions are three from the file of each LV; they are counted whether or not the
    // scenario has a price for them.
    EXPECT_EQ(run.log.value(0), QStringLiteral("LVs: 2 Leistungsverzeichnisse aus ÖNORM-A-2063-Dateien eingelesen, 6 "
                                               "Positionen mit Kalkulationspreisen"));
    EXPECT_EQ(run.log.value(2), QStringLiteral("Nachträge: 3 (Fels, Mehraushub, Regie Stütze D9, Steckdosen)"));
    EXPECT_EQ(run.log.value(3), QStringLiteral("Rechnungen: 2 Abschlagsrechnungen (eingegangen, zur Prüfung)"));

    // The nodes hang below the last node one level up; prices and cost items from the scenario.
    const QString tender = run.tenderByLv.value(QStringLiteral("01"));
    // sort_order restores the order of the file, and the self-join shows the parent's number
    // instead of its id. The first node has no parent, which is why this is a LEFT JOIN.
    const ZarnRows nodes = rows(QStringLiteral("SELECT n.id, n.position_no, n.calculation_unit_price, n.zarn_id, "
                                               "p.position_no AS parent FROM ava_lv_nodes n LEFT JOIN ava_lv_nodes p "
                                               "ON p.id = n.parent_id WHERE n.tender_id = ? ORDER BY n.sort_order"),
                                {tender});
    ASSERT_EQ(nodes.size(), 5);
    EXPECT_TRUE(nodes[0].value(QStringLiteral("parent")).isNull());
    EXPECT_EQ(nodes[1].value(QStringLiteral("parent")), QStringLiteral("01"));
    EXPECT_EQ(nodes[2].value(QStringLiteral("parent")), QStringLiteral("01.01"));
    // The price comes from the scenario entry with the same number, and the next node takes its
    // cost group KG-B from there too.
    EXPECT_DOUBLE_EQ(nodes[2].value(QStringLiteral("calculation_unit_price")).toDouble(), 100);
    EXPECT_EQ(nodes[3].value(QStringLiteral("zarn_id")), QStringLiteral("KG-B"));
    EXPECT_TRUE(nodes[4].value(QStringLiteral("calculation_unit_price")).isNull()) << "not among the positions";
    EXPECT_EQ(nodes[4].value(QStringLiteral("zarn_id")), QStringLiteral("KG-A")) << "the LV's own cost item";
    EXPECT_EQ(run.lvNodes.value(QStringLiteral("01")).value(QStringLiteral("01.01.03")),
              nodes[4].value(QStringLiteral("id")).toString());

    // Sorted by bidder name: the loser of LV 01, its winner, then the bidder of LV 02. The indexes
    // used below depend on this order.
    const ZarnRows offers =
        rows(QStringLiteral("SELECT o.id, b.name, o.status, o.submitted_at, o.discount_pct, "
                            "t.id AS tender FROM ava_offers o JOIN ava_bidders b ON b.id = "
                            "o.bidder_id JOIN ava_tenders t ON t.id = o.tender_id ORDER BY b.name"));
    ASSERT_EQ(offers.size(), 3);
    EXPECT_EQ(offers[0].value(QStringLiteral("name")), QStringLiteral("Alpenbau Muster GmbH"));
    EXPECT_EQ(offers[0].value(QStringLiteral("status")), QStringLiteral("rejected"));
    EXPECT_DOUBLE_EQ(offers[0].value(QStringLiteral("discount_pct")).toDouble(), 0);
    EXPECT_EQ(offers[1].value(QStringLiteral("status")), QStringLiteral("awarded"));
    EXPECT_EQ(offers[1].value(QStringLiteral("submitted_at")), QStringLiteral("2027-01-14T00:00:00.000"));
    EXPECT_DOUBLE_EQ(offers[1].value(QStringLiteral("discount_pct")).toDouble(), 3.5);
    EXPECT_EQ(offers[2].value(QStringLiteral("status")), QStringLiteral("submitted")) << "LV 02 has no best bidder";
    // Unit prices of an offer in position order. A position the offer file does not price stays in
    // the list as a null value, so the gap is visible and the count still matches the LV.
    const auto prices = [&](const ZarnRow& offer) {
        QList<QVariant> out;
        for (const ZarnRow& item :
             CostControllingRepository(service()).avaOfferItems(offer.value(QStringLiteral("id")).toString()))
            out << item.value(QStringLiteral("unit_price"));
        return out;
    };
    // The CSV file writes a decimal comma: 95,00 is read as 95.0 and 48,50 as 48.5. It has no line
    // for the third position.
    EXPECT_EQ(prices(offers[0]), QList<QVariant>({95.0, 48.5, QVariant()})) << "blanks and dots of the numbers";
    EXPECT_EQ(prices(offers[1]), QList<QVariant>({90.0, 45.0, 7.0}));

    // One award for two LVs, since LV 02 names a best bidder it does not have. The award date lies
    // seven days after the later of the two offer dates, 15 January, and the contract date another
    // seven days after that.
    const ZarnRows awards = rows(QStringLiteral("SELECT awarded_at, note FROM ava_awards"));
    ASSERT_EQ(awards.size(), 1);
    EXPECT_EQ(awards[0].value(QStringLiteral("awarded_at")), QStringLiteral("2027-01-22T00:00:00.000"));
    EXPECT_EQ(awards[0].value(QStringLiteral("note")), QStringLiteral("Billigstbieter (Schulungsdaten)"));
    const ZarnRows contracts = rows(QStringLiteral("SELECT id, contract_date, note, total_amount FROM ava_contracts"));
    ASSERT_EQ(contracts.size(), 1);
    EXPECT_EQ(contracts[0].value(QStringLiteral("contract_date")), QStringLiteral("2027-01-29T00:00:00.000"));
    EXPECT_EQ(contracts[0].value(QStringLiteral("note")),
              QStringLiteral("Auftragsschreiben vom 29.01.2027, Grundlage ÖNORM B 2110 (Schulungsdaten)"));
    // 10 × (90 + 45 + 7) less 3.5 %.
    EXPECT_NEAR(contracts[0].value(QStringLiteral("total_amount")).toDouble(), 1370.30, 0.005);
    // The amount is read back from the contract and formatted with the seeder's own function, so
    // the log has to agree with what was stored.
    EXPECT_EQ(run.log.value(1), QStringLiteral("Vergabe: 3 Angebote aus ÖNORM-Dateien, 1 Aufträge über %1 € netto")
                                    .arg(Seeder::_eur(contracts[0].value(QStringLiteral("total_amount")).toDouble())));

    // Only the exact spelling "beauftragt" gives the status approved. The third change order says
    // "Beauftragt" and is stored as open, like the one marked "offen".
    EXPECT_EQ(texts(QStringLiteral("SELECT title || ' | ' || status FROM ava_change_orders ORDER BY code")),
              QStringList({QStringLiteral("1 Fels (Zusatzleistung, 08.04.2027) | approved"),
                           QStringLiteral("2 Mehraushub (Mengenmehrung, 09.04.2027) | open"),
                           QStringLiteral("3 Steckdosen (Leistungsänderung, 10.04.2027) | open")}));
    // invoice_sequence keeps the two invoices in their numbering. The number joins the LV and the
    // invoice: LV 01 and number 2 make AR-01-2.
    const ZarnRows invoices =
        rows(QStringLiteral("SELECT id, invoice_no, title, status, invoice_type, invoice_date, due_date, vat_pct, "
                            "performance_net, note FROM ava_invoices ORDER BY invoice_sequence"));
    ASSERT_EQ(invoices.size(), 2);
    EXPECT_EQ(invoices[0].value(QStringLiteral("invoice_no")), QStringLiteral("AR-01-1"));
    EXPECT_EQ(invoices[0].value(QStringLiteral("title")), QStringLiteral("1. Teilrechnung Baumeister"));
    EXPECT_EQ(invoices[0].value(QStringLiteral("status")), QStringLiteral("received"));
    EXPECT_EQ(invoices[0].value(QStringLiteral("invoice_date")), QStringLiteral("2027-06-10T00:00:00.000"));
    EXPECT_EQ(invoices[0].value(QStringLiteral("due_date")), QStringLiteral("2027-07-10T00:00:00.000"));
    EXPECT_EQ(invoices[1].value(QStringLiteral("invoice_no")), QStringLiteral("AR-01-2"));
    // Thirty days after 15 December is 14 January. A term of one calendar month would give the
    // 15th, so this date tells the two rules apart; 10 June to 10 July fits both.
    EXPECT_EQ(invoices[1].value(QStringLiteral("due_date")), QStringLiteral("2028-01-14T00:00:00.000"));
    EXPECT_DOUBLE_EQ(invoices[1].value(QStringLiteral("vat_pct")).toDouble(), 20);
    // The cumulative 900 is stored as it stands, not the increase of 500 over the first invoice.
    EXPECT_DOUBLE_EQ(invoices[1].value(QStringLiteral("performance_net")).toDouble(), 900);
    EXPECT_EQ(invoices[1].value(QStringLiteral("invoice_type")), QStringLiteral("Teilrechnung"));
    EXPECT_EQ(
        invoices[1].value(QStringLiteral("note")),
        QStringLiteral("Leistung kumuliert laut Aufmaß, Deckungsrücklass 5 %. Fiktive Rechnung (Schulungsdaten)."));
    // One deduction per invoice is expected: 5 percent, taken from the amount after the discount.
    EXPECT_EQ(
        texts(QStringLiteral("SELECT category || ' | ' || label || ' | ' || calc_type || ' | ' || rate || ' | ' "
                             "|| basis FROM ava_invoice_deductions WHERE invoice_id = ?"),
              {invoices[0].value(QStringLiteral("id"))}),
        QStringList({QStringLiteral("deckungsruecklass | Deckungsrücklass 5 % | percent | 5.0 | after_discount")}));
}

// A step reports a problem by throwing. Each case breaks the scenario in one place and expects the
// message of the first step that cannot go on.
TEST_F(TrainingSeedCommercialTest, TheFirstFailureStopsTheRunWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(ordered_json&)> change;
        QString error;
    };
    const Case cases[] = {
        {"a bidder without name", [](ordered_json& d) { d["lvs"][0]["bieter"][1]["name"] = "  "; },
         QStringLiteral("Bitte einen Firmennamen eingeben.")},
        {"every LV total 0",
         [](ordered_json& d) {
             for (ordered_json& lv : d["lvs"]) {
                 lv["summe_ks"] = 0;
                 // With normal positions left in, the calculation would have to set their 1000 and
                 // 200 against a total of 0. As optional positions they drop out, and the LV's own
                 // group gets 0.
                 for (auto& [ordinal, p] : lv["positionen"].items())
                     p["art"] = "Wahlposition";
             }
         },
         QStringLiteral("Es ist noch kein Budget erfasst.")},
        {"a change order on an LV without contract", [](ordered_json& d) { d["nachtraege"][0]["lv"] = "02"; },
         QStringLiteral("Nachtrag zum LV „02“ ohne Auftrag: das LV hat keinen Bestbieter.")},
        {"an invoice on an LV the scenario lacks", [](ordered_json& d) { d["abrechnung"][1]["lv"] = "77"; },
         QStringLiteral("Im Schulungsszenario gibt es kein LV „77“.")},
    };
    for (const Case& c : cases) {
        // The case before may have stored rows before it failed. The fresh database also loses the
        // project inserted in SetUp, so it is inserted again.
        ZarnTestDatabase::fresh();
        ZarnTestDatabase::insertProject(training());
        SmallScenario scenario;
        // The change is made on the parsed data. It must be written back to daten.json and the
        // loader taken afterwards, otherwise the run would read the unchanged scenario.
        c.change(scenario.data);
        scenario.assets.insert(Seeder::scenarioFolder() + QStringLiteral("/daten.json"),
                               ZarnJson::writeUtf8(scenario.data));
        Seeder seeder(QDate(2027, 5, 10), scenario.loader());
        TrainingSeedRun run(seeder, service());
        EXPECT_EQ(errorOf([&] {
                      // The full order of the steps. The exception leaves the loop, so later steps
                      // do not run on a half-filled project and cannot replace the first message.
                      for (const auto step :
                           {&Commercial::companies, &Commercial::budgets, &Commercial::estimate, &Commercial::tenders,
                            &Commercial::awards, &Commercial::changeOrders, &Commercial::invoices})
                          step(run);
                  }),
                  c.error)
            << c.name;
    }
}

// Runs the seven steps on the scenario bundled with the program and holds its totals fixed. A
// change to the scenario files that alters the number of firms, tenders or invoices, or the
// budget, has to be followed here.
TEST_F(TrainingSeedCommercialTest, TheShippedScenarioGivesItsFirmsBudgetTendersAndAwards)
{
    // Without the installed bundle the loader below has nothing to read, so the test stops here.
    ASSERT_TRUE(Seeder::installBundled(QCoreApplication::applicationDirPath())) << "schulung.rcc beside the tests";
    // The master classification is packed with the program, not with these tests.
    Seeder seeder(QDate(2027, 5, 10), [](const QString& path) {
        if (path != masterPath)
            return Seeder::_bundle(path);
        QFile file(ZarnTestEnv::fixture(QStringLiteral("../../") + masterPath));
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("fehlt: ") + path);
        return file.readAll();
    });
    TrainingSeedRun run(seeder, service());
    Commercial::companies(run);
    Commercial::budgets(run);
    Commercial::estimate(run);
    Commercial::tenders(run);
    Commercial::awards(run);
    Commercial::changeOrders(run);
    Commercial::invoices(run);

    // The contract total is taken from the database instead of a literal; the test checks that the
    // log shows the same sum, not what the sum is.
    const double contracted =
        scalar(QStringLiteral("SELECT SUM(total_amount) FROM ava_contracts WHERE project_id = ?"), {training()})
            .toDouble();
    EXPECT_EQ(run.log,
              QStringList({
                  QStringLiteral("Firmen: Bauherr, Projektleitung und 45 fiktive Schulungsbieter (15 beauftragt)"),
                  QStringLiteral("Kosten: Budget aus der Kostenschätzung 283.400,00 € netto in 15 Kostengruppen, "
                                 "freigegeben"),
                  QStringLiteral("Kalkulation: Kostenermittlung „Kostenschätzung Skiverleih“ mit 15 Kostengruppen, "
                                 "BGF 139,4 m² lt. Energieausweis"),
                  QStringLiteral("LVs: 15 Leistungsverzeichnisse aus ÖNORM-A-2063-Dateien eingelesen, 49 Positionen "
                                 "mit Kalkulationspreisen"),
                  QStringLiteral("Vergabe: 45 Angebote aus ÖNORM-Dateien, 15 Aufträge über %1 € netto")
                      .arg(Seeder::_eur(contracted)),
                  QStringLiteral("Nachträge: 4 (Fels, Mehraushub, Regie Stütze D9, Steckdosen)"),
                  QStringLiteral("Rechnungen: 4 Abschlagsrechnungen (eingegangen, zur Prüfung)"),
              }));

    const QList<ProjectCompany> firms = CompanyDirectoryRepository(service()).projectCompanies(training());
    QMap<ProjectCompanyRole, int> roles;
    // Counts the roles while checking two rules for each firm: the note marks it as training data,
    // either as the whole text or as a suffix in brackets, and no raw name with the ROH- mark has
    // got through.
    for (const ProjectCompany& firm : firms) {
        ++roles[firm.role];
        EXPECT_TRUE(firm.notes == u"Schulungsdaten" || firm.notes.endsWith(u" (Schulungsdaten)"))
            << firm.company.name.toStdString();
        EXPECT_FALSE(firm.company.name.contains(u"ROH-")) << firm.company.name.toStdString();
    }
    // 45 bidders plus the client and the project lead. The bidders split into 15 contractors and
    // 30 others, one contractor for each of the 15 LVs.
    EXPECT_EQ(firms.size(), 47);
    EXPECT_EQ(roles.value(ProjectCompanyRole::contractor), 15);
    EXPECT_EQ(roles.value(ProjectCompanyRole::bidder), 30);

    // The rows per cost group must add up to the total that the budget step has logged, with no
    // cents lost in the rounding of single positions.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SUM(budget) FROM project_cost_control WHERE project_id = ?"), {training()})
            .toDouble(),
        283400.0);
    // No offer is left as "submitted", which would show an LV without a best bidder. This and some
    // of the queries below have no project filter and count the whole table, so they need a
    // database that holds nothing but this run.
    EXPECT_EQ(texts(QStringLiteral("SELECT status || ' ' || COUNT(*) FROM ava_offers GROUP BY status ORDER BY status")),
              QStringList({QStringLiteral("awarded 15"), QStringLiteral("rejected 30")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ava_tenders WHERE project_id = ?"), {training()}).toInt(),
              15);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ava_offer_items WHERE unit_price IS NULL")).toInt(), 0)
        << "every offer file prices every position";
    // In LIKE an underscore stands for exactly one character, so the pattern fixes the form of the
    // date, as in 29.01.2027, and leaves its value open.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ava_contracts WHERE note LIKE 'Auftragsschreiben vom "
                                    "__.__.____, Grundlage ÖNORM B 2110 (Schulungsdaten)'"))
                  .toInt(),
              15);
    EXPECT_EQ(texts(QStringLiteral("SELECT invoice_no FROM ava_invoices ORDER BY invoice_no")),
              QStringList({QStringLiteral("AR-01-1"), QStringLiteral("AR-01-2"), QStringLiteral("AR-03-1"),
                           QStringLiteral("AR-06-1")}));
}
