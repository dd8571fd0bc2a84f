/*
 * Builds the JSON documents that the plan tests read, rewrite and compare. The helpers fill
 * records with fixed ids, times and values, mixing detailed records with nearly bare ones, so
 * optional fields are seen both present and absent. sampleDocument gathers them as flat lists, one
 * key per kind; fullStateDocument files those lists by plan and adds project settings;
 * goldenStateDocument extends that with texts and numbers that are hard to write. rewrite sends
 * the flat lists through the record types and back. Records refer to each other by id, such as lv1
 * or room-1, so an id has to change everywhere at once.
 */
#include "core/plan/plan_test_data.h"

#include "core/plan/local_scale_region.h"
#include "core/plan/lv_position.h"
#include "core/plan/markup_preset.h"
#include "core/plan/plan_calibration.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_project_object.h"
#include "core/plan/plan_record.h"
#include "core/plan/plan_revision_link.h"
#include "core/plan/quantity_adjustment.h"
#include "core/plan/quantity_source_link.h"
#include "core/plan/quantity_tool.h"
#include "core/plan/quantity_transfer_record.h"
#include "core/plan/zarn_room.h"

namespace PlanTestData {

namespace {

// The same text as statePlan further down. The two must stay equal, since fullStateDocument files
// the records made with this path under statePlan.
const QString plan = QStringLiteral("C:/Projekte/P1/EG_Grundriss.pdf");

// Local time on one fixed day, so callers choose just the clock time. A non-zero micro puts digits
// below the millisecond to the test.
ZarnDateTime at(int hour, int minute, int micro = 0)
{
    return ZarnDateTime::local(2025, 3, 5, hour, minute, 0, 0, micro);
}

// Keeps the order of the items, which the tests compare, and needs no more of T than a toJson
// member.
template <class T> ordered_json array(const std::vector<T>& items)
{
    ordered_json arr = ordered_json::array();
    for (const auto& item : items)
        arr.push_back(item.toJson());
    return arr;
}

ordered_json markups()
{
    // The note sets little beyond its constructor arguments, the cloud fills many optional fields
    // and the pen adds a list of points, so the optional parts are seen both empty and filled.
    PlanMarkup note(QStringLiteral("m1"), plan, PlanMarkupKind::note, at(9, 0), QPointF(10, 20.5), 1);
    note.text = QStringLiteral("Riss in der Wand „Süd“");
    PlanMarkup cloud(QStringLiteral("m2"), plan, PlanMarkupKind::cloud, at(9, 5, 250), QPointF(0, 0), 0.8);
    cloud.end = QPointF(100, 50);
    cloud.colorValue = 0xFFD32F2F;
    cloud.fillColorValue = 0x33FFFFFF;
    cloud.lineWidth = 2.5;
    cloud.fillOpacity = 0.1;
    cloud.lineStyle = MeasurementLineStyle::dashDot;
    cloud.fillPattern = AreaFillPattern::hexagons;
    cloud.startSymbol = EndpointSymbol::filledArrow;
    cloud.endSymbol = EndpointSymbol::architecturalTick;
    cloud.lvPositionId = QStringLiteral("lv1");
    cloud.sourceStart = QPointF(1, 2);
    cloud.sourceEnd = QPointF(3, 4);
    cloud.rotation = 0.5;
    cloud.author = QStringLiteral("Anna Berger");
    cloud.status = MarkupReviewStatus::accepted;
    cloud.statusChangedBy = QStringLiteral("Prüfer");
    // In UTC, unlike the creation times, so both kinds of time have to survive a round trip.
    cloud.statusChangedAt = ZarnDateTime::utc(2025, 3, 6, 8, 0);
    // The first reply has a text and no status, the second a status with empty author and text.
    cloud.replies.push_back(
        {QStringLiteral("r1"), QStringLiteral("Prüfer"), QStringLiteral("Bitte prüfen"), at(10, 0), std::nullopt});
    cloud.replies.push_back({QStringLiteral("r2"), QString(), QString(), at(10, 30), MarkupReviewStatus::accepted});
    PlanMarkup pen(QStringLiteral("m3"), plan, PlanMarkupKind::pen, at(9, 10), QPointF(5, 5), 1);
    pen.points = {QPointF(5, 5), QPointF(15, 7.25), QPointF(30, -2)};
    return array(std::vector<PlanMarkup>{note, cloud, pen});
}

ordered_json measurements()
{
    ordered_json arr = ordered_json::array();
    // The kinds of measurement share one array, so a reader has to tell them apart from what each
    // toJson wrote. Lengths and areas in this function are set by hand and not computed from the
    // points.
    LengthMeasurement length;
    length.id = QStringLiteral("1741165200000000");
    length.planPath = plan;
    length.createdAt = at(11, 0);
    length.start = QPointF(0, 0);
    length.end = QPointF(283.46456692913387, 0);
    length.lengthMeters = 10;
    length.startSymbol = EndpointSymbol::arrow;
    length.endSymbol = EndpointSymbol::bar;
    length.comment = QStringLiteral("Außenwand");
    arr.push_back(length.toJson());
    AreaMeasurement area;
    area.id = QStringLiteral("a1");
    area.planPath = plan;
    area.scale = QStringLiteral("1:50");
    area.createdAt = at(11, 5);
    area.lvPositionId = QStringLiteral("lv1");
    area.quantityName = QStringLiteral("Estrich");
    area.fillPattern = AreaFillPattern::diagonal;
    area.points = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
    area.areaSquareMeters = 12.5;
    area.perimeterMeters = 14.111;
    // A list of outlines, hence the double braces: one hole with three corners. Its area is given
    // separately in the next line.
    area.holes = {{QPointF(10, 10), QPointF(20, 10), QPointF(20, 20)}};
    area.holeAreaSquareMeters = 2.5;
    area.depthMeters = 0.2;
    arr.push_back(area.toJson());
    // Leaves scale, position, holes and depth unset, so an area without them is covered too.
    AreaMeasurement plain;
    plain.id = QStringLiteral("a2");
    plain.planPath = plan;
    plain.createdAt = at(11, 6);
    plain.points = {QPointF(0, 0), QPointF(50, 0), QPointF(0, 50)};
    plain.areaSquareMeters = 1;
    plain.perimeterMeters = 4;
    arr.push_back(plain.toJson());
    PerimeterMeasurement open;
    open.id = QStringLiteral("p1");
    open.planPath = plan;
    open.createdAt = at(11, 10);
    open.points = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)};
    open.perimeterMeters = 7.05;
    open.closed = false;
    arr.push_back(open.toJson());
    // A copy that differs from the open one in its id and closed flag alone, so a flag lost in
    // reading would show. The perimeter stays 7.05.
    PerimeterMeasurement closed = open;
    closed.id = QStringLiteral("p2");
    closed.closed = true;
    arr.push_back(closed.toJson());
    CountMeasurement count;
    count.id = QStringLiteral("c1");
    count.planPath = plan;
    count.createdAt = at(11, 15);
    count.position = QPointF(10, 20);
    count.count = 3;
    count.symbol = CountSymbol::triangle;
    arr.push_back(count.toJson());
    return arr;
}

ordered_json rooms()
{
    // This room is filled in detail, while the bare one below has just an id, a plan and a
    // creation time.
    ZarnRoom room;
    room.id = QStringLiteral("room-1");
    room.planPath = plan;
    room.planRevision = QStringLiteral("B");
    room.level = QStringLiteral("EG");
    room.number = QStringLiteral("0.01");
    room.name = QStringLiteral("Büro");
    room.boundary = {QPointF(0, 0), QPointF(141.73, 0), QPointF(141.73, 141.73), QPointF(0, 141.73)};
    room.areaSquareMeters = 25;
    room.perimeterMeters = 20;
    room.heightMeters = 2.5;
    RoomOpening door;
    door.id = QStringLiteral("o1");
    door.kind = QStringLiteral("Tür");
    door.widthMeters = 0.9;
    door.heightMeters = 2.1;
    door.count = 2;
    // The door sits on the wall between the first two corners of the room's boundary, which is
    // segment 0. The window has no position, so openings with and without one are covered.
    door.boundaryStart = QPointF(0, 0);
    door.boundaryEnd = QPointF(141.73, 0);
    door.wallSegmentIndex = 0;
    door.identifier = QStringLiteral("C-0108.F03");
    RoomOpening window;
    window.id = QStringLiteral("o2");
    window.kind = QStringLiteral("Fenster");
    window.widthMeters = 1.2;
    window.heightMeters = 1.5;
    window.sillHeightMeters = 0.9;
    window.soundInsulationDb = 32;
    room.openings = {door, window};
    room.captureSource = RoomCaptureSource::ai;
    room.reviewStatus = RoomReviewStatus::confirmed;
    room.recognitionConfidence = 0.87;
    // Kept apart from areaSquareMeters: 24.8 here against 25 there. The raw stamp text below
    // carries the same figure as 24,80.
    room.declaredAreaSquareMeters = 24.8;
    room.stampPosition = QPointF(70, 70);
    room.wallFinish = QStringLiteral("Dispersion");
    room.stampRawText = QStringLiteral("0.01 Büro\n24,80 m²");
    room.confirmedBy = QStringLiteral("Anna");
    room.confirmedAt = at(12, 0);
    room.createdAt = at(11, 55);
    ZarnRoom bare;
    bare.id = QStringLiteral("room-2");
    bare.planPath = plan;
    bare.createdAt = at(12, 5);
    return array(std::vector<ZarnRoom>{room, bare});
}

ordered_json projectObjects()
{
    PlanProjectObject o;
    o.id = QStringLiteral("po-1");
    o.type = ProjectObjectType::defect;
    o.projectNumber = 7;
    o.planPath = plan;
    o.planRevision = QStringLiteral("A");
    o.position = QPointF(120.5, 80);
    o.createdAt = at(13, 0);
    o.title = QStringLiteral("Fliesen gesprungen");
    o.description = QStringLiteral("Im Bad");
    o.status = ProjectObjectStatus::inProgress;
    o.priority = ProjectObjectPriority::critical;
    o.responsible = QStringLiteral("Huber");
    o.company = QStringLiteral("Fliesen GmbH");
    o.trade = QStringLiteral("Fliesenleger");
    // Built from a date alone, without a time of day.
    o.dueDate = ZarnDateTime::local(2025, 4, 1);
    o.lvPositionId = QStringLiteral("lv1");
    o.attachmentPaths = {QStringLiteral("C:/Fotos/1.jpg")};
    o.comments.push_back({QStringLiteral("k1"), QStringLiteral("Gesehen"), at(13, 30), QStringLiteral("Anna")});
    o.history.push_back({QStringLiteral("h1"), at(13, 0), QStringLiteral("Erstellt"), QString()});
    // Starts as a copy, so what the task must lack has to be reset or cleared below. The history
    // is left in place, and the task therefore carries the same entry as the defect.
    PlanProjectObject task = o;
    task.id = QStringLiteral("po-2");
    task.type = ProjectObjectType::task;
    task.projectNumber = 0;
    task.dueDate.reset();
    task.lvPositionId.reset();
    task.linkedMeasurementId = QStringLiteral("a1");
    task.resolvedAt = at(14, 0);
    // The same clock reading as resolvedAt but in UTC, so the two need not be the same moment.
    task.completedAt = ZarnDateTime::utc(2025, 3, 5, 14, 0);
    task.attachmentPaths.clear();
    task.comments.clear();
    return array(std::vector<PlanProjectObject>{o, task});
}

ordered_json lvPositions()
{
    LvPosition plain(QStringLiteral("lv1"), QStringLiteral("01.02.0010"), QStringLiteral("Estrich"),
                     QStringLiteral("Estricharbeiten"), QStringLiteral("m²"));
    // This rule goes with metres although the unit above is m²; the tool made from this position
    // in quantityTools accordingly has the unit m.
    plain.measurementRuleId = QStringLiteral("mr_length_m");
    LvPosition linked(QStringLiteral("ava_n1"), QStringLiteral("02.01"), QStringLiteral("Mauerwerk"),
                      QStringLiteral("Baumeister"), QStringLiteral("m³"));
    linked.tradeId = QStringLiteral("t1");
    linked.measurementRuleId = QStringLiteral("mr_volume_m3");
    linked.classificationReferenceIds = {QStringLiteral("c1"), QStringLiteral("c2")};
    linked.sourceBookTitle = QStringLiteral("T-01 Rohbau");
    linked.sourceCountry = QStringLiteral("AT");
    linked.sourceFormat = QStringLiteral("AVA");
    linked.sourceQuantity = 12.5;
    linked.sourceUnitPrice = 80;
    // Agrees with quantity times unit price: 12.5 * 80 = 1000.
    linked.sourceTotalPrice = 1000;
    linked.avaNodeId = QStringLiteral("n1");
    return array(std::vector<LvPosition>{plain, linked});
}

ordered_json quantityTools()
{
    // Given just an id and a name, so its other fields are written with their default values.
    QuantityTool own;
    own.id = QStringLiteral("tool-1");
    own.name = QStringLiteral("Bodenfläche");
    QuantityTool fromLv;
    // As loading brings it in line with its position (colours of its own are kept).
    fromLv.id = QStringLiteral("lv_lv1");
    // Number and short text of lv1 joined by a dot; id, group and rule follow the same position.
    // If lv1 changes in lvPositions and this tool does not, loading adjusts the tool and the round
    // trip no longer gives back the same text.
    fromLv.name = QStringLiteral("01.02.0010 · Estrich");
    fromLv.tool = PlanTool::length;
    fromLv.colorValue = 0xFF6A1B9A;
    fromLv.fillColorValue = 0xFF6A1B9A;
    fromLv.fillPattern = AreaFillPattern::transparent;
    fromLv.unit = QStringLiteral("m");
    fromLv.group = QStringLiteral("Estricharbeiten");
    fromLv.lvPositionId = QStringLiteral("lv1");
    fromLv.measurementRuleId = QStringLiteral("mr_length_m");
    fromLv.generatedFromLv = true;
    return array(std::vector<QuantityTool>{own, fromLv});
}

// Takes the document by value so that the caller can move it in, and returns it with the remaining
// sections added. They land after those already present, because ordered_json keeps insertion
// order.
ordered_json misc(ordered_json doc)
{
    // The braces fill these records by field order. Moving or inserting a field in one of the
    // types changes what the values here mean, and where the types still fit the compiler will not
    // notice.
    PlanCalibration cal{plan, QPointF(0, 0), QPointF(283.46456692913387, 0), 5, 50, at(8, 0)};
    doc["calibrations"] = array(std::vector<PlanCalibration>{cal});
    // The label is made from the factor 20 through labelFor, so the two cannot disagree.
    LocalScaleRegion region{QStringLiteral("r1"), plan, 10, 20, 110, 220, 20, LocalScaleRegion::labelFor(20), at(8, 5)};
    doc["localScaleRegions"] = array(std::vector<LocalScaleRegion>{region});
    QuantityAdjustment adj{QStringLiteral("adj1"),
                           plan,
                           QStringLiteral("Korrektur"),
                           -1.25,
                           QStringLiteral("m²"),
                           QStringLiteral("Schacht"),
                           std::nullopt,
                           at(8, 10)};
    doc["adjustments"] = array(std::vector<QuantityAdjustment>{adj});
    PlanRevisionLink link{QStringLiteral("rev1"), QStringLiteral("C:/a_A.pdf"), QStringLiteral("C:/a_B.pdf"),
                          QStringLiteral("A"),    QStringLiteral("B"),          at(8, 15)};
    doc["revisionLinks"] = array(std::vector<PlanRevisionLink>{link});
    // Covers netWallArea of room-1, whereas the source link below names floorArea of the same
    // room. That leaves the link without an assignment, and reading the full document adds one.
    RoomLvAssignment assignment{QStringLiteral("ra1"), QStringLiteral("room-1"), QStringLiteral("netWallArea"),
                                QStringLiteral("lv1"), at(8, 20)};
    doc["roomLvAssignments"] = array(std::vector<RoomLvAssignment>{assignment});
    QuantitySourceLink source{QStringLiteral("qs1"),
                              QStringLiteral("lv1"),
                              QuantitySourceKind::room,
                              QStringLiteral("room-1|floorArea"),
                              plan,
                              QStringLiteral("B"),
                              25,
                              QStringLiteral("m²"),
                              at(8, 25)};
    doc["quantitySourceLinks"] = array(std::vector<QuantitySourceLink>{source});
    QuantityTransferRecord transfer;
    transfer.id = QStringLiteral("tr1");
    transfer.measurementId = QStringLiteral("a1");
    transfer.planPath = plan;
    transfer.planId = QStringLiteral("pr1");
    transfer.planTitle = QStringLiteral("EG Grundriss");
    // A text with a decimal comma and not a number, so it has to come back character for
    // character.
    transfer.valueText = QStringLiteral("12,50");
    transfer.unit = QStringLiteral("m²");
    transfer.lvPositionId = QStringLiteral("lv1");
    transfer.transferredAt = at(8, 30);
    doc["quantityTransfers"] = array(std::vector<QuantityTransferRecord>{transfer});
    PlanRecord record;
    record.id = QStringLiteral("pr1");
    record.path = plan;
    record.fileName = QStringLiteral("EG_Grundriss.pdf");
    record.title = QStringLiteral("EG_Grundriss");
    record.favorite = true;
    record.updatedAt = at(8, 35);
    doc["planRecords"] = array(std::vector<PlanRecord>{record});
    ordered_json presets = ordered_json::array();
    // Takes the program's own presets, so a preset added there enters the sample without an edit
    // here.
    for (const MarkupPreset& p : MarkupPreset::defaults())
        presets.push_back(p.toJson());
    doc["markupPresets"] = std::move(presets);
    return doc;
}

// Reads each element as T and writes it again. The readers of measurements and presets may return
// nothing, and such elements are dropped, so the result can be shorter than the input; the other
// types yield the record directly. The choice has to be if constexpr, because the branches expect
// different return types and the unused ones must not be instantiated for T.
template <class T> ordered_json rewriteArray(const ordered_json& arr)
{
    ordered_json out = ordered_json::array();
    for (const auto& item : arr) {
        if constexpr (std::is_same_v<T, PlanMeasurement>) {
            if (auto m = PlanMeasurement::fromJson(item))
                out.push_back(m->toJson());
        } else if constexpr (std::is_same_v<T, MarkupPreset>) {
            if (auto p = MarkupPreset::fromJson(item))
                out.push_back(p->toJson());
        } else {
            out.push_back(T::fromJson(item).toJson());
        }
    }
    return out;
}

} // namespace

ordered_json sampleDocument()
{
    // The keys are added in the same order as in the table of rewrite, so the two documents can
    // also be compared as text.
    ordered_json doc = ordered_json::object();
    doc["markups"] = markups();
    doc["measurements"] = measurements();
    doc["rooms"] = rooms();
    doc["projectObjects"] = projectObjects();
    doc["lvPositions"] = lvPositions();
    doc["quantityTools"] = quantityTools();
    return misc(std::move(doc));
}

ordered_json rewrite(const ordered_json& doc)
{
    using Reader = ordered_json (*)(const ordered_json&);
    // Each template instance converts to a plain function pointer, so readers for different record
    // types fit into one table. The table also sets the order of the output: sections missing from
    // doc stay missing, and keys not listed here are dropped.
    const std::pair<const char*, Reader> readers[] = {
        {"markups", rewriteArray<PlanMarkup>},
        {"measurements", rewriteArray<PlanMeasurement>},
        {"rooms", rewriteArray<ZarnRoom>},
        {"projectObjects", rewriteArray<PlanProjectObject>},
        {"lvPositions", rewriteArray<LvPosition>},
        {"quantityTools", rewriteArray<QuantityTool>},
        {"calibrations", rewriteArray<PlanCalibration>},
        {"localScaleRegions", rewriteArray<LocalScaleRegion>},
        {"adjustments", rewriteArray<QuantityAdjustment>},
        {"revisionLinks", rewriteArray<PlanRevisionLink>},
        {"roomLvAssignments", rewriteArray<RoomLvAssignment>},
        {"quantitySourceLinks", rewriteArray<QuantitySourceLink>},
        {"quantityTransfers", rewriteArray<QuantityTransferRecord>},
        {"planRecords", rewriteArray<PlanRecord>},
        {"markupPresets", rewriteArray<MarkupPreset>},
    };
    ordered_json out = ordered_json::object();
    for (const auto& [key, reader] : readers)
        if (doc.contains(key))
            out[key] = reader(doc.at(key));
    return out;
}

namespace {

// Plain text that can serve directly as a key in the braced JSON lists below.
const char* const statePlan = "C:/Projekte/P1/EG_Grundriss.pdf";

} // namespace

ordered_json fullStateDocument()
{
    // Built once and filed by plan further down. markupPresets is the one section not taken over.
    const ordered_json records = sampleDocument();
    ordered_json doc = ordered_json::object();
    doc["projectDisplayName"] = "Wohnbau Süd";
    // nlohmann turns a braced list into an object when every element is a pair that starts with a
    // string, and into an array otherwise. So the outer braces give an object here, and the two
    // system names give an array.
    doc["projectStandardProfile"] = {
        {"country", "germany"}, {"preferredSystems", {"din276", "gaeb"}}, {"profileVersion", "1.2"}};
    // Has an entry for both open plans, so reading has nothing to fill in and the section comes
    // back unchanged.
    doc["selectedScaleByPlan"] = {{statePlan, "1:50"}, {"C:/Projekte/P1/OG.pdf", "1:100"}};
    doc["scaleSourceByPlan"] = {{statePlan, "plankopf"}};
    // The switches for the left, right and bottom panel are set opposite to their defaults, so one
    // that is not read shows up in the round trip.
    doc["leftPanelVisible"] = false;
    doc["showToolbarLabels"] = true;
    doc["showQuantityLegend"] = true;
    doc["rightPanelVisible"] = false;
    doc["bottomPanelVisible"] = true;
    // The fraction would be lost if the height were kept as an int.
    doc["bottomPanelHeight"] = 400.5;
    doc["planFocusMode"] = true;
    doc["focusRestoreLeftPanel"] = false;
    doc["focusRestoreRightPanel"] = false;
    // Paths and names run in step: the name at a position belongs to the path at the same
    // position.
    doc["openPdfPaths"] = {statePlan, "C:/Projekte/P1/OG.pdf"};
    doc["openPdfNames"] = {"EG_Grundriss.pdf", "OG.pdf"};
    doc["activePdfIndex"] = 0;
    doc["planViewStates"] = {{statePlan, {{"zoom", 1.25}, {"centerX", 300.5}, {"centerY", 200.0}}}};
    doc["quantityTools"] = records["quantityTools"];
    doc["planRecords"] = records["planRecords"];
    doc["lvPositions"] = records["lvPositions"];
    // The keys have to stand in the order the writer uses, and unset fields have to appear as
    // null, because the round trip compares this section as text.
    doc["performanceBooks"] =
        ordered_json::parse(R"([{"id":"book-1","title":"LB-HB 23","version":"023","country":"austria",
        "format":"zarnJson","sourceFileName":"lb.json","importedAt":"2026-03-05T13:07:01.250017",
        "exchangePhase":null,"positions":[{"id":"p_0","code":"01.01","shortText":"Mauerwerk","longText":"",
        "unit":"m²","chapterCode":"01","chapterTitle":"","tradeId":"trade_masonry","serviceDefinitionId":null,
        "measurementRuleId":null,"sourceQuantity":12.5,"sourceUnitPrice":null,"sourceTotalPrice":null}]}])");
    doc["measurementsByPlan"] = {{statePlan, records["measurements"]}};
    // A plan has one calibration and not a list of them, hence the first element.
    doc["calibrations"] = {{statePlan, records["calibrations"][0]}};
    doc["localScaleRegionsByPlan"] = {{statePlan, records["localScaleRegions"]}};
    doc["markupsByPlan"] = {{statePlan, records["markups"]}};
    doc["adjustmentsByPlan"] = {{statePlan, records["adjustments"]}};
    doc["revisionLinks"] = records["revisionLinks"];
    doc["projectObjectsByPlan"] = {{statePlan, records["projectObjects"]}};
    doc["quantityTransfers"] = records["quantityTransfers"];
    doc["quantitySourceLinks"] = records["quantitySourceLinks"];
    doc["roomLvAssignments"] = records["roomLvAssignments"];
    doc["roomsByPlan"] = {{statePlan, records["rooms"]}};
    // The inner braces make a list with one entry, already in the lower case in which taken
    // numbers are stored.
    doc["importedStampRoomsByPlan"] = {{statePlan, {"0.01 büro"}}};
    return doc;
}

ordered_json goldenStateDocument()
{
    // The recorded state files are compared with this document, so a change here or in the
    // functions it builds on changes the bytes they must hold.
    ordered_json doc = fullStateDocument();
    // Texts that need escapes, and reals at the edges of the writer's forms.
    doc["projectDisplayName"] = "Wohnbau „Süd“ \"A\" \\ \t\n\u0001 ✓";
    doc["bottomPanelHeight"] = 123456789.125;
    // Path and name are added together to keep the two lists in step. This plan has no entry in
    // selectedScaleByPlan, so reading fills one in.
    doc["openPdfPaths"].push_back("D:\\Pläne\\UG.pdf");
    doc["openPdfNames"].push_back("UG.pdf");
    // The zoom has to differ from 0, since reading drops a zoom of 0 and the entry would come back
    // without it.
    doc["planViewStates"]["D:\\Pläne\\UG.pdf"] = {{"zoom", 1e-7}, {"centerX", -0.0}, {"centerY", 1e21}};
    doc["planViewStates"]["C:/Projekte/P1/OG.pdf"] = {{"zoom", 0.1}, {"centerX", -12.5}, {"centerY", 3.0}};
    // The room link has its assignment already: a migrated one would be named by the local zone.
    ordered_json assignment = doc["roomLvAssignments"][0];
    // With the metric set to floorArea the copy matches the source link room-1|floorArea on lv1.
    // Reading then creates no further assignment, and no id made from a creation time enters the
    // recorded bytes.
    assignment["id"] = "rlv-floor";
    assignment["metric"] = "floorArea";
    doc["roomLvAssignments"].push_back(assignment);
    return doc;
}

} // namespace PlanTestData
