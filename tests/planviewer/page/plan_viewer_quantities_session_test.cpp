// The quantity operations of the session: selections, sections, the bottom panel's height, the
// jumps from a row to its plan, the assignment to LV positions, the take-over and the CSV export.
#include "core/plan/plan_state_document.h"
#include "core/plan/quantity_takeover.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the quantity controller of a loaded session against small hand-made documents and checks
// what it leaves in the document, the selection, the page state and the recording host. Each test
// builds its own QuantitiesEnv, writes its starting data straight through the arrange functions,
// then calls s.quantities() and reads the results back. Dialog answers are set as callables on the
// host before the call that needs them; one left unset stands for a cancelled dialog. Saving is
// checked through savePending, without waiting for a state file.
const QString quantitiesProject = QStringLiteral("p-quantities");

using QuantitiesHost = RecordingHost;

// Member order matters: loaded is built with the address of host, and the session inside it keeps
// using that host, so host must be declared first and is destroyed last. session is only a
// reference to the pointer that loaded owns.
struct QuantitiesEnv {
    QuantitiesHost host;
    LoadedSession loaded{quantitiesProject, &host};
    std::unique_ptr<PlanViewerSession>& session = loaded.session;

    // Two open plans, the second active, each with one length.
    void twoPlans()
    {
        PlanStateDocument& doc = arrangeDocument(*session);
        doc.openPdfPaths = {QStringLiteral("/p/one.pdf"), QStringLiteral("/p/two.pdf")};
        doc.openPdfNames = {QStringLiteral("one.pdf"), QStringLiteral("two.pdf")};
        doc.activePdfIndex = 1;
        for (const QString& path : doc.openPdfPaths) {
            auto m = std::make_shared<LengthMeasurement>();
            // baseName cuts the path down to "one" or "two", and the tests use these words as
            // measurement ids. The same path goes into planPath and serves as the map key below,
            // so both ways of finding the plan agree.
            m->id = QFileInfo(path).baseName();
            m->planPath = path;
            doc.measurementsByPlan.insert(path, makePlanList<PlanMeasurementPtr>({m}));
        }
    }
    // The plan "Grundriss EG" with an area and a length, and a room of 20 m².
    void takeoffPlan()
    {
        PlanStateDocument& doc = arrangeDocument(*session);
        const QString path = QStringLiteral("/p/eg.pdf");
        PlanRecord record;
        record.id = QStringLiteral("plan-eg");
        record.path = path;
        record.title = QStringLiteral("Grundriss EG");
        record.planNumber = QStringLiteral("A-101");
        record.revision = QStringLiteral("C");
        doc.planRecords.insert(path, record);
        auto area = std::make_shared<AreaMeasurement>();
        area->id = QStringLiteral("area");
        area->planPath = path;
        area->areaSquareMeters = 12.5;
        auto length = std::make_shared<LengthMeasurement>();
        length->id = QStringLiteral("length");
        length->planPath = path;
        length->lengthMeters = 3;
        doc.measurementsByPlan.insert(path, makePlanList<PlanMeasurementPtr>({area, length}));
        ZarnRoom room;
        room.id = QStringLiteral("r1");
        room.planPath = path;
        room.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)};
        // A stored figure, not derived from the three boundary points above; the source link and
        // the position's total later expect this 20.
        room.areaSquareMeters = 20;
        room.perimeterMeters = 18;
        doc.roomsByPlan.insert(path, makePlanList<ZarnRoom>({room}));
    }
    void addPosition(const QString& id, const QString& number, const QString& title)
    {
        arrangeDocument(*session).lvPositions.emplace_back(id, number, title, QString(), QStringLiteral("m²"));
    }
    PlanMeasurement& measurement(const QString& id)
    {
        // Hands out the object the document itself holds, so a write through the result changes
        // the document. An unknown id throws instead of returning null, which ends the test with a
        // message.
        for (const PlanMeasurementPtr& m : session->document().allMeasurements())
            if (m->id == id)
                return *m;
        throw std::runtime_error("no measurement");
    }
    PlanMeasurementPtr measurementOn(int plan)
    {
        const PlanStateDocument& doc = session->document().data();
        // Takes the first measurement of the tab with this index. Nothing here checks for an
        // absent entry, so twoPlans must have run and plan must be 0 or 1.
        return (**doc.measurementsByPlan.find(doc.openPdfPaths.at(plan)))[0];
    }
};

} // namespace

TEST(PlanViewerQuantitiesSession, BottomPanelHeightStaysWithinItsLimitsAndIsSavedAfterTheDrag)
{
    QuantitiesEnv env;
    PlanViewerSession& s = *env.session;
    PlanStateDocument& doc = arrangeDocument(s);
    EXPECT_EQ(doc.bottomPanelHeight, 235);
    EXPECT_EQ(s.quantities().bottomPanelDrawnHeight(), 320);
    // The first step computes from the stored 235.
    s.quantities().dragBottomPanel(-10);
    // Dragging up is negative and adds height: 235 + 10 = 245, which is lifted to the lower limit
    // 320. Counting from the drawn 320 would have given 330 instead.
    EXPECT_EQ(doc.bottomPanelHeight, 320);
    EXPECT_FALSE(s.savePending());

    doc.bottomPanelHeight = 400;
    s.quantities().dragBottomPanel(-100);
    EXPECT_EQ(doc.bottomPanelHeight, 500);
    s.quantities().dragBottomPanel(-100);
    // 500 + 100 = 600 is cut to the upper limit 520; the pull down by 1000 then gives -480 and
    // ends at 320.
    EXPECT_EQ(doc.bottomPanelHeight, 520);
    s.quantities().dragBottomPanel(1000);
    EXPECT_EQ(doc.bottomPanelHeight, 320);
    s.quantities().finishBottomPanelDrag();
    EXPECT_TRUE(s.savePending());
}

TEST(PlanViewerQuantitiesSession, SectionsAndSelections)
{
    QuantitiesEnv env;
    env.twoPlans();
    PlanViewerSession& s = *env.session;
    PlanViewerPageState& state = arrangeState(s);
    PlanSelection& sel = arrangeSelection(s);
    // The filter names the plan that is not active, so the filtered list holds just "one" and the
    // active tab plays no part in it.
    state.quantityFilter.plan = QStringLiteral("/p/one.pdf");
    sel.selectedQuantityIds.insert(QStringLiteral("elsewhere"));
    sel.selectedRoomQuantityKeys.insert(QStringLiteral("r|floorArea"));

    // Only the filtered measurements are added or removed; room quantities stay.
    s.quantities().selectAllFilteredQuantities(true);
    EXPECT_EQ(sel.selectedQuantityIds, (QSet<QString>{"elsewhere", "one"}));
    s.quantities().selectAllFilteredQuantities(false);
    EXPECT_EQ(sel.selectedQuantityIds, (QSet<QString>{"elsewhere"}));
    EXPECT_EQ(sel.selectedRoomQuantityKeys.size(), 1);

    // Measurement "two" lies outside the filter and can still be selected. With "elsewhere" that
    // makes the 2 ids counted after the reset, which empties the filter and leaves the selection
    // alone.
    s.quantities().toggleQuantitySelection(*env.measurementOn(1), true);
    s.quantities().resetQuantityFilters();
    EXPECT_EQ(state.quantityFilter, QuantityListFilter{});
    EXPECT_EQ(sel.selectedQuantityIds.size(), 2);

    // Any tap on a section, the current one too, empties both selections.
    s.quantities().setQuantitySection(QStringLiteral("measurements"));
    EXPECT_TRUE(sel.selectedQuantityIds.isEmpty());
    EXPECT_TRUE(sel.selectedRoomQuantityKeys.isEmpty());
}

TEST(PlanViewerQuantitiesSession, JumpsToAMeasurementOrRoomSwitchTheTabAndKeepOtherSelections)
{
    QuantitiesEnv env;
    env.twoPlans();
    PlanViewerSession& s = *env.session;
    PlanStateDocument& doc = arrangeDocument(s);
    PlanSelection& sel = arrangeSelection(s);
    // Both are set to show what a jump drops: going to a measurement clears the object but keeps
    // the room, while going to a room further down clears the measurement and the opening.
    sel.selectedRoomId = QStringLiteral("room");
    sel.selectedObjectId = QStringLiteral("object");

    s.quantities().focusQuantityMeasurement(*env.measurementOn(0));
    EXPECT_EQ(doc.activePdfIndex, 0);
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("one"));
    EXPECT_EQ(sel.selectedRoomId, QStringLiteral("room"));
    EXPECT_EQ(sel.selectedObjectId, std::nullopt);
    EXPECT_EQ(env.host.focusRequests, 1);

    // A plan that is not open keeps the active tab.
    auto closed = std::make_shared<AreaMeasurement>();
    // "far" is not in the document at all. The jump takes id and path from the object it is given,
    // so it selects the id without finding it in the document and still asks for the focus.
    closed->id = QStringLiteral("far");
    closed->planPath = QStringLiteral("/p/closed.pdf");
    s.quantities().focusQuantityMeasurement(*closed);
    EXPECT_EQ(doc.activePdfIndex, 0);
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("far"));

    ZarnRoom room;
    room.id = QStringLiteral("r2");
    room.planPath = QStringLiteral("/p/two.pdf");
    sel.selectedOpeningId = QStringLiteral("door");
    s.quantities().focusRoomQuantity(room);
    EXPECT_EQ(doc.activePdfIndex, 1);
    EXPECT_EQ(sel.selectedRoomId, QStringLiteral("r2"));
    EXPECT_EQ(sel.selectedMeasurementId, std::nullopt);
    EXPECT_EQ(sel.selectedOpeningId, std::nullopt);
    EXPECT_EQ(env.host.focusRequests, 3);
}

TEST(PlanViewerQuantitiesSession, AssigningCreatesAPositionWhenNeededAndAssignsWhatHasItsUnit)
{
    QuantitiesEnv env;
    env.takeoffPlan();
    PlanViewerSession& s = *env.session;
    PlanStateDocument& doc = arrangeDocument(s);
    PlanSelection& sel = arrangeSelection(s);
    s.quantities().assignSelectedQuantitiesToLv();
    EXPECT_EQ(env.host.snacks.last(), "Bitte zuerst Mengen auswählen.");

    sel.selectedQuantityIds = {QStringLiteral("area"), QStringLiteral("length")};
    // No position yet: the position dialog comes first; cancelled, nothing more is asked.
    s.quantities().assignSelectedQuantitiesToLv();
    EXPECT_TRUE(env.host.quantityLvQuestions.isEmpty());

    // Answers for the position dialog, used up from the front: first 01.01 Parkett, then 02
    // Estrich, then cancelled. The lambda sets number and title only and leaves the rest of the
    // form as it was offered. The list is captured by reference and must outlive the calls.
    QStringList numbers{QStringLiteral("01.01"), QStringLiteral("02")};
    env.host.lvPositionForm = [&numbers](LvPositionForm form) -> std::optional<LvPositionForm> {
        if (numbers.isEmpty())
            return std::nullopt;
        form.number = numbers.takeFirst();
        form.title = form.number == QLatin1String("02") ? QStringLiteral("Estrich") : QStringLiteral("Parkett");
        return form;
    };
    // "Neue LV-Position anlegen" once, then the first position.
    env.host.quantityLvChoice = [&env](const std::vector<LvPosition>& positions) -> std::optional<QString> {
        // The host has already noted the running question when it asks for the answer, so a size
        // of 1 means the first one. The first answer sends the flow back to the position dialog,
        // and the second picks the front position, Parkett.
        if (env.host.quantityLvQuestions.size() == 1)
            return QuantityTakeover::createChoice;
        return positions.front().id;
    };
    s.quantities().assignSelectedQuantitiesToLv();
    ASSERT_EQ(env.host.quantityLvQuestions.size(), 2);
    EXPECT_EQ(env.host.quantityLvQuestions[0].size(), 1u);
    EXPECT_EQ(env.host.quantityLvQuestions[1].size(), 2u);
    EXPECT_EQ(env.host.snacks.last(), "1 Menge(n) wurden 01.01 · Parkett zugeordnet.");
    const QString parkett = doc.lvPositions[0].id;
    EXPECT_EQ(env.measurement(QStringLiteral("area")).lvPositionId, parkett);
    EXPECT_EQ(env.measurement(QStringLiteral("length")).lvPositionId, std::nullopt);
    EXPECT_TRUE(s.savePending());

    // A room's floor area assigned to one position and then the other keeps the newest alone.
    sel.selectedQuantityIds.clear();
    // Keys are room id and metric joined by a bar. The perimeter is in metres and does not fit the
    // m² position, so again 1 of the 2 selected is assigned.
    sel.selectedRoomQuantityKeys = {QStringLiteral("r1|floorArea"), QStringLiteral("r1|perimeter")};
    const QString estrich = doc.lvPositions[1].id;
    env.host.quantityLvChoice = [&estrich](const std::vector<LvPosition>&) { return std::optional(estrich); };
    s.quantities().assignSelectedQuantitiesToLv();
    EXPECT_EQ(env.host.snacks.last(), "1 Menge(n) wurden 02 · Estrich zugeordnet.");
    env.host.quantityLvChoice = [&parkett](const std::vector<LvPosition>&) { return std::optional(parkett); };
    s.quantities().assignSelectedQuantitiesToLv();
    const std::vector<RoomLvAssignment>& assignments = doc.roomLvAssignments;
    ASSERT_EQ(assignments.size(), 1u);
    EXPECT_EQ(assignments[0].lvPositionId, parkett);
    EXPECT_EQ(assignments[0].metric, QStringLiteral("floorArea"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rla_\\d+_r1_floorArea$")).match(assignments[0].id).hasMatch())
        << assignments[0].id.toStdString();
    const std::vector<QuantitySourceLink>& links = doc.quantitySourceLinks;
    // The search runs from the back to get the room link added last, however many links the
    // earlier assignments left in front of it.
    const auto newest = std::find_if(links.rbegin(), links.rend(), [](const QuantitySourceLink& l) {
        return l.sourceKind == QuantitySourceKind::room;
    });
    ASSERT_NE(newest, links.rend());
    EXPECT_TRUE(newest->id.startsWith(QStringLiteral("qsrc_room_")));
    EXPECT_EQ(newest->lvPositionId, parkett);
    EXPECT_EQ(newest->sourceId, QStringLiteral("r1|floorArea"));
    EXPECT_EQ(newest->value, 20);
    // 12.5 m² from the area measurement and 20 m² from the room add up to 32.5; a floor area
    // counted twice would give 52.5.
    EXPECT_EQ(s.lv().lvQuantityResult(doc.lvPositions[0]).total(), 32.5);
    // The selections stay.
    EXPECT_EQ(sel.selectedRoomQuantityKeys.size(), 2);
}

TEST(PlanViewerQuantitiesSession, TakeOverNeedsAPositionForEverySelectedMeasurementAndHappensOnce)
{
    QuantitiesEnv env;
    env.takeoffPlan();
    env.addPosition(QStringLiteral("lv1"), QStringLiteral("01.01"), QStringLiteral("Parkett"));
    PlanViewerSession& s = *env.session;
    PlanStateDocument& doc = arrangeDocument(s);
    PlanSelection& sel = arrangeSelection(s);
    s.quantities().markSelectedQuantitiesTransferred();
    EXPECT_EQ(env.host.snacks.last(), "Bitte zuerst Mengen auswählen.");

    // Only the area gets a position. The length then blocks the whole selection: nothing is taken
    // over, not even the area, and the message counts the 1 without a position.
    env.measurement(QStringLiteral("area")).lvPositionId = QStringLiteral("lv1");
    sel.selectedQuantityIds = {QStringLiteral("area"), QStringLiteral("length")};
    s.quantities().markSelectedQuantitiesTransferred();
    EXPECT_EQ(env.host.snacks.last(), "1 ausgewählte Menge(n) haben noch keine LV-Position.");
    EXPECT_TRUE(doc.quantityTransfers.empty());
    EXPECT_TRUE(doc.quantitySourceLinks.empty());

    sel.selectedQuantityIds = {QStringLiteral("area")};
    s.quantities().markSelectedQuantitiesTransferred();
    EXPECT_EQ(env.host.snacks.last(), "1 Menge(n) wurden mit Plan- und Revisionsnachweis übernommen.");
    ASSERT_EQ(doc.quantityTransfers.size(), 1u);
    const QuantityTransferRecord& record = doc.quantityTransfers[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+_area$")).match(record.id).hasMatch());
    EXPECT_EQ(record.planNumber, QStringLiteral("A-101"));
    EXPECT_EQ(record.planRevision, QStringLiteral("C"));
    ASSERT_EQ(doc.quantitySourceLinks.size(), 1u);
    // The source link takes the id of the transfer record with a prefix, so the two can be
    // matched. Number and revision in the record come from the plan record, here A-101 and C.
    EXPECT_EQ(doc.quantitySourceLinks[0].id, QStringLiteral("qsrc_") + record.id);
    EXPECT_EQ(doc.quantitySourceLinks[0].planRevision, QStringLiteral("C"));
    EXPECT_TRUE(s.savePending());

    s.quantities().markSelectedQuantitiesTransferred();
    EXPECT_EQ(env.host.snacks.last(), "Die ausgewählten Mengen sind bereits als übernommen markiert.");
    EXPECT_EQ(doc.quantityTransfers.size(), 1u);
    EXPECT_EQ(sel.selectedQuantityIds.size(), 1);
}

TEST(PlanViewerQuantitiesSession, ExportWritesTheFilteredListOrSaysWhyNot)
{
    QuantitiesEnv env;
    PlanViewerSession& s = *env.session;
    s.quantities().exportFilteredQuantitiesCsv();
    EXPECT_EQ(env.host.snacks.last(), "Keine gefilterten Mengen zum Exportieren.");
    EXPECT_TRUE(env.host.saveRequests.isEmpty());

    env.takeoffPlan();
    arrangeState(s).currentUserName = QStringLiteral("Anna Berger");
    // The kind filter leaves one row of the plan: the length and the room quantities drop out.
    arrangeState(s).quantityFilter.kind = QStringLiteral("area");
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("mengen.csv"));
    env.host.fileSave = [&target](const FileDialogRequest&) { return std::optional(target); };
    s.quantities().exportFilteredQuantitiesCsv();
    ASSERT_EQ(env.host.saveRequests.size(), 1);
    EXPECT_EQ(env.host.saveRequests[0].title, "Mengen / LV exportieren");
    EXPECT_EQ(env.host.saveRequests[0].fileName, "ZARNOVA_Mengen_LV.csv");
    EXPECT_EQ(env.host.snacks.last(), "1 Mengen wurden exportiert.");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The file starts with the UTF-8 byte order mark, then the quoted header. The user name closes
    // the last row, and the single CRLF stands between header and row, so there is no line break
    // at the end.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"Farbe\""));
    EXPECT_TRUE(bytes.endsWith("\"Anna Berger\""));
    EXPECT_EQ(bytes.count("\r\n"), 1);

    // A target that cannot be written says so, and nothing is told as exported.
    const int before = int(env.host.snacks.size());
    env.host.fileSave = [&folder](const FileDialogRequest&) {
        return std::optional(folder.filePath(QStringLiteral("fehlt/mengen.csv")));
    };
    s.quantities().exportFilteredQuantitiesCsv();
    ASSERT_EQ(env.host.snacks.size(), before + 1);
    EXPECT_TRUE(env.host.snacks.last().startsWith(QStringLiteral("Export fehlgeschlagen: ")))
        << env.host.snacks.last().toStdString();
    // Cancelled: nothing more.
    env.host.fileSave = {};
    s.quantities().exportFilteredQuantitiesCsv();
    EXPECT_EQ(env.host.snacks.size(), before + 1);
}
