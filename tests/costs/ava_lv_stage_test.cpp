/*
 * Tests the list of tenders and what the page state does with them: creating, importing, opening,
 * deleting and handing over to the editor. Most tests call the state directly with a scripted
 * host, then compare the database, the open tender and the log of dialogs and messages. Imports
 * and other steps finish on workers, so the helpers wait for them before a check runs. Several
 * tests also count rows after a refusal, because a failed or cancelled step must leave the tables
 * as they were.
 */
#include "costs/ava_lv_list_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/domain/project_standard_profile.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_new_lv_dialog.h"
#include "costs/ava_page.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "costs/lv_editor/lv_editor.h"
#include "support/ava_fixture.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/widget_texts.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// One category with two items, which the import reports as 2 positions and 1 outline row. The
// label "LV 3 - Rohbau" supplies both the code LV03 and the title Rohbau.
const QByteArray gaebLv3 = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3"><Award><BoQ><BoQInfo><LblBoQ>LV 3 - Rohbau</LblBoQ></BoQInfo>
<BoQBody><BoQCtgy RNoPart="01"><LblTx>Erdarbeiten</LblTx><BoQBody><Itemlist>
<Item RNoPart="0010"><Qty>2</Qty><QU>m3</QU><Description><CompleteText><OutlineText>Aushub</OutlineText></CompleteText></Description></Item>
<Item RNoPart="0020"><Qty>3</Qty><QU>m3</QU><Description><CompleteText><OutlineText>Verfuellen</OutlineText></CompleteText></Description></Item>
</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>)";

// A single position below one LG and one ULG. Its keyword Mauerwerk becomes the short text that
// the test looks for after a replacement.
const QByteArray onormLv = R"(<?xml version="1.0"?><onlv><lg-liste><lg nr="01">
<ulg-liste><ulg nr="02"><positionen><grundtextnr nr="03"><ungeteilteposition><pos-eigenschaften>
<stichwort>Mauerwerk</stichwort><lvmenge>4</lvmenge><einheit>m2</einheit></pos-eigenschaften>
</ungeteilteposition></grundtextnr></positionen></ulg></ulg-liste></lg></lg-liste></onlv>)";

class AvaLvStageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture(service(), project).project();
        host = new ScriptedAvaHost(log);
        state->setHost(host);
    }
    void TearDown() override
    {
        // The state is a member and outlives this function, so it has to let go of the host before
        // the host is deleted.
        state->setHost(nullptr);
        delete host;
        ZarnDatabaseFixture::TearDown();
    }
    void country(const QString& code)
    {
        // Stored as given, also a code outside the four.
        UnifiedCoreRepository(service()).saveProjectProfile(
            project, UnifiedCore::ProjectStandardProfile(code, "ZARNOVA", "", "", "EUR"));
        // Saving the profile does not reach the state by itself; it loads the country on a worker,
        // which must finish before a test relies on it.
        state->loadProjectCountry();
        drainWorkers();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        // The folder belongs to one test and goes away with it. Writing the same name again
        // replaces the earlier content.
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
    // Reads the file as the list's "Einlesen" does, into `target` when given.
    void import(const QString& path, const std::optional<ZarnRow>& target = std::nullopt)
    {
        host->file = path;
        // The callback writes to this local by reference, so the function has to wait for the end
        // of the import. Each poll drains the workers first, since the import may hand work on to
        // them more than once. The callback also comes after a refusal or a cancelled question.
        bool ended = false;
        state->importTenderFile(target, [&] { ended = true; });
        settle([&] {
            drainWorkers();
            return ended;
        });
    }
    std::optional<ZarnRow> tenderCoded(const QString& code)
    {
        for (const ZarnRow& row : costs.avaTenders(project))
            if (row.text("tender_code") == code)
                return row;
        return std::nullopt;
    }
    ZarnRow manual(const QString& profile, bool withPosition)
    {
        // The optional position is worth 5.00 (1.0 times 5.0), the base for the sums in the table
        // test. The row returned was read before the position was added, so counts have to be read
        // again from the repository.
        const ZarnRow tender = costs.createManualAvaTender(project, profile, QStringLiteral("Bestand"));
        if (withPosition)
            costs.createAvaLvNode(tender.text("id"), "position", "01.0010", "Alt", 1.0, "m", 5.0);
        return tender;
    }
    qint64 count(const QString& sql, const QVariantList& args = {}) { return scalar(sql, args).toLongLong(); }

    const QString project = QStringLiteral("p1");
    CostControllingRepository costs{service()};
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    ScriptedAvaHost* host = nullptr;
    // The id has to equal `project` above, because the tests write through the repository with one
    // and read through the state with the other.
    std::shared_ptr<AvaPageState> state = std::make_shared<AvaPageState>(
        AvaProject{QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Wohnbau Nord")});
    QTemporaryDir dir;
};

// The labels of the stage's tiles, values after labels.
QStringList tileTexts(QWidget* stage)
{
    // Each of the four tiles gives a label and then its value, so the result has eight entries and
    // the values sit at the odd indexes 1, 3, 5 and 7.
    QStringList texts;
    for (int i = 0; i < 4; ++i)
        texts << shownLabelTexts(stage->findChild<QWidget*>("ava.lv.tile." + QString::number(i)));
    return texts;
}

} // namespace

TEST_F(AvaLvStageTest, AnEmptyProjectShowsTheEmptyStateWithBothButtonsAndZeroTiles)
{
    AvaLvListStage stage(*state);
    stage.resize(1100, 700);
    stage.show();
    drainWorkers();
    const QStringList texts = shownLabelTexts(&stage);
    EXPECT_TRUE(texts.contains("Noch kein Leistungsverzeichnis"));
    EXPECT_TRUE(texts.contains("24-001 · Wohnbau Nord"));
    EXPECT_EQ(stage.findChild<QLabel*>("ava.lv.count")->text(), "0 LV");
    EXPECT_EQ(tileTexts(&stage), QStringList({"Leistungsverzeichnisse", "0", "Kalkulierter LV-Wert",
                                              AvaPageRules::money(0.0), "In Ausschreibung", "0", "Vergeben", "0"}));
    // The tile is compared with the result of the same formatter, which would hide a wrong format;
    // this line pins the decimal comma.
    EXPECT_TRUE(AvaPageRules::money(0.0).startsWith("0,00"));
    EXPECT_EQ(stage.findChild<QPushButton*>("ava.lv.empty.import")->text(), "LV-Datei einlesen");
    EXPECT_EQ(stage.findChild<QPushButton*>("ava.lv.empty.new")->text(), "Neues Leistungsverzeichnis");
    EXPECT_EQ(stage.table(), nullptr);

    // The outlined button starts the import without a target: the file dialog with 21 extensions.
    stage.findChild<QPushButton*>("ava.lv.empty.import")->click();
    ASSERT_EQ(log->fileDialogs.size(), 1);
    EXPECT_TRUE(log->fileDialogs[0].startsWith("AVA-Datei einlesen: onlv onlb onpr onre xml x80"));
    EXPECT_TRUE(log->fileDialogs[0].endsWith("01s 02s 03s 01a e1s dta"));
}

TEST_F(AvaLvStageTest, TheTableListsEveryLvWithItsStatusAndTheTilesCountThem)
{
    // In the order of creation, LV01 to LV05. The empty status reads as a draft, and an unknown
    // one is shown as it is stored.
    const QList<std::pair<QString, QString>> statuses = {{"published", "In Ausschreibung"},
                                                         {"awarded", "Vergeben"},
                                                         {"contracted", "Beauftragt"},
                                                         {"", "Entwurf"},
                                                         {"on_hold", "on_hold"}};
    for (const auto& [status, label] : statuses) {
        const ZarnRow tender = manual("DE_DIN", true);
        db().execute("UPDATE ava_tenders SET status = ? WHERE id = ?", {status, tender.value("id")});
    }
    AvaLvListStage stage(*state);
    stage.resize(1100, 700);
    stage.show();
    drainWorkers();
    ASSERT_NE(stage.table(), nullptr);
    QAbstractItemModel* model = stage.table()->model();
    ASSERT_EQ(model->rowCount(), 5);
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, QStringList({"LV", "Bezeichnung", "Quelle", "Positionen", "Kalkulationswert", "Status", ""}));
    // Newest first: LV05 (on_hold) at the top.
    EXPECT_EQ(model->index(0, 0).data().toString(), "LV05");
    EXPECT_EQ(model->index(0, 1).data().toString(), "Bestand");
    EXPECT_EQ(model->index(0, 2).data().toString(), "MAN-LV05");
    EXPECT_EQ(model->index(0, 3).data().toString(), "1");
    EXPECT_EQ(model->index(0, 4).data().toString(), AvaPageRules::money(5.0));
    // The newest tender comes first, so row r shows entry 4 - r: row 0 has on_hold from LV05 and
    // row 4 has published from LV01.
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(model->index(r, 5).data().toString(), statuses[4 - r].second) << r;
    EXPECT_EQ(model->index(0, AvaLvListStage::actionColumn).data(Qt::ToolTipRole).toString(),
              "Leistungsverzeichnis löschen");
    EXPECT_EQ(stage.findChild<QLabel*>("ava.lv.count")->text(), "5 LV");
    const QStringList tiles = tileTexts(&stage);
    // Five tenders of 5.00 each give 25.00. One is published, and the last tile counts awarded and
    // contracted together, which gives 2.
    EXPECT_EQ(tiles[1], "5");
    EXPECT_EQ(tiles[3], AvaPageRules::money(25.0));
    EXPECT_EQ(tiles[5], "1");
    EXPECT_EQ(tiles[7], "2");

    // A tap on a row opens it and raises the counter; on the action it asks to delete.
    const int before = state->reloadCounter();
    // Row 1 is LV04. The column alone decides between deleting and opening: this click only asks,
    // and the counter checked below rises by one in total, from the second click.
    emit stage.table()->clicked(model->index(1, AvaLvListStage::actionColumn));
    ASSERT_EQ(log->questions.size(), 1);
    EXPECT_EQ(log->questions[0].title, "Leistungsverzeichnis löschen?");
    EXPECT_EQ(log->questions[0].text, "LV04 · Bestand\n\nDas LV mit allen Positionen und Gliederungen wird gelöscht. "
                                      "Die originale Importdatei und das Importprotokoll bleiben zur "
                                      "Nachvollziehbarkeit archiviert.");
    EXPECT_EQ(log->questions[0].confirmLabel, "Löschen");
    emit stage.table()->clicked(model->index(1, 1));
    drainWorkers();
    ASSERT_TRUE(state->openTender());
    EXPECT_EQ(state->openTender()->text("tender_code"), "LV04");
    EXPECT_EQ(state->reloadCounter(), before + 1);
}

TEST_F(AvaLvStageTest, ANewLvTakesTheProfileOfTheProjectsCountryAndOpensInTheEditor)
{
    country("DE");
    // The blanks around name and description are there on purpose; the checks below expect both
    // trimmed.
    host->newLv = AvaNewLvAnswer{QStringLiteral("  Rohbau  "), QStringLiteral("DE_DIN"), QStringLiteral(" Los 1 ")};
    state->newTenderDialog();
    drainWorkers();
    EXPECT_EQ(log->newTenderProfiles, QStringList({"DE_DIN"}));
    ASSERT_TRUE(state->openTender());
    const ZarnRow tender = *state->openTender();
    EXPECT_EQ(tender.text("tender_code"), "LV01");
    EXPECT_EQ(tender.text("title"), "Rohbau");
    EXPECT_EQ(tender.text("description"), "Los 1");
    EXPECT_EQ(tender.text("status"), "draft");
    EXPECT_EQ(tender.text("standard_profile"), "DE_DIN");
    // A manual tender also gets its own calculation snapshot, which source_snapshot_id points to.
    // Its revision code is MAN- followed by the tender code.
    EXPECT_EQ(scalar("SELECT revision_code || ' ' || status FROM calculation_snapshots WHERE id = ?",
                     {tender.value("source_snapshot_id")})
                  .toString(),
              "MAN-LV01 ava_manual");
    EXPECT_EQ(state->reloadCounter(), 1);

    // The page shows the editor in place of the list, keyed by the tender and the counter.
    AvaPage page(state, std::make_unique<ScriptedAvaHost>(log));
    page.resize(1280, 800);
    page.show();
    drainWorkers();
    // With the counter in the object name, a reload of the same tender leads to a new key and so
    // to a new editor, not to one holding old rows.
    const QString key = "lveditor-" + tender.text("id") + "-" + QString::number(state->reloadCounter());
    auto* editor = page.findChild<LvEditor*>(key);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisibleTo(&page));
    EXPECT_EQ(page.findChild<AvaLvListStage*>(), nullptr);

    // A blank name creates nothing; a country outside the four gives the neutral profile.
    host->newLv = AvaNewLvAnswer{QStringLiteral("   "), QStringLiteral("DE_DIN"), {}};
    // The page above put its own host into the state. Without this line the scripted answer, which
    // is set on the fixture's host, would never be asked for.
    state->setHost(host);
    state->newTenderDialog();
    drainWorkers();
    EXPECT_EQ(costs.avaTenders(project).size(), 1);
    country("FR");
    // No answer stands for a cancelled dialog. The profile offered is logged all the same, and
    // that is all this last step needs.
    host->newLv.reset();
    state->newTenderDialog();
    drainWorkers();
    EXPECT_EQ(log->newTenderProfiles.last(), "ZARNOVA");
}

TEST_F(AvaLvStageTest, TheNewLvDialogStaysOpenWhileTheNameIsBlank)
{
    // Two levels are needed: the outer one tells whether the callback ran at all, the inner one
    // whether it brought an answer or a cancellation.
    std::optional<std::optional<AvaNewLvAnswer>> answered;
    // Declared after `answered`, so the parent and a dialog it still owns are destroyed first and
    // the callback cannot write to a variable that is gone.
    QWidget parent;
    QDialog* dialog = NewLvDialog::open(&parent, QStringLiteral("AT_OENORM"),
                                        [&](std::optional<AvaNewLvAnswer> answer) { answered = answer; });
    auto* name = dialog->findChild<QLineEdit*>("ava.newLv.name");
    EXPECT_EQ(name->text(), "Neues Leistungsverzeichnis");
    EXPECT_EQ(name->placeholderText(), "z. B. Baumeisterarbeiten");
    auto* profile = dialog->findChild<QComboBox*>("ava.newLv.profile");
    EXPECT_EQ(profile->count(), 5);
    EXPECT_EQ(profile->currentData().toString(), "AT_OENORM");
    // Blanks alone count as no name: the dialog stays, shows its error and does not run the
    // callback.
    name->setText("  ");
    dialog->findChild<QPushButton*>("ava.newLv.confirm")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>("ava.newLv.error")->text(), "Bitte eine Bezeichnung eingeben.");
    EXPECT_FALSE(answered.has_value());
    name->setText("Ausbau");
    // Chosen by its code, not by its position, so the order of the five entries may change without
    // breaking the test.
    profile->setCurrentIndex(profile->findData("CH_SIA"));
    dialog->findChild<QPushButton*>("ava.newLv.confirm")->click();
    ASSERT_TRUE(answered.has_value() && answered->has_value());
    EXPECT_EQ((*answered)->name, "Ausbau");
    EXPECT_EQ((*answered)->profileCode, "CH_SIA");
}

TEST_F(AvaLvStageTest, AGaebFileBecomesAnLvWithTheCodeOfItsTitle)
{
    host->confirm = true;
    import(file("rohbau.x83", gaebLv3));
    ASSERT_EQ(log->imports.size(), 1);
    const AvaLvImportSummary& shown = log->imports[0];
    EXPECT_EQ(shown.title, "GAEB DA XML einlesen");
    EXPECT_EQ(shown.fileLine, "Datei: rohbau.x83");
    // Two items and one category in the sample file; positions are not counted among the outline
    // rows.
    EXPECT_EQ(shown.countsLine, "2 Positionen · 1 Gliederungszeilen erkannt.");
    EXPECT_EQ(shown.normLine, "Normenkreis: Deutschland · DIN / VOB");
    // The 3 in the file's label is padded to two digits. No tender exists yet, so the code is free
    // and can be taken over.
    const std::optional<ZarnRow> lv03 = tenderCoded("LV03");
    ASSERT_TRUE(lv03);
    EXPECT_EQ(lv03->text("title"), "Rohbau");
    EXPECT_EQ(lv03->text("description"), "Import GAEB DA XML · rohbau.x83");
    EXPECT_EQ(lv03->int64("item_count"), 2);
    ASSERT_TRUE(state->openTender());
    EXPECT_EQ(state->openTender()->text("id"), lv03->text("id"));
    EXPECT_EQ(log->snacks, QStringList({"GAEB DA XML: 2 Positionen erfolgreich eingelesen."}));
    // The file itself is archived with a row that points to the tender; the deletion test shows
    // what becomes of it later.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_exchange_files WHERE tender_id = ?", {lv03->value("id")}), 1);

    // With LV03 taken the next file gets the number after the highest one; a cancelled
    // confirmation stores nothing.
    import(file("rohbau.x83", gaebLv3));
    // The file asks for LV03 again, but that code is taken, so the highest number plus one is
    // used: 3 + 1 gives LV04.
    EXPECT_TRUE(tenderCoded("LV04"));
    host->confirm = false;
    import(file("rohbau.x83", gaebLv3));
    EXPECT_EQ(costs.avaTenders(project).size(), 2);
}

TEST_F(AvaLvStageTest, FilesOfAnotherNormRefusalsAndUnreadableFilesStoreNothing)
{
    host->confirm = true;
    // The manual position is the evidence: after the refused import this tender must still have
    // exactly one node.
    const ZarnRow din = manual("DE_DIN", true);
    import(file("lv.onlv", onormLv), din);
    ASSERT_EQ(log->messages.size(), 1);
    EXPECT_TRUE(log->messages[0].startsWith("Anderer Normenkreis: Die Datei ist ÖNORM A 2063 (Österreich · ÖNORM), "
                                            "dieses LV gehört zu Deutschland · DIN / VOB."));
    // The norm is compared before the confirmation, so the user is told about the conflict and
    // never sees the import summary.
    EXPECT_TRUE(log->imports.isEmpty());
    EXPECT_EQ(costs.avaLvNodes(din.text("id")).size(), 1);

    // A neutral LV takes the file and its profile.
    const ZarnRow neutral = manual("ZARNOVA", true);
    import(file("lv.onlv", onormLv), neutral);
    ASSERT_EQ(log->imports.size(), 1);
    EXPECT_TRUE(log->imports[0].normLine.endsWith(" – das LV wird ersetzt"));
    EXPECT_FALSE(log->imports[0].replaceWarning.isEmpty());
    EXPECT_EQ(costs.avaTender(neutral.text("id"))->text("standard_profile"), "AT_OENORM");
    EXPECT_EQ(state->openTender()->text("standard_profile"), "AT_OENORM");
    // The last node now comes from the file, and the tender has taken over its profile, both in
    // the table and in the open row.
    EXPECT_EQ(costs.avaLvNodes(neutral.text("id")).last().text("short_text"), "Mauerwerk");

    // An LV with offers keeps its rows (and the bidders their prices).
    costs.createAvaOfferFromLv(QStringLiteral("Muster Bau AG"), project, din.text("id"));
    import(file("rohbau.x83", gaebLv3), din);
    // This file has the same norm as the tender, so the offer alone is the reason for the refusal.
    // Replacing the rows would take away what the bidders' prices refer to.
    EXPECT_EQ(log->messages.last(), "Import nicht möglich: Für dieses LV sind bereits Angebote erfasst. Lies die "
                                    "Datei als neues LV ein (AVA → Leistungsverzeichnisse → Einlesen).");

    import(file("alt.dta", "DTA"));
    EXPECT_EQ(log->messages.last(), "Import nicht möglich: Das alte ÖNORM-B2063-DTA-Format ist in dieser Version noch "
                                    "nicht aktiviert. Bitte A2063/ONLV verwenden.");
    import(dir.filePath("fehlt.x83"));
    // The path was never written, so this is the case of a file that is gone by the time it is
    // read. It gives a short message, not a dialog.
    EXPECT_EQ(log->snacks.last(), "Die ausgewählte Datei konnte nicht gelesen werden.");
    // Only the two manual tenders are left. The last two imports had no target and would have
    // created a third if they had stored anything.
    EXPECT_EQ(costs.avaTenders(project).size(), 2);
}

TEST_F(AvaLvStageTest, AFailedStoringShowsItsDialogAndLeavesNoLv)
{
    host->confirm = true;
    // Only the parent folder is created. A plain file then takes the name of the project's archive
    // folder, so that folder cannot be made and storing fails after the file was read.
    QDir().mkpath(service().dataDirectory() + "/ava_exchange");
    QFile blocker(service().dataDirectory() + "/ava_exchange/" + project);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    import(file("rohbau.x83", gaebLv3));
    ASSERT_EQ(log->messages.size(), 1);
    EXPECT_TRUE(log->messages[0].startsWith("Einlesen konnte nicht gespeichert werden: Die Datei wurde gelesen, aber "
                                            "das Leistungsverzeichnis konnte nicht in der Datenbank gespeichert "
                                            "werden.\n\nDer Archivordner"));
    // Tender and nodes are both counted, since a tender left without nodes, or nodes without a
    // tender, would be a half-finished import.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_tenders"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ava_lv_nodes"), 0);
    EXPECT_FALSE(state->openTender());
}

TEST_F(AvaLvStageTest, DeletingTheOpenLvClosesTheEditorAndKeepsItsArchiveAContractedLvStays)
{
    host->confirm = true;
    import(file("rohbau.x83", gaebLv3));
    // A copy, because the open tender is cleared by the deletion while its id and code are still
    // needed.
    const ZarnRow lv03 = *state->openTender();
    state->deleteTender(lv03);
    drainWorkers();
    EXPECT_EQ(log->snacks.last(), "LV03 wurde gelöscht.");
    EXPECT_FALSE(state->openTender());
    EXPECT_FALSE(costs.avaTender(lv03.text("id")));
    // The archive row survives with an empty tender_id, and the file at its path stays, as the
    // question before deleting promises.
    const ZarnRow archive = db().rawQuery("SELECT * FROM ava_exchange_files").front();
    EXPECT_TRUE(archive.value("tender_id").isNull());
    EXPECT_TRUE(QFile::exists(archive.text("archived_path")));

    // The seed goes as far as contracts, so lv01 is already under contract. The question is still
    // answered with yes, which leaves the contract as the reason for the refusal.
    const AvaFixture::Seed seed = AvaFixture::seed(service(), project, AvaFixture::Until::contracts);
    state->deleteTender(*costs.avaTender(seed.lv01));
    drainWorkers();
    EXPECT_EQ(log->snacks.last(),
              "Löschen fehlgeschlagen: Das LV ist bereits beauftragt und kann nicht gelöscht werden.");
    EXPECT_TRUE(costs.avaTender(seed.lv01));
}

TEST_F(AvaLvStageTest, TheEditorsCallbacksCloseChangeTheNormAndMoveOnToTheOffers)
{
    country("AT");
    const ZarnRow tender = manual("AT_OENORM", false);
    AvaLvStructureRepository structure(service());
    // A mask with index letters, which DIN does not allow.
    structure.setMask(tender.text("id"), OzMask::parse(QStringLiteral("11PPPPI/10")));
    state->openTenderRow(tender);
    drainWorkers();
    // Taken once while the tender is on AT_OENORM and kept to the end. The callbacks go on working
    // after the norm has changed and the tender was closed and opened again.
    const LvEditorInputs inputs = state->editorInputs(*state->openTender());
    EXPECT_EQ(inputs.projectNumber, "24-001");
    // Follows from the project's country, set to AT at the start of the test.
    EXPECT_DOUBLE_EQ(inputs.defaultVatPercent, 20.0);
    EXPECT_EQ(inputs.profileLabels.size(), 5);
    EXPECT_EQ(inputs.profileLabels.value("DE_DIN"), "Deutschland · DIN / VOB");

    const int before = state->reloadCounter();
    bool done = false;
    // The callback reports the end of the change, which runs on a worker; the checks below hold
    // only after draining.
    inputs.onProfileChanged(QStringLiteral("DE_DIN"), [&] { done = true; });
    drainWorkers();
    EXPECT_TRUE(done);
    EXPECT_EQ(costs.avaTender(tender.text("id"))->text("standard_profile"), "DE_DIN");
    // The old mask has an index letter, so changing the profile alone would leave a mask DIN does
    // not allow. The change must also replace it.
    EXPECT_TRUE(LvNorm::DE_DIN.allowsMask(structure.mask(tender.text("id"))));
    EXPECT_EQ(state->openTender()->text("standard_profile"), "DE_DIN");
    EXPECT_EQ(state->reloadCounter(), before + 1);

    // Starts with a row in it, so that an empty value afterwards proves the callback ran and
    // passed on the cancellation.
    std::optional<ZarnRow> picked = ZarnRow();
    host->pick = std::nullopt;
    inputs.onPickClassification(QStringLiteral("Beton"), [&](std::optional<ZarnRow> row) { picked = row; });
    EXPECT_FALSE(picked);
    // The open tender is on DE_DIN by now, and the picker is asked for DIN together with the
    // search text the editor passed.
    EXPECT_EQ(log->pickers.last(), std::make_pair(QStringLiteral("DIN"), QStringLiteral("Beton")));

    inputs.onClose();
    EXPECT_FALSE(state->openTender());
    EXPECT_EQ(state->stage(), AvaPageRules::lvStage);
    // onClose has just closed the tender; it is opened again so that the next callback has
    // something to close.
    state->openTenderRow(tender);
    drainWorkers();
    // Both callbacks close the tender, but they differ in where they lead: closing stays with the
    // tenders, an imported offer moves on to the offers.
    inputs.onOfferImported();
    EXPECT_FALSE(state->openTender());
    EXPECT_EQ(state->stage(), AvaPageRules::offersStage);
}
