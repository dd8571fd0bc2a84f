// The alignment of the viewer's LV positions with the project's AVA: silently after every load and
// from the LV list's header, with a stand-in source.
#include "core/data/zarn_async.h"
#include "core/util/zarn_error.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"

#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

const QString avaProject = QStringLiteral("p-ava");

// The tender rows it is given; fails with a German sentence while `fail` is set. Read on the
// database worker.
class FakeAvaSource : public AvaLvSource {
public:
    QList<AvaLvRow> rows;
    std::atomic<bool> fail = false;
    QList<AvaLvRow> positions(const QString& projectId) override
    {
        EXPECT_EQ(projectId, avaProject);
        if (fail)
            throw ZarnError(QStringLiteral("Die AVA ist nicht erreichbar."));
        return rows;
    }
};

AvaLvRow row(const QString& id, const QString& number, const QString& text)
{
    AvaLvRow r;
    r.id = id;
    r.positionNumber = number;
    r.shortText = text;
    r.unit = QStringLiteral("m²");
    r.tenderCode = QStringLiteral("V-01");
    r.tenderTitle = QStringLiteral("Bodenbeläge");
    return r;
}

struct AvaEnv {
    RecordingHost host;
    std::shared_ptr<FakeAvaSource> source = std::make_shared<FakeAvaSource>();
    std::unique_ptr<PlanViewerSession> session;

    explicit AvaEnv(QList<AvaLvRow> rows)
    {
        ZarnTestDatabase::fresh();
        ZarnTestDatabase::insertProject(avaProject);
        source->rows = std::move(rows);
        PlanViewerParams params;
        params.projectId = avaProject;
        params.avaSource = source;
        session = std::make_unique<PlanViewerSession>(std::move(params));
        session->setHost(&host);
        bool finished = false;
        QObject::connect(session.get(), &PlanViewerSession::loadFinished, session.get(),
                         [&finished] { finished = true; });
        session->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    }
    ~AvaEnv()
    {
        session.reset();
        ZarnAsync::waitForIdle();
    }
    // Runs the alignment and waits for its end.
    void align(bool silent)
    {
        bool done = false;
        session->lv().syncLvFromAva(silent, [&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    }
    std::vector<LvPosition>& positions() { return arrangeDocument(*session).lvPositions; }
};

} // namespace

TEST(PlanLvAvaSession, TheSilentAlignmentAfterLoadAddsSavesAndTellsOnlyWhatItAddedOrLinked)
{
    AvaEnv env({row(QStringLiteral("n1"), QStringLiteral("01.01"), QStringLiteral("Parkett"))});
    ASSERT_EQ(env.positions().size(), 1u);
    EXPECT_EQ(env.positions()[0].id, QStringLiteral("ava_n1"));
    EXPECT_EQ(env.positions()[0].avaNodeId, QStringLiteral("n1"));
    EXPECT_EQ(env.positions()[0].trade, QStringLiteral("Bodenbeläge"));
    EXPECT_TRUE(env.session->savePending());
    EXPECT_EQ(env.host.snacks, QStringList{"AVA-Abgleich: 1 neu aus der AVA."});
    EXPECT_EQ(env.host.snackDurations, QList<int>{1800});

    // Only a text changed: saved, but silent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.session->savePending(); }, 3000));
    env.source->rows[0].shortText = QStringLiteral("Parkett Eiche");
    env.align(true);
    EXPECT_EQ(env.positions()[0].title, QStringLiteral("Parkett Eiche"));
    EXPECT_TRUE(env.session->savePending());
    EXPECT_EQ(env.host.snacks.size(), 1);

    // From the header the same state is told; a position of the viewer alone is counted.
    env.positions().emplace_back(QStringLiteral("own"), QStringLiteral("99"), QStringLiteral("Eigene"), QString(),
                                 QStringLiteral("m"));
    env.align(true);
    EXPECT_EQ(env.host.snacks.size(), 1);
    env.align(false);
    EXPECT_EQ(env.host.snacks.last(), "AVA-Abgleich: 1 nur im Planviewer.");

    // A failing source changes nothing; only the header's run tells it.
    env.source->fail = true;
    env.align(true);
    EXPECT_EQ(env.host.snacks.size(), 2);
    env.align(false);
    EXPECT_EQ(env.host.snacks.last(), "AVA-Abgleich fehlgeschlagen: Die AVA ist nicht erreichbar.");
    EXPECT_EQ(env.positions().size(), 2u);
}

TEST(PlanLvAvaSession, WithoutProjectOrTenderPositionsTheHeaderSaysWhy)
{
    AvaEnv env({});
    EXPECT_TRUE(env.host.snacks.isEmpty());
    env.align(false);
    EXPECT_EQ(env.host.snacks.last(), "In der AVA dieses Projekts gibt es noch keine LV-Positionen.");

    RecordingHost host;
    PlanViewerSession alone{PlanViewerParams{}};
    alone.setHost(&host);
    bool done = false;
    alone.lv().syncLvFromAva(false, [&done] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(host.snacks, QStringList{"Ohne Projekt ist kein AVA-Abgleich möglich."});
}
