// The sample project: its plan as a PDF, and the "Musterprojekt" action without its dialogs on the
// stored workspace.
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/demo/demo_project_run.h"
#include "core/demo/demo_project_seeder.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

using ZarnJson::str;

// Builds the plan in memory and writes it in one call. The command's lambda has already cut off
// the word "pdf", so the output path is positional 0 here.
ordered_json demoPdf(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {});
    const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
    const QByteArray bytes = DemoProjectSeeder::buildPlanPdf();
    QString error;
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    return {{"file", str(out)}, {"bytes", bytes.size()}};
}

// Runs a chain of callbacks to its end inside one blocking call: look whether the sample project
// is there, derive the choice, run it, then turn the outcome into JSON. The callbacks write to
// locals of this function by reference, which holds because loop.exec() keeps the function on the
// stack meanwhile.
ordered_json demoSeed(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {}, {QStringLiteral("rebuild"), QStringLiteral("select")});
    const bool rebuild = args.flag(QStringLiteral("rebuild"));
    const bool select = args.flag(QStringLiteral("select"));
    if (rebuild && select)
        throw ZarnError(QStringLiteral("--rebuild und --select schließen sich aus."));
    const QString file = ZarnWorkspace::workspaceFile();
    ZarnWorkspace workspace;
    workspace.replace(loadProbeWorkspace(file));
    workspace.markLoaded();

    QEventLoop loop;
    std::optional<QString> failure;
    std::optional<DemoProjectOutcome> outcome;
    // Both asynchronous steps report errors here. The error is kept as text and thrown only after
    // the loop has ended, since Qt does not carry exceptions through its event loop.
    const auto failed = [&](std::exception_ptr error) {
        failure = ErrorLog::describe(error);
        loop.quit();
    };
    DemoProjectRun::exists(
        &loop,
        [&](bool present) {
            // Stays "create" while the project is absent, even if --rebuild or --select was given.
            DemoProjectChoice choice = DemoProjectChoice::create;
            if (present && !rebuild && !select) {
                failure = QStringLiteral("Das Musterprojekt gibt es bereits: --rebuild oder --select wählen.");
                loop.quit();
                return;
            }
            // With the project present, the check above lets only calls with one of the two flags
            // through, so "not rebuild" means select here.
            if (present)
                choice = rebuild ? DemoProjectChoice::rebuild : DemoProjectChoice::select;
            DemoProjectHost host;
            host.shown = [] { return true; };
            host.redraw = [](const std::function<void()>& change) { change(); };
            // Saves to the file the workspace was read from and calls done afterwards, so the run
            // goes on only once the store has returned. If storing throws, done is not called.
            host.save = [&](std::function<void()> done) {
                storeProbeWorkspace(workspace.data(), file);
                done();
            };
            host.refreshCounts = [](std::function<void()> done) { done(); };
            DemoProjectRun::run(
                &loop, workspace, choice, host,
                [&](const DemoProjectOutcome& result) {
                    outcome = result;
                    loop.quit();
                },
                failed);
        },
        failed);
    loop.exec();
    if (failure)
        throw ZarnError(*failure);
    if (!outcome)
        throw ZarnError(QStringLiteral("Das Musterprojekt wurde nicht fertig angelegt."));
    ordered_json log = ordered_json::array();
    for (const QString& line : outcome->log)
        log.push_back(str(line));
    return {{"log", log},
            {"backup", outcome->backup ? ordered_json(str(*outcome->backup)) : ordered_json()},
            {"active", str(workspace.activeProjectId())}};
}

} // namespace

QList<ZarnToolCommand> probeDemoCommands()
{
    return {
        {QStringLiteral("demo"), QStringLiteral("demo pdf <out.pdf> | seed [--rebuild|--select]"),
         QStringLiteral("the sample plan as a PDF; the sample project created, rebuilt or selected on the stored "
                        "workspace as the administration action does it, without its dialogs"),
         [](const QStringList& a) {
             // value(0) gives an empty string on an empty list, so "demo" without a further word
             // ends in the error below.
             if (a.value(0) == QLatin1String("pdf"))
                 return demoPdf(a.mid(1));
             if (a.value(0) == QLatin1String("seed"))
                 return demoSeed(a.mid(1));
             throw ZarnError(QStringLiteral("demo erwartet „pdf“ oder „seed“."));
         }},
    };
}
