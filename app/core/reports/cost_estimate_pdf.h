#pragma once

#include "core/estimate/cost_calculator.h"
#include "core/reports/report_pdf_kit.h"

#include <QByteArray>
#include <QString>

// A calculated cost estimate as PDF: title, facts, the cost table by group, the sums and the note,
// on the page frame of the report key "kostenermittlung". Plain synchronous code; the panel runs
// it on a task worker.
class CostEstimatePdf {
public:
    static inline const QString reportKey = QStringLiteral("kostenermittlung");

    static QByteArray build(const ReportPdfKit& kit, const QString& projectName, const QString& projectNumber,
                            const CostResult& result);
    // One line of the sums block: the label taking the free width, the value at the right.
    static ReportBlock sum(const ReportPdfKit& kit, const QString& label, const QString& value, bool bold = false);
    // A group's share of the net sum as a German percentage: "77,9 %"; 0 when the net sum is 0.
    static QString share(double total, double net);
    // "<safe(stage)>_<yyyy-mm-dd>".
    static QString fileName(const QString& stage, const ZarnDateTime& now);

    // The kit loaded, the document built and filed in the project's report folder (replacing a
    // file of that name); the file's path.
    static QString write(const QString& projectName, const QString& projectNumber, const CostResult& result);
};
