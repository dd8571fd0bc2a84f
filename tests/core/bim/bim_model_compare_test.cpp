/*
 * Checks the comparison of two versions of a building model, from reading element metadata to the
 * effect on quantities and costs. Elements are read from JSON, paired by GUID first and then by
 * type and nearby centre, and sorted into unchanged, changed, added and removed. The resulting
 * matches lead from an old GUID to the newer element, which lets quantities taken from the older
 * version be computed again on the newer one. Small hand-built lists cover the single rules, and
 * the last test runs the whole path on two generated model files.
 */
#include "core/bim/bim_model_compare.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/ifc_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Center = std::array<double, 3>;

// By default two elements differ only in their GUID and have no centre, so they can pair by GUID
// alone. A test passes a centre where pairing by position is meant to be possible.
BimCompareElement element(const QString& guid, const QString& type = QStringLiteral("IFCWALL"),
                          std::optional<Center> center = std::nullopt, double volume = 1,
                          std::vector<double> openings = {}, const QString& name = QStringLiteral("Wand"))
{
    BimCompareElement e;
    e.guid = guid;
    e.type = type;
    e.name = name;
    e.quantities.volume = volume;
    e.quantities.mainArea = 10;
    e.quantities.length = 5;
    e.quantities.height = 2;
    e.openings = std::move(openings);
    e.center = center;
    return e;
}

QStringList guidsOf(const QList<BimCompareElement>& list)
{
    QStringList guids;
    for (const BimCompareElement& e : list)
        guids.append(e.guid);
    return guids;
}

QString successorOf(const BimModelDiff& diff, const QString& oldGuid)
{
    const BimCompareElement* e = diff.matches.find(oldGuid);
    // The marker cannot be mistaken for an empty GUID, which is a possible value for an element.
    return e ? e->guid : QStringLiteral("<none>");
}

// The node and GUID together form the id, so two items for the same element stay distinct as long
// as their nodes differ.
BimModelItem item(const QString& node, const QString& guid, double value, BimQuantityKind kind, double price)
{
    BimModelItem i;
    i.id = QStringLiteral("bimq:%1:m1:%2").arg(node, guid);
    i.projectId = QStringLiteral("p1");
    i.lvNodeId = node;
    i.positionNo = QStringLiteral("01.") + node;
    i.unitPrice = price;
    i.guid = guid;
    i.spec.kind = kind;
    i.value = value;
    return i;
}

} // namespace

TEST(BimCompareElement, FromMetaReadsTheKeysAndNamesAWrongKind)
{
    // The list "q" has seven numbers, of which the first six become quantities; the seventh is
    // left out without an error.
    const ordered_json full = ordered_json::parse(R"({"g":"A","t":"IFCWALL","n":"Wand","s":"x","c":5,"m":"Beton",
        "q":[1.5,2,3,4,5,6,7],"o":[0.5,1],"p":[1,2,3]})");
    const BimCompareElement e = BimCompareElement::fromMeta(full);
    EXPECT_EQ(e.guid, QStringLiteral("A"));
    EXPECT_EQ(e.type, QStringLiteral("IFCWALL"));
    EXPECT_EQ(e.name, QStringLiteral("Wand"));
    EXPECT_EQ(e.quantities.toList(), (std::array<double, 6>{1.5, 2, 3, 4, 5, 6}));
    EXPECT_EQ(e.openings, (std::vector<double>{0.5, 1}));
    EXPECT_EQ(e.center, (Center{1, 2, 3}));

    // Missing quantities are filled with zero. A centre needs exactly three numbers: two, four or
    // a plain text leave it unset instead of failing.
    const BimCompareElement bare = BimCompareElement::fromMeta(ordered_json::parse(R"({"q":[2],"p":[1,2]})"));
    EXPECT_EQ(bare.guid, QString());
    EXPECT_EQ(bare.quantities.toList(), (std::array<double, 6>{2, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(bare.center);
    EXPECT_FALSE(BimCompareElement::fromMeta(ordered_json::parse(R"({"p":[1,2,3,4]})")).center);
    EXPECT_FALSE(BimCompareElement::fromMeta(ordered_json::parse(R"({"p":"1,2,3"})")).center);

    // Each entry has a single key, so the first key is the one the error message must name. A "p"
    // of three values with a text among them is an error, unlike a "p" of the wrong length.
    for (const char* bad : {R"({"g":5})", R"({"t":[]})", R"({"n":true})", R"({"q":[1,"2"]})", R"({"q":"1"})",
                            R"({"o":[null]})", R"({"p":[1,"2",3]})"}) {
        const ordered_json entry = ordered_json::parse(bad);
        const std::string key = entry.begin().key();
        try {
            BimCompareElement::fromMeta(entry);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining entries are still tried.
            ADD_FAILURE() << bad;
        } catch (const ZarnError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("„%1“").arg(QString::fromStdString(key)))) << bad;
        }
    }
}

TEST(BimCompareElement, TheListOfAWholeFileReadsAsEachEntryDoes)
{
    // The text holds traps for a reader that goes through the file in one pass: storeys and spaces
    // have a "g" as well, unknown keys contain a nested "p" or "q" with wrong values, and "p" may
    // be an object and "g" null. None of these may throw or leak into an element.
    const QByteArray text = R"({"storeys":[{"g":"S","n":"EG","e":0}],"elements":[
        {"g":"A","t":"IFCWALL","n":"Wand","s":"S","c":5,"m":"Beton","q":[1.5,2,3,4,5,6,7],"o":[0.5,1],"p":[1,2,3]},
        {"q":[2],"p":[1,2],"x":{"p":[1,"a"]}},
        {"p":{"a":[1,2,3]},"g":null},
        {"p":[1,2,3,4],"m":[{"q":"x"}]}],
        "spaces":[{"g":"R","f":[0,0,1,0,1,1]}],"triangles":3})";
    const ordered_json document = ZarnJson::parse(text);
    const QList<BimCompareElement> list = BimCompareElement::listFromMeta(text);
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(list.size(), qsizetype(document["elements"].size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const BimCompareElement one = BimCompareElement::fromMeta(document["elements"][std::size_t(i)]);
        EXPECT_EQ(list[i].guid, one.guid) << i;
        EXPECT_EQ(list[i].type, one.type) << i;
        EXPECT_EQ(list[i].name, one.name) << i;
        EXPECT_EQ(list[i].quantities, one.quantities) << i;
        EXPECT_EQ(list[i].openings, one.openings) << i;
        EXPECT_EQ(list[i].center, one.center) << i;
    }
    // A file without the key "elements" gives an empty list, but one where it holds something
    // other than a list of objects is an error, as is text that breaks off.
    EXPECT_TRUE(BimCompareElement::listFromMeta(R"({"triangles":0})").isEmpty());
    for (const char* bad : {R"({"elements":[{"g":5}]})", R"({"elements":[{"q":[1,[2]]}]})",
                            R"({"elements":[{"o":{}}]})", R"({"elements":[{"p":[1,true,3]}]})", R"({"elements":[5]})",
                            R"({"elements":{}})", R"([1])", R"({"elements":[)"})
        EXPECT_THROW(BimCompareElement::listFromMeta(bad), ZarnError) << bad;
}

TEST(BimModelDiff, QuantitiesDifferOverBothThresholds)
{
    // A difference must exceed 0.0005 and also about a thousandth of the value. From 10 to 10.009
    // it passes the first limit but not the second, near 0.01; from 0.1 to 0.1006 it passes both.
    // The pair -5 and 5 shows that signs count, not only magnitudes.
    const std::tuple<double, double, bool> cases[] = {
        {10.000, 10.009, false}, {0.1000, 0.1006, true}, {0, 0.0005, false}, {0, 0.0006, true},
        {100, 100.1, false},     {100, 100.11, true},    {-5, 5, true},      {3, 3, false},
    };
    for (const auto& [a, b, differ] : cases) {
        EXPECT_EQ(BimModelDiff::differs(a, b), differ) << a << " " << b;
        // The result must not depend on which version is the older one.
        EXPECT_EQ(BimModelDiff::differs(b, a), differ) << b << " " << a;
    }
}

TEST(BimModelDiff, DescribeNamesWhatDiffersInItsOrder)
{
    const BimCompareElement before = element("A", "IFCWALL", std::nullopt, 1, {1, 1, 1, 1}, "Wand");
    BimCompareElement after = before;
    EXPECT_TRUE((BimElementChange{before, after}.describe().isEmpty()));
    // Surface area and width are not compared; the opening areas neither, only their number.
    after.quantities.area = 99;
    after.quantities.width = 99;
    after.openings = {2, 2, 0};
    EXPECT_EQ((BimElementChange{before, after}.describe()), QStringList{QStringLiteral("Öffnungen")});
    // Type and name are set last here and listed last, yet "Öffnungen", changed before the volume,
    // comes after the measures: the list has a fixed order of its own.
    after.quantities.volume = 2;
    after.quantities.mainArea = 11;
    after.quantities.length = 6;
    after.quantities.height = 3;
    after.type = QStringLiteral("IFCSLAB");
    after.name = QStringLiteral("Decke");
    EXPECT_EQ((BimElementChange{before, after}.describe()),
              (QStringList{"Volumen", "Ansichtsfläche", "Länge", "Höhe", "Öffnungen", "Bauteilart", "Name"}));
}

TEST(BimModelDiff, EqualListsAreAllUnchanged)
{
    // The third element has no centre and still counts as unchanged, since an equal GUID is enough
    // for a pair.
    const QList<BimCompareElement> list{element("A", "IFCWALL", Center{0, 0, 0}),
                                        element("B", "IFCSLAB", Center{1, 0, 0}), element("C")};
    const BimModelDiff diff = BimModelDiff::compare(list, list);
    EXPECT_EQ(diff.unchanged, 3);
    EXPECT_TRUE(diff.changed.isEmpty());
    EXPECT_TRUE(diff.added.isEmpty());
    EXPECT_TRUE(diff.removed.isEmpty());
    // Equal centres add nothing here, because elements already paired by GUID are not paired again
    // by position.
    EXPECT_EQ(diff.byPosition, 0);
    EXPECT_EQ(diff.matches.size(), 3);
}

TEST(BimModelDiff, AGuidChangedInPlaceIsPairedByPosition)
{
    // B keeps its GUID, while A's place is taken by X with the same type and centre. Only A and X
    // are left for the pairing by position.
    const QList<BimCompareElement> older{element("A", "IFCCOLUMN", Center{5, 4, 1.4}),
                                         element("B", "IFCWALL", Center{0, 0, 0})};
    // The successor also got another volume: paired, and listed as changed.
    const QList<BimCompareElement> newer{element("B", "IFCWALL", Center{0, 0, 0}),
                                         element("X", "IFCCOLUMN", Center{5, 4, 1.4}, 2)};
    const BimModelDiff diff = BimModelDiff::compare(older, newer);
    EXPECT_EQ(diff.byPosition, 1);
    EXPECT_EQ(successorOf(diff, "A"), QStringLiteral("X"));
    EXPECT_TRUE(diff.added.isEmpty());
    EXPECT_TRUE(diff.removed.isEmpty());
    // The pair found by position is compared like one found by GUID, so the volume going from 1 to
    // 2 makes it a change and not a removal plus an addition.
    ASSERT_EQ(diff.changed.size(), 1);
    EXPECT_EQ(diff.changed[0].before.guid, QStringLiteral("A"));
    EXPECT_EQ(diff.changed[0].describe(), QStringList{QStringLiteral("Volumen")});
    EXPECT_EQ(diff.unchanged, 1);
    // GUID pairs come first, in the newer order, then the position pairs.
    EXPECT_EQ(diff.matches.entries()[0].first, QStringLiteral("B"));
    EXPECT_EQ(diff.matches.entries()[1].first, QStringLiteral("A"));
}

TEST(BimModelDiff, PositionPairsKeepToFiveCentimetresAndTheSameType)
{
    struct Case {
        const char* what;
        Center newCenter;
        const char* newType;
        bool paired;
    };
    // The limit of 0.05 is inclusive. In the second case the new centre lies below zero and so in
    // a neighbouring cell, which the search must also visit; looking only in the element's own
    // cell would miss it.
    const Case cases[] = {
        {"5.0 cm along x", {0.05, 0, 0}, "IFCWALL", true},
        {"5.0 cm down across a cell", {0, 0, -0.05}, "IFCWALL", true},
        {"5.1 cm", {0.051, 0, 0}, "IFCWALL", false},
        {"another type in place", {0, 0, 0}, "IFCSLAB", false},
    };
    for (const Case& c : cases) {
        const BimModelDiff diff =
            BimModelDiff::compare({element("A", "IFCWALL", Center{0, 0, 0})}, {element("X", c.newType, c.newCenter)});
        // Without a pair, the old element must appear as removed and the new one as added, so
        // neither gets lost.
        EXPECT_EQ(diff.byPosition, c.paired ? 1 : 0) << c.what;
        EXPECT_EQ(guidsOf(diff.removed), c.paired ? QStringList() : QStringList{"A"}) << c.what;
        EXPECT_EQ(guidsOf(diff.added), c.paired ? QStringList() : QStringList{"X"}) << c.what;
    }
    // Without a centre on either side only the GUID pairs.
    const BimModelDiff blind = BimModelDiff::compare({element("A")}, {element("X")});
    EXPECT_EQ(blind.byPosition, 0);
    EXPECT_EQ(guidsOf(blind.removed), QStringList{"A"});
}

TEST(BimModelDiff, TheNearestWinsAndATieGoesToTheLaterCandidate)
{
    // Coordinates of exact binary fractions, so equal distances are equal in doubles.
    const QList<BimCompareElement> older{element("A", "IFCWALL", Center{0.5, 0.25, 0.25})};
    // Same distance, one cell apart: x runs outermost, so the one at +x (cell 5) comes later.
    const BimModelDiff tie = BimModelDiff::compare(older, {element("X", "IFCWALL", Center{0.53125, 0.25, 0.25}),
                                                           element("Y", "IFCWALL", Center{0.46875, 0.25, 0.25})});
    // Both candidates are 0.03125 away from A. X wins although it stands first in the list,
    // because the order of the cells comes before the order of the list.
    EXPECT_EQ(successorOf(tie, "A"), QStringLiteral("X"));
    const BimModelDiff sameCell = BimModelDiff::compare(older, {element("X", "IFCWALL", Center{0.5, 0.28125, 0.25}),
                                                                element("Y", "IFCWALL", Center{0.5, 0.21875, 0.25})});
    // Here both candidates share a cell and are again 0.03125 away, so the one listed later wins.
    EXPECT_EQ(successorOf(sameCell, "A"), QStringLiteral("Y"));
    const BimModelDiff nearest = BimModelDiff::compare(older, {element("X", "IFCWALL", Center{0.5078125, 0.25, 0.25}),
                                                               element("Y", "IFCWALL", Center{0.53125, 0.25, 0.25})});
    // X is 0.0078125 away and Y 0.03125. Distance comes first, and the order of candidates matters
    // only when distances are equal.
    EXPECT_EQ(successorOf(nearest, "A"), QStringLiteral("X"));
    // A candidate taken by one older element is not taken again.
    const BimModelDiff taken =
        BimModelDiff::compare({element("A", "IFCWALL", Center{0, 0, 0}), element("B", "IFCWALL", Center{0, 0, 0})},
                              {element("X", "IFCWALL", Center{0, 0, 0})});
    // The older elements choose in list order: A takes the only candidate, and B is left as
    // removed although it lies at the same place.
    EXPECT_EQ(successorOf(taken, "A"), QStringLiteral("X"));
    EXPECT_EQ(guidsOf(taken.removed), QStringList{"B"});
}

TEST(BimModelDiff, OfDuplicateGuidsTheOlderLastAndTheNewerFirstStand)
{
    // The names tell the duplicates apart. Had the first older "D" been used, or the second newer
    // one, the pair would differ in name and count as changed.
    const QList<BimCompareElement> older{element("D", "IFCWALL", std::nullopt, 1, {}, "alt 1"),
                                         element("D", "IFCWALL", std::nullopt, 1, {}, "alt 2"),
                                         element("", "IFCSLAB", std::nullopt, 1), element("", "IFCSLAB")};
    const QList<BimCompareElement> newer{element("D", "IFCWALL", std::nullopt, 1, {}, "alt 2"),
                                         element("D", "IFCWALL", std::nullopt, 1, {}, "neu"),
                                         element("E", "IFCWALL", Center{0, 0, 0})};
    const BimModelDiff diff = BimModelDiff::compare(older, newer);
    // "alt 2" against the first newer "alt 2": unchanged; the others take part in nothing.
    EXPECT_EQ(diff.unchanged, 1);
    EXPECT_TRUE(diff.changed.isEmpty());
    // The second newer "D" is not reported as added, since its GUID is already known from the
    // older version.
    EXPECT_EQ(guidsOf(diff.added), QStringList{"E"});
    // The elements without GUID share "" and stand as one.
    EXPECT_EQ(guidsOf(diff.removed), QStringList{""});
}

TEST(BimPositionChange, QuantitiesOfTheOlderTakeOffsOnTheNewerVersion)
{
    // The key is the old GUID and the value the newer element, whose GUID may differ: A continues
    // as A2. "gone" is left out on purpose and stands for an element without a successor.
    BimMatches matches;
    matches.insert("A", element("A2", "IFCWALL", std::nullopt, 2.00004));
    matches.insert("B", element("B", "IFCWALL", std::nullopt, 1.0004));
    const QList<BimModelItem> items{
        item("n2", "A", 1.5, BimQuantityKind::volume, 100), item("n1", "A", 1.0, BimQuantityKind::count, 0),
        item("n2", "B", 1.0, BimQuantityKind::volume, 40), item("n2", "gone", 0.25, BimQuantityKind::volume, 40)};
    const QList<BimPositionChange> positions = BimPositionChange::fromItems(items, matches);
    // Positions come in the order in which their nodes first appear in the items, so n2 is before
    // n1.
    ASSERT_EQ(positions.size(), 2);
    const BimPositionChange& wall = positions[0];
    EXPECT_EQ(wall.lvNodeId, QStringLiteral("n2"));
    EXPECT_EQ(wall.unitPrice, 100); // of the node's first item
    EXPECT_EQ(wall.elementCount, 3);
    // The sum of 1.5, 1.0 and 0.25; the old value of the element without a successor still counts,
    // while it adds nothing to the new quantity.
    EXPECT_EQ(wall.oldQuantity, 2.75);
    EXPECT_EQ(wall.newQuantity, 3.0004); // 2.0000 and 1.0004, each to four places
    // A missing element is counted here only and not among the changed ones as well.
    EXPECT_EQ(wall.missingCount, 1);
    EXPECT_EQ(wall.changedCount, 1); // A: 1.5 → 2.0; B within 0.0005
    // The quantity grows by 3.0004 - 2.75 = 0.2504, times 100. The price of 40 on the node's other
    // items plays no part.
    EXPECT_DOUBLE_EQ(wall.costDelta(), 25.04);
    const BimPositionChange& count = positions[1];
    // For a count, the successor gives 1 whatever its volume is.
    EXPECT_EQ(count.oldQuantity, 1);
    EXPECT_EQ(count.newQuantity, 1);
    EXPECT_EQ(count.costDelta(), 0); // no unit price
    // The target is the successor's GUID with its quantity rounded to four places, so 2.00004
    // becomes 2.0. Without a successor there is no target at all, which differs from a quantity of
    // zero.
    EXPECT_EQ(BimPositionChange::target(items[0], matches), (std::pair<QString, double>{"A2", 2.0}));
    EXPECT_EQ(BimPositionChange::target(items[3], matches), std::nullopt);

    // An element that vanished makes the position's change negative.
    const QList<BimPositionChange> lost = BimPositionChange::fromItems({items[3]}, matches);
    EXPECT_EQ(lost[0].missingCount, 1);
    EXPECT_EQ(lost[0].newQuantity, 0);
    // The quantity falls from 0.25 to 0, and -0.25 times the price of 40 is -10.
    EXPECT_DOUBLE_EQ(lost[0].costDelta(), -10);
}

TEST(BimModelDiff, TheHouseAndItsNextVersionAsTheGeneratorKnowsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a model file, builds its mesh cache and reads the elements back from the JSON that
    // the build leaves behind. The checks inside are EXPECT because the fatal ASSERT macros need a
    // function returning void, and this one returns a list.
    const auto meshed = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the bytes to disk before the build opens the same path.
        file.close();
        const IfcMeshCache::Target target = IfcMeshCache::locate(path, dir.filePath(QStringLiteral("cache")));
        // The folder is created before the build, which is to put its output there.
        QDir().mkpath(dir.filePath(QStringLiteral("cache")));
        IfcMeshCache::build(path, target);
        QFile json(target.json);
        EXPECT_TRUE(json.open(QIODevice::ReadOnly));
        return BimCompareElement::listFromMeta(json.readAll());
    };
    const QList<BimCompareElement> older = meshed(QStringLiteral("haus_ifc4.ifc"), IfcFixture::house4());
    const QList<BimCompareElement> newer = meshed(QStringLiteral("haus_ifc4_v2.ifc"), IfcFixture::house4Variant());
    const BimModelDiff diff = BimModelDiff::compare(older, newer);

    // The result is put into the shape of the expected JSON. The type keeps keys in the order of
    // insertion and the comparison below is made on text, so the order of keys matters here as
    // much as the values.
    ordered_json changed = ordered_json::array();
    for (const BimElementChange& c : diff.changed) {
        ordered_json labels = ordered_json::array();
        for (const QString& label : c.describe())
            labels.push_back(label.toStdString());
        changed.push_back({{"guid", c.before.guid.toStdString()}, {"labels", labels}});
    }
    ordered_json found = {{"added", ordered_json::array()},
                          {"removed", ordered_json::array()},
                          {"changed", changed},
                          {"byPosition", diff.byPosition}};
    // Additions and removals are listed in the order the comparison gives them, so a different
    // order fails the test too.
    for (const BimCompareElement& e : diff.added)
        found["added"].push_back(e.guid.toStdString());
    for (const BimCompareElement& e : diff.removed)
        found["removed"].push_back(e.guid.toStdString());
    EXPECT_EQ(ZarnJson::write(found), ZarnJson::write(IfcFixture::variantCompare()));
    // Every older element must end up in exactly one of the three groups. This holds for lists
    // with distinct GUIDs; duplicates take part only once and would make the sum smaller.
    EXPECT_EQ(diff.unchanged + diff.changed.size() + diff.removed.size(), older.size());
}
