/*
 * Reads a bill of quantities, writes the result with the ÖNORM or GAEB exporter, reads that output
 * again and expects both readings to agree. A reading becomes export rows through roundTripRows,
 * and roundTripKept reduces it to one string per node, so a lost field shows up as a differing
 * string. One test starts from rows built in code instead of a fixture, and the last compares
 * encodings of the same fixture without exporting anything.
 */
#include "core/ava/ava_import_service.h"
#include "core/ava/gaeb_export.h"
#include "core/ava/onorm_export.h"
#include "core/ava/oz_mask.h"
#include "lv_export_rows.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array and no failure here, so a test that wants a
// clear message has to check for it, as the UTF-16 test does.
QByteArray roundTripFixture(const QString& name)
{
    QFile file(ZarnTestEnv::fixture(QStringLiteral("ava/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Node i as the row "import-i", as the LV import stores it.
ZarnRows roundTripRows(const AvaImportResult& result)
{
    ZarnRows rows;
    // rows.size() is taken before the row is appended, so the ids start at import-0 and follow
    // node order.
    for (const AvaImportNode& node : result.nodes)
        rows.append(node.toRow(QStringLiteral("import-%1").arg(rows.size())));
    return rows;
}

// What a round trip keeps: type, OZ, texts, quantity, unit and kind.
QStringList roundTripKept(const AvaImportResult& result)
{
    QStringList lines;
    // Seventeen significant digits tell any two doubles apart, so a quantity that changes in its
    // last bit still differs as text. A missing quantity becomes "-" and cannot be mistaken for 0.
    for (const AvaImportNode& n : result.nodes)
        lines.append(QStringList{n.node_type, n.position_no, n.short_text, n.long_text,
                                 n.quantity ? QString::number(*n.quantity, 'g', 17) : QStringLiteral("-"), n.unit,
                                 n.position_kind}
                         .join(u'|'));
    return lines;
}

} // namespace

TEST(AvaImportRoundTripTest, OnlvReadWrittenAndReadAgain)
{
    const AvaImportResult first =
        AvaImportService::parse(roundTripFixture(QStringLiteral("import_roundtrip.onlv")), "Lindengasse.onlv");
    // LG, ULG, follow-on and undivided positions, one of them eventual.
    EXPECT_EQ(roundTripKept(first).mid(0, 5),
              QStringList({"title|01|Erdarbeiten||-||normal", "subtitle|01.01|Aushub||-||normal",
                           "position|01.01.01A|Aushub Klasse 3|Baugrubenaushub maschinell,\nBodenklasse laut "
                           "Folgetext.|120.25|m³|normal",
                           "position|01.01.01B|Aushub Klasse 5|Baugrubenaushub maschinell,\nBodenklasse laut "
                           "Folgetext.\n\nFels, gerissen.|10|m³|eventual",
                           "position|01.01.02|Abfuhr Aushub|Laden und abführen.|35.5|t|normal"}));
    LvExportMeta meta = lvExportMeta();
    // The rows hold nodes, not the title, so it has to travel in the meta data. Without this line
    // the written file would carry the title from lvExportMeta and the title check below would
    // compare unrelated texts.
    meta.tenderTitle = first.title;
    const QByteArray written =
        OnormExport::build(roundTripRows(first), meta, QStringLiteral("Lindengasse.onlv"), QString()).toUtf8();
    const AvaImportResult second = AvaImportService::parse(written, QStringLiteral("Lindengasse.onlv"));
    // Compares the whole list, while the literal above pins just the first five nodes. That
    // literal guards against both readings being wrong in the same way.
    EXPECT_EQ(roundTripKept(second), roundTripKept(first));
    EXPECT_EQ(second.title, first.title);
    // The mask is not part of roundTripKept, so it needs its own check.
    EXPECT_EQ(second.maskSpec, first.maskSpec);
}

TEST(AvaImportRoundTripTest, X83ReadWrittenAndReadAgain)
{
    const AvaImportResult first =
        AvaImportService::parse(roundTripFixture(QStringLiteral("import_roundtrip.X83")), "Halle.X83");
    EXPECT_EQ(first.title, "Rohbau Halle Nord");
    QStringList kinds;
    // Headings have a kind too, so they are left out to keep the list to the positions in document
    // order.
    for (const AvaImportNode& n : first.nodes)
        if (n.node_type == u"position")
            kinds.append(n.position_kind);
    EXPECT_EQ(kinds, QStringList({"normal", "eventual", "lump", "daywork"}));
    LvExportMeta meta = lvExportMeta();
    meta.tenderTitle = first.title;
    const QByteArray written = GaebExport::build(roundTripRows(first), OzMask({2}, 4, false, 10), meta).toUtf8();
    const AvaImportResult second = AvaImportService::parse(written, QStringLiteral("Halle.X83"));
    EXPECT_EQ(roundTripKept(second), roundTripKept(first));
    // Our own files carry the title in LblBoQ.
    EXPECT_EQ(second.title, "Rohbau Halle Nord");
}

TEST(AvaImportRoundTripTest, X83OfEveryPositionKindReadsBackAsTheSameLv)
{
    // Each row covers a case of its own: "&" and "<" need escaping in XML, "a" has a blank line
    // inside its long text, "b" ends in a letter. "c" and "g" have neither quantity nor unit,
    // which makes them the text positions that lose their number below. Trailing values left out
    // fall back to defaults, so "h" is read back as "normal" with no long text.
    const ZarnRows rows = lvExportRows({
        {"t", "title", 0, "01", "Rohbau & Keller", std::nullopt, "", "normal",
         "Vorbemerkung zum Rohbau:\nAlle Maße <vor Ort> prüfen."},
        {"s", "subtitle", 1, "01.01", "Mauerarbeiten", std::nullopt, "", "normal", "Nur KS-Steine."},
        {"a", "position", 2, "01.01.0010", "Mauerwerk", 12.5, "m2", "normal", "Kalksandstein\n\nFugen glatt"},
        {"b", "position", 2, "01.01.0020A", "Stürze", 3, "Stk", "alternative"},
        {"c", "position", 2, "01.01.0030", "Hinweis: Anschlüsse nach Detail", std::nullopt, "", "normal",
         "Siehe Plan D-4.\nFugen elastisch."},
        {"d", "position", 2, "01.01.0040", "Baustelleneinrichtung", 1, "psch", "lump"},
        {"e", "position", 2, "01.01.0050", "Facharbeiter", 8, "h", "daywork"},
        {"f", "position", 2, "01.01.0060", "Sturz Beton", 4.25, "Stk", "eventual"},
        {"g", "position", 2, "01.01.0070", "Hinweis ohne Langtext"},
        {"t2", "title", 0, "02", "Außenanlagen"},
        {"s2", "subtitle", 1, "02.01", "Pflaster"},
        {"h", "position", 2, "02.01.0010", "Betonpflaster", 140, "m2"},
    });
    const QString written = GaebExport::build(rows, OzMask({2, 2}, 4, true, 10), lvExportMeta());
    const QString schema = lvGaebSchema();
    // Schema validation is optional: without a schema or xmllint it is skipped silently and the
    // test rests on reading the file back.
    if (!schema.isEmpty() && ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        const ZarnPdfTools::Run run = lvXmlLint(written, {QStringLiteral("--schema"), schema});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    const AvaImportResult read = AvaImportService::parse(written.toUtf8(), QStringLiteral("Rohbau.X83"));
    // Text positions come back without a number: a GAEB remark has none.
    EXPECT_EQ(roundTripKept(read),
              QStringList({"title|01|Rohbau & Keller|Vorbemerkung zum Rohbau:\nAlle Maße <vor Ort> prüfen.|-||normal",
                           "subtitle|01.01|Mauerarbeiten|Nur KS-Steine.|-||normal",
                           "position|01.01.0010|Mauerwerk|Kalksandstein\n\nFugen glatt|12.5|m2|normal",
                           "position|01.01.0020A|Stürze||3|Stk|alternative",
                           "position||Hinweis: Anschlüsse nach Detail|Siehe Plan D-4.\nFugen elastisch.|-||normal",
                           "position|01.01.0040|Baustelleneinrichtung||1|psch|lump",
                           "position|01.01.0050|Facharbeiter||8|h|daywork",
                           "position|01.01.0060|Sturz Beton||4.25|Stk|eventual",
                           "position||Hinweis ohne Langtext||-||normal", "title|02|Außenanlagen||-||normal",
                           "subtitle|02.01|Pflaster||-||normal", "position|02.01.0010|Betonpflaster||140|m2|normal"}));
}

TEST(AvaImportRoundTripTest, Utf16FilesWithAByteOrderMarkReadAsTheirUtf8Form)
{
    const auto utf16 = [](const QByteArray& utf8, bool littleEndian) {
        QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        // Works on UTF-16 code units, so a surrogate pair comes out as two units in their usual
        // order. For "ä", U+00E4, low is E4 and high is 00: little endian writes E4 00, big endian
        // 00 E4.
        for (const QChar c : QString::fromUtf8(utf8)) {
            const char low = char(c.unicode() & 0xFF);
            const char high = char(c.unicode() >> 8);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    for (const char* name : {"import_roundtrip.X83", "import_roundtrip.onlv"}) {
        const QByteArray utf8 = roundTripFixture(QString::fromUtf8(name));
        // Stops here when the fixture is missing, since parsing empty bytes would not test the
        // encoding at all.
        ASSERT_FALSE(utf8.isEmpty()) << name;
        const AvaImportResult expected = AvaImportService::parse(utf8, QString::fromUtf8(name));
        // Such a file says so in its declaration, too.
        QByteArray declared = utf8;
        declared.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        // The reference was parsed from the untouched UTF-8 bytes, so both byte orders are
        // measured against the same reading.
        for (const bool little : {true, false}) {
            const AvaImportResult read = AvaImportService::parse(utf16(declared, little), QString::fromUtf8(name));
            EXPECT_EQ(roundTripKept(read), roundTripKept(expected)) << name << little;
            EXPECT_EQ(read.title, expected.title) << name;
        }
    }
}
