/*
 * Checks how IFC files are filed in the project database: what discipline and building a path
 * yields, in which order live models are listed, and what a save, a repeated save, a removal and a
 * failed save leave behind. The path checks need no database, while the fixture tests write
 * through BimRepository and then read back both through it and by plain SQL in cell(). Storeys,
 * spaces and elements are keyed by model id, colon and GUID, so a test can address a child row
 * from the id the first save returned. Most saves use a summary built in memory, because saveModel
 * takes the parsed content separately from the path.
 */
#include "core/bim/ifc_model.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_connection.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(BimRepository, DisciplineAndBuildingOfModelFiles)
{
    // Each row holds path, expected discipline and expected building. Position matters for the
    // codes: AR counts as the second part of P1-AR-MODEL-A-EG-01-00 and the first of AR-PLAN-01,
    // but not in PLAN-AR-01 or the two-part AR-PLAN. A folder can decide too, as "02 Statik" gives
    // Tragwerk. A building needs a letter in the right place: HAUS-AB has two letters and yields
    // none, and neither does the T in P1-AR-MODEL-T-EG.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"P1-AR-MODEL-A-EG-01-00.ifc", "Architektur", "A"},
        {"C:\\Modelle\\P1-HLKSE-REV-B.ifc", "Haustechnik", ""},
        {"P1-XX-PLAN-A.ifc", "Sonstige", ""},
        {"AR-PLAN-01.ifc", "Architektur", ""},
        {"PLAN-AR-01.ifc", "Sonstige", ""},
        {"AR-PLAN.ifc", "Sonstige", ""},
        {"P1-AR-MODEL-T-EG.ifc", "Architektur", ""},
        {"/projekt/02 Statik/Modell.ifc", "Tragwerk", ""},
        {"/projekt/Brandschutz/Modell.ifc", "Sonstige", ""},
        {"Haus A.ifc", "Architektur", "A"},
        {"Haus_b Tragwerk.ifc", "Tragwerk", "B"},
        {"HAUS-AB.ifc", "Sonstige", ""},
        {"Nord_FAS_West.ifc", "Fassade", ""},
        {"Modell.ifc", "Sonstige", ""},
    };
    for (const auto& [path, discipline, building] : cases) {
        EXPECT_EQ(BimRepository::disciplineFor(QString::fromUtf8(path)), QString::fromUtf8(discipline)) << path;
        EXPECT_EQ(BimRepository::buildingFor(QString::fromUtf8(path)), QString::fromUtf8(building)) << path;
    }
}

namespace {

using BimModels = ZarnDatabaseFixture;

// Writes the row directly instead of through saveModel, so a test can choose the id, building and
// deletion mark itself. The default deletedAt is an invalid QVariant, which leaves the model live.
void insertModel(const QString& id, const QString& project, const QString& building, const QString& discipline,
                 const QString& name, const QVariant& deletedAt = {})
{
    ZarnTestDatabase::insertRow(ZarnDatabase::instance().database(), QStringLiteral("bim_models"),
                                {{"id", id},
                                 {"project_id", project},
                                 {"building", building},
                                 {"discipline", discipline},
                                 {"name", name},
                                 {"file_path", QStringLiteral("C:\\Modelle\\") + name + QStringLiteral(".ifc")},
                                 {"deleted_at", deletedAt}});
}

} // namespace

TEST_F(BimModels, LiveModelsOfTheProjectByBuildingDisciplineAndName)
{
    // The rows go in out of order, so insertion order cannot satisfy the check. m5 is marked as
    // deleted and m6 belongs to p2, so both must be absent.
    insertModel("m1", "p1", "B", "Architektur", "Haus B");
    insertModel("m2", "p1", "A", "Tragwerk", "Statik A");
    insertModel("m3", "p1", "A", "Architektur", "Zimmer");
    insertModel("m4", "p1", "A", "Architektur", "Anbau");
    insertModel("m5", "p1", "A", "Architektur", "Alt", "2026-01-01T00:00:00");
    insertModel("m6", "p2", "A", "Architektur", "Fremd");

    QStringList ids;
    for (const BimModelRecord& model : BimRepository().models("p1"))
        ids << model.id;
    // Building sorts first, then discipline, then name: within A, Anbau (m4) and Zimmer (m3) are
    // Architektur and precede Statik A (m2), and Haus B (m1) follows last.
    EXPECT_EQ(ids, (QStringList{"m4", "m3", "m2", "m1"}));
    EXPECT_TRUE(BimRepository().models("p3").isEmpty());
}

TEST_F(BimModels, RecordReadsMissingValuesAsEmptyAndKnowsItsFile)
{
    // The name column is absent and storey_count is present but null; both cases must give a
    // usable default. With no file path either, fileExists() has to answer false.
    const BimModelRecord bare = BimModelRecord::fromRow(ZarnRow{{"id", "m1"}, {"storey_count", QVariant()}});
    EXPECT_EQ(bare.id, "m1");
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(bare.storeyCount, 0);
    EXPECT_FALSE(bare.fileExists());

    const QString folder = ZarnTestEnv::freshDir();
    BimModelRecord model;
    model.filePath = folder + QStringLiteral("/Haus A.ifc");
    EXPECT_EQ(model.fileName(), "Haus A.ifc");
    EXPECT_FALSE(model.fileExists());
    // Opening for writing creates an empty file, which is enough. The same record answered false
    // just before, so fileExists() has to look at the disk on each call instead of keeping its
    // first answer.
    QFile file(model.filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(model.fileExists());
    // The file name must also be cut at backslashes, whatever separator the platform running the
    // test uses.
    model.filePath = QStringLiteral("C:\\Modelle\\Haus B.ifc");
    EXPECT_EQ(model.fileName(), "Haus B.ifc");
}

// A building found in the path wins over the summary, as Haus_b gives B although the summary says
// Haus C. The summary fills in only when the path yields nothing and it holds exactly one
// building: with two, Modell.ifc stays empty, as it would be ambiguous which to take. In
// P1-AR-MODEL-A the closing A does not count as a building, so C comes from the summary, whereas
// P1-AR-MODEL-A-EG gives A.
TEST(BimRepository, BuildingFromTheSummaryOnlyWithOneBuilding)
{
    IfcModelSummary one;
    one.buildings = {{QStringLiteral("Gebäude"), QStringLiteral("Haus C")}};
    IfcModelSummary two = one;
    two.buildings.append({QStringLiteral("Haus D"), QString()});
    const std::tuple<const char*, const IfcModelSummary*, const char*> cases[] = {
        {"P1-AR-MODEL-T-EG.ifc", &one, "C"}, {"P1-AR-MODEL-T-EG.ifc", nullptr, ""}, {"Modell.ifc", &two, ""},
        {"Haus_b Tragwerk.ifc", &one, "B"},  {"P1-AR-MODEL-A-EG.ifc", &one, "A"},   {"P1-AR-MODEL-A.ifc", &one, "C"},
    };
    for (const auto& [path, summary, building] : cases)
        EXPECT_EQ(BimRepository::buildingFor(QString::fromUtf8(path), summary), QString::fromUtf8(building)) << path;
}

namespace {

// The name is derived from the GUID, so W0 is called "W0 Name" and equal arguments give equal
// content on a repeated import. An empty storey stands for an element that lies in no storey.
IfcElementInfo element(const QString& guid, const QString& type, const QString& storey)
{
    IfcElementInfo e;
    e.guid = guid;
    e.ifcType = type;
    e.name = guid + QStringLiteral(" Name");
    e.storeyGuid = storey;
    return e;
}

// Two storeys, EG with spaces R1 and R2, OG with R3, and the given number of walls in EG.
IfcModelSummary smallModel(int walls = 3)
{
    IfcModelSummary m;
    m.schema = QStringLiteral("IFC4");
    m.application = QStringLiteral("Test");
    // The last field takes the same number of walls that the loop below appends, so the storey
    // agrees with the element list; OG gets 0.
    IfcStoreyInfo eg{QStringLiteral("S-EG"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss"), 0.0, {}, walls};
    eg.spaces = {
        {QStringLiteral("R1"), QStringLiteral("0.01"), QStringLiteral("Flur"), QStringLiteral("S-EG"), 12.5, {}},
        {QStringLiteral("R2"), QStringLiteral("0.02"), QStringLiteral("Bad"), QStringLiteral("S-EG"), {}, {}}};
    IfcStoreyInfo og{QStringLiteral("S-OG"), QStringLiteral("OG"), QString(), 3.0, {}, 0};
    og.spaces = {
        {QStringLiteral("R3"), QStringLiteral("1.01"), QStringLiteral("Zimmer"), QStringLiteral("S-OG"), 20.0, {}}};
    m.storeys = {eg, og};
    // The GUIDs run from W0 to W(walls - 1), so a larger model contains the elements of a smaller
    // one unchanged. Tests rely on this numbering when they pick an element by index or GUID.
    for (int i = 0; i < walls; ++i)
        m.elements.append(element(QStringLiteral("W%1").arg(i), QStringLiteral("IfcWall"), QStringLiteral("S-EG")));
    return m;
}

// Uses EXPECT_TRUE because the ASSERT macros of GoogleTest work only in functions returning void.
// The QFile is closed by its destructor before the path is returned, so the caller sees the full
// size on disk. The default bytes are no complete IFC file, which suffices where the summary is
// supplied separately.
QString writeFile(const QString& path, const QByteArray& bytes = "ISO-10303-21;")
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Reads a single value straight from the tables, so that stored columns are checked independently
// of how the repository builds its records.
QVariant cell(const QString& sql, const QVariantList& args = {})
{
    return ZarnDatabase::instance().database().scalar(sql, args);
}

} // namespace

TEST_F(BimModels, SaveStoresTheModelWithItsStoreysSpacesAndElements)
{
    // This test goes through the real reader, so the expected 2 storeys, 3 spaces and 14 elements
    // come from parsing these bytes. The same bytes are written to disk to give saveModel a file
    // whose size it can record.
    const QByteArray house = IfcFixture::house2x3();
    const QString path = writeFile(ZarnTestEnv::freshDir() + QStringLiteral("/P1-AR-MODEL-A-EG-01-00.ifc"), house);
    const IfcModelSummary summary = IfcModelReader::read(house);
    const BimModelRecord model = BimRepository().saveModel("p1", path, summary);

    EXPECT_TRUE(model.id.startsWith("bim_")) << model.id.toStdString();
    EXPECT_EQ(model.name, "P1-AR-MODEL-A-EG-01-00");
    EXPECT_EQ(model.discipline, "Architektur");
    EXPECT_EQ(model.building, "A");
    EXPECT_EQ(model.fileSize, house.size());
    EXPECT_EQ(model.schemaName, "IFC2X3");
    EXPECT_EQ(std::tie(model.storeyCount, model.spaceCount, model.elementCount), std::make_tuple(2, 3, 14));
    // Every child row carries its model and is named by it and its GUID.
    const std::pair<const char*, int> children[] = {{"bim_storeys", 2}, {"bim_spaces", 3}, {"bim_elements", 14}};
    // A table name cannot be bound as a parameter, so it is put in with arg(), while the model id
    // is bound twice: once to select the rows and once to rebuild the expected id. A row whose id
    // breaks the pattern drops out of the count and the comparison fails.
    for (const auto& [table, count] : children)
        EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE model_id = ? AND id = ? || ':' || guid")
                           .arg(QLatin1String(table)),
                       {model.id, model.id})
                      .toInt(),
                  count)
            << table;
    const QList<BimStoreyRecord> storeys = BimRepository().storeys(model.id);
    ASSERT_EQ(storeys.size(), 2);
    EXPECT_EQ(storeys[0].name, "EG");
    EXPECT_EQ(storeys[1].name, "OG");
    // The inner query sorts before group_concat joins the values, which makes the text
    // predictable. Numbering has to start at 0 and have no gap.
    EXPECT_EQ(cell("SELECT group_concat(sort_order) FROM (SELECT sort_order FROM bim_storeys WHERE model_id = ? "
                   "ORDER BY sort_order)",
                   {model.id})
                  .toString(),
              "0,1");
    // Times are local, without a zone.
    EXPECT_FALSE(model.importedAt.endsWith('Z'));
    // The modification time is filled because the file exists; a path without a file leaves it
    // empty, as TypeCountsRemovalAndRestore checks.
    EXPECT_FALSE(cell("SELECT file_modified FROM bim_models WHERE id = ?", {model.id}).toString().isEmpty());
}

TEST_F(BimModels, ReimportUnderThePathInOtherCaseKeepsTheModelAndItsLinks)
{
    const QString folder = ZarnTestEnv::freshDir();
    // Two fixed times a day apart let the checks tell the stamps apart: importedAt must stay that
    // of the first save, while updated_at must become 2 March, 09:00.
    ZarnClock::Override first(ZarnDateTime::local(2026, 3, 1, 8));
    const BimModelRecord before =
        BimRepository().saveModel("p1", writeFile(folder + QStringLiteral("/x.ifc")), smallModel());
    // These links are set after the import and are not part of the IFC content, so a repeated save
    // has to carry them over by GUID. The keys are the full child row ids.
    BimRepository().linkStructure({{before.id + ":S-EG", "level-eg"}, {before.id + ":S-OG", "level-og"}},
                                  {{before.id + ":R1", "room-1"}});

    // The OG left the file, a DG came in; an element lies in no storey; two share a GUID.
    IfcModelSummary next = smallModel();
    // Changing the GUID amounts to removing S-OG and adding S-DG. The link to level-og must vanish
    // with the old storey and not pass to the new one. R3 keeps its own GUID and only moves to the
    // other storey.
    next.storeys[1].guid = QStringLiteral("S-DG");
    next.storeys[1].spaces[0].storeyGuid = QStringLiteral("S-DG");
    next.elements.append(element(QStringLiteral("FREE"), QStringLiteral("IfcBuildingElementProxy"), QString()));
    // The row id is made from the GUID, so two elements with GUID W0 can give only one row. The
    // later one wins, hence IfcSlab. Of the five elements, four rows remain: W0, W1, W2 and FREE.
    IfcElementInfo twin = element(QStringLiteral("W0"), QStringLiteral("IfcSlab"), QStringLiteral("S-EG"));
    next.elements.append(twin);
    ZarnClock::Override later(ZarnDateTime::local(2026, 3, 2, 9));
    // The existing model is found without regard to case, but the stored path takes the new
    // spelling.
    const BimModelRecord after = BimRepository().saveModel("p1", QStringLiteral("%1/X.IFC").arg(folder), next);

    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.importedAt, before.importedAt);
    EXPECT_EQ(after.filePath, folder + QStringLiteral("/X.IFC"));
    EXPECT_EQ(cell("SELECT updated_at FROM bim_models WHERE id = ?", {after.id}).toString(),
              ZarnDateTime::local(2026, 3, 2, 9).toIso8601());
    EXPECT_EQ(cell("SELECT COUNT(*) FROM bim_models").toInt(), 1);
    QMap<QString, QString> levels;
    for (const BimStoreyRecord& s : BimRepository().storeys(after.id))
        levels.insert(s.guid, s.levelId);
    EXPECT_EQ(levels, (QMap<QString, QString>{{"S-EG", "level-eg"}, {"S-DG", ""}}));
    EXPECT_EQ(cell("SELECT room_id FROM bim_spaces WHERE id = ?", {after.id + ":R1"}).toString(), "room-1");
    EXPECT_EQ(cell("SELECT storey_id FROM bim_spaces WHERE id = ?", {after.id + ":R3"}).toString(), after.id + ":S-DG");
    EXPECT_EQ(cell("SELECT storey_id FROM bim_elements WHERE id = ?", {after.id + ":FREE"}).toString(), "");
    EXPECT_EQ(cell("SELECT COUNT(*) FROM bim_elements WHERE model_id = ?", {after.id}).toInt(), 4);
    EXPECT_EQ(cell("SELECT ifc_type FROM bim_elements WHERE id = ?", {after.id + ":W0"}).toString(), "IfcSlab");
}

TEST_F(BimModels, AReimportRewritesOnlyTheElementsThatChanged)
{
    // Maps each GUID to the SQLite rowid of its row, so a row left in place can be told from one
    // that was inserted again under another number. QMap sorts by key, which fixes the order
    // expected from keys() below.
    const auto rowids = [&](const QString& model) {
        QMap<QString, qint64> out;
        db().forEach(QStringLiteral("SELECT guid, rowid FROM bim_elements WHERE model_id = ?"), {model},
                     [&](const ZarnRowView& row) { out.insert(row.text(0), row.int64(1)); });
        return out;
    };
    const BimModelRecord model = BimRepository().saveModel("p1", QStringLiteral("m.ifc"), smallModel(4));
    const QMap<QString, qint64> first = rowids(model.id);

    BimRepository().saveModel("p1", QStringLiteral("M.IFC"), smallModel(4));
    EXPECT_EQ(rowids(model.id), first) << "the same content again writes no element row";

    IfcModelSummary next = smallModel(4);
    // Covers a change (W1), a removal (W2) and an addition (NEU) in one save. W0 and W3 are
    // untouched and must keep their rowids, although W3 has moved up one position in the list.
    next.elements[1].name = QStringLiteral("umbenannt");
    next.elements.removeAt(2);
    next.elements.append(element(QStringLiteral("NEU"), QStringLiteral("IfcDoor"), QStringLiteral("S-OG")));
    BimRepository().saveModel("p1", QStringLiteral("m.ifc"), next);
    const QMap<QString, qint64> after = rowids(model.id);
    EXPECT_EQ(after.keys(), (QStringList{"NEU", "W0", "W1", "W3"}));
    EXPECT_EQ(after.value("W0"), first.value("W0"));
    EXPECT_EQ(after.value("W3"), first.value("W3"));
    EXPECT_EQ(cell("SELECT name FROM bim_elements WHERE id = ?", {model.id + ":W1"}).toString(), "umbenannt");
    EXPECT_EQ(cell("SELECT storey_id FROM bim_elements WHERE id = ?", {model.id + ":NEU"}).toString(),
              model.id + ":S-OG");
}

TEST_F(BimModels, TypeCountsRemovalAndRestore)
{
    IfcModelSummary summary = smallModel(3);
    summary.elements.append(element(QStringLiteral("D1"), QStringLiteral("IfcDoor"), QStringLiteral("S-EG")));
    const BimModelRecord model = BimRepository().saveModel("p1", QStringLiteral("C:\\Modelle\\Haus A.ifc"), summary);
    // No file is expected at this path, so the size falls back to 0 and the modification time to
    // empty; the save itself still succeeds.
    EXPECT_EQ(model.fileSize, 0);
    EXPECT_EQ(cell("SELECT file_modified FROM bim_models WHERE id = ?", {model.id}).toString(), "");
    // The vector fixes the order too: IfcWall with 3 stands before IfcDoor with 1, against the
    // alphabet.
    const std::vector<std::pair<QString, qint64>> expected{{"IfcWall", 3}, {"IfcDoor", 1}};
    EXPECT_EQ(BimRepository().typeCounts(model.id), expected);
    // A summary without content is still saved as a model. It is the one that models("p1") goes on
    // listing once the first is removed.
    const BimModelRecord empty = BimRepository().saveModel("p1", QStringLiteral("leer.ifc"), IfcModelSummary());
    EXPECT_TRUE(BimRepository().typeCounts(empty.id).empty());

    // Removal hides the model from lookups but keeps its child rows. That is why restoring brings
    // back the same id, the type counts and all three spaces without a new import.
    BimRepository().deleteModel(model.id);
    EXPECT_FALSE(BimRepository().modelByPath("p1", QStringLiteral("c:\\modelle\\haus a.IFC")));
    EXPECT_EQ(BimRepository().models("p1").size(), 1);
    BimRepository().restoreModel(model.id);
    EXPECT_EQ(BimRepository().modelByPath("p1", QStringLiteral("c:\\modelle\\haus a.IFC"))->id, model.id);
    EXPECT_EQ(BimRepository().typeCounts(model.id), expected);
    EXPECT_EQ(BimRepository().spaces(model.id).size(), 3);

    // Saved again after a removal, the same file is a second model beside the removed one.
    BimRepository().deleteModel(model.id);
    const BimModelRecord again = BimRepository().saveModel("p1", QStringLiteral("C:\\Modelle\\Haus A.ifc"), summary);
    EXPECT_NE(again.id, model.id);
    // Both rows are counted because this query does not filter on deletion. The path is therefore
    // not unique in the table, only among the live models of this project.
    EXPECT_EQ(cell("SELECT COUNT(*) FROM bim_models WHERE lower(file_path) = lower(?)", {again.filePath}).toInt(), 2);
}

TEST_F(BimModels, ASaveThatFailsInItsSecondElementBatchLeavesTheEarlierImport)
{
    const BimModelRecord before = BimRepository().saveModel("p1", QStringLiteral("big.ifc"), smallModel(10));
    BimRepository().linkStructure({{before.id + ":S-EG", "level-eg"}}, {{before.id + ":R2", "room-2"}});
    // W6999 is the 7000th of 8000 elements, so many rows are already written when the insert
    // fails. RAISE(ABORT) undoes only the failing statement; the earlier ones disappear only if
    // the whole save runs in one transaction that is rolled back.
    db().execute(QStringLiteral("CREATE TRIGGER seven_thousand BEFORE INSERT ON bim_elements WHEN NEW.guid = 'W6999' "
                                "BEGIN SELECT RAISE(ABORT, 'voll'); END"));
    EXPECT_THROW(BimRepository().saveModel("p1", QStringLiteral("BIG.ifc"), smallModel(8000)), std::exception);

    EXPECT_EQ(cell("SELECT COUNT(*) FROM bim_elements WHERE model_id = ?", {before.id}).toInt(), 10);
    // The old spelling shows that the change to the model row was undone as well, not just the
    // elements. The level and room links must survive likewise.
    EXPECT_EQ(cell("SELECT file_path FROM bim_models WHERE id = ?", {before.id}).toString(), "big.ifc");
    EXPECT_EQ(cell("SELECT level_id FROM bim_storeys WHERE id = ?", {before.id + ":S-EG"}).toString(), "level-eg");
    EXPECT_EQ(cell("SELECT room_id FROM bim_spaces WHERE id = ?", {before.id + ":R2"}).toString(), "room-2");
}
