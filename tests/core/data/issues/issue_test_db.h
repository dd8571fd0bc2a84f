/*
 * Sets up the data the issue store tests start from: JSON files in the data folder, rows in the
 * project and plan room tables, and drafts and locations to pass to the store. Rows are inserted
 * directly, so a test can build a state without going through the repository. File paths follow
 * the current ZarnDatabase instance, so dataFile belongs inside a running test, after the fixture
 * has set up its folder.
 */
#pragma once

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The document manager's files in the current test's data folder.
namespace IssueTestFiles {

inline QString dataFile(const QString& name)
{
    return ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') + name;
}

// Creates missing parent folders and replaces an existing file's content. A failed ASSERT_TRUE
// leaves just this helper, so the calling test carries on.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
inline ordered_json readJson(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return ZarnJson::parse(f.readAll());
}

} // namespace IssueTestFiles

// A fresh data folder and a freshly created database for every test.
class IssueStoreTest : public ZarnDatabaseFixture {
protected:
    static NewProjectIssue draft(const QString& projectId, ProjectIssueKind kind, const QString& title)
    {
        NewProjectIssue d;
        d.projectId = projectId;
        d.kind = kind;
        d.title = title;
        d.actor = QStringLiteral("Anna");
        return d;
    }

    // The id also shapes the other texts: "p1" gets number "N-p1" and name "Projekt p1".
    static void insertProject(const QString& id)
    {
        db().insert(QStringLiteral("projects"), {{"id", id},
                                                 {"number", "N-" + id},
                                                 {"name", "Projekt " + id},
                                                 {"created_at", "2024-01-01T00:00:00.000Z"},
                                                 {"updated_at", "2024-01-01T00:00:00.000Z"}});
    }

    static void insertPlanRoom(const QString& id, const QString& projectId, const QString& planPath,
                               const QString& boundary, const QVariant& roomBookId = {}, const QString& number = {},
                               const QString& name = {})
    {
        // Without a roomBookId the room_id is an invalid QVariant, not an empty string.
        db().insert(QStringLiteral("plan_rooms"), {{"id", id},
                                                   {"project_id", projectId},
                                                   {"plan_path", planPath},
                                                   {"boundary_json", boundary},
                                                   {"room_id", roomBookId},
                                                   {"number", number},
                                                   {"name", name},
                                                   {"created_at", "2024-01-01T00:00:00.000Z"},
                                                   {"updated_at", "2024-01-01T00:00:00.000Z"}});
    }

    static QString square(double x0, double y0, double size)
    {
        // Each arg call fills every copy of the lowest placeholder left. square(1, 2, 3) gives the
        // corners (1,2), (4,2), (4,5), (1,5).
        return QStringLiteral(R"([{"dx":%1,"dy":%2},{"dx":%3,"dy":%2},{"dx":%3,"dy":%4},{"dx":%1,"dy":%4}])")
            .arg(x0)
            .arg(y0)
            .arg(x0 + size)
            .arg(y0 + size);
    }

    static ProjectIssueLocation planLocation(const QString& id, const QString& planPath, double x, double y)
    {
        ProjectIssueLocation l;
        l.id = id;
        l.sourceType = QStringLiteral("plan");
        l.planPath = planPath;
        l.x = x;
        l.y = y;
        return l;
    }
};
