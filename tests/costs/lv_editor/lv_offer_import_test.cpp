/*
 * Takes offer files through the whole import, from the file dialog and the bidder prompt to the
 * stored offer and its items, and copies the structure of one LV into another. File dialog and
 * host are scripted: a test sets their answers first, runs the editor's action, waits for the
 * background work and then reads the recorded prompts, toasts and database rows. The rules in
 * LvOfferRules are also called directly where no editor is needed. Every openLv makes a new tender
 * and replaces the state, so ids needed later have to be saved before the next call.
 */
#include "core/ava/lv_offer_rules.h"
#include "core/platform/file_dialog_service.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_task.h"
#include "lv_editor_fixture.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The screen of the offer import and the copy as a script.
struct OfferHost : ScriptedHost {
    // Records the prompt before answering, so the tests can check what was asked even when the
    // answer is a cancel, which is an empty optional.
    std::optional<QString> offerBidder(const LvOfferPrompt& prompt) override
    {
        prompts << prompt;
        return bidder;
    }
    std::optional<LvCopyChoice> copyFromTender(const QList<LvCopyCandidate>& candidates) override
    {
        lists << candidates;
        return copy;
    }

    std::optional<QString> bidder;
    QList<LvOfferPrompt> prompts;
    std::optional<LvCopyChoice> copy;
    QList<QList<LvCopyCandidate>> lists;
};

// The file dialog answers with `path`, or is cancelled; it keeps the requests.
struct PickedFile : FileDialogService {
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    // The same path is given on each request until a test changes it; an empty one stands for a
    // cancelled dialog.
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        requests << request;
        return path;
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

    std::optional<QString> path;
    QList<FileDialogRequest> requests;
};

class LvOfferImportTest : public LvEditorTest {
protected:
    void SetUp() override
    {
        LvEditorTest::SetUp();
        // The service is global to the process, so the previous one is kept here and put back in
        // TearDown.
        previous = FileDialogService::instance();
        FileDialogService::setInstance(dialogs);
    }
    void TearDown() override
    {
        // The state goes first, while the services and the database it was built on still exist.
        state.reset();
        FileDialogService::setInstance(previous);
        LvEditorTest::TearDown();
    }

    // A second call builds the new state before the old one is destroyed, and references returned
    // earlier are then no longer valid. Offers imported by a start action count through
    // offerImported, and profile changes are recorded and confirmed at once.
    LvEditorState& openLv(const QString& profile, const QList<LvDraft>& drafts, const QString& action = {})
    {
        LvEditorInputs inputs = makeTender(profile, drafts);
        inputs.projectNumber = QStringLiteral("24-001");
        inputs.pendingAction = action;
        inputs.onOfferImported = [this] { ++offerImported; };
        inputs.onProfileChanged = [this](const QString& code, std::function<void()> done) {
            profileChanges << code;
            done();
        };
        state = std::make_unique<LvEditorState>(inputs, offers);
        state->start();
        wait();
        return *state;
    }
    // Until the work and what it queued (the start action's import) have ended.
    void wait()
    {
        // The loop repeats because processEvents delivers results that can start new work. The
        // second pass catches what was queued just as the first one found the state idle.
        for (int pass = 0; pass < 2; ++pass)
            do {
                ZarnAsync::waitForIdle();
                ZarnTask::waitForIdle();
                QCoreApplication::processEvents();
            } while (state->busy() || state->loading());
    }
    // The file in the temporary folder, chosen in the next file dialog.
    void choose(const QString& name, const QByteArray& bytes)
    {
        // The file is closed and flushed when it goes out of scope at the end, so it is complete
        // before the editor opens it.
        const QString path = files.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        dialogs->path = path;
    }
    // The offers of the current tender in the order they were inserted, each with the name of its
    // bidder.
    ZarnRows offerRows() const
    {
        return service().database().rawQuery(
            QStringLiteral("SELECT o.*, b.name AS bidder_name FROM ava_offers o JOIN ava_bidders b ON b.id = "
                           "o.bidder_id WHERE o.tender_id = ? ORDER BY o.rowid"),
            {tenderId});
    }
    // position_no -> (unit price, total) of the offer's items.
    QMap<QString, std::pair<std::optional<double>, double>> items(const QString& offerId)
    {
        QMap<QString, std::pair<std::optional<double>, double>> map;
        // The price is read as optional and the total as a plain number, because an item without a
        // price has no unit price but a total of 0.
        for (const ZarnRow& item : costs.avaOfferItems(offerId))
            map.insert(item.text(QStringLiteral("position_no")),
                       {item.optReal(QStringLiteral("unit_price")), item.real(QStringLiteral("total_price"))});
        return map;
    }
    QString folder() const { return ReportFiles::projectDirectory(QStringLiteral("24-001"), project); }
    // The quantities 4 and 3 are the basis for the totals expected in the tests: 4 × 12.50 = 50
    // and 3 × 7 = 21.
    static QList<LvDraft> twoPositions()
    {
        return {heading(0, QStringLiteral("Rohbau"), QStringLiteral("01")),
                heading(1, QStringLiteral("Erdarbeiten"), QStringLiteral("01.01")),
                position(QStringLiteral("Aushub"), QStringLiteral("01.01.0010"), 4.0),
                position(QStringLiteral("Verfüllen"), QStringLiteral("01.01.0020"), 3.0)};
    }

    std::shared_ptr<PickedFile> dialogs = std::make_shared<PickedFile>();
    std::shared_ptr<FileDialogService> previous;
    QTemporaryDir files;
    OfferHost offers;
    int offerImported = 0;
    QStringList profileChanges;
};

// Written with semicolons and a decimal comma. The first number is in the LV; 1.1.10 has no
// leading zeros, is not taken for 01.01.0010 and counts as unknown.
const QByteArray csvOffer = "OZ;Kurztext;EP\n01.01.0010;Aushub;12,50\n1.1.10;Fremd;9\n";

TEST_F(LvOfferImportTest, ACsvOfferBecomesTheBiddersOfferAndAgainForTheSameBidderInAnyCase)
{
    LvEditorState& editor = openLv(QStringLiteral("DE_DIN"), twoPositions());
    // A copy of the LV's rows, compared after the import: an offer must not change the LV itself.
    const ZarnRows before = AvaLvNode::toRows(structure.ordered(tenderId));
    choose(QStringLiteral("Muster_Bau.csv"), csvOffer);
    // The spaces are there on purpose: the toast and the stored offer use the trimmed name.
    offers.bidder = QStringLiteral("  Muster Bau ");
    editor.importOffer();
    wait();

    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].title, "Angebot einlesen (x84, xml, xlsx, csv, ankx)");
    EXPECT_EQ(dialogs->requests[0].allowedExtensions, LvNorm::DE_DIN.offerFormats());
    ASSERT_EQ(offers.prompts.size(), 1);
    EXPECT_EQ(offers.prompts[0].title, "Angebot einlesen · CSV");
    EXPECT_EQ(offers.prompts[0].pricesLine, "2 Einheitspreise in Muster_Bau.csv.");
    // The prompt is recorded before the host answers, and the csv names no bidder, so this
    // suggestion comes from the file name with the underscore turned into a space.
    EXPECT_EQ(offers.prompts[0].bidder, "Muster Bau");
    ASSERT_FALSE(host.toasts.isEmpty() && offers.toasts.isEmpty());
    EXPECT_EQ(offers.toasts.back(), "Angebot Muster Bau: 1 Preise übernommen, 1 Positionen ohne Preis, 1 OZ nicht "
                                    "im LV. Vergleich unter AVA → Preisspiegel.");
    ZarnRows offerList = offerRows();
    ASSERT_EQ(offerList.size(), 1);
    const QString offerId = offerList[0].text(QStringLiteral("id"));
    EXPECT_EQ(offerList[0].text(QStringLiteral("status")), "submitted");
    EXPECT_EQ(offerList[0].text(QStringLiteral("note")), "Eingelesen aus Muster_Bau.csv");
    auto priced = items(offerId);
    // 12.5 × 4 = 50. The position missing from the file still gets an item, without a price and
    // with total 0.
    EXPECT_EQ(priced.value(QStringLiteral("01.01.0010")), std::pair(std::optional(12.5), 50.0));
    EXPECT_EQ(priced.value(QStringLiteral("01.01.0020")), std::pair(std::optional<double>(), 0.0));
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), before);

    // A position added since, a second file without the first price, a discount, the name in capitals.
    structure.insert(tenderId, 4, {position(QStringLiteral("Neu"), QStringLiteral("01.01.0030"), 2.0)});
    OfferPrices second;
    second.unitPrices.insert(OfferPrices::key(QStringLiteral("01.01.0020")), 7.0);
    second.fileName = QStringLiteral("b.csv");
    // Called without the dialog, with the name in capitals. The same offer id has to come back, so
    // the bidder is matched regardless of case and the offer is rewritten rather than added a
    // second time.
    const LvOfferImport result =
        structure.importOfferPrices(QStringLiteral("MUSTER BAU"), 3.0, QString(), second, project, tenderId, costs);
    EXPECT_EQ(result.offerId, offerId);
    // Of the three positions only 01.01.0020 has a price in this file; 01.01.0010 and the new
    // 01.01.0030 are missing.
    EXPECT_EQ(result.matched, 1);
    EXPECT_EQ(result.missing, 2);
    EXPECT_EQ(result.unknown, 0);
    // The part about unknown numbers is left out when there are none, and the discount is added
    // when there is one.
    EXPECT_EQ(LvOfferRules::summary(QStringLiteral("MUSTER BAU"), result, 3.0),
              "Angebot MUSTER BAU: 1 Preise übernommen, 2 Positionen ohne Preis, Rabatt 3,00 %. Vergleich unter AVA "
              "→ Preisspiegel.");
    offerList = offerRows();
    ASSERT_EQ(offerList.size(), 1);
    EXPECT_EQ(offerList[0].real(QStringLiteral("discount_pct")), 3.0);
    priced = items(offerId);
    EXPECT_EQ(priced.size(), 3);
    // The earlier 12.5 is gone: a new import replaces the offer's items instead of merging into
    // them.
    EXPECT_EQ(priced.value(QStringLiteral("01.01.0010")), std::pair(std::optional<double>(), 0.0));
    // 7 × 3 = 21. The discount of 3 % is kept on the offer and not taken off the item total.
    EXPECT_EQ(priced.value(QStringLiteral("01.01.0020")), std::pair(std::optional(7.0), 21.0));
    EXPECT_EQ(priced.value(QStringLiteral("01.01.0030")), std::pair(std::optional<double>(), 0.0));
}

TEST_F(LvOfferImportTest, RefusalsCancelAndAnEmptyBidderWriteNothing)
{
    LvEditorState& editor = openLv(QStringLiteral("AT_OENORM"), twoPositions());
    struct Case {
        const char* file;
        QByteArray bytes;
        std::optional<QString> bidder;
        QString toast;
    };
    // The first two files fail before an offer can be stored, one as unreadable and one with a
    // header but no prices. The last two are valid, but the bidder prompt is cancelled or answered
    // with blanks; an empty toast stands for ending without a message.
    const QList<Case> cases = {
        {"a.xlsx", "kein Excel", QStringLiteral("X"), QStringLiteral("Angebot konnte nicht gelesen werden: ")},
        {"b.csv", "OZ;EP\n", QStringLiteral("X"), QStringLiteral("In der Datei wurden keine Einheitspreise gefunden.")},
        {"c.csv", csvOffer, std::nullopt, {}},
        {"d.csv", csvOffer, QStringLiteral("   "), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        offers.toasts.clear();
        choose(QString::fromLatin1(c.file), c.bytes);
        offers.bidder = c.bidder;
        editor.importOffer();
        wait();
        if (c.toast.isEmpty())
            EXPECT_TRUE(offers.toasts.isEmpty());
        else {
            ASSERT_EQ(offers.toasts.size(), 1);
            EXPECT_TRUE(offers.toasts[0].startsWith(c.toast)) << offers.toasts[0].toStdString();
        }
    }
    EXPECT_TRUE(offerRows().isEmpty());
    // Without a path the file dialog counts as cancelled, and the import ends before anything is
    // read.
    dialogs->path.reset();
    editor.importOffer();
    wait();
    EXPECT_TRUE(offerRows().isEmpty());

    // The refusal depends on the format label and the norm of the LV, so a file object made by
    // hand is enough. GAEB is refused for ÖNORM and accepted for DIN; a neutral LV takes Excel but
    // not CRBX.
    OfferFile gaeb;
    gaeb.formatLabel = QStringLiteral("GAEB DA XML");
    gaeb.prices.unitPrices.insert(QStringLiteral("1"), 1.0);
    EXPECT_EQ(LvOfferRules::refusal(gaeb, LvNorm::AT_OENORM),
              "Das Angebot ist GAEB DA XML – dieses LV gehört zu Österreich · ÖNORM. Normenkreise werden nicht "
              "vermischt.");
    EXPECT_EQ(LvOfferRules::refusal(gaeb, LvNorm::DE_DIN), std::nullopt);
    gaeb.formatLabel = QStringLiteral("Excel");
    EXPECT_EQ(LvOfferRules::refusal(gaeb, LvNorm::NEUTRAL), std::nullopt);
    gaeb.formatLabel = QStringLiteral("CRBX / SIA 451");
    EXPECT_TRUE(LvOfferRules::refusal(gaeb, LvNorm::NEUTRAL).has_value());
}

TEST_F(LvOfferImportTest, OnormNumbersLandOnTheLvsOwnAndABlockedPlanMatchesThemAsTheyAre)
{
    LvEditorState& editor = openLv(QStringLiteral("AT_OENORM"), twoPositions());
    OfferFile file;
    file.formatLabel = QStringLiteral("ÖNORM A 2063");
    file.prices.fileName = QStringLiteral("a.onlv");
    // The file numbers its positions 01 and 02, the LV 0010 and 0020. The prices have to come back
    // under the LV's own keys, which are written without dots: 01.01.01 becomes 01010010.
    file.prices.unitPrices.insert(OfferPrices::key(QStringLiteral("01.01.01")), 5.0);
    file.prices.unitPrices.insert(OfferPrices::key(QStringLiteral("01.01.02")), 6.0);
    OfferPrices prices = editor._offerPricesForLv(file);
    EXPECT_EQ(prices.unitPrices,
              (QMap<QString, double>{{QStringLiteral("01010010"), 5.0}, {QStringLiteral("01010020"), 6.0}}));
    EXPECT_EQ(prices.fileName, "a.onlv");
    // Numbers from an Excel offer are not translated, so the same prices come back unchanged.
    file.formatLabel = QStringLiteral("Excel");
    EXPECT_EQ(editor._offerPricesForLv(file).unitPrices, file.prices.unitPrices);

    // A group holding positions and sub-groups blocks the ÖNORM plan.
    ZarnRows mixed = editor.rows();
    // Row 2 is the position Aushub. Its copy at index 1 stands directly below heading 01, next to
    // the sub-group 01.01, which makes 01 the mixed group. It gets an id of its own so that no two
    // rows share one.
    ZarnRow extra = mixed[2];
    extra.insert(QStringLiteral("id"), QStringLiteral("extra"));
    mixed.insert(1, extra);
    file.formatLabel = QStringLiteral("ÖNORM A 2063");
    // With the plan blocked nothing is translated, and the prices keep the numbers of the file.
    EXPECT_EQ(LvOfferRules::pricesForLv(file, mixed, QStringLiteral("LV")).unitPrices, file.prices.unitPrices);
}

TEST_F(LvOfferImportTest, AnAnkxPackageWithOnlyPdfsStoresThemInTheProjectFolder)
{
    LvEditorState& editor = openLv(QStringLiteral("DE_DIN"), twoPositions());
    // The package holds a sum but no unit prices. The second PDF has a path leading upwards, to
    // check that only the last part of an entry's name is used for the stored file.
    const QByteArray ankx = ZipBuilder()
                                .add(QStringLiteral("Offer/offer.xml"),
                                     "<Offer><CompanyName>Muster Bau</CompanyName><Sum>100</Sum></Offer>")
                                .add(QStringLiteral("attachments/Preise.pdf"), "%PDF-1")
                                .add(QStringLiteral("attachments/../../x.pdf"), "%PDF-2")
                                .finish();
    choose(QStringLiteral("angebot.ankx"), ankx);
    offers.bidder = QStringLiteral("Muster Bau");
    editor.importOffer();
    wait();
    ASSERT_EQ(offers.prompts.size(), 1);
    EXPECT_EQ(offers.prompts[0].pricesLine, "Keine Einzelpreise in der Datei (nur Summen/PDF).");
    EXPECT_EQ(offers.prompts[0].attachmentsLine, "2 PDF-Beilagen werden im Projektordner abgelegt.");
    EXPECT_EQ(offers.prompts[0].bidder, "Muster Bau");
    // entryList sorts by name by default, so the order of the two files is fixed. Both lie
    // directly in the project folder, with the bidder's name in front.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{QStringLiteral("Angebot_Muster_Bau_Preise.pdf"),
                                                                  QStringLiteral("Angebot_Muster_Bau_x.pdf")}));
    // An offer is stored even without unit prices, and its items then carry none.
    const ZarnRows offerList = offerRows();
    ASSERT_EQ(offerList.size(), 1);
    for (const auto& [price, total] : items(offerList[0].text(QStringLiteral("id"))))
        EXPECT_FALSE(price.has_value());
    // Slash, colon and space each become an underscore, so "A/B: C" turns into A_B__C.
    EXPECT_EQ(LvOfferRules::attachmentName(QStringLiteral("A/B: C"), QStringLiteral("../../x.pdf")),
              "Angebot_A_B__C_x.pdf");
}

TEST_F(LvOfferImportTest, TheStartActionImportsOnceAndTellsTheCallerEitherWay)
{
    // The start action opens the file dialog by itself. It is cancelled here, and the caller still
    // has to be told, once.
    dialogs->path.reset();
    openLv(QStringLiteral("DE_DIN"), twoPositions(), QStringLiteral("offer"));
    EXPECT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(offerImported, 1);
    // An import started by hand is not the start action, so the counter stays at 1.
    state->importOffer();
    wait();
    EXPECT_EQ(offerImported, 1);

    choose(QStringLiteral("Muster_Bau.csv"), csvOffer);
    offers.bidder = QStringLiteral("Muster Bau");
    openLv(QStringLiteral("DE_DIN"), twoPositions(), QStringLiteral("offer"));
    // This time the import succeeds, and the caller is told once more. The offer belongs to the
    // new tender, which is why offerRows finds exactly one.
    EXPECT_EQ(offerImported, 2);
    EXPECT_EQ(offerRows().size(), 1);
}

TEST_F(LvOfferImportTest, CopyListsTheFittingLvsOrSaysWhyNot)
{
    LvEditorState& alone = openLv(QStringLiteral("AT_OENORM"), {});
    alone.openCopyFromTender();
    wait();
    EXPECT_EQ(offers.toasts.back(), "In diesem Projekt gibt es noch kein anderes LV.");
    const QString onorm = tenderId;
    // The project now has a second LV, but one of another norm, so the message changes from no
    // other LV at all to none in this norm. In both cases the list is not shown.
    costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("Deutsch"));
    alone.openCopyFromTender();
    wait();
    EXPECT_EQ(offers.toasts.back(), "Kein anderes LV im Normenkreis Österreich · ÖNORM.");
    EXPECT_TRUE(offers.lists.isEmpty());

    ZarnRows tenders;
    // The id equals the profile code, so the expected lists below can be read directly. The last
    // code is no known profile.
    for (const char* code : {"ZARNOVA", "AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA", "unbekannt"}) {
        ZarnRow row;
        row.insert(QStringLiteral("id"), QString::fromLatin1(code));
        row.insert(QStringLiteral("tender_code"), QStringLiteral("LV"));
        row.insert(QStringLiteral("title"), QStringLiteral("T"));
        row.insert(QStringLiteral("standard_profile"), QString::fromLatin1(code));
        tenders << row;
    }
    const auto ids = [&](const LvNorm& norm) {
        QStringList list;
        // CH_SIA is the LV being filled and is left out as a source.
        for (const LvCopyCandidate& candidate : LvOfferRules::copyCandidates(tenders, QStringLiteral("CH_SIA"), norm))
            list << candidate.tenderId;
        return list;
    };
    // A SIA list may copy from neutral LVs and from the related LI_SIA; an unknown code counts as
    // neutral. A neutral LV takes all the others.
    EXPECT_EQ(ids(LvNorm::CH_SIA), (QStringList{"ZARNOVA", "LI_SIA", "unbekannt"}));
    EXPECT_EQ(ids(LvNorm::NEUTRAL), (QStringList{"ZARNOVA", "AT_OENORM", "DE_DIN", "LI_SIA", "unbekannt"}));
    // The id passed here is not among these rows, so none is left out: the first is ZARNOVA and
    // the last the unknown code, which gets the label for an LV without a norm.
    const QList<LvCopyCandidate> all = LvOfferRules::copyCandidates(tenders, onorm, LvNorm::NEUTRAL);
    EXPECT_EQ(all.back().normLabel, "Ohne Normenkreis (Entwurf)");
    EXPECT_EQ(all.front().title, "LV · T");
}

TEST_F(LvOfferImportTest, CopyBringsHeadingsOrPositionsWithOrWithoutPricesAndANeutralLvAdopts)
{
    openLv(QStringLiteral("DE_DIN"), twoPositions());
    // openLv moves tenderId on to the new LV, so the source id is saved first.
    const QString source = tenderId;
    // Index 2 is the position Aushub behind the two headings. It becomes an eventual position so
    // that the loop can check that this kind is not carried into the copy.
    structure.update(AvaLvNode::toRows(structure.ordered(source))[2].text(QStringLiteral("id")),
                     {{QStringLiteral("position_kind"), QStringLiteral("eventual")},
                      {QStringLiteral("long_text"), QStringLiteral("Vorbemerkung")}});
    struct Case {
        bool positions;
        bool prices;
        QStringList numbers;
        double total;
    };
    // In the first case prices are asked for without positions: just the headings come and the
    // total stays 0. With positions and prices the two positions add up to 70.
    const QList<Case> cases = {
        {false, true, {"01", "01.01"}, 0.0},
        {true, false, {"01", "01.01", "01.01.0010", "01.01.0020"}, 0.0},
        {true, true, {"01", "01.01", "01.01.0010", "01.01.0020"}, 70.0},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in a failure message: 2, 1 and 3.
        SCOPED_TRACE(c.positions + 2 * c.prices);
        // Each case opens a fresh neutral LV that adopts DE_DIN anew, so the record has to start
        // empty.
        profileChanges.clear();
        LvEditorState& target = openLv(QStringLiteral("ZARNOVA"), {});
        offers.copy = LvCopyChoice{source, c.positions, c.prices};
        target.openCopyFromTender();
        wait();
        ASSERT_FALSE(offers.lists.isEmpty());
        EXPECT_EQ(numbers(), c.numbers);
        const ZarnRows rows = target.rows();
        EXPECT_EQ(rows[1].int64(QStringLiteral("hierarchy_level")), 1);
        double total = 0;
        for (const ZarnRow& row : rows) {
            // Rows without a calculated total, such as headings, count as 0.
            total += row.optReal(QStringLiteral("calculation_total")).value_or(0.0);
            if (!LvStructure::isHeading(row)) {
                EXPECT_NE(row.text(QStringLiteral("position_kind")), "eventual");
            }
        }
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(profileChanges, QStringList{QStringLiteral("DE_DIN")});
        EXPECT_TRUE(offers.toasts.contains(QStringLiteral("Das LV gehört jetzt zu Deutschland · DIN / VOB (wie die "
                                                          "Quelle).")));
    }

    // From a neutral LV the profile stays; a cancelled dialog changes nothing.
    const QString neutral = tenderId;
    profileChanges.clear();
    LvEditorState& target = openLv(QStringLiteral("ZARNOVA"), {});
    offers.copy = LvCopyChoice{neutral, true, true};
    target.openCopyFromTender();
    wait();
    EXPECT_FALSE(target.rows().isEmpty());
    EXPECT_TRUE(profileChanges.isEmpty());
    // An empty choice is a cancelled dialog; the rows copied before have to stay, with none added.
    offers.copy.reset();
    const qsizetype before = target.rows().size();
    target.openCopyFromTender();
    wait();
    EXPECT_EQ(target.rows().size(), before);
}

} // namespace
