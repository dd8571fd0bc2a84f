// The benchmark import where it is hot: the parser on a large pasted table, the first sheet of a
// large workbook read and parsed, and a large GAEB cost file read.
//
//   bench_benchmark_import
//
// Goals: a 5,000-row paste parsed under 50 ms; a 5,000-row workbook read and parsed under
// 300 ms; a GAEB file of 10,000 items read under 500 ms.
#include "bench_env.h"
#include "bench_timing.h"
#include "core/ava/lv_paste_parser.h"
#include "core/ava/offer_files.h"
#include "core/estimate/benchmark_parser.h"
#include "core/estimate/gaeb_cost_reader.h"
#include "core/files/xlsx_reader.h"
#include "support/xlsx_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using ZarnBenchTiming::timed;

constexpr int rows = 5000;
constexpr int gaebItems = 10000;

// Sorts its own copy, so the caller's rounds keep their order. Seven values give the fourth
// smallest, an even count the upper of the two middle ones; the list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// DIN 276 codes 100.1 … in rows of six cells.
QList<QStringList> table()
{
    QList<QStringList> list{{"KG", "Bezeichnung", "Einheit", "von", "Mittel", "bis"}};
    // The index after the point keeps the codes distinct. Row 123 has the code 323.123, "1.223,50"
    // as its lower value and "1623 €/m²" as its mean, so the cells mix German number format, a
    // unit suffix and a range as text.
    for (int i = 0; i < rows; ++i)
        list.append({QStringLiteral("%1.%2").arg(300 + i % 100).arg(i), QStringLiteral("Kostengruppe %1").arg(i),
                     QStringLiteral("m² BGF"), QStringLiteral("1.%1,50").arg(100 + i % 900),
                     QStringLiteral("%1 €/m²").arg(1500 + i), QStringLiteral("1.800 – 2.100")});
    return list;
}

// Each item holds a nested CostElement with the same number, so the text has twice as many
// elements as gaebItems. Item 123 gets number 323, quantity 33 and the IT value 1123.
QString gaebText()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><GAEB><Award><DP>50</DP><ElmtCost>");
    for (int i = 0; i < gaebItems; ++i)
        xml += QStringLiteral("<CostElement><ERNo>%1</ERNo><LblTx>Element %2</LblTx><Qty>%3</Qty><QU>m²</QU>"
                              "<IT>%4</IT><CostElement><ERNo>%1</ERNo><Qty>1</Qty></CostElement></CostElement>")
                   .arg(300 + i % 100)
                   .arg(i)
                   .arg(10 + i % 50)
                   .arg(1000 + i);
    return xml + QStringLiteral("</ElmtCost></Award></GAEB>");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<QStringList> rowsOfTable = table();
    QString pasted;
    // Tabs between cells and a newline after each row, the form in which a copied spreadsheet
    // range arrives as text.
    for (const QStringList& row : rowsOfTable)
        pasted += row.join(u'\t') + u'\n';
    const QByteArray workbook = XlsxBuilder::workbook(rowsOfTable);
    const QString gaeb = gaebText();

    std::vector<double> paste;
    std::vector<double> sheet;
    std::vector<double> cost;
    qsizetype found = 0;
    qsizetype items = 0;
    // The three measurements take turns within a round, so a slow spell of the machine does not
    // fall on one of them alone, and the median drops a slow first round.
    for (int round = 0; round < 7; ++round) {
        // Splitting the text is part of the time, as is freeing the parsed result, a temporary
        // that dies inside the lambda.
        paste.push_back(timed([&] {
            found =
                BenchmarkParser::parse(LvPasteParser::splitText(pasted), {}, "EUR", {}, "BKI", CostSystem::din276, 19)
                    .size();
        }));
        sheet.push_back(timed([&] {
            found =
                BenchmarkParser::parse(XlsxReader::rows(workbook), {}, "EUR", {}, "BKI", CostSystem::din276, 19).size();
        }));
        cost.push_back(timed([&] { items = GaebCostReader::read(gaeb, CostSystem::din276).size(); }));
    }
    // The goals are only printed: a missed one does not change the exit code.
    std::printf("paste of %d rows split and parsed (%lld values): median %.2f ms (goal < 50 ms)\n", rows,
                static_cast<long long>(found), median(paste));
    std::printf("workbook of %d rows read and parsed: median %.2f ms (goal < 300 ms)\n", rows, median(sheet));
    std::printf("GAEB cost file of %d items read (%lld taken): median %.2f ms (goal < 500 ms)\n", gaebItems,
                static_cast<long long>(items), median(cost));
    return 0;
}
