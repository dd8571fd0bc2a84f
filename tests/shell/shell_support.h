#pragma once

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/workspace_records.h"
#include "shell/services/plan_viewer_program.h"
#include "shell/shell_module_registry.h"
#include "support/database_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

namespace ShellTest {

// The program the shell starts as its detached plan viewer, asked each time it starts one.
inline void useViewerProgram(ShellServices& services, std::function<QString()> program)
{
    struct Program : PlanViewerProgram {
        std::function<QString()> name;
        QString program() const override { return name(); }
    };
    auto service = std::make_shared<Program>();
    service->name = std::move(program);
    services.provide<PlanViewerProgram>(service);
}

// A fresh data folder, a closed database and a log of its own in that folder.
inline QString freshStart()
{
    const QString appData = ZarnTestDatabase::fresh();
    ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    return appData;
}

// Lets worker results reach the UI thread until `done` holds (or 10 s pass).
inline bool settle(const std::function<bool()>& done)
{
    return ZarnSettle::until(done);
}

// A plan of the project with one current revision "A" on `pdf`; ids follow the number.
inline ProjectPlan planWithPdf(const QString& projectId, const QString& number, const QString& title,
                               const std::optional<QString>& pdf)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = QStringLiteral("plan-") + number;
    p.number = number;
    p.title = title;
    PlanRevision r;
    r.id = p.planId + QStringLiteral("-a");
    r.revision = QStringLiteral("A");
    r.isCurrent = true;
    r.localPath = pdf;
    p.revisions.append(r);
    return p;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

inline QString logText()
{
    return ErrorLog::current() ? QString::fromUtf8(readFile(ErrorLog::current()->todayFile())) : QString();
}

} // namespace ShellTest
