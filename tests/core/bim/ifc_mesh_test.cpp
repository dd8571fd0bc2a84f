/*
 * Checks the two forms in which an IfcMesh is stored, the binary geometry and the JSON metadata,
 * and the spaces that can be read back from JSON. Sample meshes are serialised and then read at
 * fixed byte offsets or by key, so the layout, the order of the keys and the rounding are pinned
 * as a format. The last test covers the footprint geometry of spaces: their area and the lookup of
 * the space around a point.
 */
#include "core/bim/ifc_mesh.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"
#include "support/ifc_fixture.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using nlohmann::ordered_json;

// Reads four little-endian bytes at a byte offset, aligned or not. Nothing checks the range, so
// the size of the array has to be asserted before.
std::uint32_t u32At(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}

float f32At(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<float>(bytes.constData() + at);
}

// Keeps the order in which the keys stand in the object, so comparing the result checks their
// order as well as their presence.
std::vector<std::string> keysOf(const ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(IfcMeshFile, TheGeometryFileOfTheSampleMeshes)
{
    const QByteArray empty = IfcFixture::sampleMesh(QStringLiteral("empty")).toBytes();
    // An empty mesh is the header alone: the four letters ZAM1 and nine words of zero.
    ASSERT_EQ(empty.size(), 40);
    EXPECT_TRUE(empty.startsWith("ZAM1"));
    for (qsizetype at = 4; at < 40; at += 4)
        EXPECT_EQ(u32At(empty, at), 0u) << at;

    const IfcMesh quad = IfcFixture::sampleMesh(QStringLiteral("quad"));
    const QByteArray bytes = quad.toBytes();
    // 40 for the header, 4 * 20 for the vertices and 6 * 4 for the indices make 144.
    ASSERT_EQ(bytes.size(), 144);
    EXPECT_EQ(u32At(bytes, 4), 4u);
    EXPECT_EQ(u32At(bytes, 8), 6u);
    EXPECT_EQ(u32At(bytes, 12), 1u);
    EXPECT_EQ(f32At(bytes, 28), 1.0f);
    EXPECT_EQ(f32At(bytes, 40 + 12), 1.0f); // the second vertex's x
    for (int v = 0; v < 4; ++v) {
        // The blocks follow one another instead of being interleaved: 4 positions take 48 bytes,
        // then 4 element numbers take 16, so the colours start at 40 + 64 and the indices at 40 +
        // 80. The element number is stored as a float.
        EXPECT_EQ(f32At(bytes, 40 + 48 + 4 * v), 0.0f);
        const auto* colour = reinterpret_cast<const unsigned char*>(bytes.constData() + 40 + 64 + 4 * v);
        EXPECT_EQ(std::vector<int>(colour, colour + 4), (std::vector<int>{210, 206, 198, 255})) << v;
    }
    EXPECT_EQ(u32At(bytes, 40 + 80 + 4 * 5), 3u); // the last index

    const QByteArray two = IfcFixture::sampleMesh(QStringLiteral("two")).toBytes();
    ASSERT_EQ(two.size(), 40 + 20 * 8 + 4 * 12);
    // Eight positions take 96 bytes. The first four vertices belong to element 0 and the other
    // four to element 1.
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(f32At(two, 40 + 96 + 4 * v), v < 4 ? 0.0f : 1.0f) << v;

    // A vertex that no element's run uses stays uncoloured.
    IfcMesh loose = quad;
    // Positions and elementIds must grow together, three numbers and one id per vertex. The new
    // vertex even names element 0, yet gets no colour, because colouring follows the index runs.
    loose.positions.insert(loose.positions.end(), {5, 5, 5});
    loose.elementIds.push_back(0);
    const QByteArray looseBytes = loose.toBytes();
    // With five vertices the colours end at 40 + 100, so the last one occupies the four bytes
    // before that.
    EXPECT_EQ(looseBytes.mid(40 + 20 * 5 - 4, 4), QByteArray(4, '\0'));
}

TEST(IfcMeshFile, TheMetadataKeepsKeysOrderPresenceAndRounding)
{
    const ordered_json quad = ZarnJson::parse(IfcFixture::sampleMesh(QStringLiteral("quad")).metaJson());
    EXPECT_EQ(keysOf(quad), (std::vector<std::string>{"elements", "storeys", "triangles", "skipped", "origin"}));
    const ordered_json& wall = quad["elements"][0];
    EXPECT_EQ(keysOf(wall), (std::vector<std::string>{"g", "t", "n", "s", "c", "m", "q"}));
    // The colour is packed as red, green, blue: 210 * 65536 + 206 * 256 + 198 = 13815494, the same
    // colour as in the geometry bytes.
    EXPECT_EQ(wall["c"], 13815494);
    // The comparison above would also hold for 13815494.0, so the integer type is checked
    // separately.
    EXPECT_TRUE(wall["c"].is_number_integer());
    EXPECT_TRUE(quad["triangles"].is_number_integer());
    EXPECT_TRUE(quad["skipped"].is_number_integer());
    // Quantities are rounded to four decimals.
    EXPECT_EQ(wall["q"], (ordered_json{1.2346, 2, 1, 1, -1.2346, 1}));

    const IfcMesh twoMesh = IfcFixture::sampleMesh(QStringLiteral("two"));
    const QByteArray twoText = twoMesh.metaJson();
    EXPECT_FALSE(twoText.contains('\n'));
    const ordered_json two = ZarnJson::parse(twoText);
    EXPECT_EQ(keysOf(two),
              (std::vector<std::string>{"elements", "storeys", "triangles", "skipped", "origin", "spaces"}));
    const ordered_json& door = two["elements"][1];
    // The keys o and p appear for the door, which has openings and a centre, and are left out for
    // the wall of the quad.
    EXPECT_EQ(keysOf(door), (std::vector<std::string>{"g", "t", "n", "s", "c", "m", "q", "o", "p"}));
    EXPECT_EQ(door["o"], (ordered_json{1.2346}));
    // The centre is rounded to three decimals, the openings to four, while the storey's elevation
    // and the origin below keep more digits.
    EXPECT_EQ(door["p"], (ordered_json{3, -1.235, 0.5}));
    EXPECT_EQ(door, twoMesh.elements[1].toJson());
    EXPECT_EQ(two["storeys"][0], (ordered_json{{"g", "2ZarnStorey00000000000"}, {"n", "EG"}, {"e", 1.23456}}));
    EXPECT_EQ(two["origin"], (ordered_json{10.123456, 20, 0.5}));
    EXPECT_EQ(keysOf(two["spaces"][0]), (std::vector<std::string>{"g", "n", "l", "z", "f"}));
    EXPECT_EQ(two["spaces"][0]["l"], "Küche");
    EXPECT_EQ(two["triangles"], 4);
}

TEST(IfcMeshFile, ANumberThatIsNotFiniteIsRefused)
{
    // JSON has no form for NaN or infinity, and the library would write null in their place, so
    // the metadata is refused as a whole.
    const QString message = QStringLiteral("Das Modell enthält eine ungültige Zahl und kann nicht gespeichert werden.");
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::function<void(IfcMesh&)>> spoil{
        [&](IfcMesh& m) { m.elements[0].quantities.volume = nan; },
        [&](IfcMesh& m) { m.elements[1].openings[0] = std::numeric_limits<double>::infinity(); },
        [&](IfcMesh& m) { (*m.elements[1].center)[2] = nan; },
        [&](IfcMesh& m) { m.storeys[0].elevation = nan; },
        [&](IfcMesh& m) { m.origin[1] = nan; },
        [&](IfcMesh& m) { m.spaces[0].footprint[3] = nan; },
        [&](IfcMesh& m) { m.spaces[0].top = -std::numeric_limits<double>::infinity(); },
    };
    for (size_t i = 0; i < spoil.size(); ++i) {
        // A fresh mesh for each round keeps one bad number at a time; otherwise an earlier one
        // could cause the error and hide an unchecked field.
        IfcMesh mesh = IfcFixture::sampleMesh(QStringLiteral("two"));
        spoil[i](mesh);
        EXPECT_EQ(errorOf([&] { mesh.metaJson(); }), message) << i;
    }
}

TEST(IfcMeshSpaces, ReadAreaAndTheSpaceThatHoldsAPoint)
{
    // Keys that are absent take defaults: zero heights, an empty footprint and so an area of 0. A
    // key that is present with an unsuitable value throws, as the loop below shows.
    const IfcMeshSpace bare = IfcMeshSpace::fromJson({{"g", "x"}});
    EXPECT_EQ(bare.guid, QStringLiteral("x"));
    EXPECT_EQ(bare.bottom, 0);
    EXPECT_EQ(bare.top, 0);
    EXPECT_TRUE(bare.footprint.empty());
    EXPECT_EQ(bare.area(), 0);
    for (const ordered_json& bad : {ordered_json{{"z", {0, "1"}}}, ordered_json{{"z", {0}}},
                                    ordered_json{{"f", {1, "2"}}}, ordered_json{{"g", 5}}, ordered_json{{"f", "1,2"}}})
        EXPECT_THROW(IfcMeshSpace::fromJson(bad), ZarnError) << bad.dump();

    // A 4 × 5 floor and its ceiling: four triangles, half their area.
    const auto rectangle = [](double x0, double y0, double x1, double y1) {
        // Two triangles along the diagonal from (x0, y0) to (x1, y1), as x and y in turn: 12
        // numbers. Repeating them for the ceiling gives 24.
        std::vector<double> half{x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
        std::vector<double> both = half;
        both.insert(both.end(), half.begin(), half.end());
        return both;
    };
    IfcMeshSpace flat;
    flat.guid = QStringLiteral("flat");
    flat.footprint = rectangle(0, 0, 10, 8);
    flat.top = 2.5;
    IfcMeshSpace room;
    room.guid = QStringLiteral("room");
    room.footprint = rectangle(0, 0, 4, 5);
    room.top = 2.5;
    // Four triangles of 10 each add up to 40, and half of that is 20.
    EXPECT_DOUBLE_EQ(room.area(), 20);
    const IfcMeshSpace again = IfcMeshSpace::fromJson(room.toJson());
    EXPECT_EQ(again.footprint, room.footprint);
    EXPECT_EQ(again.top, 2.5);

    // The flat of area 80 encloses the room of area 20 and comes first, so finding the room shows
    // that the smaller area wins, not the position in the list.
    const std::vector<IfcMeshSpace> spaces{flat, room};
    const auto found = [&](double x, double y, double z) {
        const IfcMeshSpace* s = IfcMeshSpace::at(spaces, x, y, z);
        return s ? s->guid : QStringLiteral("-");
    };
    EXPECT_EQ(found(1, 1, 1), QStringLiteral("room"));
    EXPECT_EQ(found(6, 1, 1), QStringLiteral("flat"));
    EXPECT_EQ(found(4, 5, 1), QStringLiteral("room")); // a corner is inside
    // The lower bound has some tolerance: 0.04 below the floor still counts as inside, 0.06 does
    // not.
    EXPECT_EQ(found(1, 1, -0.04), QStringLiteral("room"));
    EXPECT_EQ(found(1, 1, -0.06), QStringLiteral("-"));
    EXPECT_EQ(found(11, 1, 1), QStringLiteral("-"));
    // Equal areas keep the earlier space.
    IfcMeshSpace twin = room;
    twin.guid = QStringLiteral("twin");
    EXPECT_EQ(IfcMeshSpace::at({room, twin}, 1, 1, 1)->guid, QStringLiteral("room"));
    EXPECT_EQ(IfcMeshSpace::at({}, 1, 1, 1), nullptr);
    // Height 0 lies within this space's range, but without a footprint it holds no point.
    EXPECT_EQ(IfcMeshSpace::at({bare}, 0, 0, 0), nullptr);
}

} // namespace
