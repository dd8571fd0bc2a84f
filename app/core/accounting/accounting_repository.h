#pragma once

#include "core/accounting/accounting_booking.h"
#include "core/accounting/accounting_settings.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_executor.h"

#include <QList>

class ZarnDatabase;

// The accounting export's store side: the booking lines of the office's fee invoices, the
// approved contractor invoices and their credit notes, the export settings and the log of
// exported invoices. Synchronous and throwing database errors: screens call it through ZarnAsync.
class AccountingRepository {
public:
    // On the shared database service.
    AccountingRepository();
    AccountingRepository(ZarnDatabase& database, WorkspaceRepository workspace)
        : m_database(database), m_workspace(workspace)
    {
    }

    // Creates the export log table when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // The booking lines of the invoices dated from `from` to `to` (both local calendar days,
    // inclusive; the time of day plays no part): outgoing lines first, then the incoming invoices,
    // then the approved credit notes on them (by their own date), each kind by date. No query runs
    // when neither kind is selected.
    QList<CollectedBooking> collect(const ZarnDateTime& from, const ZarnDateTime& to,
                                    const AccountingSelection& selection, const AccountingSettings& settings);

    // The stored settings; missing, blank or unreadable give the defaults.
    AccountingSettings loadSettings();
    void saveSettings(const AccountingSettings& settings);

    // Records each invoice as exported into that file at one time: its log row is replaced, all
    // rows in one transaction, so a failure leaves none.
    void markExported(const QList<ExportedInvoice>& invoices, const QString& fileName);

private:
    ZarnDatabase& m_database;
    WorkspaceRepository m_workspace;
};
