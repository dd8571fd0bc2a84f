/*
 * Pins the JSON form of the plan records: key order, time text, defaults for absent members, and
 * what unreadable input turns into. Sample records from PlanTestData are written, compared with
 * stored fixtures, read back through the records and written again, so a change on either side of
 * the conversion shows as a byte difference. The later tests feed small JSON texts to single
 * records and to the enum helpers. The fixture files are the shared state: the two fixture tests
 * can overwrite them on request, and they do so before they read them.
 */
#include "core/plan/plan_test_data.h"
#include "support/test_env.h"

#include "core/plan/local_scale_region.h"
#include "core/plan/lv_position.h"
#include "core/plan/markup_preset.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_project_object.h"
#include "core/plan/plan_record.h"
#include "core/plan/quantity_adjustment.h"
#include "core/plan/quantity_source_link.h"
#include "core/plan/quantity_tool.h"
#include "core/plan/quantity_transfer_record.h"
#include "core/plan/zarn_room.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <gtest/gtest.h>

using ZarnJson::Style;

namespace {

// An unreadable file gives an empty array, so an absent fixture looks the same as an empty one.
// Callers that go on to parse the bytes assert first that they are not empty. The canonical file
// is compared directly, where its absence shows as a mismatch with an empty string.
QByteArray readFixture(const QString& name)
{
    QFile f(ZarnTestEnv::fixture(QStringLiteral("plan/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ZARN_WRITE_FIXTURES=1 writes the fixture from the code instead of comparing.
void writeFixtureIfAsked(const QString& name, const QByteArray& bytes)
{
    // A variable that is set but empty counts as not asked, while any non-empty value, even "0",
    // turns writing on.
    if (qEnvironmentVariableIsEmpty("ZARN_WRITE_FIXTURES"))
        return;
    // ZARN_FIXTURES_DIR has to be a string literal, because it is joined with the next literal at
    // compile time. Reading takes its path from ZarnTestEnv instead, so both must lead to the same
    // directory for a rewritten fixture to be the one compared in the same run.
    QFile f(QStringLiteral(ZARN_FIXTURES_DIR "/plan/") + name);
    // A fatal assertion inside a void helper leaves the helper alone: the test is marked as
    // failed, but its body continues with the read and the comparison.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Malformed text throws here, before a record sees it, so a typo in a test literal ends the test
// and is not mistaken for a record's fallback. Members keep the order in which the text lists
// them.
ordered_json parse(const char* text)
{
    return ordered_json::parse(text);
}

} // namespace

// Holds two properties apart. The first comparison notices a change in the sample data or in the
// writing code; the second notices a member that a reader loses or alters, because the bytes pass
// through the records on their way back.
TEST(PlanRecordsJson, FixtureMadeByToJsonRoundTripsByteForByte)
{
    const ordered_json doc = PlanTestData::sampleDocument();
    for (const auto& [name, style] : {std::pair{QStringLiteral("plan_records.compact.json"), Style::compact},
                                      std::pair{QStringLiteral("plan_records.indented.json"), Style::indented}}) {
        const QByteArray written = ZarnJson::writeUtf8(doc, style);
        writeFixtureIfAsked(name, written);
        const QByteArray fixture = readFixture(name);
        // Stops before the parse below, which would otherwise get empty text and hide the real
        // cause. The streamed name tells which of the two styles failed.
        ASSERT_FALSE(fixture.isEmpty()) << name.toStdString();
        EXPECT_EQ(written.toStdString(), fixture.toStdString()) << name.toStdString();
        // Reading every record of the fixture and writing it again gives the same bytes.
        const QByteArray again = ZarnJson::writeUtf8(PlanTestData::rewrite(ZarnJson::parse(fixture)), style);
        EXPECT_EQ(again.toStdString(), fixture.toStdString()) << name.toStdString();
    }
}

TEST(PlanRecordsJson, HandWrittenFixtureComesBackInCanonicalForm)
{
    const QByteArray input = readFixture(QStringLiteral("plan_handwritten.json"));
    ASSERT_FALSE(input.isEmpty());
    // The input may differ from the writer's own key order and spacing, since the records are read
    // and written anew. Only the canonical file is ever regenerated; the hand-written input has to
    // be edited by hand.
    const QByteArray canonical = ZarnJson::writeUtf8(PlanTestData::rewrite(ZarnJson::parse(input)), Style::indented);
    writeFixtureIfAsked(QStringLiteral("plan_handwritten.canonical.json"), canonical);
    EXPECT_EQ(canonical.toStdString(), readFixture(QStringLiteral("plan_handwritten.canonical.json")).toStdString());
}

TEST(PlanRecordsJson, KeyOrderFollowsTheRecord)
{
    const ordered_json doc = PlanTestData::sampleDocument();
    // Gives the keys in stored order, which is the order of writing only because ordered_json does
    // not sort them as the plain json type would.
    auto keys = [](const ordered_json& obj) {
        std::vector<std::string> out;
        for (auto it = obj.begin(); it != obj.end(); ++it)
            out.push_back(it.key());
        return out;
    };
    // Comparing the full list pins the set of keys as well as their order, so a new markup member
    // has to be entered here at its place. This markup stops at "rotation" with 21 keys; it has
    // none of the review members that the second one carries.
    EXPECT_EQ(keys(doc["markups"][0]),
              (std::vector<std::string>{"id",          "planPath",    "kind",         "createdAt",      "start",
                                        "end",         "text",        "colorValue",   "fillColorValue", "lineWidth",
                                        "opacity",     "fillOpacity", "lineStyle",    "fillPattern",    "points",
                                        "startSymbol", "endSymbol",   "lvPositionId", "sourceStart",    "sourceEnd",
                                        "rotation"}));
    // Absence has two forms in the output. These members are written as null and keep their place,
    // whereas the optional measurement keys further down are left out altogether.
    EXPECT_TRUE(doc["markups"][0]["end"].is_null());
    EXPECT_TRUE(doc["markups"][0]["lvPositionId"].is_null());
    EXPECT_EQ(keys(doc["markups"][1]).back(), "replies");
    // The common keys take the indexes 0 to 20, so 21 is the first place after "rotation". The
    // review members start there, and "replies" closes the object.
    EXPECT_EQ(keys(doc["markups"][1])[21], "author");
    // Area without cut-outs and depth: none of the three optional keys.
    const auto& plainArea = doc["measurements"][2];
    // Absent keys are tested with contains because the document is const, and operator[] on a
    // const object requires the key to exist.
    EXPECT_FALSE(plainArea.contains("holes") || plainArea.contains("holeAreaSquareMeters") ||
                 plainArea.contains("depthMeters"));
    // A false value is still written for this measurement, so a reader can tell "open" from a
    // measurement that has no such key at all, like the next one.
    EXPECT_EQ(doc["measurements"][3]["closed"], false);
    EXPECT_FALSE(doc["measurements"][4].contains("closed"));
    EXPECT_FALSE(doc["lvPositions"][0].contains("avaNodeId"));
    EXPECT_EQ(keys(doc["lvPositions"][1]).back(), "avaNodeId");
    // The fraction has three digits when the time ends on a whole millisecond and six when it does
    // not: 250 microseconds give ".000250". The trailing Z of the last value has to survive the
    // round trip, as the other two carry no zone mark.
    EXPECT_EQ(doc["markups"][0]["createdAt"], "2025-03-05T09:00:00.000");
    EXPECT_EQ(doc["markups"][1]["createdAt"], "2025-03-05T09:05:00.000250");
    EXPECT_EQ(doc["markups"][1]["statusChangedAt"], "2025-03-06T08:00:00.000Z");
}

TEST(PlanRecordsJson, WrittenRecordsReadBackEqual)
{
    const ordered_json doc = PlanTestData::sampleDocument();
    for (const auto& j : doc["markups"])
        EXPECT_EQ(PlanMarkup::fromJson(j).toJson(), j);
    // This markup has replies, so the comparison of whole records also covers the nested list and
    // its optional status changes.
    const PlanMarkup cloud = PlanMarkup::fromJson(doc["markups"][1]);
    EXPECT_EQ(PlanMarkup::fromJson(cloud.toJson()), cloud);
    ASSERT_EQ(cloud.replies.size(), 2);
    EXPECT_EQ(cloud.replies[1].statusChange, MarkupReviewStatus::accepted);
    const ZarnRoom room = ZarnRoom::fromJson(doc["rooms"][0]);
    EXPECT_EQ(ZarnRoom::fromJson(room.toJson()), room);
    // The measurement reader returns a pointer that is null for a dropped entry, hence the check
    // before it is dereferenced. Comparing two such pointers would compare addresses, so
    // sameMeasurement looks at the objects.
    const auto area = PlanMeasurement::fromJson(doc["measurements"][1]);
    ASSERT_TRUE(area);
    EXPECT_TRUE(sameMeasurement(*area, *PlanMeasurement::fromJson(area->toJson())));
}

// Each text holds little more than the members its reader needs, and the checks pin what fills the
// gaps. Stored files may rely on these values, so changing a default changes how an existing short
// record reads.
TEST(PlanRecordsJson, MinimalObjectsReadWithTheirDefaults)
{
    const PlanMarkup m = PlanMarkup::fromJson(
        parse(R"({"id":"m","planPath":"p","createdAt":"2025-01-02T03:04:05","start":{"dx":1,"dy":2}})"));
    EXPECT_EQ(m.kind, PlanMarkupKind::note);
    EXPECT_EQ(m.colorValue, 0xFFF57C00);
    EXPECT_EQ(m.fillColorValue, 0xFFF57C00);
    EXPECT_EQ(m.lineWidth, 2);
    EXPECT_EQ(m.opacity, 1);
    EXPECT_EQ(m.fillOpacity, 0.22);
    EXPECT_TRUE(m.points.isEmpty() && m.replies.isEmpty() && m.text.isEmpty() && m.author.isEmpty());
    EXPECT_EQ(m.status, MarkupReviewStatus::none);
    EXPECT_EQ(m.start, QPointF(1, 2));

    // An absent fill colour follows the line colour and not the fixed default. 4278190335 is
    // 0xFF0000FF, so the fill must come out blue as well; in the first markup both were absent and
    // both got 0xFFF57C00.
    const PlanMarkup blue = PlanMarkup::fromJson(parse(
        R"({"id":"m","planPath":"p","createdAt":"2025-01-02T03:04:05","start":{"dx":1,"dy":2},"colorValue":4278190335})"));
    EXPECT_EQ(blue.fillColorValue, 4278190335);

    // A date without a time is accepted for createdAt.
    const auto count = PlanMeasurement::fromJson(
        parse(R"({"kind":"count","id":"c","planPath":"p","createdAt":"2025-01-02","position":{"dx":0,"dy":0}})"));
    ASSERT_TRUE(count);
    // The cast is unchecked and relies on the kind "count" producing a CountMeasurement. The
    // reference is valid as long as the pointer above lives.
    const auto& c = static_cast<const CountMeasurement&>(*count);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.symbol, CountSymbol::circle);
    EXPECT_EQ(c.scale, "1:100");
    EXPECT_EQ(c.quantityName, "Menge");
    EXPECT_EQ(c.colorValue, 0xFF1565C0);
    EXPECT_EQ(c.fillColorValue, 0xFF1565C0);
    EXPECT_EQ(c.lineWidth, 1.5);
    EXPECT_EQ(c.labelFontSize, 13);

    // An unreadable due date becomes none, while an unreadable createdAt on the same record is an
    // error, as the bad input table shows.
    const auto object = PlanProjectObject::fromJson(
        parse(R"({"id":"o","planPath":"p","position":{"dx":1,"dy":1},"createdAt":"2025-01-02T10:00:00",
                  "dueDate":"morgen"})"));
    EXPECT_EQ(object.type, ProjectObjectType::task);
    EXPECT_EQ(object.status, ProjectObjectStatus::open);
    EXPECT_EQ(object.priority, ProjectObjectPriority::normal);
    EXPECT_FALSE(object.dueDate);

    const auto tool = QuantityTool::fromJson(parse(R"({"id":"t","name":"n","colorValue":4278190335,"tool":"Area"})"));
    EXPECT_EQ(tool.fillColorValue, 4278190335);
    EXPECT_EQ(tool.tool, PlanTool::area);
    EXPECT_EQ(tool.group, "Eigene Werkzeuge");
    // With neither colour given, the fill gets the tool's own default, which differs from those of
    // markups and measurements.
    EXPECT_EQ(QuantityTool::fromJson(parse(R"({"id":"t","name":"n"})")).fillColorValue, 0xFF1976D2);

    // An absent transfer time reads as the epoch. A word in its place is an error, see the table
    // below.
    const auto transfer = QuantityTransferRecord::fromJson(parse(R"({"id":"t","measurementId":"m"})"));
    EXPECT_EQ(transfer.transferredAt.microsSinceEpoch(), 0);
    EXPECT_EQ(transfer.quantityName, "Menge");

    const auto record = PlanRecord::fromJson(parse(R"({"id":"r","path":"C:/a.pdf","fileName":"a.pdf"})"));
    EXPECT_EQ(record.title, "a.pdf");
    EXPECT_EQ(record.revision, "A");
    EXPECT_EQ(record.status, "Aktuell");

    // The list keeps its strings and skips other entries: from 1, "x" and null just "x" remains.
    const auto lv = LvPosition::fromJson(parse(R"({"id":"l","classificationReferenceIds":[1,"x",null]})"));
    EXPECT_EQ(lv.unit, "m²");
    EXPECT_EQ(lv.classificationReferenceIds, QStringList{QStringLiteral("x")});

    // The count is cut and not rounded, so 2.7 gives 2. A boundary that is a string or a bare
    // number reads as none without rejecting the opening.
    const auto opening = RoomOpening::fromJson(parse(R"({"id":"o","count":2.7,"boundaryStart":"x","boundaryEnd":3})"));
    EXPECT_EQ(opening.kind, "Öffnung");
    EXPECT_EQ(opening.count, 2);
    EXPECT_FALSE(opening.boundaryStart || opening.boundaryEnd);

    EXPECT_EQ(
        QuantityAdjustment::fromJson(parse(R"({"id":"a","planPath":"p","value":1,"createdAt":"2025-01-01T00:00:00"})"))
            .unit,
        "m²");
    EXPECT_EQ(LocalScaleRegion::fromJson(parse(R"({"id":"r","planPath":"p","left":0,"top":0,"right":1,"bottom":1,
                                                 "scaleFactor":50,"createdAt":"2025-01-01T00:00:00"})"))
                  .label,
              "lokal");
}

// Four entries go in and two come out. "r2" has no createdAt and 7 is no object, so both are
// skipped and the rest moves up. "r3" stays although "Accepted" with a capital is no known status:
// the reply is kept and just its status change is none.
TEST(PlanRecordsJson, ReplyThreadsKeepUsableEntriesInOrder)
{
    const PlanMarkup m = PlanMarkup::fromJson(parse(R"({"id":"m","planPath":"p","createdAt":"2025-01-02T03:04:05",
        "start":{"dx":0,"dy":0},"statusChangedAt":"gestern","replies":[
        {"id":"r1","createdAt":"2025-01-02T03:04:05","statusChange":"accepted"},
        {"id":"r2"},
        {"id":"r3","createdAt":"2025-01-02T03:04:06","statusChange":"Accepted"},
        7]})"));
    EXPECT_FALSE(m.statusChangedAt);
    ASSERT_EQ(m.replies.size(), 2);
    EXPECT_EQ(m.replies[0].id, "r1");
    EXPECT_EQ(m.replies[0].statusChange, MarkupReviewStatus::accepted);
    EXPECT_EQ(m.replies[1].id, "r3");
    EXPECT_FALSE(m.replies[1].statusChange);
}

// Bad input gives the record's fallback or its error, never a crash.
TEST(PlanRecordsJson, BadInputTable)
{
    // The three outcomes of a read: a record came back, an exception left the reader, or the
    // reader returned nothing. The last one is signalled by the case functions themselves through
    // a runtime_error with the text "dropped".
    enum class Expect { fallback, error, dropped };
    struct Case {
        const char* what;
        std::function<void()> read;
        Expect expect;
    };
    // The base ends in a comma, so each case must add at least one member and the closing brace.
    const char* markupBase = R"({"id":"m","planPath":"p","createdAt":"2025-01-02T03:04:05",)";
    auto markup = [&](const char* rest) {
        // Copies the two pointers, not the text. That holds because they point to string literals,
        // which outlive the table.
        return [=] { PlanMarkup::fromJson(ordered_json::parse(std::string(markupBase) + rest)); };
    };
    auto measurement = [](const char* text) {
        return [=] {
            if (!PlanMeasurement::fromJson(ordered_json::parse(text)))
                throw std::runtime_error("dropped");
        };
    };
    auto room = [](const char* text) { return [=] { ZarnRoom::fromJson(ordered_json::parse(text)); }; };
    const Case cases[] = {
        {"markup point with text coordinate", markup(R"("start":{"dx":"1","dy":2}})"), Expect::error},
        {"markup point list with text coordinate", markup(R"("start":{"dx":1,"dy":2},"points":[{"dx":1,"dy":"x"}]})"),
         Expect::error},
        {"markup unknown kind", markup(R"("start":{"dx":1,"dy":2},"kind":"Cloud"})"), Expect::fallback},
        {"markup unknown line style", markup(R"("start":{"dx":1,"dy":2},"lineStyle":7})"), Expect::fallback},
        {"markup text is a number", markup(R"("start":{"dx":1,"dy":2},"text":5})"), Expect::error},
        {"markup reply author is a number",
         markup(R"("start":{"dx":1,"dy":2},"replies":[{"id":"r","createdAt":"2025-01-02","author":1}]})"),
         Expect::error},
        {"markup not an object", [] { PlanMarkup::fromJson(ordered_json::array()); }, Expect::error},
        {"measurement unknown kind",
         measurement(R"({"kind":"volume","id":"x","planPath":"p","createdAt":"2025-01-02"})"), Expect::dropped},
        {"length without lengthMeters",
         measurement(R"({"kind":"length","id":"x","planPath":"p","createdAt":"2025-01-02",
                         "start":{"dx":0,"dy":0},"end":{"dx":1,"dy":1}})"),
         Expect::dropped},
        {"count position with text coordinate",
         measurement(
             R"({"kind":"count","id":"x","planPath":"p","createdAt":"2025-01-02","position":{"dx":"a","dy":0}})"),
         Expect::dropped},
        {"count unknown symbol",
         measurement(R"({"kind":"count","id":"x","planPath":"p","createdAt":"2025-01-02","position":{"dx":0,"dy":0},
                         "symbol":"star"})"),
         Expect::fallback},
        {"room stamp position is a string", room(R"({"id":"r","planPath":"p","stampPosition":"10,20"})"),
         Expect::error},
        {"room boundary point with text coordinate",
         room(R"({"id":"r","planPath":"p","boundary":[{"dx":"1","dy":1}]})"), Expect::error},
        {"room unknown capture source", room(R"({"id":"r","planPath":"p","captureSource":"scan"})"), Expect::fallback},
        {"room createdAt not a time", room(R"({"id":"r","planPath":"p","createdAt":"heute"})"), Expect::fallback},
        {"object createdAt not a time",
         [] {
             PlanProjectObject::fromJson(
                 ordered_json::parse(R"({"id":"o","planPath":"p","position":{"dx":0,"dy":0},"createdAt":"heute"})"));
         },
         Expect::error},
        {"object unknown priority",
         [] {
             PlanProjectObject::fromJson(ordered_json::parse(
                 R"({"id":"o","planPath":"p","position":{"dx":0,"dy":0},"createdAt":"2025-01-01","priority":"urgent"})"));
         },
         Expect::fallback},
        {"transfer time is a word",
         [] {
             QuantityTransferRecord::fromJson(
                 ordered_json::parse(R"({"id":"t","measurementId":"m","transferredAt":"nie"})"));
         },
         Expect::error},
        {"source link unknown kind",
         [] { QuantitySourceLink::fromJson(ordered_json::parse(R"({"id":"q","sourceKind":"Room"})")); },
         Expect::fallback},
        {"preset unknown kind",
         [] {
             if (!MarkupPreset::fromJson(ordered_json::parse(R"({"id":"p","kind":"hologram"})")))
                 throw std::runtime_error("dropped");
         },
         Expect::dropped},
    };
    // The outcome starts as fallback, so a read that returns normally needs no further mark.
    // Exceptions of the JSON library derive from std::exception and not from runtime_error; one
    // that escapes a reader passes both handlers and fails the test at that case, so a case marked
    // error needs a ZarnError or a runtime_error.
    for (const Case& c : cases) {
        Expect got = Expect::fallback;
        try {
            c.read();
        } catch (const ZarnError&) {
            got = Expect::error;
        } catch (const std::runtime_error& e) {
            got = std::string(e.what()) == "dropped" ? Expect::dropped : Expect::error;
        }
        // The casts make a mismatch print as numbers: 0 is fallback, 1 error, 2 dropped.
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.expect)) << c.what;
    }
    // The fallbacks themselves.
    EXPECT_EQ(PlanMarkup::fromJson(parse(R"({"id":"m","planPath":"p","createdAt":"2025-01-02","start":{"dx":0,"dy":0},
                                           "kind":"Cloud"})"))
                  .kind,
              PlanMarkupKind::note);
    EXPECT_EQ(ZarnRoom::fromJson(parse(R"({"id":"r","planPath":"p","captureSource":"scan"})")).captureSource,
              RoomCaptureSource::manual);
    EXPECT_EQ(PlanProjectObject::fromJson(parse(R"({"id":"o","planPath":"p","position":{"dx":0,"dy":0},
                                                  "createdAt":"2025-01-01","type":"Defect","priority":"urgent"})"))
                  .priority,
              ProjectObjectPriority::normal);
}

TEST(PlanEnumerations, EveryValueRoundTripsByName)
{
    // The argument serves to carry the enum type; its value is unused. The loop needs values that
    // run from 0 to count - 1 without gaps.
    auto check = [](auto tag) {
        using E = decltype(tag);
        for (int i = 0; i < PlanEnum::count<E>(); ++i) {
            const E v = static_cast<E>(i);
            EXPECT_EQ(PlanEnum::parse<E>(name(v)), v);
            // The fallback is value 0, so for the later values a failed read shows as a wrong
            // result. Value 0 itself is covered by the parse on the line before.
            EXPECT_EQ(PlanEnum::read(ordered_json{{"k", PlanEnum::toJson(v)}}, "k", static_cast<E>(0)), v);
        }
    };
    check(PlanTool{});
    check(MeasurementKind{});
    check(CountSymbol{});
    check(MeasurementLineStyle{});
    check(EndpointSymbol{});
    check(AreaFillPattern{});
    check(RoomCaptureSource{});
    check(RoomReviewStatus{});
    check(PlanMarkupKind{});
    check(MarkupReviewStatus{});
    check(QuantitySourceKind{});
    check(ProjectObjectType{});
    check(ProjectObjectStatus{});
    check(ProjectObjectPriority{});
    // Fixed counts, so adding or removing a value in one of these enums fails here until the
    // number is changed on purpose.
    EXPECT_EQ(PlanEnum::count<AreaFillPattern>(), 30);
    EXPECT_EQ(PlanEnum::count<PlanMarkupKind>(), 21);
    EXPECT_EQ(PlanEnum::count<MeasurementLineStyle>(), 15);
    EXPECT_EQ(name(AreaFillPattern::construction), "construction");
    EXPECT_EQ(parsePlanMarkupKind(QStringLiteral("cloud")), PlanMarkupKind::cloud);
    // Names match by exact case. This is why the "Cloud" of the bad input table ends as a note.
    EXPECT_FALSE(parsePlanMarkupKind(QStringLiteral("Cloud")));
    EXPECT_FALSE(PlanEnum::readOpt<PlanTool>(ordered_json{{"k", 3}}, "k"));
    EXPECT_EQ(PlanEnum::logText(PlanTool::hand), "PlanTool.hand");
}
