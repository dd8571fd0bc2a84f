// The BCF menu of the 3D workspace with the real viewer on a virtual X display: the open defect at
// a wall goes out with the viewer's picture and camera, and comes back in another project.
#include "bim/ifc_3d_bcf.h"
#include "bim/ifc_3d_element_links.h"
#include "bim/ifc_3d_element_tab.h"
#include "bim/ifc_3d_page.h"

#include "core/bim/bcf.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/util/zarn_clock.h"
#include "support/bcf_archive.h"
#include "support/bim_page_driver.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"
#include "support/issue_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// What belongs to one opened page, with a record of its messages in both directions. It is kept
// behind a pointer because the callbacks hold its address.
struct Ifc3dBcfShown {
    std::shared_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dPage> page;
    QStringList snacks;
    QStringList actions;
    QList<QJsonObject> sent;
    QList<QJsonObject> snapshots;
};

class Ifc3dBcfPage : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Without working OpenGL the viewer cannot run, so the test is skipped. The test body is
        // then not run, but TearDown is, and it finds no pages to close.
        if (const QString problem = BimPageDriver::glProblem(); !problem.isEmpty())
            GTEST_SKIP() << problem.toStdString();
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        dir = ZarnTestEnv::freshDir(QStringLiteral("bcfpage"));
        IfcFixture::writeAll(dir);
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
        // The project's number becomes a folder in the path of the exported file, so it has to be
        // set before the export.
        ZarnDatabase::instance().database().execute(
            QStringLiteral("UPDATE projects SET number = '2026-017' WHERE id = 'p1'"));
        ZarnTestDatabase::insertRow(db(), "bim_models", {{"id", "m1"}, {"project_id", "p1"}, {"building", "A"}});
        ZarnTestDatabase::insertRow(db(), "bim_models", {{"id", "m2"}, {"project_id", "p2"}, {"building", "A"}});
    }

    void TearDown() override
    {
        // Pages are closed and pending events handled while the database is still there.
        shown.clear();
        QCoreApplication::processEvents();
        ZarnDatabaseFixture::TearDown();
    }

    // The house's page for the project's model, shown and ready, its issues read.
    Ifc3dBcfShown& open(const QString& project, const QString& model)
    {
        auto s = std::make_unique<Ifc3dBcfShown>();
        Ifc3dPageArgs args;
        args.ifcPath = dir + QStringLiteral("/haus_ifc2x3.ifc");
        args.cacheFolder = dir + QStringLiteral("/cache/ifc3d");
        args.projectId = project;
        args.modelId = model;
        args.modelName = QStringLiteral("Haus A Architektur");
        s->state = std::make_shared<Ifc3dPageState>(args);
        // The list of pages stores pointers, so opening a second page may move the list but leaves
        // this address, and the reference returned to the test, valid.
        Ifc3dBcfShown* raw = s.get();
        // Connected before the page is built, so the first messages to and from the viewer are
        // recorded as well.
        QObject::connect(s->state.get(), &Ifc3dPageState::sending, [raw](const QJsonObject& m) { raw->sent << m; });
        QObject::connect(s->state.get(), &Ifc3dPageState::received, [raw](const QJsonObject& event) {
            if (event.value("type").toString() == u"snapshot")
                raw->snapshots << event;
        });
        Ifc3dPageHost host;
        host.snack = [raw](const QString& text) { raw->snacks << text; };
        host.snackFor = [raw](const QString& text, int) { raw->snacks << text; };
        // The action itself is not kept, just its label, so a test cannot open the folder by
        // accident.
        host.actionSnack = [raw](const QString& text, const QString& label, const std::function<void()>&) {
            raw->snacks << text;
            raw->actions << label;
        };
        s->page = std::make_unique<Ifc3dPage>(s->state, host);
        s->page->resize(1024, 700);
        s->page->show();
        shown.push_back(std::move(s));
        Ifc3dPageState& state = *raw->state;
        // An error text ends the wait early instead of using up the full time. The checks here are
        // EXPECT because ASSERT needs a function that returns void, so the test asserts ready()
        // itself.
        EXPECT_TRUE(BimPageDriver::waitUntil([&] { return state.ready() || !state.errorText().isEmpty(); }, 90000))
            << "the viewer did not report ready";
        EXPECT_TRUE(state.errorText().isEmpty()) << state.errorText().toStdString();
        return *raw;
    }

    // Gives the id of the first element with this name, or an empty string if the model has none.
    QString guidNamed(const Ifc3dPageState& state, const QString& name) const
    {
        for (const QJsonObject& element : state.model().elements)
            if (element.value("n").toString() == name)
                return element.value("g").toString();
        return {};
    }

    static QAction* entry(Ifc3dBcfShown& s, const QString& key)
    {
        return s.page->findChild<QAction*>(QStringLiteral("ifc3d.bcf.") + key);
    }

    QString dir;
    std::vector<std::unique_ptr<Ifc3dBcfShown>> shown;
};

} // namespace

TEST_F(Ifc3dBcfPage, TheOpenDefectAtTheWallGoesOutWithTheViewersPictureAndCameraAndComesBackElsewhere)
{
    Ifc3dBcfShown& house = open("p1", "m1");
    ASSERT_TRUE(house.state->ready());
    const QString wall = guidNamed(*house.state, QStringLiteral("Wand Süd"));
    const QString other = guidNamed(*house.state, QStringLiteral("Wand Nord"));
    ASSERT_FALSE(wall.isEmpty());
    ZarnIssueFixture::atElement("p1", "m1", wall, "Riss im Putz");
    // The issue is written straight to the database, so the page has to read its issues again
    // before the export can find it.
    Ifc3dElementLinks::of(*house.state).loadIssues();
    ASSERT_TRUE(
        BimPageDriver::waitUntil([&] { return Ifc3dElementLinks::of(*house.state).issues().size() == 1; }, 10000));
    // A selection other than the defect's wall, so the export has something to put back. If the
    // model has no such wall, nothing is selected and one command fewer is expected.
    const QStringList former = other.isEmpty() ? QStringList() : QStringList{other};
    house.state->onMessage({{"type", "selection"}, {"guids", QJsonArray::fromStringList(former)}});
    // Measuring is switched on so that the export has to switch it off for the picture. The record
    // is cleared afterwards, so it starts with the export's first command.
    house.state->setMeasure(QStringLiteral("distance"));
    house.sent.clear();
    // The fixed time ends up in the file name as 2026-06-01_1405.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 6, 1, 14, 5));

    ASSERT_TRUE(entry(house, "open"));
    entry(house, "open")->trigger();
    // The message with the folder button comes at the end of a successful export. If it does not
    // come, the failure prints the messages that did.
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return !house.actions.isEmpty(); }, 30000))
        << house.snacks.join(u'|').toStdString();
    const QString name = QStringLiteral("Haus A Architektur_2026-06-01_1405.bcfzip");
    const QString path = ZarnPlatform::dataDirectory() + QStringLiteral("/Berichte/2026-017/BCF/") + name;
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(house.snacks.last(), QStringLiteral("BCF mit 1 Thema gespeichert: ") + name);
    EXPECT_EQ(house.actions.last(), QStringLiteral("Ordner öffnen"));
    EXPECT_TRUE(ErrorLog::current()->tail().join(u'\n').contains(
        QStringLiteral("BCF exportiert: %1 (1 Themen, 1 Bilder)").arg(QDir::toNativeSeparators(path))));

    QStringList commands;
    for (const QJsonObject& m : house.sent)
        commands << m.value("cmd").toString();
    // The order matters: measuring ends and the wall is focused before the picture is taken, and
    // only then do the former selection and the full view come back.
    QStringList expected{"measure", "focus", "snapshot"};
    if (!former.isEmpty())
        expected << "selectMany";
    expected << "fit";
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(house.sent[0].value("mode").toString(), QStringLiteral("off"));
    EXPECT_EQ(house.sent[1].value("guid").toString(), wall);
    if (!former.isEmpty()) {
        EXPECT_EQ(house.sent[3].value("guids").toArray(), QJsonArray::fromStringList(former));
    }
    // Unlike the selection, the measuring mode is not restored after the export.
    EXPECT_EQ(house.state->measureMode(), QStringLiteral("off"));
    EXPECT_FALSE(house.state->busy());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray archive = file.readAll();
    // The schema check depends on the schemas and xmllint being installed. Without them the rest
    // of the test still runs.
    if (!ZarnBcfArchive::formats().isEmpty() && ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        EXPECT_EQ(ZarnBcfArchive::schemaFailures(archive), QStringList());
    }
    const QList<BcfTopic> topics = Bcf::read(archive);
    ASSERT_EQ(topics.size(), 1);
    ASSERT_TRUE(topics[0].snapshot);
    const ZarnBcfArchive::Unpacked entries = ZarnBcfArchive::unpack(archive);
    // The picture returned by the reader has to be, byte for byte, the file in the folder named
    // after the topic's guid.
    EXPECT_EQ(entries.bytes.value(topics[0].guid + QStringLiteral("/snapshot.png")), *topics[0].snapshot);
    const QImage picture = QImage::fromData(*topics[0].snapshot, "PNG");
    ASSERT_FALSE(picture.isNull());
    // The widget's size is in logical pixels and the picture's in device pixels; at a ratio of 2
    // each side doubles.
    const QSize viewSize = house.page->view()->size() * house.page->view()->devicePixelRatioF();
    EXPECT_EQ(picture.size(), viewSize);
    int orange = 0;
    // Every second pixel of every second row is sampled, so 200 hits stand for roughly 800 pixels.
    // A colour like (230, 140, 40) counts, since 230 > 200 and 140 > 60; white and greys do not,
    // because their red does not exceed their green.
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            orange += c.red() > 180 && c.red() > c.green() + 60 && c.green() > c.blue() + 20;
        }
    EXPECT_GT(orange, 200) << "the selected wall in the viewer's orange";

    // The camera is the viewer's eye in project coordinates.
    ASSERT_EQ(house.snapshots.size(), 1);
    const QJsonObject camera = house.snapshots[0].value("camera").toObject();
    const std::array<double, 3> o = house.state->model().origin;
    const QJsonArray eye = camera.value("eye").toArray(), dir = camera.value("dir").toArray(),
                     up = camera.value("up").toArray();
    ASSERT_TRUE(topics[0].camera);
    const BcfCamera& c = *topics[0].camera;
    // The viewer has y pointing up and the project z, so (x, y, z) becomes (x, -z, y) before the
    // model's origin is added. With origin (10, 20, 0) the eye (1, 2, 3) gives (11, 17, 2).
    const std::array<double, 3> point{eye[0].toDouble() + o[0], o[1] - eye[2].toDouble(), eye[1].toDouble() + o[2]};
    // Directions are turned in the same way but not shifted by the origin: (0, 0, -1) becomes (0,
    // 1, 0).
    const std::array<double, 3> direction{dir[0].toDouble(), -dir[2].toDouble(), dir[1].toDouble()};
    const std::array<double, 3> upward{up[0].toDouble(), -up[2].toDouble(), up[1].toDouble()};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(c.viewPoint[i], point[i], 1e-5) << i;
        EXPECT_NEAR(c.direction[i], direction[i], 1e-5) << i;
        EXPECT_NEAR(c.upVector[i], upward[i], 1e-5) << i;
    }
    EXPECT_EQ(c.fieldOfView, 45.0);

    // Read into the same project it is known; in another one it becomes an issue at the wall.
    Ifc3dBcf::of(*house.state).importFile(path);
    // The wait relies on the import marking the page as busy before importFile returns; otherwise
    // it would end at once.
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return !house.state->busy(); }, 10000));
    EXPECT_EQ(house.snacks.last(), QStringLiteral("0 Vorgänge aus BCF angelegt · 1 schon vorhanden"));

    // This page shows the same IFC file, so the wall has the same guid here and the issue can be
    // attached to it.
    Ifc3dBcfShown& second = open("p2", "m2");
    Ifc3dBcf::of(*second.state).importFile(path);
    // The message and the reloaded issues are both awaited, because the checks below need both.
    ASSERT_TRUE(BimPageDriver::waitUntil(
        [&] { return !second.snacks.isEmpty() && Ifc3dElementLinks::of(*second.state).issues().size() == 1; }, 10000));
    EXPECT_EQ(second.snacks.last(), QStringLiteral("1 Vorgang aus BCF angelegt · 1 am Bauteil"));
    // The selection is sent as if the viewer had reported it; the element tab then lists the
    // issues of the wall.
    second.state->onMessage({{"type", "selection"}, {"guids", QJsonArray{wall}}, {"last", wall}});
    auto* tab = second.page->findChild<Ifc3dElementTab*>();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->content().issues.size(), 1);
    EXPECT_EQ(tab->content().issues[0].title, QStringLiteral("Riss im Putz"));
}
