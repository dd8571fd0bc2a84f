/*
 * Exercises the print orders page from its buttons down to storage: widgets are clicked, and the
 * outcome is read back from the repository, the card labels, the error signal and the written zip.
 * The fixture loads a workspace, puts a scripted file dialog in place and builds the page on the
 * shared shell state. Orders come either from the create dialog or straight from the repository
 * through a seeding helper. Saving and exporting finish later than the click, so a test notes the
 * page's action counter first and then waits for it to grow. Data the page should show on opening
 * has to be stored before it is opened.
 */
#include "core/data/site_records/print_order_repository.h"
#include "core/platform/file_dialog_service.h"
#include "core/print/print_order_export.h"
#include "core/security/safe_zip.h"
#include "core/workspace/zarn_workspace.h"
#include "modules.h"
#include "shell/admin/print_order_dialog.h"
#include "shell/admin/print_orders_page.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/plan_revision_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using ShellTest::settle;

// Answers every save dialog with the next path (none once used up, as a cancel) and keeps the
// requests.
class SaveAnswers : public FileDialogService {
public:
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        // The request is recorded before the answer is looked up, so a cancelled prompt counts as
        // a request too.
        requests.append(request);
        // Answers are used up from the front. An entry may itself be std::nullopt, which lets a
        // test place a cancel between two paths.
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    // Folder and open dialogs answer as a cancel and are not recorded.
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

    QList<std::optional<QString>> answers;
    QList<FileDialogRequest> requests;
};

// Gives each test a loaded workspace, a folder with one real PDF and a save dialog that never
// waits for a user. The page is built on the shell state, so the state has to live longer than the
// page.
class PrintOrdersPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellTest::freshStart();
        state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
        // The callback writes to this local by reference, so the wait below has to see it before
        // SetUp goes on. The active project is read only after that.
        bool done = false;
        state->loadWorkspace([&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
        state->setShown(true);
        projectId = state->workspace().activeProjectId();
        folder = ZarnTestEnv::freshDir(QStringLiteral("print"));
        pdf = folder + QStringLiteral("/a101.pdf");
        // The export test looks for exactly these bytes inside the zip, so the file has to exist
        // with this content.
        ShellTest::writeFile(pdf, "%PDF-1.4 Plan");
        // The dialog service is shared by the whole process. The former one is kept here and put
        // back in TearDown, so that later tests do not get this one's answers.
        previous = FileDialogService::instance();
        dialogs = std::make_shared<SaveAnswers>();
        FileDialogService::setInstance(dialogs);
    }
    void TearDown() override
    {
        FileDialogService::setInstance(previous);
        // The page goes first because it was built on the state.
        page.reset();
        state.reset();
    }

    // Adds four candidates for the dialog: a plan with a file, a plan whose latest revision has
    // none, a document, and a deleted document. The first three must be offered and the last one
    // must not.
    void addCandidates()
    {
        ZarnWorkspace& workspace = state->workspace();
        ProjectPlan current =
            ShellTest::planWithPdf(projectId, QStringLiteral("A-101"), QStringLiteral("Grundriss EG"), pdf);
        current.revisions.first().fileName = QStringLiteral("a101.pdf");
        workspace.addPlan(current);
        ProjectPlan older;
        older.projectId = projectId;
        older.planId = QStringLiteral("plan-b");
        older.number = QStringLiteral("B-201");
        older.title = QStringLiteral("Schnitt");
        // The letters skip B, and only revision A names a file. The dialog must pick C, so its
        // subtitle reports a missing file although an older revision has one.
        older.revisions = {planRevisionOf(QStringLiteral("b-a"), QStringLiteral("A"), false, QStringLiteral("b.pdf")),
                           planRevisionOf(QStringLiteral("b-c"), QStringLiteral("C"), false, QString())};
        workspace.addPlan(older);
        DocumentRevision file;
        file.id = QStringLiteral("doc-1-v3");
        file.version = 3;
        file.fileName = QStringLiteral("lv.pdf");
        // Nothing is written at this path. The document is still expected among the candidates,
        // with its version and file name as subtitle.
        file.localPath = folder + QStringLiteral("/lv.pdf");
        workspace.addDocument(
            ManagedDocument(QStringLiteral("doc-1"), projectId, QString(), QStringLiteral("LV Rohbau"), {file}));
        ManagedDocument trashed(QStringLiteral("doc-2"), projectId, QString(), QStringLiteral("Alt"), {file});
        // The deletion time is what keeps this document out of the dialog; it shares its project
        // and file version with the one above.
        trashed.deletedAt = QStringLiteral("2025-01-01T10:00:00.000");
        workspace.addDocument(trashed);
    }

    // Builds the page and waits until its first load is over. A second call replaces the page,
    // after which a pointer from the first call must not be used.
    PrintOrdersPage* openPage()
    {
        page = std::make_unique<PrintOrdersPage>(*state);
        page->resize(1024, 700);
        EXPECT_TRUE(settle([&] { return !page->loading(); }));
        return page.get();
    }

    // Waits for the action and the reload its redraw starts.
    void settleAction(int before)
    {
        // The caller must read its action count before the click, or an action that ends at once
        // would be missed. The load count is read here, before waiting, so that a reload ending
        // during the first wait still counts.
        const int loads = page->loadsEnded();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(settle([&] { return page->actionsEnded() > before; }));
        // The result is not asserted, so a reload that fails to come shows only in the checks that
        // follow.
        settle([&] { return page->loadsEnded() > loads; });
    }

    // Reads from the repository and not from the page, so the checks see what was stored.
    QList<PrintOrder> stored() { return PrintOrderRepository().list(projectId); }

    // Stores an order with the given number of plan items, each printed the given number of times,
    // and returns it as created. No provider is set, which the card test relies on for its
    // placeholder text.
    PrintOrder seed(const QString& deliveryType, int items, int copies)
    {
        PrintOrderRepository::NewOrder order;
        order.projectId = projectId;
        order.deliveryType = deliveryType;
        for (int i = 0; i < items; ++i) {
            PrintOrderItem item;
            // Delivery type and index make the id, such as item-shipping-0, so seeds with
            // different delivery types do not share item ids.
            item.id = QStringLiteral("item-%1-%2").arg(deliveryType).arg(i);
            item.sourceType = QStringLiteral("plan");
            item.title = QStringLiteral("A-101 · Grundriss EG");
            item.revisionLabel = QStringLiteral("Revision A");
            item.fileName = QStringLiteral("a101.pdf");
            // Only the first item points at the real PDF. The others name a path that is never
            // written, which gives the export an item without a file.
            item.localPath = i == 0 ? pdf : folder + QStringLiteral("/fehlt.pdf");
            item.copies = copies;
            order.items.append(item);
        }
        return PrintOrderRepository().create(order);
    }

    // Finds a label by order id and part name. A missing label gives a marker text, so the
    // comparison fails with a readable value and no null pointer is followed.
    QString cardText(const PrintOrder& order, const QString& part)
    {
        auto* label = page->findChild<QLabel*>(QStringLiteral("print.card.") + order.id + QLatin1Char('.') + part);
        return label ? label->text() : QStringLiteral("<keine>");
    }

    // Members are destroyed in reverse order, so the page declared after the state also goes first
    // if TearDown does not reset them.
    std::unique_ptr<ZarnovaShellState> state;
    std::unique_ptr<PrintOrdersPage> page;
    // Shared with the dialog service, so a test can fill in answers and read the requests while
    // the page uses the same object.
    std::shared_ptr<SaveAnswers> dialogs;
    std::shared_ptr<FileDialogService> previous;
    QString projectId;
    QString folder;
    QString pdf;
};

// Follows one order from the ticked boxes through the dialog's fields into the repository and back
// onto a card.
TEST_F(PrintOrdersPageTest, TheDialogOffersTheCandidatesAndStoresADraftWithPlansFirst)
{
    addCandidates();
    openPage();
    ASSERT_TRUE(page->findChild<QWidget*>(QStringLiteral("print.empty")));

    page->findChild<QPushButton*>(QStringLiteral("print.create"))->click();
    auto* dialog = page->findChild<PrintOrderDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->counterText(), QStringLiteral("PLÄNE UND DOKUMENTE · 0 AUSGEWÄHLT"));
    // With nothing selected the order cannot be confirmed; two ticked boxes enable the button
    // further down.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    auto* plan = dialog->findChild<QCheckBox*>(QStringLiteral("print.plan.plan-A-101"));
    auto* older = dialog->findChild<QCheckBox*>(QStringLiteral("print.plan.plan-b"));
    auto* document = dialog->findChild<QCheckBox*>(QStringLiteral("print.document.doc-1"));
    ASSERT_TRUE(plan && older && document);
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("print.document.doc-2")));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("print.plan.plan-b.subtitle"))->text(),
              QStringLiteral("Revision C · Keine Datei hinterlegt"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("print.document.doc-1.subtitle"))->text(),
              QStringLiteral("V3 · lv.pdf"));

    // The document is ticked before the plan, yet the plan must be stored at index 0. Ticking the
    // plan first could not tell sorting by kind from sorting by click.
    document->setChecked(true);
    older->setChecked(true);
    EXPECT_EQ(dialog->counterText(), QStringLiteral("PLÄNE UND DOKUMENTE · 2 AUSGEWÄHLT"));
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    // On a combo box that is not editable, setCurrentText selects the entry with that text and
    // changes nothing if there is none, so the wording has to match the entry.
    dialog->findChild<QComboBox*>(QStringLiteral("print.copies"))->setCurrentText(QStringLiteral("2"));
    dialog->findChild<QComboBox*>(QStringLiteral("print.delivery"))->setCurrentText(QStringLiteral("Zuschicken"));
    dialog->findChild<QLineEdit*>(QStringLiteral("print.date"))->setText(QStringLiteral("2025-03-07"));
    // The surrounding spaces must be gone in the stored provider.
    dialog->findChild<QLineEdit*>(QStringLiteral("print.provider"))->setText(QStringLiteral(" Plotservice "));
    const int before = page->actionsEnded();
    dialog->confirmButton()->click();
    settleAction(before);

    const QList<PrintOrder> orders = stored();
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(orders.size(), 1);
    const PrintOrder& order = orders.first();
    EXPECT_EQ(order.status, PrintOrderStatus::draft);
    EXPECT_EQ(order.sequenceNumber, 1);
    EXPECT_EQ(order.provider, QStringLiteral("Plotservice"));
    // The label picked was "Zuschicken"; what is stored is the key, not the visible text.
    EXPECT_EQ(order.deliveryType, QStringLiteral("shipping"));
    ASSERT_TRUE(order.requestedDate);
    EXPECT_EQ(order.requestedDate->date(), QDate(2025, 3, 7));
    EXPECT_EQ(order.createdBy, state->userName());
    ASSERT_EQ(order.items.size(), 2);
    EXPECT_EQ(order.items[0].sourceId, QStringLiteral("plan-b"));
    EXPECT_EQ(order.items[0].revisionId, QStringLiteral("b-c"));
    EXPECT_EQ(order.items[1].sourceId, QStringLiteral("doc-1"));
    // The last digit is the item's position, and the number before it is only checked to be
    // digits: printitem-17-0 captures "0". An id of another shape captures an empty string and
    // fails the comparison.
    const QRegularExpression id(QStringLiteral("^printitem-\\d+-(\\d)$"));
    EXPECT_EQ(id.match(order.items[0].id).captured(1), QStringLiteral("0"));
    EXPECT_EQ(id.match(order.items[1].id).captured(1), QStringLiteral("1"));
    // The dialog has one field for copies, and its value reaches the item.
    EXPECT_EQ(order.items[1].copies, 2);
    // The redraw after the save shows the new order.
    EXPECT_EQ(cardText(order, QStringLiteral("id")), QStringLiteral("PLT-0001"));
}

// Leaving the dialog by either button must store nothing, even with a plan ticked. A date in
// day.month.year form does not block the order; it is stored without a date.
TEST_F(PrintOrdersPageTest, CloseAndCancelCreateNothingAndADayMonthYearDateIsDropped)
{
    addCandidates();
    openPage();
    for (const QString& button : {QStringLiteral("print.cancel"), QStringLiteral("print.close")}) {
        PrintOrderDialog* dialog = page->createOrder();
        dialog->findChild<QCheckBox*>(QStringLiteral("print.plan.plan-A-101"))->setChecked(true);
        // A QPointer turns null when its object is destroyed, so the wait covers the deletion of
        // the dialog and not just its closing.
        QPointer<PrintOrderDialog> watched(dialog);
        dialog->findChild<QAbstractButton*>(button)->click();
        EXPECT_TRUE(settle([&] { return watched.isNull(); })) << button.toStdString();
    }
    // Lets background work finish first; otherwise an order still being saved could be missed by
    // the check for an empty list.
    ZarnAsync::waitForIdle();
    EXPECT_TRUE(stored().isEmpty());

    PrintOrderDialog* dialog = page->createOrder();
    dialog->findChild<QCheckBox*>(QStringLiteral("print.plan.plan-A-101"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("print.date"))->setText(QStringLiteral("07.03.2025"));
    const int before = page->actionsEnded();
    dialog->confirmButton()->click();
    settleAction(before);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_FALSE(stored().first().requestedDate);
    // The item takes over the path of the plan's revision.
    EXPECT_EQ(stored().first().items.first().localPath, pdf);
}

// Checks the texts of three stored orders, then changes the status of one through its menu and
// compares the stored order with the seeded one.
TEST_F(PrintOrdersPageTest, CardsShowTheOrdersAndTheStatusMenuStoresANewerTime)
{
    const PrintOrder shipped = seed(QStringLiteral("shipping"), 3, 2);
    const PrintOrder site = seed(QStringLiteral("site"), 1, 1);
    // Starts from a stored order so that the remaining fields are filled. The new id makes save
    // add a third order and leave the copied one alone.
    PrintOrder large = site;
    large.id = QStringLiteral("print-large");
    large.sequenceNumber = 12345;
    large.items.clear();
    PrintOrderRepository().save(large);
    openPage();

    ASSERT_EQ(page->orders().size(), 3);
    // The order with the highest number comes first and the first seeded one last, which is why
    // stored().last() is the shipped order below.
    EXPECT_EQ(page->orders()[0].id, large.id);
    // Four digits are a minimum width: 1 becomes 0001, while 12345 keeps its five digits.
    EXPECT_EQ(cardText(large, QStringLiteral("id")), QStringLiteral("PLT-12345"));
    EXPECT_EQ(cardText(shipped, QStringLiteral("id")), QStringLiteral("PLT-0001"));
    EXPECT_EQ(cardText(shipped, QStringLiteral("provider")), QStringLiteral("Plotterfirma noch offen"));
    // Three items with two copies each make six prints.
    EXPECT_EQ(cardText(shipped, QStringLiteral("summary")), QStringLiteral("3 Positionen · 6 Ausdrucke"));
    EXPECT_EQ(cardText(shipped, QStringLiteral("delivery")), QStringLiteral("Versand"));
    EXPECT_EQ(cardText(site, QStringLiteral("delivery")), QStringLiteral("Baustelle"));
    EXPECT_EQ(cardText(shipped, QStringLiteral("status")), QStringLiteral("Entwurf"));

    auto* menu = page->findChild<QMenu*>(QStringLiteral("print.status.") + shipped.id + QStringLiteral(".menu"));
    ASSERT_TRUE(menu);
    QStringList labels;
    for (QAction* action : menu->actions())
        labels << action->text();
    // Comparing whole lists fixes the order of the entries as well as their texts.
    EXPECT_EQ(labels, (QStringList{"Entwurf", "Preisanfrage", "Angebot", "Beauftragt", "In Produktion", "Abholbereit",
                                   "Versendet", "Geliefert", "Storniert"}));

    // Picking the current status again stores it with a new time.
    int before = page->actionsEnded();
    // trigger() runs the action without opening the menu, which would otherwise wait for input.
    page->findChild<QAction*>(QStringLiteral("print.status.") + shipped.id + QStringLiteral(".draft"))->trigger();
    settleAction(before);
    PrintOrder again = stored().last();
    ASSERT_EQ(again.id, shipped.id);
    EXPECT_EQ(again.status, PrintOrderStatus::draft);
    EXPECT_GT(again.updatedAt, shipped.updatedAt);
    // Storing a new status must not lose the items.
    EXPECT_EQ(again.items.size(), 3);

    before = page->actionsEnded();
    page->findChild<QAction*>(QStringLiteral("print.status.") + shipped.id + QStringLiteral(".ready"))->trigger();
    settleAction(before);
    EXPECT_EQ(stored().last().status, PrintOrderStatus::ready);
    EXPECT_EQ(cardText(shipped, QStringLiteral("status")), QStringLiteral("Abholbereit"));
}

// Forces the save to fail with an order whose project does not exist, and expects exactly one
// error message.
TEST_F(PrintOrdersPageTest, AFailingStatusSaveSaysSo)
{
    openPage();
    QSignalSpy errors(state.get(), &ZarnovaShellState::snackError);
    PrintOrder orphan;
    orphan.id = QStringLiteral("print-orphan");
    orphan.projectId = QStringLiteral("kein-projekt");
    orphan.sequenceNumber = 1;
    orphan.createdAt = orphan.updatedAt = ZarnDateTime::utc(2025, 1, 1);
    const int before = page->actionsEnded();
    // Called directly because the order was never stored and so has no card with a menu.
    page->changeStatus(orphan, PrintOrderStatus::ordered);
    // The action counter has to grow after a failed save too, or this wait would run out.
    ASSERT_TRUE(settle([&] { return page->actionsEnded() > before; }));
    ASSERT_EQ(errors.size(), 1);
    // Only the fixed start is compared, since the rest depends on the error.
    EXPECT_TRUE(errors.first().first().toString().startsWith(QStringLiteral("Speichern fehlgeschlagen: ")));
}

// Exports the same order three times: to a good path, with a cancelled dialog, and into a folder
// that does not exist.
TEST_F(PrintOrdersPageTest, TheExportAsksWhereAndWritesTheZipOrNothing)
{
    const PrintOrder order = seed(QStringLiteral("pickup"), 2, 1);
    openPage();
    const QString number = state->workspace().activeProject().number;
    const QString target = folder + QStringLiteral("/auftrag.zip");
    QSignalSpy errors(state.get(), &ZarnovaShellState::snackError);

    dialogs->answers = {target, std::nullopt, folder + QStringLiteral("/fehlt/ordner/auftrag.zip")};
    for (int run = 0; run < 3; ++run) {
        const int before = page->actionsEnded();
        page->findChild<QToolButton*>(QStringLiteral("print.export.") + order.id)->click();
        ASSERT_TRUE(settle([&] { return page->actionsEnded() > before; }));
        if (run == 0) {
            SafeZipArchive zip = SafeZip::readArchiveFile(target);
            QStringList names;
            for (const SafeZipArchive::Entry& entry : zip.entries())
                names << entry.name;
            // The order has two items, but the second one's file is missing, so the zip holds the
            // order sheet and a single print file. The entry name joins title, revision label and
            // file name with underscores.
            EXPECT_EQ(names, (QStringList{"PLT-0001_Bestellblatt.html",
                                          "Druckdateien/A-101 · Grundriss EG_Revision A_a101.pdf"}));
            EXPECT_EQ(zip.read(names[1]), QByteArray("%PDF-1.4 Plan"));
            // Replaces the zip with a marker text, so a later run that touched the target would
            // show.
            ShellTest::writeFile(target, "vorher");
        }
    }
    // The cancelled run asked for a path as well, hence three requests.
    ASSERT_EQ(dialogs->requests.size(), 3);
    EXPECT_EQ(dialogs->requests[0].title, QStringLiteral("Plotauftrag speichern"));
    EXPECT_EQ(dialogs->requests[0].fileName, QStringLiteral("PLT-0001_") + number + QStringLiteral(".zip"));
    // The cancelled run left the file as it was; the unwritable one said so.
    EXPECT_EQ(ShellTest::readFile(target), QByteArray("vorher"));
    // One error in three runs: neither the successful export nor the cancel may report one.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().first().toString().startsWith(QStringLiteral("Export fehlgeschlagen: ")));
}

} // namespace
