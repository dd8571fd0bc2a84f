#pragma once

#include "core/ava/controlling_row.h"
#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// What the cost report shows of a project: its controlling rows that carry an amount, its change
// orders and its invoices. Reads the database; callers run it through ZarnAsync.
struct CostReportData {
    // "OENORM", "DIN", "BKP" or "ZARNOVA".
    QString system;
    ControllingRows rows;
    ZarnRows changes;
    ZarnRows invoices;

    // Completes the project's cost structure, then reads the rows in its classification system.
    static CostReportData load(const QString& projectId);
    // A project's classification system, in any case, as a cost system code.
    static QString systemFor(const QString& classificationSystem);
    // The value as a number; missing or null is 0.
    static double n(const QVariantMap& row, const QString& key);
    // The figure summed over `rows`.
    double sum(double ControllingRow::*figure) const;
};

// The cost report as PDF, A4 landscape, in the firm's print layout.
class CostReportPdf {
public:
    static QByteArray build(const QString& creator, const ZarnDateTime& now, const QString& currency,
                            const CostReportData& data, const QString& location, const QString& projectName,
                            const QString& projectNumber);
    // "<number>_Kostenbericht_<yyyy-mm-dd>", the name the report is filed under.
    static QString fileName(const QString& projectNumber, const ZarnDateTime& now);
};
