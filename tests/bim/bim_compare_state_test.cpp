// The comparison page's state: the version choice, the house against its next version with
// take-offs on its elements, the move of those take-offs and the failures while loading.
#include "bim/bim_compare_page_state.h"
#include "core/bim/bim_compare_text.h"
#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"
#include "support/worker_settle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The id doubles as the name, and the fixed 1234 elements come back as "1'234 Bauteile" in the
// candidate line. With the default arguments two records share house and discipline, so a test
// names only what should differ.
BimModelRecord compareModel(const QString& id, const QString& path, const QString& building = QStringLiteral("A"),
                            const QString& discipline = QStringLiteral("Architektur"))
{
    BimModelRecord m;
    m.id = id;
    m.name = id;
    m.filePath = path;
    m.building = building;
    m.discipline = discipline;
    m.elementCount = 1234;
    return m;
}

// Closing before the second open flushes the one written byte first, so that this write cannot
// replace the wanted modification time afterwards. setFileTime needs an open file, and ReadWrite
// opens it without emptying it. A failed open is reported but the path is still returned.
QString touchedFile(const QTemporaryDir& dir, const QString& name, const QDateTime& modified)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    return path;
}

} // namespace

TEST(BimCompareChoice, VersionDatesOrderTheCandidatesAndDecideWhichIsOlder)
{
    QTemporaryDir dir;
    const QDateTime may(QDate(2024, 5, 2), QTime(12, 0));
    // All created files carry the May time stamp, so a result other than 2 May 2024 can only stem
    // from a date in a name.
    const BimModelRecord chosen = compareModel("Haus A_03.07.2024", touchedFile(dir, "HausA_03.07.2024.ifc", may));
    const BimModelRecord later = compareModel("later", touchedFile(dir, "HausA_1.2.2024_12-11-2024.ifc", may));
    // Month 13 does not exist, so the digits look like a date but must not be taken as one.
    const BimModelRecord badDate = compareModel("bad", touchedFile(dir, "HausA_31.13.2024.ifc", may));
    const BimModelRecord otherHouse =
        compareModel("other", touchedFile(dir, "HausB_01.01.2030.ifc", may), QStringLiteral("B"));
    // Underscores instead of dots give the same 3 July 2024 as the chosen model, which the tie
    // checks at the end rely on.
    const BimModelRecord sameDay = compareModel("sameDay", touchedFile(dir, "HausA-03_07_2024.ifc", may));
    // This path is never created on disk. Its name still yields a date, the newest of all, and yet
    // the model must not become a candidate.
    BimModelRecord gone = compareModel("gone", dir.filePath("weg_01.01.2031.ifc"));

    EXPECT_EQ(BimComparePageState::versionDate(later), QDate(2024, 11, 12)); // the last hit counts
    EXPECT_EQ(BimComparePageState::versionDate(badDate), QDate(2024, 5, 2)); // no date: the file time
    EXPECT_EQ(BimComparePageState::versionDate(gone), QDate(2031, 1, 1));
    gone.filePath = dir.filePath("weg.ifc");
    // With neither a date in the name nor a file to ask for its time, the result falls back to 1
    // January 1970 instead of an invalid date, so it still sorts as the oldest.
    EXPECT_EQ(BimComparePageState::versionDate(gone), QDate(1970, 1, 1));

    // The input is shuffled on purpose. "other" has the newest date of the existing files, 2030,
    // but ends up last because its house differs; the rest follow as 12 November, 3 July and 2 May
    // 2024.
    const QList<BimModelRecord> found =
        BimComparePageState::candidates({otherHouse, badDate, chosen, gone, sameDay, later}, chosen);
    QStringList ids;
    for (const BimModelRecord& m : found)
        ids << m.id;
    // Same house and discipline first, newest first; the chosen one and a missing file left out.
    EXPECT_EQ(ids, (QStringList{"later", "sameDay", "bad", "other"}));
    EXPECT_EQ(BimComparePageState::candidateLine(chosen),
              QStringLiteral("Haus A · Architektur · Stand 03.07.2024 · 1'234 Bauteile"));
    // Clearing the building must drop the whole "Haus A · " part, separator included, and not
    // leave an empty field at the front.
    BimModelRecord noHouse = chosen;
    noHouse.building.clear();
    EXPECT_EQ(BimComparePageState::candidateLine(noHouse),
              QStringLiteral("Architektur · Stand 03.07.2024 · 1'234 Bauteile"));

    // The pair holds the older version first. 3 July comes before 12 November whichever way round
    // the two are passed.
    EXPECT_EQ(BimComparePageState::versions(chosen, later).first.id, chosen.id);
    EXPECT_EQ(BimComparePageState::versions(later, chosen).first.id, chosen.id);
    // On the same date the model picked in the dialog is the older one.
    EXPECT_EQ(BimComparePageState::versions(chosen, sameDay).first.id, sameDay.id);
    // Swapping the arguments swaps the result, so on equal dates the second argument is taken as
    // the older one; neither name nor file decides it.
    EXPECT_EQ(BimComparePageState::versions(sameDay, chosen).first.id, chosen.id);
}

// Builds one position per case and compares the finished display texts, because rounding, sign and
// colour have to agree with each other in a row.
TEST(BimCompareRules, TheChangeColumnIsColouredFromHalfAThousandthAndTheAmountNeedsAPrice)
{
    // The element count is fixed at 2, so the elements text varies only with the missing count.
    const auto position = [](double oldQuantity, double newQuantity, double price, qint64 missing) {
        BimPositionChange p;
        p.lvNodeId = QStringLiteral("n");
        p.positionNo = QStringLiteral("01");
        p.unit = QStringLiteral("m3");
        p.oldQuantity = oldQuantity;
        p.newQuantity = newQuantity;
        p.unitPrice = price;
        p.elementCount = 2;
        p.missingCount = missing;
        return p;
    };
    struct Case {
        BimPositionChange p;
        QString elements, change, amount;
        int tone;
    };
    // The limit is a change of 0.0005. Going from 1 to 1.0004 shows as zero with tone 0, while
    // 1.0006 rounds to +0,001 and, at a price of 10, to 0.006 or +0,01. The same holds downwards
    // with a real minus sign (U+2212). The last case has price 0, so its amount is a dash although
    // the quantity falls.
    const std::vector<Case> cases = {
        {position(1, 1.0004, 10, 0), "2", "0,000 m3", "0,00", 0},
        {position(1, 1.0006, 10, 0), "2", "+0,001 m3", "+0,01", 1},
        {position(1, 0.9996, 10, 0), "2", "0,000 m3", "0,00", 0},
        {position(1, 0.9994, 10, 0), "2", "\u22120,001 m3", "\u22120,01", -1},
        {position(1234.5, 0, 0, 2), "2 (\u22122)", "\u22121'234,500 m3", "–", -1},
    };
    for (const Case& c : cases) {
        const std::vector<BimComparePositionRow> rows = BimComparePageState::rowsOf({c.p}, {});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].elements, c.elements);
        // The new quantity is printed on failure because it tells the cases apart.
        EXPECT_EQ(rows[0].change, c.change) << c.p.newQuantity;
        EXPECT_EQ(rows[0].amount, c.amount) << c.p.newQuantity;
        EXPECT_EQ(rows[0].tone, c.tone) << c.p.newQuantity;
    }
    EXPECT_EQ(BimComparePageState::rowsOf({position(1234.5, 0, 0, 2)}, {})[0].oldQuantity,
              QStringLiteral("1'234,500 m3"));
}

TEST(BimCompareRules, OnlyTheLargestHundredAndFiftyChangesAreListedAndTypesSortByTheirCounts)
{
    BimModelDiff diff;
    // Change i adds i × 0.01 m³, so number 0 does not change in volume at all and number 150 grows
    // by 1.5 m³. Number 7 breaks the row with −5 m³ to show that the size counts and not the sign.
    for (int i = 0; i < 151; ++i) {
        BimElementChange c;
        c.before.type = c.after.type = QStringLiteral("IFCWALL");
        c.before.quantities.volume = 1;
        c.after.quantities.volume = 1 + (i == 7 ? -5.0 : i * 0.01);
        diff.changed.append(c);
    }
    BimCompareElement slab;
    slab.type = QStringLiteral("IFCSLAB");
    slab.quantities.volume = 2;
    diff.added = {slab, slab};
    diff.removed = {slab};
    // The result holds indexes into diff.changed, not the changes themselves, so the order of that
    // list must stay as it is while the indexes are in use.
    const std::vector<qsizetype> rows = BimComparePageState::largestChanges(diff, 150);
    ASSERT_EQ(rows.size(), 150u);
    EXPECT_EQ(rows[0], 7);   // −5 m³ is the largest change
    EXPECT_EQ(rows[1], 150); // then +1.5
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), 0) << "the smallest change is the one left out";

    // Walls come first with 151 changes against three entries for slabs, two added and one
    // removed.
    const std::vector<BimCompareTypeRow> types = BimComparePageState::byType(diff);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].type, QStringLiteral("IFCWALL"));
    EXPECT_EQ(types[0].changed, 151);
    EXPECT_EQ(types[1].added, 2);
    EXPECT_EQ(types[1].removed, 1);
    // The volume is the net effect: two added slabs of 2 m³ make 4, less 2 for the removed one.
    EXPECT_DOUBLE_EQ(types[1].volume, 2.0);
}

namespace {

// The IFC4 house as "alt" and its next version as "neu" in a project with an LV: window, wall,
// column and slab positions.
class BimCompareHouse : public ZarnDatabaseFixture {
protected:
    // The base class opens the database, so it runs first. The rows then go in from parent to
    // child: the tender names the snapshot and the project, and each position names the tender.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The log is opened here because the test with the damaged file looks for its failure in
        // the last log lines.
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
        ASSERT_TRUE(dir.isValid());
        // Only the path is set; the folder itself is created by oldElement when a test first needs
        // an element.
        cache = dir.filePath(QStringLiteral("cache"));
        older = compareModel(QStringLiteral("m-alt"), write("haus_03.07.2024.ifc", IfcFixture::house4()));
        older.name = QStringLiteral("Haus alt");
        newer = compareModel(QStringLiteral("m-neu"), write("haus_12.11.2024.ifc", IfcFixture::house4Variant()));
        newer.name = QStringLiteral("Haus neu");
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        ZarnTestDatabase::insertRow(db(), "calculation_snapshots",
                                    {{"id", "snap"}, {"project_id", "p1"}, {"revision_code", "a"}, {"revision_no", 1}});
        ZarnTestDatabase::insertRow(db(), "ava_tenders",
                                    {{"id", "t1"},
                                     {"project_id", "p1"},
                                     {"source_snapshot_id", "snap"},
                                     {"tender_code", "LV01"},
                                     {"title", "Rohbau"},
                                     {"created_at", "2025-01-01T00:00:00Z"}});
        // The sort number fixes the row order the tests index by: window 0, wall 1, column 2, slab
        // 3. The column has price 0 so that its amount must appear as a dash.
        node("n-window", 1, "01", "Stk", 480);
        node("n-wall", 2, "02", "m3", 300);
        node("n-column", 3, "03", "Stk", 0);
        node("n-slab", 4, "04", "m3", 200);
    }

    // The byte count is compared as well, so a file cut short shows up here and not later as an
    // odd comparison result.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    static void node(const QString& id, int sort, const QString& number, const QString& unit, double price)
    {
        ZarnTestDatabase::insertRow(db(), "ava_lv_nodes",
                                    {{"id", id},
                                     {"tender_id", "t1"},
                                     {"node_type", "position"},
                                     {"position_no", number},
                                     {"short_text", "Text " + id},
                                     {"unit", unit},
                                     {"calculation_unit_price", price},
                                     {"calculation_total", 0},
                                     {"sort_order", sort}});
    }

    // The older version's element of that name, from its mesh metadata.
    BimCompareElement oldElement(const QString& name)
    {
        QDir().mkpath(cache);
        const IfcMeshCache::Target target = IfcMeshCache::locate(older.filePath, cache);
        // The mesh is built only once per file and cache folder; further take-offs in the same
        // test read the stored metadata again.
        if (!target.cached)
            IfcMeshCache::build(older.filePath, target);
        QFile json(target.json);
        EXPECT_TRUE(json.open(QIODevice::ReadOnly));
        for (const BimCompareElement& e : BimCompareElement::listFromMeta(json.readAll()))
            if (e.name == name)
                return e;
        // An unknown name marks the test as failed but does not stop it; the caller goes on with
        // an empty element.
        ADD_FAILURE() << "kein Bauteil " << name.toStdString();
        return {};
    }

    // Stores a take-off the way a user would have made it on the older version: the quantity is
    // measured from the element's own metadata and saved under the older model's id. A node id
    // that matches no position leaves the position empty, so it must be one of the four from
    // SetUp.
    void assign(const QString& nodeId, const QString& element, BimQuantityKind kind)
    {
        const BimCompareElement e = oldElement(element);
        BimQuantitySpec measure;
        measure.kind = kind;
        BimLvPosition position;
        for (const BimLvPosition& p : BimQuantityRepository().positions(QStringLiteral("p1")))
            if (p.id == nodeId)
                position = p;
        BimQuantityRepository().assign({{e.guid, e.name, measure.valueOf(e.quantities, e.openings), {}}}, kind,
                                       older.id, older.name, position, QStringLiteral("p1"));
    }

    // Starts a page state and waits until it holds either a diff or an error, at most 60 seconds.
    // It does not judge which of the two came, so each test has to check that itself. Take-offs
    // must be assigned before the call to be part of the result.
    std::unique_ptr<BimComparePageState> opened()
    {
        BimComparePageHost host;
        // Messages and failures go into the same list, so a test that expects one exact text also
        // notices an unexpected failure.
        host.snack = [this](const QString& text) { snacks << text; };
        host.failure = [this](const QString& text) { snacks << text; };
        host.show3d = [this](const QStringList& guids) { shown << guids; };
        auto state = std::make_unique<BimComparePageState>(BimCompareArgs{"p1", older, newer, cache}, host);
        state->start();
        EXPECT_EQ(state->status(), QStringLiteral("Alter Stand wird berechnet …"));
        EXPECT_TRUE(ZarnSettle::until([&] { return state->diff() || state->error(); }, 60000));
        return state;
    }

    QTemporaryDir dir;
    QString cache;
    BimModelRecord older;
    BimModelRecord newer;
    // The host callbacks write into these two lists through the fixture. The tests keep their
    // states in local variables, which end before the fixture does.
    QStringList snacks;
    QList<QStringList> shown;
};

} // namespace

TEST_F(BimCompareHouse, TheNextVersionShowsItsChangesAndWhatTheyDoToTheTakeOffs)
{
    assign("n-window", QStringLiteral("Fenster 2 (gespiegelt)"), BimQuantityKind::count);
    assign("n-wall", QStringLiteral("Wand Süd"), BimQuantityKind::volume);
    assign("n-column", QStringLiteral("Stütze"), BimQuantityKind::count);
    const std::unique_ptr<BimComparePageState> state = opened();
    ASSERT_FALSE(state->error()) << state->error()->toStdString();
    // The expected ids come from the fixture that made the two houses, so the counts are not
    // repeated here. The tiles hold texts, hence the conversion of the sizes.
    const ordered_json truth = IfcFixture::variantCompare();
    const ordered_json shownState = state->describe();
    EXPECT_EQ(shownState["tiles"]["added"], std::to_string(truth["added"].size()));
    EXPECT_EQ(shownState["tiles"]["removed"], std::to_string(truth["removed"].size()));
    EXPECT_EQ(shownState["tiles"]["changed"], std::to_string(truth["changed"].size()));
    // The one element matched by type and place is the column, whose row stays untinted further
    // down.
    EXPECT_EQ(state->byPositionText(),
              QStringLiteral("1 Bauteile über Art und Lage zugeordnet – das Programm des Planers vergibt bei jedem "
                             "Export neue Kennungen (GUID)."));
    ASSERT_EQ(shownState["types"].size(), 3u);
    // The type table uses the label in normal spelling, whereas the list of changed elements below
    // uses the upper-case one.
    for (const auto& type : shownState["types"])
        EXPECT_NE(type["type"].get<std::string>(),
                  QString::fromStdString(type["type"].get<std::string>()).toUpper().toStdString());
    ASSERT_EQ(shownState["changed"].size(), 1u);
    EXPECT_NE(shownState["changed"][0]["labels"].get<std::string>().find("Länge"), std::string::npos);
    EXPECT_EQ(shownState["changed"][0]["type"], ifcTypeLabelUpper(QStringLiteral("IFCWALL")).toStdString());

    const std::vector<BimComparePositionRow> rows = state->positionRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].tinted);
    // One window was taken off and it is gone: 1 − 1 = 0 pieces, and −1 × 480 gives the amount of
    // −480,00.
    EXPECT_EQ(rows[0].elements, QStringLiteral("1 (\u22121)"));
    EXPECT_EQ(rows[0].newQuantity, QStringLiteral("0,000 Stk"));
    EXPECT_EQ(rows[0].change, QStringLiteral("\u22121,000 Stk"));
    EXPECT_EQ(rows[0].tone, -1);
    EXPECT_EQ(rows[0].amount, QStringLiteral("\u2212480,00"));
    EXPECT_TRUE(rows[1].change.startsWith(u'+'));
    EXPECT_EQ(rows[1].tone, 1);
    EXPECT_FALSE(rows[2].tinted) << "the column is found again by its place";
    EXPECT_EQ(rows[2].amount, QStringLiteral("–"));
    // Window and wall change, the column does not, which makes two of three. Only start and end of
    // the text are compared, as the amount between them depends on the wall's geometry.
    EXPECT_TRUE(state->summaryText().startsWith(QStringLiteral("2 von 3 Positionen ändern sich · Betrag ")));
    EXPECT_TRUE(state->summaryText().endsWith(QStringLiteral(" (EP × Mengenänderung)")));
    // None of the three take-offs sits on a type that gained an element, so there is nothing to
    // suggest yet.
    EXPECT_EQ(state->newByNode().size(), 0);

    state->show3d(state->addedGuids());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringList{QString::fromStdString(truth["added"][0].get<std::string>())});

    // A take-off on a slab points at the new slab of the same type.
    assign("n-slab", QStringLiteral("Decke über EG"), BimQuantityKind::volume);
    // A second state is opened because the slab take-off was stored after the first one had
    // loaded.
    const std::unique_ptr<BimComparePageState> again = opened();
    const std::vector<BimComparePositionRow> withSlab = again->positionRows();
    ASSERT_EQ(withSlab.size(), 4u);
    // The suggestion is filed under the position's node id, not under the old slab, and names the
    // roof slab as the new element.
    EXPECT_EQ(withSlab[3].newElements, 1);
    EXPECT_EQ(again->newByNode().value(QStringLiteral("n-slab")).value(0).name, QStringLiteral("Dachplatte"));
}

TEST_F(BimCompareHouse, TheMoveCarriesTheTakeOffsToTheNewerVersionAndSaysWhatWasDropped)
{
    assign("n-window", QStringLiteral("Fenster 2 (gespiegelt)"), BimQuantityKind::count);
    assign("n-wall", QStringLiteral("Wand Süd"), BimQuantityKind::volume);
    assign("n-column", QStringLiteral("Stütze"), BimQuantityKind::count);
    const std::unique_ptr<BimComparePageState> state = opened();
    // Three take-offs go in; two find their element in the newer version and the window does not.
    ASSERT_EQ(state->items().size(), 3);
    EXPECT_EQ(state->moveButtonText(), QStringLiteral("3 Zuordnungen auf neuen Stand übernehmen"));
    state->move();
    // The state has to be busy as soon as move returns, or the second call below would start
    // another move.
    EXPECT_TRUE(state->busy());
    state->move(); // a second press while busy does nothing
    ASSERT_TRUE(ZarnSettle::until([&] { return !state->busy(); }));
    // Comparing the whole list also proves that the second press produced no message of its own.
    EXPECT_EQ(snacks,
              QStringList{QStringLiteral(
                  "2 Mengenansätze auf den neuen Stand umgestellt, 1 entfallen (Bauteil nicht mehr im Modell).")});
    EXPECT_TRUE(state->items().isEmpty());
    EXPECT_EQ(state->emptyText(),
              QStringLiteral("2 Mengenansätze stehen jetzt auf „Haus neu“. Die LV-Menge übernimmst du in der "
                             "3D-Ansicht mit „Als LV-Menge übernehmen“."));
    // The older model keeps nothing, not even the dropped window, so 3 = 2 moved + 1 removed.
    EXPECT_EQ(BimQuantityRepository().itemsOfModel(older.id).size(), 0);
    EXPECT_EQ(BimQuantityRepository().itemsOfModel(newer.id).size(), 2);
}

TEST_F(BimCompareHouse, EqualVersionsShowNoChangeAndADamagedFileSaysWhyInsteadOfAResult)
{
    // Same file under another id: everything must match, while the two versions remain separate
    // models.
    newer = older;
    newer.id = QStringLiteral("m-gleich");
    {
        const std::unique_ptr<BimComparePageState> state = opened();
        ASSERT_TRUE(state->diff());
        EXPECT_EQ(state->diff()->added.size() + state->diff()->removed.size() + state->diff()->changed.size(), 0);
        // Without this check an empty reading of both files would also pass as "no change".
        EXPECT_GT(state->diff()->unchanged, 0);
        EXPECT_TRUE(state->types().empty());
        EXPECT_TRUE(state->changedRows().empty());
        EXPECT_EQ(state->emptyText(),
                  QStringLiteral("Im alten Stand sind keine Bauteile LV-Positionen zugeordnet. Mengen werden in der "
                                 "3D-Ansicht unter „Mengen → LV“ zugeordnet."));
    }

    const IfcMeshCache::Target target = IfcMeshCache::locate(older.filePath, cache);
    // The first comparison has left its metadata in the cache. The damage goes into exactly that
    // file while the IFC file stays untouched, so the next run picks up the broken copy.
    ASSERT_TRUE(target.cached);
    QFile json(target.json);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON on purpose, but the element's "g" is a number, so it is the content that fails
    // and not the parsing.
    json.write("{\"elements\": [{\"g\": 5}]}");
    json.close();
    const std::unique_ptr<BimComparePageState> state = opened();
    ASSERT_TRUE(state->error());
    EXPECT_TRUE(state->error()->startsWith(QStringLiteral("Vergleich nicht möglich: ")))
        << state->error()->toStdString();
    // Error and diff exclude each other here; a half-finished result next to the message would
    // mislead the user.
    EXPECT_FALSE(state->diff());
    ASSERT_TRUE(ErrorLog::current());
    const QStringList lines = ErrorLog::current()->tail();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("INFO")) &&
               line.contains(QStringLiteral("Modellvergleich fehlgeschlagen: "));
    })) << lines.join(u'\n').toStdString();
}

TEST_F(BimCompareHouse, ClosingWhileLoadingOrMovingShowsNothingLater)
{
    assign("n-wall", QStringLiteral("Wand Süd"), BimQuantityKind::volume);
    {
        // Only the snack callback is set, and the state is destroyed right after start, while its
        // work may still be running.
        BimComparePageHost host;
        host.snack = [this](const QString& text) { snacks << text; };
        auto loading = std::make_unique<BimComparePageState>(BimCompareArgs{"p1", older, newer, cache}, host);
        loading->start();
        loading.reset();
    }
    std::unique_ptr<BimComparePageState> state = opened();
    state->move();
    state.reset();
    // The condition is never true, so this simply gives late callbacks 300 ms to arrive before the
    // list is checked.
    ZarnSettle::until([] { return false; }, 300);
    ZarnTask::waitForIdle();
    EXPECT_TRUE(snacks.isEmpty());
    // The move itself went through as one transaction.
    EXPECT_EQ(BimQuantityRepository().itemsOfModel(newer.id).size(), 1);
}
