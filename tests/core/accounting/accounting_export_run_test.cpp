/*
 * Takes seeded fee invoices through a whole export: collect the bookings, write them to files in
 * the export folder, then record them in the log and on the invoices, after which a collect with
 * onlyNew finds nothing left. Writing and recording are separate calls, and record gets the lines
 * together with the Written list, so that a line can be logged under the file it went to. File
 * names carry the minute of the export, so the fixture holds the clock still. The last test looks
 * at the choice of a free file name alone, without a database.
 */
#include "core/accounting/accounting_export_run.h"
#include "core/accounting/accounting_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/fees/fee_repository.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/fee_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using ZarnTestDatabase::insertRow;

class AccountingExportRunTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ids = FeeFixture::seed(service(), QStringLiteral("p1"));
        // Thirty sent invoices of one day; the number is padded to three digits, so k = 7 gives
        // RE-2026-007. They refer to the agreement seeded just above, so the seed has to come
        // first.
        for (int k = 1; k <= 30; ++k)
            insertRow(db(), QStringLiteral("fee_invoices"),
                      {{"id", QStringLiteral("inv-%1").arg(k)},
                       {"agreement_id", ids.sia},
                       {"project_id", "p1"},
                       {"invoice_no", QStringLiteral("RE-2026-%1").arg(k, 3, 10, QLatin1Char('0'))},
                       {"invoice_date", "2026-03-02"},
                       {"status", "sent"},
                       {"gross_amount", 100.0 + k}});
    }

    QList<CollectedBooking> collect(bool onlyNew)
    {
        AccountingSelection selection;
        selection.onlyNew = onlyNew;
        return accounting.collect(ZarnDateTime::local(2026, 1, 1), ZarnDateTime::local(2026, 12, 31), selection,
                                  AccountingSettings());
    }

    FeeFixture::Ids ids;
    // Built together with the fixture object, before SetUp runs, so service() has to work by then.
    AccountingRepository accounting{service(), WorkspaceRepository(service())};
    FeeRepository fees{service()};
    // Gives the file names their 20260310_1200 and makes two writes within one test ask for the
    // same name.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 10, 12, 0)};
};

TEST_F(AccountingExportRunTest, WritesAllLinesRecordsThemAndNamesASecondFileFree)
{
    const QList<CollectedBooking> lines = collect(true);
    ASSERT_EQ(lines.size(), 30);
    const QList<AccountingExportRun::Written> written = AccountingExportRun::write(lines, AccountingSettings());
    ASSERT_EQ(written.size(), 1);
    const AccountingExportRun::Written& first = written.front();
    EXPECT_EQ(first.count, 30);
    EXPECT_TRUE(first.path.startsWith(AccountingExportRun::folder() + u'/'));
    EXPECT_TRUE(QFile::exists(first.path));
    AccountingExportRun::record(accounting, fees, lines, written);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounting_export_log WHERE file_name = ?", {first.fileName}).toInt(), 30);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM fee_invoices WHERE exported_at IS NOT NULL").toInt(), 30);
    EXPECT_TRUE(collect(true).isEmpty());
    EXPECT_EQ(AccountingExportRun::summary(written), "30 Buchungen exportiert: " + first.path);

    // Offered again without the filter; the same minute gives the same name, so "_2".
    const QList<AccountingExportRun::Written> second = AccountingExportRun::write(collect(false), AccountingSettings());
    ASSERT_EQ(second.size(), 1);
    // Cuts the four characters of ".csv" and puts the counter before the extension, as in x.csv
    // and x_2.csv.
    EXPECT_EQ(second.front().fileName, first.fileName.left(first.fileName.size() - 4) + "_2.csv");
    EXPECT_TRUE(QFile::exists(first.path));
}

TEST_F(AccountingExportRunTest, DatevWritesAFilePerFiscalYearAndLogsEachLineUnderItsFile)
{
    // Two of the thirty invoices move to the last day of 2025, which makes the split 2 and 28.
    db().execute(QStringLiteral("UPDATE fee_invoices SET invoice_date = '2025-12-31' WHERE id IN ('inv-1', 'inv-2')"));
    // The collect helper starts in 2026 and would miss the two moved invoices, hence the direct
    // call with a wider period.
    const QList<CollectedBooking> lines =
        accounting.collect(ZarnDateTime::local(2025, 1, 1), ZarnDateTime::local(2026, 12, 31), {}, {});
    ASSERT_EQ(lines.size(), 30);
    AccountingSettings datev = AccountingSettings().copyWith({.format = AccountingFormat::datev});

    // Without the consultant and client number nothing is written.
    EXPECT_THROW(AccountingExportRun::write(lines, datev), ZarnError);
    // The refusal has to come before the first file is created, or a failed export would leave
    // files behind that no log row knows.
    EXPECT_TRUE(QDir(AccountingExportRun::folder()).entryList(QDir::Files).isEmpty());

    datev = datev.copyWith({.datevAdvisor = "1001", .datevClient = "20002"});
    const QList<AccountingExportRun::Written> written = AccountingExportRun::write(lines, datev);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].fileName, "ZARNOVA_Buchungen_datev_WJ2025_20260310_1200.csv");
    EXPECT_EQ(written[1].fileName, "ZARNOVA_Buchungen_datev_WJ2026_20260310_1200.csv");
    EXPECT_EQ(written[0].count, 2);
    EXPECT_EQ(written[1].count, 28);
    AccountingExportRun::record(accounting, fees, lines, written);
    EXPECT_EQ(scalar("SELECT file_name FROM accounting_export_log WHERE source_id = 'inv-1'"), written[0].fileName);
    EXPECT_EQ(scalar("SELECT file_name FROM accounting_export_log WHERE source_id = 'inv-3'"), written[1].fileName);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounting_export_log").toInt(), 30);
    EXPECT_EQ(AccountingExportRun::summary(written),
              "30 Buchungen exportiert: " + written[0].path + ", " + written[1].path);
}

TEST(AccountingExportRunNames, FreeNameCountsOnBeforeTheExtension)
{
    QTemporaryDir dir;
    EXPECT_EQ(AccountingExportRun::freeName(dir.path(), "a.csv"), "a.csv");
    // With a_2.csv taken as well, the counter has to go on to 3 instead of stopping at the first
    // number it tries.
    for (const char* name : {"a.csv", "a_2.csv"}) {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(AccountingExportRun::freeName(dir.path(), "a.csv"), "a_3.csv");
    EXPECT_EQ(AccountingExportRun::freeName(dir.path(), "b.txt"), "b.txt");
}

} // namespace
