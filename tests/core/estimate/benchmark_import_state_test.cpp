/*
 * Checks the state behind importing cost benchmarks from pasted text or a file. The inputs (text,
 * source, currency, building type, price date and VAT switch) feed one parsed list, from which the
 * counter, the preview and the import action follow. The list is kept until an input changes, and
 * loadFile replaces the rows only when reading succeeds. Defaults depend on the cost system and
 * the year.
 */
#include "core/estimate/benchmark_import_state.h"
#include "core/util/zarn_clock.h"
#include "support/error_of.h"
#include "support/xlsx_builder.h"

#include <gtest/gtest.h>

namespace {

// A header and `count` rows of DIN 276 values, tab separated.
QString pastedTable(int count)
{
    // Both %1 marks take the code, so row 0 reads 310, Gruppe 310, 100, 1200, 3000. The codes rise
    // by one and stay distinct, so no row is dropped as a duplicate.
    QString text = QStringLiteral("KG\tBezeichnung\tEinheit\tvon\tMittel\tbis\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1\tGruppe %1\tm² BGF\t%2\t%3\t%4\n").arg(310 + i).arg(100 + i).arg(1200 + i).arg(3000);
    return text;
}

TEST(BenchmarkImportStateTest, TheDefaultsFollowTheSystemAndTheYear)
{
    // The clock is fixed before today() is read, so "BKI 2026" does not depend on the day the test
    // runs.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 5, 4));
    const BenchmarkImportState din(CostSystem::din276, ZarnClock::today().year());
    EXPECT_EQ(din.source(), "BKI 2026");
    EXPECT_EQ(din.currency(), "EUR");
    EXPECT_TRUE(din.vatIncluded());
    EXPECT_EQ(din.vatText(), "19");
    const BenchmarkImportState ebkp(CostSystem::ebkpH, 2026);
    EXPECT_EQ(ebkp.currency(), "CHF");
    EXPECT_FALSE(ebkp.vatIncluded());
    EXPECT_EQ(ebkp.vatText(), "0");
    EXPECT_EQ(BenchmarkImportState(CostSystem::oenormB1801, 2026).currency(), "EUR");
}

TEST(BenchmarkImportStateTest, WhatIsRecognisedShowsAsCountPreviewAndAction)
{
    BenchmarkImportState state(CostSystem::din276, 2026, pastedTable(12));
    EXPECT_EQ(state.countText(), "12 Kennwerte erkannt");
    EXPECT_EQ(state.importText(), "12 einlesen");
    EXPECT_TRUE(state.canImport());
    const QStringList lines = state.previewLines();
    // Eight rows are shown and one line sums up the rest: 12 - 8 = 4, nine lines in all.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QString::fromUtf8("310  Gruppe 310 · m² BGF · 100 / 1.200 / 3.000"));
    EXPECT_EQ(lines[8], QString::fromUtf8("… und 4 weitere"));
    for (const CostBenchmark& b : state.benchmarks())
        EXPECT_DOUBLE_EQ(b.vatIncludedPct, 19);

    // The parse is kept until an input changes.
    const QList<CostBenchmark>* first = &state.benchmarks();
    // The same address means that the second call returned the stored list. The pointer is only
    // compared, since the setters below may rebuild the list.
    EXPECT_EQ(&state.benchmarks(), first);
    state.setVatIncluded(false);
    EXPECT_DOUBLE_EQ(state.benchmarks().front().vatIncludedPct, 0);
    // The currency is trimmed and put in capitals for the values, and an empty one falls back to
    // EUR.
    state.setCurrency(QStringLiteral(" chf "));
    EXPECT_EQ(state.benchmarks().front().currency, "CHF");
    state.setCurrency(QString());
    EXPECT_EQ(state.benchmarks().front().currency, "EUR");

    state.setText(QStringLiteral("nur Text"));
    EXPECT_EQ(state.countText(), "0 Kennwerte erkannt");
    EXPECT_FALSE(state.canImport());
    EXPECT_TRUE(state.previewLines().isEmpty());
    // A missing low or high shows as a dash.
    state.setText(QStringLiteral("KG\tMittel\n331\t240"));
    // This table has neither a title nor a unit column, so the code stands in for the title and
    // the unit becomes m² BGF.
    EXPECT_EQ(state.previewLines().front(), QString::fromUtf8("331  331 · m² BGF · – / 240 / –"));
}

TEST(BenchmarkImportStateTest, TheLibraryHeaderJoinsWhatIsGiven)
{
    BenchmarkImportState state(CostSystem::din276, 2026, pastedTable(2));
    state.setBuildingType(QStringLiteral(" Schulen "));
    state.setPriceDate(QStringLiteral("1. Quartal 2025"));
    // Source, building type and price date are joined in this order, with outer spaces removed.
    // Empty parts drop out, and with none left the title becomes "Kennwerte".
    EXPECT_EQ(state.libraryInfo().title, QString::fromUtf8("BKI 2026 · Schulen · 1. Quartal 2025"));
    EXPECT_EQ(state.libraryInfo().buildingType, "Schulen");
    EXPECT_DOUBLE_EQ(state.libraryInfo().vatIncludedPct, 19);
    state.setSource(QString());
    state.setBuildingType(QString());
    state.setPriceDate(QString());
    state.setCurrency(QStringLiteral(" "));
    const BenchmarkLibraryInfo info = state.libraryInfo();
    EXPECT_EQ(info.title, "Kennwerte");
    EXPECT_EQ(info.source, "");
    EXPECT_EQ(info.currency, ""); // stored as typed, though the values read EUR
    // The values take the fallback name as their source, although the library's own source stays
    // empty.
    EXPECT_EQ(state.benchmarks().front().source, "Kennwerte");
}

TEST(BenchmarkImportStateTest, FilesAreReadByTheirKindAndAFailureKeepsTheRows)
{
    BenchmarkImportState state(CostSystem::din276, 2026, pastedTable(3));
    // The capital extension still counts as a workbook, and its two rows replace the three pasted
    // ones.
    state.loadFile(QStringLiteral("Kennwerte.XLSX"),
                   XlsxBuilder::workbook(XlsxBuilder::Rows{{"KG", "Mittel"}, {"331", "240"}, {"332", "250"}}));
    EXPECT_EQ(state.fileName(), "Kennwerte.XLSX");
    EXPECT_EQ(state.benchmarks().size(), 2);

    // The bytes begin like a zip archive but hold none, so reading throws. The name and the two
    // rows from the previous file have to survive.
    const QString error =
        errorOf([&] { state.loadFile(QStringLiteral("kaputt.xlsx"), QByteArray("PK\x03\x04kaputt")); });
    EXPECT_NE(error, "<no error>");
    EXPECT_EQ(state.fileName(), "Kennwerte.XLSX");
    EXPECT_EQ(state.benchmarks().size(), 2);

    // A GAEB cost file as its table; a CSV with a byte-order mark finds its header.
    state.loadFile(QStringLiteral("kosten.x50"),
                   "<GAEB><DP>50</DP><E><ERNo>331</ERNo><IT>24000</IT><Qty>100</Qty></E></GAEB>");
    // The file gives only a total and a quantity, so the mean is 24000 / 100 = 240.
    ASSERT_EQ(state.benchmarks().size(), 1);
    EXPECT_EQ(state.benchmarks().front().mid, 240);
    state.loadFile(QStringLiteral("kennwerte.csv"), QByteArray("\xEF\xBB\xBFKG;Mittel\n331;240\n"));
    EXPECT_EQ(state.benchmarks().size(), 1);
    // The first cell must be exactly "KG"; a byte-order mark left in front would hide the code
    // column.
    EXPECT_EQ(state.rows().front().front(), "KG");

    // Pasted text no longer belongs to a file, so the file name is cleared.
    state.setText(pastedTable(1));
    EXPECT_TRUE(state.fileName().isEmpty());
}

} // namespace
