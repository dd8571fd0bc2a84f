// The 3D workspace page around the embedded viewer, on a virtual X display with WebGL 2.
#include "bim/bim_3d_view.h"
#include "bim/ifc_3d_page.h"

#include "core/bim/ifc_mesh_cache.h"
#include "core/data/zarn_async.h"
#include "core/util/zarn_task.h"
#include "support/bim_page_driver.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QOpenGLContext>
#include <QSlider>
#include <QToolButton>
#include <QVector3D>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Paths of the test model: the IFC file the page opens, and the folder that serves as its mesh
// cache.
struct WorkspaceFiles {
    QString ifc;
    QString cache;
};

// The files are written once per process, when the first caller runs the initialiser of the
// static, and later calls return the same paths. All tests on the house therefore share one cache
// folder, and mesh files left there by one test can be read by the next.
const WorkspaceFiles& workspaceHouse()
{
    static const WorkspaceFiles files = [] {
        const QString dir = ZarnTestEnv::freshDir(QStringLiteral("workspace"));
        IfcFixture::writeAll(dir);
        return WorkspaceFiles{dir + QStringLiteral("/haus_ifc2x3.ifc"), dir + QStringLiteral("/cache/ifc3d")};
    }();
    return files;
}

// The vertices of one element in the mesh file, viewer frame.
std::vector<QVector3D> elementVertices(const QString& binPath, int element)
{
    QFile file(binPath);
    // A file that can't be opened gives an empty list, so the caller has to check for empty before
    // it builds bounds from the result.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const char* d = bytes.constData();
    // Byte layout as read here, little endian: the vertex count n at 4, the index count k at 8,
    // and the data from 40 on. First come 12 bytes of position per vertex, then 4 bytes of element
    // number per vertex, then another 4 bytes per vertex that are skipped here, then the indices.
    // With n = 4 the element numbers start at 88 and the indices at 120.
    const quint32 n = qFromLittleEndian<quint32>(d + 4), k = qFromLittleEndian<quint32>(d + 8);
    const auto position = [&](quint32 v) {
        return QVector3D(qFromLittleEndian<float>(d + 40 + 12 * v), qFromLittleEndian<float>(d + 44 + 12 * v),
                         qFromLittleEndian<float>(d + 48 + 12 * v));
    };
    std::vector<QVector3D> out;
    // Written as t + 2 < k because the values are unsigned: k - 2 would wrap to a huge number for
    // an empty mesh. A trailing group of fewer than three indices is left out.
    for (quint32 t = 0; t + 2 < k; t += 3) {
        const quint32 first = qFromLittleEndian<quint32>(d + 40 + 20 * n + 4 * t);
        // The first corner decides which element a triangle belongs to. The number is stored as a
        // float, so it is rounded before it is compared as an integer.
        if (int(std::lround(qFromLittleEndian<float>(d + 40 + 12 * n + 4 * first))) != element)
            continue;
        // Corners are added per triangle, so a vertex shared by several triangles appears several
        // times. That does no harm to a minimum and maximum or to a nearest-vertex search.
        for (quint32 c = 0; c < 3; ++c)
            out.push_back(position(qFromLittleEndian<quint32>(d + 40 + 20 * n + 4 * (t + c))));
    }
    return out;
}

// Each test gets its own state, page and message logs, while the result of the WebGL check is
// shared by the suite. The usual path is open(), then a press, click or script, then settle(), and
// after that a look at what was logged in sent and events.
class Ifc3dWorkspaceTest : public ::testing::Test {
protected:
    // The graphics check runs once for the suite. Its text is kept, and SetUp() reads it before
    // each test.
    static void SetUpTestSuite() { problem = BimPageDriver::glProblem(); }

    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the bodies need no check of
        // their own for this.
        if (!problem.isEmpty())
            GTEST_SKIP() << "WebGL 2 needs an X display with GLX: " << problem.toStdString();
    }

    // The page on the house; false when its viewer has no WebGL 2 here.
    bool open(Ifc3dPageArgs args = {})
    {
        // These three fields are overwritten whatever the caller passed. The others, such as
        // selectGuids, reach the page unchanged.
        args.ifcPath = workspaceHouse().ifc;
        args.cacheFolder = workspaceHouse().cache;
        args.modelName = QStringLiteral("Haus A");
        state = std::make_shared<Ifc3dPageState>(args);
        // Both logs are connected before the page exists, so they start with the very first
        // message. Tests that compare the commands sent since index 0 depend on this order.
        QObject::connect(state.get(), &Ifc3dPageState::sending, state.get(),
                         [this](const QJsonObject& message) { sent.push_back(message); });
        QObject::connect(state.get(), &Ifc3dPageState::received, state.get(),
                         [this](const QJsonObject& event) { events.push_back(event); });
        Ifc3dPageHost host;
        // Collects the page's short notices, so a test can also prove that none was shown.
        host.snack = [this](const QString& text) { snacks << text; };
        page = std::make_unique<Ifc3dPage>(state, host);
        page->resize(1024, 700);
        page->show();
        // An error text ends the wait as well, so a failed load is reported at once and does not
        // use up the 90 seconds.
        BimPageDriver::waitUntil([&] { return state->ready() || !state->errorText().isEmpty(); }, 90000);
        // Only this exact text counts as a machine without WebGL 2 and returns false quietly. Any
        // other error fails the expectation below, and GoogleTest then reports the test as failed
        // even though the caller goes on to skip.
        if (state->errorText() == QLatin1String("3D-Ansicht: webgl2"))
            return false;
        EXPECT_TRUE(state->ready()) << state->errorText().toStdString();
        return state->ready();
    }

    // Evaluates a JavaScript expression in the viewer and waits for its value. The script turns
    // the value into JSON text, which is parsed here, so numbers, strings, arrays and objects come
    // back with their types.
    QJsonValue eval(const QString& expression)
    {
        // The result is held by a shared pointer because the callback may still run after the wait
        // has timed out and this function has returned. A local variable captured by reference
        // would be gone by then.
        auto result = std::make_shared<std::optional<QVariant>>();
        page->view()->runScript(QStringLiteral("JSON.stringify((function(){ return %1; })())").arg(expression),
                                [result](const QVariant& value) { *result = value; });
        BimPageDriver::waitUntil([&] { return result->has_value(); }, 30000);
        // No answer, or a value that JSON can't express, leaves the text empty.
        const QByteArray text = result->value_or(QVariant()).toString().toUtf8();
        // The brackets make a bare value a valid JSON document for Qt: the text true becomes
        // [true], and its first entry is returned. Empty text becomes [], whose entry 0 is an
        // undefined value.
        return QJsonDocument::fromJson("[" + text + "]").array().at(0);
    }

    // Command names in the order they were sent. A test notes sent.size() before an action and
    // passes it here, which leaves out all that was sent earlier.
    QStringList commandsSince(std::size_t from) const
    {
        QStringList names;
        for (std::size_t i = from; i < sent.size(); ++i)
            names << sent[i].value(QStringLiteral("cmd")).toString();
        return names;
    }

    // Number of events of this type logged so far. Helpers compare it before and after an action,
    // because the log is never cleared during a test.
    std::size_t count(const QString& type) const
    {
        return std::size_t(std::count_if(events.begin(), events.end(), [&](const QJsonObject& e) {
            return e.value(QStringLiteral("type")).toString() == type;
        }));
    }

    // Waits for the viewer to answer a ping through the same channel: what went before is done.
    void settle()
    {
        // The count is taken before sending. Taken afterwards, it could already include the
        // answer, and the wait would run to its timeout.
        const std::size_t cameras = count(QStringLiteral("camera"));
        state->send({{QStringLiteral("cmd"), QStringLiteral("camera")}, {QStringLiteral("id"), 424242}});
        BimPageDriver::waitUntil([&] { return count(QStringLiteral("camera")) > cameras; }, 20000);
    }

    // A click at the point; the "measure" event it caused, or none.
    std::optional<QJsonObject> click(QPointF at)
    {
        // A click that adds nothing causes no event that could be waited for. So the helper waits
        // for settle() and then compares the number of measure events with the one from before.
        const std::size_t before = count(QStringLiteral("measure"));
        // The same point as start and end makes the gesture a click without any movement.
        page->view()->runScript(BimPageDriver::gestureScript(at, at));
        settle();
        if (count(QStringLiteral("measure")) == before)
            return std::nullopt;
        // Searched from the back, since the camera answer that settle() waits for is logged after
        // the measure event. If one click caused several, the latest is returned.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->value(QStringLiteral("type")).toString() == u"measure")
                return *it;
        return std::nullopt;
    }

    std::optional<QJsonObject> key(const QString& name)
    {
        const std::size_t before = count(QStringLiteral("measure"));
        // The comma and the 1 make the script return a plain number, whatever dispatchEvent gives
        // back.
        eval(QStringLiteral("window.dispatchEvent(new KeyboardEvent('keydown', {key: '%1'})), 1").arg(name));
        settle();
        if (count(QStringLiteral("measure")) == before)
            return std::nullopt;
        return events.back();
    }

    // The first visible widget of this name, or null. Hidden widgets of the same name are passed
    // over, and tests also use the null to prove that something is not on the page.
    QWidget* shown(const QString& name) const
    {
        // Widgets put into a shown layout appear from the event loop.
        QCoreApplication::processEvents();
        for (QWidget* w : page->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    void press(const QString& name)
    {
        auto* button = qobject_cast<QAbstractButton*>(shown(name));
        // An unknown, hidden or non-button widget all end here as null. The assertion leaves only
        // this helper, so the calling test goes on after the failure.
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }

    static inline QString problem;
    std::shared_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dPage> page;
    std::vector<QJsonObject> sent;
    std::vector<QJsonObject> events;
    QStringList snacks;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave only the helper, and the test body would run on without a page.
#define OPEN_OR_SKIP(args)                                                                                             \
    if (!open(args))                                                                                                   \
    GTEST_SKIP() << "the page has no WebGL 2 here"

// Checks the header and the storey menu of the freshly opened house, then the commands the viewer
// got without any user action.
TEST_F(Ifc3dWorkspaceTest, TheHouseOpensWithItsTitleStoreysAndAPlainFirstReplay)
{
    OPEN_OR_SKIP({});
    EXPECT_EQ(qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.title")))->text(), QStringLiteral("Haus A"));
    EXPECT_EQ(qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.subtitle")))->text(),
              QStringLiteral("13 Bauteile mit Geometrie · 0k Dreiecke"));
    auto* storey = qobject_cast<QToolButton*>(shown(QStringLiteral("ifc3d.storey")));
    ASSERT_TRUE(storey);
    // The menu gets its entries as it opens.
    emit storey->menu()->aboutToShow();
    QStringList entries;
    for (QAction* action : storey->menu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Alle Geschosse"), QStringLiteral("EG"), QStringLiteral("OG")}));

    // On ready: the iso view, the multi-select switch and the marks, nothing else; the marks come
    // again when the positions are loaded, before or after the ready.
    QStringList commands = commandsSince(0);
    EXPECT_TRUE(commands.contains(QStringLiteral("mark")));
    // The number of marks depends on which load finishes first, so they are checked for presence
    // and then removed. What remains can be compared exactly.
    commands.removeAll(QStringLiteral("mark"));
    EXPECT_EQ(commands, (QStringList{QStringLiteral("view"), QStringLiteral("multi")}));
    for (const QJsonObject& message : sent) {
        if (message.value(QStringLiteral("cmd")).toString() == u"view") {
            EXPECT_EQ(message.value(QStringLiteral("name")).toString(), QStringLiteral("iso"));
        }
        if (message.value(QStringLiteral("cmd")).toString() == u"multi") {
            // The default of true makes a message without the "on" field fail as well; with the
            // usual default of false it would pass unnoticed.
            EXPECT_FALSE(message.value(QStringLiteral("on")).toBool(true));
        }
    }
    EXPECT_TRUE(shown(QStringLiteral("ifc3d.measure"))->isEnabled()) << "the measure control waits for ready";
}

// Sets a selection, a type filter, a storey and a measure mode, reloads the web page inside the
// viewer, and checks that the state sends all of it again in a fixed order.
TEST_F(Ifc3dWorkspaceTest, AReloadedViewerGetsTheWholeViewStateBackInOrder)
{
    // The GUIDs are read from the mesh cache because they must go into the arguments before the
    // page is opened. The JSON therefore has to be there already; without it the selection stays
    // empty and the size check after opening fails.
    const QJsonArray elements = [] {
        QFile json(IfcMeshCache::locate(workspaceHouse().ifc, workspaceHouse().cache).json);
        return json.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("elements")).toArray()
                   : QJsonArray();
    }();
    Ifc3dPageArgs args;
    // Entry 3 is used, so at least four elements are needed. The GUID in the middle matches no
    // element and has to be gone from the selection that is sent after the reload.
    if (elements.size() > 3)
        args.selectGuids = {elements.at(0).toObject().value(QStringLiteral("g")).toString(),
                            QStringLiteral("nicht im Modell"),
                            elements.at(3).toObject().value(QStringLiteral("g")).toString()};
    OPEN_OR_SKIP(args);
    ASSERT_EQ(args.selectGuids.size(), 3);
    auto* door = qobject_cast<QCheckBox*>(page->findChild<QCheckBox*>(QStringLiteral("ifc3d.type.IFCDOOR")));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->text(), QStringLiteral("Tür (1)"));
    door->setChecked(false);
    const QString eg = state->model().storeys.at(0).value(QStringLiteral("g")).toString();
    auto* storey = qobject_cast<QToolButton*>(shown(QStringLiteral("ifc3d.storey")));
    ASSERT_TRUE(storey);
    // The entries are made when the menu is about to show, so the signal has to come before the
    // search for the action. The action is found by the storey's GUID in its object name, not by
    // its text.
    emit storey->menu()->aboutToShow();
    for (QAction* action : storey->menu()->actions())
        if (action->objectName() == QStringLiteral("ifc3d.storey.") + eg)
            action->trigger();
    press(QStringLiteral("ifc3d.measure.distance"));
    EXPECT_EQ(qobject_cast<QToolButton*>(shown(QStringLiteral("ifc3d.storey")))->text(), QStringLiteral("EG"));

    // Taken after all the settings above, so the commands they sent themselves don't count as part
    // of the replay.
    const std::size_t from = sent.size();
    const std::size_t readies = count(QStringLiteral("ready"));
    page->view()->runScript(QStringLiteral("location.reload()"));
    // The first load has already logged a ready event. Only a higher count proves that the
    // reloaded viewer has reported in.
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return count(QStringLiteral("ready")) > readies; }, 90000));
    // The exact order matters for the checks below, which take messages by position: the filter at
    // from + 2, the selection at from + 3 and the measure mode at from + 5.
    EXPECT_EQ(commandsSince(from),
              (QStringList{QStringLiteral("view"), QStringLiteral("multi"), QStringLiteral("filter"),
                           QStringLiteral("selectMany"), QStringLiteral("mark"), QStringLiteral("measure")}));
    const QJsonObject filter = sent[from + 2];
    EXPECT_EQ(filter.value(QStringLiteral("hidden")).toArray(), QJsonArray{QStringLiteral("IFCDOOR")});
    EXPECT_EQ(filter.value(QStringLiteral("storey")).toString(), eg);
    const QJsonObject many = sent[from + 3];
    // Entries 0 and 2 remain of the three GUIDs passed in, in the same order.
    EXPECT_EQ(many.value(QStringLiteral("guids")).toArray(),
              (QJsonArray{args.selectGuids.at(0), args.selectGuids.at(2)}));
    EXPECT_FALSE(many.contains(QStringLiteral("notify")));
    EXPECT_EQ(sent[from + 5].value(QStringLiteral("mode")).toString(), QStringLiteral("distance"));
}

// The slider counts in centimetres: 650 stands for 6.5 m and 150 for 1.5 m. Its maximum is not a
// cut at that height but means that the section is off.
TEST_F(Ifc3dWorkspaceTest, TheSectionSliderAndTheRoomsOfTheModel)
{
    OPEN_OR_SKIP({});
    press(QStringLiteral("ifc3d.tab.view"));
    auto* slider = qobject_cast<QSlider*>(shown(QStringLiteral("ifc3d.clip")));
    ASSERT_TRUE(slider);
    const auto label = [&] { return qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.clip.label")))->text(); };
    EXPECT_EQ(label(), QStringLiteral("aus"));
    EXPECT_EQ(slider->value(), slider->maximum()) << "off stands at the model's top (6.5 m)";
    EXPECT_EQ(slider->maximum(), 650);
    slider->setValue(150);
    EXPECT_EQ(label(), QStringLiteral("1,5 m"));
    // Read straight after setValue() without waiting, so the command has to be sent while the
    // slider's signal is being handled.
    EXPECT_DOUBLE_EQ(sent.back().value(QStringLiteral("y")).toDouble(), 1.5);
    slider->setValue(slider->maximum());
    EXPECT_EQ(label(), QStringLiteral("aus"));
    // Back at the top the command carries a null height and not 6.5. The whole message is
    // compared, so an additional field would fail too.
    EXPECT_EQ(sent.back(), (QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clip")},
                                        {QStringLiteral("y"), QJsonValue(QJsonValue::Null)}}));
    EXPECT_TRUE(qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.rooms")))
                    ->text()
                    .startsWith(QStringLiteral("3 Räume im Modell.")));
    EXPECT_TRUE(shown(QStringLiteral("ifc3d.autoRooms")));
}

// Starts the room assignment and deletes the page while the work is still under way. The fixture
// keeps the state alive, so late answers still have somewhere to arrive, but they must not show a
// notice.
TEST_F(Ifc3dWorkspaceTest, RoomsFromTheModelAnsweringAfterThePageIsGoneSayNothing)
{
    OPEN_OR_SKIP({});
    press(QStringLiteral("ifc3d.tab.view"));
    press(QStringLiteral("ifc3d.autoRooms"));
    page.reset();
    // The geometry on a worker, the database after it, each answer through the event loop.
    for (int round = 0; round < 3; ++round) {
        // Each round first lets the background work finish and then delivers its answers, since a
        // delivered answer may start the next step. One round would miss work that is started by
        // the answer to the first step.
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QStringLiteral(" | ")).toStdString();
}

// Measures the ten by 2.8 metre face of one wall by real clicks in all three modes. The test
// repeats the viewer's projection to find the pixels, clicks a little beside each corner, and
// expects exact lengths, which only come out if the points snap to the corners.
TEST_F(Ifc3dWorkspaceTest, MeasuringOnTheCornersOfTheSouthWall)
{
    OPEN_OR_SKIP({});
    // The ground floor alone, so nothing stands in front of the wall's corners.
    state->setStoreyFilter(state->model().storeys.at(0).value(QStringLiteral("g")).toString());
    const int wall =
        state->model().indexByGuid.value(state->model().elements.at(0).value(QStringLiteral("g")).toString());
    // Makes sure the index really is that of the south wall, as it later selects the triangles in
    // the mesh file and is compared with what the viewer picks.
    ASSERT_EQ(state->model().elements.at(wall).value(QStringLiteral("n")).toString(), QStringLiteral("Wand Süd"));
    const std::vector<QVector3D> vertices =
        elementVertices(IfcMeshCache::locate(workspaceHouse().ifc, workspaceHouse().cache).bin, wall);
    ASSERT_FALSE(vertices.empty());
    // Starting from the far ends of the range, the first vertex replaces both bounds, so no
    // special case is needed for it.
    QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const QVector3D& v : vertices) {
        low = QVector3D(std::min(low.x(), v.x()), std::min(low.y(), v.y()), std::min(low.z(), v.z()));
        high = QVector3D(std::max(high.x(), v.x()), std::max(high.y(), v.y()), std::max(high.z(), v.z()));
    }
    // The face towards the iso camera.
    const QVector3D bottomLeft(low.x(), low.y(), high.z()), bottomRight(high.x(), low.y(), high.z()),
        topRight(high.x(), high.y(), high.z()), topLeft(low.x(), high.y(), high.z());

    const QJsonObject camera = eval(QStringLiteral("zarn.state().camera")).toObject();
    const QJsonArray size = eval(QStringLiteral("[document.getElementById('view').clientWidth, "
                                                "document.getElementById('view').clientHeight]"))
                                .toArray();
    const auto vec = [&](const char* key) {
        const QJsonArray a = camera.value(QLatin1String(key)).toArray();
        return QVector3D(float(a.at(0).toDouble()), float(a.at(1).toDouble()), float(a.at(2).toDouble()));
    };
    // The right-hand axis follows from the view direction and the up vector. The projection below
    // takes the three as unit vectors at right angles to each other.
    const QVector3D eye = vec("eye"), dir = vec("dir"), up = vec("up"), right = QVector3D::crossProduct(dir, up);
    const double w = size.at(0).toDouble(), h = size.at(1).toDouble();
    // Tangent of half the vertical opening angle: dividing by 360 halves the angle and turns
    // degrees into radians in one step. An angle of 60 degrees would give tan 30°, about 0.577.
    const double t = std::tan(camera.value(QStringLiteral("fov")).toDouble() * M_PI / 360.0);
    // Perspective projection to view pixels. At depth z the visible half height is z * t and the
    // half width is that times w / h, so each quotient runs from -1 to 1 across the view. The
    // vertical one is subtracted because pixels count downwards. A point straight ahead lands at
    // (w / 2, h / 2).
    const auto screen = [&](const QVector3D& p) {
        const QVector3D v = p - eye;
        const double z = QVector3D::dotProduct(v, dir);
        return QPointF((QVector3D::dotProduct(v, right) / (z * t * w / h) + 1) / 2 * w,
                       (1 - QVector3D::dotProduct(v, up) / (z * t)) / 2 * h);
    };
    const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    // A point on the wall a few pixels from the corner, where the corner is the nearest vertex.
    const auto near = [&](const QVector3D& corner) {
        const QPointF at = screen(corner);
        // Tries rings of 3 to 9 pixels around the corner with 16 directions each, 22.5 degrees
        // apart, and takes the first point that fits. The click is thus at least 3 pixels off, and
        // an exact result proves the snapping.
        for (int r = 3; r < 10; ++r)
            for (int k = 0; k < 16; ++k) {
                const QPointF p = at + QPointF(r * std::cos(k * M_PI / 8), r * std::sin(k * M_PI / 8));
                bool nearest = true;
                // Every other vertex has to be at least one pixel farther from the point than the
                // corner. Copies of the corner itself, which the list holds once per triangle, are
                // recognised by their position and ignored.
                for (const QVector3D& v : vertices)
                    if ((v - corner).length() > 1e-4f && distance(screen(v), p) < distance(at, p) + 1.0)
                        nearest = false;
                // The cheap test comes first, so the viewer is only asked about points that
                // already passed it. The pick ensures that the click hits this wall and not empty
                // space or another element.
                if (nearest && eval(QStringLiteral("zarn.pickAt(%1, %2)").arg(p.x()).arg(p.y())).toInt() == wall)
                    return p;
            }
        // Records a failure without leaving the test; the corner itself is returned so that the
        // caller still has a point.
        ADD_FAILURE() << "no point near the corner";
        return at;
    };
    const QPointF atBottomLeft = near(bottomLeft), atBottomRight = near(bottomRight), atTopRight = near(topRight),
                  atTopLeft = near(topLeft);
    // Gives an empty string when the label is absent or hidden, so an empty result means that no
    // value is on show.
    const auto appBarValue = [&]() -> QString {
        auto* value = qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.measure.value")));
        return value ? value->text() : QString();
    };
    const auto box = [&] { return eval(QStringLiteral("zarn.state().measure.box")).toString(); };

    press(QStringLiteral("ifc3d.measure.distance"));
    // Lets the mode change reach the viewer before the first click, which would otherwise be
    // handled in the old mode.
    settle();
    EXPECT_FALSE(click(QPointF(2, 2))) << "empty space adds no point";
    std::optional<QJsonObject> measured = click(atTopLeft);
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->value(QStringLiteral("points")).toInt(), 1);
    EXPECT_EQ(appBarValue(), QString()) << "one point shows no value";
    EXPECT_FALSE(box().contains(QStringLiteral("Δx")));

    // Hovering near the other corner snaps to it: the green square.
    eval(QStringLiteral("document.getElementById('view').dispatchEvent(new PointerEvent('pointermove', "
                        "{clientX: %1, clientY: %2, pointerId: 9, bubbles: true})), 1")
             .arg(atTopRight.x())
             .arg(atTopRight.y()));
    // While nothing is hovered the value is missing and the default of -1e9 is used, which is far
    // from any corner and keeps the wait going.
    const auto hoverX = [&] {
        return eval(QStringLiteral("zarn.state().measure.hover")).toObject().value(QStringLiteral("p")).toArray().at(0);
    };
    BimPageDriver::waitUntil([&] { return std::abs(hoverX().toDouble(-1e9) - topRight.x()) < 1e-4; }, 5000);
    settle();
    const QJsonObject hover = eval(QStringLiteral("zarn.state().measure.hover")).toObject();
    EXPECT_TRUE(hover.value(QStringLiteral("snapped")).toBool());
    EXPECT_NEAR(hover.value(QStringLiteral("p")).toArray().at(0).toDouble(), topRight.x(), 1e-4);
    // Reads a block of 5 by 5 pixels centred 6 view pixels left of the corner. The canvas stores
    // device pixels, so the position is scaled first: a corner at (500, 200) reads x 492 to 496
    // and y 198 to 202 at a ratio of 1. One fairly opaque pixel with clearly more green than red
    // is enough.
    const QJsonValue green = eval(QStringLiteral(R"JS((function () {
        var o = document.getElementById("overlay"), r = window.devicePixelRatio || 1;
        var d = o.getContext("2d").getImageData(Math.round((%1 - 6) * r) - 2, Math.round(%2 * r) - 2, 5, 5).data;
        for (var i = 0; i < d.length; i += 4) if (d[i + 3] > 100 && d[i + 1] > d[i] + 40) return true;
        return false; })())JS")
                                      .arg(screen(topRight).x())
                                      .arg(screen(topRight).y()));
    EXPECT_TRUE(green.toBool()) << "the snapped hover is drawn as a green square";

    measured = click(atTopRight);
    ASSERT_TRUE(measured);
    // The two top corners differ only in x, so the whole length of 10 m shows up in Δx.
    EXPECT_NEAR(measured->value(QStringLiteral("value")).toDouble(), 10.0, 1e-4);
    EXPECT_EQ(appBarValue(), QStringLiteral("10,00 m"));
    EXPECT_TRUE(box().contains(QStringLiteral("Δx 10,00 · Δy 0,00 · Δz 0,00 m"))) << box().toStdString();

    press(QStringLiteral("ifc3d.measure.height"));
    settle();
    EXPECT_EQ(appBarValue(), QString()) << "a mode change clears the value";
    click(atBottomLeft);
    measured = click(atTopLeft);
    ASSERT_TRUE(measured);
    // The corners lie one above the other, and their difference in y is the wall's height of 2.8
    // m.
    EXPECT_EQ(appBarValue(), QStringLiteral("2,80 m"));
    measured = click(atBottomRight);
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->value(QStringLiteral("points")).toInt(), 1) << "a third click starts anew";

    press(QStringLiteral("ifc3d.measure.area"));
    settle();
    // The corners are clicked in order around the face, so the outline does not cross itself.
    // After the loop measured holds the result of the fourth click, the area of 10 × 2.8 = 28 m².
    for (const QPointF& corner : {atBottomLeft, atBottomRight, atTopRight, atTopLeft})
        measured = click(corner);
    ASSERT_TRUE(measured);
    EXPECT_NEAR(measured->value(QStringLiteral("value")).toDouble(), 28.0, 1e-3);
    EXPECT_EQ(measured->value(QStringLiteral("unit")).toString(), QStringLiteral("m²"));
    measured = click(atBottomLeft);
    ASSERT_TRUE(measured) << "closing on the first point sends the area once more";
    // Still four points: the closing click ends the outline and doesn't add a fifth. The perimeter
    // checked below is 2 × (10 + 2.8) = 25.6 m.
    EXPECT_EQ(measured->value(QStringLiteral("points")).toInt(), 4);
    EXPECT_EQ(appBarValue(), QStringLiteral("28,00 m²"));
    EXPECT_TRUE(box().contains(QStringLiteral("Umfang 25,60 m"))) << box().toStdString();

    measured = key(QStringLiteral("Escape"));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->value(QStringLiteral("points")).toInt(), 0);
    EXPECT_FALSE(key(QStringLiteral("Backspace"))) << "nothing to take back sends nothing";
    click(atBottomLeft);
    measured = key(QStringLiteral("Backspace"));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->value(QStringLiteral("points")).toInt(), 0);
}

// Uses a model without any records and builds the page directly, since open() would put the
// house's paths into the arguments.
TEST_F(Ifc3dWorkspaceTest, AModelWithoutSpacesSaysHowToAssignRoomsByHand)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("workspace-empty"));
    const QString ifc = dir + QStringLiteral("/leer.ifc");
    QFile file(ifc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(IfcFixture::records({}));
    // Closing writes out what is still buffered, so the page reads a complete file.
    file.close();
    Ifc3dPageArgs args;
    args.ifcPath = ifc;
    args.cacheFolder = dir + QStringLiteral("/cache");
    args.modelName = QStringLiteral("Leer");
    state = std::make_shared<Ifc3dPageState>(args);
    // The host is left without a notice callback, as this test doesn't look at notices.
    page = std::make_unique<Ifc3dPage>(state, Ifc3dPageHost{});
    page->resize(1024, 700);
    page->show();
    // Waits for the mesh and not for the viewer's ready, because the texts checked here come from
    // the model's data.
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return state->meshKey() || !state->errorText().isEmpty(); }, 60000));
    ASSERT_EQ(state->errorText(), QString());
    press(QStringLiteral("ifc3d.tab.view"));
    auto* rooms = qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.rooms")));
    ASSERT_TRUE(rooms);
    EXPECT_EQ(rooms->text(),
              QStringLiteral("Dieses Modell enthält keine Räume (IfcSpace). Bauteile im Reiter „Bauteil“ "
                             "von Hand einem Raum zuweisen – auch mehrere auf einmal."));
    // Searches hidden widgets too, unlike shown(): the button must not exist at all in a model
    // without rooms.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("ifc3d.autoRooms")));
    EXPECT_FALSE(shown(QStringLiteral("ifc3d.storey"))) << "no storeys, no storey menu";
    EXPECT_EQ(qobject_cast<QLabel*>(shown(QStringLiteral("ifc3d.subtitle"))), nullptr) << "no elements, no counts";
}

} // namespace
