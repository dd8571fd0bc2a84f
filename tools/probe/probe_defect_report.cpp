// The plan excerpt of one pin and the defect report of a project, as the report screen makes
// them: one renderer for the run, the whole run on one worker.
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"
#include "core/reports/acceptance_report.h"
#include "core/reports/defect_report.h"
#include "core/reports/plan_excerpt_renderer.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

using ZarnJson::str;

double number(const ZarnToolArgs& args, const QString& name)
{
    bool ok = false;
    const double value = args.requireOption(name).toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 ist keine Zahl.").arg(name));
    return value;
}

// Writes through the atomic helper and turns its failure into a ZarnError with path and reason, so
// a command does not report a file that was not written.
void writeOut(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(path, error));
}

// Runs the job on the task runner and waits for it, as a report screen's run would end.
template <class Job> auto onWorker(Job job)
{
    using Result = decltype(job());
    // One of these two is set by the end of the wait. The optional also allows a Result type that
    // has no default constructor.
    std::optional<Result> result;
    std::exception_ptr failure;
    // The receiver ties the callbacks to this call. It is declared before the loop and lives until
    // the function returns.
    QObject receiver;
    QEventLoop loop;
    // The callbacks hold references to the locals above. That works because the function does not
    // go on before one of them has ended the loop; returning earlier would leave them pointing at
    // a dead frame.
    ZarnTask::run(
        &receiver, std::move(job),
        [&](Result value) {
            result = std::move(value);
            loop.quit();
        },
        [&](std::exception_ptr error) {
            failure = error;
            loop.quit();
        });
    loop.exec();
    // An exception from the job is thrown again on the waiting thread, so a ZarnError raised in
    // the worker reaches the command's caller like one thrown directly.
    if (failure)
        std::rethrow_exception(failure);
    // With the failure excluded, the success callback has run and the optional holds a value.
    return std::move(*result);
}

// Renders the surroundings of one pin on a worker and writes them as a JPEG. Besides the file it
// reports the renderer's counters and the cache folder's content, which shows whether a second run
// was served from the cache.
ordered_json excerpt(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments,
                                                  {QStringLiteral("plan"), QStringLiteral("x"), QStringLiteral("y"),
                                                   QStringLiteral("label"), QStringLiteral("cache")},
                                                  {QStringLiteral("done")});
    const QString out = args.positional(0, QStringLiteral("<Ausgabe.jpg>"));
    const QString plan = args.requireOption(QStringLiteral("plan"));
    const double x = number(args, QStringLiteral("x"));
    const double y = number(args, QStringLiteral("y"));
    const QString label = args.requireOption(QStringLiteral("label"));
    // The pin's colour depends on whether the item is done, and the renderer's own function picks
    // it, as in the two reports below.
    const QColor colour = PlanExcerptRenderer::pinColor(args.flag(QStringLiteral("done")));
    const std::optional<QString> cache = args.option(QStringLiteral("cache"));
    // Set up before rendering, so that messages logged during the run can be returned under "log".
    ErrorLog::init(ZarnDatabase::instance().dataDirectory());

    // Carries the results out of the worker, since the renderer itself does not outlive the job.
    // An empty jpeg means that no excerpt could be made.
    struct Outcome {
        std::optional<QByteArray> jpeg;
        int renderedPages = 0;
        int cacheHits = 0;
    };
    // The inputs are captured by copy, so the job does not depend on this function's locals. The
    // renderer is created, used and disposed of inside the job and so stays on one thread.
    const Outcome outcome = onWorker([=] {
        PlanExcerptRenderer renderer(cache);
        Outcome result{renderer.render(plan, x, y, label, colour), 0, 0};
        // The counters are read after render(), when they include this page, and before dispose().
        result.renderedPages = renderer.renderedPages();
        result.cacheHits = renderer.cacheHits();
        renderer.dispose();
        return result;
    });
    // Checked before writing, so a failed excerpt creates no output file and leaves an existing
    // one alone.
    if (!outcome.jpeg)
        throw ZarnError(QStringLiteral("Für diesen Pin ließ sich kein Planausschnitt erstellen."));
    writeOut(out, *outcome.jpeg);
    // The size is taken by decoding the finished bytes, so it describes the picture as a reader of
    // the file would see it.
    const QImage image = QImage::fromData(*outcome.jpeg, "JPG");
    ordered_json files = ordered_json::array();
    // The folder is listed after the run, sorted by name so the output is stable. Without --cache
    // the list stays empty.
    if (cache) {
        for (const QString& name : QDir(*cache).entryList(QDir::Files, QDir::Name))
            files.push_back(str(name));
    }
    return {{"file", str(out)},
            {"bytes", outcome.jpeg->size()},
            {"width", image.width()},
            {"height", image.height()},
            {"renderedPages", outcome.renderedPages},
            {"cacheHits", outcome.cacheHits},
            {"cacheFiles", files},
            {"log", str(ErrorLog::current() ? ErrorLog::current()->tail().join(QLatin1Char('\n')) : QString())}};
}

// Loads a project's entries with their plan excerpts, builds the PDF on a worker and writes it
// afterwards. Loading and building are timed separately, so a slow report can be traced to one of
// the two.
ordered_json defectReport(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("company")},
                            {QStringLiteral("tasks"), QStringLiteral("done"), QStringLiteral("confirm")});
    const QString out = args.positional(0, QStringLiteral("<Ausgabe.pdf>"));
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    // Catches a value of blanks only, which is empty after trimming.
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    // storedProject gives the number first and the name second, whereas the PDF builders below
    // take the name before the number. Both are texts, so the compiler would not notice a swap.
    const auto [projectNumber, projectName] = storedProject(projectId);
    DefectReportOptions options;
    options.includeTasks = args.flag(QStringLiteral("tasks"));
    options.includeDone = args.flag(QStringLiteral("done"));
    options.company = args.option(QStringLiteral("company"));
    options.confirmation = args.flag(QStringLiteral("confirm"));
    // Excerpts, photos and history are always switched on here, so the run covers the expensive
    // parts of a report.
    options.planExcerpts = true;
    options.photos = true;
    options.history = true;
    // The letter's opening text is set only for a report addressed to one company; a report on all
    // firms has none.
    if (options.company)
        options.introText =
            QStringLiteral("Sehr geehrte Damen und Herren,\n\nbitte beheben Sie die aufgeführten Mängel.");
    const QString cache = QDir(ZarnDatabase::instance().dataDirectory()).filePath(QStringLiteral("cache/plan_pages"));
    // Pruned before the worker starts, so this run's renderer does not use the folder while it is
    // being cleared.
    PlanExcerptRenderer::pruneCache(cache);

    struct Outcome {
        QByteArray pdf;
        qsizetype entries = 0;
        int renderedPages = 0;
        int cacheHits = 0;
        qint64 loadMs = 0;
        qint64 buildMs = 0;
    };
    // Everything the job needs is copied in, including the structured bindings projectNumber and
    // projectName; capturing those requires C++20.
    const Outcome outcome = onWorker([=] {
        Outcome result;
        PlanExcerptRenderer renderer(cache);
        ProjectIssueRepository issues(ZarnDatabase::instance());
        QElapsedTimer timer;
        timer.start();
        // The loader calls the lambda for the excerpt of a pin, and the lambda uses the one
        // renderer by reference, so pins on the same plan share it. Rendering happens during
        // load(), which is why loadMs includes it.
        const QList<DefectReportEntry> entries =
            DefectReportLoader(issues, [&](const DefectReportExcerptRequest& pin) {
                return renderer.render(pin.planPath, pin.x, pin.y, pin.label,
                                       PlanExcerptRenderer::pinColor(pin.completed));
            }).load(projectId, options);
        // restart() returns the time so far and begins again at zero, so buildMs does not contain
        // the loading time.
        result.loadMs = timer.restart();
        result.entries = entries.size();
        // Read after loading, when the excerpts have been rendered, and before the renderer is
        // disposed of.
        result.renderedPages = renderer.renderedPages();
        result.cacheHits = renderer.cacheHits();
        renderer.dispose();
        // The line describing the selection has three parts. With --tasks alone it reads "Alle
        // Firmen · Mängel und Aufgaben · nur offene".
        const QString scope =
            QStringList{options.company ? QStringLiteral("Firma: ") + *options.company : QStringLiteral("Alle Firmen"),
                        options.includeTasks ? QStringLiteral("Mängel und Aufgaben") : QStringLiteral("Mängel"),
                        options.includeDone ? QStringLiteral("inkl. erledigte") : QStringLiteral("nur offene")}
                .join(QStringLiteral(" · "));
        result.pdf = DefectReportPdf::build(QStringLiteral("ZARNOVA Probe"), ZarnClock::nowLocal(), entries, options,
                                            QString(), projectName, projectNumber, scope);
        result.buildMs = timer.elapsed();
        return result;
    });
    writeOut(out, outcome.pdf);
    return {{"file", str(out)},
            {"bytes", outcome.pdf.size()},
            {"entries", outcome.entries},
            {"renderedPages", outcome.renderedPages},
            {"cacheHits", outcome.cacheHits},
            {"loadMs", outcome.loadMs},
            {"buildMs", outcome.buildMs}};
}

// Finds the protocol, makes sure it is an acceptance, then builds its PDF on a worker like the
// defect report. The command takes just the protocol's id; the project is derived from it.
ordered_json acceptancePdf(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("protocol")}, {});
    const QString out = args.positional(0, QStringLiteral("<Ausgabe.pdf>"));
    const QString protocolId = args.requireOption(QStringLiteral("protocol")).trimmed();
    // The repository lists protocols by project, so the project's id has to be found first.
    // Protocols marked as deleted count as not found.
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT project_id FROM project_protocols WHERE id = ? AND deleted_at IS NULL"), {protocolId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt kein Protokoll mit der Kennung „%1“.").arg(protocolId));
    const QString projectId = rows.first().text(QStringLiteral("project_id"));
    std::optional<ProjectProtocol> protocol;
    // The stored row is not enough for the report, so the full protocol is picked from the
    // project's list by its id.
    for (const ProjectProtocol& candidate : ProjectProtocolRepository().listForProject(projectId)) {
        if (candidate.id == protocolId)
            protocol = candidate;
    }
    // Covers two cases with one message: the protocol is not in the list, or it is of another
    // kind. The first test protects the dereference in the second.
    if (!protocol || !AcceptanceProtocolRepository::isAcceptance(*protocol))
        throw ZarnError(QStringLiteral("Das Protokoll „%1“ ist kein Abnahmeprotokoll.").arg(protocolId));
    const AcceptanceProtocol acceptance = AcceptanceProtocolRepository().load(*protocol);
    const auto [projectNumber, projectName] = storedProject(projectId);

    struct Outcome {
        QByteArray pdf;
        qsizetype entries = 0;
    };
    // The acceptance is copied into the job along with the project's texts, and the database
    // access for the entries takes place on the worker.
    const Outcome outcome = onWorker([=] {
        Outcome result;
        // One renderer for this document, without a disk cache.
        PlanExcerptRenderer renderer;
        ProjectIssueRepository issues(ZarnDatabase::instance());
        const QList<DefectReportEntry> entries =
            AcceptanceReport::loadEntries(issues, acceptance, [&](const DefectReportExcerptRequest& pin) {
                return renderer.render(pin.planPath, pin.x, pin.y, pin.label,
                                       PlanExcerptRenderer::pinColor(pin.completed));
            });
        // The excerpts are already part of the entries at this point, so the renderer can go
        // before the PDF is built.
        renderer.dispose();
        result.entries = entries.size();
        result.pdf = AcceptanceReport::build(acceptance, QStringLiteral("ZARNOVA Probe"), ZarnClock::nowLocal(),
                                             entries, QString(), projectName, projectNumber);
        return result;
    });
    writeOut(out, outcome.pdf);
    // "links" counts the issues named in the protocol and "entries" those actually loaded, so a
    // difference shows up in the output. The statement is based on the loaded number.
    return {{"file", str(out)},
            {"bytes", outcome.pdf.size()},
            {"links", acceptance.issueIds.size()},
            {"entries", outcome.entries},
            {"statement", str(AcceptanceReport::statement(acceptance, outcome.entries))}};
}

} // namespace

// The functions registered here share onWorker and writeOut: the document is produced on a worker
// and written only after the job has succeeded.
QList<ZarnToolCommand> probeDefectReportCommands()
{
    return {
        {QStringLiteral("excerpt"),
         QStringLiteral("excerpt --plan <PDF> --x <X> --y <Y> --label <Nr> [--done] [--cache <Ordner>] <Ausgabe.jpg>"),
         QStringLiteral("den Planausschnitt eines Pins als JPEG schreiben, mit den Zählern des Renderers"), excerpt},
        {QStringLiteral("defect-report"),
         QStringLiteral(
             "defect-report --project <ID> [--tasks] [--done] [--company <Firma>] [--confirm] <Ausgabe.pdf>"),
         QStringLiteral("den Mängelbericht eines Projekts als PDF schreiben"), defectReport},
        {QStringLiteral("acceptance-pdf"), QStringLiteral("acceptance-pdf --protocol <ID> <Ausgabe.pdf>"),
         QStringLiteral("das Abnahmeprotokoll einer Abnahme als PDF schreiben"), acceptancePdf},
    };
}
