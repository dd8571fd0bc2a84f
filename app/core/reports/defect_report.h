#pragma once

#include "core/domain/project_issue.h"
#include "core/reports/report_block.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class PlanExcerptRenderer;
class ProjectIssueRepository;
class ReportPdfKit;

// What one defect report covers and shows; fixed for one run.
struct DefectReportOptions {
    bool includeTasks = false;
    bool includeDone = false;
    // Only this firm's issues; none for all firms.
    std::optional<QString> company;
    std::optional<QSet<QString>> onlyIssueIds;
    bool planExcerpts = false;
    bool photos = false;
    bool history = false;
    bool confirmation = false;
    QString introText;
};

struct DefectReportComment {
    std::optional<ZarnDateTime> at;
    QString author;
    QString body;
};

// One issue prepared for a report.
struct DefectReportEntry {
    ProjectIssue issue;
    QString room;
    QString plan;
    std::optional<QByteArray> excerpt;
    // The plan file of the pin when it was not found, so the report can say which one is missing.
    QString missingPlanFile;
    // At most six image files.
    QList<QByteArray> photos;
    // At most five, newest first.
    QList<DefectReportComment> comments;
};

// A pin the loader wants drawn; x and y in the plan viewer's document coordinates.
struct DefectReportExcerptRequest {
    QString planPath;
    double x = 0;
    double y = 0;
    QString label;
    bool completed = false;
};

// Collects a report's entries from the issue store. Synchronous: the report run calls it on its
// worker. Errors of the store and of the excerpt callback reach the caller.
class DefectReportLoader {
public:
    using RenderExcerpt = std::function<std::optional<QByteArray>(const DefectReportExcerptRequest&)>;
    using Progress = std::function<void(const QString&)>;

    DefectReportLoader(ProjectIssueRepository& issues, RenderExcerpt renderExcerpt, Progress onProgress = {});

    QList<DefectReportEntry> load(const QString& projectId, const DefectReportOptions& options) const;

    static bool isImage(const QString& fileName, const QString& mimeType);
    // The excerpt callback on a renderer: each pin in the colour of its issue's state.
    static RenderExcerpt excerptsFrom(PlanExcerptRenderer& renderer);

private:
    ProjectIssueRepository& m_issues;
    RenderExcerpt m_renderExcerpt;
    Progress m_onProgress;
};

// The layout of the defect report; the acceptance report reuses its tables and blocks.
class DefectReportPdf {
public:
    // The PDF bytes. Reads the kit (print layout, company profile) when called.
    static QByteArray build(const QString& creator, const ZarnDateTime& now, const QList<DefectReportEntry>& entries,
                            const DefectReportOptions& options, const QString& location, const QString& projectName,
                            const QString& projectNumber, const QString& scope);

    // One table per run of 40 entries, each with its header row.
    static QList<ReportBlock> overviewTables(const ReportPdfKit& kit, const QList<DefectReportEntry>& entries,
                                             const ZarnDateTime& now);
    static QList<ReportBlock> entryBlocks(const ReportPdfKit& kit, const DefectReportEntry& entry,
                                          const ZarnDateTime& now);
    static QColor statusColor(const ProjectIssue& issue, const ZarnDateTime& now);
    static ReportBlock statusChip(const ReportPdfKit& kit, const ProjectIssue& issue, const ZarnDateTime& now);
    // Due on a day before today's and not finished.
    static bool isOverdue(const ProjectIssue& issue, const ZarnDateTime& now);
    static ReportBlock keepTogether(const ReportBlock& block);

private:
    static ReportBlock overviewTable(const ReportPdfKit& kit, const QList<DefectReportEntry>& entries,
                                     const ZarnDateTime& now);
};
