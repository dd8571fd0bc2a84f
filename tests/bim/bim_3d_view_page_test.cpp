// The viewer page in the embedded view, on a virtual X display with WebGL 2.
#include "bim/bim_3d_view.h"

#include "core/bim/ifc_mesh_cache.h"
#include "support/bim_page_driver.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// What the tests know about the test house without asking the page: the cache folder and key to
// open it with, the first 40 bytes of the mesh file and the element list. Positions in `elements`
// are the indices that picking and selection report.
struct HouseCache {
    QString folder;
    QString key;
    QByteArray header;
    QJsonArray elements;
};

// Builds the mesh cache of the IFC fixture on first use and shares it for the rest of the run,
// since the static is initialised once. Tests may add files under other keys but must leave this
// key's files alone. If a file cannot be opened, its field stays empty and the tests' size and
// index checks fail.
const HouseCache& house()
{
    static const HouseCache cache = [] {
        HouseCache c;
        const QString dir = ZarnTestEnv::freshDir(QStringLiteral("house"));
        IfcFixture::writeAll(dir);
        c.folder = dir + QStringLiteral("/cache/ifc3d");
        QDir().mkpath(c.folder);
        const IfcMeshCache::Target target = IfcMeshCache::locate(dir + QStringLiteral("/haus_ifc2x3.ifc"), c.folder);
        IfcMeshCache::build(dir + QStringLiteral("/haus_ifc2x3.ifc"), target);
        c.key = target.key;
        QFile bin(target.bin);
        if (bin.open(QIODevice::ReadOnly))
            c.header = bin.read(40);
        QFile json(target.json);
        if (json.open(QIODevice::ReadOnly))
            c.elements = QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("elements")).toArray();
        return c;
    }();
    return cache;
}

// The name is inserted last, so it would replace a "cmd" already among the fields. `fields` is a
// copy, and the caller's object does not change.
QJsonObject cmd(const QString& name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("cmd"), name);
    return fields;
}

// Cuts the data URL after its comma and decodes the rest as PNG. The point is used as an image
// pixel, so positions in CSS pixels fit as long as the page is drawn at a scale of one. A missing
// or broken picture gives an invalid colour.
QColor pixelOf(const QJsonObject& snapshot, QPoint at)
{
    const QString png = snapshot.value(QStringLiteral("png")).toString();
    const QByteArray data = QByteArray::fromBase64(png.mid(png.indexOf(QLatin1Char(',')) + 1).toLatin1());
    const QImage image = QImage::fromData(data, "PNG");
    return image.isNull() ? QColor() : image.pixelColor(at);
}

// Expected colour: the base mixed `share` toward `target`.
void expectMixed(QColor actual, QColor base, QColor target, double share, const char* what)
{
    SCOPED_TRACE(what);
    // Each channel may be off by 3 to allow for rounding. With a base of 100, a target of 255 and
    // a share of 0.70, the expected value is 30 + 178.5 = 208.5, and 206 to 211 pass.
    const auto near = [&](int a, int b, int t) { EXPECT_NEAR(a, b * (1 - share) + t * share, 3.0); };
    near(actual.red(), base.red(), target.red());
    near(actual.green(), base.green(), target.green());
    near(actual.blue(), base.blue(), target.blue());
}

class Bim3dPageTest : public ::testing::Test {
protected:
    // Looks for a usable display once for the whole suite; each test then reads the stored result
    // in SetUp().
    static void SetUpTestSuite() { problem = BimPageDriver::glProblem(); }

    void SetUp() override
    {
        if (!problem.isEmpty())
            GTEST_SKIP() << "WebGL 2 needs an X display with GLX: " << problem.toStdString();
        ASSERT_FALSE(house().key.isEmpty());
    }

    // Opens the house in a new view and waits up to 90 s for its first word. A page without WebGL
    // 2 reports the message "webgl2", which sets a flag here, because GTEST_SKIP returns without a
    // value and cannot be used in a function that has one. A timeout is recorded as a failure, but
    // the test goes on.
    std::unique_ptr<BimPageDriver> openHouse()
    {
        auto driver = std::make_unique<BimPageDriver>(house().folder, house().key);
        const std::optional<QJsonObject> start = driver->waitForStart(90000);
        if (!start)
            ADD_FAILURE() << "no ready: " << driver->view->errorText().toStdString();
        else if (start->value(QStringLiteral("message")).toString() == QLatin1String("webgl2"))
            skipped = true;
        return driver;
    }

    // A point (CSS pixels) well inside the element: the pick there and around it is the element.
    QPoint insideOf(BimPageDriver& page, int element)
    {
        // Tries points 16 px apart, starting 12 px from the edge, and accepts one if it and its
        // neighbours 5 px away on four sides all pick the element. The margin keeps clear of
        // edges, where a pixel may blend two colours or a tiny shift hit something else. If the
        // element is hidden or too small, the result is (-1, -1).
        const QJsonValue at = page.evalJson(QStringLiteral(R"JS((function () {
            var w = document.getElementById("view").clientWidth, h = document.getElementById("view").clientHeight;
            for (var y = 12; y < h - 12; y += 16)
              for (var x = 12; x < w - 12; x += 16)
                if (zarn.pickAt(x, y) === %1 && zarn.pickAt(x - 5, y) === %1 && zarn.pickAt(x + 5, y) === %1 &&
                    zarn.pickAt(x, y - 5) === %1 && zarn.pickAt(x, y + 5) === %1) return [x, y];
            return null; })())JS")
                                                .arg(element));
        if (!at.isArray())
            return QPoint(-1, -1);
        return QPoint(at.toArray().at(0).toInt(), at.toArray().at(1).toInt());
    }

    QJsonObject snapshot(BimPageDriver& page)
    {
        const int id = ++snapshotId;
        // The mark is taken before sending, so the picture of an earlier call cannot be mistaken
        // for this answer. On a timeout the object is empty, and pixelOf() turns that into an
        // invalid colour.
        const std::size_t from = page.eventCount();
        page.send(cmd(QStringLiteral("snapshot"), {{QStringLiteral("id"), id}}));
        const std::optional<QJsonObject> answer = page.waitFor(QStringLiteral("snapshot"), 30000, from);
        return answer.value_or(QJsonObject());
    }

    // Gives the first element of the type, or -1. The callers check for -1 or let the following
    // search for a point fail.
    int indexOfType(const QString& type) const
    {
        for (int i = 0; i < house().elements.size(); ++i)
            if (house().elements.at(i).toObject().value(QStringLiteral("t")).toString() == type)
                return i;
        return -1;
    }
    QString guidAt(int i) const { return house().elements.at(i).toObject().value(QStringLiteral("g")).toString(); }

    // Shared by the suite, unlike the two members below, which start afresh with each test.
    static inline QString problem;
    bool skipped = false;
    int snapshotId = 0;
};

// A macro because GTEST_SKIP has to return from the test body itself. It belongs right after
// openHouse(), which sets the flag, and before anything that needs a drawn model.
#define SKIP_WITHOUT_WEBGL2()                                                                                          \
    if (skipped)                                                                                                       \
    GTEST_SKIP() << "the page has no WebGL 2 here"

TEST_F(Bim3dPageTest, ReadyReportsTheCountsAndTheBoxOfTheMeshHeader)
{
    auto page = openHouse();
    SKIP_WITHOUT_WEBGL2();
    const std::optional<QJsonObject> ready = page->waitFor(QStringLiteral("ready"), 1000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->value(QStringLiteral("elements")).toInt(), 13);
    EXPECT_EQ(ready->value(QStringLiteral("triangles")).toInt(), 424);
    const QByteArray& head = house().header;
    ASSERT_EQ(head.size(), 40);
    // The box lies in the header as six little-endian floats: the minimum at bytes 16, 20 and 24,
    // the maximum at 28, 32 and 36. The last one ends at byte 40, which is why the size is checked
    // first.
    for (int a = 0; a < 3; ++a) {
        const float mn = qFromLittleEndian<float>(head.constData() + 16 + 4 * a);
        const float mx = qFromLittleEndian<float>(head.constData() + 28 + 4 * a);
        EXPECT_FLOAT_EQ(float(ready->value(QStringLiteral("min")).toArray().at(a).toDouble()), mn);
        EXPECT_FLOAT_EQ(float(ready->value(QStringLiteral("max")).toArray().at(a).toDouble()), mx);
    }
    // The view is the controller's once the page is there; its release clears it.
    EXPECT_EQ(page->controller->view(), page->view.get());
    EXPECT_TRUE(page->view->pageAddress().contains(QStringLiteral("/viewer.html?bin=") + house().key +
                                                   QStringLiteral(".bin&meta=")));
    EXPECT_EQ(page->evalJson(QStringLiteral("window.__zarnLast.type")).toString(), QStringLiteral("ready"));
    const QJsonObject state = page->evalJson(QStringLiteral("zarn.state()")).toObject();
    EXPECT_EQ(state.value(QStringLiteral("elements")).toInt(), 13);
    EXPECT_EQ(state.value(QStringLiteral("indices")).toInt(), 424 * 3);
    EXPECT_EQ(state.value(QStringLiteral("last")).toInt(), -1);
    // The background is the page's colour where nothing is drawn.
    const QJsonObject shot = snapshot(*page);
    EXPECT_EQ(pixelOf(shot, QPoint(2, 2)), QColor(0xEE, 0xF1, 0xF4));
    // Taken out of the driver first, as `page` is null after the reset and the controller is still
    // to be asked.
    auto controller = page->controller;
    page.reset();
    EXPECT_FALSE(controller->hasView());
}

TEST_F(Bim3dPageTest, CommandsAsTheProtocolSays)
{
    auto page = openHouse();
    SKIP_WITHOUT_WEBGL2();
    const int slab = indexOfType(QStringLiteral("IFCSLAB"));
    ASSERT_GE(slab, 0);
    const QString slabGuid = guidAt(slab);
    // Any element but the slab will do, so it is the first one, or the second if the slab comes
    // first.
    const QString other = guidAt(slab == 0 ? 1 : 0);
    const QString slabStorey = house().elements.at(slab).toObject().value(QStringLiteral("s")).toString();
    ASSERT_FALSE(slabStorey.isEmpty());
    // The point found below holds for this camera only. A command that moves the camera makes it
    // useless until the top view is back.
    ASSERT_TRUE(page->sendAndSettle(cmd(QStringLiteral("view"), {{QStringLiteral("name"), QStringLiteral("top")}})));
    const QPoint at = insideOf(*page, slab);
    ASSERT_GE(at.x(), 0) << "the slab is seen from the top";
    const auto pick = [&] {
        return page->evalJson(QStringLiteral("zarn.pickAt(%1, %2)").arg(at.x()).arg(at.y())).toInt();
    };
    const auto last = [&] { return page->evalJson(QStringLiteral("zarn.state().last")).toInt(); };
    // Counts over all events since the page opened, which is why the steps below give running
    // totals and not the number per step.
    const auto selections = [&] {
        int n = 0;
        for (const QJsonObject& e : page->events())
            n += e.value(QStringLiteral("type")).toString() == QLatin1String("selection");
        return n;
    };

    struct Step {
        const char* what;
        QJsonObject command;
        int last;            // the last selected index afterwards (-2: not looked at)
        // Also -3: anything but the slab. Once its type is hidden, the point may show an element
        // behind it or nothing at all.
        int pick;            // what the slab's point picks afterwards (-2: not looked at)
        int selectionEvents; // selection events so far
    };
    const QJsonArray none;
    // The order matters, as each step starts from the selection, filter and section the one before
    // has left. Selecting by command sends no event unless "notify" is set, so the total rises
    // from 0 to 1 at the empty selectMany and stays there. In {other, slab} the last GUID becomes
    // the last selected one. "focus" moves the camera, so its pick is not looked at and the
    // closing step restores the top view.
    const Step steps[] = {
        {"select the slab", cmd("select", {{"guid", slabGuid}}), slab, slab, 0},
        {"select an unknown GUID clears", cmd("select", {{"guid", "nicht-da"}}), -1, -2, 0},
        {"focus an unknown GUID does nothing", cmd("focus", {{"guid", "nicht-da"}}), -1, -2, 0},
        {"selectMany without notify", cmd("selectMany", {{"guids", QJsonArray{other, slabGuid}}}), slab, -2, 0},
        {"selectMany notifies, also when empty", cmd("selectMany", {{"guids", none}, {"notify", true}}), -1, -2, 1},
        {"a storey filter hides other storeys", cmd("filter", {{"hidden", none}, {"storey", "nicht-da"}}), -2, -1, 1},
        {"no storey shows all", cmd("filter", {{"hidden", none}, {"storey", QJsonValue()}}), -2, slab, 1},
        {"the slab's own storey", cmd("filter", {{"hidden", none}, {"storey", slabStorey}}), -2, slab, 1},
        {"a hidden type", cmd("filter", {{"hidden", QJsonArray{"IFCSLAB"}}}), -2, -3, 1},
        {"an empty storey shows all", cmd("filter", {{"hidden", none}, {"storey", ""}}), -2, slab, 1},
        {"a section below everything", cmd("clip", {{"y", -1000}}), -2, -1, 1},
        {"clip null switches it off", cmd("clip", {{"y", QJsonValue()}}), -2, slab, 1},
        {"an unknown command", cmd("tanzen"), -2, slab, 1},
        {"focus selects", cmd("focus", {{"guid", slabGuid}}), slab, -2, 1},
        {"back to the top view", cmd("view", {{"name", "top"}}), slab, slab, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // An ASSERT, because the steps after a lost command would fail for no reason of their own.
        ASSERT_TRUE(page->sendAndSettle(step.command));
        if (step.last != -2) {
            EXPECT_EQ(last(), step.last);
        }
        if (step.pick == -3) {
            EXPECT_NE(pick(), slab);
        } else if (step.pick != -2) {
            EXPECT_EQ(pick(), step.pick);
        }
        EXPECT_EQ(selections(), step.selectionEvents);
    }
    // The one event so far comes from the empty selectMany, so this pins down what an empty
    // selection looks like: no GUIDs, null as the last one and index -1.
    for (const QJsonObject& e : page->events())
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("selection")) {
            EXPECT_EQ(e.value(QStringLiteral("guids")).toArray(), QJsonArray());
            EXPECT_TRUE(e.value(QStringLiteral("last")).isNull());
            EXPECT_EQ(e.value(QStringLiteral("index")).toInt(), -1);
        }

    // "camera" and "snapshot" answer with their id.
    const std::size_t from = page->eventCount();
    // The id is a text here and a number in snapshot(), so the page has to hand it back as it
    // came.
    page->send(cmd(QStringLiteral("camera"), {{QStringLiteral("id"), QStringLiteral("k1")}}));
    const std::optional<QJsonObject> camera = page->waitFor(QStringLiteral("camera"), 30000, from);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->value(QStringLiteral("id")).toString(), QStringLiteral("k1"));
    const QJsonObject value = camera->value(QStringLiteral("camera")).toObject();
    EXPECT_EQ(value.value(QStringLiteral("fov")).toDouble(), 45);
    EXPECT_EQ(value.value(QStringLiteral("eye")).toArray().size(), 3);
    // The y axis points up, so a view straight down has a y near -1; the bound leaves room for a
    // slight tilt.
    EXPECT_LT(value.value(QStringLiteral("dir")).toArray().at(1).toDouble(), -0.99) << "the top view looks down";
    const QJsonObject shot = snapshot(*page);
    // `snapshotId` still holds the number that the latest snapshot() sent.
    EXPECT_EQ(shot.value(QStringLiteral("id")).toInt(), snapshotId);
    EXPECT_TRUE(shot.value(QStringLiteral("png")).toString().startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_TRUE(shot.value(QStringLiteral("camera")).isObject());
}

// Compares one pixel of the slab before and after each command. The colours are expected as
// mixtures with the slab's own shade, so lighting does not have to be known.
TEST_F(Bim3dPageTest, SelectionMarksAndGhostsMixTheirColours)
{
    auto page = openHouse();
    SKIP_WITHOUT_WEBGL2();
    const int slab = indexOfType(QStringLiteral("IFCSLAB"));
    ASSERT_GE(slab, 0);
    const QString slabGuid = guidAt(slab);
    const QString other = guidAt(slab == 0 ? 1 : 0);
    ASSERT_TRUE(page->sendAndSettle(cmd(QStringLiteral("view"), {{QStringLiteral("name"), QStringLiteral("top")}})));
    const QPoint at = insideOf(*page, slab);
    ASSERT_GE(at.x(), 0);
    const QColor base = pixelOf(snapshot(*page), at);
    ASSERT_TRUE(base.isValid());
    // A point showing the background would make every mixture below meaningless.
    ASSERT_NE(base, QColor(0xEE, 0xF1, 0xF4));

    // Sends without waiting, as the snapshot that follows is handled after the command and so
    // shows its effect.
    const auto shotAfter = [&](const QJsonObject& command) {
        page->send(command);
        return pixelOf(snapshot(*page), at);
    };
    expectMixed(shotAfter(cmd("select", {{"guid", slabGuid}})), base, QColor(255, 107, 20), 0.70, "selected");
    // The selection has to go first, since its colour would otherwise lie over the mark.
    page->send(cmd("select", {{"guid", ""}}));
    expectMixed(shotAfter(cmd("mark", {{"guids", QJsonArray{slabGuid}}})), base, QColor(13, 158, 122), 0.55, "marked");
    EXPECT_EQ(shotAfter(cmd("mark", {{"guids", QJsonArray()}})), base);
    // The group holds just the other element. The slab belongs to no group and is therefore the
    // one that fades.
    const QJsonObject otherGroup{{"color", "#ff0000"}, {"guids", QJsonArray{other}}};
    expectMixed(shotAfter(cmd("paint", {{"groups", QJsonArray{otherGroup}}, {"ghost", true}})), base,
                QColor(237, 240, 245), 0.82, "ghosted");
    EXPECT_EQ(shotAfter(cmd("paint", {{"groups", QJsonArray()}, {"ghost", true}})), base) << "ghost without groups";
    // Seven groups are filled with the other element, which moves the slab to place eight. Without
    // "ghost" an element outside the groups keeps its colour, so the plain base shows that the
    // eighth had no effect.
    QJsonArray eight;
    for (int i = 0; i < 7; ++i)
        eight.append(QJsonObject{{"color", "#00ff00"}, {"guids", QJsonArray{other}}});
    eight.append(QJsonObject{{"color", "#0000ff"}, {"guids", QJsonArray{slabGuid}}});
    EXPECT_EQ(shotAfter(cmd("paint", {{"groups", eight}})), base) << "an eighth group is ignored";
    // The same list with the slab in its first group now does colour it, so the result before was
    // due to the place and not to the group itself.
    QJsonArray first = eight;
    first.replace(0, QJsonObject{{"color", "#0000ff"}, {"guids", QJsonArray{slabGuid}}});
    expectMixed(shotAfter(cmd("paint", {{"groups", first}})), base, QColor(0, 0, 255), 0.78, "group 1");
    // Selection shows on top of a group.
    const QColor grouped = pixelOf(snapshot(*page), at);
    expectMixed(shotAfter(cmd("select", {{"guid", slabGuid}})), grouped, QColor(255, 107, 20), 0.70, "selected group");
}

TEST_F(Bim3dPageTest, ClicksSelectTogglesAndDragsDoNot)
{
    auto page = openHouse();
    SKIP_WITHOUT_WEBGL2();
    const int slab = indexOfType(QStringLiteral("IFCSLAB"));
    ASSERT_TRUE(page->sendAndSettle(cmd(QStringLiteral("view"), {{QStringLiteral("name"), QStringLiteral("top")}})));
    const QPoint at = insideOf(*page, slab);
    ASSERT_GE(at.x(), 0);
    EXPECT_EQ(page->evalJson(QStringLiteral("zarn.pickAt(2, 2)")).toInt(), -1) << "an empty corner";

    // Pointer events as the canvas gets them; a move list of (dx, dy) steps between down and up.
    const auto gesture = [&](QPoint p, const QString& modifiers, const QString& moves) {
        const std::size_t from = page->eventCount();
        // The canvas offset turns the point into window coordinates, and each move is added to the
        // position before it. Modifiers and moves are pasted in as JavaScript literals, so they
        // have to be valid source text.
        page->eval(QStringLiteral(R"JS((function () {
            var c = document.getElementById("view"), r = c.getBoundingClientRect();
            var x = r.left + %1, y = r.top + %2, mods = %3, moves = %4;
            function fire(type, px, py) {
              var o = { clientX: px, clientY: py, button: 0, buttons: type === "pointerup" ? 0 : 1, pointerId: 7,
                        bubbles: true, ctrlKey: !!mods.ctrl, shiftKey: !!mods.shift, metaKey: !!mods.meta };
              c.dispatchEvent(new PointerEvent(type, o));
            }
            fire("pointerdown", x, y);
            moves.forEach(function (m) { x += m[0]; y += m[1]; fire("pointermove", x, y); });
            fire("pointerup", x, y);
            return 1; })())JS")
                       .arg(p.x())
                       .arg(p.y())
                       .arg(modifiers, moves));
        // Waits until the page has worked through a further command, by which time the selection
        // events of the gesture have arrived and can be collected.
        page->sendAndSettle(cmd(QStringLiteral("ping")));
        std::vector<QJsonObject> found;
        for (std::size_t i = from; i < page->eventCount(); ++i)
            if (page->events()[i].value(QStringLiteral("type")).toString() == QLatin1String("selection"))
                found.push_back(page->events()[i]);
        return found;
    };
    const QString plain = QStringLiteral("{}"), ctrl = QStringLiteral("{ctrl: true}"), still = QStringLiteral("[]");
    const QString slabGuid = guidAt(slab);

    auto events = gesture(at, plain, still);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value(QStringLiteral("guids")).toArray(), QJsonArray{slabGuid});
    EXPECT_EQ(events[0].value(QStringLiteral("last")).toString(), slabGuid);
    EXPECT_EQ(events[0].value(QStringLiteral("index")).toInt(), slab);

    // These clicks build on each other: the plain click above selected the slab, the first
    // Ctrl+click takes it out and the second puts it back.
    events = gesture(at, ctrl, still);
    ASSERT_EQ(events.size(), 1u) << "Ctrl+click toggles the slab off";
    EXPECT_EQ(events[0].value(QStringLiteral("guids")).toArray(), QJsonArray());
    EXPECT_EQ(events[0].value(QStringLiteral("index")).toInt(), -1);
    events = gesture(at, ctrl, still);
    ASSERT_EQ(events.size(), 1u) << "and on again";
    EXPECT_EQ(events[0].value(QStringLiteral("index")).toInt(), slab);

    EXPECT_TRUE(gesture(QPoint(2, 2), ctrl, still).empty()) << "toggling on empty space sends nothing";
    // With the switch on, a plain click toggles like Ctrl+click. It is turned off again because
    // the gestures below need plain clicks to replace or clear the selection.
    page->sendAndSettle(cmd(QStringLiteral("multi"), {{QStringLiteral("on"), true}}));
    EXPECT_TRUE(gesture(QPoint(2, 2), plain, still).empty()) << "nor with the multi-select switch";
    page->sendAndSettle(cmd(QStringLiteral("multi"), {{QStringLiteral("on"), false}}));

    // Both gestures end where they began, so the distance between press and release is zero each
    // time. What tells them apart is the movement on the way: 3 px make a drag, one step right and
    // one down still count as a click.
    EXPECT_TRUE(gesture(at, plain, QStringLiteral("[[3, 0], [-3, 0]]")).empty()) << "a drag of 3 px never selects";
    EXPECT_EQ(gesture(at, plain, QStringLiteral("[[1, 1], [-1, -1]]")).size(), 1u) << "2 px in one move is a click";

    // Without a modifier, empty space does send an event, as the slab is still selected from the
    // click before and has to be cleared.
    events = gesture(QPoint(2, 2), plain, still);
    ASSERT_EQ(events.size(), 1u) << "a click on empty space clears";
    EXPECT_EQ(events[0].value(QStringLiteral("guids")).toArray(), QJsonArray());
    EXPECT_TRUE(events[0].value(QStringLiteral("last")).isNull());
}

TEST_F(Bim3dPageTest, LoadFailuresAndCommandsBeforeTheModel)
{
    {
        QFile bad(house().folder + QStringLiteral("/badmagic0000000.bin"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // Four bytes of format mark and 36 zeros make up the 40 bytes of a full header, so the
        // page has to stumble over the mark and not over a file that is too short.
        bad.write(QByteArray("ZAM9") + QByteArray(36, '\0'));
    }
    struct Case {
        const char* key;
        const char* message;
    };
    for (const Case& c : {Case{"badmagic0000000", "Unbekanntes Format"}, Case{"fehlt0000000000", "Datei 404"}}) {
        SCOPED_TRACE(c.key);
        // A new driver for each case, so the first error cannot be taken for the second. The
        // second key has no file, and the server's 404 ends up in the message.
        BimPageDriver page(house().folder, QString::fromLatin1(c.key));
        const std::optional<QJsonObject> start = page.waitForStart(90000);
        ASSERT_TRUE(start) << page.view->errorText().toStdString();
        if (start->value(QStringLiteral("message")).toString() == QLatin1String("webgl2"))
            GTEST_SKIP() << "the page has no WebGL 2 here";
        EXPECT_EQ(start->value(QStringLiteral("type")).toString(), QStringLiteral("error"));
        EXPECT_EQ(start->value(QStringLiteral("message")).toString(), QString::fromLatin1(c.message));
        // The user reads the same reason in the page that the application gets as an event, with a
        // German sentence in front.
        EXPECT_EQ(page.evalJson(QStringLiteral("document.getElementById('status').textContent")).toString(),
                  QStringLiteral("3D-Modell konnte nicht geladen werden: ") + QString::fromLatin1(c.message));
    }

    // Without `bin`: the status says so and nothing is sent, also not to commands.
    BimPageDriver page(house().folder, house().key);
    ASSERT_TRUE(page.waitForStart(90000));
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return page.view->isPageLoaded(); }, 30000));
    const QString address = page.view->pageAddress();
    // Cuts off the query, so the address keeps the server and token but names no model.
    const QString bare = address.left(address.indexOf(QLatin1Char('?')));
    // The closing "1" gives the script a plain value to return while the page is already being
    // replaced.
    page.eval(QStringLiteral("location.replace('%1'); 1").arg(bare));
    // During the change of page a query may go unanswered or meet the old text, so it is repeated,
    // with 2 s for a single try and 60 s for all.
    ASSERT_TRUE(BimPageDriver::waitUntil(
        [&] {
            return page.evalJson(QStringLiteral("document.getElementById('status').textContent"), 2000).toString() ==
                   QLatin1String("Kein Modell angegeben.");
        },
        60000));
    // Counted after the new page has settled, so events of the first page do not matter. The
    // command then gets a short limit of 1.5 s, because running into it is the expected outcome.
    const std::size_t before = page.eventCount();
    EXPECT_FALSE(page.sendAndSettle(cmd(QStringLiteral("snapshot"), {{QStringLiteral("id"), 1}}), 1500))
        << "a page without its model answers no command";
    EXPECT_EQ(page.eventCount(), before);
    // The page change discarded the old window object, so a value here could come only from a
    // message sent by the new page.
    EXPECT_TRUE(page.evalJson(QStringLiteral("window.__zarnLast === undefined")).toBool());
}

TEST_F(Bim3dPageTest, AnotherMeshKeyLoadsInTheSameView)
{
    auto page = openHouse();
    SKIP_WITHOUT_WEBGL2();
    // Leaves out the "ready" from opening the house. Both waits below can start from this mark, as
    // the missing model reports an error and the next "ready" belongs to the reload.
    const std::size_t from = page->eventCount();
    page->view->setMeshKey(QStringLiteral("fehlt0000000000"));
    const std::optional<QJsonObject> error = page->waitFor(QStringLiteral("error"), 60000, from);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value(QStringLiteral("message")).toString(), QStringLiteral("Datei 404"));
    // Going back to the good key shows that a failed load does not leave the view stuck.
    page->view->setMeshKey(house().key);
    EXPECT_TRUE(page->waitFor(QStringLiteral("ready"), 60000, from));
}

} // namespace
