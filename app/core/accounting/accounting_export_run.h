#pragma once

#include "core/accounting/accounting_booking.h"
#include "core/accounting/accounting_settings.h"

#include <QList>
#include <QString>

class AccountingRepository;
class FeeRepository;

// The accounting export as one workflow without a screen: build the files of the collected lines
// (one, or for DATEV one per fiscal year), write them into "Buchhaltung" of the data folder under
// names not taken yet, then record each line in the export log under its file's name and mark the
// fee invoices among them, in one transaction. Synchronous and
// throwing ZarnError; the panel runs the writing on a ZarnTask and the recording through ZarnAsync.
namespace AccountingExportRun {

struct Written {
    QString path;
    QString fileName;
    int count = 0;
    // The places of the file's lines in the list written.
    QList<int> rows;
};

// The data folder's "Buchhaltung".
QString folder();
// The name itself when no file of it is in the folder, else "<stem>_2<ext>", "_3" … (the time in
// an export's name goes only to the minute).
QString freeName(const QString& folder, const QString& fileName);
// Builds all files before it writes any, so a refused export leaves none; the folder is made when
// missing.
QList<Written> write(const QList<CollectedBooking>& lines, const AccountingSettings& settings);
// The log rows of all lines, each under its file's name, and the fee invoices' export marks, in
// one transaction: a failure leaves neither.
void record(AccountingRepository& accounting, FeeRepository& fees, const QList<CollectedBooking>& lines,
            const QList<Written>& files);
// The snack after an export: the number of lines and the files' paths.
QString summary(const QList<Written>& files);

} // namespace AccountingExportRun
