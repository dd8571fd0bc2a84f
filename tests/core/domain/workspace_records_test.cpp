/*
 * Checks how project, plan, structure and room records are read from JSON and written back.
 * fromJson fills defaults for missing fields and throws ZarnError on wrong types or a missing id,
 * and toJson writes the keys in a fixed order. The expected texts are compared character by
 * character through ZarnJson::write, so a new key, a moved key or another number format breaks
 * them.
 */
#include "core/domain/workspace_records.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {
// Malformed text throws the JSON library's own exception rather than ZarnError, so a typo in a
// test literal cannot satisfy the EXPECT_THROW checks.
ordered_json parse(const char* text)
{
    return ordered_json::parse(text);
}
} // namespace

TEST(WorkspaceRecords, ProjectWithOnlyIdTakesDefaults)
{
    const ProjectInfo p = ProjectInfo::fromJson(parse(R"({"id":"p1"})"));
    EXPECT_EQ(p.id, "p1");
    EXPECT_TRUE(p.number.isEmpty() && p.name.isEmpty() && p.location.isEmpty() && p.client.isEmpty());
    EXPECT_EQ(p.type, "Neubau");
    EXPECT_EQ(p.status, "Aktiv");
    EXPECT_EQ(p.phase, "Planung");
    EXPECT_EQ(p.colorValue, 0xFF1677D2);
    EXPECT_EQ(p.countryProfile, "LI");
    EXPECT_EQ(p.classificationSystem, "BKP");
    EXPECT_EQ(p.librarySystem, "NPK");
    EXPECT_EQ(p.exchangeFormat, "CRBX_IFA18");
    EXPECT_EQ(p.currency, "CHF");
}

// The status field may hold a word that names a phase. Such a word supplies the phase when none is
// given, and the status then becomes "Aktiv".
TEST(WorkspaceRecords, PhaseAndStatusFromOlderStatusWords)
{
    struct Case {
        const char* json;
        const char* phase;
        const char* status;
    };
    // "Ausführung" maps to the longer phase name, while "Vergabe" is taken over unchanged. A given
    // phase wins, as with "Abnahme", but an empty one counts as missing. "Pausiert" is a real
    // status and stays, so the phase falls back to "Planung"; an unknown word gives both defaults.
    const Case cases[] = {
        {R"({"id":"p","status":"Ausführung"})", "Ausführung / Bau", "Aktiv"},
        {R"({"id":"p","status":"Abgeschlossen"})", "Abgeschlossen", "Aktiv"},
        {R"({"id":"p","status":"Vergabe"})", "Vergabe", "Aktiv"},
        {R"({"id":"p","status":"Archiviert","phase":"Abnahme"})", "Abnahme", "Archiviert"},
        {R"({"id":"p","status":"Pausiert","phase":""})", "Planung", "Pausiert"},
        {R"({"id":"p","status":"irgendwas"})", "Planung", "Aktiv"},
    };
    for (const Case& c : cases) {
        const ProjectInfo p = ProjectInfo::fromJson(parse(c.json));
        EXPECT_EQ(p.phase, QString::fromUtf8(c.phase)) << c.json;
        EXPECT_EQ(p.status, QString::fromUtf8(c.status)) << c.json;
    }
}

TEST(WorkspaceRecords, WrongTypesFailTheRead)
{
    // 4.0 is a whole number but stored as floating point, and that is enough to refuse it.
    EXPECT_THROW(ProjectInfo::fromJson(parse(R"({"id":"p","colorValue":4.0})")), ZarnError);
    // 4279662546 is 0xFF1677D2, the default colour. It exceeds the signed 32-bit range, so the
    // field needs a wider type.
    EXPECT_EQ(ProjectInfo::fromJson(parse(R"({"id":"p","colorValue":4279662546})")).colorValue, 4279662546LL);
    EXPECT_THROW(ProjectInfo::fromJson(parse(R"({"number":"1"})")), ZarnError);
    EXPECT_THROW(ProjectInfo::fromJson(parse(R"({"id":7})")), ZarnError);
    EXPECT_THROW(ProjectInfo::fromJson(parse(R"({"id":"p","name":3})")), ZarnError);
    // A list field must be an array, and in the next case its entries must be objects; one bad
    // entry fails the whole plan.
    EXPECT_THROW(ProjectPlan::fromJson(parse(R"({"projectId":"p","planId":"x","revisions":{}})")), ZarnError);
    EXPECT_THROW(ProjectPlan::fromJson(parse(R"({"projectId":"p","planId":"x","revisions":[1]})")), ZarnError);
    EXPECT_THROW(ProjectPlan::fromJson(parse(R"({"projectId":"p","planId":"x","sortOrder":1.5})")), ZarnError);
    EXPECT_THROW(ProjectStructure::fromJson(parse(R"({"projectId":"p","buildings":[{"code":"A"}]})")), ZarnError);
}

TEST(WorkspaceRecords, PlanAndRevisionDefaultsAndKeyOrder)
{
    const ProjectPlan plan = ProjectPlan::fromJson(
        parse(R"({"projectId":"p","planId":"x","revisions":[{"id":"r1"},{"id":"r2","isCurrent":true}]})"));
    ASSERT_EQ(plan.revisions.size(), 2);
    // A missing isCurrent reads as false, and a missing status as "Archiv", even for r2, which is
    // marked current.
    EXPECT_FALSE(plan.revisions[0].isCurrent);
    EXPECT_EQ(plan.revisions[0].status, "Archiv");
    EXPECT_EQ(plan.revisions[1].id, "r2");
    EXPECT_EQ(plan.planType, "Grundriss");
    EXPECT_EQ(plan.planStatus, "In Bearbeitung");
    EXPECT_EQ(ProjectPlan::fromJson(parse(R"({"projectId":"p","planId":"x"})")).revisions.size(), 0);

    // Plans write their unset links as null, unlike rooms, which leave unset optional keys out.
    EXPECT_EQ(
        ZarnJson::write(plan.toJson()),
        R"({"projectId":"p","planId":"x","number":"","title":"","discipline":"","planType":"Grundriss",)"
        R"("planStatus":"In Bearbeitung","description":"","building":"","floor":"","buildingId":null,)"
        R"("levelId":null,"sortOrder":0,"revisions":[{"id":"r1","revision":"","date":"","status":"Archiv",)"
        R"("isCurrent":false,"localPath":null,"fileName":""},{"id":"r2","revision":"","date":"","status":"Archiv",)"
        R"("isCurrent":true,"localPath":null,"fileName":""}]})");
}

TEST(WorkspaceRecords, RoomWritesOptionalKeysOnlyWhenSet)
{
    // The integer 12 is accepted for area and written back as 12.0. The empty wall text counts as
    // unset and disappears, while number, name and usage are written even when empty.
    const RoomInfo room = RoomInfo::fromJson(parse(R"({"id":"r","area":12,"wall":"","ceiling":"Gips"})"));
    ASSERT_TRUE(room.area.has_value());
    EXPECT_DOUBLE_EQ(*room.area, 12.0);
    EXPECT_EQ(ZarnJson::write(room.toJson()),
              R"({"id":"r","number":"","name":"","usage":"","area":12.0,"ceiling":"Gips"})");
}

TEST(WorkspaceRecords, RoundTripKeepsEveryField)
{
    ProjectInfo p;
    p.id = "p1";
    p.number = "24-001";
    // at(9) and at(4) need at least ten phases and five statuses. Both values have to be known
    // ones, since the read replaces an unknown status.
    p.phase = projectPhases().at(9);
    p.status = projectStatuses().at(4);
    p.colorValue = 0xFF00FF00;
    p.countryProfile = "AT";
    const ordered_json pj = p.toJson();
    // Comparing the written texts rather than the objects makes key order part of the check.
    EXPECT_EQ(ZarnJson::write(ProjectInfo::fromJson(pj).toJson()), ZarnJson::write(pj));
    const char* firstKeys[] = {"id", "number", "name", "location", "client", "type", "phase", "status"};
    auto it = pj.begin();
    for (const char* key : firstKeys)
        EXPECT_EQ((it++).key(), key);
    // Only the first eight keys are checked by name; the count of 19 covers the rest, so it
    // changes with each added or removed field.
    EXPECT_EQ(pj.size(), 19u);

    ProjectStructure s("p1", {BuildingInfo("b1", "A", "Haus A", {LevelInfo("l1", "EG", "Erdgeschoss")})});
    RoomInfo room;
    room.id = "r1";
    room.height = 2.5;
    s.buildings[0].levels[0].rooms.append(room);
    const ordered_json sj = s.toJson();
    EXPECT_EQ(
        ZarnJson::write(sj),
        R"({"projectId":"p1","buildings":[{"id":"b1","code":"A","name":"Haus A","levels":[{"id":"l1","code":"EG",)"
        R"("name":"Erdgeschoss","rooms":[{"id":"r1","number":"","name":"","usage":"","height":2.5}]}]}]})");
    EXPECT_EQ(ZarnJson::write(ProjectStructure::fromJson(sj).toJson()), ZarnJson::write(sj));
}
