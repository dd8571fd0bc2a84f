/*
 * Tests how an imported LV is stored: its tender row, its nodes, its mask and an archived copy of
 * the source file. A request without a target creates a new LV, while one with a target replaces
 * the rows of that LV. The import result is built by hand and not parsed from the file bytes, so
 * only the storing is under test. A refused or failed import has to leave the database as it was,
 * which the later tests check table by table.
 */
#include "core/data/controlling/ava_lv_import_store.h"

#include "core/ava/ava_lv_import.h"
#include "core/data/ava/lv_store_fixture.h"
#include "support/error_of.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Quantity and price stay unset when left out, which keeps "not given" apart from 0.
AvaImportNode node(const QString& type, const QString& oz, const QString& text, int level,
                   std::optional<double> quantity = std::nullopt, std::optional<double> price = std::nullopt)
{
    AvaImportNode n;
    n.node_type = type;
    n.position_no = oz;
    n.short_text = text;
    n.hierarchy_level = level;
    n.quantity = quantity;
    n.calculation_unit_price = price;
    return n;
}

// A GAEB result titled "LV 3 - Rohbau" with two positions under a title and eight findings.
AvaImportResult rohbau()
{
    AvaImportResult result;
    result.maskSpec = QStringLiteral("11PPPP/10");
    result.standardProfileCode = QStringLiteral("DE_DIN");
    result.formatCode = QStringLiteral("GAEB_DA_XML");
    result.formatLabel = QStringLiteral("GAEB DA XML");
    // The blanks and the "LV 3 - " prefix are there to be taken apart: the store makes the code
    // "LV03" and the title "Rohbau" from this text.
    result.title = QStringLiteral(" LV 3 - Rohbau ");
    result.nodes = {node("title", "01", "Erdarbeiten", 0), node("position", "01.0010", "Aushub", 1, 2.0, 10.0),
                    node("position", "01.0020", "Verfüllen", 1, 3.0, std::nullopt)};
    // All of them are warnings, so the archived file is expected to carry the validation status
    // "warning".
    for (int i = 0; i < 8; ++i)
        result.diagnostics.append(
            {QStringLiteral("warning"), QStringLiteral("W%1").arg(i), QStringLiteral("Hinweis %1").arg(i)});
    return result;
}

class LvImportStore : public LvStoreTest {
protected:
    // The bytes are only archived and hashed; the nodes come from rohbau(), so the two need not
    // match.
    AvaLvImportRequest request(const std::optional<ZarnRow>& target = std::nullopt)
    {
        return {project,  QStringLiteral("rohbau.x83"), QByteArrayLiteral("<GAEB>rohbau</GAEB>"),
                rohbau(), QStringLiteral("DE_DIN"),     target};
    }
    qint64 count(const char* sql, const QVariantList& args = {})
    {
        return db().scalar(QString::fromLatin1(sql), args).toLongLong();
    }
    QString archiveFolder() { return service().dataDirectory() + "/ava_exchange/" + project + "/imports"; }

    AvaLvImportStore store{service()};
};

} // namespace

TEST_F(LvImportStore, ANewLvTakesTheCodeOfItsTitleItsRowsMaskAndTheArchivedFile)
{
    const ZarnRow tender = store.store(request());
    EXPECT_EQ(tender.text("tender_code"), "LV03");
    EXPECT_EQ(tender.text("title"), "Rohbau");
    EXPECT_EQ(tender.text("status"), "draft");
    EXPECT_EQ(tender.text("standard_profile"), "DE_DIN");
    EXPECT_EQ(tender.text("description"), "Import GAEB DA XML · rohbau.x83");
    EXPECT_EQ(tender.text("oz_mask"), "11PPPP/10");
    const QString id = tender.text("id");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_lv_nodes WHERE tender_id = ?", {id}), 3);
    // The same count as above with the filter added proves that no node lacks the import mark.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_lv_nodes WHERE tender_id = ? AND source_kind = 'file_import'", {id}), 3);

    const ZarnRow archive = db().rawQuery("SELECT * FROM ava_exchange_files WHERE tender_id = ?", {id}).front();
    // The file is read back from the disk, so the checksum is compared with what was really
    // written and not with the request.
    QFile file(archive.text("archived_path"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, "<GAEB>rohbau</GAEB>");
    EXPECT_EQ(archive.text("sha256_hint"),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(archive.text("validation_status"), "warning");
    // All eight findings are kept, though the confirmation lists six.
    EXPECT_EQ(ordered_json::parse(archive.text("diagnostics_json").toStdString()).size(), 8u);

    // LV03 is taken now: the next file gets the number after the highest.
    EXPECT_EQ(store.store(request()).text("tender_code"), "LV04");
}

TEST_F(LvImportStore, IntoAnLvTheRowsAreReplacedAndAMaskTheProfileRefusesBecomesItsDefault)
{
    // A row that the import does not contain, so leftovers would show in texts().
    structure.insert(tenderId, 0, {position("Alt")});
    AvaLvImportRequest into = request(costs.avaTender(tenderId));
    // A mask with index letters is not allowed under DIN.
    into.result.maskSpec = QStringLiteral("11PPPPI/10");
    // The profile of the request wins over the DE_DIN that the result still carries.
    into.profileCode = QStringLiteral("AT_OENORM");
    const ZarnRow tender = store.store(into);
    EXPECT_EQ(tender.text("id"), tenderId);
    // The LV keeps its own code, although the title in the file would give "LV03".
    EXPECT_EQ(tender.text("tender_code"), "LV01");
    EXPECT_EQ(tender.text("standard_profile"), "AT_OENORM");
    EXPECT_EQ(texts(), QStringList({"Erdarbeiten", "Aushub", "Verfüllen"}));
    const LvNorm norm = LvNorm::AT_OENORM;
    const OzMask stored = structure.mask(tenderId);
    // The norm itself is asked, so the test does not depend on which default mask the profile has.
    EXPECT_TRUE(norm.allowsMask(stored)) << stored.text().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_tenders WHERE project_id = ?", {project}), 1);
}

TEST_F(LvImportStore, AFailingArchiveLeavesNoLvRowsMaskNorFile)
{
    // The archive folder cannot be made: a file stands where its parent folder would be.
    QDir().mkpath(service().dataDirectory() + "/ava_exchange");
    QFile blocker(service().dataDirectory() + "/ava_exchange/" + project);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Counted beforehand because the fixture already holds an LV; the failed import must not add
    // another.
    const qint64 tenders = count("SELECT COUNT(*) FROM ava_tenders");
    const QString error = errorOf([&] { store.store(request()); });
    EXPECT_TRUE(error.startsWith("Der Archivordner")) << error.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_tenders"), tenders);
    EXPECT_EQ(count("SELECT COUNT(*) FROM calculation_snapshots WHERE project_id = ?", {project}), 1);
    // The LV of the fixture has no rows yet, so a plain 0 is enough here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_lv_nodes"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_exchange_files"), 0);

    // Into an LV: its profile, rows and mask stay as they were.
    QFile::remove(blocker.fileName());
    structure.insert(tenderId, 0, {position("Alt")});
    // COALESCE turns a NULL mask into an empty text, so an unset mask can be compared before and
    // after.
    const QString maskBefore =
        db().scalar("SELECT COALESCE(oz_mask, '') FROM ava_tenders WHERE id = ?", {tenderId}).toString();
    AvaLvImportRequest into = request(costs.avaTender(tenderId));
    // Differs from the stored DE_DIN, so a profile written before the failure would be noticed.
    into.profileCode = QStringLiteral("ZARNOVA");
    // The project id is part of the archive path, so one that climbs out of its folder is refused.
    into.projectId = QStringLiteral("../p1");
    EXPECT_TRUE(errorOf([&] { store.store(into); }).startsWith("Die Projektkennung"));
    EXPECT_EQ(texts(), QStringList({"Alt"}));
    EXPECT_EQ(costs.avaTender(tenderId)->text("standard_profile"), "DE_DIN");
    EXPECT_EQ(db().scalar("SELECT COALESCE(oz_mask, '') FROM ava_tenders WHERE id = ?", {tenderId}).toString(),
              maskBefore);
}

TEST_F(LvImportStore, AnLvWithOffersIsNotReplaced)
{
    structure.insert(tenderId, 0, {position("Alt")});
    // A single offer is enough to block the replacement.
    costs.createAvaOfferFromLv(QStringLiteral("Muster Bau AG"), project, tenderId);
    const AvaLvImportTarget target = store.target(tenderId);
    EXPECT_TRUE(target.hasOffers);
    // target() reports the present rows along with the offers.
    EXPECT_EQ(target.nodes.size(), 1);
    EXPECT_EQ(errorOf([&] { store.store(request(costs.avaTender(tenderId))); }), AvaLvImport::offersRefusal());
    EXPECT_EQ(texts(), QStringList({"Alt"}));
    // The second LV is in the same project, so the flag depends on the offers of the LV and not on
    // those of the project.
    EXPECT_FALSE(store.target(costs.createManualAvaTender(project, "DE_DIN", "Leer").text("id")).hasOffers);
}
