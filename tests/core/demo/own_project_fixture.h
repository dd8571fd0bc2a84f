#pragma once

#include "core/workspace/zarn_workspace.h"
#include "support/database_fixture.h"

#include <QObject>
#include <QTest>
#include <optional>

// A stored workspace holding one project of the user's own ("own", active), beside which the
// generated projects are built; their runs must leave it as it is.
class OwnProjectFixture : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ProjectInfo other;
        other.id = QStringLiteral("own");
        other.number = QStringLiteral("P-1");
        other.name = QStringLiteral("Eigenes Projekt");
        ShellWorkspace start;
        start.projects = {other};
        start.activeProjectId = other.id;
        workspace.replace(start);
        ASSERT_TRUE(save());
    }

    bool save()
    {
        std::optional<bool> stored;
        workspace.saveChecked([&](bool ok) { stored = ok; });
        return QTest::qWaitFor([&] { return stored.has_value(); }, 20000) && *stored;
    }

    QObject context;
    ZarnWorkspace workspace;
};
