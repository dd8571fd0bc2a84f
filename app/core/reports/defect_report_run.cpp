/*
 * Produces the defect report PDFs of one run: each set of options is loaded into entries, laid out
 * as a PDF and then either written to a folder or returned as bytes. One plan renderer and one
 * author name serve all reports of the run, and they are made one after another in list order. An
 * error leaves the loop at once, so later reports are not started. The firm helpers work on plain
 * issue lists, apart from the run itself, and yield the firms for which separate reports can be
 * made.
 */
#include "core/reports/defect_report_run.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/platform/data_folder.h"
#include "core/reports/plan_excerpt_renderer.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

namespace {

// Releases the renderer's pages and documents however the run ends.
struct RendererRelease {
    // Not owned, so the renderer has to outlive this guard.
    PlanExcerptRenderer& renderer;
    ~RendererRelease() { renderer.dispose(); }
};

// Divides by 1024 * 1024, so 2621440 bytes are passed to the formatter as 2.5.
QString megabytes(qsizetype bytes)
{
    return ZarnFormat::number(double(bytes) / 1048576.0, 1);
}

} // namespace

DefectReportCompanies DefectReportCompanies::of(const QList<ProjectIssue>& issues)
{
    DefectReportCompanies companies;
    for (const ProjectIssue& issue : issues) {
        if (issue.kind == ProjectIssueKind::rfi)
            continue;
        const QString firm = issue.company().trimmed();
        if (firm.isEmpty())
            continue;
        // Adding 0 still inserts the firm, which keeps one with only finished entries in the list.
        // Three entries of which one is finished give 2. Spellings that differ in case count as
        // separate firms.
        companies.openCounts[firm] += isFinished(issue.status) ? 0 : 1;
    }
    companies.names = companies.openCounts.keys();
    // The map hands out its keys in case-sensitive order, and the stable sort keeps that order for
    // names equal in lower case: "ABC" stays before "abc".
    std::stable_sort(companies.names.begin(), companies.names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return companies;
}

QStringList DefectReportCompanies::withFiles(bool includeDone) const
{
    QStringList firms;
    for (const QString& firm : names) {
        if (includeDone || openCounts.value(firm) > 0)
            firms << firm;
    }
    return firms;
}

QString DefectReportRun::defaultIntroduction()
{
    return QStringLiteral("Sehr geehrte Damen und Herren,\n\nim Zuge der Begehung wurden die nachstehend aufgeführten "
                          "Mängel festgestellt. Wir bitten Sie, diese bis zu den angegebenen Fristen zu beheben und "
                          "die Behebung schriftlich zu bestätigen.");
}

QString DefectReportRun::scope(const DefectReportOptions& options)
{
    QStringList parts;
    parts << (options.company ? QStringLiteral("Firma: ") + *options.company : QStringLiteral("Alle Firmen"));
    // An empty set still counts as a selection and prints a count of 0; only an unset one leaves
    // this part out.
    if (options.onlyIssueIds)
        parts << QString::number(options.onlyIssueIds->size()) + QStringLiteral(" ausgewählte Einträge");
    parts << (options.includeTasks ? QStringLiteral("Mängel und Aufgaben") : QStringLiteral("Mängel"));
    parts << (options.includeDone ? QStringLiteral("inkl. erledigte") : QStringLiteral("nur offene"));
    return parts.join(QStringLiteral(" · "));
}

QString DefectReportRun::fileName(const QString& number, const std::optional<QString>& firm, const ZarnDateTime& time)
{
    QString name = number + QStringLiteral("_Mängelbericht");
    if (firm)
        name += QLatin1Char('_') + *firm;
    name += QLatin1Char('_') + ReportFiles::dateStamp(time);
    // The firm is free text, so the whole stem is cleaned before the extension is added.
    return ReportFiles::safe(name) + QStringLiteral(".pdf");
}

QString DefectReportRun::cacheDirectory()
{
    return ZarnPath::join({ZarnPlatform::dataDirectory(), QStringLiteral("cache"), QStringLiteral("plan_pages")});
}

void DefectReportRun::startCacheTrim()
{
    // The folder is worked out on the calling thread when the lambda is created; the job uses its
    // own copy.
    ZarnTask::run(
        nullptr, [folder = cacheDirectory()] { PlanExcerptRenderer::pruneCache(folder); }, [] {});
}

QByteArray DefectReportRun::build(const DefectReportRun& input, const DefectReportOptions& options,
                                  ProjectIssueRepository& issues, PlanExcerptRenderer& renderer, const QString& author,
                                  const Progress& progress)
{
    const DefectReportLoader loader(issues, DefectReportLoader::excerptsFrom(renderer), progress);
    QElapsedTimer timer;
    timer.start();
    const QList<DefectReportEntry> entries = loader.load(input.projectId, options);
    // restart() returns the loading time and sets the timer back to zero, so the second log line
    // measures the PDF layout alone.
    ErrorLog::tempo(QStringLiteral("Mängelbericht: %1 Einträge geladen in %2 ms (%3 Planseiten gerendert, %4 aus dem "
                                   "Zwischenspeicher)")
                        .arg(entries.size())
                        .arg(timer.restart())
                        .arg(renderer.renderedPages())
                        .arg(renderer.cacheHits()));
    // The callback may be empty, and calling an empty std::function throws.
    if (progress)
        progress(QStringLiteral("PDF wird zusammengestellt (%1 Einträge) …").arg(entries.size()));
    const QByteArray pdf = DefectReportPdf::build(author, input.time, entries, options, input.location, input.name,
                                                  input.number, scope(options));
    ErrorLog::tempo(QStringLiteral("Mängelbericht: PDF mit %1 Einträgen in %2 ms (%3 MB)")
                        .arg(entries.size())
                        .arg(timer.elapsed())
                        .arg(megabytes(pdf.size())));
    return pdf;
}

DefectReportRun::Result DefectReportRun::run(const DefectReportRun& input, ProjectIssueRepository& issues,
                                             const Progress& progress)
{
    PlanExcerptRenderer renderer(cacheDirectory());
    // Declared after the renderer and therefore destroyed before it: dispose() runs on a living
    // object, also when an exception leaves this function.
    const RendererRelease release{renderer};
    const QString author = CurrentUser::load();
    QString folder = input.folder;
    // For the project target this replaces whatever folder the input carries.
    if (input.target == Target::project)
        folder = ReportFiles::projectDirectory(input.number, input.projectId);

    Result result;
    result.folder = folder;
    for (const DefectReportOptions& options : input.reports) {
        if (input.perFirm && progress)
            progress(QStringLiteral("Bericht für %1 …").arg(options.company.value_or(QString())));
        const QByteArray pdf = build(input, options, issues, renderer, author, progress);
        const QString name = fileName(input.number, options.company, input.time);
        // Each pass overwrites the bytes and the name, so this target is meant for a single
        // report.
        if (input.target == Target::bytes) {
            result.pdf = pdf;
            result.fileName = name;
            continue;
        }
        // The name depends on number, firm and day alone, so reports of one run need different
        // firms to get different paths.
        const QString path = ZarnPath::join({folder, name});
        ReportFiles::writeBytes(path, pdf);
        // Listed only after writeBytes has returned without throwing.
        result.files << ReportRunFile{path, name};
    }
    return result;
}
