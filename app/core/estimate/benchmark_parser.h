#pragma once

#include "core/estimate/cost_estimate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The layout found in a benchmark table: column indexes from 0, -1 where the table has no such
// column; `headerRow` -1 when the table has no recognised header.
struct BenchmarkColumns {
    int code = 0;
    int title = 1;
    int unit = 2;
    int low = 3;
    int mid = 4;
    int high = 5;
    int headerRow = -1;
};

// Benchmark values ("Kennwerte") from a table of text cells: pasted from a book or PDF, a CSV or
// text file, the first sheet of a workbook or a GAEB cost file's table. Static and pure.
class BenchmarkParser {
public:
    // The header among the first 15 rows: the first with a code and a middle-value column;
    // the default layout when none has both.
    static BenchmarkColumns columns(const QList<QStringList>& table);
    // The column whose cell matches the first of the words that any cell matches (words before
    // columns); a cell matches a word it equals or that it begins with followed by a blank, "(",
    // "." or "/". -1 when none matches.
    static int _col(const QStringList& row, const QStringList& words, const QSet<int>& skip = {});
    // One benchmark per row after the header with a valid code of the system and a middle value
    // (or a range), the first row of each code and unit; ids empty.
    static QList<CostBenchmark> parse(const QList<QStringList>& table, const QString& buildingType,
                                      const QString& currency, const QString& priceDate, const QString& source,
                                      CostSystem system, double vatIncludedPct);
};
