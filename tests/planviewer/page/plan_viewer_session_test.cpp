// The session alone: no widget exists in this program, a fake viewport stands for the viewer and
// a fake host answers the questions.
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/plan_room_contours.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"
#include "planviewer/interaction/pdf_viewport.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/page/stored_room_contours.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Starts a real PlanViewerSession on a fresh test database and drives it with pointer and key
// events, tool changes and controller calls. SessionEnv does the common set-up: project row,
// start, wait for the load, one open plan, viewport attached. Input goes from a document point
// through the viewport's conversions to the input router, and the result is read from the
// document, the undo history and what the host recorded. Loading, saving and backups end later, so
// tests wait for them with waitFor, which runs the event loop. Where clicking is not the subject,
// points are written straight into the page state before the finishing call.
const QString sessionProject = QStringLiteral("p-session");

// One A4 page at the layout's origin, shown at zoom 1 and shifted by the view's scroll.
class FakeViewport : public PdfViewport {
public:
    // Two fixed shifts link the three coordinate systems: local is document minus scroll, global
    // is local plus screen. The document point (100, 100) is (60, 80) locally and (560, 380)
    // globally.
    QPointF scroll{40, 20};
    QPointF screen{500, 300};
    // 595 by 842 units is an A4 page in points, so one document unit is 1/72 inch. The lengths
    // expected in the tests are worked out from that.
    QList<QRectF> rects{QRectF(8, 8, 595, 842)};
    // Not owned. The controller must still exist when the destructor or setController detaches
    // from it.
    PdfViewerController* controller = nullptr;

    ~FakeViewport() override
    {
        if (controller)
            controller->detach(this);
    }
    bool isReady() const override { return true; }
    double zoom() const override { return 1; }
    double minZoom() const override { return 0.1; }
    double maxZoom() const override { return pdfViewerMaximumZoom; }
    QList<double> zoomStops() const override { return {0.5, 1, 2}; }
    std::optional<QPointF> centerPosition() const override { return QPointF(300, 400); }
    int pageCount() const override { return int(rects.size()); }
    std::optional<int> currentPageNumber() const override { return 1; }
    const QList<QRectF>& pageRects() const override { return rects; }
    const PdfEngine* document() const override { return nullptr; }
    std::optional<QPointF> documentToLocal(const QPointF& d) const override { return d - scroll; }
    std::optional<QRectF> documentToLocal(const QRectF& d) const override { return d.translated(-scroll); }
    std::optional<QPointF> localToDocument(const QPointF& l) const override { return l + scroll; }
    // Takes the screen shift off and adds the scroll back, the exact reverse of documentToGlobal,
    // so the whole-number points of the tests come back unchanged and can be compared with
    // EXPECT_EQ.
    std::optional<QPointF> globalToDocument(const QPointF& g) const override { return g - screen + scroll; }
    std::optional<QPointF> documentToGlobal(const QPointF& d) const override { return d - scroll + screen; }
    QPointF globalToLocal(const QPointF& g) const override { return g - screen; }
    void showPoint(const QPointF&, double, int) override {}
    void setZoom(double, int) override {}
    void zoomIn(int) override {}
    void zoomOut(int) override {}
    void goToPage(int, int) override {}
    void fitPage(int, int) override {}
    void requestRepaint() override {}
    void setController(PdfViewerController* c) override
    {
        if (controller == c)
            return;
        PdfViewerController* previous = controller;
        // The field is changed before the old controller is detached and the new one attached, so
        // during both calls it already holds the new value. Null only detaches.
        controller = c;
        if (previous)
            previous->detach(this);
        if (c)
            c->attach(this);
    }
};

// Answers questions from fields a test sets beforehand and writes down what was asked. Untouched
// fields cancel or decline, so a test that sets nothing gets a user who agrees to nothing.
// Questions without such a field, like the file dialogs, are cancelled in each case.
class FakeHost : public PlanViewerSessionHost {
public:
    QStringList snacks;
    std::optional<double> referenceMeters;
    bool confirm = false;
    // Shared by several questions: it collects text titles, the word "reference", delete keys and
    // the current name in a rename. A check on its last entry therefore depends on no other such
    // question having come after.
    QStringList asked;

    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    int focusRequests = 0;
    void focusPlanArea() override { ++focusRequests; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askText(const QString& title, const QString&, const QString&) override
    {
        asked << title;
        return std::nullopt;
    }
    std::optional<double> askReferenceLengthMeters() override
    {
        asked << QStringLiteral("reference");
        return referenceMeters;
    }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString& key, const QString&, const QString&) override
    {
        asked << key;
        return confirm;
    }
    struct Question {
        QString key;
        QString text;
        QString confirmLabel;
    };
    QList<Question> questions;
    QList<bool> answers; // one per question, declined when used up
    std::optional<QString> name;
    bool confirmAction(const QString& key, const QString&, const QString& text, const QString& label) override
    {
        questions.append({key, text, label});
        // Takes one answer per call; the emptiness check comes first because takeFirst needs an
        // entry.
        return !answers.isEmpty() && answers.takeFirst();
    }
    std::optional<QString> askMeasurementName(const QString& current) override
    {
        asked << current;
        return name;
    }
    QList<PlanMetadataInput> metadataShown;
    std::optional<PlanMetadataInput> metadata;
    std::optional<PlanMetadataInput> askPlanMetadata(const PlanMetadataInput& current) override
    {
        metadataShown << current;
        return metadata;
    }
    struct SplitQuestion {
        QStringList names;
        int start = 0;
        bool shown = false;
    };
    QList<SplitQuestion> splitQuestions;
    std::optional<int> splitChoice;
    std::optional<int> askSplitView(const QStringList& names, int start, bool shown) override
    {
        splitQuestions.append({names, start, shown});
        return splitChoice;
    }
    // The markup text dialog: its start texts, and the answer (none cancels).
    QStringList markupStartTexts;
    std::optional<QString> markupText;
    std::optional<QString> askMarkupText(const QString& startText) override
    {
        markupStartTexts << startText;
        return markupText;
    }
};

// Runs the event loop until done holds or ms is over. done is tested before the clock, so a
// condition that already holds returns at once without handling an event, and one that turns true
// in the last round still counts. The result must be checked, since running out of time only gives
// false.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct SessionEnv {
    SessionEnv()
    {
        ZarnTestDatabase::fresh();
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {sessionProject, QStringLiteral("N-1"), QStringLiteral("Projekt"), 0, now, now});
        PlanViewerParams params;
        params.projectId = sessionProject;
        session = std::make_unique<PlanViewerSession>(std::move(params));
        session->setHost(&host);
        session->start();
        // Loading ends in the event loop. The plan is opened only afterwards, on top of the loaded
        // state.
        EXPECT_TRUE(waitFor([&] { return session->state().loaded; }));
        session->openPdfFromPath(QStringLiteral("/p/A-101.pdf"), QStringLiteral("A-101"));
        viewport.setController(&session->pdfController());
        // The restore of the plan's view ends on its own without a stored view.
        EXPECT_TRUE(waitFor([&] { return !session->state().restoringView; }));
    }
    ~SessionEnv()
    {
        // The viewport is declared before the session and so outlives it. Without this line its
        // destructor would call detach on the controller of a session that is already gone.
        viewport.setController(nullptr);
        session.reset();
        // Background work is let run out, so it does not reach into the database the next test
        // sets up.
        ZarnAsync::waitForIdle();
    }

    // A click at a document point, as the viewer would deliver it.
    void click(const QPointF& document)
    {
        // The event carries both positions, so both are worked out from the same document point.
        // Press and release follow without a move, which makes it a click and not a drag.
        const QPointF local = *viewport.documentToLocal(document);
        const QPointF global = *viewport.documentToGlobal(document);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        session->input().onPointerDown(&press);
        session->input().onPointerUp();
    }

    FakeHost host;
    FakeViewport viewport;
    std::unique_ptr<PlanViewerSession> session;
};

} // namespace

TEST(PlanViewerSession, RunsWithoutWidgets)
{
    EXPECT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr, true);
    // inherits compares the class name, so the test needs no widget header. With a QApplication
    // here, a widget created by the session could go unnoticed.
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
}

TEST(PlanViewerSession, LengthClicksMeasureThroughTheViewportAndTellWhatChanged)
{
    SessionEnv env;
    QSignalSpy changes(env.session.get(), &PlanViewerSession::changed);
    // Snapping could shift a click to a nearby point; switched off, the clicks land on the exact
    // coordinates compared below.
    arrangeState(*env.session).snapEnabled = false;
    env.session->setTool(PlanTool::length);
    changes.clear();

    env.click(QPointF(100, 100));
    ASSERT_TRUE(env.session->state().lengthStart);
    EXPECT_EQ(*env.session->state().lengthStart, QPointF(100, 100));
    env.click(QPointF(200, 100));

    const MeasurementList measurements = env.session->document().activeMeasurements();
    ASSERT_EQ(measurements->size(), 1u);
    const auto* line = dynamic_cast<const LengthMeasurement*>(measurements->front().get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->start, QPointF(100, 100));
    EXPECT_EQ(line->end, QPointF(200, 100));
    // 100 units are 100/72 inch or 35.277 mm on paper; at 1:100 that is 3.5277 m.
    EXPECT_NEAR(line->lengthMeters, 3.5277, 1e-3);
    ASSERT_FALSE(changes.isEmpty());
    const auto last = changes.last().at(0).value<PlanChanges>();
    EXPECT_TRUE(last.testFlag(PlanChange::measurements));
    EXPECT_TRUE(env.session->savePending());

    env.session->undo();
    EXPECT_TRUE(env.session->document().activeMeasurements()->empty());
    env.session->redo();
    EXPECT_EQ(env.session->document().activeMeasurements()->size(), 1u);
}

TEST(PlanViewerSession, QuestionsGoToTheHost)
{
    SessionEnv env;
    arrangeState(*env.session).snapEnabled = false;

    // Calibration: two points, then the host gives the real length.
    env.host.referenceMeters = 5.0;
    env.session->startReferenceCalibration();
    env.click(QPointF(100, 100));
    env.click(QPointF(200, 100));
    EXPECT_TRUE(env.host.asked.contains(QStringLiteral("reference")));
    const std::optional<PlanCalibration> calibration = env.session->document().activeCalibration();
    ASSERT_TRUE(calibration);
    EXPECT_DOUBLE_EQ(calibration->referenceMeters, 5.0);
    EXPECT_TRUE(env.host.snacks.last().startsWith(QStringLiteral("Plan kalibriert. Faktor: 1:")));

    // A cancelled question changes nothing.
    env.host.referenceMeters.reset();
    env.session->startReferenceCalibration();
    env.click(QPointF(100, 100));
    env.click(QPointF(300, 100));
    // The first calibration stays as it was, and the pending first point is dropped, so the next
    // click does not count as the second point of an abandoned calibration.
    EXPECT_DOUBLE_EQ(env.session->document().activeCalibration()->referenceMeters, 5.0);
    EXPECT_FALSE(env.session->state().calibrationStart);

    // Without a host every question counts as declined.
    env.session->setHost(nullptr);
    env.session->startReferenceCalibration();
    env.click(QPointF(100, 100));
    env.click(QPointF(400, 100));
    EXPECT_DOUBLE_EQ(env.session->document().activeCalibration()->referenceMeters, 5.0);
}

namespace {

PlanRoomContours contoursFor(const QString& path)
{
    PlanRoomContours contours;
    contours.path = path;
    contours.scale = 100;
    contours.offset = QPointF(8, 8);
    PlanRoomContourEntry traced;
    traced.stamp.number = QStringLiteral("1.01");
    traced.stamp.name = QStringLiteral("Küche");
    traced.stamp.area = 6.2;
    traced.contour = QList<QPointF>{{10, 10}, {110, 10}, {110, 60}, {10, 60}};
    // Outline area over stamped area: 100 by 50 units are 3.528 m by 1.764 m at 1:100, so about
    // 6.2226 m², and 6.2226 / 6.2 gives about 1.0036.
    traced.ratio = 1.0036;
    traced.windows = {{{30, 10}, {64, 10}, 1.2}};
    PlanRoomContourEntry bare;
    bare.stamp.number = QStringLiteral("1.02");
    bare.stamp.area = 11.04;
    contours.rooms = {traced, bare};
    return contours;
}

} // namespace

TEST(PlanViewerSession, NextLoadTakesOverTheStoredRoomContoursAndSavesThem)
{
    ZarnTestDatabase::fresh();
    const QString dataDir = ZarnDatabase::instance().dataDirectory();
    // The folder has to exist before the log is opened in it. The log is read again below to see
    // what the load reported.
    QDir().mkpath(dataDir);
    ErrorLog::initWindow(dataDir);
    const QString now = ZarnClock::nowUtc().toIso8601();
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {sessionProject, QStringLiteral("P-7"), QStringLiteral("Projekt"), 0, now, now});

    // A reading row of the plan with its contours, and a state saved before.
    const QString plan = ZarnTestEnv::freshDir(QStringLiteral("plans")) + QStringLiteral("/EG.pdf");
    {
        // The braces end the file's life, which flushes and closes it before the repository is
        // given the path.
        QFile file(plan);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    // The reader is replaced by one that finds nothing, so the few bytes above need not parse as a
    // PDF.
    PlanReadingRepository repository(ZarnDatabase::instance(), [](const QString&) {
        return PlanPageReading{PlanScaleReading::noneReading(), {}};
    });
    // readAll comes first because it makes the row of this plan; the contours are then stored for
    // the same path and scale 100. The check below makes sure that they are found again under the
    // project.
    repository.readAll({{QStringLiteral("eg"), plan, QStringLiteral("EG")}}, false, {}, {}, sessionProject);
    repository.saveContours(plan, 100, ZarnJson::writeString(contoursFor(plan).toJson()));
    ASSERT_EQ(repository.contoursOf(sessionProject).size(), 1);
    // A false result means saved. The empty state on disk puts the session in the position of a
    // project that was used before but has no rooms yet.
    ASSERT_FALSE(PlanviewerStorage(sessionProject).save(PlanStateDocument().toJson()));

    PlanViewerParams params;
    params.projectId = sessionProject;
    params.roomContours = std::make_shared<StoredRoomContours>();
    auto session = std::make_unique<PlanViewerSession>(std::move(params));
    session->start();
    ASSERT_TRUE(waitFor([&] { return session->state().loaded; }));
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    // Two rooms, one outline, one window.
    EXPECT_TRUE(log.contains(QStringLiteral("Planviewer: 4 Räume aus „Pläne lesen“ übernommen"))) << log.toStdString();
    const RoomList* found = session->document().data().roomsByPlan.find(plan);
    ASSERT_TRUE(found && *found);
    const RoomList rooms = *found;
    ASSERT_EQ(rooms->size(), 2u);
    EXPECT_EQ(rooms->at(0).boundary.size(), 4);
    EXPECT_EQ(rooms->at(0).openings.size(), 1);

    // The state file holds them once the save has run.
    const QString stateFile = PlanviewerStorage(sessionProject).stateFile();
    // Reads the rooms of the plan from the state file on each call. A file that is absent,
    // unreadable as JSON or without this plan gives a null value, whose size is 0, so the wait
    // below simply goes on until the save is done.
    const auto savedRooms = [&] {
        QFile file(stateFile);
        if (!file.open(QIODevice::ReadOnly))
            return ordered_json();
        const std::optional<ordered_json> state = ZarnJson::tryParse(file.readAll());
        return state ? state->value("roomsByPlan", ordered_json::object()).value(plan.toStdString(), ordered_json())
                     : ordered_json();
    };
    ASSERT_TRUE(waitFor([&] { return savedRooms().size() == 2; })) << savedRooms().dump();
    // The room id is made from the stamp's number, with the dot of 1.01 turned into a dash.
    EXPECT_TRUE(savedRooms()[0]["id"].get<std::string>().starts_with("stamp-1-01-"));
    EXPECT_EQ(savedRooms()[1]["reviewStatus"], "proposed");
    session.reset();
    ZarnAsync::waitForIdle();
}

namespace {

// 10 m at 1:100 in document units.
constexpr double tenMeters = 283.4646;

// Four corners in order, without repeating the first one at the end. The closing edge is therefore
// up to the tool: closed it makes 4 sides, open 3.
QList<QPointF> squareAt(QPointF origin, double side)
{
    return {origin, origin + QPointF(side, 0), origin + QPointF(side, side), origin + QPointF(0, side)};
}

PlanMeasurementPtr finishPolygon(SessionEnv& env, PlanTool tool, const QList<QPointF>& points)
{
    env.session->setTool(tool);
    // Puts the points into the state directly, past clicks and snapping. The tool is set before
    // them, so the tool change does not meet the new points.
    arrangeState(*env.session).polygonPoints = points;
    env.session->quantities().finishPolygonMeasurement();
    const MeasurementList list = env.session->document().activeMeasurements();
    // The last measurement of the plan, or null without one. After a refused polygon this would be
    // an older measurement, so it suits callers that expect a new one.
    return list->empty() ? nullptr : list->back();
}

std::shared_ptr<AreaMeasurement> areaOf(SessionEnv& env)
{
    const MeasurementList list = env.session->document().activeMeasurements();
    // Null unless the plan holds exactly one measurement and it is an area. A cut-out that wrongly
    // became a measurement of its own would show here. Callers fetch it anew after a step, so that
    // they read what the document holds at that moment.
    return list->size() == 1 ? std::dynamic_pointer_cast<AreaMeasurement>(list->front()) : nullptr;
}

void drawCutout(SessionEnv& env, const QList<QPointF>& points)
{
    // Arms the area first, then finishes the polygon, which now becomes a hole in it instead of a
    // measurement. No setTool may come in between, because a tool change ends the pending cut-out.
    env.session->quantities().startCutout(*areaOf(env));
    arrangeState(*env.session).polygonPoints = points;
    env.session->quantities().finishPolygonMeasurement();
}

} // namespace

TEST(PlanViewerSession, PolygonToolsMeasureTheTenMetreSquare)
{
    const struct {
        PlanTool tool;
        // Expected length of the outline: 4 sides of 10 m for the closed kinds, 3 for the open
        // polyline.
        double meters;
        QString name;
    } cases[] = {
        {PlanTool::area, 40, QStringLiteral("Fläche")},
        {PlanTool::perimeter, 40, QStringLiteral("Umfang")},
        {PlanTool::polyline, 30, QStringLiteral("Polylinie")},
    };
    for (const auto& c : cases) {
        SessionEnv env;
        const PlanMeasurementPtr made = finishPolygon(env, c.tool, squareAt(QPointF(50, 50), tenMeters));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->quantityName, c.name);
        // Area has its own type. Perimeter and polyline share PerimeterMeasurement and are told
        // apart by closed, which goes with whether the fourth side counts.
        if (const auto* area = dynamic_cast<const AreaMeasurement*>(made.get())) {
            EXPECT_NEAR(area->areaSquareMeters, 100, 1e-3);
            EXPECT_NEAR(area->perimeterMeters, c.meters, 1e-3);
            EXPECT_TRUE(area->holes.isEmpty());
        } else {
            const auto* outline = dynamic_cast<const PerimeterMeasurement*>(made.get());
            ASSERT_NE(outline, nullptr);
            EXPECT_NEAR(outline->perimeterMeters, c.meters, 1e-3);
            EXPECT_EQ(outline->closed, c.tool == PlanTool::perimeter);
        }
        EXPECT_TRUE(env.session->state().polygonPoints.isEmpty());
    }
}

TEST(PlanViewerSession, AreaTakesItsFillFromTheQuantityToolElseTheStyle)
{
    SessionEnv env;
    arrangeState(*env.session).fillPattern = AreaFillPattern::horizontal;
    const auto styled =
        std::dynamic_pointer_cast<AreaMeasurement>(finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), 100)));
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->fillPattern, AreaFillPattern::horizontal);
    EXPECT_EQ(styled->fillColorValue, env.session->state().fillColorValue);

    QuantityTool tool;
    tool.name = QStringLiteral("Estrich");
    tool.fillColorValue = 0xFF112233;
    tool.fillPattern = AreaFillPattern::diagonal;
    // An active quantity tool takes the place of the style: name, fill colour and pattern come
    // from it. The tool is still area from the polygon before, so only new points are set.
    arrangeSelection(*env.session).activeQuantityTool = tool;
    arrangeState(*env.session).polygonPoints = squareAt(QPointF(300, 300), 100);
    env.session->quantities().finishPolygonMeasurement();
    const auto* fromTool =
        dynamic_cast<const AreaMeasurement*>(env.session->document().activeMeasurements()->back().get());
    ASSERT_NE(fromTool, nullptr);
    EXPECT_EQ(fromTool->quantityName, QStringLiteral("Estrich"));
    EXPECT_EQ(fromTool->fillColorValue, 0xFF112233);
    EXPECT_EQ(fromTool->fillPattern, AreaFillPattern::diagonal);
    // A polyline is never filled.
    env.session->setTool(PlanTool::polyline);
    arrangeState(*env.session).polygonPoints = {QPointF(10, 10), QPointF(90, 10)};
    env.session->quantities().finishPolygonMeasurement();
    EXPECT_EQ(env.session->document().activeMeasurements()->back()->fillPattern, AreaFillPattern::transparent);
}

TEST(PlanViewerSession, CutOutsTakeFromTheNetAreaAndEachStepUndoes)
{
    SessionEnv env;
    finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters));
    const QString id = areaOf(env)->id;
    // 56.69 units, so each cut-out is 2 m by 2 m or 4 m², and the first takes the net area from
    // 100 to 96.
    const double twoMeters = tenMeters / 5;

    drawCutout(env, squareAt(QPointF(100, 100), twoMeters));
    std::shared_ptr<AreaMeasurement> area = areaOf(env);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->id, id);
    EXPECT_NEAR(area->areaSquareMeters, 96, 1e-3);
    EXPECT_NEAR(area->holeAreaSquareMeters, 4, 1e-3);
    ASSERT_EQ(area->holes.size(), 1);
    EXPECT_EQ(area->holes.front().size(), 4);
    // The outline alone counts here; the edges of the hole add nothing to the 40 m.
    EXPECT_NEAR(area->perimeterMeters, 40, 1e-3);
    EXPECT_EQ(MeasurementService::cutoutSummary(*area),
              QStringLiteral("Brutto 100,00 m² − 1 Aussparung 4,00 m² = Netto 96,00 m²"));
    // A successful cut-out disarms itself and leaves the area selected with the select tool.
    EXPECT_EQ(env.session->state().tool, PlanTool::select);
    EXPECT_EQ(env.session->selection().selectedMeasurementId, id);
    EXPECT_FALSE(env.session->state().cutoutTargetId);

    // Blanks around the number are ignored and the comma is the decimal sign: 96 m² × 0.25 m = 24
    // m³, so the net area is used.
    env.session->quantities().submitAreaDepth(*area, QStringLiteral(" 0,25 "));
    EXPECT_EQ(MeasurementService::volumeSummary(*areaOf(env)), QStringLiteral("Volumen: 24,00 m³"));
    for (const QString& ignored : {QStringLiteral("-1"), QStringLiteral("abc")}) {
        env.session->quantities().submitAreaDepth(*areaOf(env), ignored);
        EXPECT_EQ(areaOf(env)->depthMeters, 0.25) << ignored.toStdString();
    }
    // Blank input is a valid answer and removes the depth, unlike the two ignored ones above,
    // which keep 0.25.
    env.session->quantities().submitAreaDepth(*areaOf(env), QStringLiteral("  "));
    EXPECT_FALSE(areaOf(env)->depthMeters);
    EXPECT_TRUE(MeasurementService::volumeSummary(*areaOf(env)).isEmpty());

    drawCutout(env, squareAt(QPointF(200, 200), twoMeters));
    EXPECT_TRUE(MeasurementService::cutoutSummary(*areaOf(env)).contains(QStringLiteral(" 2 Aussparungen 8,00 m²")));
    env.session->quantities().removeCutouts(*areaOf(env));
    EXPECT_NEAR(areaOf(env)->areaSquareMeters, 100, 1e-3);
    EXPECT_TRUE(areaOf(env)->holes.isEmpty());
    EXPECT_TRUE(MeasurementService::cutoutSummary(*areaOf(env)).isEmpty());

    // Removal, second cut-out, emptied depth, depth, first cut-out: one step each.
    const double netAfterUndo[] = {92, 96, 96, 96, 100};
    for (double net : netAfterUndo) {
        env.session->undo();
        EXPECT_NEAR(areaOf(env)->areaSquareMeters, net, 1e-3);
    }
    EXPECT_TRUE(areaOf(env)->holes.isEmpty());
    EXPECT_FALSE(areaOf(env)->depthMeters);
    env.session->redo();
    EXPECT_NEAR(areaOf(env)->areaSquareMeters, 96, 1e-3);
}

TEST(PlanViewerSession, OversizedCutOutIsRefused)
{
    SessionEnv env;
    finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters));
    // A copy by value, as the pointer from areaOf could follow the very change this is meant to
    // detect.
    const AreaMeasurement before = *areaOf(env);
    const std::size_t steps = env.session->history().undoEntries().size();

    // 11 m by 11 m are 121 m² and cover the area of 100 m² completely, so nothing would be left of
    // it.
    drawCutout(env, squareAt(QPointF(40, 40), tenMeters * 1.1));
    EXPECT_EQ(*areaOf(env), before);
    EXPECT_EQ(env.session->history().undoEntries().size(), steps);
    EXPECT_EQ(env.host.snacks.last(), QStringLiteral("Die Aussparung ist größer als die verbleibende Fläche."));
    // Still armed for a smaller polygon.
    EXPECT_EQ(env.session->state().cutoutTargetId, before.id);
}

// A cut-out takes off only its part inside the outline that is not cut out already; one that
// would take nothing is refused and stays armed.
TEST(PlanViewerSession, CutOutsTakeOnlyWhatIsLeftInsideTheArea)
{
    const double twoMeters = tenMeters / 5;
    {
        SessionEnv env;
        // The side is 1 m × √4.01, about 2.0025 m, so the area is 4.01 m², a little more than the
        // 4 m² cut-out. Size alone would let the cut-out through; it is refused for its place,
        // since it starts near x = 407 and the area ends near x = 107.
        finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters / 10 * std::sqrt(4.01)));
        const AreaMeasurement before = *areaOf(env);
        ASSERT_NEAR(before.areaSquareMeters, 4.01, 1e-3);
        const std::size_t steps = env.session->history().undoEntries().size();
        drawCutout(env, squareAt(QPointF(350 + tenMeters / 5, 50), twoMeters));
        EXPECT_EQ(*areaOf(env), before);
        EXPECT_EQ(env.session->history().undoEntries().size(), steps);
        EXPECT_EQ(env.host.snacks.last(), QStringLiteral("Die Aussparung liegt außerhalb der Fläche."));
        EXPECT_EQ(env.session->state().cutoutTargetId, before.id);
        EXPECT_TRUE(env.session->state().polygonPoints.isEmpty());
    }
    SessionEnv env;
    finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters));
    drawCutout(env, squareAt(QPointF(100, 100), twoMeters));
    const AreaMeasurement once = *areaOf(env);
    // The same square again: nothing of it is left to cut, so area and holes stay equal to the
    // copy.
    drawCutout(env, squareAt(QPointF(100, 100), twoMeters));
    EXPECT_EQ(*areaOf(env), once);
    EXPECT_EQ(env.host.snacks.last(), QStringLiteral("Die Aussparung liegt ganz in einer vorhandenen Aussparung."));

    // Half over the first one, then half over the area's right edge: 2 m² each.
    drawCutout(env, squareAt(QPointF(100 + twoMeters / 2, 100), twoMeters));
    // Only the uncovered half counts: 96 - 2 = 94, and the next one, half outside, gives 94 - 2 =
    // 92.
    EXPECT_NEAR(areaOf(env)->areaSquareMeters, 94, 1e-3);
    drawCutout(env, squareAt(QPointF(50 + tenMeters - twoMeters / 2, 200), twoMeters));
    const std::shared_ptr<AreaMeasurement> area = areaOf(env);
    EXPECT_NEAR(area->areaSquareMeters, 92, 1e-3);
    // 4 + 2 + 2 = 8 m² although 12 m² were drawn; the three polygons are kept as holes, but the
    // sum counts only what each one really took.
    EXPECT_NEAR(area->holeAreaSquareMeters, 8, 1e-3);
    EXPECT_EQ(area->holes.size(), 3);
    EXPECT_EQ(MeasurementService::cutoutSummary(*area),
              QStringLiteral("Brutto 100,00 m² − 3 Aussparungen 8,00 m² = Netto 92,00 m²"));
    env.session->quantities().removeCutouts(*area);
    EXPECT_NEAR(areaOf(env)->areaSquareMeters, 100, 1e-3);
}

TEST(PlanViewerSession, EscToolChangeAndPlanSwitchEndAPendingCutOut)
{
    // Each entry ends the cut-out in its own way and leaves the area tool active on the first
    // plan, so that the checks in the loop fit all three.
    const std::function<void(SessionEnv&)> enders[] = {
        [](SessionEnv& env) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            env.session->input().handleKeyEvent(&esc);
            env.session->setTool(PlanTool::area);
        },
        [](SessionEnv& env) { env.session->setTool(PlanTool::area); },
        [](SessionEnv& env) {
            env.session->openPdfFromPath(QStringLiteral("/p/A-102.pdf"), QStringLiteral("A-102"));
            env.session->activatePdfIndex(0);
            env.session->setTool(PlanTool::area);
        },
    };
    for (const auto& end : enders) {
        SessionEnv env;
        finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters));
        env.session->quantities().startCutout(*areaOf(env));
        ASSERT_TRUE(env.session->state().cutoutTargetId);
        end(env);
        EXPECT_FALSE(env.session->state().cutoutTargetId);
        // The next area polygon is a measurement of its own.
        arrangeState(*env.session).polygonPoints = squareAt(QPointF(100, 100), 50);
        env.session->quantities().finishPolygonMeasurement();
        // 2 measurements mean a new area; a cut-out still armed would have made a hole and left
        // the count at 1.
        EXPECT_EQ(env.session->document().activeMeasurements()->size(), 2u);
    }
}

TEST(PlanViewerSession, TakingBackAPointAndRenaming)
{
    SessionEnv env;
    env.session->quantities().undoLastPolygonPointFromMenu();
    EXPECT_EQ(env.host.snacks.last(), QStringLiteral("Es wird gerade nichts gezeichnet."));
    arrangeState(*env.session).polygonPoints = {QPointF(1, 1), QPointF(2, 2)};
    env.host.snacks.clear();
    env.session->quantities().undoLastPolygonPointFromMenu();
    EXPECT_EQ(env.session->state().polygonPoints.size(), 1);
    EXPECT_TRUE(env.host.snacks.isEmpty());

    const PlanMeasurementPtr made = finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), 100));
    const std::size_t steps = env.session->history().undoEntries().size();
    // A set but empty name is something else than a cancelled dialog; both blanks must leave the
    // name as it is.
    for (const QString& blank : {QStringLiteral("   "), QString()}) {
        env.host.name = blank;
        env.session->quantities().renameMeasurement(made);
        EXPECT_EQ(made->quantityName, QStringLiteral("Fläche"));
    }
    env.host.name = QStringLiteral("  Estrich ");
    env.session->quantities().renameMeasurement(made);
    // made still points to the measurement in the document, so the rename changed it in place. The
    // name is trimmed, and no undo step is added for it.
    EXPECT_EQ(made->quantityName, QStringLiteral("Estrich"));
    // The dialog starts from the old name.
    EXPECT_EQ(env.host.asked.last(), QStringLiteral("Fläche"));
    EXPECT_EQ(env.session->history().undoEntries().size(), steps);
}

TEST(PlanViewerSession, ClearingMeasurementsBacksUpFirstAndUndoes)
{
    SessionEnv env;
    env.session->quantities().clearAllMeasurementsForCurrentPlan();
    EXPECT_EQ(env.host.snacks.last(), QStringLiteral("Auf diesem Plan gibt es keine Messungen."));
    finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters));

    // Declined: nothing happens.
    env.session->quantities().clearAllMeasurementsForCurrentPlan();
    ASSERT_EQ(env.host.questions.size(), 1);
    EXPECT_TRUE(
        env.host.questions.front().text.startsWith(QStringLiteral("1 Messung auf diesem Plan werden gelöscht.")));
    EXPECT_EQ(env.host.questions.front().confirmLabel, QStringLiteral("1 löschen"));
    // Gives a deletion started by mistake the time to finish and report back, otherwise the check
    // below could pass too early.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(env.session->document().activeMeasurements()->size(), 1u);

    env.host.answers = {true};
    env.session->quantities().clearAllMeasurementsForCurrentPlan();
    // The backup runs before the deletion and ends later, so the list is empty only after some
    // rounds of the event loop.
    ASSERT_TRUE(waitFor([&] { return env.session->document().activeMeasurements()->empty(); }));
    const QStringList backups = QDir(ZarnDatabase::instance().backupDirectory())
                                    .entryList({QStringLiteral("*_before_clear_measurements.sqlite.bak")});
    // Exactly one file: the empty plan and the declined question made no backup.
    EXPECT_EQ(backups.size(), 1);
    EXPECT_EQ(env.host.snacks.last(), QStringLiteral("1 Messung gelöscht. Rückgängig mit Strg+Z."));
    env.session->undo();
    EXPECT_EQ(env.session->document().activeMeasurements()->size(), 1u);
    env.session->redo();
    EXPECT_TRUE(env.session->document().activeMeasurements()->empty());
    env.session->undo();
}

TEST(PlanViewerSession, FailedBackupAsksAgainBeforeClearing)
{
    SessionEnv env;
    finishPolygon(env, PlanTool::area, squareAt(QPointF(50, 50), tenMeters));
    // A file where the backups folder belongs blocks every backup.
    const QString folder = ZarnDatabase::instance().backupDirectory();
    // The folder must be gone before a file can take its name. With a file there, the folder
    // cannot be created, and the backup fails.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Declining comes first and keeps the measurement, which the second round then needs to
    // delete.
    for (const bool anyway : {false, true}) {
        env.host.questions.clear();
        env.host.answers = {true, anyway};
        env.session->quantities().clearAllMeasurementsForCurrentPlan();
        ASSERT_TRUE(waitFor([&] { return env.host.questions.size() == 2; }));
        EXPECT_EQ(env.host.questions.at(1).confirmLabel, QStringLiteral("Trotzdem löschen"));
        EXPECT_TRUE(env.host.questions.at(1).text.startsWith(QStringLiteral("Datensicherung fehlgeschlagen: ")));
        EXPECT_TRUE(env.host.questions.at(1).text.endsWith(QStringLiteral(". Messungen trotzdem löschen?")));
        // The reason's own full stop is not doubled.
        EXPECT_FALSE(env.host.questions.at(1).text.contains(QStringLiteral("..")));
        // Only the second yes deletes, so the list is empty exactly when anyway is true.
        EXPECT_EQ(env.session->document().activeMeasurements()->empty(), anyway);
    }
    QFile::remove(folder);
}

namespace {

// Arms the kind and clicks once (text, note) or twice (callout); the dialog runs after the press.
void placeTextMarkup(SessionEnv& env, PlanMarkupKind kind)
{
    env.session->markups().activateMarkup(kind);
    env.click(QPointF(100, 100));
    if (kind == PlanMarkupKind::callout)
        env.click(QPointF(220, 160));
    // Without this round of events the queued dialog would not have run yet and the markup would
    // not be there.
    QCoreApplication::processEvents();
}

} // namespace

TEST(PlanViewerSession, TextMarkupsTakeTheStyleOfTheirKind)
{
    // Line width and fill pattern expected per kind; the settings are 5 and cross. Note and text
    // have a width of 2 and keep the pattern, the callout takes the width and drops the pattern.
    const struct {
        PlanMarkupKind kind;
        double lineWidth;
        AreaFillPattern pattern;
    } cases[] = {
        {PlanMarkupKind::note, 2, AreaFillPattern::cross},
        {PlanMarkupKind::text, 2, AreaFillPattern::cross},
        {PlanMarkupKind::callout, 5, AreaFillPattern::transparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SessionEnv env;
        PlanViewerPageState& s = arrangeState(*env.session);
        PlanSelection& sel = arrangeSelection(*env.session);
        s.snapEnabled = false;
        s.lineWidth = 5;
        s.fillPattern = AreaFillPattern::cross;
        s.lineStyle = MeasurementLineStyle::dashed;
        s.colorValue = 0xFF112233;
        s.fillColorValue = 0xFF445566;
        s.strokeOpacity = 0.5;
        s.fillOpacity = 0.4;
        env.host.markupText = QStringLiteral("  Riss prüfen\n ");
        placeTextMarkup(env, c.kind);

        const MarkupList markups = env.session->document().activeMarkups();
        ASSERT_EQ(markups->size(), 1u);
        const PlanMarkup& m = markups->front();
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.text, QStringLiteral("Riss prüfen"));
        EXPECT_EQ(m.planPath, QStringLiteral("/p/A-101.pdf"));
        EXPECT_DOUBLE_EQ(m.lineWidth, c.lineWidth);
        EXPECT_EQ(m.fillPattern, c.pattern);
        EXPECT_EQ(m.lineStyle, MeasurementLineStyle::dashed);
        EXPECT_EQ(m.colorValue, 0xFF112233);
        EXPECT_EQ(m.fillColorValue, 0xFF445566);
        EXPECT_DOUBLE_EQ(m.opacity, 0.5);
        EXPECT_DOUBLE_EQ(m.fillOpacity, 0.4);
        EXPECT_EQ(m.start, QPointF(100, 100));
        EXPECT_EQ(m.end, c.kind == PlanMarkupKind::callout ? std::optional(QPointF(220, 160)) : std::nullopt);
        // The kind stays armed for the next one.
        EXPECT_EQ(sel.markupKind, c.kind);
        EXPECT_FALSE(s.markupStart);
        EXPECT_TRUE(env.session->savePending());
    }
}

TEST(PlanViewerSession, BlankOrCancelledTextAddsNothing)
{
    SessionEnv env;
    arrangeState(*env.session).snapEnabled = false;
    for (const PlanMarkupKind kind : {PlanMarkupKind::note, PlanMarkupKind::callout}) {
        // Three ways to give no text: blanks only, a set but empty answer, and a cancelled dialog.
        // They must be equal in effect: no markup, no undo step and no pending point.
        for (const std::optional<QString>& answer : {std::optional<QString>(QStringLiteral(" \n\t ")),
                                                     std::optional<QString>(QString()), std::optional<QString>()}) {
            env.host.markupText = answer;
            placeTextMarkup(env, kind);
            EXPECT_TRUE(env.session->document().activeMarkups()->empty());
            EXPECT_TRUE(env.session->history().undoEntries().empty());
            EXPECT_FALSE(env.session->state().markupStart);
        }
    }
    // A cancelled callout leaves no first point: the next click starts a new one.
    env.click(QPointF(300, 300));
    EXPECT_EQ(env.session->state().markupStart, QPointF(300, 300));
    QCoreApplication::processEvents();
    // 2 kinds with 3 answers each make 6 dialogs; the single callout click after them has asked
    // nothing yet.
    EXPECT_EQ(env.host.markupStartTexts.size(), 6);
}

TEST(PlanViewerSession, UndoThenRedoAddsANoteOnce)
{
    SessionEnv env;
    env.host.markupText = QStringLiteral("Notiz A");
    placeTextMarkup(env, PlanMarkupKind::note);
    ASSERT_EQ(env.session->document().activeMarkups()->size(), 1u);
    // Selected so that the undo also has to clear the selection, which would otherwise name a
    // markup that is gone.
    arrangeSelection(*env.session).selectedMarkupId = env.session->document().activeMarkups()->front().id;

    env.session->undo();
    EXPECT_TRUE(env.session->document().activeMarkups()->empty());
    EXPECT_FALSE(env.session->selection().selectedMarkupId);
    env.session->redo();
    // Nothing is left to redo, so this second call must do nothing.
    env.session->redo();
    ASSERT_EQ(env.session->document().activeMarkups()->size(), 1u);
    EXPECT_EQ(env.session->document().activeMarkups()->front().text, QStringLiteral("Notiz A"));
    // A redo step run again while its markup is present adds no second copy.
    env.session->history().undoEntries().back().redo();
    EXPECT_EQ(env.session->document().activeMarkups()->size(), 1u);
}

TEST(PlanViewerSession, AnEditItsUndoAndItsRedoEachTellTheViewsOnceWithTheCommandsChanges)
{
    SessionEnv env;
    auto line = std::make_shared<LengthMeasurement>();
    line->id = QStringLiteral("m1");
    // Goes straight into the list the document holds, without a command, so it adds no undo step.
    // The spy is created after this and counts only the calls below.
    env.session->document().activeMeasurements()->push_back(line);
    arrangeSelection(*env.session).selectedMeasurementId = line->id;
    QSignalSpy changes(env.session.get(), &PlanViewerSession::changed);

    env.session->quantities().deleteSelectedMeasurement();
    EXPECT_TRUE(env.session->document().activeMeasurements()->empty());
    env.session->undo();
    EXPECT_EQ(env.session->selection().selectedMeasurementId, line->id);
    env.session->redo();
    env.session->redo(); // nothing to redo: nothing is told

    // The set of changes is stored in the command, so delete, undo and redo each send the same
    // one. The count of 3 covers these and shows that the redo without a step was silent.
    const PlanChanges told = env.session->history().undoEntries().back().changes;
    ASSERT_EQ(changes.size(), 3);
    for (const QList<QVariant>& change : changes)
        EXPECT_EQ(change.at(0).value<PlanChanges>(), told);
}

TEST(PlanViewerSession, ArmingAKindEndsTracingAndMeasuringAndSelects)
{
    SessionEnv env;
    PlanViewerPageState& s = arrangeState(*env.session);
    PlanSelection& sel = arrangeSelection(*env.session);
    s.snapEnabled = false;
    env.session->activateQuantityTool(arrangeDocument(*env.session).quantityTools.at(3)); // a length tool
    env.click(QPointF(100, 100));
    ASSERT_TRUE(s.lengthStart);
    // Unfinished input of several kinds at once, written by hand, so that a single call has to
    // clear them all.
    s.roomTracing = true;
    s.roomAutoDetect = true;
    s.tracePoints = {QPointF(1, 1), QPointF(50, 1)};
    s.retraceRoomId = QStringLiteral("room-1");
    sel.pendingObjectType = ProjectObjectType::defect;
    s.markupStart = QPointF(5, 5);
    s.markupEnd = QPointF(6, 6);
    s.anglePoints = {QPointF(7, 7)};
    s.calibrationStart = QPointF(8, 8);
    // Taken just before the call, because the steps above may have asked for the focus already.
    const int focusBefore = env.host.focusRequests;

    env.session->markups().activateMarkup(PlanMarkupKind::callout);
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::callout);
    EXPECT_EQ(s.tool, PlanTool::select);
    EXPECT_FALSE(s.lengthStart);
    EXPECT_FALSE(s.roomTracing);
    EXPECT_FALSE(s.roomAutoDetect);
    EXPECT_TRUE(s.tracePoints.isEmpty());
    EXPECT_FALSE(s.retraceRoomId);
    EXPECT_FALSE(sel.pendingObjectType);
    EXPECT_FALSE(s.markupStart);
    EXPECT_FALSE(s.markupEnd);
    EXPECT_TRUE(s.anglePoints.isEmpty());
    EXPECT_FALSE(s.calibrationStart);
    EXPECT_FALSE(sel.activeQuantityTool);
    EXPECT_GT(env.host.focusRequests, focusBefore);
    // Neither the length nor the room is finished.
    EXPECT_TRUE(env.session->document().activeMeasurements()->empty());
    EXPECT_TRUE(env.session->document().activeRooms()->empty());
}

TEST(PlanViewerSession, TextDialogStartsFromThePresetOfTheArmedKind)
{
    SessionEnv env;
    MarkupPreset preset;
    preset.id = QStringLiteral("preset-note");
    preset.kind = PlanMarkupKind::note;
    preset.text = QStringLiteral("Bitte prüfen");
    // The preset stays selected for both kinds but is a note, so it fills the dialog for the note
    // and leaves that for the text empty. No answer is set, so both dialogs end cancelled.
    arrangeState(*env.session).markupPresets = {preset};
    arrangeSelection(*env.session).selectedMarkupPresetId = preset.id;
    for (const PlanMarkupKind kind : {PlanMarkupKind::note, PlanMarkupKind::text})
        placeTextMarkup(env, kind);
    EXPECT_EQ(env.host.markupStartTexts, (QStringList{QStringLiteral("Bitte prüfen"), QString()}));
}

TEST(PlanViewerSession, PlanInformationTrimsFallsBackAndAlwaysStampsTheTime)
{
    // Stored before: title "Alt", number "7", revision "C"; the file name is "A-101".
    const struct {
        const char* what;
        QString storedStatus;
        // typed is what the dialog returns, saved what the record must hold then. In the blank row
        // the title falls back to the file name A-101, the number becomes empty and the revision
        // keeps the stored C.
        PlanMetadataInput typed;
        PlanMetadataInput saved;
    } cases[] = {
        {"trimmed",
         QStringLiteral("Aktuell"),
         {QStringLiteral("  Grundriss EG "), QStringLiteral(" 101 "), QStringLiteral(" D "),
          QStringLiteral("Freigegeben")},
         {QStringLiteral("Grundriss EG"), QStringLiteral("101"), QStringLiteral("D"), QStringLiteral("Freigegeben")}},
        {"blank",
         QStringLiteral("Aktuell"),
         {QStringLiteral("   "), QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("Archiviert")},
         {QStringLiteral("A-101"), QString(), QStringLiteral("C"), QStringLiteral("Archiviert")}},
        // Saved unchanged; a status outside the offered four stays while none is picked.
        {"unchanged",
         QStringLiteral("Entwurf"),
         {QStringLiteral("Alt"), QStringLiteral("7"), QStringLiteral("C"), std::nullopt},
         {QStringLiteral("Alt"), QStringLiteral("7"), QStringLiteral("C"), QStringLiteral("Entwurf")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionEnv env;
        PlanRecord* stored = arrangeDocument(*env.session).planRecords.find(*env.session->document().activePlanPath());
        ASSERT_NE(stored, nullptr);
        stored->title = QStringLiteral("Alt");
        stored->planNumber = QStringLiteral("7");
        stored->revision = QStringLiteral("C");
        stored->status = c.storedStatus;
        const ZarnDateTime before = ZarnDateTime::local(2026, 1, 2, 3, 4, 5);
        stored->updatedAt = before;
        // Opening the plan can leave a save to run. It has to be over, or the later checks of
        // savePending would say nothing about the edit.
        ASSERT_TRUE(waitFor([&] { return !env.session->savePending(); }));

        // Cancelled: nothing changes.
        env.session->navigation().editPlanMetadata(*stored);
        ASSERT_EQ(env.host.metadataShown.size(), 1);
        const PlanMetadataInput shown = env.host.metadataShown.front();
        EXPECT_EQ(shown.revision, QStringLiteral("C"));
        // Only the row with the unknown status types no status, so the condition picks it out:
        // "Entwurf" is not among the offered four and is shown as no choice.
        EXPECT_EQ(shown.status, c.typed.status ? std::optional(c.storedStatus) : std::nullopt);
        EXPECT_EQ(stored->updatedAt, before);
        EXPECT_FALSE(env.session->savePending());

        env.host.metadata = c.typed;
        const ZarnDateTime now = ZarnDateTime::local(2026, 12, 16, 9, 30, 0);
        // Needs a name: the clock stays fixed for as long as this object lives, here until the end
        // of the round.
        const ZarnClock::Override clock(now);
        env.session->navigation().editPlanMetadata(*stored);
        EXPECT_EQ(stored->title, c.saved.title);
        EXPECT_EQ(stored->planNumber, c.saved.planNumber);
        EXPECT_EQ(stored->revision, c.saved.revision);
        EXPECT_EQ(stored->status, *c.saved.status);
        EXPECT_EQ(stored->updatedAt, now);
        EXPECT_EQ(stored->fileName, QStringLiteral("A-101"));
        EXPECT_TRUE(env.session->savePending());
        EXPECT_TRUE(env.session->history().undoEntries().empty());
    }
}

TEST(PlanViewerSession, SplitViewChoiceStartsInRangeAndOffersClosingOnlyWhileShown)
{
    SessionEnv env;
    env.session->openPdfFromPath(QStringLiteral("/p/A-102.pdf"), QStringLiteral("A-102"));
    env.session->openPdfFromPath(QStringLiteral("/p/A-103.pdf"), QStringLiteral("A-103"));
    // Saves from opening the plans must be over, so that the later check of savePending speaks for
    // the split view alone.
    ASSERT_TRUE(waitFor([&] { return !env.session->savePending(); }));
    PlanViewerPageState& state = arrangeState(*env.session);
    // Left from a choice before plans were closed.
    state.splitViewIndex = 4;

    env.session->navigation().chooseSplitView(); // cancelled
    ASSERT_EQ(env.host.splitQuestions.size(), 1);
    EXPECT_EQ(env.host.splitQuestions[0].names,
              (QStringList{QStringLiteral("A-101"), QStringLiteral("A-102"), QStringLiteral("A-103")}));
    // Index 4 is beyond the three plans, so the question starts at the last one, 2. Cancelling
    // leaves the stored 4 as it was.
    EXPECT_EQ(env.host.splitQuestions[0].start, 2);
    EXPECT_FALSE(env.host.splitQuestions[0].shown);
    EXPECT_EQ(state.splitViewIndex, 4);
    EXPECT_FALSE(state.splitViewEnabled);

    // The active plan itself may be the second one.
    env.host.splitChoice = arrangeDocument(*env.session).activePdfIndex;
    env.session->navigation().chooseSplitView();
    EXPECT_TRUE(state.splitViewEnabled);
    EXPECT_EQ(state.splitViewIndex, arrangeDocument(*env.session).activePdfIndex);

    env.host.splitChoice = -1;
    env.session->navigation().chooseSplitView();
    // Third question, the first one asked while the split view is shown, so closing is offered.
    // The answer -1 closes it and keeps the index 2 of the plan chosen before.
    EXPECT_TRUE(env.host.splitQuestions[2].shown);
    EXPECT_FALSE(state.splitViewEnabled);
    EXPECT_EQ(state.splitViewIndex, 2);
    // The split view is not saved.
    EXPECT_FALSE(env.session->savePending());

    // Without open plans nothing is asked.
    for (int i = int(arrangeDocument(*env.session).openPdfPaths.size()) - 1; i >= 0; --i)
        env.session->closePlan(i);
    // The loop closes from the back, so the remaining indexes do not shift under it.
    ASSERT_TRUE(arrangeDocument(*env.session).openPdfPaths.isEmpty());
    env.session->navigation().chooseSplitView();
    EXPECT_EQ(env.host.splitQuestions.size(), 3);
}

namespace {

QMouseEvent pointerEvent(FakeViewport& viewport, QEvent::Type type, const QPointF& document, Qt::MouseButtons held)
{
    // A move has no button that changed, so it reports none; the button kept down is passed in
    // held instead.
    return QMouseEvent(type, *viewport.documentToLocal(document), *viewport.documentToGlobal(document),
                       type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
}

// A press, moves with the button held and the release, as the viewer hands them on.
void drag(SessionEnv& env, const QPointF& from, const QList<QPointF>& path)
{
    QMouseEvent press = pointerEvent(env.viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The pointer position is tracked apart from the press and move handlers, in global
    // coordinates, and is brought up to date before each of them.
    env.session->input().trackPointer(press.globalPosition());
    env.session->input().onPointerDown(&press);
    EXPECT_TRUE(env.session->input().pointerDragActive()) << "the viewer must not pan under the drag";
    for (const QPointF& p : path) {
        QMouseEvent move = pointerEvent(env.viewport, QEvent::MouseMove, p, Qt::LeftButton);
        env.session->input().trackPointer(move.globalPosition());
        env.session->input().onPointerMove(&move);
    }
    // The release carries no position, so the shape ends where the last move was.
    env.session->input().onPointerUp();
}

} // namespace

// From the first press every two-point kind draws itself as it will be added, running on to the
// pointer, in the style of the settings bar.
TEST(PlanViewerSession, EveryShapeShowsFromTheFirstPressAndRunsToThePointer)
{
    SessionEnv env;
    PlanViewerPageState& s = arrangeState(*env.session);
    s.snapEnabled = false;
    const QPointF first(100, 120);
    const QPointF pointer(260, 210);
    const PlanMarkupKind kinds[] = {PlanMarkupKind::arrow,    PlanMarkupKind::line,     PlanMarkupKind::rectangle,
                                    PlanMarkupKind::ellipse,  PlanMarkupKind::triangle, PlanMarkupKind::diamond,
                                    PlanMarkupKind::pentagon, PlanMarkupKind::hexagon,  PlanMarkupKind::star,
                                    PlanMarkupKind::cloud,    PlanMarkupKind::height,   PlanMarkupKind::callout};
    for (const PlanMarkupKind kind : kinds) {
        env.session->markups().activateMarkup(kind);
        // Set after arming, so the shape in progress has to read the settings as they are when it
        // is asked for.
        s.fillPattern = AreaFillPattern::solid;
        s.fillOpacity = 0.5;
        s.fillColorValue = 0xFF00AA00;
        s.lineStyle = MeasurementLineStyle::dashed;
        EXPECT_FALSE(env.session->markups().markupInProgress()) << name(kind).toStdString();
        env.click(first);
        // Moves the pointer without a button: (260, 210) becomes (720, 490) on the screen and has
        // to come back as the same document point.
        env.session->input().trackPointer(*env.viewport.documentToGlobal(pointer));
        const std::optional<PlanMarkup> shown = env.session->markups().markupInProgress();
        ASSERT_TRUE(shown) << name(kind).toStdString();
        EXPECT_EQ(shown->kind, kind);
        EXPECT_EQ(shown->start, first);
        EXPECT_EQ(shown->end, pointer) << name(kind).toStdString();
        EXPECT_EQ(shown->fillPattern, AreaFillPattern::solid);
        EXPECT_DOUBLE_EQ(shown->fillOpacity, 0.5);
        EXPECT_EQ(shown->fillColorValue, 0xFF00AA00);
        EXPECT_EQ(shown->lineStyle, MeasurementLineStyle::dashed);
        EXPECT_TRUE(env.session->document().activeMarkups()->empty()) << name(kind).toStdString();
        EXPECT_FALSE(env.session->input().pointerDragActive()) << "released: the next press ends it";
    }
    // Kinds of one press or more than two never show a shape in progress.
    for (const PlanMarkupKind kind : {PlanMarkupKind::angle, PlanMarkupKind::pen}) {
        env.session->markups().activateMarkup(kind);
        env.click(first);
        EXPECT_FALSE(env.session->markups().markupInProgress()) << name(kind).toStdString();
    }
}

TEST(PlanViewerSession, ADragDrawsTheRectangleAndAClickStillWaitsForTheSecondPress)
{
    SessionEnv env;
    PlanViewerPageState& s = arrangeState(*env.session);
    PlanSelection& sel = arrangeSelection(*env.session);
    s.snapEnabled = false;
    env.session->markups().activateMarkup(PlanMarkupKind::rectangle);
    s.fillPattern = AreaFillPattern::solid;
    s.fillOpacity = 0.4;

    drag(env, {100, 100}, {{140, 130}, {220, 180}});
    ASSERT_EQ(env.session->document().activeMarkups()->size(), 1u);
    const PlanMarkup drawn = env.session->document().activeMarkups()->front();
    EXPECT_EQ(drawn.kind, PlanMarkupKind::rectangle);
    EXPECT_EQ(drawn.start, QPointF(100, 100));
    EXPECT_EQ(drawn.end, QPointF(220, 180));
    EXPECT_EQ(drawn.fillPattern, AreaFillPattern::solid);
    EXPECT_DOUBLE_EQ(drawn.fillOpacity, 0.4);
    EXPECT_FALSE(s.markupStart);
    EXPECT_FALSE(env.session->input().pointerDragActive());
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::rectangle) << "the kind stays armed";

    // A press that trembles by a pixel is a click: the rectangle waits for its second press.
    drag(env, {300, 300}, {{301, 300}});
    // One unit is one pixel at zoom 1. The first point stays pending, so the click after it
    // supplies the end.
    EXPECT_EQ(env.session->document().activeMarkups()->size(), 1u);
    EXPECT_EQ(s.markupStart, QPointF(300, 300));
    env.click({360, 340});
    ASSERT_EQ(env.session->document().activeMarkups()->size(), 2u);
    EXPECT_EQ(env.session->document().activeMarkups()->back().end, QPointF(360, 340));

    // Esc during a drag ends it without a markup.
    QMouseEvent press = pointerEvent(env.viewport, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    env.session->input().onPointerDown(&press);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    env.session->input().handleKeyEvent(&escape);
    QMouseEvent move = pointerEvent(env.viewport, QEvent::MouseMove, {150, 150}, Qt::LeftButton);
    // The button is still down after Esc, so a move and a release still arrive. They must not take
    // the ended drag up again.
    env.session->input().onPointerMove(&move);
    env.session->input().onPointerUp();
    EXPECT_EQ(env.session->document().activeMarkups()->size(), 2u);
    EXPECT_FALSE(s.markupStart);
}
