/*
 * Packs an order into a ZIP held in memory: the order sheet, then the print files that are on the
 * disk. Names are cleaned and made unique before they reach the writer, and the entry list grows
 * in step with the archive. A failed read throws, so the caller gets no partial archive.
 */
#include "core/print/print_order_export.h"

#include "core/files/zip_writer.h"
#include "core/print/print_order_sheet.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

const QString printFolder = QStringLiteral("Druckdateien/");

bool refused(QChar c)
{
    // Both slashes are included, so a title like "EG/OG" becomes "EG_OG" and opens no subfolder.
    // The folder prefix is added after this cleaning and keeps its slash.
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || unsafe.contains(c);
}

// libzip refuses a second entry of a name, so equal names are counted on before the extension.
QString unusedName(const QString& name, QSet<QString>& taken)
{
    QString candidate = name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "Druckdateien/Plan.pdf" the slash is at 12 and the dot at 17, so the second one becomes
    // "Druckdateien/Plan_2.pdf". A dot right after the slash starts the name and is no extension.
    const bool extension = dot > slash + 1;
    const QString stem = extension ? name.left(dot) : name;
    const QString suffix = extension ? name.mid(dot) : QString();
    // Counts on until a name is free: if "_2" is taken as well, "_3" is tried.
    for (int number = 2; taken.contains(candidate); ++number)
        candidate = stem + QLatin1Char('_') + QString::number(number) + suffix;
    taken.insert(candidate);
    return candidate;
}

} // namespace

QString PrintOrderExport::sheetEntryName(const PrintOrder& order)
{
    return order.displayId() + QStringLiteral("_Bestellblatt.html");
}

QString PrintOrderExport::printEntryName(const PrintOrderItem& item)
{
    QString name = item.title + QLatin1Char('_') + item.revisionLabel + QLatin1Char('_') + item.fileName;
    for (QChar& c : name) {
        if (refused(c))
            c = QLatin1Char('_');
    }
    return printFolder + name;
}

QString PrintOrderExport::suggestedFileName(const PrintOrder& order, const QString& projectNumber)
{
    return order.displayId() + QLatin1Char('_') + projectNumber + QStringLiteral(".zip");
}

PrintOrderArchive PrintOrderExport::build(const PrintOrder& order, const QString& projectNumber,
                                          const QString& projectName)
{
    PrintOrderArchive archive;
    ZipWriter zip;
    QSet<QString> taken;
    const QString sheet = unusedName(sheetEntryName(order), taken);
    zip.addFile(sheet, PrintOrderSheet::html(order, projectNumber, projectName).toUtf8());
    archive.entries.append(sheet);
    for (const PrintOrderItem& item : order.items) {
        if (item.localPath.isEmpty() || !QFileInfo(item.localPath).isFile())
            continue;
        QFile file(item.localPath);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // Covers a failed open as well as a read that broke off, where readAll may return only
        // part. An empty file passes and gets an empty entry.
        if (!file.isOpen() || file.error() != QFileDevice::NoError)
            throw ZarnError(QStringLiteral("Die Druckdatei „%1“ kann nicht gelesen werden: %2")
                                .arg(QDir::toNativeSeparators(item.localPath), file.errorString()));
        const QString name = unusedName(printEntryName(item), taken);
        // Plans and documents come compressed already (PDF, images); packing them again costs
        // seconds on large sets and saves next to nothing.
        zip.addFile(name, bytes, ZipWriter::Method::store);
        archive.entries.append(name);
    }
    archive.bytes = zip.finish();
    return archive;
}
