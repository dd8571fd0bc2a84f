/*
 * Checks how an edited drawing gets into a new file: the rules of the save dialog, the conversion
 * of markups into entities, and the save as DXF or DWG. The dialog tests use CadSaveAsDialogState
 * alone. The viewer tests let a host answer with a target path directly, so the dialog's refusals
 * and overwrite warning play no part in them. There the path runs from mark() over
 * markupsToDrawing() into the session and on to saveTo(), which waits for the background work.
 * Results are read from toasts, log and files.
 */
#include "core/cad/cad_save_as.h"
#include "core/cad/cad_viewer_state.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "dxf_test_drawing.h"
#include "support/database_fixture.h"
#include "support/saved_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>

namespace {

// The canonical path drops the "../" and is empty if the file does not exist.
QString cadFakeConverter()
{
    return QFileInfo(ZarnTestEnv::fixture(QStringLiteral("../support/fake_dwg_converter"))).canonicalFilePath();
}

// Creates the file or replaces its content. Leaving the function closes the file, so the bytes can
// be read back right after the call.
void cadTouch(const QString& path, const QByteArray& bytes = "alt")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a caller who needs to know it exists has to
// check for that.
QByteArray cadRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- The dialog's rules ----

class CadSaveAsDialogStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad-save-dialog"));
        source = QDir(dir).filePath("Plan.dxf");
        cadTouch(source);
    }
    CadSaveAsDialogState dialog(const QString& name, const QString& folder = {}) const
    {
        // Null and empty differ here: a folder left out means dir, while "" is passed on, so that
        // the dialog can be tested with an empty folder.
        CadSaveAsDialogState s({folder.isNull() ? dir : folder, name, source, 2});
        return s;
    }

    QString dir;
    QString source;
};

TEST_F(CadSaveAsDialogStateTest, TheProposalAndTheFormatSwitchKeepTheNamesStem)
{
    const CadSaveAsRequest dwg = CadViewerState::saveProposal(QDir(dir).filePath("Plan.DWG"), 3);
    // The stem gets the suffix and the extension becomes lower case, so the proposal never names
    // the original.
    EXPECT_EQ(dwg.name, "Plan_ZARNOVA.dwg");
    EXPECT_EQ(QDir::fromNativeSeparators(dwg.folder), dir);
    EXPECT_EQ(dwg.changeCount, 3);
    EXPECT_EQ(CadSaveAsDialogState(dwg).format(), "dwg");
    const CadSaveAsRequest dxf = CadViewerState::saveProposal(QDir(dir).filePath("Schnitt.A.dxf"), 1);
    // The last extension alone is split off; the dot inside "Schnitt.A" belongs to the stem.
    EXPECT_EQ(dxf.name, "Schnitt.A_ZARNOVA.dxf");
    EXPECT_EQ(CadSaveAsDialogState(dxf).format(), "dxf");

    const struct {
        const char* name;
        const char* format;
        const char* after;
    } switches[] = {{"Plan_ZARNOVA.dwg", "dxf", "Plan_ZARNOVA.dxf"},
                    {"Plan", "dwg", "Plan.dwg"},
                    {"  Plan.DXF ", "dwg", "Plan.dwg"},
                    {"Plan.dxf.dwg", "dxf", "Plan.dxf.dxf"}};
    for (const auto& c : switches) {
        CadSaveAsDialogState s = dialog(c.name);
        s.setFormat(c.format);
        EXPECT_EQ(s.name(), c.after) << c.name;
        EXPECT_EQ(s.format(), c.format) << c.name;
    }
    EXPECT_EQ(CadSaveAsDialogState::introText(1),
              "1 Änderung werden in eine neue Datei geschrieben. Das Original bleibt unverändert.");
    EXPECT_TRUE(CadSaveAsDialogState::introText(4).startsWith("4 Änderungen werden"));
}

TEST_F(CadSaveAsDialogStateTest, SpeichernRefusesBadNamesMissingFoldersAndTheOriginal)
{
    const QString ext = "Der Dateiname muss auf .dxf oder .dwg enden.";
    const QString original = "Das Original wird nicht überschrieben – bitte einen anderen Namen wählen.";
    const QString link = QDir(ZarnTestEnv::freshDir("cad-save-link")).filePath("zum-ordner");
    // A second way to the same folder. Comparing path texts would take Plan.dxf behind the link
    // for another file and allow the original to be overwritten.
    ASSERT_TRUE(QFile::link(dir, link));
    const struct {
        QString folder;
        QString name;
        QString message;
    } cases[] = {{dir, "Plan", ext},
                 {dir, "", ext},
                 {dir, "   ", ext},
                 {dir + "/fehlt", "Neu.dxf", "Der Ordner existiert nicht."},
                 {"", "Neu.dxf", "Der Ordner existiert nicht."},
                 {dir, "Plan.dxf", original},
                 {dir, "PLAN.DXF", original},
                 {dir + "/", " plan.Dxf ", original},
                 {link, "Plan.dxf", original},
                 {dir + "/../" + QFileInfo(dir).fileName(), "Plan.dxf", original}};
    for (const auto& c : cases) {
        CadSaveAsDialogState s = dialog(c.name, c.folder);
        EXPECT_EQ(s.ok(), std::nullopt) << c.folder.toStdString() << " " << c.name.toStdString();
        EXPECT_EQ(s.message(), c.message) << c.folder.toStdString() << " " << c.name.toStdString();
    }
    // A trailing separator names the same target.
    EXPECT_EQ(dialog("Neu.dxf", dir + "/").target(), dialog("Neu.dxf", dir).target());
    // No file of that name exists, so the first press already returns the path, without the spaces
    // and doubled separators.
    EXPECT_EQ(dialog(" Neu.dxf ", " " + dir + "// ").ok(), QDir(dir).filePath("Neu.dxf"));
}

TEST_F(CadSaveAsDialogStateTest, TheOverwriteWarningHoldsOnlyForThePathItWasGivenFor)
{
    const QString other = ZarnTestEnv::freshDir(QStringLiteral("cad-save-other"));
    // Both formats exist in both folders, so each change of folder or format below meets another
    // file that needs its own warning.
    for (const QString& folder : {dir, other}) {
        cadTouch(QDir(folder).filePath("Plan_ZARNOVA.dxf"));
        cadTouch(QDir(folder).filePath("Plan_ZARNOVA.dwg"));
    }
    const QString exists = "Die Datei gibt es schon – nochmals „Speichern“ überschreibt sie.";
    CadSaveAsDialogState s = dialog("Plan_ZARNOVA.dxf");
    EXPECT_EQ(s.ok(), std::nullopt);
    EXPECT_EQ(s.message(), exists);
    // The second press on an unchanged path is the consent, so ok() now returns the target.
    EXPECT_EQ(s.ok(), QDir(dir).filePath("Plan_ZARNOVA.dxf"));

    // Typing in the name takes the warning back: the next "Speichern" checks again.
    s.setName("Plan_ZARNOVA.dx");
    EXPECT_EQ(s.message(), std::nullopt);
    s.setName("Plan_ZARNOVA.dxf");
    EXPECT_EQ(s.ok(), std::nullopt);
    EXPECT_EQ(s.message(), exists);

    // Another folder after the warning warns again for the file there.
    s.setDir(other);
    EXPECT_EQ(s.ok(), std::nullopt);
    EXPECT_EQ(s.message(), exists);
    EXPECT_EQ(s.ok(), QDir(other).filePath("Plan_ZARNOVA.dxf"));

    // So does another format: the warning stays shown, yet the new path is checked.
    CadSaveAsDialogState f = dialog("Plan_ZARNOVA.dxf");
    EXPECT_EQ(f.ok(), std::nullopt);
    f.setFormat("dwg");
    EXPECT_EQ(f.message(), exists);
    // The consent is tied to the .dxf path, but the target is now the .dwg. This press counts as
    // the first for that file, and the next one returns it.
    EXPECT_EQ(f.ok(), std::nullopt);
    EXPECT_EQ(f.ok(), QDir(dir).filePath("Plan_ZARNOVA.dwg"));

    // A new file needs no second press.
    EXPECT_EQ(dialog("Frei.dwg").ok(), QDir(dir).filePath("Frei.dwg"));
}

// ---- Markups into the drawing and the save ----

// Answers the save dialog from a queue of targets (none cancels) and counts its openings.
struct CadSaveTestHost : CadViewerHost {
    QStringList toasts;
    std::vector<CadSaveAsRequest> requests;
    std::deque<std::optional<QString>> targets;
    void askLeave(const QString&, const QString&, std::function<void(CadLeaveChoice)> answer) override
    {
        answer(CadLeaveChoice::stay);
    }
    void toast(const QString& text) override { toasts << text; }
    void leave() override {}
    void askSaveAs(const CadSaveAsRequest& request, std::function<void(std::optional<QString>)> answer) override
    {
        // Recorded before the answer, so a cancelled dialog counts as opened too.
        requests.push_back(request);
        std::optional<QString> target;
        if (!targets.empty()) {
            target = targets.front();
            targets.pop_front();
        }
        answer(target);
    }
};

// A millimetre drawing of four lines on layer "A", opened by the viewer's state.
class CadViewerSaveTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad-save"));
        // A folder below the fresh one. The DWG test finds the intermediate drawing under it, in
        // "edit".
        cache = QDir(ZarnTestEnv::freshDir(QStringLiteral("cad-save-cache"))).filePath("dwg");
        path = QDir(dir).filePath("plan.dxf");
        // The frame measures 30000 × 20000 units, 30 by 20 metres, with line ids 0 to 3 for the
        // removals below.
        cadTouch(path, "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n" +
                           dxfEntities(dxfLine(0, 0, 30000, 0) + dxfLine(30000, 0, 30000, 20000) +
                                       dxfLine(30000, 20000, 0, 20000) + dxfLine(0, 20000, 0, 0)));
    }
    void TearDown() override
    {
        // The fault is set through a static call and would reach into later tests. TearDown also
        // runs after a failed ASSERT, so it is cleared in that case too.
        ZarnPlatform::setWriteFaultForTests({});
        ZarnDatabaseFixture::TearDown();
    }

    void open()
    {
        state = std::make_unique<CadViewerState>(CadViewerArgs{cache, path, std::nullopt, "p1"}, &host);
        state->load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->scene() || state->error(); }, 20000));
        ASSERT_TRUE(state->scene()) << state->error().value_or("").toStdString();
    }
    // Points in the file's coordinates.
    void mark(CadMarkupKind kind, const std::vector<QPointF>& points, const QString& text = {})
    {
        std::vector<QPointF> scene;
        for (const QPointF& p : points)
            scene.push_back(p - QPointF(state->scene()->originX(), state->scene()->originY()));
        state->addMarkup(kind, scene, text);
    }
    // The new entities in id order.
    std::vector<DxfNewEntity> created() const { return state->session()->toEdits().added; }
    void saveTo(const QString& target)
    {
        host.targets.push_back(target);
        // The host answers inside this call and the writing goes on in the background. The wait
        // below relies on saving() being true when the call returns.
        state->saveAs();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->saving(); }, 20000));
    }
    static QString log() { return ErrorLog::current()->tail().join('\n'); }
    static QString sha(const QString& file)
    {
        // A missing file gives the hash of empty content and no error.
        return QCryptographicHash::hash(cadRead(file), QCryptographicHash::Sha256).toHex();
    }

    QString dir;
    QString cache;
    QString path;
    CadSaveTestHost host;
    // Stands after the host it points to, so it is destroyed before it.
    std::unique_ptr<CadViewerState> state;
};

} // namespace

TEST_F(CadViewerSaveTest, MarkupsAloneAreNoDrawingChangeAndOpenNoDialog)
{
    open();
    mark(CadMarkupKind::rect, {{100, 100}, {900, 700}});
    // The markup gave the session an undo step but no drawing change. The save goes by the latter
    // and ends in a message.
    state->saveAs();
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(host.toasts.back(),
              "Keine Änderungen an der Zeichnung. Markierungen sind bereits im Projekt gespeichert.");
    EXPECT_FALSE(state->saving());
}

TEST_F(CadViewerSaveTest, MarkupsBecomeEntitiesOnTheirLayerInTheDrawingsUnit)
{
    open();
    mark(CadMarkupKind::cloud, {{1000, 1000}, {4000, 3000}});
    // 10 m long: the head is capped at 0.6 m, 600 units.
    mark(CadMarkupKind::arrow, {{0, 5000}, {10000, 5000}});
    mark(CadMarkupKind::text, {{2000, 8000}}, "Prüfen");
    const size_t steps = state->session()->undoStack().size();
    state->setTool(CadTool::mkSelect);
    state->markupsToDrawing();

    EXPECT_EQ(host.toasts.back(), "3 Markierungen auf den Layer „ZARNOVA_MARKIERUNG“ übernommen – mit „Speichern "
                                  "unter …“ in eine neue Datei schreiben.");
    // Three markups give four steps, one for each new entity, because an arrow is drawn as two:
    // shaft and head.
    EXPECT_EQ(state->session()->undoStack().size(), steps + 4);
    EXPECT_EQ(state->tool(), CadTool::select);
    EXPECT_TRUE(state->session()->hasDrawingChanges());
    const std::vector<DxfNewEntity> added = created();
    // The size is asserted first, as the positions below are read without further checks. They
    // follow the order in which the markups were added.
    ASSERT_EQ(added.size(), 4u);
    for (const DxfNewEntity& e : added)
        EXPECT_EQ(dxfLayerOf(e), "ZARNOVA_MARKIERUNG");

    const auto& cloud = std::get<DxfNewPolyline>(added[0]);
    EXPECT_TRUE(cloud.closed);
    // A bump has 8 points of two numbers each, so a cloud of whole bumps is a multiple of 16.
    EXPECT_EQ(cloud.points.size() % 16, 0u);
    const auto& shaft = std::get<DxfNewPolyline>(added[1]);
    EXPECT_EQ(shaft.points, (std::vector<double>{0, 5000, 10000, 5000}));
    const auto& head = std::get<DxfNewPolyline>(added[2]);
    ASSERT_EQ(head.points.size(), 6u);
    // The head starts 600 units behind the tip, at x = 9400, and spreads 0.45 × 600 = 270 to
    // either side: y = 5270 and 4730, with the tip between them.
    EXPECT_NEAR(head.points[0], 10000 - 600, 1e-6);
    EXPECT_NEAR(head.points[1], 5000 + 0.45 * 600, 1e-6);
    EXPECT_NEAR(head.points[2], 10000, 1e-6);
    EXPECT_NEAR(head.points[5], 5000 - 0.45 * 600, 1e-6);
    const auto& text = std::get<DxfNewText>(added[3]);
    EXPECT_EQ(text.text, "Prüfen");
    // In a drawing in millimetres this is a text height of 0.25 m.
    EXPECT_DOUBLE_EQ(text.height, 250);
    EXPECT_NEAR(text.x, 2000, 1e-6);

    // The markups stay, in the list and in the table.
    EXPECT_EQ(state->markups().size(), 3);
    // The rows are written by a worker, so they can be counted only once it is idle.
    ZarnAsync::waitForIdle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cad_markups WHERE deleted_at IS NULL").toInt(), 3);

    // In metres a short arrow's head is a quarter of it; one markup is counted alone.
    state->setMetersPerUnit(1);
    state->deleteMarkup(state->markups()[0]);
    // The first delete shifted the list to arrow and text, so index 1 is the text and the arrow is
    // left.
    state->deleteMarkup(state->markups()[1]);
    ASSERT_EQ(state->markups().size(), 1);
    state->markupsToDrawing();
    EXPECT_TRUE(host.toasts.back().startsWith("1 Markierung auf den Layer „ZARNOVA_MARKIERUNG“"));
    const std::vector<DxfNewEntity> again = created();
    // Four entities from the first run plus shaft and head of the arrow, so the new head is the
    // last one.
    ASSERT_EQ(again.size(), 6u);
    const auto& metreHead = std::get<DxfNewPolyline>(again[5]);
    // With one metre per unit the cap of 0.6 m is 0.6 units instead of 600, so the head starts at
    // x = 9999.4.
    EXPECT_NEAR(metreHead.points[0], 10000 - 0.6, 1e-6);
}

TEST_F(CadViewerSaveTest, FlatCloudsAndEmptyArrowsAddNoBrokenGeometry)
{
    open();
    // No height, so there is no rectangle to put bumps around; the cloud becomes an open line
    // between its two points.
    mark(CadMarkupKind::cloud, {{1000, 1000}, {5000, 1000}});
    mark(CadMarkupKind::cloud, {{1000, 1000}, {1000, 1000}});
    // Start and end coincide, so the arrow has no direction and neither shaft nor head is added.
    mark(CadMarkupKind::arrow, {{300, 300}, {300, 300}});
    state->markupsToDrawing();
    // Every markup is counted, though two add nothing.
    EXPECT_TRUE(host.toasts.back().startsWith("3 Markierungen"));
    const std::vector<DxfNewEntity> added = created();
    ASSERT_EQ(added.size(), 1u);
    const auto& line = std::get<DxfNewPolyline>(added[0]);
    EXPECT_FALSE(line.closed);
    EXPECT_EQ(line.points, (std::vector<double>{1000, 1000, 5000, 1000}));
}

TEST(CadCloudPointsTest, EightPointsPerBumpRunOutsideTheRectangle)
{
    // 600 × 300: bumps of 50, so 12 on the long sides and 6 on the short ones.
    const std::vector<QPointF> points = CadViewerState::cloudPoints({600, 300}, {0, 0});
    ASSERT_EQ(points.size(), size_t(8 * (12 + 6 + 12 + 6)));
    EXPECT_EQ(points.front(), QPointF(0, 0));
    // Each bump takes 8 points, so this is the start of the second one, 50 units along the side.
    EXPECT_EQ(points[8], QPointF(50, 0));
    // The top of the first bump, 0.9 of its half width below the bottom side.
    EXPECT_NEAR(points[4].x(), 25, 1e-9);
    EXPECT_NEAR(points[4].y(), -0.9 * 25, 1e-9);
    for (const QPointF& p : points) {
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        // The comparisons are strict, because points where two bumps meet lie exactly on the edge.
        EXPECT_FALSE(p.x() > 0 && p.x() < 600 && p.y() > 0 && p.y() < 300) << p.x() << "," << p.y();
    }
    // A tall narrow cloud still has a bump on its short sides.
    EXPECT_EQ(CadViewerState::cloudPoints({0, 0}, {1, 300}).size(), size_t(8 * (1 + 30 + 1 + 30)));
    EXPECT_TRUE(CadViewerState::cloudPoints({0, 0}, {0, 300}).empty());
    EXPECT_TRUE(CadViewerState::cloudPoints({5, 5}, {5, 5}).empty());
}

TEST_F(CadViewerSaveTest, ASaveWritesANewFileAndLeavesTheOriginalAndTheSessionAsTheyWere)
{
    open();
    // Taken before any change, so the comparison after the save shows that the original kept its
    // bytes.
    const QString before = sha(path);
    state->session()->remove({0, 1});
    mark(CadMarkupKind::cloud, {{1000, 1000}, {4000, 3000}});
    mark(CadMarkupKind::rect, {{5000, 5000}, {8000, 7000}});
    mark(CadMarkupKind::line, {{0, 0}, {9000, 9000}});
    state->markupsToDrawing();

    const QString target = QDir(dir).filePath("plan_ZARNOVA.dxf");
    saveTo(target);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].name, "plan_ZARNOVA.dxf");
    // Two removed lines plus three new entities. A cloud, a rectangle and a line give one entity
    // each.
    EXPECT_EQ(host.requests[0].changeCount, 5);
    EXPECT_EQ(host.toasts.back(),
              "Gespeichert: plan_ZARNOVA.dxf · 2 gelöscht · 3 neu · neuer Layer ZARNOVA_MARKIERUNG");
    EXPECT_TRUE(log().contains("[INFO] CAD gespeichert: " + QDir::toNativeSeparators(target) +
                               " (2 gelöscht, 3 neu, neuer Layer ZARNOVA_MARKIERUNG)"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("[TEMPO] CAD speichern " + QDir::toNativeSeparators(target) + ": "));
    EXPECT_EQ(sha(path), before);

    const CadScene reread = CadScene::open(target);
    // Starting at -1 tells a layer that is missing from one that is there but empty.
    qint64 onLayer = -1, total = 0;
    for (const CadLayer& layer : reread.layers()) {
        total += layer.count;
        if (layer.name == "ZARNOVA_MARKIERUNG")
            onLayer = layer.count;
    }
    EXPECT_EQ(onLayer, 3);
    // Four lines, less the two removed, plus the three markups.
    EXPECT_EQ(total, 4 - 2 + 3);

    // The session keeps its changes: the button stays, leaving still asks, another save writes them again.
    EXPECT_TRUE(state->session()->hasDrawingChanges());
    EXPECT_FALSE(state->mayLeave());
    EXPECT_FALSE(state->saving());
    const QString again = QDir(dir).filePath("zweite.dxf");
    saveTo(again);
    // Equal bytes show that the first save left the session unchanged and that the output depends
    // on the edits alone.
    EXPECT_EQ(cadRead(again), cadRead(target));

    // A cancelled dialog starts nothing.
    host.toasts.clear();
    host.targets.push_back(std::nullopt);
    state->saveAs();
    // Two saves and the cancelled one: the dialog did open, so it was the missing answer that
    // stopped the save.
    EXPECT_EQ(host.requests.size(), 3u);
    EXPECT_FALSE(state->saving());
    EXPECT_TRUE(host.toasts.isEmpty());
}

TEST_F(CadViewerSaveTest, ADwgTargetGoesThroughTheIntermediateAndNeedsTheConverter)
{
    const ZarnSavedEnv env{"ZARNOVA_ODA_CONVERTER", "PATH", "FAKE_DWG_MODE", "FAKE_DWG_DXF", "FAKE_DWG_LOG"};
    const QString bin = ZarnTestEnv::freshDir(QStringLiteral("cad-save-bin"));
    // An empty folder as the whole search path, so a converter installed on the machine is not
    // found and cannot change the result.
    qputenv("PATH", QFile::encodeName(bin));
    qunsetenv("ZARNOVA_ODA_CONVERTER");
    qunsetenv("FAKE_DWG_MODE");
    qunsetenv("FAKE_DWG_DXF");
    qunsetenv("FAKE_DWG_LOG");
    open();
    state->session()->remove({3});
    const QString target = QDir(dir).filePath("plan_ZARNOVA.dwg");
    // The edited drawing is first written as DXF into the cache, under the source's name, and then
    // converted from there.
    const QString intermediate = QDir(cache).filePath("edit/plan.dxf");
    saveTo(target);
    EXPECT_EQ(host.toasts.back(), "Für DWG wird der ODA File Converter benötigt – bitte als DXF speichern oder den "
                                  "Konverter installieren.");
    EXPECT_FALSE(log().contains("CAD speichern fehlgeschlagen"));
    EXPECT_FALSE(log().contains("CAD gespeichert"));
    EXPECT_FALSE(QFile::exists(target));
    // The intermediate exists although no DWG was made: it is written before the converter is
    // needed.
    const QByteArray written = cadRead(intermediate);
    ASSERT_FALSE(written.isEmpty());

    // With the converter the target holds its output of that intermediate.
    qputenv("ZARNOVA_ODA_CONVERTER", QFile::encodeName(cadFakeConverter()));
    saveTo(target);
    EXPECT_EQ(host.toasts.back(), "Gespeichert: plan_ZARNOVA.dwg · 1 gelöscht");
    // The fake hands on its input unchanged, so equal bytes prove that it was given this
    // intermediate.
    EXPECT_EQ(cadRead(target), written);
    EXPECT_EQ(cadRead(intermediate), written);

    // A failing run is told and logged; the DWG there stays as it was.
    qputenv("FAKE_DWG_MODE", "fail");
    saveTo(target);
    EXPECT_TRUE(host.toasts.back().startsWith("Speichern fehlgeschlagen: DWG konnte nicht geschrieben werden (Code 3)"))
        << host.toasts.back().toStdString();
    EXPECT_TRUE(log().contains("[INFO] CAD speichern fehlgeschlagen: DWG konnte nicht geschrieben werden"));
    // The converter failed, but the DWG from the save before is still complete.
    EXPECT_EQ(cadRead(target), written);
}

TEST_F(CadViewerSaveTest, AFailedWriteIsToldAndLeavesAnExistingTargetUnchanged)
{
    open();
    state->session()->remove({2});
    const QString locked = QDir(dir).filePath("gesperrt");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString target = QDir(locked).filePath("plan_ZARNOVA.dxf");
    cadTouch(target, "vorher");
    // Without the write right no new file can be created in the folder, which also stops a save
    // that goes through a temporary file.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Without write rights for the folder, or as a user who has them anyway, the write fails.
    ZarnPlatform::setWriteFaultForTests([target](const QString& to) { return to == target; });
    saveTo(target);
    // The folder gets its rights back before the checks, so a failing one cannot leave behind a
    // folder that is hard to remove.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(host.toasts.back().startsWith("Speichern fehlgeschlagen: Die Datei „" +
                                              QDir::toNativeSeparators(target) + "“ konnte nicht geschrieben werden."))
        << host.toasts.back().toStdString();
    EXPECT_TRUE(log().contains("[INFO] CAD speichern fehlgeschlagen: Die Datei"));
    EXPECT_EQ(cadRead(target), "vorher");
    // No other visible file lies beside the target, so the failed attempt left no partial output
    // there.
    EXPECT_EQ(QDir(locked).entryList(QDir::Files), QStringList{"plan_ZARNOVA.dxf"});
    EXPECT_FALSE(state->saving());
    // The edits are still in the session, so the user can try again with another target.
    EXPECT_TRUE(state->session()->hasDrawingChanges());
}
