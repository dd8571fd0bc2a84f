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
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = fileName.left(fileName.size() - suffix.size());
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'_' + QString::number(n) + suffix;
        if (!dir.exists(candidate))
            return candidate;
    }
}

Written write(const QList<CollectedBooking>& lines, const AccountingSettings& settings)
{
    QList<AccountingBooking> bookings;
    bookings.reserve(lines.size());
    for (const CollectedBooking& line : lines)
        bookings.append(line.booking);
    const AccountingFile file = AccountingExport::build(bookings, settings);
    const QString target = folder();
    if (!QDir().mkpath(target))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ lässt sich nicht anlegen.").arg(target));
    const QString name = freeName(target, file.fileName);
    const QString path = QDir(target).filePath(name);
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, file.bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht schreiben: %2").arg(path, error));
    return {path, name, file.count};
}

void record(AccountingRepository& accounting, FeeRepository& fees, const QList<CollectedBooking>& lines,
            const QString& fileName)
{
    QList<ExportedInvoice> exported;
    QStringList feeInvoices;
    for (const CollectedBooking& line : lines) {
        exported.append({line.sourceId, line.sourceType});
        if (line.sourceType == AccountingSource::feeInvoice)
            feeInvoices.append(line.sourceId);
    }
    ZarnDatabase::instance().database().transaction([&](ZarnExecutor&) {
        accounting.markExported(exported, fileName);
        fees.markExported(feeInvoices);
    });
}

} // namespace AccountingExportRun
