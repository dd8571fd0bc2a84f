#include "core/ava/ava_import_service.h"
#include "core/ava/gaeb_export.h"
#include "core/ava/onorm_export.h"
#include "core/ava/oz_mask.h"
#include "lv_export_rows.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray roundTripFixture(const QString& name)
{
    QFile file(ZarnTestEnv::fixture(QStringLiteral("ava/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Node i as the row "import-i", as the LV import stores it.
ZarnRows roundTripRows(const AvaImportResult& result)
{
    ZarnRows rows;
    for (const AvaImportNode& node : result.nodes)
        rows.append(node.toRow(QStringLiteral("import-%1").arg(rows.size())));
    return rows;
}

// What a round trip keeps: type, OZ, texts, quantity, unit and kind.
QStringList roundTripKept(const AvaImportResult& result)
{
    QStringList lines;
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
    meta.tenderTitle = first.title;
    const QByteArray written =
        OnormExport::build(roundTripRows(first), meta, QStringLiteral("Lindengasse.onlv"), QString()).toUtf8();
    const AvaImportResult second = AvaImportService::parse(written, QStringLiteral("Lindengasse.onlv"));
    EXPECT_EQ(roundTripKept(second), roundTripKept(first));
    EXPECT_EQ(second.title, first.title);
    EXPECT_EQ(second.maskSpec, first.maskSpec);
}

TEST(AvaImportRoundTripTest, X83ReadWrittenAndReadAgain)
{
    const AvaImportResult first =
        AvaImportService::parse(roundTripFixture(QStringLiteral("import_roundtrip.X83")), "Halle.X83");
    EXPECT_EQ(first.title, "Rohbau Halle Nord");
    QStringList kinds;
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
