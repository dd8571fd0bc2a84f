/*
 * Builds print order archives from small files in a test folder, decodes the resulting zip and
 * compares its entry names and contents with what the order should give. The helpers write a file,
 * wrap it into an order item and list the names inside a zip in stored order. The tests cover an
 * order with repeated titles and absent files, an order with no file at all, and a file that is
 * there but cannot be read. Absent files are left out of the zip without an error, whereas the
 * unreadable one stops the export with a ZarnError.
 */
#include "core/print/print_order_export.h"
#include "core/print/print_order_sheet.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The QFile closes when the function returns, so the bytes are on disk before the caller hands the
// path to an export.
QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// An empty `path` makes an item without a stored file; copies, paper and folding keep their
// defaults.
PrintOrderItem fileItem(const QString& title, const QString& revision, const QString& fileName, const QString& path)
{
    PrintOrderItem item;
    item.title = title;
    item.revisionLabel = revision;
    item.fileName = fileName;
    item.localPath = path;
    return item;
}

QStringList entryNames(const QByteArray& zip)
{
    SafeZipArchive archive = SafeZip::decode(zip);
    QStringList names;
    for (const SafeZipArchive::Entry& entry : archive.entries())
        names.append(entry.name);
    return names;
}

TEST(PrintOrderExport, PutsTheSheetFirstAndTheExistingFilesUnderSafeUniqueNames)
{
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("print"));
    const QString plan = writeFile(folder, QStringLiteral("a101.pdf"), "%PDF-plan");
    const QString other = writeFile(folder, QStringLiteral("a101-b.pdf"), "%PDF-other");
    const QString third = writeFile(folder, QStringLiteral("a101-c.pdf"), "%PDF-third");
    const QString notes = writeFile(folder, QStringLiteral("notes"), "ohne Endung");
    PrintOrder order;
    order.sequenceNumber = 1;
    order.items = {
        fileItem(QStringLiteral("A-101 · EG/OG: Schnitt"), QStringLiteral("Revision B"), QStringLiteral("a101.pdf"),
                 plan),
        fileItem(QStringLiteral("Fehlt"), QStringLiteral("V1"), QStringLiteral("weg.pdf"), folder + "/weg.pdf"),
        fileItem(QStringLiteral("Ohne Pfad"), QStringLiteral("V1"), QStringLiteral("x.pdf"), QString()),
        // Equal names once the "/" and ":" are replaced.
        fileItem(QStringLiteral("A-101 · EG_OG_ Schnitt"), QStringLiteral("Revision B"), QStringLiteral("a101.pdf"),
                 other),
        fileItem(QStringLiteral("A-101 · EG/OG: Schnitt"), QStringLiteral("Revision B"), QStringLiteral("a101.pdf"),
                 third),
        fileItem(QStringLiteral("Tab\tNeu\nZeile *?\"<>|\\"), QStringLiteral("V2"), QStringLiteral("notes"), notes),
        fileItem(QStringLiteral("Tab_Neu_Zeile _______"), QStringLiteral("V2"), QStringLiteral("notes"), notes),
    };
    // Five of the seven items have a file on disk. `weg.pdf` was not written and the item after it
    // has no path, so both are skipped without an error.
    const PrintOrderArchive archive = PrintOrderExport::build(order, QStringLiteral("P-24-01"), QStringLiteral("Au"));

    // A name is title, revision and file name joined by `_`, with forbidden characters replaced
    // one for one: the seven after `Zeile ` become seven underscores, and the joining one makes
    // eight. A repeated name gets `_2` or `_3` before its extension, or at the end when it has
    // none.
    const QStringList expected{
        QStringLiteral("PLT-0001_Bestellblatt.html"),
        QStringLiteral("Druckdateien/A-101 · EG_OG_ Schnitt_Revision B_a101.pdf"),
        QStringLiteral("Druckdateien/A-101 · EG_OG_ Schnitt_Revision B_a101_2.pdf"),
        QStringLiteral("Druckdateien/A-101 · EG_OG_ Schnitt_Revision B_a101_3.pdf"),
        QStringLiteral("Druckdateien/Tab_Neu_Zeile ________V2_notes"),
        QStringLiteral("Druckdateien/Tab_Neu_Zeile ________V2_notes_2"),
    };
    // The list the export reports and the names really in the zip are checked separately, so that
    // they cannot drift apart.
    EXPECT_EQ(archive.entries, expected);
    EXPECT_EQ(entryNames(archive.bytes), expected);
    SafeZipArchive zip = SafeZip::decode(archive.bytes);
    EXPECT_EQ(zip.read(expected[0]),
              PrintOrderSheet::html(order, QStringLiteral("P-24-01"), QStringLiteral("Au")).toUtf8());
    EXPECT_EQ(zip.read(expected[1]), QByteArray("%PDF-plan"));
    // Item order decides who gets which number: `third` is the last of the three equal names, so
    // it holds `_3`.
    EXPECT_EQ(zip.read(expected[3]), QByteArray("%PDF-third"));
    // The left-out files stay on the sheet.
    EXPECT_TRUE(QString::fromUtf8(zip.read(expected[0])).contains(QStringLiteral("<td>Fehlt</td>")));
}

TEST(PrintOrderExport, AnOrderWithoutAnyFileHoldsTheSheetAloneAndIsProposedByNumber)
{
    PrintOrder order;
    // Five digits show that the number is padded to four places, 1 to `0001`, but not cut to four.
    order.sequenceNumber = 12345;
    order.items = {fileItem(QStringLiteral("Plan"), QStringLiteral("Revision A"), QString(), QString())};
    const PrintOrderArchive archive = PrintOrderExport::build(order, QStringLiteral("P-24-01"), QString());
    EXPECT_EQ(entryNames(archive.bytes), QStringList{QStringLiteral("PLT-12345_Bestellblatt.html")});
    EXPECT_EQ(PrintOrderExport::suggestedFileName(order, QStringLiteral("P-24-01")),
              QStringLiteral("PLT-12345_P-24-01.zip"));
}

TEST(PrintOrderExport, AFileThatExistsButCannotBeReadFailsTheExport)
{
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("print"));
    QString locked = writeFile(folder, QStringLiteral("locked.pdf"), "%PDF");
    // With no rights left an ordinary user cannot open the file, yet it still counts as existing,
    // which separates this case from the files that are left out.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Rights do not hold for root; the process's own memory file is there but refuses a read from 0.
    if (QFile probe(locked); probe.open(QIODevice::ReadOnly))
        locked = QStringLiteral("/proc/self/mem");
    // Without /proc the replaced path is no file, and the export would leave it out instead of
    // failing, so there is nothing to check.
    if (!QFileInfo(locked).isFile())
        GTEST_SKIP() << "keine unlesbare Datei auf diesem System";
    PrintOrder order;
    order.sequenceNumber = 3;
    order.items = {fileItem(QStringLiteral("Plan"), QStringLiteral("V1"), QStringLiteral("x.pdf"), locked)};
    // A try block instead of EXPECT_THROW, since the message has to be searched for the path in
    // the platform's own separators.
    try {
        PrintOrderExport::build(order, QString(), QString());
        ADD_FAILURE() << "kein Fehler";
    } catch (const ZarnError& error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(locked))) << error.message().toStdString();
    }
}

} // namespace
