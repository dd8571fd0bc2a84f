#pragma once

#include "core/data/zarn_async.h"
#include "planviewer/page/plan_viewer_session.h"
#include "support/database_fixture.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A loaded session of its own project on a fresh data folder, without a plan view; the host, when
// given, answers its questions.
struct LoadedSession {
    std::unique_ptr<PlanViewerSession> session;

    explicit LoadedSession(const QString& project, PlanViewerSessionHost* host = nullptr)
    {
        ZarnTestDatabase::fresh();
        ZarnTestDatabase::insertProject(project);
        PlanViewerParams params;
        params.projectId = project;
        session = std::make_unique<PlanViewerSession>(std::move(params));
        session->setHost(host);
        session->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->state().loaded; }, 5000));
    }
    ~LoadedSession()
    {
        session.reset();
        ZarnAsync::waitForIdle();
    }
};
