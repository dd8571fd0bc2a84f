/*
 * Tests the seeder that fills a training project from scenario files. An asset loader supplies raw
 * bytes, text formats have their raw names replaced by sample names, dates move by the days
 * between the scenario's reference date and today, and prepareWorkspace() writes the files and
 * returns the JSON parts of the project. Most tests use a small scenario held in memory, so their
 * expected numbers can be worked out by hand. The last two read the packed scenario, which has to
 * be registered through bundled() first. Tests that write files call freshAppData() before the
 * first write.
 */
#include "core/training/training_project_seeder.h"

#include "core/platform/durable_file.h"
#include "core/training/training_scenario_check.h"
#include "support/error_of.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Seeder = TrainingProjectSeeder;
using ZarnJson::str;

// get() throws when the value is not a string, so a missing or wrongly typed field ends the test
// instead of being compared as an empty text.
QString s(const ordered_json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// A scenario of two plans, one LV, one photo and six rooms of 20.125 m² each, served from memory.
struct SmallScenario {
    QMap<QString, QByteArray> assets;

    // The default reference date is the day that the prepare tests pass as today, which makes
    // their offset 0 and leaves the dates as they are in the data.
    SmallScenario(const char* stichtag = "2027-05-10")
    {
        // Each room is a rectangle of 3.5 by 5.75 m, so the six rooms together have 120.75 m², the
        // figure the project description must show.
        ordered_json rooms = ordered_json::array();
        for (int i = 1; i <= 6; ++i)
            rooms.push_back({{"nummer", str(QStringLiteral("EG.0%1").arg(i))},
                             {"name", "Raum"},
                             {"nutzung", "Lager"},
                             {"punkte_m", {{0, 0}, {3.5, 0}, {3.5, 5.75}, {0, 5.75}}},
                             {"hoehe_m", 2.8}});
        // A brace list whose entries are all pairs starting with a string becomes an object, any
        // other list an array. The extra braces around plans and LVs are therefore needed. Only
        // the first plan has an "aenderung", so both forms of the description get covered.
        const ordered_json data{
            {"szenario",
             {{"stichtag", stichtag},
              {"personen", {{"projektleitung", "ROH-VORNAME ROH-NACHNAME"}}},
              {"hinweis", "Kurz."}}},
            {"projekt", {{"bauherr", "ROH-BAUHERR Freizeit GmbH"}}},
            {"plaene",
             {{{"id", "a101"},
               {"datei", "a.pdf"},
               {"nummer", "X-A-101"},
               {"titel", "Grundriss"},
               {"inhalt", "Räume"},
               {"massstab", "1:50"},
               {"format", "A3"},
               {"status", "Werkplanung"},
               {"index", "b"},
               {"aenderung", "Stützen verschoben"}},
              {{"id", "t101"},
               {"datei", "t.pdf"},
               {"nummer", "X-T-201"},
               {"titel", "Fundamente"},
               {"inhalt", "Fundamente"},
               {"massstab", "1:50"},
               {"format", "A3"},
               {"status", "Werkplanung"},
               {"index", "0"}}}},
            {"modell", "m.ifc"},
            {"lvs", {{{"nr", "01"}, {"datei", "lv1.onlv"}, {"code", "LV 01"}, {"titel", "Baumeister"}}}},
            {"fotos", {"Foto 1.JPG"}},
            {"raeume", rooms},
        };
        const QString root = Seeder::scenarioFolder() + u'/';
        assets.insert(root + QStringLiteral("daten.json"), ZarnJson::writeUtf8(data));
        assets.insert(root + QStringLiteral("plaene/a.pdf"), "%PDF a");
        assets.insert(root + QStringLiteral("plaene/t.pdf"), "%PDF t");
        // Raw names are planted in the model, the LV and the photo, so that a rewritten file can
        // be told from a copied one.
        assets.insert(root + QStringLiteral("modell/m.ifc"), "ISO-10303-21; ROH-BAUHERR");
        assets.insert(root + QStringLiteral("lv/lv1.onlv"), "<onlv>ROH-PM Projektsteuerung GmbH</onlv>");
        assets.insert(root + QStringLiteral("fotos/Foto 1.JPG"), "\xFF\xD8 ROH-BAUHERR");
    }
    Seeder::AssetLoader loader() const
    {
        // The lambda owns a copy of the map. The tests call loader() on a temporary SmallScenario,
        // which is gone before the seeder reads its first file, so a captured reference would
        // dangle.
        return [assets = assets](const QString& path) {
            // An unknown path throws instead of giving empty bytes, so a wrongly built asset path
            // shows up by name.
            if (!assets.contains(path))
                throw ZarnError(QStringLiteral("fehlt: ") + path);
            return assets.value(path);
        };
    }
};

// The packed scenario beside the test program, as the program registers it at start.
bool bundled()
{
    return Seeder::installBundled(QCoreApplication::applicationDirPath());
}

} // namespace

TEST(TrainingProjectSeeder, TextAssetsAreNeutralisedOtherFilesStayByteForByte)
{
    // The single byte FF can never occur in UTF-8, so a text format has to refuse this content,
    // while other formats must hand it back untouched.
    const QByteArray raw = "ROH-BAUHERR Freizeit GmbH, \xFF ROH-BAUHERR";
    const Seeder seeder(QDate(2027, 5, 10), [&](const QString&) { return raw; });
    // The endings are written in mixed case because the choice of text formats must not depend on
    // case.
    for (const char* path : {"x/daten.JSON", "x/lv.Onlv", "x/m.ifc"})
        EXPECT_EQ(errorOf([&] { seeder._loadAsset(QString::fromLatin1(path)); }),
                  QStringLiteral("Die Schulungsdatei „%1“ ist kein gültiges UTF-8.").arg(QLatin1String(path)))
            << path;
    // XML is not among the rewritten formats, so it passes through like a picture, raw names
    // included.
    for (const char* path : {"x/a.pdf", "x/b.jpg", "x/c.xml"})
        EXPECT_EQ(seeder._loadAsset(QString::fromLatin1(path)), raw) << path;

    // The same name appears in its long and its short form. If the short one were replaced first,
    // the long form would never match.
    const QByteArray utf8 = "ROH-BAUHERR Freizeit GmbH | ROH-BAUHERR | ROH-VORNAME ROH-NACHNAME | ROH-NACHNAME";
    const Seeder text(QDate(2027, 5, 10), [&](const QString&) { return utf8; });
    const QByteArray sample = "Skiverleih Musterdorf GmbH | Skiverleih Musterdorf | Martin Mustermann | Mustermann";
    EXPECT_EQ(text._loadAsset(QStringLiteral("x/daten.JSON")), sample);
    EXPECT_EQ(text._loadAsset(QStringLiteral("x/lv.Onlv")), sample);
    EXPECT_EQ(text._loadAsset(QStringLiteral("x/a.pdf")), utf8);
}

TEST(TrainingProjectSeeder, NameTableReplacesLongFormsBeforeTheShortOnes)
{
    const auto& table = Seeder::nameTable();
    // Fixes the number of pairs, so this line has to change along with the table.
    ASSERT_EQ(table.size(), 12u);
    // An earlier raw text inside a later one would cut the later one apart before it is seen.
    for (size_t later = 0; later < table.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier)
            EXPECT_FALSE(table[later].first.contains(table[earlier].first))
                << table[later].first.toStdString() << " / " << table[earlier].first.toStdString();
    for (const auto& [raw, sample] : table) {
        // Each raw text must give exactly its own sample, which also shows that no later pair
        // rewrites what an earlier one has put in.
        EXPECT_EQ(Seeder::neutralText(raw), sample);
        EXPECT_FALSE(sample.contains(u"ROH-")) << sample.toStdString();
    }
    // "ROH-BAUHERR-STRASSE 1" begins with the short client name. Replacing that first would leave
    // a stray "-STRASSE 1" behind.
    EXPECT_EQ(
        Seeder::neutralText(QStringLiteral("Bauherr: ROH-BAUHERR Freizeit GmbH, ROH-BAUHERR-STRASSE 1, 0000 ROH-ORT")),
        QStringLiteral("Bauherr: Skiverleih Musterdorf GmbH, Talstraße 12, 6000 Musterdorf"));
    EXPECT_EQ(Seeder::neutralText(QStringLiteral("Angebot ROH-STAHLBAU Nr. 26-117 von ROH-STAHLBAU Stahlbau GmbH")),
              QStringLiteral("Angebot Stahlbau Beispiel Nr. 26-117 von Stahlbau Beispiel GmbH"));
}

TEST(TrainingProjectSeeder, DatesMoveByWholeCalendarDays)
{
    // The offset is today minus the reference date. From 10 May to 18 August 2027 it is 21 + 30 +
    // 31 + 18 = 100 days, which moves 22 January to 2 May. A today before the reference date gives
    // a negative offset and moves dates back.
    const struct {
        const char* stichtag;
        QDate today;
        int offset;
        const char* date;
        QDate moved;
    } cases[] = {
        {"2027-05-10", QDate(2027, 5, 10), 0, "2027-01-22", QDate(2027, 1, 22)},
        {"2027-05-10", QDate(2027, 8, 18), 100, "2027-01-22", QDate(2027, 5, 2)},
        // Before the spring change of summer time: the short night does not cost a day.
        {"2027-03-20", QDate(2027, 4, 10), 21, "2027-03-27T23:30:00", QDate(2027, 4, 17)},
        {"2026-12-01", QDate(2026, 12, 21), 20, "2026-12-20", QDate(2027, 1, 9)},
        {"2027-05-10", QDate(2027, 5, 1), -9, "2027-01-31", QDate(2027, 1, 22)},
    };
    for (const auto& c : cases) {
        Seeder seeder(c.today, SmallScenario(c.stichtag).loader());
        // Until _offsetDays() has run, date() only parses. That call reads the data file and keeps
        // the result for later calls, so the order of these two checks matters. A time of day is
        // dropped, as left(10) does here.
        EXPECT_EQ(seeder.date(QString::fromLatin1(c.date)),
                  QDate::fromString(QString::fromLatin1(c.date).left(10), Qt::ISODate))
            << "no offset before it is computed";
        EXPECT_EQ(seeder._offsetDays(), c.offset) << c.stichtag;
        EXPECT_EQ(seeder.date(QString::fromLatin1(c.date)), c.moved) << c.date;
    }
    Seeder bad(QDate(2027, 5, 10), SmallScenario("kein Datum").loader());
    EXPECT_EQ(errorOf([&] { bad._offsetDays(); }), "Ungültiges Datum im Schulungsszenario: „kein Datum“.");
}

TEST(TrainingProjectSeeder, PlanPointPolygonsIdsAndNumbers)
{
    const ordered_json plan{{"rahmen_m", {-1.0, -1.0, 15.0, 11.0}}, {"papier_mm", {320.0, 240.0}}};
    // The frame runs from (-1, -1) to (15, 11) in metres, so this is its upper left corner. It
    // lands at the margin of 8 on both axes, because y grows upwards in the plan but downwards on
    // the page.
    EXPECT_EQ(Seeder::planPoint(plan, -1, 11), (ordered_json{{"dx", 8.0}, {"dy", 8.0}}));
    const ordered_json corner = Seeder::planPoint(plan, 15, -1);
    // The opposite corner is a full paper size away, in points of 1/72 inch: 320 * 72 / 25.4 + 8
    // is about 915.09.
    EXPECT_NEAR(corner["dx"].get<double>(), 320 * 72 / 25.4 + 8, 1e-9);
    EXPECT_NEAR(corner["dy"].get<double>(), 240 * 72 / 25.4 + 8, 1e-9);
    EXPECT_NE(errorOf([] { Seeder::planPoint(ordered_json::object(), 0, 0); }), "<no error>");

    // The last point is not repeated, the polygon closes by itself. That is why two points 5 apart
    // have a perimeter of 10, there and back.
    const std::vector<Seeder::Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<Seeder::Point> clockwise{{0, 0}, {0, 2}, {3, 2}, {3, 0}};
    const std::vector<Seeder::Point> anticlockwise{{0, 0}, {3, 0}, {3, 2}, {0, 2}};
    // The direction of the points must not matter, so the sign of the computed area has to be
    // dropped.
    EXPECT_EQ(Seeder::polygonArea(clockwise), 6);
    EXPECT_EQ(Seeder::polygonArea(anticlockwise), 6);
    EXPECT_EQ(Seeder::polygonArea({{0, 0}, {1, 1}, {2, 2}}), 0);
    // Negative zero equals zero in a comparison, so only the sign bit can show that the result is
    // a plain 0.
    EXPECT_FALSE(std::signbit(Seeder::polygonArea({{0, 0}, {1, 1}, {2, 2}})));
    EXPECT_EQ(Seeder::polygonArea({}), 0);
    EXPECT_EQ(Seeder::polygonArea({{0, 0}, {4, 4}}), 0);
    EXPECT_NEAR(Seeder::polygonPerimeter(square), 4, 1e-12);
    EXPECT_NEAR(Seeder::polygonPerimeter({{0, 0}, {3, 4}}), 10, 1e-12);
    EXPECT_EQ(Seeder::polygonPerimeter({}), 0);
    // A negative input gives 0 here, where std::sqrt would give NaN and spoil every sum it enters.
    EXPECT_EQ(Seeder::_sqrt(-4), 0);
    EXPECT_NEAR(Seeder::_sqrt(2), std::sqrt(2.0), 1e-15);

    EXPECT_EQ(Seeder::roomId(QStringLiteral("EG.06")), "ovrs-raum-eg-06");
    EXPECT_EQ(Seeder::roomId(QStringLiteral("EG.01.a")), "ovrs-raum-eg-01-a");
    EXPECT_EQ(Seeder::levelId(QStringLiteral("Gruendung")), "ovrs-gruendung");
    // Plan ids keep their case, while room, level and document ids are lowered.
    EXPECT_EQ(Seeder::planId(QStringLiteral("A101")), "ovrs-plan-A101");
    EXPECT_EQ(Seeder::documentId(QStringLiteral("Foto 1.JPG")), "ovrs-doc-foto-1-jpg");
    // Blank, dash and blank together become a single hyphen, so a run of other characters does not
    // leave a row of hyphens.
    EXPECT_EQ(Seeder::documentId(QStringLiteral("LV01 – Bau.onlv")), "ovrs-doc-lv01-bau-onlv");

    // Amounts use a dot between thousands, a comma before the cents and exactly two decimals:
    // 1234567.891 becomes 1.234.567,89.
    const std::pair<double, const char*> money[] = {{1000, "1.000,00"},   {100, "100,00"},
                                                    {1234.5, "1.234,50"}, {1234567.891, "1.234.567,89"},
                                                    {139.4, "139,40"},    {0, "0,00"}};
    for (const auto& [amount, text] : money)
        EXPECT_EQ(Seeder::_eur(amount), QString::fromUtf8(text)) << amount;
    // As a double, 1.005 lies slightly below its decimal value, and times 100 it is
    // 100.49999999999999. Simple rounding would give 1.00, so the method has to make up for that.
    // Halves go away from zero, also for negative amounts.
    EXPECT_EQ(Seeder::_round2(1.005), 1.01);
    EXPECT_EQ(Seeder::_round2(-1.005), -1.01);
    EXPECT_EQ(Seeder::_round2(2.675), 2.68);

    // The letter gives the discipline, but the type needs the letter and the number: 201 is an
    // elevation under A and a detail under T.
    const std::tuple<const char*, const char*, const char*> kinds[] = {
        {"SV-A-101", "Grundriss", "Architektur"}, {"SV-E-101", "Grundriss", "Elektro"},
        {"SV-T-201", "Detail", "Tragwerk"},       {"SV-A-301", "Schnitt", "Architektur"},
        {"SV-A-201", "Ansicht", "Architektur"},   {"SV-H-101", "Grundriss", "Haustechnik"},
    };
    for (const auto& [number, type, discipline] : kinds) {
        EXPECT_EQ(Seeder::planType(QLatin1String(number)), QLatin1String(type)) << number;
        EXPECT_EQ(Seeder::discipline(QLatin1String(number)), QLatin1String(discipline)) << number;
    }
}

TEST(TrainingProjectSeeder, PrepareWritesTheFilesAndTheWorkspaceParts)
{
    ZarnTestEnv::freshAppData();
    Seeder seeder(QDate(2027, 5, 10), SmallScenario().loader());
    const TrainingProjectParts parts = seeder.prepareWorkspace();
    const QDir folder(Seeder::trainingFolder());

    EXPECT_TRUE(parts.project["description"].get<std::string>().find("Nutzfläche 120,75 m² in 6 Räumen.") !=
                std::string::npos);
    EXPECT_EQ(s(parts.project["client"]), "Skiverleih Musterdorf GmbH");
    EXPECT_EQ(s(parts.project["projectManager"]), "Martin Mustermann");
    // The value is larger than a signed 32-bit integer can hold, so it has to stay a 64-bit
    // number.
    EXPECT_EQ(parts.project["colorValue"], 4280250251LL);

    ASSERT_EQ(parts.plans.size(), 2);
    const ordered_json& a = parts.plans[0];
    // The index "b" is shown as a capital letter but goes into the id in lower case.
    EXPECT_EQ(s(a["revisions"][0]["revision"]), "B");
    EXPECT_EQ(s(a["revisions"][0]["id"]), "ovrs-plan-a101-rev-b");
    EXPECT_TRUE(s(a["description"]).endsWith(QStringLiteral(" Index B: Stützen verschoben.")));
    EXPECT_EQ(s(a["levelId"]), "ovrs-eg");
    const ordered_json& t = parts.plans[1];
    EXPECT_EQ(s(t["revisions"][0]["revision"]), "0");
    // This plan has no change note, so the sentence about the index is left out completely.
    EXPECT_EQ(s(t["description"]), "Fundamente. Maßstab 1:50, A3. Werkplanung, keine geprüfte Ausführungsplanung.");
    EXPECT_EQ(s(t["levelId"]), "ovrs-gruendung");
    EXPECT_EQ(s(t["floor"]), "Gründung");
    EXPECT_EQ(s(t["planType"]), "Detail");
    EXPECT_EQ(t["sortOrder"], 1);

    // The map uses the plain id from the data file, not the prefixed id that the plan entry
    // carries.
    EXPECT_EQ(parts.planPaths.value(QStringLiteral("a101")), folder.filePath(QStringLiteral("Plaene/a.pdf")));
    EXPECT_EQ(parts.modelPath, folder.filePath(QStringLiteral("Modell/m.ifc")));
    QFile model(parts.modelPath);
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    EXPECT_EQ(model.readAll(), "ISO-10303-21; Skiverleih Musterdorf");
    const QString photo = folder.filePath(QStringLiteral("Dokumente/06 Fotos/Foto 1.JPG"));
    EXPECT_EQ(parts.photoPaths.value(QStringLiteral("Foto 1.JPG")), photo);
    QFile photoFile(photo);
    ASSERT_TRUE(photoFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(photoFile.readAll(), "\xFF\xD8 ROH-BAUHERR") << "pictures are never rewritten";

    ASSERT_EQ(parts.documents.size(), 3);
    QStringList ids;
    for (const ordered_json& document : parts.documents) {
        ids << s(document["id"]);
        EXPECT_EQ(s(document["levelId"]), "ovrs-eg");
        EXPECT_EQ(s(document["createdBy"]), "Martin Mustermann");
    }
    // One model, one LV and one photo, in that order. The plans are not listed as documents.
    EXPECT_EQ(ids, QStringList({"ovrs-doc-m-ifc", "ovrs-doc-lv1-onlv", "ovrs-doc-foto-1-jpg"}));
    const ordered_json& lv = parts.documents[1];
    EXPECT_EQ(s(lv["folderId"]), "system:zarnova-schulung:04:1");
    EXPECT_EQ(s(lv["title"]), "LV 01 Baumeister – Ausschreibung ÖNORM A 2063");
    EXPECT_EQ(s(lv["createdAt"]), "2026-11-02T00:00:00.000");
    // The size must be that of the file as written: 38 bytes with the sample name, where the raw
    // asset has 41.
    EXPECT_EQ(lv["revisions"][0]["sizeBytes"], QByteArray("<onlv>Muster Baumanagement GmbH</onlv>").size());
    EXPECT_EQ(s(parts.documents[2]["description"]),
              "Bild der Gründung (Rundstützen und Leerrohre), für die Schulung gezeichnet. Schulungsdaten.");
}

TEST(TrainingProjectSeeder, AFileThatCannotBeReplacedIsKeptWhenItExists)
{
    ZarnTestEnv::freshAppData();
    const QString locked = QDir(Seeder::trainingFolder()).filePath(QStringLiteral("Plaene/a.pdf"));
    // From here on, writing this one path fails. The callback refers to the local variable locked,
    // so it has to be removed again before the test ends.
    ZarnPlatform::setWriteFaultForTests([&](const QString& target) { return target == locked; });
    Seeder first(QDate(2027, 5, 10), SmallScenario().loader());
    // No earlier copy exists yet, so there is nothing to fall back on and the run has to stop with
    // an error.
    EXPECT_NE(errorOf([&] { first.prepareWorkspace(); }).indexOf(QStringLiteral("konnte nicht geschrieben werden")),
              -1);

    // The fault is lifted while the test puts its own file in place, as if a user had the plan in
    // work.
    ZarnPlatform::setWriteFaultForTests({});
    QDir().mkpath(QFileInfo(locked).absolutePath());
    QFile open(locked);
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    open.write("in Bearbeitung");
    open.close();
    ZarnPlatform::setWriteFaultForTests([&](const QString& target) { return target == locked; });
    Seeder second(QDate(2027, 5, 10), SmallScenario().loader());
    const TrainingProjectParts parts = second.prepareWorkspace();
    // Removed before the next ASSERT, which could leave the test early with the fault still set.
    ZarnPlatform::setWriteFaultForTests({});
    EXPECT_EQ(parts.planPaths.value(QStringLiteral("a101")), locked);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    // The old content stays, and the path is returned as if the file had been written.
    EXPECT_EQ(open.readAll(), "in Bearbeitung");
    EXPECT_EQ(parts.documents.size(), 3) << "the run goes on";
}

TEST(TrainingScenario, ThePackedFilesReadBackAsTheDataFileSays)
{
    ASSERT_TRUE(bundled()) << "schulung.rcc beside the test program";
    // Without a loader argument the seeder reads the packed files registered above.
    Seeder seeder(QDate(2027, 5, 10));
    const ordered_json report = TrainingScenarioCheck::run(seeder);
    EXPECT_EQ(report["problems"], ordered_json::array()) << report["problems"].dump();
    EXPECT_EQ(report["plans"].size(), 11u);
    for (const ordered_json& plan : report["plans"])
        EXPECT_GE(plan["pages"].get<int>(), 1) << plan.dump();
    ASSERT_EQ(report["lvs"].size(), 15u);
    for (const ordered_json& lv : report["lvs"]) {
        EXPECT_TRUE(lv["equal"].get<bool>()) << lv.dump();
        for (const ordered_json& offer : lv["offers"])
            EXPECT_FALSE(s(offer["bidder"]).contains(u"ROH-")) << offer.dump();
    }
    EXPECT_EQ(report["offers"], (ordered_json{{"count", 45}, {"pricedOnEveryNormalPosition", 45}}));
    const ordered_json& model = report["model"];
    EXPECT_EQ(model["storeys"], (ordered_json{"Gründung", "EG", "Dach"}));
    EXPECT_EQ(model["spaces"], (ordered_json{"EG.01", "EG.02", "EG.03", "EG.04", "EG.05", "EG.06"}));
    EXPECT_EQ(model["columns"], 15);
    // The id read from the model file must match the one in the data file, as the two are separate
    // sources for the same column.
    EXPECT_EQ(s(model["TWP-D7"]["guid"]), s(seeder.data()["bauteile"]["TWP-D7"]["guid"]));
    EXPECT_EQ(s(seeder.data()["projekt"]["bauherr"]), "Skiverleih Musterdorf GmbH");
}

TEST(TrainingScenario, PrepareOnTheRealScenarioAtTheReferenceDayAndLater)
{
    ASSERT_TRUE(bundled());
    // The second day is 100 days after the first, and all three dates move by the same amount: 30
    // October 2026 becomes 7 February 2027.
    for (const auto& [today, start, end, revised] :
         {std::tuple{QDate(2027, 5, 10), "30.10.2026", "13.08.2027", "31.10.2026"},
          std::tuple{QDate(2027, 8, 18), "07.02.2027", "21.11.2027", "08.02.2027"}}) {
        // Each pass starts with an empty folder, so the file count at the end covers this pass
        // alone.
        ZarnTestEnv::freshAppData();
        Seeder seeder(today);
        const TrainingProjectParts parts = seeder.prepareWorkspace();
        EXPECT_EQ(s(parts.project["startDate"]), start);
        EXPECT_EQ(s(parts.project["endDate"]), end);
        for (const ordered_json& plan : parts.plans)
            EXPECT_EQ(s(plan["revisions"][0]["date"]), revised);
        EXPECT_EQ(parts.plans.size(), 11);
        // One model, 15 LVs and four photos.
        EXPECT_EQ(parts.documents.size(), 1 + 15 + 4);
        for (const QString& folder :
             {QStringLiteral("Plaene"), QStringLiteral("Modell"), QStringLiteral("Dokumente/02 Modell"),
              QStringLiteral("Dokumente/04 Leistungsverzeichnisse"), QStringLiteral("Dokumente/06 Fotos")})
            EXPECT_TRUE(QDir(Seeder::trainingFolder()).exists(folder)) << folder.toStdString();
        EXPECT_EQ(QDir(QDir(Seeder::trainingFolder()).filePath(QStringLiteral("Plaene"))).entryList(QDir::Files).size(),
                  11);
    }
    // There is no fresh folder here, so this run meets the files that the second pass has just
    // written.
    Seeder seeder(QDate(2027, 5, 10));
    const TrainingProjectParts parts = seeder.prepareWorkspace();
    const ordered_json& project = parts.project;
    EXPECT_EQ(s(project["number"]), "SCHULUNG-SKI-01");
    EXPECT_EQ(s(project["name"]), "SCHULUNG – Skiverleih Musterdorf");
    EXPECT_EQ(s(project["location"]), "6000 Musterdorf");
    EXPECT_NE(s(project["description"]).indexOf(QStringLiteral("Nutzfläche 123,60 m² in 6 Räumen.")), -1);
    const ordered_json& levels = parts.structure["buildings"][0]["levels"];
    ASSERT_EQ(levels.size(), 3u);
    // Joining the codes checks their values and the order of the levels, from the foundation up to
    // the roof, in one comparison.
    EXPECT_EQ(s(levels[0]["code"]) + s(levels[1]["code"]) + s(levels[2]["code"]), "FUEGDA");
    EXPECT_EQ(levels[1]["rooms"].size(), 6u);
    EXPECT_EQ(s(levels[1]["rooms"][5]["id"]), "ovrs-raum-eg-06");
    // Collects the plans on the foundation level. Just one may be there, so a plan assigned to the
    // wrong level makes the list differ.
    QStringList foundation;
    for (const ordered_json& plan : parts.plans)
        if (s(plan["levelId"]) == u"ovrs-gruendung")
            foundation << s(plan["planId"]);
    EXPECT_EQ(foundation, QStringList{"ovrs-plan-t101"});
}
