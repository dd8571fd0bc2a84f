/*
 * Turns collected booking lines into files on disk and then marks those lines as exported, in two
 * separate steps. write has AccountingExport build the files, finds a free name for each and
 * returns where each one went; record takes that result with the same lines and logs them in the
 * database. Run in this order, a failed write throws before any line is marked.
 */
#include "core/accounting/accounting_export_run.h"

#include "core/accounting/accounting_export.h"
#include "core/accounting/accounting_repository.h"
#include "core/data/zarn_database.h"
#include "core/fees/fee_repository.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFileInfo>

namespace AccountingExportRun {

QString folder()
{
    return QDir(ZarnPlatform::dataDirectory()).filePath(QStringLiteral("Buchhaltung"));
}

QString freeName(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (!dir.exists(fileName))
        return fileName;
    // The ending is split off with its dot so that the number lands before it: "a.csv" gives the
    // suffix ".csv", the stem "a" and "a_2.csv" as the first candidate.
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = fileName.left(fileName.size() - suffix.size());
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'_' + QString::number(n) + suffix;
        if (!dir.exists(candidate))
            return candidate;
    }
}

QList<Written> write(const QList<CollectedBooking>& lines, const AccountingSettings& settings)
{
    QList<AccountingBooking> bookings;
    bookings.reserve(lines.size());
    for (const CollectedBooking& line : lines)
        bookings.append(line.booking);
    const QList<AccountingFile> files = AccountingExport::buildFiles(bookings, settings);
    const QString target = folder();
    if (!QDir().mkpath(target))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ lässt sich nicht anlegen.").arg(target));
    QList<Written> written;
    for (const AccountingFile& file : files) {
        // Looked up for each file after the previous one is on disk, so two files of one run with
        // the same name also end up apart.
        const QString name = freeName(target, file.fileName);
        const QString path = QDir(target).filePath(name);
        QString error;
        if (!ZarnPlatform::writeFileAtomically(path, file.bytes, &error))
            throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht schreiben: %2").arg(path, error));
        // Keeps the name found free rather than the one built, so the log names the file that was
        // written.
        written.append({path, name, file.count, file.rows});
    }
    return written;
}

void record(AccountingRepository& accounting, FeeRepository& fees, const QList<CollectedBooking>& lines,
            const QList<Written>& files)
{
    QStringList feeInvoices;
    for (const CollectedBooking& line : lines)
        if (line.sourceType == AccountingSource::feeInvoice)
            feeInvoices.append(line.sourceId);
    ZarnDatabase::instance().database().transaction([&](ZarnExecutor&) {
        for (const Written& file : files) {
            QList<ExportedInvoice> exported;
            // Each row is an index into lines, so record needs the same list in the same order
            // that write was given.
            for (const int row : file.rows)
                exported.append({lines[row].sourceId, lines[row].sourceType});
            accounting.markExported(exported, file.fileName);
        }
        fees.markExported(feeInvoices);
    });
}

QString summary(const QList<Written>& files)
{
    int count = 0;
    QStringList paths;
    for (const Written& file : files) {
        count += file.count;
        paths.append(file.path);
    }
    return QString::number(count) + QStringLiteral(" Buchungen exportiert: ") + paths.join(QStringLiteral(", "));
}

} // namespace AccountingExportRun
