// The BCF menu of the 3D workspace over a viewer that the test plays: the export with the views it
// answers, the import of archives into the project's issues, and the rules of names and coordinates.
#include "bim/ifc_3d_bcf.h"
#include "bim/ifc_3d_element_links.h"

#include "core/bim/bcf.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_clock.h"
#include "support/bcf_archive.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/photo_fixture.h"
#include "support/worker_settle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Both ids also stand as "g" values in modelJson below. Change one only together with its twin
// there, or the lookups by guid miss the element.
const QString wall = QStringLiteral("2O2Fr$t4X7Zf8NOew3FLOH");
const QString slab = QStringLiteral("3vB2YO$MX4xv5uCqZZG05x");

// The wall has a name and a storey, the slab has neither, so one model covers both ways of
// describing an element. The origin is the same one the rule tests use: it turns the viewer's eye
// (1, 2, 3) into the project point (101, 197, 7).
const char* modelJson = R"({"elements":[{"g":"2O2Fr$t4X7Zf8NOew3FLOH","t":"IFCWALL","n":"Wand Süd","s":"S-EG"},
                                        {"g":"3vB2YO$MX4xv5uCqZZG05x","t":"IFCSLAB","n":"","s":""}],
                            "storeys":[{"g":"S-EG","n":"Erdgeschoss"}],"origin":[100,200,5]})";

QByteArray smallPng()
{
    return ZarnPhotoFixture::flatPng(4, 3, QColor(255, 107, 20));
}

// Keeps just those lines of the log's tail in which a space stands before BCF and joins them, so
// that a test can search them with one contains() and print them when it fails.
QString bcfLog()
{
    QStringList lines;
    for (const QString& line : ErrorLog::current()->tail())
        if (line.contains(QLatin1String(" BCF")))
            lines << line;
    return lines.join(u'\n');
}

// Asks for files and answers with the one given.
class Ifc3dBcfFilePick : public FileDialogService {
public:
    // Unset, it makes pickFile() return no path, which is how a cancelled dialog looks to the
    // caller.
    std::optional<QString> answer;
    QList<FileDialogRequest> asked;
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        asked << request;
        return answer;
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }
};

// Both host callbacks write into this one record, so the order of the messages is kept. Plain
// messages leave the action empty, which is how a test tells that no button was offered.
struct Said {
    QString text;
    int milliseconds = -1; // -1: stays until its action is pressed
    QString action;
};

// One page state of a stored model, with the viewer the test plays and what the actions said.
struct Ifc3dBcfPage {
    // The transport, the host callbacks and the finished handler all capture this, so a page has
    // to stay where it was built: a copy or a move would leave them writing into the old object.
    Ifc3dBcfPage(const QString& project, const QString& model, const QString& modelName)
    {
        Ifc3dPageArgs args;
        args.projectId = project;
        args.modelId = model;
        args.modelName = modelName;
        args.ifcPath = QStringLiteral("C:\\Modelle\\haus.ifc");
        state = std::make_shared<Ifc3dPageState>(args);
        state->setModel(QStringLiteral("key"), Ifc3dModelData::fromJson(modelJson));
        state->setTransport([this](const QJsonObject& message) {
            // Recorded before the check of answers below, so commands() lists a snapshot request
            // even when the viewer stays silent.
            sent << message;
            if (message.value("cmd").toString() != u"snapshot" || !answers)
                return;
            // Answered later, as a viewer does.
            QJsonObject event{{"type", "snapshot"},
                              {"id", message.value("id")},
                              {"png", QString("data:image/png;base64," + QString::fromLatin1(png.toBase64()))},
                              {"camera", QJsonObject{{"eye", QJsonArray{1, 2, 3}},
                                                     {"dir", QJsonArray{0, 0, -1}},
                                                     {"up", QJsonArray{0, 1, 0}},
                                                     {"fov", 45}}}};
            // The state is the timer's context object: if it is destroyed before the millisecond
            // is over, the call is dropped. The lambda holds a raw pointer and its own copy of the
            // event, so a waiting answer does not keep the state alive.
            QTimer::singleShot(1, state.get(), [s = state.get(), event] { s->onMessage(event); });
        });
        Ifc3dBcfHost host;
        host.say = [this](const QString& text, int milliseconds) { said.append({text, milliseconds, {}}); };
        host.sayWithAction = [this](const QString& text, const QString& label, std::function<void()> run) {
            said.append({text, -1, label});
            action = std::move(run);
        };
        bcf().setHost(std::move(host));
        // run() waits on this counter. It is connected once in the constructor, so an end that
        // comes while the action is still being called is counted too.
        QObject::connect(&bcf(), &Ifc3dBcf::finished, [this] { ++finished; });
    }

    Ifc3dBcf& bcf() { return Ifc3dBcf::of(*state); }
    Ifc3dElementLinks& links() { return Ifc3dElementLinks::of(*state); }

    // The load reports its end through a callback, so the event loop runs until the flag is set. A
    // failed ASSERT here leaves only this function; the calling test goes on.
    void loadIssues()
    {
        bool loaded = false;
        links().loadIssues([&loaded] { loaded = true; });
        ASSERT_TRUE(ZarnSettle::until([&] { return loaded; }));
    }

    // Plays the viewer's ready event, then forgets what the state sent in reply, so that later
    // checks of commands() see only what the action under test sent.
    void ready()
    {
        state->onMessage({{"type", "ready"}});
        sent.clear();
    }

    // Runs the action and waits until it ends.
    void run(const std::function<void()>& action, int timeoutMs = 15000)
    {
        // Taken before the action starts, so one that finishes inside the call still counts and
        // earlier ends do not. With finished at 1, the wait is over at 2.
        const int before = finished;
        action();
        ASSERT_TRUE(ZarnSettle::until([&] { return finished > before; }, timeoutMs));
    }

    // Gives the names in the order in which they were sent; the tests compare whole sequences with
    // it, not just whether a command occurred.
    QStringList commands() const
    {
        QStringList names;
        for (const QJsonObject& message : sent)
            names << message.value("cmd").toString();
        return names;
    }

    std::shared_ptr<Ifc3dPageState> state;
    QList<QJsonObject> sent;
    QList<Said> said;
    std::function<void()> action;
    // Read anew for each message, so a test can silence the viewer after the page was built.
    bool answers = true;
    QByteArray png = smallPng();
    int finished = 0;
};

// Sets up two projects with one model each. The second pair lets a test import an archive into a
// project that does not hold the issue yet.
class Ifc3dBcfFlow : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The tests search the log for BCF lines, so each one starts with a fresh folder and does
        // not find the lines of the test before.
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
        // The ids m1 and m2 are the ones the tests hand to Ifc3dBcfPage, together with the project
        // each row names.
        row("bim_models", {{"id", "m1"}, {"project_id", "p1"}, {"building", "A"}});
        row("bim_models", {{"id", "m2"}, {"project_id", "p2"}, {"building", "A"}});
    }

    void TearDown() override
    {
        // The fault is set through a static function and outlives the test that set it. Clearing
        // it here also works when an ASSERT has ended the test body early; otherwise later tests
        // would fail to write.
        ZarnPlatform::setWriteFaultForTests({});
        ZarnDatabaseFixture::TearDown();
    }

    static void row(const QString& table, const QVariantMap& values)
    {
        ZarnTestDatabase::insertRow(db(), table, values);
    }

    // Places the issue in project p1 at model m1, so a page of p2 starts without it.
    static void issueAt(const QString& guid, const QString& title, ProjectIssueStatus status = ProjectIssueStatus::open)
    {
        ZarnIssueFixture::atElement("p1", "m1", guid, title, status);
    }

    // Builds the expected path and creates nothing, so a test can also use it to show that no
    // folder was made. The argument is the project's number, not its id: for p1 the tests pass
    // N-p1.
    static QString bcfFolder(const QString& number)
    {
        return ZarnPlatform::dataDirectory() + QStringLiteral("/Berichte/") + number + QStringLiteral("/BCF");
    }
};

} // namespace

TEST(Ifc3dBcfRules, ViewerCoordinatesTurnBackIntoProjectCoordinates)
{
    const std::array<double, 3> origin{100, 200, 5};
    // The viewer's y points up and its z points against the project's y: x = 100 + 1, y = 200 − 3,
    // z = 5 + 2.
    EXPECT_EQ(Ifc3dBcf::toProject({1, 2, 3}, origin), (std::array<double, 3>{101, 197, 7}));
    // With true the axes are turned but the origin is left out, as a direction needs it: (1, 2, 3)
    // becomes (1, −3, 2).
    EXPECT_EQ(Ifc3dBcf::toProject({1, 2, 3}, origin, true), (std::array<double, 3>{1, -3, 2}));
    // The mesh stores a project point (X, Y, Z) as (X − o.x, Z − o.z, −(Y − o.y)).
    const std::array<double, 3> project{12.5, -4, 3.25};
    // Gives (−87.5, −1.75, 204), and the way back is −87.5 + 100, 200 − 204 and 5 − 1.75. All
    // these values have an exact binary form, so the doubles can be compared with EXPECT_EQ.
    const std::array<double, 3> viewer{project[0] - origin[0], project[2] - origin[2], -(project[1] - origin[1])};
    EXPECT_EQ(Ifc3dBcf::toProject(viewer, origin), project);
}

TEST(Ifc3dBcfRules, SnapshotAnswersGiveThePictureAndTheCameraEachOnlyWhenUsable)
{
    const std::array<double, 3> origin{100, 200, 5};
    const QByteArray png = smallPng();
    const QString dataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    const QJsonObject camera{{"eye", QJsonArray{1, 2, 3}}, {"dir", QJsonArray{0, 0, -1}}, {"up", QJsonArray{0, 1, 0}}};
    // Picture and camera are judged apart: a broken one must not take the other with it, as the
    // empty png beside a good camera shows. A camera counts only as a whole, so one without up
    // gives none.
    const struct {
        const char* name;
        QJsonObject answer;
        bool picture;
        bool hasCamera;
    } cases[] = {
        {"picture and camera", {{"png", dataUrl}, {"camera", camera}}, true, true},
        {"an empty png", {{"png", ""}, {"camera", camera}}, false, true},
        {"no comma", {{"png", QString::fromLatin1(png.toBase64())}}, false, false},
        {"the comma first", {{"png", "," + QString::fromLatin1(png.toBase64())}}, false, false},
        {"not Base64", {{"png", "data:image/png;base64,@@@"}}, false, false},
        {"nothing after the comma", {{"png", "data:image/png;base64,"}}, false, false},
        {"a camera without up",
         {{"png", dataUrl}, {"camera", QJsonObject{{"eye", camera["eye"]}, {"dir", camera["dir"]}}}},
         true,
         false},
        {"a camera that is a list", {{"camera", QJsonArray{1, 2}}}, false, false},
    };
    for (const auto& c : cases) {
        const BcfView view = Ifc3dBcf::viewOfAnswer(c.answer, origin);
        EXPECT_EQ(view.png.has_value(), c.picture) << c.name;
        if (c.picture) {
            EXPECT_EQ(*view.png, png) << c.name;
        }
        EXPECT_EQ(view.camera.has_value(), c.hasCamera) << c.name;
    }
    const BcfView full = Ifc3dBcf::viewOfAnswer(QJsonObject{{"camera", camera}}, origin);
    ASSERT_TRUE(full.camera);
    EXPECT_EQ(full.camera->viewPoint, (std::array<double, 3>{101, 197, 7}));
    // Directions are turned without the origin: the viewer's (0, 0, −1) becomes (0, 1, 0). With
    // the origin added it would come out as a point near (100, 201, 5).
    EXPECT_EQ(full.camera->direction, (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(full.camera->upVector, (std::array<double, 3>{0, 0, 1}));
    // The camera above has no fov, so this checks the fallback of 45. The copy with 30 below shows
    // that a value in the answer wins over it.
    EXPECT_EQ(full.camera->fieldOfView, 45) << "without fov";
    QJsonObject narrow = camera;
    narrow["fov"] = 30;
    EXPECT_EQ(Ifc3dBcf::viewOfAnswer(QJsonObject{{"camera", narrow}}, origin).camera->fieldOfView, 30);
    // No answer at all gives an empty view instead of an error; an export whose viewer stays
    // silent relies on that.
    const BcfView none = Ifc3dBcf::viewOfAnswer(std::nullopt, origin);
    EXPECT_FALSE(none.png || none.camera);
}

TEST(Ifc3dBcfRules, NamesOfFoldersAndFilesStayInsideTheReportFolder)
{
    const ZarnDateTime at = ZarnDateTime::local(2026, 3, 5, 9, 7);
    // Slash and colon become underscores while spaces stay, and the time 09:07 is written without
    // its colon, so that the whole name is valid as a file name.
    EXPECT_EQ(Ifc3dBcf::fileName(QStringLiteral("Haus A/B: Stand 1"), at),
              QStringLiteral("Haus A_B_ Stand 1_2026-03-05_0907.bcfzip"));
    // Names of nothing but spaces and dots fall back to Projekt, while the dot inside 1.2 stays.
    // Forbidden characters are replaced one for one and count as content, so <> becomes two
    // underscores and not Projekt.
    const struct {
        const char* given;
        const char* name;
    } cases[] = {
        {"P-2026-01", "P-2026-01"}, {"", "Projekt"},     {"   ", "Projekt"}, {".", "Projekt"}, {"..", "Projekt"},
        {" ... ", "Projekt"},       {"a\\b|c", "a_b_c"}, {"1.2", "1.2"},     {"<>", "__"},     {"\"*?\"", "____"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Ifc3dBcf::namePart(QString::fromUtf8(c.given)), QString::fromUtf8(c.name)) << c.given;
    }
    EXPECT_EQ(Ifc3dBcf::fileName(QStringLiteral(".."), at), QStringLiteral("Projekt_2026-03-05_0907.bcfzip"));

    const QString data = ZarnTestEnv::freshDir(QStringLiteral("bcfdir"));
    // Taken literally, the two dots would lead out of Berichte and put the BCF folder directly
    // under the data folder. The call also creates the folder, which the last check relies on.
    const QString folder = Ifc3dBcf::reportDir(data, QStringLiteral(".."));
    EXPECT_EQ(folder, data + QStringLiteral("/Berichte/Projekt/BCF"));
    EXPECT_TRUE(QDir(folder).exists());
}

TEST(Ifc3dBcfRules, MessagesCountWhatTheImportAndTheExportDid)
{
    // The four counts are, in order: new issues, those already present, those tied to an element
    // and those without an element in this model. The first part of the message stands even at 0;
    // the others are left out when they are 0.
    const struct {
        BcfImportResult result;
        const char* text;
    } imports[] = {
        {{1, 0, 1, 0}, "1 Vorgang aus BCF angelegt · 1 am Bauteil"},
        {{0, 2, 0, 0}, "0 Vorgänge aus BCF angelegt · 2 schon vorhanden"},
        {{3, 1, 2, 1},
         "3 Vorgänge aus BCF angelegt · 2 am Bauteil · 1 ohne Bauteil in diesem Modell · 1 schon vorhanden"},
    };
    for (const auto& c : imports) {
        EXPECT_EQ(Ifc3dBcf::importMessage(c.result), QString::fromUtf8(c.text));
    }
    // Unlike the message, the log line keeps its fixed wording and shows the three counts it has
    // even at 0. The count without an element is not in it.
    EXPECT_EQ(Ifc3dBcf::importLogLine(QStringLiteral("x.bcf"), {3, 1, 2, 1}),
              QStringLiteral("BCF eingelesen: x.bcf – 3 neu, 1 schon vorhanden, 2 am Bauteil"));
    EXPECT_EQ(Ifc3dBcf::exportMessage(1, QStringLiteral("a.bcfzip")),
              QStringLiteral("BCF mit 1 Thema gespeichert: a.bcfzip"));
    EXPECT_EQ(Ifc3dBcf::exportMessage(3, QStringLiteral("a.bcfzip")),
              QStringLiteral("BCF mit 3 Themen gespeichert: a.bcfzip"));
}

TEST(Ifc3dBcfRules, ElementsAreDescribedByNameOrTypeAndTheirStorey)
{
    const Ifc3dModelData model = Ifc3dModelData::fromJson(modelJson);
    // The result is keyed by the element's guid, and the storey's name is looked up in the second
    // list through the guid the element carries: S-EG gives Erdgeschoss.
    const QHash<QString, BcfModelElement> elements = Ifc3dBcf::modelElements(model.elements, model.storeys);
    ASSERT_EQ(elements.size(), 2);
    const BcfModelElement w = elements.value(wall);
    EXPECT_EQ(w.name, QStringLiteral("Wand Süd"));
    EXPECT_EQ(w.typeName, Ifc3dPageState::typeName(QStringLiteral("IFCWALL")));
    EXPECT_EQ(w.storeyGuid, QStringLiteral("S-EG"));
    EXPECT_EQ(w.storeyName, QStringLiteral("Erdgeschoss"));
    const BcfModelElement s = elements.value(slab);
    // The slab has an empty name in the model, so its type name stands in; a topic would otherwise
    // describe the element with nothing.
    EXPECT_EQ(s.name, s.typeName) << "no name of its own";
    EXPECT_TRUE(s.storeyGuid.isEmpty() && s.storeyName.isEmpty());
}

TEST_F(Ifc3dBcfFlow, OpenDefectsGoIntoTheProjectsFolderWithTheViewersViewAndTheViewComesBack)
{
    // One issue for each status: with true the export takes only the open one, with false all
    // three, which is why the second run below counts 3 topics.
    issueAt(wall, "Riss im Putz");
    issueAt(slab, "Fleck", ProjectIssueStatus::done);
    issueAt(wall, "Abplatzung", ProjectIssueStatus::closed);
    Ifc3dBcfPage page("p1", "m1", "Haus A/B: Stand 1");
    page.loadIssues();
    page.ready();
    // The slab is selected before the export, which focuses the wall. Only with two different
    // elements can the check of selectMany tell a restored selection from the focus that the
    // export left.
    page.state->onMessage({{"type", "selection"}, {"guids", QJsonArray{slab}}, {"last", slab}});
    page.state->setMeasure(QStringLiteral("distance"));
    page.sent.clear();
    // Fixes the minute that goes into the file name. It holds until the test ends, so the second
    // export gets the same name.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 9, 7));

    page.run([&] { page.bcf().exportBcf(true); });
    const QString name = QStringLiteral("Haus A_B_ Stand 1_2026-03-05_0907.bcfzip");
    const QString path = bcfFolder(QStringLiteral("N-p1")) + u'/' + name;
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_EQ(page.said.size(), 1);
    EXPECT_EQ(page.said[0].text, QStringLiteral("BCF mit 1 Thema gespeichert: ") + name);
    EXPECT_EQ(page.said[0].action, QStringLiteral("Ordner öffnen"));
    // This order matters: measuring goes off before the first picture, each topic is focused
    // before its snapshot, and the old selection and the whole view come back last.
    EXPECT_EQ(page.commands(), (QStringList{"measure", "focus", "snapshot", "selectMany", "fit"}));
    EXPECT_EQ(page.sent[0].value("mode").toString(), QStringLiteral("off"));
    EXPECT_EQ(page.sent[1].value("guid").toString(), wall);
    EXPECT_EQ(page.sent[3].value("guids").toArray(), QJsonArray{slab}) << "the selection from before";
    // The selection is restored after the export, the measuring mode is not.
    EXPECT_EQ(page.state->measureMode(), QStringLiteral("off"));
    EXPECT_FALSE(page.state->busy());
    EXPECT_TRUE(bcfLog().contains(
        QStringLiteral("BCF exportiert: %1 (1 Themen, 1 Bilder)").arg(QDir::toNativeSeparators(path))))
        << bcfLog().toStdString();

    // Read back with the project's own reader, so these checks cover what was really stored,
    // including the turn of the camera into project coordinates and the unchanged bytes of the
    // picture.
    const QList<BcfTopic> topics = Bcf::readFile(path);
    ASSERT_EQ(topics.size(), 1);
    EXPECT_EQ(topics[0].title, QStringLiteral("Riss im Putz"));
    EXPECT_EQ(topics[0].selection, QStringList{wall});
    ASSERT_TRUE(topics[0].camera && topics[0].snapshot);
    EXPECT_EQ(topics[0].camera->viewPoint, (std::array<double, 3>{101, 197, 7}));
    EXPECT_EQ(topics[0].camera->direction, (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(topics[0].camera->fieldOfView, 45);
    EXPECT_EQ(*topics[0].snapshot, page.png);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The schema check depends on the machine: without formats or without xmllint it is passed
    // over and the test still succeeds.
    if (!ZarnBcfArchive::formats().isEmpty() && ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        EXPECT_EQ(ZarnBcfArchive::schemaFailures(file.readAll()), QStringList());
    }

    // All of them, one view after the other.
    page.sent.clear();
    page.run([&] { page.bcf().exportBcf(false); });
    EXPECT_EQ(page.said.last().text, QStringLiteral("BCF mit 3 Themen gespeichert: ") + name);
    // Measuring is sent off once more although it is off already. Each of the three topics adds
    // its own pair of focus and snapshot, while selection and fit are restored once at the end.
    EXPECT_EQ(page.commands(), (QStringList{"measure", "focus", "snapshot", "focus", "snapshot", "focus", "snapshot",
                                            "selectMany", "fit"}));
    EXPECT_EQ(Bcf::readFile(path).size(), 3) << "the same minute writes over the file before";
}

TEST_F(Ifc3dBcfFlow, NothingHappensBeforeTheViewerIsReadyOrWhenNoIssueTakesPart)
{
    // Neither issue is open, so exportBcf(true) finds nothing to write while exportBcf(false)
    // would find two. That separates the two reasons for doing nothing.
    issueAt(wall, "Riss", ProjectIssueStatus::done);
    issueAt(slab, "Fleck", ProjectIssueStatus::closed);
    Ifc3dBcfPage page("p1", "m1", "Haus A");
    page.loadIssues();
    page.bcf().exportBcf(false);
    // The condition cannot come true, so this just runs the event loop for 100 ms and gives a late
    // command or message the chance to show up. The result is ignored on purpose.
    ZarnSettle::until([] { return false; }, 100);
    EXPECT_TRUE(page.sent.isEmpty());
    EXPECT_TRUE(page.said.isEmpty());
    EXPECT_FALSE(page.state->busy());

    page.ready();
    // Called without run(): the message has to be there as soon as the call returns, with no wait
    // for the viewer.
    page.bcf().exportBcf(true);
    ASSERT_EQ(page.said.size(), 1);
    EXPECT_EQ(page.said[0].text, QStringLiteral("Keine Mängel oder Aufgaben an Bauteilen dieses Modells."));
    EXPECT_EQ(page.said[0].milliseconds, 4000);
    EXPECT_TRUE(page.sent.isEmpty());
    EXPECT_FALSE(QDir(bcfFolder(QStringLiteral("N-p1"))).exists());

    // A project without a number writes into "Projekt".
    ZarnDatabase::instance().database().execute(QStringLiteral("UPDATE projects SET number = '' WHERE id = 'p1'"));
    page.run([&] { page.bcf().exportBcf(false); });
    EXPECT_EQ(QDir(bcfFolder(QStringLiteral("Projekt"))).entryList(QDir::Files).size(), 1);
    ZarnDatabase::instance().database().execute(QStringLiteral("UPDATE projects SET number = '..' WHERE id = 'p1'"));
    // The export before used the real time. Another minute gives the second archive its own name,
    // so two files lie in Projekt instead of one written over.
    const ZarnClock::Override later(ZarnDateTime::local(2030, 1, 1, 0, 0));
    page.run([&] { page.bcf().exportBcf(false); });
    EXPECT_EQ(QDir(bcfFolder(QStringLiteral("Projekt"))).entryList(QDir::Files).size(), 2);
    // This is where the number ".." would lead if it went into the path unchanged.
    EXPECT_FALSE(QFile::exists(ZarnPlatform::dataDirectory() + QStringLiteral("/BCF")));
}

TEST_F(Ifc3dBcfFlow, AViewerThatDoesNotAnswerLeavesTheTopicWithoutAViewAndTheExportGoesOn)
{
    issueAt(wall, "Riss");
    Ifc3dBcfPage page("p1", "m1", "Haus A");
    page.answers = false;
    page.loadIssues();
    page.ready();
    QElapsedTimer waited;
    waited.start();
    // The export ends only after the request for the snapshot has timed out, so this run gets more
    // time than the default of 15 seconds.
    page.run([&] { page.bcf().exportBcf(true); }, 20000);
    // A coarse timer may end the wait a little early.
    EXPECT_GE(waited.elapsed(), Ifc3dPageState::askTimeoutMs * 9 / 10);
    // A request that ran out of time must also be forgotten, or the state would go on waiting for
    // an answer that does not come.
    EXPECT_EQ(page.state->pendingRequests(), 0);
    const QStringList files = QDir(bcfFolder(QStringLiteral("N-p1"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QList<BcfTopic> topics = Bcf::readFile(bcfFolder(QStringLiteral("N-p1")) + u'/' + files[0]);
    ASSERT_EQ(topics.size(), 1);
    EXPECT_FALSE(topics[0].camera || topics[0].snapshot);
    EXPECT_EQ(topics[0].selection, QStringList{wall}) << "the element stays selected in the topic";
    EXPECT_TRUE(bcfLog().contains(QStringLiteral("(1 Themen, 0 Bilder)"))) << bcfLog().toStdString();
}

TEST_F(Ifc3dBcfFlow, AFailedWriteSaysSoAndLeavesNoFileBehind)
{
    issueAt(wall, "Riss");
    Ifc3dBcfPage page("p1", "m1", "Haus A");
    page.loadIssues();
    page.ready();
    // Only targets ending in .bcfzip fail. Other writes go on, so the failure can still be found
    // in the log.
    ZarnPlatform::setWriteFaultForTests(
        [](const QString& target) { return target.endsWith(QLatin1String(".bcfzip")); });
    page.run([&] { page.bcf().exportBcf(true); });
    ASSERT_EQ(page.said.size(), 1);
    EXPECT_TRUE(page.said[0].text.startsWith(QStringLiteral("BCF-Export fehlgeschlagen: ")))
        << page.said[0].text.toStdString();
    EXPECT_TRUE(page.said[0].action.isEmpty());
    // QDir::Hidden is in the filter so that a temporary file with a leading dot, left beside the
    // target, would be noticed as well.
    EXPECT_EQ(QDir(bcfFolder(QStringLiteral("N-p1"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(bcfLog().contains(QStringLiteral("BCF-Export fehlgeschlagen: "))) << bcfLog().toStdString();
    EXPECT_FALSE(page.state->busy());
    EXPECT_FALSE(page.commands().contains(QStringLiteral("fit"))) << "the view stays where the failure left it";
}

TEST_F(Ifc3dBcfFlow, AnExportReadBackIsKnownHereAndBecomesAnIssueAtTheElementInAnotherProject)
{
    issueAt(wall, "Riss im Putz");
    Ifc3dBcfPage page("p1", "m1", "Haus A");
    page.loadIssues();
    page.ready();
    page.run([&] { page.bcf().exportBcf(true); });
    // The clock is not fixed here, so the name of the archive is read from the folder instead of
    // being built.
    const QStringList files = QDir(bcfFolder(QStringLiteral("N-p1"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString archive = bcfFolder(QStringLiteral("N-p1")) + u'/' + files[0];

    auto picker = std::make_shared<Ifc3dBcfFilePick>();
    picker->answer = archive;
    // The file dialog service is shared by the whole process. The old one is put back straight
    // after the import and before the first ASSERT, so a failed check cannot leave the picker in
    // place for other tests.
    const std::shared_ptr<FileDialogService> before = FileDialogService::instance();
    FileDialogService::setInstance(picker);
    page.run([&] { page.bcf().importBcf(); });
    FileDialogService::setInstance(before);
    ASSERT_EQ(picker->asked.size(), 1);
    EXPECT_EQ(picker->asked[0].title, QStringLiteral("BCF-Datei einlesen"));
    EXPECT_EQ(picker->asked[0].allowedExtensions, (QStringList{"bcfzip", "bcf"}));
    // The topic came from an issue of this very project, so the import recognises it and creates
    // no second one.
    EXPECT_EQ(page.said.last().text, QStringLiteral("0 Vorgänge aus BCF angelegt · 1 schon vorhanden"));
    EXPECT_EQ(page.said.last().milliseconds, 8000);

    Ifc3dBcfPage other("p2", "m2", "Haus A");
    other.ready();
    other.run([&] { other.bcf().importFile(archive); });
    EXPECT_EQ(other.said.last().text, QStringLiteral("1 Vorgang aus BCF angelegt · 1 am Bauteil"));
    EXPECT_FALSE(other.state->busy());
    // The page never called loadIssues(); the import itself has to refresh the list. That may
    // happen after finished was emitted, hence the wait here and for the quantities below.
    ASSERT_TRUE(ZarnSettle::until([&] { return other.links().issues().size() == 1; }));
    EXPECT_EQ(other.links().issues()[0].guid, wall);
    EXPECT_EQ(other.links().issues()[0].title, QStringLiteral("Riss im Putz"));
    EXPECT_TRUE(ZarnSettle::until([&] { return other.state->quantities().openIssues == QStringList{wall}; }));
    EXPECT_TRUE(bcfLog().contains(QStringLiteral("BCF eingelesen: %1 – 1 neu, 0 schon vorhanden, 1 am Bauteil")
                                      .arg(QDir::toNativeSeparators(archive))))
        << bcfLog().toStdString();
}

TEST_F(Ifc3dBcfFlow, ADamagedFileIsSaidAndLoggedAndACancelledDialogDoesNothing)
{
    Ifc3dBcfPage page("p1", "m1", "Haus A");
    const QString damaged = ZarnTestEnv::freshDir(QStringLiteral("damaged")) + QStringLiteral("/kaputt.bcfzip");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes start with the signature of a ZIP entry, so the file looks like an archive at
    // first and fails while being read. The space after \x04 also ends the hex escape.
    file.write("PK\x03\x04 kein Archiv");
    file.close();
    page.run([&] { page.bcf().importFile(damaged); });
    ASSERT_EQ(page.said.size(), 1);
    EXPECT_TRUE(page.said[0].text.startsWith(QStringLiteral("Die BCF-Datei konnte nicht gelesen werden: ")))
        << page.said[0].text.toStdString();
    // Asks for more than five characters after the fixed opening, so that the message names a
    // reason and not just that something failed.
    EXPECT_GT(page.said[0].text.size(), QStringLiteral("Die BCF-Datei konnte nicht gelesen werden: ").size() + 5);
    EXPECT_TRUE(bcfLog().contains(QStringLiteral("BCF-Import fehlgeschlagen: "))) << bcfLog().toStdString();
    EXPECT_FALSE(page.state->busy());

    auto picker = std::make_shared<Ifc3dBcfFilePick>();
    const std::shared_ptr<FileDialogService> before = FileDialogService::instance();
    FileDialogService::setInstance(picker);
    // The picker has no answer set, which plays the cancelled dialog. The checks follow directly,
    // without run(), and the one message still counted is that of the damaged file.
    page.bcf().importBcf();
    FileDialogService::setInstance(before);
    EXPECT_EQ(picker->asked.size(), 1);
    EXPECT_FALSE(page.state->busy());
    EXPECT_EQ(page.said.size(), 1);
}
