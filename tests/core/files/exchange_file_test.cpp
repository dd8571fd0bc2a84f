/*
 * Checks what happens between an exchange file on disk and the importers that parse it. Sparse
 * files just at and just over the size limits go through ExchangeFile::read directly and through
 * PerformanceBookImporter, so both the wording of the refusal and its path to the user are pinned.
 * In-memory bytes then show that a UTF-16 table yields the same rows as its UTF-8 form.
 */
#include "core/files/exchange_file.h"

#include "core/estimate/benchmark_import_state.h"
#include "core/standards/performance_book_importer.h"
#include "support/error_of.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file of that size holding nothing: sparse, so it costs no disk.
QString sparseFile(const QString& name, qint64 size)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("exchange"))).filePath(name);
    QFile file(path);
    // An empty path reports that the file could not be opened or sized.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    return path;
}

} // namespace

TEST(ExchangeFileTest, AFileOverTheLimitOfItsKindIsRefusedBeforeItIsRead)
{
    const qint64 over = ExchangeFile::megabyte;
    // One megabyte above the limit is the smallest step the message can show: 256 + 1 gives the
    // 257 MB in the text.
    const QString lv = sparseFile(QStringLiteral("Rohbau.x83"), ExchangeFile::xmlLimit + over);
    ASSERT_FALSE(lv.isEmpty());
    EXPECT_EQ(errorOf([&] { ExchangeFile::read(lv); }),
              QString::fromUtf8("Die Datei „Rohbau.x83“ ist mit 257 MB zu groß: Dateien dieser Art werden bis 256 MB "
                                "gelesen."));
    // Just at the limit a file is read.
    const QString table = sparseFile(QStringLiteral("Kennwerte.csv"), ExchangeFile::textLimit);
    EXPECT_EQ(ExchangeFile::read(table).size(), ExchangeFile::textLimit);

    // The importer does not throw here: it hands the same sentence back in its result, behind its
    // own prefix.
    const QString book = sparseFile(QStringLiteral("Buch.csv"), ExchangeFile::textLimit + over);
    EXPECT_EQ(PerformanceBookImporter::importFile(ProjectCountry::germany, book).error,
              QString::fromUtf8("Import fehlgeschlagen: Die Datei „Buch.csv“ ist mit 129 MB zu groß: Dateien dieser "
                                "Art werden bis 128 MB gelesen."));
}

TEST(ExchangeFileTest, Utf16WithAByteOrderMarkIsReadAsText)
{
    const QString csv = QString::fromUtf8("KG;Bezeichnung;Kennwert\n300;Bauwerk – Baukonstruktionen;1.234,50\n");
    const QList<QStringList> expected = BenchmarkImportState::rowsOfFile("BKI.csv", csv.toUtf8(), CostSystem::din276);
    // The expected rows come from the reader itself, so without this floor three empty results
    // would agree and prove nothing.
    ASSERT_GE(expected.size(), 2);
    QByteArray little("\xFF\xFE", 2);
    QByteArray big("\xFE\xFF", 2);
    // Splits each UTF-16 unit into two bytes, low byte first for little endian: the dash U+2013
    // becomes 13 20 there and 20 13 in the other.
    for (const QChar c : csv) {
        little.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    EXPECT_EQ(BenchmarkImportState::rowsOfFile("BKI.csv", little, CostSystem::din276), expected);
    EXPECT_EQ(BenchmarkImportState::rowsOfFile("BKI.csv", big, CostSystem::din276), expected);
    EXPECT_EQ(ExchangeFile::utf8(big), csv.toUtf8());
    // Other bytes pass as they are.
    EXPECT_EQ(ExchangeFile::utf8("\xEF\xBB\xBFx"), QByteArray("\xEF\xBB\xBFx"));
    EXPECT_EQ(ExchangeFile::text("\xEF\xBB\xBFT\xC3\xBCr"), QString::fromUtf8("Tür"));
}
