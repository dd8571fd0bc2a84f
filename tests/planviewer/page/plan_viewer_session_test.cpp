// The session alone: no widget exists in this program, a fake viewport stands for the viewer and
// a fake host answers the questions.
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/plan_measurement.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/plan_room_contours.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"
#include "planviewer/interaction/pdf_viewport.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/page/stored_room_contours.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString project = QStringLiteral("p-session");

// One A4 page at the layout's origin, shown at zoom 1 and shifted by the view's scroll.
class FakeViewport : public PdfViewport {
public:
    QPointF scroll{40, 20};
    QPointF screen{500, 300};
    QList<QRectF> rects{QRectF(8, 8, 595, 842)};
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
        controller = c;
        if (previous)
            previous->detach(this);
        if (c)
            c->attach(this);
    }
};

class FakeHost : public PlanViewerSessionHost {
public:
    QStringList snacks;
    std::optional<double> referenceMeters;
    bool confirm = false;
    QStringList asked;

    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    void focusPlanArea() override {}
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
};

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
            {project, QStringLiteral("N-1"), QStringLiteral("Projekt"), 0, now, now});
        PlanViewerParams params;
        params.projectId = project;
        session = std::make_unique<PlanViewerSession>(std::move(params));
        session->setHost(&host);
        session->start();
        EXPECT_TRUE(waitFor([&] { return session->state().loaded; }));
        session->openPdfFromPath(QStringLiteral("/p/A-101.pdf"), QStringLiteral("A-101"));
        viewport.setController(&session->pdfController());
        // The restore of the plan's view ends on its own without a stored view.
        EXPECT_TRUE(waitFor([&] { return !session->state().restoringView; }));
    }
    ~SessionEnv()
    {
        viewport.setController(nullptr);
        session.reset();
        ZarnAsync::waitForIdle();
    }

    // A click at a document point, as the viewer would deliver it.
    void click(const QPointF& document)
    {
        const QPointF local = *viewport.documentToLocal(document);
        const QPointF global = *viewport.documentToGlobal(document);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        session->onPointerDown(&press);
        session->onPointerUp();
    }

    FakeHost host;
    FakeViewport viewport;
    std::unique_ptr<PlanViewerSession> session;
};

} // namespace

TEST(PlanViewerSession, RunsWithoutWidgets)
{
    EXPECT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr, true);
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
}

TEST(PlanViewerSession, LengthClicksMeasureThroughTheViewportAndTellWhatChanged)
{
    SessionEnv env;
    QSignalSpy changes(env.session.get(), &PlanViewerSession::changed);
    env.session->state().snapEnabled = false;
    env.session->setTool(PlanTool::length);
    changes.clear();

    env.click(QPointF(100, 100));
    ASSERT_TRUE(env.session->state().lengthStart);
    EXPECT_EQ(*env.session->state().lengthStart, QPointF(100, 100));
    env.click(QPointF(200, 100));

    const MeasurementList measurements = env.session->activeMeasurements();
    ASSERT_EQ(measurements->size(), 1u);
    const auto* line = dynamic_cast<const LengthMeasurement*>(measurements->front().get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->start, QPointF(100, 100));
    EXPECT_EQ(line->end, QPointF(200, 100));
    EXPECT_NEAR(line->lengthMeters, 3.5277, 1e-3);
    ASSERT_FALSE(changes.isEmpty());
    const auto last = changes.last().at(0).value<PlanChanges>();
    EXPECT_TRUE(last.testFlag(PlanChange::measurements));
    EXPECT_TRUE(env.session->savePending());

    env.session->undo();
    EXPECT_TRUE(env.session->activeMeasurements()->empty());
    env.session->redo();
    EXPECT_EQ(env.session->activeMeasurements()->size(), 1u);
}

TEST(PlanViewerSession, QuestionsGoToTheHost)
{
    SessionEnv env;
    env.session->state().snapEnabled = false;

    // Calibration: two points, then the host gives the real length.
    env.host.referenceMeters = 5.0;
    env.session->startReferenceCalibration();
    env.click(QPointF(100, 100));
    env.click(QPointF(200, 100));
    EXPECT_TRUE(env.host.asked.contains(QStringLiteral("reference")));
    const std::optional<PlanCalibration> calibration = env.session->activeCalibration();
    ASSERT_TRUE(calibration);
    EXPECT_DOUBLE_EQ(calibration->referenceMeters, 5.0);
    EXPECT_TRUE(env.host.snacks.last().startsWith(QStringLiteral("Plan kalibriert. Faktor: 1:")));

    // A cancelled question changes nothing.
    env.host.referenceMeters.reset();
    env.session->startReferenceCalibration();
    env.click(QPointF(100, 100));
    env.click(QPointF(300, 100));
    EXPECT_DOUBLE_EQ(env.session->activeCalibration()->referenceMeters, 5.0);
    EXPECT_FALSE(env.session->state().calibrationStart);

    // Without a host every question counts as declined.
    env.session->setHost(nullptr);
    env.session->startReferenceCalibration();
    env.click(QPointF(100, 100));
    env.click(QPointF(400, 100));
    EXPECT_DOUBLE_EQ(env.session->activeCalibration()->referenceMeters, 5.0);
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
    QDir().mkpath(dataDir);
    ErrorLog::initWindow(dataDir);
    const QString now = ZarnClock::nowUtc().toIso8601();
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {project, QStringLiteral("P-7"), QStringLiteral("Projekt"), 0, now, now});

    // A reading row of the plan with its contours, and a state saved before.
    const QString plan = ZarnTestEnv::freshDir(QStringLiteral("plans")) + QStringLiteral("/EG.pdf");
    {
        QFile file(plan);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    PlanReadingRepository repository(ZarnDatabase::instance(), [](const QString&) {
        return PlanPageReading{PlanScaleReading::noneReading(), {}};
    });
    repository.readAll({{QStringLiteral("eg"), plan, QStringLiteral("EG")}}, false, {}, {}, project);
    repository.saveContours(plan, 100, ZarnJson::writeString(contoursFor(plan).toJson()));
    ASSERT_EQ(repository.contoursOf(project).size(), 1);
    ASSERT_FALSE(PlanviewerStorage(project).save(PlanStateDocument().toJson()));

    PlanViewerParams params;
    params.projectId = project;
    params.roomContours = std::make_shared<StoredRoomContours>();
    auto session = std::make_unique<PlanViewerSession>(std::move(params));
    session->start();
    ASSERT_TRUE(waitFor([&] { return session->state().loaded; }));
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    // Two rooms, one outline, one window.
    EXPECT_TRUE(log.contains(QStringLiteral("Planviewer: 4 Räume aus „Pläne lesen“ übernommen"))) << log.toStdString();
    const RoomList* found = session->state().document.roomsByPlan.find(plan);
    ASSERT_TRUE(found && *found);
    const RoomList rooms = *found;
    ASSERT_EQ(rooms->size(), 2u);
    EXPECT_EQ(rooms->at(0).boundary.size(), 4);
    EXPECT_EQ(rooms->at(0).openings.size(), 1);

    // The state file holds them once the save has run.
    const QString stateFile = PlanviewerStorage(project).stateFile();
    const auto savedRooms = [&] {
        QFile file(stateFile);
        if (!file.open(QIODevice::ReadOnly))
            return ordered_json();
        const std::optional<ordered_json> state = ZarnJson::tryParse(file.readAll());
        return state ? state->value("roomsByPlan", ordered_json::object()).value(plan.toStdString(), ordered_json())
                     : ordered_json();
    };
    ASSERT_TRUE(waitFor([&] { return savedRooms().size() == 2; })) << savedRooms().dump();
    EXPECT_TRUE(savedRooms()[0]["id"].get<std::string>().starts_with("stamp-1-01-"));
    EXPECT_EQ(savedRooms()[1]["reviewStatus"], "proposed");
    session.reset();
    ZarnAsync::waitForIdle();
}
