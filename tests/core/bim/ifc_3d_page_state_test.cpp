/*
 * Drives the state of the 3D page without a viewer. A transport callback collects the JSON
 * commands the state sends, and onMessage feeds in the events a viewer would report. The central
 * event is "ready": it makes the state send its view, filter, section, selection and measure mode,
 * also after a reload. Requests made with ask are matched to their replies by id and end after a
 * time limit. Formatting and type labels are tested directly, and the last test runs start on a
 * damaged cache and waits in the event loop.
 */
#include "core/bim/ifc_3d_page_state.h"

#include "core/bim/ifc_mesh_cache.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Three walls and a slab on two storeys, and an element without a type.
const char* const sampleMeta = R"({
  "elements": [
    {"g": "W1", "t": "IFCWALL", "n": "Wand Süd", "s": "EG"},
    {"g": "W2", "t": "IFCWALL", "n": "Wand Nord", "s": "EG"},
    {"g": "S1", "t": "IFCSLAB", "n": "Decke", "s": "OG"},
    {"g": "W3", "t": "IFCWALL", "n": "Wand Ost", "s": "OG"},
    {"g": "X1", "n": "Ohne Typ"}
  ],
  "storeys": [{"g": "EG", "n": "EG", "e": 0}, {"g": "OG", "n": "", "e": 2.8}],
  "triangles": 1499,
  "origin": [1, 2, 3]
})";

// A state whose commands land in `sent`.
struct Recorded {
    // The callback captures this, so a Recorded must stay where it was built; a copy would go on
    // writing to the first object's list. Both members exist before the body runs, so the callback
    // can already write to the list here.
    explicit Recorded(Ifc3dPageArgs args = {}) : state(std::move(args))
    {
        state.setTransport([this](const QJsonObject& message) { sent.push_back(message); });
        // Setting the model before ready sends nothing; the tests below rely on an empty list at
        // this point.
        state.setModel(QStringLiteral("k"), Ifc3dModelData::fromJson(sampleMeta));
    }
    // Reduces the messages to their names, so a test can check the order at a glance and look into
    // single messages by index.
    QStringList commands() const
    {
        QStringList names;
        for (const QJsonObject& message : sent)
            names << message.value(QStringLiteral("cmd")).toString();
        return names;
    }
    // Plays the viewer's ready event. Of the corner of the model's box only the middle value
    // varies, since the state takes the height from it.
    void ready(double top = 6.5)
    {
        state.onMessage(
            {{QStringLiteral("type"), QStringLiteral("ready")}, {QStringLiteral("max"), QJsonArray{20.0, top, 10.0}}});
    }
    Ifc3dPageState state;
    std::vector<QJsonObject> sent;
};

// The type is inserted last, so it replaces a "type" that the fields may already hold.
QJsonObject event(const QString& type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    return fields;
}

// Keeps the event loop running for the given time. A plain sleep would not do, because Qt timers
// fire only while events are processed.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(Ifc3dModelData, ReadsTheListsTheIndexAndCountsTypesLargestFirst)
{
    const Ifc3dModelData data = Ifc3dModelData::fromJson(sampleMeta);
    ASSERT_EQ(data.elements.size(), 5);
    // The index holds the position in the element list, counted from 0.
    EXPECT_EQ(data.indexByGuid.value(QStringLiteral("S1")), 2);
    EXPECT_EQ(data.storeys.size(), 2);
    EXPECT_EQ(data.triangles, 1499);
    EXPECT_EQ(data.origin, (std::array<double, 3>{1, 2, 3}));
    EXPECT_TRUE(data.spaces.empty());
    // Equal counts are ordered by the type's name: the empty type comes before IFCSLAB, although
    // the slab stands earlier in the file.
    const QList<std::pair<QString, int>> expected = {
        {QStringLiteral("IFCWALL"), 3}, {QString(), 1}, {QStringLiteral("IFCSLAB"), 1}};
    EXPECT_EQ(data.typeCounts, expected);

    // An empty object is valid, and missing keys leave zeros and empty lists.
    const Ifc3dModelData bare = Ifc3dModelData::fromJson("{}");
    EXPECT_EQ(bare.triangles, 0);
    EXPECT_EQ(bare.origin, (std::array<double, 3>{0, 0, 0}));

    // The first text is correct JSON but not an object, and it is refused just like the cut-off
    // one and the plain words.
    for (const char* broken : {"[1, 2]", "{\"elements\": [", "nicht json"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(Ifc3dModelData::fromJson(broken), ZarnError);
    }
}

TEST(Ifc3dPageState, FirstReadySendsIsoMultiAndTheMarks)
{
    Recorded r;
    r.ready();
    // Filter, section, selection and measure mode are left out as long as none of them is set,
    // while the marks are sent even when their list is empty.
    EXPECT_EQ(r.commands(), (QStringList{QStringLiteral("view"), QStringLiteral("multi"), QStringLiteral("mark")}));
    EXPECT_TRUE(r.sent[2].value(QStringLiteral("guids")).toArray().isEmpty());
    EXPECT_EQ(r.sent[0].value(QStringLiteral("name")).toString(), QStringLiteral("iso"));
    // The default of true makes the check fail when "on" is missing, not only when it is true.
    EXPECT_FALSE(r.sent[1].value(QStringLiteral("on")).toBool(true));
    EXPECT_TRUE(r.state.ready());
    EXPECT_DOUBLE_EQ(r.state.modelHeight(), 6.5);
}

TEST(Ifc3dPageState, ReadyReplaysTheWholeViewStateInOrder)
{
    Ifc3dPageArgs args;
    // "fremd" is not in the model and has to disappear from the list without disturbing the order
    // of the others.
    args.selectGuids = {QStringLiteral("W2"), QStringLiteral("fremd"), QStringLiteral("S1")};
    Recorded r(args);
    r.ready();
    r.state.setTypeHidden(QStringLiteral("IFCSLAB"), true);
    r.state.setStoreyFilter(QStringLiteral("EG"));
    r.state.setSectionFromSlider(1.5);
    r.state.setMeasure(QStringLiteral("distance"));
    // The setters above have sent commands of their own; clearing them leaves only what the second
    // ready sends.
    r.sent.clear();

    // A reload of the viewer: everything comes back, in this order.
    r.ready();
    EXPECT_EQ(r.commands(), (QStringList{QStringLiteral("view"), QStringLiteral("multi"), QStringLiteral("filter"),
                                         QStringLiteral("clip"), QStringLiteral("selectMany"), QStringLiteral("mark"),
                                         QStringLiteral("measure")}));
    const QJsonObject filter = r.sent[2];
    EXPECT_EQ(filter.value(QStringLiteral("hidden")).toArray(), QJsonArray{QStringLiteral("IFCSLAB")});
    EXPECT_EQ(filter.value(QStringLiteral("storey")).toString(), QStringLiteral("EG"));
    EXPECT_DOUBLE_EQ(r.sent[3].value(QStringLiteral("y")).toDouble(), 1.5);
    const QJsonObject many = r.sent[4];
    EXPECT_EQ(many.value(QStringLiteral("guids")).toArray(), (QJsonArray{QStringLiteral("W2"), QStringLiteral("S1")}))
        << "only the GUIDs the model has";
    EXPECT_FALSE(many.contains(QStringLiteral("notify")));
    // After a start with a list, the first GUID that the model has becomes the last selected one.
    EXPECT_EQ(r.state.lastSelected(), QStringLiteral("W2"));
    EXPECT_EQ(r.sent[6].value(QStringLiteral("mode")).toString(), QStringLiteral("distance"));
}

TEST(Ifc3dPageState, TheInitialSelectionOnReady)
{
    struct Case {
        const char* what;
        QString selectGuid;
        QStringList selectGuids;
        QJsonArray sent; // empty: no selectMany
    };
    // A list is filtered by the model, and if nothing remains no command is sent. A single GUID is
    // passed on unchecked, and it takes precedence when both are given.
    const std::vector<Case> cases = {
        {"none of the GUIDs in the model", {}, {QStringLiteral("A"), QStringLiteral("B")}, {}},
        {"one GUID outside the model is still sent", QStringLiteral("fremd"), {}, {QStringLiteral("fremd")}},
        {"the single GUID wins over the list", QStringLiteral("W1"), {QStringLiteral("S1")}, {QStringLiteral("W1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ifc3dPageArgs args;
        args.selectGuid = c.selectGuid;
        args.selectGuids = c.selectGuids;
        Recorded r(args);
        r.ready();
        // Stays empty when no selectMany was sent, which is how the first case tells that the
        // command is absent.
        QJsonArray sent;
        for (const QJsonObject& message : r.sent)
            if (message.value(QStringLiteral("cmd")).toString() == u"selectMany")
                sent = message.value(QStringLiteral("guids")).toArray();
        EXPECT_EQ(sent, c.sent);
    }

    // A selection made in the viewer is what a later ready replays, not the start's.
    Ifc3dPageArgs args;
    args.selectGuid = QStringLiteral("W1");
    Recorded r(args);
    r.ready();
    // Reports a click in the viewer; from here on this selection counts and not the W1 from the
    // arguments.
    r.state.onMessage(event(QStringLiteral("selection"), {{QStringLiteral("guids"), QJsonArray{QStringLiteral("S1")}},
                                                          {QStringLiteral("last"), QStringLiteral("S1")}}));
    r.sent.clear();
    r.ready();
    // Searches from the end, so that the latest selectMany is the one checked.
    const auto many = std::find_if(r.sent.rbegin(), r.sent.rend(), [](const QJsonObject& message) {
        return message.value(QStringLiteral("cmd")).toString() == u"selectMany";
    });
    ASSERT_NE(many, r.sent.rend());
    EXPECT_EQ(many->value(QStringLiteral("guids")).toArray(), QJsonArray{QStringLiteral("S1")});
    // An event without GUIDs means that nothing is selected, and it also clears the last selected
    // element.
    r.state.onMessage(event(QStringLiteral("selection")));
    EXPECT_TRUE(r.state.selection().isEmpty());
    EXPECT_FALSE(r.state.lastSelected());
}

TEST(Ifc3dPageState, TheSectionSliderAndItsLabel)
{
    Recorded r;
    EXPECT_DOUBLE_EQ(r.state.sliderMax(), 10) << "before the viewer reports its box";
    EXPECT_EQ(r.state.sectionLabel(), QStringLiteral("aus"));
    r.ready(6.5);
    // With the section off the slider rests at the model's height and not at 0, so pulling it down
    // starts cutting from the top.
    EXPECT_DOUBLE_EQ(r.state.sliderValue(), 6.5) << "off stands at the top";
    r.sent.clear();
    r.state.setSectionFromSlider(1.5);
    EXPECT_EQ(r.state.sectionLabel(), QStringLiteral("1,5 m"));
    EXPECT_DOUBLE_EQ(r.sent.back().value(QStringLiteral("y")).toDouble(), 1.5);
    // 6.495 is only 0.005 below the top of 6.5. The tolerance lets a slider that stops just short
    // of its end switch the section off.
    r.state.setSectionFromSlider(6.495);
    EXPECT_EQ(r.state.sectionLabel(), QStringLiteral("aus")) << "within 0.01 of the top is off";
    // The key is sent with an explicit null. A missing key would be undefined in Qt, for which
    // isNull is false, so this check would catch it.
    EXPECT_TRUE(r.sent.back().value(QStringLiteral("y")).isNull());
    EXPECT_EQ(r.sent.back().value(QStringLiteral("cmd")).toString(), QStringLiteral("clip"));

    // With a height of 0 the slider would have no length, so its maximum becomes 1.
    r.ready(0);
    EXPECT_DOUBLE_EQ(r.state.sliderMax(), 1) << "a flat model still has a slider";
}

TEST(Ifc3dPageState, MeasureEventsSetTheAppBarTextFromTwoPoints)
{
    Recorded r;
    // No ready has come yet, and the command still goes out at once instead of being held back.
    r.state.setMeasure(QStringLiteral("area"));
    EXPECT_EQ(r.sent.back(), (QJsonObject{{QStringLiteral("cmd"), QStringLiteral("measure")},
                                          {QStringLiteral("mode"), QStringLiteral("area")}}));
    const auto measured = [&](int points, double value, const QString& unit) {
        r.state.onMessage(event(
            QStringLiteral("measure"),
            {{QStringLiteral("points"), points}, {QStringLiteral("value"), value}, {QStringLiteral("unit"), unit}}));
        return r.state.measureText();
    };
    // One point does not make a distance yet, so the text stays empty whatever value is reported.
    EXPECT_EQ(measured(1, 0, QStringLiteral("m")), QString());
    EXPECT_EQ(measured(2, 3.5, QStringLiteral("m")), QStringLiteral("3,50 m"));
    EXPECT_EQ(measured(4, 1234.567, QStringLiteral("m²")), QStringLiteral("1'234,57 m²"));
    r.state.onMessage(event(QStringLiteral("measure")));
    EXPECT_EQ(r.state.measureText(), QString()) << "missing points count as 0";
    // Fills the text again, so that the change of mode below has something to clear.
    measured(2, 1, QStringLiteral("m"));
    r.state.setMeasure(QStringLiteral("off"));
    EXPECT_EQ(r.state.measureText(), QString()) << "a mode change clears the text";
}

TEST(Ifc3dPageState, AskAnswersTheWaitingRequestOnceAndDropsLateReplies)
{
    Recorded r;
    std::vector<std::optional<QJsonObject>> answers;
    // The state adds the id to the command itself, counting from 1, and keeps the callback until a
    // reply with that id arrives.
    r.state.ask({{QStringLiteral("cmd"), QStringLiteral("camera")}},
                [&](std::optional<QJsonObject> reply) { answers.push_back(std::move(reply)); });
    r.state.ask({{QStringLiteral("cmd"), QStringLiteral("snapshot")}},
                [&](std::optional<QJsonObject> reply) { answers.push_back(std::move(reply)); });
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[0].value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(r.sent[1].value(QStringLiteral("id")).toInt(), 2);
    EXPECT_EQ(r.state.pendingRequests(), 2);

    // The second request is answered first, which shows that replies are matched by id and not by
    // order.
    r.state.onMessage(event(QStringLiteral("snapshot"), {{QStringLiteral("id"), 2}, {QStringLiteral("png"), "x"}}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->value(QStringLiteral("png")).toString(), QStringLiteral("x"));
    // Request 2 was removed with its first answer, so this one finds nothing to call.
    r.state.onMessage(event(QStringLiteral("snapshot"), {{QStringLiteral("id"), 2}}));
    r.state.onMessage(event(QStringLiteral("camera"), {{QStringLiteral("id"), 99}}));
    EXPECT_EQ(answers.size(), 1u) << "a second and an unknown answer are dropped";
    r.state.onMessage(event(QStringLiteral("camera"), {{QStringLiteral("id"), QStringLiteral("1")}}));
    ASSERT_EQ(answers.size(), 2u) << "an id sent back as text still finds its request";
    EXPECT_EQ(r.state.pendingRequests(), 0);
}

TEST(Ifc3dPageState, AskEndsWithNothingAfterItsTime)
{
    Recorded r;
    std::vector<std::optional<QJsonObject>> answers;
    r.state.ask({{QStringLiteral("cmd"), QStringLiteral("camera")}},
                [&](std::optional<QJsonObject> reply) { answers.push_back(std::move(reply)); });
    // Waits out the real time limit; the extra 300 ms leave room for a timer that fires late.
    spin(Ifc3dPageState::askTimeoutMs + 300);
    ASSERT_EQ(answers.size(), 1u);
    // The callback is still called when time runs out, with an empty optional, so a caller gets an
    // answer in either case.
    EXPECT_FALSE(answers[0]);
    r.state.onMessage(event(QStringLiteral("camera"), {{QStringLiteral("id"), 1}}));
    EXPECT_EQ(answers.size(), 1u) << "the late reply is dropped";
}

TEST(Ifc3dPageState, DetachedCommandsTakeTheWindowsRoad)
{
    Recorded r;
    std::vector<QJsonObject> window;
    // From here commands go to the window's transport, which is not set yet, and they do not fall
    // back to the page's own.
    r.state.setDetached(true);
    r.state.applyFilter();
    EXPECT_TRUE(r.sent.empty()) << "without a window the command is lost";
    r.state.setDetachedTransport([&](const QJsonObject& message) { window.push_back(message); });
    r.state.applyFilter();
    // Exactly one command arrives: the one lost before was not kept for later delivery.
    EXPECT_EQ(window.size(), 1u);
    EXPECT_TRUE(r.sent.empty());
    EXPECT_FALSE(r.state.ready()) << "a detach waits for the window's ready";
}

TEST(Ifc3dPageState, ErrorEventsAndUnknownTypes)
{
    Recorded r;
    // An unknown event is ignored without a command or an error text.
    r.state.onMessage(event(QStringLiteral("wer weiß")));
    EXPECT_TRUE(r.sent.empty());
    EXPECT_TRUE(r.state.errorText().isEmpty());
    r.state.onMessage(event(QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("webgl2")}}));
    EXPECT_EQ(r.state.errorText(), QStringLiteral("3D-Ansicht: webgl2"));
}

TEST(Ifc3dPageState, TypeNames)
{
    // Listed types get their German label. Others lose the "IFC" and keep one capital, so
    // IFCTENDON becomes "Tendon". "IFC" alone stays, because nothing would be left. "IfcWall"
    // gives "Wall" and not "Wand", as the list is matched in capitals.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("IFCWALL"), QStringLiteral("Wand")},
        {QStringLiteral("IFCWALLSTANDARDCASE"), QStringLiteral("Wand")},
        {QStringLiteral("IFCSLAB"), QStringLiteral("Decke / Platte")},
        {QStringLiteral("IFCTENDON"), QStringLiteral("Tendon")},
        {QStringLiteral("IFCSPACE"), QStringLiteral("Space")},
        {QStringLiteral("IFC"), QStringLiteral("IFC")},
        {QString(), QString()},
        {QStringLiteral("IfcWall"), QStringLiteral("Wall")},
    };
    for (const auto& [type, label] : cases)
        EXPECT_EQ(Ifc3dPageState::typeName(type), label) << type.toStdString();
}

TEST(Ifc3dPageState, NumbersWithApostrophesAndADecimalComma)
{
    // The first number is the count of decimals. No apostrophe may follow the minus sign, as
    // -123456 with its six digits shows, and the sign has to survive when the whole part is 0, as
    // in "-0,50".
    const std::vector<std::tuple<int, double, QString>> cases = {
        {1, 1234.56, QStringLiteral("1'234,6")}, {2, -123456, QStringLiteral("-123'456,00")},
        {0, 999.4, QStringLiteral("999")},       {0, 1234567, QStringLiteral("1'234'567")},
        {2, -0.5, QStringLiteral("-0,50")},      {3, 100, QStringLiteral("100,000")},
    };
    for (const auto& [decimals, value, text] : cases)
        EXPECT_EQ(Ifc3dPageState::fmt(decimals, value), text) << decimals << " " << value;
}

TEST(Ifc3dPageState, TitleLineAndStoreyLabels)
{
    Recorded r;
    // Triangles are shown in whole thousands, so 1499 appears as 1k.
    EXPECT_EQ(r.state.subtitle(), QStringLiteral("5 Bauteile mit Geometrie · 1k Dreiecke"));
    EXPECT_EQ(Ifc3dPageState::storeyLabel(r.state.model().storeys.at(0)), QStringLiteral("EG"));
    // This storey has an empty name, so a general word stands in for it.
    EXPECT_EQ(Ifc3dPageState::storeyLabel(r.state.model().storeys.at(1)), QStringLiteral("Geschoss"));
    // Without a model there is nothing to count, and the line stays empty.
    Ifc3dPageState empty({});
    EXPECT_EQ(empty.subtitle(), QString());
}

TEST(Ifc3dPageState, ADamagedMetadataFileEndsTheStartInGerman)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("ifc3d-broken"));
    // The log has to be set up before start runs, because the failure is read back from it at the
    // end.
    ErrorLog::initWindow(QDir(dir).filePath(QStringLiteral("data")));
    // Any file stands for the model; the pair under its key is there, with broken metadata.
    const QString ifc = QDir(dir).filePath(QStringLiteral("haus.ifc"));
    QFile file(ifc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ISO-10303-21;\n");
    file.close();
    const QString cache = QDir(dir).filePath(QStringLiteral("cache"));
    // QFile creates files but no folders, so the cache folder has to exist before the pair is
    // opened for writing.
    QDir().mkpath(cache);
    const IfcMeshCache::Target target = IfcMeshCache::locate(ifc, cache);
    QFile bin(target.bin), json(target.json);
    // The geometry file stays empty; it only has to exist beside the metadata so that the pair is
    // complete.
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write("{\"elements\": [");
    // Closing writes out what is buffered, so start finds the full broken text on disk.
    bin.close();
    json.close();

    Ifc3dPageArgs args;
    args.cacheFolder = cache;
    args.ifcPath = ifc;
    args.modelName = QStringLiteral("Haus A");
    Ifc3dPageState state(args);
    bool prepared = false;
    // The callback would report a prepared model, so the flag has to be false at the end.
    state.start([&](const QString&) { prepared = true; });
    QElapsedTimer timer;
    timer.start();
    // The work goes on after start returns, and its result arrives through the event loop. The
    // limit of 20 seconds turns a start that never ends into a failed check instead of a hanging
    // test.
    while (state.errorText().isEmpty() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(state.errorText().startsWith(QStringLiteral("3D-Ansicht konnte nicht geöffnet werden: ")))
        << state.errorText().toStdString();
    // A failed start leaves no key behind, so nothing can take the broken pair for a loaded model.
    EXPECT_FALSE(state.meshKey());
    EXPECT_FALSE(prepared);
    // The lines are joined so that the checks do not depend on which line holds which text.
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    // The log names the path of the model, which the check of the text on the page does not ask
    // for.
    EXPECT_TRUE(log.contains(QStringLiteral("3D-Ansicht fehlgeschlagen: %1 – ").arg(ifc))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("3D-Geometrie Haus A: "))) << "the mesh step's duration";
}

} // namespace
