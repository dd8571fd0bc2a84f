/*
 * Drives a CadViewerState against a scripted host and scripted sources, then checks what it
 * reports about titles, errors, markups and leaving. Loading finishes later in the event loop, so
 * open() creates a state, starts it and waits until a scene, an error or a missing converter shows
 * up. The host and the sources belong to the fixture, so their recorded lists and counters keep
 * growing over the states opened within one test. Expected numbers therefore depend on the order
 * of the steps.
 */
#include "core/cad/cad_format.h"
#include "core/cad/cad_markup_repository.h"
#include "core/cad/cad_viewer_state.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/cad_fixture.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers inside the call itself, before the asking method returns, so a test must set reply
// before it calls requestLeave().
struct CadTestHost : CadViewerHost {
    QStringList toasts;
    QStringList questions;
    int leaves = 0;
    CadLeaveChoice reply = CadLeaveChoice::stay;

    void askLeave(const QString& title, const QString& text, std::function<void(CadLeaveChoice)> answer) override
    {
        // Title and text are joined so that one comparison covers both; a later test also searches
        // for the separator.
        questions << title + " | " + text;
        answer(reply);
    }
    void toast(const QString& text) override { toasts << text; }
    void leave() override { ++leaves; }
    void askSaveAs(const CadSaveAsRequest& request, std::function<void(std::optional<QString>)> answer) override
    {
        saveRequests << request.name;
        // An empty answer cancels the save dialog, so the save-as choice must end with the page
        // still open.
        answer(std::nullopt);
    }
    QStringList saveRequests;
};

// The functions from make() capture this, so the object must stay in place and outlive the states
// built from it. In return, flags changed after a state was built take effect at its next call.
struct CadTestSources {
    bool converterInstalled = false;
    std::optional<QString> converted;
    std::optional<QString> failure;
    QStringList conversions;
    QStringList searches;
    std::optional<QString> pdf;

    CadViewerSources make()
    {
        CadViewerSources s;
        s.toDxf = [this](QObject*, const QString& dwg, const QString& cache, CadViewerSources::Done done,
                         CadViewerSources::Failed failed) {
            // Recorded before the outcome is chosen, so failed attempts count too. With
            // converterInstalled set, either failure or converted has to be filled, because an
            // empty converted must not be dereferenced.
            conversions << dwg + " > " + cache;
            if (!converterInstalled)
                failed(std::make_exception_ptr(std::logic_error("kein Konverter")));
            else if (failure)
                failed(std::make_exception_ptr(ZarnError(*failure)));
            else
                done(*converted);
        };
        // Has to match toDxf above: std::logic_error stands for the missing converter, while
        // another type is an ordinary failure whose text is shown. Rethrowing gives access to the
        // type behind the exception_ptr.
        s.converterMissing = [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::logic_error&) {
                return true;
            } catch (...) {
                return false;
            }
        };
        s.pdfFor = [this](const QString& drawing) {
            searches << drawing;
            return pdf;
        };
        return s;
    }
};

class CadViewerStateTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the steps below build on the environment it prepares.
        ZarnDatabaseFixture::SetUp();
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad"));
        CadFixture::writeAll(dir);
        house = QDir(dir).filePath("haus_ac1015.dxf");
        // Some tests assert that a text is absent from the log, so each test gets a log directory
        // of its own.
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    }

    // Returns the state even when loading failed, so callers check scene() before they use it.
    std::unique_ptr<CadViewerState> open(const QString& path, std::optional<QString> pdfPath = std::nullopt)
    {
        auto state =
            std::make_unique<CadViewerState>(CadViewerArgs{dir + "/cache", path, pdfPath, "p1"}, &host, sources.make());
        state->load();
        settle(*state);
        return state;
    }
    static void settle(const CadViewerState& s)
    {
        // qWaitFor keeps the event loop running, which lets results from background work arrive.
        // It checks the condition first, so a state that already shows one of the three outcomes
        // returns at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.scene() || s.error() || s.converterMissing(); }, 20000));
    }
    static QString log() { return ErrorLog::current()->tail().join('\n'); }

    QString dir;
    QString house;
    CadTestHost host;
    CadTestSources sources;
};

} // namespace

TEST_F(CadViewerStateTest, TheTitleBarShowsTheDrawingAndItsUnit)
{
    const nlohmann::ordered_json truth = CadFixture::truth().at("haus_ac1015.dxf");
    const auto s = open(house);
    ASSERT_TRUE(s->scene() && s->session());
    EXPECT_EQ(s->title(), "haus_ac1015.dxf");
    const qint64 segments = truth.at("scene").at("segments").get<qint64>();
    // Guards the comparison below: a fixture without segments would make the count in the subtitle
    // meaningless.
    ASSERT_GT(segments, 0);
    EXPECT_EQ(s->subtitle(), QStringLiteral("AC1015 · %1 Linien · %2 Layer · Einheit mm")
                                 .arg(CadFormat::fmt(double(segments), 0))
                                 .arg(truth.at("scene").at("layers").size()));
    // A DXF is read directly, without passing through the converter.
    EXPECT_TRUE(sources.conversions.isEmpty());
    EXPECT_EQ(sources.searches, QStringList{house});
    EXPECT_FALSE(s->pdfPath());
    EXPECT_EQ(*s->dxfPath(), house);

    // 0.0025 matches none of the named units and so counts as calibrated. Each change must reach
    // the subtitle at once.
    const std::vector<std::pair<double, QString>> units = {
        {0.01, "cm"}, {1.0, "m"}, {0.0025, "kalibriert"}, {0.001, "mm"}};
    for (const auto& [meters, name] : units) {
        s->setMetersPerUnit(meters);
        EXPECT_EQ(s->unitName(), name);
        EXPECT_TRUE(s->subtitle().endsWith("Einheit " + name));
    }
    EXPECT_EQ(CadViewerState::unitName(std::nullopt), "m");
    // Both kinds of slash separate folders, even mixed in one path, and the case of the extension
    // is kept.
    EXPECT_EQ(CadViewerState::sourceName("C:\\Pläne/A\\b.DWG"), "b.DWG");
}

TEST_F(CadViewerStateTest, ADwgWithoutConverterShowsTheHintAndOpensOnRetry)
{
    const QString dwg = QDir(dir).filePath("Plan.DWG");
    // The copy still holds DXF text; the fake converter later answers with house, so nothing
    // depends on real DWG content.
    QFile::copy(house, dwg);
    const auto s = open(dwg);
    EXPECT_TRUE(s->converterMissing());
    EXPECT_FALSE(s->error());
    // A missing converter is a state with its own hint, not a failure, so it must not be logged as
    // one.
    EXPECT_FALSE(log().contains("CAD öffnen fehlgeschlagen"));
    ASSERT_EQ(sources.conversions.size(), 1);
    EXPECT_EQ(sources.conversions[0], dwg + " > " + dir + "/cache");

    sources.converterInstalled = true;
    sources.converted = house;
    QStringList statuses;
    // Connected before retry(), because the conversion status may already be announced during that
    // call.
    QObject::connect(s.get(), &CadViewerState::changed, [&](unsigned) { statuses << s->status(); });
    s->retry();
    // This wait works only if retry() has cleared converterMissing() by now; otherwise it would
    // end immediately without a scene.
    settle(*s);
    ASSERT_TRUE(s->scene());
    EXPECT_FALSE(s->converterMissing());
    EXPECT_TRUE(statuses.contains("DWG wird umgewandelt (ODA File Converter) …"));
    EXPECT_TRUE(statuses.contains("Zeichnung wird gelesen …"));
    // The opened file's name, not the converted one's; the path read is the converted one.
    EXPECT_EQ(s->title(), "Plan.DWG");
    EXPECT_EQ(*s->dxfPath(), house);
    EXPECT_TRUE(log().contains("TEMPO") && log().contains("DWG umwandeln Plan.DWG") &&
                log().contains("CAD lesen Plan.DWG"));
}

TEST_F(CadViewerStateTest, FailuresShowTheirTextAndAreLogged)
{
    sources.converterInstalled = true;
    sources.failure = "DWG konnte nicht umgewandelt werden (Code 3). kaputt";
    const QString dwg = QDir(dir).filePath("plan.dwg");
    const auto s = open(dwg);
    EXPECT_EQ(s->error().value_or(""), "DWG konnte nicht umgewandelt werden (Code 3). kaputt");
    // The log line carries the full path as well as the message shown to the user.
    EXPECT_TRUE(log().contains("CAD öffnen fehlgeschlagen: " + dwg +
                               " – DWG konnte nicht umgewandelt werden (Code 3). kaputt"));

    // This one fails while the DXF is read: toDxf, and with it the failure text set above, is not
    // involved.
    const auto missing = open(QDir(dir).filePath("fehlt.dxf"));
    EXPECT_TRUE(missing->error());
    EXPECT_FALSE(missing->scene());
}

TEST_F(CadViewerStateTest, AGivenPdfIsTakenWithoutASearch)
{
    sources.pdf = "/plans/found.pdf";
    const auto given = open(house, QStringLiteral("/plans/given.pdf"));
    EXPECT_EQ(given->pdfPath().value_or(""), "/plans/given.pdf");
    // Checked before the second open(), which does search and adds to the same list.
    EXPECT_TRUE(sources.searches.isEmpty());
    const auto found = open(house);
    EXPECT_EQ(found->pdfPath().value_or(""), "/plans/found.pdf");
    given->setShowPdf(true);
    EXPECT_TRUE(given->showPdf());
    // No canvas size was given here, and switching to the PDF does not make the drawing count as
    // fitted.
    EXPECT_FALSE(given->fitted());
}

TEST_F(CadViewerStateTest, MarkupsOfTheFileComeWithTheDrawingAndBadOnesAreLeftOut)
{
    // The markup is stored under project p0 while the state opens with p1, so it must be found by
    // the file's path key alone.
    CadMarkupRepository::save(db(), CadMarkup(CadMarkup::newId(), "p0", ZarnDatabase::pathKey(house), "haus_ac1015.dxf",
                                              CadMarkupKind::rect, CadMarkup::defaultColor, {0, 0, 10, 10}, {}, "Ada"));
    const auto s = open(house);
    EXPECT_EQ(s->markups().size(), 1);
    EXPECT_FALSE(s->author().isEmpty());

    // A string where a number belongs makes the points unreadable. Only the markup is dropped; the
    // drawing still has to open.
    db().execute("UPDATE cad_markups SET points_json = '[1,\"a\"]'");
    const auto broken = open(house);
    ASSERT_TRUE(broken->scene());
    EXPECT_TRUE(broken->markups().isEmpty());
    EXPECT_TRUE(log().contains("CAD-Markierungen nicht lesbar: "));
}

TEST_F(CadViewerStateTest, LeavingAsksOnlyForDrawingChanges)
{
    const auto s = open(house);
    ASSERT_TRUE(s->session());
    s->requestLeave();
    EXPECT_EQ(host.leaves, 1);
    EXPECT_TRUE(host.questions.isEmpty());

    const auto edited = open(house);
    CadEditSession& session = *edited->session();
    session.addText("Notiz", "ZARNOVA", 0, 0, 100);
    // Markup steps never hold the page.
    session.pushCustom(CadEditOp::custom(
        "Wolke markieren", [] {}, [] {}));
    host.reply = CadLeaveChoice::stay;
    edited->requestLeave();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0], "Änderungen nicht gespeichert | 1 Änderung an der Zeichnung sind noch nicht "
                                 "gespeichert. Markierungen bleiben in jedem Fall erhalten.");
    // Still the one from the first, unedited state, as both states share the host.
    EXPECT_EQ(host.leaves, 1);

    session.addText("Zwei", "ZARNOVA", 0, 0, 100);
    session.addText("Drei", "ZARNOVA", 0, 0, 100);
    host.reply = CadLeaveChoice::saveAs;
    edited->requestLeave();
    // Three texts were added by now, which also switches the wording to the plural.
    EXPECT_TRUE(host.questions[1].contains("| 3 Änderungen an der Zeichnung"));
    // The leave question's "Speichern unter …" opens the save dialog.
    EXPECT_EQ(host.saveRequests, QStringList{"haus_ac1015_ZARNOVA.dxf"});
    EXPECT_EQ(host.leaves, 1);
    EXPECT_FALSE(edited->closed());

    host.reply = CadLeaveChoice::discard;
    // Discarding releases the session, so the reference taken above must not be used after this
    // call.
    edited->requestLeave();
    EXPECT_EQ(host.leaves, 2);
    EXPECT_TRUE(edited->closed());
    EXPECT_EQ(edited->session(), nullptr);
}

TEST_F(CadViewerStateTest, APageClosedWhileLoadingChangesNothingMore)
{
    // Built by hand because open() would wait until loading is over, and the page has to close
    // before that.
    auto s =
        std::make_unique<CadViewerState>(CadViewerArgs{dir + "/cache", house, std::nullopt, ""}, &host, sources.make());
    s->load();
    s->markClosed();
    int changes = 0;
    // Connected after markClosed(), so only signals sent after closing are counted.
    QObject::connect(s.get(), &CadViewerState::changed, [&](unsigned) { ++changes; });
    // First the background work ends, then the event loop runs to deliver what it queued. Without
    // both, a count of zero would prove nothing.
    ZarnTask::waitForIdle();
    QTest::qWait(200);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(s->scene());
}
