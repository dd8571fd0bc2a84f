#pragma once

#include "core/accounting/accounting_booking.h"
#include "core/accounting/accounting_settings.h"

#include <QList>
#include <QString>

class AccountingRepository;
class FeeRepository;

// The accounting export as one workflow without a screen: build the file of the collected lines,
// write it into "Buchhaltung" of the data folder under a name not taken yet, then record the lines
// in the export log and mark the fee invoices among them, in one transaction. Synchronous and
// throwing ZarnError; the panel runs the writing on a ZarnTask and the recording through ZarnAsync.
namespace AccountingExportRun {

struct Written {
    QString path;
    QString fileName;
    int count = 0;
};

// The data folder's "Buchhaltung".
QString folder();
// The name itself when no file of it is in the folder, else "<stem>_2<ext>", "_3" … (the time in
// an export's name goes only to the minute).
QString freeName(const QString& folder, const QString& fileName);
// Builds and writes the file in one step; the folder is made when missing.
Written write(const QList<CollectedBooking>& lines, const AccountingSettings& settings);
// The log rows of all lines under the written file's name and the fee invoices' export marks, in
// one transaction: a failure leaves neither.
void record(AccountingRepository& accounting, FeeRepository& fees, const QList<CollectedBooking>& lines,
            const QString& fileName);

} // namespace AccountingExportRun
