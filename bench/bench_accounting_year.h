/*
 * Fills the program's database with a fixed, repeatable set of invoices for export benchmarks to
 * work on. The fixtures first create the project, its fee agreements and a contract, and the ids
 * they return tie the invoices to them. One transaction then writes both kinds of invoice side by
 * side, along with the log rows that mark part of them as exported. All ids and dates derive from
 * the loop index, so a second call on the same database would produce the same ids again.
 */
#pragma once

// A year of the office's invoices for the accounting benchmarks: per kind 5,000 sent fee invoices
// and 5,000 approved contractor invoices of one project, every second one of each already in the
// export log.
#include "core/accounting/accounting_booking.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/fee_fixture.h"

#include <QDate>

namespace BenchAccountingYear {

constexpr int perKind = 5'000;

inline void seed()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    const QString projectId = QStringLiteral("bench-accounting");
    CostFixture cost(database, projectId);
    // The project comes first because the agreements and the contract made next belong to it.
    cost.project();
    const FeeFixture::Ids agreements = FeeFixture::seed(database, projectId);
    const CostFixture::Chain chain = cost.contract();
    const QString stamp = QStringLiteral("2026-01-01T00:00:00Z");
    // A single transaction covers all 15,000 rows, which spares a commit per insert: 10,000
    // invoices and 5,000 log entries.
    database.database().transaction([&](ZarnExecutor& tx) {
        const QDate start(2026, 1, 1);
        for (int k = 0; k < perKind; ++k) {
            // The days run through 2026 and start over: k = 364 gives 2026-12-31 and k = 365 gives
            // 2026-01-01 again. Due dates lie 30 days later and can reach 2027-01-30.
            const QString day = start.addDays(k % 365).toString(Qt::ISODate);
            const QString due = start.addDays(k % 365 + 30).toString(Qt::ISODate);
            const QString feeId = QStringLiteral("fee-inv-%1").arg(k);
            const QString avaId = QStringLiteral("ava-inv-%1").arg(k);
            // Gross is net times 1.081, matching the 8.1 percent in the statement: k = 0 has
            // 1000.00 net and 1081.00 gross.
            tx.execute(QStringLiteral("INSERT INTO fee_invoices (id, agreement_id, project_id, invoice_no, "
                                      "invoice_date, due_date, net_amount, vat_percent, gross_amount, status, "
                                      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 8.1, ?, 'sent', ?, ?)"),
                       {feeId, agreements.sia, projectId, QStringLiteral("RE-2026-%1").arg(k, 4, 10, QLatin1Char('0')),
                        day, due, 1000.0 + k, (1000.0 + k) * 1.081, stamp, stamp});
            // The gross value is bound before the net one, following the column list; for k = 0
            // these are 540.50 and 500.00.
            tx.execute(QStringLiteral("INSERT INTO ava_invoices (id, project_id, contract_id, code, invoice_no, "
                                      "title, invoice_date, status, vat_pct, gross_amount, amount, due_date, "
                                      "created_at, updated_at) "
                                      "VALUES (?, ?, ?, ?, ?, 'Abschlag', ?, 'approved', 8.1, ?, ?, ?, ?, ?)"),
                       {avaId, projectId, chain.contractId, QStringLiteral("RE-%1").arg(k),
                        QStringLiteral("U-%1").arg(k), day, (500.0 + k) * 1.081, 500.0 + k, due, stamp, stamp});
            // Even indexes are logged, 2,500 of each kind, so exported and open invoices alternate
            // over the whole year. The source type is stored with the id, as it tells the two
            // kinds apart.
            if (k % 2 == 0) {
                for (const auto& [type, id] :
                     {std::pair{AccountingSource::feeInvoice, feeId}, std::pair{AccountingSource::avaInvoice, avaId}})
                    tx.execute(QStringLiteral("INSERT INTO accounting_export_log (source_type, source_id, "
                                              "exported_at, file_name) VALUES (?, ?, ?, 'bench.csv')"),
                               {type, id, stamp});
            }
        }
    });
}

} // namespace BenchAccountingYear
