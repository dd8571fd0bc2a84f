// The plan's scale read from its title block: automatically when a plan's view is restored, on
// request from the scale menu, and the choice among several scales.
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/plan_measurement.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/plan_title_block_reader.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "support/floor_plan_fixture.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString titleProject = QStringLiteral("p-title-block");

// The directory is made once for the process and a drawing is written only if it is not there yet,
// so later calls for the same name reuse the file.
QString fixturePlan(const char* name)
{
    static const QString dir = ZarnTestEnv::freshDir(QStringLiteral("title-block-plans"));
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(name);
    return QFileInfo::exists(path) ? path : ZarnFloorPlanFixture::write(dir, QString::fromLatin1(name));
}

// An A3 sheet with a line of body text and the given words at the bottom right.
QString sheetWith(const QString& name, const QString& label, const QString& scale)
{
    // A new directory for each call, so two tests can use the same file name without sharing a
    // path, and so without sharing anything kept by path.
    const QString path = ZarnTestEnv::freshDir() + QLatin1Char('/') + name;
    // Label and scale share a baseline, 60 points apart, in smaller type than the body text. The
    // label decides the outcome: next to "Maßstab" the scale is applied, next to "Übersicht" it is
    // only proposed.
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(1191, 842), [&](QPainter& p) {
                                                  ZarnPdfFixture::text(p, 40, 60, QStringLiteral("Neubau Wohnhaus"));
                                                  ZarnPdfFixture::text(p, 800, 760, label, 8);
                                                  ZarnPdfFixture::text(p, 860, 760, scale, 8);
                                              }}}));
    return path;
}

struct TitleBlockEnv {
    // Declared before the session, which keeps its address, so that it is destroyed after it.
    RecordingHost host;
    LoadedSession loaded{titleProject, &host};

    PlanViewerSession& session() { return *loaded.session; }
    PlanStateDocument& document() { return arrangeDocument(session()); }
    // Tells how the plan got its scale. No entry gives nullopt, which keeps a plan without a
    // record apart from one recorded as "kein", where reading found no text.
    std::optional<QString> source(const QString& path) const
    {
        const QString* found = loaded.session->document().data().scaleSourceByPlan.find(path);
        return found ? std::optional(*found) : std::nullopt;
    }
    QString scale(const QString& path) const
    {
        const QString* found = loaded.session->document().data().selectedScaleByPlan.find(path);
        return found ? *found : QString();
    }
    // Opening the plan restores its view, which examines the title block.
    void open(const QString& path) { session().openPdfFromPath(path); }
    // Every read and its delivery done.
    void settle()
    {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    bool sourceBecomes(const QString& path, const QString& expected)
    {
        // A missing entry compares unequal to the text, so this keeps waiting until the entry
        // appears, for five seconds at the longest.
        return QTest::qWaitFor([&] { return source(path) == expected; }, 5000);
    }
    // The newest message with an action says the text and offers the label.
    ::testing::AssertionResult offers(const QString& text, const QString& label) const
    {
        if (host.actionSnacks.isEmpty())
            return ::testing::AssertionFailure() << "no message with an action";
        const RecordingHost::ActionSnack& last = host.actionSnacks.last();
        if (last.text != text || last.actionLabel != label)
            return ::testing::AssertionFailure()
                   << last.text.toStdString() << " [" << last.actionLabel.toStdString() << "]";
        return ::testing::AssertionSuccess();
    }
    // Runs the action of the newest message, so there has to be one. The message stays in the
    // list, and the same action can be run again, as the test with two scales does.
    void act() { host.actionSnacks.last().onAction(); }
};

QString logText()
{
    return ErrorLog::current()->tail().join(QLatin1Char('\n'));
}

} // namespace

TEST(TitleBlockScale, ANewlyOpenedPlanOfScale100IsRecordedSilentlyAndItsReadingStored)
{
    // A log directory of its own, so the search below does not find lines written by other tests.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    TitleBlockEnv env;
    const QString plan = fixturePlan("grundriss_eg.pdf");
    env.open(plan);
    ASSERT_TRUE(env.sourceBecomes(plan, QStringLiteral("plankopf")));
    EXPECT_EQ(env.scale(plan), "1:100");
    // 1:100 is also what a plan has before any reading, as the other tests show. Nothing changes
    // for the user, so there is no message, and only the source is recorded.
    EXPECT_TRUE(env.host.snacks.isEmpty()) << env.host.snacks.join('|').toStdString();
    EXPECT_EQ(env.session().scale().scaleTooltip(), "Maßstab aus dem Plankopf gelesen");
    EXPECT_TRUE(logText().contains(QStringLiteral("Plankopf grundriss_eg.pdf: titleBlock:100:100")))
        << logText().toStdString();

    // The source entry can appear while background work is still going on, so the stored reading
    // is looked up only once that is done.
    ZarnAsync::waitForIdle();
    // Reads from the database through a repository of its own, so the check covers what was stored
    // and not what the session remembers.
    const PlanReadingRepository::Readings readings =
        PlanReadingRepository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage).ofProject(titleProject);
    const std::optional<PlanReading> stored = PlanReadingRepository::lookup(readings, plan);
    ASSERT_TRUE(stored);
    // The reader's version is stored with each reading, so raising it means changing this number
    // as well.
    EXPECT_EQ(stored->readerVersion, 3);
    EXPECT_EQ(stored->scaleReading.scale, 100);

    // Once recorded, the plan is left alone: a second restore reads nothing.
    env.document().scaleSourceByPlan.remove(plan);
    env.session().restoreActiveViewState();
    env.settle();
    EXPECT_EQ(env.source(plan), std::nullopt);
}

TEST(TitleBlockScale, AnAppliedScaleCanBeTakenBackButNotItsCalibration)
{
    TitleBlockEnv env;
    // 1:50 differs from the initial 1:100, so this reading changes the plan and has to be
    // announced with a way back.
    const QString plan = sheetWith(QStringLiteral("eg_50.pdf"), QStringLiteral("Maßstab"), QStringLiteral("1:50"));
    env.open(plan);
    ASSERT_TRUE(env.sourceBecomes(plan, QStringLiteral("plankopf")));
    EXPECT_EQ(env.scale(plan), "1:50");
    ASSERT_EQ(env.host.actionSnacks.size(), 1);
    EXPECT_TRUE(env.offers("Maßstab 1:50 aus dem Plankopf übernommen.", "Rückgängig"));
    env.act();
    EXPECT_EQ(env.scale(plan), "1:100");
    // Taking the scale back counts as the user's own choice: the source becomes "hand" instead of
    // returning to no entry.
    EXPECT_EQ(env.source(plan), "hand");
    EXPECT_EQ(env.session().scale().scaleTooltip(), "Maßstab selbst gewählt");

    // On request a calibrated plan is read as well; the reading removes the calibration, and
    // taking the scale back does not return it.
    PlanCalibration calibration;
    calibration.planPath = plan;
    calibration.scaleFactor = 87.5;
    // A calibration is held in two maps, and both are filled so that the removal can be checked in
    // each.
    env.document().calibrationsByPlan.insert(plan, calibration);
    env.document().calibratedScaleByPlan.insert(plan, 87.5);
    // Cleared so that the count of 1 below belongs to the requested reading alone.
    env.host.actionSnacks.clear();
    // The second argument marks a reading the user asked for. It goes ahead although the plan is
    // calibrated, which would keep an automatic one away.
    env.session().scale().readTitleBlockScale(plan, true);
    ASSERT_TRUE(env.sourceBecomes(plan, QStringLiteral("plankopf")));
    EXPECT_FALSE(env.document().calibrationsByPlan.contains(plan));
    EXPECT_FALSE(env.document().calibratedScaleByPlan.contains(plan));
    ASSERT_EQ(env.host.actionSnacks.size(), 1);
    EXPECT_TRUE(env.offers("Maßstab 1:50 aus dem Plankopf übernommen.", "Rückgängig"));
    env.act();
    EXPECT_EQ(env.scale(plan), "1:100");
    EXPECT_FALSE(env.document().calibrationsByPlan.contains(plan));
}

TEST(TitleBlockScale, AScanHasNoTextAndTwoScalesAreLeftToTheUser)
{
    TitleBlockEnv env;
    const QString scan = fixturePlan("scan.pdf");
    env.open(scan);
    ASSERT_TRUE(env.sourceBecomes(scan, QStringLiteral("kein")));
    // Lets late deliveries arrive before the check that nothing was said; otherwise a message
    // could slip in just after it.
    env.settle();
    EXPECT_TRUE(env.host.snacks.isEmpty()) << env.host.snacks.join('|').toStdString();
    EXPECT_EQ(env.session().scale().scaleTooltip(), "Maßstab");

    env.session().scale().readTitleBlockScale(scan, true);
    // The source is already "kein" from the automatic reading, so waiting for it would return at
    // once. The message is what marks the end of this reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.host.snacks.isEmpty(); }, 5000));
    EXPECT_EQ(env.host.snacks, QStringList{"Der Plan hat keine auslesbare Textebene. Maßstab bitte wählen oder eine "
                                           "Referenz messen."});

    const QString two = fixturePlan("zwei_massstaebe.pdf");
    env.open(two);
    ASSERT_TRUE(env.sourceBecomes(two, QStringLiteral("mehrere")));
    // This is the initial scale left in place, not a pick from the two candidates; the source
    // "mehrere" says the question is still open.
    EXPECT_EQ(env.scale(two), "1:100");
    EXPECT_EQ(env.session().scale().scaleTooltip(), "Im Plankopf stehen mehrere Maßstäbe – bitte prüfen");
    ASSERT_EQ(env.host.actionSnacks.size(), 1);
    EXPECT_TRUE(env.offers("Mehrere Maßstäbe im Plankopf: 1:50, 1:100. Welcher gilt für diesen Plan?", "Wählen"));

    // Closing the choice changes nothing; choosing 1:50 sets it by hand.
    env.act();
    // No choice has been set on the host yet, so the question is recorded and goes unanswered. The
    // candidates arrive in ascending order.
    EXPECT_EQ(env.host.scaleQuestions, (QList<QList<int>>{{50, 100}}));
    EXPECT_EQ(env.source(two), "mehrere");
    // The first candidate is 50, which differs from the current scale, so the effect of choosing
    // it can be seen.
    env.host.scaleChoice = [](const QList<int>& candidates) { return candidates.first(); };
    env.act();
    EXPECT_EQ(env.scale(two), "1:50");
    EXPECT_EQ(env.source(two), "hand");
}

TEST(TitleBlockScale, AScaleFoundOnlyOnceIsProposedAutomaticallyAndAppliedOnRequest)
{
    TitleBlockEnv env;
    const QString plan =
        sheetWith(QStringLiteral("lageplan.pdf"), QStringLiteral("Übersicht"), QStringLiteral("1:200"));
    env.open(plan);
    ASSERT_TRUE(env.sourceBecomes(plan, QStringLiteral("vorschlag")));
    // A proposal leaves the scale alone until its action is run.
    EXPECT_EQ(env.scale(plan), "1:100");
    ASSERT_EQ(env.host.actionSnacks.size(), 1);
    EXPECT_TRUE(env.offers("Im Plan steht nur der Maßstab 1:200. Übernehmen?", "Übernehmen"));
    env.act();
    EXPECT_EQ(env.scale(plan), "1:200");
    // Accepting is the user's decision, so the source is "hand" and not "plankopf".
    EXPECT_EQ(env.source(plan), "hand");

    // Back to 1:100, so that the requested reading has something to change.
    env.session().scale().setScaleByHand(QStringLiteral("1:100"));
    env.session().scale().readTitleBlockScale(plan, true);
    // The same sheet that led to "vorschlag" automatically is applied straight away here, because
    // asking for the reading already stands for the consent.
    ASSERT_TRUE(env.sourceBecomes(plan, QStringLiteral("plankopf")));
    EXPECT_EQ(env.scale(plan), "1:200");
    EXPECT_TRUE(env.offers("Im Plan steht nur der Maßstab 1:200 übernommen.", "Rückgängig"));
}

TEST(TitleBlockScale, PlansWithMeasuredContentAFixedScaleOrAnotherEndingAreNeverReadAutomatically)
{
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    TitleBlockEnv env;
    // A sheet that is read and applied when opened without any preparation, as the test of the
    // applied scale shows. A missing source entry below is therefore due to the prepared content
    // or the file name, not to an unreadable sheet.
    const QString source = sheetWith(QStringLiteral("eg_50.pdf"), QStringLiteral("Maßstab"), QStringLiteral("1:50"));
    struct Case {
        const char* what;
        QString fileName;
        // Runs before the plan is opened, because opening restores the view and that starts the
        // examination.
        std::function<void(PlanStateDocument&, const QString&)> prepare;
    };
    const std::vector<Case> cases = {
        {"a measurement", QStringLiteral("a.pdf"),
         [](PlanStateDocument& d, const QString& path) {
             auto length = std::make_shared<LengthMeasurement>();
             length->id = QStringLiteral("m1");
             d.measurementsByPlan[path] = makePlanList<PlanMeasurementPtr>({length});
         }},
        {"a room", QStringLiteral("b.pdf"),
         [](PlanStateDocument& d, const QString& path) {
             ZarnRoom room;
             room.id = QStringLiteral("r1");
             d.roomsByPlan[path] = makePlanList<ZarnRoom>({room});
         }},
        {"a calibration", QStringLiteral("c.pdf"),
         [](PlanStateDocument& d, const QString& path) { d.calibratedScaleByPlan.insert(path, 87.5); }},
        {"a local scale region", QStringLiteral("d.pdf"),
         [](PlanStateDocument& d, const QString& path) {
             // A region with default values is enough: its presence keeps the reading away,
             // whatever it contains.
             d.localScaleRegionsByPlan[path] = makePlanList<LocalScaleRegion>({LocalScaleRegion{}});
         }},
        {"a name not ending in .pdf", QStringLiteral("e.plan"), [](PlanStateDocument&, const QString&) {}},
    };
    for (const Case& c : cases) {
        // Each case gets its own copy and path, so what one case puts into the shared document
        // does not affect the next. QFile::copy refuses to overwrite, and the new directory makes
        // sure there is nothing to overwrite.
        const QString path = ZarnTestEnv::freshDir() + QLatin1Char('/') + c.fileName;
        ASSERT_TRUE(QFile::copy(source, path));
        c.prepare(env.document(), path);
        env.open(path);
        // The checks below expect that nothing happened, so a reading that was wrongly started
        // must get the time to finish and show itself.
        env.settle();
        EXPECT_EQ(env.source(path), std::nullopt) << c.what;
        EXPECT_EQ(env.scale(path), "1:100") << c.what;
        // The log is shared by the cases, so the file names differ and a line can be traced to its
        // case.
        EXPECT_FALSE(logText().contains(QStringLiteral("Plankopf ") + c.fileName)) << c.what;
    }
    EXPECT_TRUE(env.host.snacks.isEmpty()) << env.host.snacks.join('|').toStdString();

    // On request an unreadable file is told, and only logged otherwise.
    const QString missing = ZarnTestEnv::freshDir() + QStringLiteral("/fehlt.pdf");
    env.session().scale().readTitleBlockScale(missing, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.host.snacks.isEmpty(); }, 5000));
    EXPECT_EQ(env.host.snacks, QStringList{"Der Plankopf konnte nicht gelesen werden."});
    // Ends with the colon, because the reason that follows is not part of what is checked.
    EXPECT_TRUE(logText().contains(QStringLiteral("Plankopf nicht lesbar (fehlt.pdf): "))) << logText().toStdString();
}
