/*
 * Pins down how a plan state document is read from JSON, written back and copied. Most cases read
 * a small JSON text through fromJson or apply and check fields or the text written again; apply
 * also returns how many room assignments it created from older source links. The larger cases use
 * the sample documents of PlanTestData, so a change there shifts expectations here. The same rules
 * return throughout: missing or unusable entries fall back or are dropped, a section of the wrong
 * type throws and leaves the document as it was, and writing what was just read gives the same
 * text.
 */
#include "core/plan/plan_state_document.h"
#include "core/plan/plan_test_data.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Must equal the plan path used by PlanTestData, because the sections of the sample document are
// keyed by it and the tests dereference the lookups directly.
const char* const planA = "C:/Projekte/P1/EG_Grundriss.pdf";

ordered_json parse(const char* text)
{
    return ordered_json::parse(text);
}

// ordered_json iterates in insertion order, so comparing the result checks the order of the keys
// as well as their presence.
std::vector<std::string> keysOf(const ordered_json& obj)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : obj.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(PlanStateDocument, EmptyDocumentGivesTheDefaults)
{
    PlanStateDocument d;
    // Set beforehand so the test shows that a document without openPdfPaths closes the open plans
    // rather than keeping them.
    d.openPdfPaths = {"x.pdf"};
    d.activePdfIndex = 0;
    EXPECT_EQ(d.apply(ordered_json::object()), 0);

    EXPECT_TRUE(d.openPdfPaths.isEmpty());
    EXPECT_EQ(d.activePdfIndex, -1);
    EXPECT_EQ(d.projectDisplayName, "Projekt");
    EXPECT_EQ(d.projectStandardProfile, ProjectStandardProfile::builtIn(ProjectCountry::austria));
    ASSERT_EQ(d.quantityTools.size(), 5u);
    EXPECT_EQ(d.quantityTools, PlanStateDocument::defaultQuantityTools());
    const QStringList ids = {"floor_parquet", "floor_tiles", "floor_carpet", "drywall_wall", "doors"};
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(d.quantityTools[size_t(i)].id, ids[i]);
    EXPECT_EQ(d.quantityTools[4].unit, "Stk.");
    EXPECT_EQ(d.quantityTools[0].fillColorValue, 0xFFC58A4A);
    EXPECT_TRUE(d.leftPanelVisible);
    EXPECT_TRUE(d.rightPanelVisible);
    EXPECT_FALSE(d.bottomPanelVisible);
    EXPECT_EQ(d.bottomPanelHeight, 235);
    EXPECT_TRUE(d.focusRestoreLeftPanel);

    const ordered_json profile = d.toJson()["projectStandardProfile"];
    // Compared as text, which fixes the key order and the spelling of the system names.
    EXPECT_EQ(ZarnJson::write(profile),
              R"({"country":"austria","preferredSystems":["onormB1801","lbHb","lbVi","onormA2063","ifc","cci","bsdd"],)"
              R"("profileVersion":"1.0"})");
}

TEST(PlanStateDocument, ActivePdfIndexIsTruncatedAndClamped)
{
    const ordered_json three = {"a.pdf", "b.pdf", "c.pdf"};
    struct Case {
        ordered_json paths;
        ordered_json index;
        int expected;
    };
    // The index loses its fraction and is held within the list: 1.9 gives 1, 7 of three plans
    // gives 2, -1 gives 0. 1e300 lies outside the range of int, so it has to be limited while
    // still a double. With no open plans the result is -1, for 5 as well as for 0.
    const Case cases[] = {
        {three, 7, 2},
        {three, -1, 0},
        {three, 1.9, 1},
        {three, nullptr, 0},
        {three, 1e300, 2},
        {ordered_json::array(), 5, -1},
        {ordered_json::array(), 0, -1},
    };
    for (const Case& c : cases) {
        ordered_json doc = {{"openPdfPaths", c.paths}};
        // A null index in the table means a document without the key, which selects the first
        // plan.
        if (!c.index.is_null())
            doc["activePdfIndex"] = c.index;
        EXPECT_EQ(PlanStateDocument::fromJson(doc).activePdfIndex, c.expected) << doc.dump();
    }
}

TEST(PlanStateDocument, FullRoundTripKeepsKeysOrderAndVersions)
{
    PlanStateDocument d;
    // The sample's room source link has no assignment yet and gets one.
    EXPECT_EQ(d.apply(PlanTestData::fullStateDocument()), 1);
    const ordered_json written = d.toJson();

    const std::vector<std::string> expectedKeys = {"version",
                                                   "schemaVersion",
                                                   "constructionCoreVersion",
                                                   "roomCoreVersion",
                                                   "performanceBookCoreVersion",
                                                   "projectDisplayName",
                                                   "projectStandardProfile",
                                                   "selectedScale",
                                                   "selectedScaleByPlan",
                                                   "scaleSourceByPlan",
                                                   "leftPanelVisible",
                                                   "showToolbarLabels",
                                                   "showQuantityLegend",
                                                   "rightPanelVisible",
                                                   "bottomPanelVisible",
                                                   "bottomPanelHeight",
                                                   "planFocusMode",
                                                   "focusRestoreLeftPanel",
                                                   "focusRestoreRightPanel",
                                                   "openPdfPaths",
                                                   "openPdfNames",
                                                   "activePdfIndex",
                                                   "planViewStates",
                                                   "quantityTools",
                                                   "planRecords",
                                                   "lvPositions",
                                                   "performanceBooks",
                                                   "measurementsByPlan",
                                                   "calibrations",
                                                   "localScaleRegionsByPlan",
                                                   "markupsByPlan",
                                                   "adjustmentsByPlan",
                                                   "revisionLinks",
                                                   "projectObjectsByPlan",
                                                   "quantityTransfers",
                                                   "quantitySourceLinks",
                                                   "roomLvAssignments",
                                                   "roomsByPlan",
                                                   "importedStampRoomsByPlan"};
    EXPECT_EQ(keysOf(written), expectedKeys);
    // An empty document writes the same keys, so none of them may be left out for lack of content.
    EXPECT_EQ(keysOf(PlanStateDocument().toJson()), expectedKeys);

    EXPECT_EQ(written["version"], 16);
    // nlohmann treats 16 and 16.0 as equal, so the integer form needs a check of its own.
    EXPECT_TRUE(written["version"].is_number_integer());
    EXPECT_EQ(written["schemaVersion"], "16.0");
    EXPECT_EQ(written["constructionCoreVersion"], "1.1");
    EXPECT_EQ(written["roomCoreVersion"], "2.0");
    EXPECT_EQ(written["performanceBookCoreVersion"], "1.1");
    // The sample sets no selectedScale; 1:50 is what its selectedScaleByPlan holds for the active
    // plan.
    EXPECT_EQ(written["selectedScale"], "1:50");

    // Every section comes back as it went in.
    ordered_json source = PlanTestData::fullStateDocument();
    // The first assignment is the sample's own one for netWallArea. The second comes from the link
    // room-1|floorArea, whose room and metric had none.
    ASSERT_EQ(written["roomLvAssignments"].size(), 2u);
    EXPECT_EQ(written["roomLvAssignments"][0], source["roomLvAssignments"][0]);
    EXPECT_TRUE(written["roomLvAssignments"][1]["id"].get<std::string>().starts_with("rlv_migrated_"));
    // This section has grown by the migrated entry, so it is taken out of the comparison below.
    source.erase("roomLvAssignments");
    // Texts are compared rather than values, so a changed key order or 1 written for 1.0 fails
    // too.
    for (const auto& [key, value] : source.items())
        EXPECT_EQ(ZarnJson::write(written[key]), ZarnJson::write(value)) << key;

    // Writing what was read changes nothing.
    EXPECT_EQ(ZarnJson::write(PlanStateDocument::fromJson(written).toJson()), ZarnJson::write(written));
    // Reading a calibration also fills the calibrated scale of its plan. A missing entry compares
    // as 0, so the check fails instead of following a null pointer.
    EXPECT_EQ(d.calibratedScaleByPlan.find(planA) ? *d.calibratedScaleByPlan.find(planA) : 0,
              d.calibrationsByPlan.find(planA)->scaleFactor);
}

TEST(PlanStateDocument, ScaleEntriesAreFilteredAndOpenPlansFilled)
{
    // Only b.pdf keeps its own scale. "M 1:50" is not accepted as a scale text and 100 is no
    // string, so both of those plans get the selectedScale 1:250 because they are open. Scale
    // sources are filtered as well but not filled in, which leaves one of the two.
    const PlanStateDocument d = PlanStateDocument::fromJson(parse(R"({
        "openPdfPaths": ["a.pdf", "b.pdf", "c.pdf"],
        "selectedScale": "1:250",
        "selectedScaleByPlan": {"a.pdf": "M 1:50", "b.pdf": "1:200", "c.pdf": 100},
        "scaleSourceByPlan": {"a.pdf": "hand", "b.pdf": 3}
    })"));
    EXPECT_EQ(d.selectedScaleByPlan.size(), 3u);
    EXPECT_EQ(*d.selectedScaleByPlan.find("b.pdf"), "1:200");
    EXPECT_EQ(*d.selectedScaleByPlan.find("a.pdf"), "1:250");
    EXPECT_EQ(*d.selectedScaleByPlan.find("c.pdf"), "1:250");
    EXPECT_EQ(d.scaleSourceByPlan.size(), 1u);
    EXPECT_EQ(*d.scaleSourceByPlan.find("a.pdf"), "hand");

    // Without a selectedScale the open plans are filled with 1:100.
    const PlanStateDocument none = PlanStateDocument::fromJson(parse(R"({"openPdfPaths": ["a.pdf"]})"));
    EXPECT_EQ(*none.selectedScaleByPlan.find("a.pdf"), "1:100");
}

TEST(PlanStateDocument, QuantityToolsReplaceTheDefaultsOnlyWhenGiven)
{
    // An empty list counts as not given, hence the five defaults.
    EXPECT_EQ(PlanStateDocument::fromJson(parse(R"({"quantityTools": []})")).quantityTools.size(), 5u);
    const PlanStateDocument one =
        PlanStateDocument::fromJson(parse(R"({"quantityTools": [{"id": "t1", "name": "Estrich"}]})"));
    ASSERT_EQ(one.quantityTools.size(), 1u);
    EXPECT_EQ(one.quantityTools[0].id, "t1");
}

TEST(PlanStateDocument, ViewStatesTakeValidZoomAndCompleteCentres)
{
    // Zoom and centre are judged separately: a zoom of 0 is dropped while its centre stays, and a
    // centre lacking centerY is dropped while its zoom stays. A null entry is accepted and sets no
    // zoom.
    const PlanStateDocument d = PlanStateDocument::fromJson(parse(R"({"planViewStates": {
        "a.pdf": {"zoom": 0, "centerX": 10, "centerY": 20},
        "b.pdf": {"zoom": 2.5, "centerX": 10},
        "c.pdf": null
    }})"));
    EXPECT_FALSE(d.zoomByPlan.contains("a.pdf"));
    EXPECT_EQ(*d.centerByPlan.find("a.pdf"), QPointF(10, 20));
    EXPECT_EQ(*d.zoomByPlan.find("b.pdf"), 2.5);
    EXPECT_FALSE(d.centerByPlan.contains("b.pdf"));
    EXPECT_FALSE(d.zoomByPlan.contains("c.pdf"));

    // Plans with a zoom first, then those with only a centre.
    PlanStateDocument w;
    w.centerByPlan.insert("c.pdf", QPointF(1, 2));
    w.zoomByPlan.insert("z.pdf", 3);
    w.centerByPlan.insert("z.pdf", QPointF(5, 6));
    // c.pdf was inserted first but comes last, since its entry has no zoom. Whole numbers keep
    // their decimal point, so 3 is written as 3.0.
    EXPECT_EQ(ZarnJson::write(w.toJson()["planViewStates"]),
              R"({"z.pdf":{"zoom":3.0,"centerX":5.0,"centerY":6.0},"c.pdf":{"centerX":1.0,"centerY":2.0}})");
}

TEST(PlanStateDocument, RoomLinksOfOlderDocumentsBecomeAssignments)
{
    // The 123 microseconds matter: the migrated ids are built from this time in microseconds, so a
    // loss of precision would change them.
    const ZarnDateTime created = ZarnDateTime::local(2024, 5, 1, 12, 0, 0, 0, 123);
    auto link = [&](const char* id, QuantitySourceKind kind, const char* sourceId, const char* lv) {
        QuantitySourceLink l;
        l.id = id;
        l.sourceKind = kind;
        l.sourceId = sourceId;
        l.lvPositionId = lv;
        l.createdAt = created;
        return l.toJson();
    };
    RoomLvAssignment existing;
    existing.id = "rlv1";
    existing.roomId = "r2";
    existing.metric = "wall";
    existing.lvPositionId = "lv1";
    existing.createdAt = created;

    ordered_json doc = ordered_json::object();
    // A link turns into an assignment when it is of kind room and its source id has text on both
    // sides of the first bar, unless an assignment for that room, metric and position exists. s1
    // and s7 pass, which gives the count of 2 below.
    doc["quantitySourceLinks"] = {
        link("s1", QuantitySourceKind::room, "r1|floor", "lv1"),
        link("s2", QuantitySourceKind::room, "r1|floor", "lv1"),          // same key again
        link("s3", QuantitySourceKind::room, "|floor", "lv1"),            // bar first
        link("s4", QuantitySourceKind::room, "r1|", "lv1"),               // bar last
        link("s5", QuantitySourceKind::measurement, "r1|ceiling", "lv1"), // not a room
        link("s6", QuantitySourceKind::room, "r2|wall", "lv1"),           // already assigned
        link("s7", QuantitySourceKind::room, "r3|wall|net", "lv2"),
    };
    doc["roomLvAssignments"] = {existing.toJson()};

    PlanStateDocument d;
    EXPECT_EQ(d.apply(doc), 2);
    // Existing assignments stay at the front and migrated ones follow, so index 0 is still rlv1.
    ASSERT_EQ(d.roomLvAssignments.size(), 3u);
    const RoomLvAssignment& first = d.roomLvAssignments[1];
    EXPECT_EQ(first.id, QStringLiteral("rlv_migrated_%1_0").arg(created.microsSinceEpoch()));
    EXPECT_EQ(first.roomId, "r1");
    EXPECT_EQ(first.metric, "floor");
    EXPECT_EQ(first.lvPositionId, "lv1");
    EXPECT_EQ(first.createdAt, created);
    // The number at the end counts the assignments created, not the links read: s7 is the seventh
    // link and gets 1.
    EXPECT_EQ(d.roomLvAssignments[2].id, QStringLiteral("rlv_migrated_%1_1").arg(created.microsSinceEpoch()));
    // The source id is split at its first bar: r3|wall|net gives room r3 and metric wall|net.
    EXPECT_EQ(d.roomLvAssignments[2].metric, "wall|net");

    // Once written, the assignments exist and a second reading adds nothing.
    EXPECT_EQ(PlanStateDocument().apply(d.toJson()), 0);
}

TEST(PlanStateDocument, PerPlanListsDropOnlyWhatTheyMay)
{
    // What may be dropped depends on the list: unreadable measurements and paths that are not
    // strings go, while stamp numbers are turned into text, so 12 becomes "12" and null becomes
    // "null". A null in place of a whole list gives an empty list under the same key.
    const PlanStateDocument d = PlanStateDocument::fromJson(parse(R"({
        "markupsByPlan": {"a.pdf": null},
        "measurementsByPlan": {"a.pdf": [{"kind": "length"}, 5]},
        "importedStampRoomsByPlan": {"a.pdf": ["0.01 büro", 12, null], "b.pdf": null},
        "openPdfPaths": ["a.pdf", 3, "b.pdf"]
    })"));
    ASSERT_TRUE(d.markupsByPlan.find("a.pdf"));
    // The lookup returns a pointer to the entry and the entry itself points to the list, hence the
    // two dereferences.
    EXPECT_TRUE((*d.markupsByPlan.find("a.pdf"))->empty());
    EXPECT_TRUE((*d.measurementsByPlan.find("a.pdf"))->empty());
    EXPECT_EQ(*d.importedStampRoomsByPlan.find("a.pdf"), QStringList({"0.01 büro", "12", "null"}));
    EXPECT_TRUE(d.importedStampRoomsByPlan.find("b.pdf")->isEmpty());
    EXPECT_EQ(d.openPdfPaths, QStringList({"a.pdf", "b.pdf"}));
}

TEST(PlanStateDocument, WrongTypeFailsAndChangesNothing)
{
    // Each text gives one top-level section a value that must not be skipped quietly: the wrong
    // container, a string for a bool or a number, a markup with nothing but an id, or a book that
    // is no object.
    const char* const bad[] = {
        R"({"markupsByPlan": []})",
        R"({"markupsByPlan": {"a.pdf": {}}})",
        R"({"leftPanelVisible": "ja"})",
        R"({"openPdfPaths": "a.pdf"})",
        R"({"bottomPanelHeight": "300"})",
        R"({"planViewStates": {"a.pdf": 2}})",
        R"({"markupsByPlan": {"a.pdf": [{"id": "m1"}]}})",
        R"({"performanceBooks": [3]})",
    };
    for (const char* text : bad) {
        // Starts from a filled document, so a section emptied before the failure would show up in
        // the second text.
        PlanStateDocument d = PlanStateDocument::fromJson(PlanTestData::fullStateDocument());
        const std::string before = ZarnJson::write(d.toJson());
        ordered_json doc = PlanTestData::fullStateDocument();
        // update overwrites the top-level key as a whole. The rest of the document stays valid, so
        // the bad section alone causes the throw.
        doc.update(parse(text));
        EXPECT_THROW(d.apply(doc), ZarnError) << text;
        EXPECT_EQ(ZarnJson::write(d.toJson()), before) << text;
    }
    // The root itself must be an object.
    EXPECT_THROW(PlanStateDocument().apply(ordered_json::array()), ZarnError);
}

TEST(PlanStateDocument, AbsentLayoutValuesKeepTheCurrentOnes)
{
    PlanStateDocument d;
    // These five start away from what an empty document gives, so keeping a value and resetting it
    // can be told apart.
    d.projectDisplayName = "Altbau";
    d.leftPanelVisible = false;
    d.bottomPanelHeight = 400;
    d.planFocusMode = true;
    d.focusRestoreLeftPanel = false;
    d.apply(parse(R"({"bottomPanelHeight": 300})"));
    EXPECT_EQ(d.projectDisplayName, "Altbau");
    EXPECT_FALSE(d.leftPanelVisible);
    EXPECT_EQ(d.bottomPanelHeight, 300);
    // These two have fixed fallbacks instead.
    EXPECT_FALSE(d.planFocusMode);
    EXPECT_TRUE(d.focusRestoreLeftPanel);
}

TEST(ProjectStandardProfile, ReadsNamesAndFallsBack)
{
    using S = ClassificationSystem;
    const ProjectStandardProfile austria = ProjectStandardProfile::builtIn(ProjectCountry::austria);
    struct Case {
        const char* json;
        ProjectStandardProfile expected;
    };
    // Expected profiles start from the built-in one of their country, because fields that the JSON
    // leaves out keep its values.
    ProjectStandardProfile swissTwo = ProjectStandardProfile::builtIn(ProjectCountry::switzerland);
    swissTwo.preferredSystems = {S::npk, S::ifc};
    ProjectStandardProfile germanV2 = ProjectStandardProfile::builtIn(ProjectCountry::germany);
    germanV2.profileVersion = "2.0";
    // An unknown country is Austria, its systems still read; the neutral catalogue is never preferred.
    ProjectStandardProfile austriaIfc = austria;
    austriaIfc.preferredSystems = {S::ifc};
    ProjectStandardProfile swissNpk = ProjectStandardProfile::builtIn(ProjectCountry::switzerland);
    swissNpk.preferredSystems = {S::npk};
    // Faults count differently by place. Unknown names and non-strings inside the list are
    // skipped, and a list with nothing left falls back to the country's own. A list or version of
    // the wrong type discards the whole profile, country included, which is why the last three
    // German cases give Austria.
    const Case cases[] = {
        {R"({"country":"switzerland","preferredSystems":["npk","xyz","ifc"]})", swissTwo},
        {R"({"country":"germany","preferredSystems":["xyz"],"profileVersion":"2.0"})", germanV2},
        {R"({"country":"liechtenstein"})", ProjectStandardProfile::builtIn(ProjectCountry::liechtenstein)},
        {R"({"country":"narnia","preferredSystems":["ifc"]})", austriaIfc},
        {R"({"country":"switzerland","preferredSystems":["npk",5,"xyz","zarnova"]})", swissNpk},
        {R"({"country":"germany","preferredSystems":"din276"})", austria},
        {R"({"country":"germany","profileVersion":2})", austria},
        {R"("germany")", austria},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectStandardProfile::fromJson(parse(c.json)), c.expected) << c.json;
    EXPECT_EQ(ProjectStandardProfile::fromJson(germanV2.toJson()), germanV2);
}

TEST(PlanStateDocument, ATakenStampNumberJoinsThePlansListUnderAnySpellingOfItsPath)
{
    PlanStateDocument doc;
    doc.importedStampRoomsByPlan.insert(QStringLiteral("C:/Plaene/EG.pdf"),
                                        {QStringLiteral("0.01"), QStringLiteral("2.01")});
    // The path is matched regardless of case and slash direction, and the number is trimmed and
    // put in lower case before it is compared and stored: " 1.02 B " becomes "1.02 b". True means
    // the list has grown; a number already present or a blank one gives false.
    EXPECT_TRUE(doc.markStampRoomTaken(QStringLiteral("c:\\plaene\\eg.pdf"), QStringLiteral(" 1.02 B ")));
    EXPECT_FALSE(doc.markStampRoomTaken(QStringLiteral("C:/Plaene/EG.pdf"), QStringLiteral("1.02 b")));
    EXPECT_FALSE(doc.markStampRoomTaken(QStringLiteral("C:/Plaene/EG.pdf"), QStringLiteral(" ")));
    // Still one entry: the other spelling joined the existing key instead of adding its own.
    ASSERT_EQ(doc.importedStampRoomsByPlan.size(), 1u);
    // The new number takes its sorted place between the others and is not appended.
    EXPECT_EQ(*doc.importedStampRoomsByPlan.find(QStringLiteral("C:/Plaene/EG.pdf")),
              (QStringList{"0.01", "1.02 b", "2.01"}));
    EXPECT_TRUE(doc.markStampRoomTaken(QStringLiteral("/other.pdf"), QStringLiteral("X")));
    EXPECT_EQ(*doc.importedStampRoomsByPlan.find(QStringLiteral("/other.pdf")), QStringList{QStringLiteral("x")});
}

TEST(PlanStateDocument, TheStoredTextsAreTheWritersBytesOfTheDocument)
{
    PlanStateDocument d = PlanStateDocument::fromJson(PlanTestData::fullStateDocument());
    // A second book, so the shared text holds a list of several.
    PerformanceBook second = d.performanceBooks.front();
    second.id = QStringLiteral("book-2");
    second.positions.push_back(second.positions.front());
    // A line break, quotes and a backslash, so the text of the books has to be escaped in both
    // styles.
    second.positions.back().longText = QStringLiteral("Zeile 1\n\"Zitat\" \\ Ende");
    d.performanceBooks.push_back(second);
    // The empty document covers the case of no books at all.
    for (const PlanStateDocument& doc : {d, PlanStateDocument()}) {
        const ordered_json json = doc.toJson();
        const PlanStateWrite written = doc.write();
        EXPECT_EQ(written.compact, ZarnJson::writeUtf8(json));
        EXPECT_EQ(written.indented, ZarnJson::writeUtf8(json, ZarnJson::Style::indented));
        // What is derived from the save reads the same document, without the books' contents.
        ordered_json withoutBooks = json;
        withoutBooks["performanceBooks"] = ordered_json::array();
        EXPECT_EQ(written.document, withoutBooks);
    }
}

// The state files on record were written from the same document: the texts stay those bytes.
TEST(PlanStateDocument, TheWrittenTextsStayTheBytesOnRecord)
{
    // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and this
    // lambda has to return the bytes.
    const auto recorded = [](const char* name) {
        QFile file(ZarnTestEnv::fixture(QStringLiteral("plan/") + QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const PlanStateDocument d = PlanStateDocument::fromJson(PlanTestData::goldenStateDocument());
    const PlanStateWrite written = d.write();
    // The recorded bytes depend on goldenStateDocument as well as on the writer, so an intended
    // change of either means recording both files anew.
    EXPECT_EQ(written.compact, recorded("state_document.json"));
    EXPECT_EQ(written.indented, recorded("state_document_indented.json"));
    const ordered_json json = d.toJson();
    EXPECT_EQ(ZarnJson::writeUtf8(json), written.compact);
    EXPECT_EQ(ZarnJson::write(json, ZarnJson::Style::indented), written.indented.toStdString());
}

TEST(PlanStateDocument, ASnapshotSharesOnlyTheBooks)
{
    PlanStateDocument d = PlanStateDocument::fromJson(PlanTestData::fullStateDocument());
    const PlanStateDocument snapshot = d.snapshot();
    // Taken before the changes below; the snapshot must still give the same JSON after them.
    const ordered_json before = snapshot.toJson();
    EXPECT_EQ(before, d.toJson());
    // Same address: the books are shared, not copied, until one side changes them.
    EXPECT_EQ(&snapshot.performanceBooks.books(), &d.performanceBooks.books());

    // Changes of the lists, their measurements and the books after the snapshot stay out of it.
    (*d.measurementsByPlan.find(planA))->front()->quantityName = QStringLiteral("geändert");
    (*d.markupsByPlan.find(planA))->clear();
    (*d.projectObjectsByPlan.find(planA))->front().title = QStringLiteral("geändert");
    // Adding a book must first part the shared books, otherwise the snapshot would see two of
    // them.
    d.performanceBooks.push_back(PerformanceBook{});
    EXPECT_EQ(snapshot.toJson(), before);
    EXPECT_EQ(snapshot.performanceBooks.size(), 1u);
    EXPECT_EQ(d.performanceBooks.size(), 2u);
}
