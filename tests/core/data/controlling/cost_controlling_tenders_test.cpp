/*
 * Checks how tenders come into being and what outlives them: code numbering, the hidden
 * calculation snapshot behind a manual tender, LV rows made by hand, from a calculation or by
 * import, and the archive of exchanged files. The tests act through the repository and then
 * compare its listings with the raw tables. Calculation revisions are written straight by SQL, as
 * are the tender items from which the first opening builds a flat LV. Where numbering matters, a
 * test uses a fresh project so that the fixture's own tender does not shift the result.
 */
#include "core/data/ava/lv_store_fixture.h"
#include "core/util/zarn_clock.h"
#include "support/error_of.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Tenders = LvStoreTest;

QString revisionOf(const ZarnRow& tender)
{
    // Joins number and code into one text such as "-1 MAN-LV01", so that one comparison checks
    // both. It goes through the shared database instance because a free function has no access to
    // the fixture's members.
    return ZarnDatabase::instance()
        .database()
        .scalar("SELECT revision_no || ' ' || revision_code FROM calculation_snapshots WHERE id = ?",
                {tender.value("source_snapshot_id")})
        .toString();
}

// A fixed calculation revision of the project.
void fixedRevision(const QString& projectId, int number)
{
    // The id is built from project and number, so a number may be used once per project.
    ZarnDatabase::instance().database().execute(
        "INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, status, fixed_at) "
        "VALUES (?, ?, ?, ?, 'fixed', 'x')",
        {QStringLiteral("rev-%1-%2").arg(projectId).arg(number), projectId, number, QStringLiteral("K%1").arg(number)});
}

TEST_F(Tenders, ManualTendersAreNumberedWithTheirTechnicalSnapshotsBelowEveryRevision)
{
    // The fixture made LV01 in p1 already.
    const ZarnRow first = costs.avaTenders(project).front();
    EXPECT_EQ(first.text("tender_code"), "LV01");
    // Without any other revision the technical snapshot gets −1, and the next one goes one lower
    // to −2. It thus stays below the real revisions.
    EXPECT_EQ(revisionOf(first), "-1 MAN-LV01");
    const ZarnRow second = costs.createManualAvaTender(project, "DE_DIN", "  Ausbau  ");
    EXPECT_EQ(second.text("tender_code"), "LV02");
    EXPECT_EQ(second.text("title"), "Ausbau");
    EXPECT_EQ(revisionOf(second), "-2 MAN-LV02");
    // Both ids carry the project and the running number of the tender.
    EXPECT_TRUE(second.text("id").startsWith("ava-p1-2-"));
    EXPECT_TRUE(second.text("source_snapshot_id").startsWith("ava-manual-p1-2-"));
    EXPECT_EQ(second.text("source_revision"), "Manuell");
    // Compared as variants, so an empty LV has to report a real 0 and not null.
    EXPECT_EQ(second.value("item_count"), QVariant(qint64(0)));
    EXPECT_EQ(second.value("calculation_total"), QVariant(0.0));
    EXPECT_EQ(scalar("SELECT title || '|' || status || '|' || note FROM calculation_snapshots WHERE id = ?",
                     {second.value("source_snapshot_id")}),
              QString::fromUtf8("Manuelles Leistungsverzeichnis LV02|ava_manual|Technischer Quellstand fuer "
                                "manuell angelegtes AVA-LV"));
    // The listing shows the row as it was returned.
    ZarnRow listed = costs.avaTenders(project).front();
    // The one difference between the two: the returned row says "Manuell", while the listing shows
    // the snapshot's code. The loop therefore skips this column.
    EXPECT_EQ(listed.text("source_revision"), "MAN-LV02");
    for (auto it = second.cbegin(); it != second.cend(); ++it) {
        if (it.key() != u"source_revision") {
            EXPECT_EQ(listed.value(it.key()), it.value()) << it.key().toStdString();
        }
    }

    ZarnTestDatabase::insertProject("p2");
    // The lowest revision in p2 is 1, so the manual snapshot becomes 1 − 1 = 0. The code starts at
    // LV01 again because numbering is per project.
    fixedRevision("p2", 1);
    fixedRevision("p2", 2);
    EXPECT_EQ(revisionOf(costs.createManualAvaTender("p2", "DE_DIN", "A")), "0 MAN-LV01");
}

TEST_F(Tenders, ThePreferredCodeIsTakenOnlyWhenItIsFree)
{
    // LV02 is a free gap and is taken. LV03 is in use, and "LV00" and "LV-2" are not accepted as
    // codes, so those cases get the next number, as does having no preference.
    const QList<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, "LV08"}, {"LV02", "LV02"}, {"LV03", "LV08"}, {"LV00", "LV08"}, {"LV-2", "LV08"},
    };
    int n = 0;
    for (const auto& [preferred, expected] : cases) {
        SCOPED_TRACE(preferred.value_or("none").toStdString());
        // LV01, LV03, and MAN-LV07 of a deleted tender.
        const QString other = QStringLiteral("q%1").arg(++n);
        // Each case gets its own project; otherwise the tenders of the earlier cases would raise
        // the next number.
        ZarnTestDatabase::insertProject(other);
        costs.createManualAvaTender(other, "DE_DIN", "Eins");
        costs.createManualAvaTender(other, "DE_DIN", "Drei", {}, QStringLiteral("LV03"));
        // Deleting the tender leaves its snapshot behind, and that still counts: the highest
        // number is 7, so the next is LV08. Going by the tenders alone would give LV04.
        costs.deleteAvaTender(
            costs.createManualAvaTender(other, "DE_DIN", "Sieben", {}, QStringLiteral("LV07")).text("id"));
        const ZarnRow tender = costs.createManualAvaTender(other, "DE_DIN", " ", {}, preferred);
        EXPECT_EQ(tender.text("tender_code"), expected);
        // A blank title is replaced by a default that contains the code finally given.
        EXPECT_EQ(tender.text("title"), "Leistungsverzeichnis " + expected);
    }
}

TEST_F(Tenders, SplitLvTitle)
{
    // The prefix matches in any letter case and with various separators, and the number is padded
    // to two digits. Number 0, four digits, a missing title or a second line leave the text whole
    // and without a code, though outer blanks are still trimmed.
    const QList<std::tuple<QString, std::optional<QString>, QString>> cases = {
        {"LV 3 - Rohbau", "LV03", "Rohbau"},
        {"lv_12: Elektro", "LV12", "Elektro"},
        {QString::fromUtf8("  LV-7 – Dach "), "LV07", "Dach"},
        {QString::fromUtf8("LV12 · Fenster"), "LV12", "Fenster"},
        {"LV0 Test", std::nullopt, "LV0 Test"},
        {"LV 5", std::nullopt, "LV 5"},
        {"LV 1234 Ausbau", std::nullopt, "LV 1234 Ausbau"},
        {"LV 4 Rohbau\nZweite Zeile", std::nullopt, "LV 4 Rohbau\nZweite Zeile"},
        {"  Rohbau  ", std::nullopt, "Rohbau"},
    };
    for (const auto& [text, code, title] : cases) {
        const auto [gotCode, gotTitle] = CostControllingRepository::splitLvTitle(text);
        // The code is an optional, so "no code" is distinct from an empty one.
        EXPECT_EQ(gotCode, code) << text.toStdString();
        EXPECT_EQ(gotTitle, title) << text.toStdString();
    }
}

// Adds a tender that comes from a calculation: it has items but no LV rows yet, which is the state
// before its first opening.
class FlatLv : public Tenders {
protected:
    void SetUp() override
    {
        Tenders::SetUp();
        CostFixture::importItems(service(), {{"Z1", "Erdarbeiten"}, {"Z2", "Beton"}, {"Z3", "Mauerwerk"}});
        // The snapshot is written first because the tender and the snapshot items refer to it by
        // id.
        db().execute("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, status, "
                     "fixed_at) VALUES ('k1', ?, 1, 'K01', 'fixed', 'x')",
                     {project});
        db().execute("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, created_at) "
                     "VALUES ('t-calc', ?, 'k1', 'LV50', 'x')",
                     {project});
        // The items are stored out of order (02, 01, 03), so a sorted LV cannot come from the
        // insertion order. Z1 has neither quantity nor price, and the others give 3 × 10 + 2 × 5.5
        // = 41.
        const QList<std::tuple<QString, QString, QVariant, QVariant>> items = {
            {"Z2", "02", 3.0, 10.0}, {"Z1", "01", QVariant(), QVariant()}, {"Z3", "03", 2.0, 5.5}};
        for (const auto& [zarn, number, quantity, price] : items) {
            db().execute("INSERT INTO calculation_snapshot_items (id, snapshot_id, zarn_id) VALUES (?, 'k1', ?)",
                         {"si-" + zarn, zarn});
            db().execute("INSERT INTO ava_tender_items (id, tender_id, snapshot_item_id, zarn_id, position_no, "
                         "title, quantity, unit, calculation_unit_price, calculation_total) "
                         "VALUES (?, 't-calc', ?, ?, ?, ?, ?, 'm3', ?, ?)",
                         {"item-" + zarn, "si-" + zarn, zarn, number, "Titel " + number, quantity, price,
                          quantity.isNull() ? 0.0 : quantity.toDouble() * price.toDouble()});
        }
    }
};

TEST_F(FlatLv, ATenderFromACalculationGetsItsFlatLvOnceAndCountsFromItsItemsBefore)
{
    // Fetches the row anew each time, because the test compares the figures before and after the
    // LV exists.
    const auto listed = [&] {
        for (const ZarnRow& row : costs.avaTenders(project)) {
            if (row.text("id") == u"t-calc")
                return row;
        }
        return ZarnRow();
    };
    // No LV rows exist at this point, so count and total are taken from the tender items.
    EXPECT_EQ(listed().int64("item_count"), 3);
    EXPECT_EQ(listed().real("calculation_total"), 41.0);

    // This read also writes: the first opening creates one LV row per tender item, sorted by
    // position number.
    const ZarnRows rows = costs.avaLvNodes("t-calc");
    ASSERT_EQ(rows.size(), 3);
    const QStringList items = {"Z1", "Z2", "Z3"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The node id is derived from the item id, so a second creation would produce the same ids
        // again.
        EXPECT_EQ(rows[i].text("id"), "node-item-" + items[i]);
        EXPECT_EQ(rows[i].text("source_item_id"), "item-" + items[i]);
        EXPECT_EQ(rows[i].text("zarn_id"), items[i]);
        EXPECT_EQ(rows[i].int64("hierarchy_level"), 2);
        EXPECT_EQ(rows[i].int64("sort_order"), 10 * (i + 1));
        EXPECT_EQ(rows[i].text("source_kind"), "calculation");
        EXPECT_EQ(rows[i].text("node_type"), "position");
    }
    // The missing quantity is carried over as null, not as 0.
    EXPECT_TRUE(rows[0].value("quantity").isNull());
    EXPECT_EQ(rows[2].real("calculation_total"), 11.0);
    // Opening it again returns the same three rows and adds none.
    EXPECT_EQ(costs.avaLvNodes("t-calc").size(), 3);

    // From now on the figures come from the LV rows; an eventual position counts, but not in the total.
    costs.updateAvaLvNode("node-item-Z2", {{"position_kind", "eventual"}});
    EXPECT_EQ(listed().int64("item_count"), 3);
    // The 30 of Z2 drops out of the total, 41 − 30 = 11, while the count stays at 3.
    EXPECT_EQ(listed().real("calculation_total"), 11.0);
}

TEST_F(FlatLv, TwoFirstOpensAtOnceGiveOneFlatLvAndNoError)
{
    // Atomic because both threads may count a failure at the same time.
    std::atomic<int> failures{0};
    const auto open = [&] {
        try {
            // Each thread uses a repository object of its own, so a lock inside one object would
            // not be enough to keep them apart.
            CostControllingRepository(service()).avaLvNodes("t-calc");
        } catch (...) {
            // An exception that leaves a thread function ends the whole program, so it is caught
            // and counted here.
            ++failures;
        }
    };
    std::thread a(open);
    std::thread b(open);
    // Both threads must be finished before the checks: they hold a reference to the counter and
    // may still be writing rows.
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_nodes WHERE tender_id = 't-calc'").toInt(), 3);
}

TEST_F(Tenders, HandMadeRowsGoToTheEndAndImportsReplaceTheLv)
{
    const QString a = costs.createAvaLvNode(tenderId, "title", "01", "Rohbau", std::nullopt, "", std::nullopt);
    const QString b = costs.createAvaLvNode(tenderId, "position", "01.0010", "Wand", 3.0, "m2", 0.1,
                                            {.parentId = a, .longText = "Lang", .hierarchyLevel = 1});
    const ZarnRows rows = AvaLvNode::toRows(structure.ordered(tenderId));
    ASSERT_EQ(rows.size(), 2);
    // New rows are appended in steps of ten: 10, then 20.
    EXPECT_EQ(rows[0].int64("sort_order"), 10);
    EXPECT_EQ(rows[1].int64("sort_order"), 20);
    EXPECT_EQ(rows[1].text("parent_id"), a);
    // 3 × 0.1 in doubles is 0.30000000000000004, so an exact 0.3 shows that the total is rounded.
    EXPECT_EQ(rows[1].real("calculation_total"), 0.3);
    EXPECT_EQ(rows[0].real("calculation_total"), 0.0);
    EXPECT_TRUE(b.startsWith("lvnode-" + tenderId + "-"));

    const ZarnRows first = {ZarnRow{{"node_type", "title"}, {"short_text", "Alt"}},
                            ZarnRow{{"position_no", "1"}, {"quantity", 2.0}, {"calculation_unit_price", 1.5}}};
    // Replaces the two rows made by hand; the second import then replaces this one in turn.
    costs.replaceAvaLvNodesFromImport(tenderId, first);
    const ZarnRows second = {ZarnRow{{"node_type", "title"}, {"short_text", "Neu"}, {"hierarchy_level", 0}},
                             ZarnRow{{"short_text", "Pos"},
                                     {"quantity", QVariant()},
                                     {"calculation_unit_price", 4.0},
                                     {"hierarchy_level", 1},
                                     {"position_kind", "lump"}}};
    // The ids are numbered from 1 in every import, so the old rows have to be gone before the new
    // ones go in.
    costs.replaceAvaLvNodesFromImport(tenderId, second);
    const ZarnRows imported = AvaLvNode::toRows(structure.ordered(tenderId));
    ASSERT_EQ(imported.size(), 2);
    EXPECT_EQ(imported[0].text("id"), "import-" + tenderId + "-1");
    EXPECT_EQ(imported[0].text("short_text"), "Neu");
    EXPECT_EQ(imported[1].text("id"), "import-" + tenderId + "-2");
    EXPECT_EQ(imported[1].text("node_type"), "position");
    EXPECT_EQ(imported[1].text("position_kind"), "lump");
    EXPECT_EQ(imported[1].text("source_kind"), "file_import");
    EXPECT_EQ(imported[1].int64("sort_order"), 20);
    EXPECT_EQ(imported[1].int64("hierarchy_level"), 1);
    // An imported row shows its place by level and order alone; no parent is set although it is on
    // level 1.
    EXPECT_TRUE(imported[1].value("parent_id").isNull());
    // A price of 4 without a quantity gives a total of 0.
    EXPECT_EQ(imported[1].real("calculation_total"), 0.0);
    costs.updateAvaTenderProfile(tenderId, "AT_OENORM");
    EXPECT_EQ(costs.avaTender(tenderId)->text("standard_profile"), "AT_OENORM");
    EXPECT_FALSE(costs.avaTender("missing").has_value());
}

TEST_F(Tenders, TheArchiveKeepsTheFileAndItsRecordOutlivesTheTender)
{
    const QByteArray bytes = QByteArrayLiteral("<onlv>Rohbau</onlv>");
    AvaExchangeImport file;
    file.bytes = bytes;
    // The key order matters, because the stored text is compared character by character below;
    // ordered_json keeps it as written.
    file.diagnostics = ordered_json::array({{{"severity", "warning"}, {"code", "unit"}, {"message", "Einheit „VE“"}}});
    file.fileName = "Rohbau LV (neu).onlv";
    file.formatCode = "onorm";
    file.formatLabel = QString::fromUtf8("ÖNORM A 2063");
    file.projectId = project;
    file.tenderId = tenderId;
    file.validationStatus = "warning";
    costs.recordAvaExchangeImport(file);

    const ZarnRow record = db().rawQuery("SELECT * FROM ava_exchange_files").front();
    const QString path = record.text("archived_path");
    const QString folder = service().dataDirectory() + "/ava_exchange/p1/imports/";
    ASSERT_TRUE(path.startsWith(folder)) << path.toStdString();
    // Blanks and brackets each become an underscore, so " (" gives two of them.
    EXPECT_TRUE(path.endsWith("_Rohbau_LV__neu_.onlv"));
    // The record id contains the time in microseconds. Reading it back lets the test check
    // creation time and file name against the same instant without knowing the clock.
    const qint64 micros = record.text("id").mid(QStringLiteral("ava-xchg-").size()).toLongLong();
    EXPECT_EQ(record.text("id"), QStringLiteral("ava-xchg-%1").arg(micros));
    const QString time = ZarnDateTime::fromMicrosSinceEpoch(micros, true).toIso8601();
    EXPECT_EQ(record.text("created_at"), time);
    // Colons and dots of the time are replaced by hyphens; a colon is not allowed in Windows file
    // names.
    EXPECT_EQ(QFileInfo(path).fileName(), QString(time).replace(':', '-').replace('.', '-') + "_Rohbau_LV__neu_.onlv");
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);
    // The hash is taken over the unchanged file content.
    EXPECT_EQ(record.text("sha256_hint"),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(record.text("file_name"), "Rohbau LV (neu).onlv");
    EXPECT_EQ(record.int64("byte_size"), bytes.size());
    EXPECT_EQ(record.text("direction"), "import");
    EXPECT_EQ(record.text("diagnostics_json"),
              QString::fromUtf8(R"([{"severity":"warning","code":"unit","message":"Einheit „VE“"}])"));

    // Gives the tender an LV row, so that the check after the deletion has something to find gone.
    costs.createAvaLvNode(tenderId, "position", "1", "A", 1.0, "m", 1.0);
    costs.deleteAvaTender(tenderId);
    // The record survives the tender and merely loses its reference to it; the archived file stays
    // on disk.
    EXPECT_TRUE(db().rawQuery("SELECT tender_id FROM ava_exchange_files").front().value("tender_id").isNull());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_nodes").toInt(), 0);
    // The manual snapshot stays as well, which is why its number is not given out again.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM calculation_snapshots WHERE status = 'ava_manual'").toInt(), 1);

    // A project id is one folder name, never a way out of the archive.
    file.projectId = "../p1";
    // The id becomes part of the archive path, so one with path parts is refused before it can
    // lead elsewhere.
    EXPECT_TRUE(errorOf([&] { costs.recordAvaExchangeImport(file); }).startsWith("Die Projektkennung"));
}

TEST_F(Tenders, ATenderWithAContractIsNotDeleted)
{
    CostFixture fixture(service(), project);
    CostFixture::importItems(service(), {{"Z1", "Erdarbeiten"}});
    const CostFixture::Chain chain = fixture.contract();
    fixture.contractItem(chain, "Z1", 100);
    // The refusal has to come before anything is removed: tender and LV row are both still there
    // afterwards.
    EXPECT_EQ(errorOf([&] { costs.deleteAvaTender(chain.tenderId); }),
              QString::fromUtf8("Das LV ist bereits beauftragt und kann nicht gelöscht werden."));
    EXPECT_TRUE(costs.avaTender(chain.tenderId).has_value());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_nodes WHERE tender_id = ?", {chain.tenderId}).toInt(), 1);
    // Its contract still points at the LV row: the store's refusal reads as a sentence.
    const QString node = scalar("SELECT id FROM ava_lv_nodes WHERE tender_id = ?", {chain.tenderId}).toString();
    EXPECT_EQ(errorOf([&] { costs.deleteAvaLvNode(node); }),
              QString::fromUtf8("Der Eintrag wird noch von anderen Daten verwendet und kann nicht gelöscht werden."));
}

TEST_F(Tenders, AFileNameTooLongForTheArchiveIsShortenedKeepingExtensionAndHash)
{
    AvaExchangeImport file;
    file.bytes = QByteArrayLiteral("<GAEB/>");
    // The name has 245 + 4 = 249 characters. Together with the time put in front it would exceed
    // the 255 that common file systems allow for one name.
    file.fileName = QString(245, u'L') + ".x83";
    file.formatCode = "GAEB_DA_XML";
    file.projectId = project;
    const QString path = costs.recordAvaExchangeImport(file);
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex());
    const QString name = QFileInfo(path).fileName();
    // Measured in UTF-8 bytes, since a name with umlauts takes more bytes than it has characters.
    EXPECT_LE(name.toUtf8().size(), 200);
    // The cut falls at the end of the base name. The first 16 hex digits of the hash keep long
    // names with the same beginning apart, and the extension is kept whole.
    EXPECT_TRUE(name.endsWith("LLLL_" + sha.left(16) + ".x83")) << name.toStdString();
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), file.bytes);
    // The record has to hold the shortened path, or the stored file could not be found again.
    EXPECT_EQ(db().rawQuery("SELECT archived_path FROM ava_exchange_files").front().text("archived_path"), path);
}

} // namespace
