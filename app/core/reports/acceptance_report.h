#pragma once

#include "core/domain/acceptance_data.h"
#include "core/reports/defect_report.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

class ProjectIssueRepository;

// The acceptance protocol of one acceptance as a PDF, with its defects in the defect report's
// tables and blocks. Synchronous: the caller runs it on a worker and disposes the excerpt
// renderer it made for this one document.
class AcceptanceReport {
public:
    // The linked defects as report entries, in link order; nothing is read without links.
    static QList<DefectReportEntry> loadEntries(ProjectIssueRepository& issues, const AcceptanceProtocol& acceptance,
                                                const DefectReportLoader::RenderExcerpt& renderExcerpt);
    static QByteArray build(const AcceptanceProtocol& acceptance, const QString& creator, const ZarnDateTime& now,
                            const QList<DefectReportEntry>& entries, const QString& location,
                            const QString& projectName, const QString& projectNumber);
    // The legal sentence of the result box for that many defects.
    static QString statement(const AcceptanceProtocol& acceptance, qsizetype defects);
    static QColor resultColor(AcceptanceResult result);
};
