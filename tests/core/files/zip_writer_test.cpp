/*
 * Writes archives with ZipWriter and checks them from two sides: the raw central directory,
 * scanned byte by byte for names, flags and methods, and the contents as SafeZip reads them back.
 * The scan sees fields that a reading library would hide. A second test pins that finish() ends
 * the life of a writer.
 */
#include "core/files/zip_writer.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

struct CentralRecord {
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
};

// The central directory as written, record by record.
std::vector<CentralRecord> centralDirectory(const QByteArray& archive)
{
    std::vector<CentralRecord> records;
    const auto* data = reinterpret_cast<const uchar*>(archive.constData());
    // Searches for the record signature instead of following the end record. 46 is the length of
    // the fixed part of a record, so the fields read below lie inside the archive.
    for (qsizetype at = 0; at + 46 <= archive.size(); ++at) {
        const uchar* p = data + at;
        if (qFromLittleEndian<quint32>(p) != 0x02014b50)
            continue;
        // Fixed offsets within a record: flags at 8, method at 10, name length at 28, and the name
        // itself at 46.
        const quint16 nameLength = qFromLittleEndian<quint16>(p + 28);
        records.push_back({QString::fromUtf8(reinterpret_cast<const char*>(p + 46), nameLength),
                           qFromLittleEndian<quint16>(p + 8), qFromLittleEndian<quint16>(p + 10)});
        // Together with the ++at of the loop this moves on by 46 plus the name, to the first byte
        // after it.
        at += 45 + nameLength;
    }
    return records;
}

TEST(ZipWriterTest, WritesEntriesInOrderWithTheirMethodsAndUtf8Names)
{
    const QByteArray text = QByteArray("Wand Süd 24 cm ").repeated(400);
    ZipWriter writer;
    writer.addFile(QStringLiteral("project.json"), text)
        .addFolder(QStringLiteral("pläne"))
        .addFile(QStringLiteral("pläne/Grundriss Süd.txt"), text, ZipWriter::Method::store)
        .addFile(QStringLiteral("leer.txt"), QByteArray())
        .addFile(QStringLiteral("README.txt"), QByteArray("Zeile\n"));
    const QByteArray archive = writer.finish();

    const std::vector<CentralRecord> records = centralDirectory(archive);
    // Stops here on a wrong count, since the loop and the checks below index by position.
    ASSERT_EQ(records.size(), 5u);
    const QStringList names = {QStringLiteral("project.json"), QStringLiteral("pläne/"),
                               QStringLiteral("pläne/Grundriss Süd.txt"), QStringLiteral("leer.txt"),
                               QStringLiteral("README.txt")};
    const bool utf8Flag[] = {false, true, true, false, false}; // bit 11 where the name needs it
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(names[qsizetype(i)].toStdString());
        EXPECT_EQ(records[i].name, names[qsizetype(i)]);
        EXPECT_EQ((records[i].flags & 0x0800) != 0, utf8Flag[i]);
    }
    // Method 8 is deflate, the default for a file, and 0 is stored.
    EXPECT_EQ(records[0].method, 8);
    EXPECT_EQ(records[2].method, 0);
    // The text is 16 * 400 = 6400 bytes, so the archive must stay under 8000. The stored copy
    // takes 6400 of that, which leaves 1600 for the packed copy and all headers.
    EXPECT_LT(archive.size(), text.size() + text.size() / 4);

    SafeZipArchive read = SafeZip::decode(archive);
    EXPECT_EQ(read.read(QStringLiteral("project.json")), text);
    EXPECT_EQ(read.read(QStringLiteral("pläne/Grundriss Süd.txt")), text);
    EXPECT_TRUE(read.find(QStringLiteral("pläne/"))->isDirectory);
    EXPECT_EQ(read.read(QStringLiteral("README.txt")), QByteArray("Zeile\n"));
}

TEST(ZipWriterTest, TakesNothingAfterFinish)
{
    ZipWriter writer;
    writer.addFile(QStringLiteral("a.txt"), QByteArray("a"));
    EXPECT_FALSE(writer.finish().isEmpty());
    // Both a further entry and a second finish() throw, so a closed archive cannot be extended or
    // written twice.
    EXPECT_THROW(writer.addFile(QStringLiteral("b.txt"), QByteArray("b")), ZarnError);
    EXPECT_THROW(writer.finish(), ZarnError);
}

} // namespace
