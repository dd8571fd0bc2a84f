/*
 * Checks that ZIP archives are read within limits and unpacked only below the destination folder.
 * Most tests build an archive in memory with ZipBuilder, forge a header or change some bytes, and
 * open it with decode or readArchiveFile, which check the number of entries and the recorded
 * sizes. The data itself is checked later, when read or extractTo unpacks an entry, so an archive
 * can open well and fail only then. Errors are compared by their full German text.
 */
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QString damagedMessage = QStringLiteral("Das Archiv ist beschädigt oder kein ZIP-Archiv.");
const QString tooManyMessage = QStringLiteral("Das Archiv enthält zu viele Einträge.");
const QString tooLargeMessage = QStringLiteral("Das Archiv ist entpackt zu gross.");

QString entryTooLarge(const QString& name)
{
    return QStringLiteral("Ein Eintrag im Archiv ist zu gross (") + name + QStringLiteral(").");
}

// Gives "<no error>" when nothing is thrown, so a missing error shows up as a plain text
// difference. An exception of another type passes through and fails the test.
template <typename F> QString errorOf(F&& f)
{
    try {
        f();
    } catch (const ZarnError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QByteArray manyEntries(int count)
{
    // Mostly folders: they count like files.
    ZipBuilder zip;
    for (int i = 0; i < count; ++i) {
        // One entry in ten is a file: 20001 entries hold only 2001 files, so a limit that left out
        // the folders would not be reached.
        if (i % 10 == 0)
            zip.add(QStringLiteral("f%1.txt").arg(i), QByteArray(), false);
        else
            zip.addFolder(QStringLiteral("d%1/").arg(i));
    }
    return zip.finish();
}

// Each entry really holds three bytes, and only its recorded size is forged. This tests sizes of
// hundreds of MiB without creating such data. The entries are named e0.bin, e1.bin and so on,
// which the expected errors refer to.
QByteArray withRecordedSizes(const QList<quint32>& sizes)
{
    ZipBuilder zip;
    for (int i = 0; i < sizes.size(); ++i)
        zip.add(QStringLiteral("e%1.bin").arg(i), QByteArray("abc"), false);
    QByteArray bytes = zip.finish();
    for (int i = 0; i < sizes.size(); ++i)
        ZipBuilder::forgeSize(bytes, QStringLiteral("e%1.bin").arg(i), sizes[i]);
    return bytes;
}

// Returns sorted paths relative to root, because the iterator promises no order. Hidden files are
// included so that forgotten temporary files show up; empty folders do not appear and need a check
// of their own.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

TEST(SafeZipTest, ListsEntriesAndReadsThemOnDemand)
{
    const QByteArray text = QByteArray("Grüße aus dem Archiv ").repeated(100);
    ZipBuilder zip;
    zip.addFolder(QStringLiteral("plaene/"));
    zip.add(QStringLiteral("plaene/a.txt"), text);
    zip.add(QStringLiteral("leer.txt"), QByteArray(), false);
    SafeZipArchive archive = SafeZip::decode(zip.finish());

    ASSERT_EQ(archive.entries().size(), 3u);
    EXPECT_EQ(archive.entries()[0].name, QStringLiteral("plaene/"));
    EXPECT_TRUE(archive.entries()[0].isDirectory);
    EXPECT_EQ(archive.entries()[1].name, QStringLiteral("plaene/a.txt"));
    EXPECT_FALSE(archive.entries()[1].isDirectory);
    EXPECT_EQ(archive.entries()[1].size, text.size());
    EXPECT_EQ(archive.read(QStringLiteral("plaene/a.txt")), text);
    EXPECT_EQ(archive.read(QStringLiteral("plaene/a.txt")), text); // a second read gives the same bytes
    // An empty entry and a missing one both read as empty bytes; contains is what tells them
    // apart.
    EXPECT_TRUE(archive.read(QStringLiteral("leer.txt")).isEmpty());
    EXPECT_FALSE(archive.contains(QStringLiteral("fehlt.txt")));
    EXPECT_TRUE(archive.read(QStringLiteral("fehlt.txt")).isEmpty());
}

TEST(SafeZipTest, AnArchiveFileOpensLikeItsBytes)
{
    const QString folder = ZarnTestEnv::freshDir();
    // The file is closed when the lambda returns, so all bytes are on disk before the path is
    // opened for reading.
    auto fileOf = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    const QByteArray text = QByteArray("Mauerwerk 24 cm ").repeated(500);
    ZipBuilder zip;
    zip.addFolder(QStringLiteral("plaene/"));
    zip.add(QStringLiteral("plaene/a.txt"), text);
    const QByteArray bytes = zip.finish();
    SafeZipArchive archive = SafeZip::readArchiveFile(fileOf(QStringLiteral("a.zip"), bytes));
    ASSERT_EQ(archive.entries().size(), 2u);
    EXPECT_EQ(archive.read(QStringLiteral("plaene/a.txt")), text);

    EXPECT_EQ(errorOf([&] { SafeZip::readArchiveFile(fileOf(QStringLiteral("viele.zip"), manyEntries(20001))); }),
              tooManyMessage);
    // 629145601 is 600 MiB plus one byte, just over the limit for one entry.
    EXPECT_EQ(
        errorOf([&] { SafeZip::readArchiveFile(fileOf(QStringLiteral("gross.zip"), withRecordedSizes({629145601}))); }),
        entryTooLarge(QStringLiteral("e0.bin")));
    // Besides an empty file and a mere start of a signature, the good archive is cut early and
    // shortly before its end. A ZIP keeps its directory at the end, so even the loss of the last
    // ten bytes makes it unreadable.
    for (const QByteArray& damaged : {QByteArray(), QByteArray("PK"), bytes.left(40), bytes.left(bytes.size() - 10)})
        EXPECT_EQ(errorOf([&] { SafeZip::readArchiveFile(fileOf(QStringLiteral("kaputt.zip"), damaged)); }),
                  damagedMessage);
    const QString missing = folder + QStringLiteral("/fehlt.zip");
    // A file that can't be opened has its own message with the path, so it isn't mistaken for a
    // damaged archive.
    EXPECT_EQ(errorOf([&] { SafeZip::readArchiveFile(missing); }),
              QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(QDir::toNativeSeparators(missing)));
}

TEST(SafeZipTest, AnArchiveFileLargerThanTheTotalLimitIsRefusedUnread)
{
    const QString folder = ZarnTestEnv::freshDir();
    // Stored random bytes: the file is a little larger than what it unpacks to.
    QByteArray data(4096, '\0');
    // The fixed seed gives the same bytes in every run. The count is divided by four because the
    // range is filled with 32-bit numbers.
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const QByteArray bytes = ZipBuilder().add(QStringLiteral("a.bin"), data, false).finish();
    const QString small = folder + QStringLiteral("/klein.zip");
    QFile out(small);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    SafeZip::Limits limits;
    // The limit is exactly the 4096 unpacked bytes. decode counts those and accepts the archive,
    // while readArchiveFile compares the size of the file, which is larger by the ZIP headers, and
    // refuses it.
    limits.maxTotalSize = data.size();
    EXPECT_EQ(SafeZip::decode(bytes, limits).read(QStringLiteral("a.bin")), data);
    EXPECT_EQ(errorOf([&] { SafeZip::readArchiveFile(small, limits); }), tooLargeMessage);

    // One byte over the real limit, sparse: read, it would be damaged rather than too large.
    QFile huge(folder + QStringLiteral("/gross.zarnova"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(SafeZip::Limits().maxTotalSize + 1));
    huge.close();
    EXPECT_EQ(errorOf([&] { SafeZip::readArchiveFile(huge.fileName()); }), tooLargeMessage);
}

TEST(SafeZipTest, EntryCountLimitCountsFoldersToo)
{
    // The limit itself is still allowed: 20000 entries open, one more does not.
    EXPECT_EQ(SafeZip::decode(manyEntries(20000)).entries().size(), 20000u);
    EXPECT_EQ(errorOf([] { SafeZip::decode(manyEntries(20001)); }), tooManyMessage);
}

TEST(SafeZipTest, RecordedSizeLimitsAllowExactlyTheLimit)
{
    const quint32 mib = 1024 * 1024;
    struct Case {
        QList<quint32> sizes;
        QString error; // empty: opens
    };
    // One entry may have 600 MiB (629145600 bytes) and all together 1500 MiB: 600 + 600 + 300
    // opens, and one byte more is too much. An entry over its own limit is reported by name, the
    // total without one. The last case stays one below 0xFFFFFFFF, the value with which ZIP refers
    // to a ZIP64 size field.
    const QList<Case> cases = {
        {{629145600}, {}},
        {{629145601}, entryTooLarge(QStringLiteral("e0.bin"))},
        {{1, 629145601}, entryTooLarge(QStringLiteral("e1.bin"))},
        {{600 * mib, 600 * mib, 300 * mib}, {}},
        {{600 * mib, 600 * mib, 300 * mib + 1}, tooLargeMessage},
        {{600 * mib, 600 * mib, 600 * mib}, tooLargeMessage},
        {{0xFFFFFFFEu}, entryTooLarge(QStringLiteral("e0.bin"))},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = withRecordedSizes(c.sizes);
        if (c.error.isEmpty())
            EXPECT_EQ(SafeZip::decode(bytes).entries().size(), size_t(c.sizes.size())) << c.sizes.size();
        else
            EXPECT_EQ(errorOf([&] { SafeZip::decode(bytes); }), c.error) << c.sizes.size();
    }
}

TEST(SafeZipTest, FolderSizesDoNotCount)
{
    ZipBuilder zip;
    zip.addFolder(QStringLiteral("d/"));
    QByteArray bytes = zip.finish();
    // Almost 4 GiB, far over both limits if the recorded size of a folder were counted.
    ZipBuilder::forgeSize(bytes, QStringLiteral("d/"), 0xFFFFFFFEu);
    EXPECT_EQ(SafeZip::decode(bytes).entries().size(), 1u);
}

TEST(SafeZipTest, ForgedSizeBombStopsAtTheLimitOnInflatedBytes)
{
    // 8 MiB of zeros deflate to a few KiB; the headers claim 100 bytes.
    ZipBuilder zip;
    zip.add(QStringLiteral("bomb.bin"), QByteArray(8 << 20, '\0'));
    zip.add(QStringLiteral("half.bin"), QByteArray(3 << 20, '\0'));
    zip.add(QStringLiteral("half2.bin"), QByteArray(3 << 20, '\0'));
    QByteArray bytes = zip.finish();
    // The archive has to be small, so that what the limits stop below is the unpacked data and not
    // the size of the input.
    ASSERT_LT(bytes.size(), 200 * 1024);
    for (const QString& name : {QStringLiteral("bomb.bin"), QStringLiteral("half.bin"), QStringLiteral("half2.bin")})
        ZipBuilder::forgeSize(bytes, name, 100);

    SafeZip::Limits limits;
    // With 4 MiB for an entry and 5 MiB in total, the 8 MiB entry breaks the first limit. Each 3
    // MiB entry stays below it, but the two need 6 MiB together.
    limits.maxEntrySize = 4 << 20;
    limits.maxTotalSize = 5 << 20;
    {
        SafeZipArchive archive = SafeZip::decode(bytes, limits); // the recorded sizes pass
        EXPECT_EQ(errorOf([&] { archive.read(QStringLiteral("bomb.bin")); }), entryTooLarge("bomb.bin"));
    }
    {
        // Each entry alone is under the entry limit; together they pass the total.
        SafeZipArchive archive = SafeZip::decode(bytes, limits);
        // The entry is unpacked in full before its size turns out wrong, and its 3 MiB still count
        // towards the total. The next one therefore passes 5 MiB although the first read failed.
        EXPECT_EQ(errorOf([&] { archive.read(QStringLiteral("half.bin")); }), damagedMessage); // size != recorded
        EXPECT_EQ(errorOf([&] { archive.read(QStringLiteral("half2.bin")); }), tooLargeMessage);
    }
    {
        // With the default limits the lie about the size is still caught.
        SafeZipArchive archive = SafeZip::decode(bytes);
        // 8 MiB is far below the default limit, so the entry fails only because it doesn't have
        // the recorded 100 bytes.
        EXPECT_EQ(errorOf([&] { archive.read(QStringLiteral("bomb.bin")); }), damagedMessage);
    }
}

TEST(SafeZipTest, RereadingAnEntryDoesNotCountTwice)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("a.bin"), QByteArray(3 << 20, 'a'));
    SafeZip::Limits limits;
    limits.maxTotalSize = 4 << 20;
    SafeZipArchive archive = SafeZip::decode(zip.finish(), limits);
    // Three reads of 3 MiB would make 9 MiB against a limit of 4 MiB if each were counted.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(archive.read(QStringLiteral("a.bin")).size(), 3 << 20);
}

TEST(SafeZipTest, DamagedBytesGiveOneGermanError)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("a.txt"), QByteArray("Inhalt ").repeated(5000));
    zip.add(QStringLiteral("b.txt"), QByteArray("gespeichert"), false);
    const QByteArray good = zip.finish();

    QByteArray random(4096, '\0');
    // A fixed seed, so a failure can be repeated with the same bytes.
    QRandomGenerator generator(42);
    for (char& c : random)
        c = char(generator.bounded(256));

    // The last case is the signature of the end record followed by 18 bytes of 0xff. It has the
    // full 22 bytes of such a record, but its counts and offsets point outside the data.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("PK"), random, good.left(good.size() / 2),
                                    good.left(good.size() - 10), QByteArray("PK\x05\x06").append(18, '\xff')})
        EXPECT_EQ(errorOf([&] { SafeZip::decode(bytes); }), damagedMessage) << bytes.size();
}

TEST(SafeZipTest, DamageFoundWhileReadingGivesTheSameError)
{
    const QByteArray text = QByteArray("Inhalt des Eintrags ").repeated(2000);
    ZipBuilder zip;
    zip.add(QStringLiteral("deflated.txt"), text);
    zip.add(QStringLiteral("stored.txt"), text, false);
    zip.add(QStringLiteral("method.txt"), text);
    const QByteArray good = zip.finish();

    QByteArray bytes = good;
    // Flip bytes inside the stored data (CRC) and inside the deflate stream.
    const qsizetype stored = bytes.indexOf(text.left(40), bytes.indexOf("stored.txt"));
    // The entry is stored without compression, so its text can be found in the archive. A result
    // of -1 would mean that the next line changes the wrong place.
    ASSERT_GT(stored, 0);
    bytes[stored + 100] = char(bytes[stored + 100] ^ 0x55);
    // 12 is the length of the name "deflated.txt", which stands in front of the data; 40 bytes
    // further on lies the middle of the compressed stream.
    const qsizetype deflated = bytes.indexOf("deflated.txt") + 12 + 40;
    for (int i = 0; i < 40; ++i)
        bytes[deflated + i] = char(0xff);
    // Here the data stays intact and only the header names a compression method that can't be
    // read.
    ZipBuilder::forgeMethod(bytes, QStringLiteral("method.txt"), 0x7777);

    // Opening succeeds in spite of the three damaged entries, because their data is not looked at
    // yet.
    SafeZipArchive archive = SafeZip::decode(bytes);
    for (const QString& name :
         {QStringLiteral("deflated.txt"), QStringLiteral("stored.txt"), QStringLiteral("method.txt")})
        EXPECT_EQ(errorOf([&] { archive.read(name); }), damagedMessage) << name.toStdString();
}

TEST(SafeZipTest, EncryptedEntryIsRefused)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("geheim.txt"), QByteArray("geheim"));
    QByteArray bytes = zip.finish();
    ZipBuilder::forgeEncrypted(bytes, QStringLiteral("geheim.txt"));
    SafeZipArchive archive = SafeZip::decode(bytes);
    // The archive opens, and only reading the entry fails, with the same message as damage.
    EXPECT_EQ(errorOf([&] { archive.read(QStringLiteral("geheim.txt")); }), damagedMessage);
}

TEST(SafeZipTest, SafeRelativePath)
{
    // Backslashes become slashes, and empty parts and single dots are dropped. Only a part that is
    // exactly ".." counts as a step up, so "a..b" and "..c" are ordinary names. A lone dot gives
    // an empty path, which is the destination itself.
    const QList<std::pair<QString, QString>> good = {
        {"a.txt", "a.txt"},
        {"plaene/a.pdf", "plaene/a.pdf"},
        {"plaene\\a.pdf", "plaene/a.pdf"},
        {"plaene/", "plaene"},
        {"./a//b/./c", "a/b/c"},
        {"a..b/..c", "a..b/..c"},
        {".", ""},
    };
    for (const auto& [name, path] : good)
        EXPECT_EQ(SafeZip::safeRelativePath(name), path) << name.toStdString();

    // A ".." is refused even where the path would not leave the folder, as in "a/..". Absolute
    // paths, network paths and drive letters are refused with either slash. The message quotes the
    // name as it stands in the archive, not its converted form.
    for (const QString& name :
         {QStringLiteral("../x"), QStringLiteral("a/../../x"), QStringLiteral("a/.."), QStringLiteral("..\\x"),
          QStringLiteral("/etc/x"), QStringLiteral("\\abs"), QStringLiteral("\\\\server\\share\\x"),
          QStringLiteral("C:/x"), QStringLiteral("c:x"), QStringLiteral("C:\\x")})
        EXPECT_EQ(errorOf([&] { SafeZip::safeRelativePath(name); }),
                  QStringLiteral("Das Archiv enthält einen unzulässigen Pfad (") + name + QStringLiteral(")."))
            << name.toStdString();
}

TEST(SafeZipTest, ExtractToWritesTheTree)
{
    ZipBuilder zip;
    zip.addFolder(QStringLiteral("leer/"));
    // The backslash in the name has to create a folder on every platform, not a file whose name
    // contains a backslash.
    zip.add(QStringLiteral("plaene\\a.pdf"), QByteArray("%PDF"));
    zip.add(QStringLiteral("b/c/d.txt"), QByteArray("tief").repeated(1000));
    // The destination doesn't exist yet, so extractTo has to create it.
    const QString target = ZarnTestEnv::freshDir() + QStringLiteral("/ziel");
    SafeZip::decode(zip.finish()).extractTo(target);

    EXPECT_EQ(filesBelow(target), QStringList({"b/c/d.txt", "plaene/a.pdf"}));
    // filesBelow lists files only, so the empty folder is checked separately.
    EXPECT_TRUE(QDir(target + QStringLiteral("/leer")).exists());
    QFile file(target + QStringLiteral("/b/c/d.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("tief").repeated(1000));
}

TEST(SafeZipTest, ExtractToWritesNothingForAnUnsafeName)
{
    for (const QString& bad : {QStringLiteral("../x"), QStringLiteral("C:/x"), QStringLiteral("\\abs")}) {
        ZipBuilder zip;
        // The good entry comes first. It must not be written either, so the names of all entries
        // have to be checked before the first write.
        zip.add(QStringLiteral("ok.txt"), QByteArray("ok"));
        zip.add(bad, QByteArray("boese"));
        const QString root = ZarnTestEnv::freshDir();
        const QString target = root + QStringLiteral("/ziel");
        SafeZipArchive archive = SafeZip::decode(zip.finish());
        EXPECT_EQ(errorOf([&] { archive.extractTo(target); }),
                  QStringLiteral("Das Archiv enthält einen unzulässigen Pfad (") + bad + QStringLiteral(")."));
        // Searches from the parent of the destination, because "../x" would end up there.
        EXPECT_TRUE(filesBelow(root).isEmpty()) << bad.toStdString();
    }
}

TEST(SafeZipTest, ExtractToStopsABombAndLeavesNoPartialFile)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("bomb.bin"), QByteArray(8 << 20, '\0'));
    QByteArray bytes = zip.finish();
    ZipBuilder::forgeSize(bytes, QStringLiteral("bomb.bin"), 100);
    SafeZip::Limits limits;
    // The recorded 100 bytes pass when the archive is opened; the 1 MiB limit takes effect while
    // the 8 MiB are being unpacked to disk.
    limits.maxEntrySize = 1 << 20;
    const QString target = ZarnTestEnv::freshDir();
    SafeZipArchive archive = SafeZip::decode(bytes, limits);
    EXPECT_EQ(errorOf([&] { archive.extractTo(target); }), entryTooLarge("bomb.bin"));
    // The part unpacked before the stop must be gone, including a hidden temporary file.
    EXPECT_TRUE(filesBelow(target).isEmpty());
}

TEST(SafeZipTest, ExtractToAFailedArchiveLeavesNoTraceAndAnExistingFolderAsItWas)
{
    const QByteArray text = QByteArray("Inhalt des Eintrags ").repeated(2000);
    ZipBuilder zip;
    zip.add(QStringLiteral("a.txt"), QByteArray("neu"));
    zip.add(QStringLiteral("b/kaputt.txt"), text, false);
    QByteArray bytes = zip.finish();
    // Searching from the name onwards finds the stored text of this entry. It works only because
    // the entry is added without compression.
    const qsizetype stored = bytes.indexOf(text.left(40), bytes.indexOf("b/kaputt.txt"));
    ASSERT_GT(stored, 0);
    bytes[stored + 100] = char(bytes[stored + 100] ^ 0x55); // found by the CRC after a.txt is written

    // Runs once without a destination, which must not exist afterwards, and once with one that
    // already holds an a.txt.
    for (const bool existing : {false, true}) {
        const QString root = ZarnTestEnv::freshDir();
        const QString target = root + QStringLiteral("/ziel");
        if (existing) {
            QDir(root).mkpath(QStringLiteral("ziel"));
            QFile old(target + QStringLiteral("/a.txt"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        SafeZipArchive archive = SafeZip::decode(bytes);
        EXPECT_EQ(errorOf([&] { archive.extractTo(target); }), damagedMessage);
        EXPECT_EQ(filesBelow(root), existing ? QStringList({"ziel/a.txt"}) : QStringList()) << existing;
        // Lists folders as well, since an empty destination or a leftover working folder would not
        // show among the files.
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  existing ? QStringList({"ziel"}) : QStringList());
        if (existing) {
            QFile old(target + QStringLiteral("/a.txt"));
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            // The list of names would look the same had a.txt been replaced by "neu", so the
            // content decides.
            EXPECT_EQ(old.readAll(), "alt");
        }
    }
}

TEST(SafeZipTest, ExtractToAnExistingFolderReplacesWhatTheArchiveHoldsAndKeepsTheRest)
{
    const QString target = ZarnTestEnv::freshDir(QStringLiteral("ziel"));
    QDir(target).mkpath(QStringLiteral("plaene"));
    // The archive holds a file of the first name and none of the second, so one is replaced and
    // the other has to stay.
    for (const QString& name : {QStringLiteral("plaene/a.pdf"), QStringLiteral("eigene.txt")}) {
        QFile old(target + QLatin1Char('/') + name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    ZipBuilder zip;
    zip.add(QStringLiteral("plaene/a.pdf"), QByteArray("erst"));
    zip.add(QStringLiteral("plaene/b.pdf"), QByteArray("%PDF b"));
    // The leading "./" is dropped, so this is the same file as the first entry although the names
    // differ.
    zip.add(QStringLiteral("./plaene/a.pdf"), QByteArray("%PDF a")); // the later entry of a name wins
    zip.addFolder(QStringLiteral("leer/"));
    SafeZip::decode(zip.finish()).extractTo(target);

    EXPECT_EQ(filesBelow(target), QStringList({"eigene.txt", "plaene/a.pdf", "plaene/b.pdf"}));
    // Shows that the empty folder was created and that no working folder, hidden or not, was left
    // in the destination.
    EXPECT_EQ(QDir(target).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"leer", "plaene"}));
    for (const auto& [name, content] : {std::pair<QString, QByteArray>{"plaene/a.pdf", "%PDF a"},
                                        {"plaene/b.pdf", "%PDF b"},
                                        {"eigene.txt", "alt"}}) {
        QFile file(target + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content) << name.toStdString();
    }
}

#ifndef Q_OS_WIN
namespace {

// The path in the message is that of the link relative to the destination, with forward slashes,
// and not the name of the entry.
QString linkInTheWay(const QString& path)
{
    return QStringLiteral("Im Zielordner steht eine Verknüpfung, durch die nicht entpackt wird (") + path +
           QStringLiteral(").");
}

} // namespace

TEST(SafeZipTest, ExtractToNeverGoesThroughAFolderLinkInTheDestination)
{
    struct Case {
        QString entry;
        bool folder;
    };
    // All four lead through the link "aussen": directly, by a deeper folder that doesn't exist
    // yet, as a folder entry, and in a spelling that matches the link only after it is converted.
    const Case cases[] = {
        {QStringLiteral("aussen/boese.txt"), false},
        {QStringLiteral("aussen/tief/boese.txt"), false},
        {QStringLiteral("aussen/neu/"), true},
        {QStringLiteral("./aussen\\boese.txt"), false},
    };
    for (const Case& c : cases) {
        const QString outside = ZarnTestEnv::freshDir(QStringLiteral("aussen"));
        const QString target = ZarnTestEnv::freshDir(QStringLiteral("ziel"));
        ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/aussen")));
        ZipBuilder zip;
        zip.add(QStringLiteral("a.txt"), QByteArray("vorher")); // before the bad entry: not written either
        if (c.folder)
            zip.addFolder(c.entry);
        else
            zip.add(c.entry, QByteArray("boese"));
        SafeZipArchive archive = SafeZip::decode(zip.finish());
        EXPECT_EQ(errorOf([&] { archive.extractTo(target); }), linkInTheWay(QStringLiteral("aussen")))
            << c.entry.toStdString();
        // Folders count too, because the third case would create one outside instead of a file.
        EXPECT_TRUE(QDir(outside).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << c.entry.toStdString();
        EXPECT_FALSE(QFile::exists(target + QStringLiteral("/a.txt"))) << c.entry.toStdString();
    }
}

TEST(SafeZipTest, ExtractToDoesNotWriteThroughAFileLinkAtTheEntryName)
{
    // The second pass uses a link whose target doesn't exist. QFile::exists is false for such a
    // link, so a test for existence alone would miss it, and writing would create the file
    // outside.
    for (const bool dangling : {false, true}) {
        const QString outside = ZarnTestEnv::freshDir(QStringLiteral("aussen")) + QStringLiteral("/geheim.txt");
        if (!dangling) {
            QFile secret(outside);
            ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
            secret.write("geheim");
        }
        const QString target = ZarnTestEnv::freshDir(QStringLiteral("ziel"));
        QDir(target).mkpath(QStringLiteral("plaene"));
        const QString link = target + QStringLiteral("/plaene/a.pdf");
        ASSERT_TRUE(QFile::link(outside, link));
        ZipBuilder zip;
        zip.add(QStringLiteral("plaene/a.pdf"), QByteArray("%PDF boese"));
        SafeZipArchive archive = SafeZip::decode(zip.finish());
        EXPECT_EQ(errorOf([&] { archive.extractTo(target); }), linkInTheWay(QStringLiteral("plaene/a.pdf")));
        // The link must still be there and point to the same place: it is neither followed nor
        // replaced by the new file.
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), outside);
        if (dangling) {
            EXPECT_FALSE(QFile::exists(outside));
        } else {
            QFile secret(outside);
            ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
            EXPECT_EQ(secret.readAll(), "geheim");
        }
    }
}

// Links are refused below the destination, not at the destination itself. A destination folder
// that is a link is followed, and the files end up in the folder it points to.
TEST(SafeZipTest, ExtractToFollowsALinkThatIsTheDestinationItself)
{
    const QString real = ZarnTestEnv::freshDir(QStringLiteral("daten"));
    const QString target = ZarnTestEnv::freshDir() + QStringLiteral("/verknuepft");
    ASSERT_TRUE(QFile::link(real, target));
    ZipBuilder zip;
    zip.add(QStringLiteral("plaene/a.pdf"), QByteArray("%PDF"));
    SafeZip::decode(zip.finish()).extractTo(target);
    EXPECT_EQ(filesBelow(real), QStringList({"plaene/a.pdf"}));
}
#endif
