#pragma once

#include "core/domain/project_issue.h"
#include "core/reports/defect_report.h"
#include "core/reports/report_runs.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class PlanExcerptRenderer;
class ProjectIssueRepository;

// The firms named in a project's tasks and defects and how many of their entries are open.
struct DefectReportCompanies {
    // Sorted by their lower-case names, character by character.
    QStringList names;
    // Firm -> its tasks and defects that are neither done nor closed; 0 keeps a firm listed.
    QMap<QString, int> openCounts;

    // RFIs and issues without a firm are left out; the firm is the trimmed "company".
    static DefectReportCompanies of(const QList<ProjectIssue>& issues);
    // The firms of a file-per-firm run in list order: one with nothing open only with the done
    // entries included.
    QStringList withFiles(bool includeDone) const;
};

// One run of the defect report dialog, from the issues to the written PDFs: one plan excerpt
// renderer for the whole run (its cache trimmed beside it), the entries loaded and built once
// per report, the files written. Synchronous: the dialog runs it as one ZarnTask job, so the
// renderer and its plan documents stay on that job's thread. Errors pass to the caller; files
// written before an error stay.
struct DefectReportRun {
    // Where the reports go.
    enum class Target {
        // The project's report folder, created when missing.
        project,
        // A folder the user chose.
        folder,
        // Nowhere: the one report's bytes come back for the save dialog.
        bytes,
    };

    QString projectId;
    QString location;
    QString name;
    QString number;
    // The creation time: the reports' "Erstellt am" and the day in the file names.
    ZarnDateTime time;
    // One report each, made in this order; for one file per firm each names its firm.
    QList<DefectReportOptions> reports;
    // Reports by firm: a progress line per firm.
    bool perFirm = false;
    Target target = Target::project;
    // With Target::folder.
    QString folder;

    struct Result {
        // Each written file, in the order of the reports.
        QList<ReportRunFile> files;
        // The folder they went to (empty for Target::bytes).
        QString folder;
        // Target::bytes: the report and the name proposed for it.
        QByteArray pdf;
        QString fileName;
    };
    using Progress = std::function<void(const QString& text)>;

    // "Sehr geehrte Damen und Herren," and the request to repair and confirm.
    static QString defaultIntroduction();
    // "Alle Firmen" or "Firma: <firm>", the count of selected entries, "Mängel" or "Mängel und
    // Aufgaben", "nur offene" or "inkl. erledigte", joined by " · ".
    static QString scope(const DefectReportOptions& options);
    // "<number>_Mängelbericht[_<firm>]_<yyyy-mm-dd>.pdf", made file-name safe.
    static QString fileName(const QString& number, const std::optional<QString>& firm, const ZarnDateTime& time);
    // The data folder's "cache/plan_pages".
    static QString cacheDirectory();
    // Starts trimming the plan excerpt cache on the task runner, without waiting for it.
    static void startCacheTrim();

    // Loads and builds every report (each with its two TEMPO lines) and writes it to the target;
    // progress texts go to `progress` on the calling thread.
    static Result run(const DefectReportRun& input, ProjectIssueRepository& issues, const Progress& progress = {});
    // Loads the entries of one report and builds its PDF, as `run` does for each.
    static QByteArray build(const DefectReportRun& input, const DefectReportOptions& options,
                            ProjectIssueRepository& issues, PlanExcerptRenderer& renderer, const QString& author,
                            const Progress& progress);
};
