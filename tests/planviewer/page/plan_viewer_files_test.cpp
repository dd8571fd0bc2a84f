/*
 * Drives a viewer page with plans that are missing, locked, moved, printed, copied or reordered as
 * tabs, and checks what the user sees and what ends up on disk. A test opens paths through the
 * page's session, then calls its controllers or clicks a button, and finds cards and snack bars by
 * object name. Where it arranges the state directly, refresh() has to follow before the widgets
 * show it. Some results arrive later, hence the waits on conditions. The fake save dialog and the
 * changed PATH apply to the whole process and are put back when their scopes end.
 */
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_viewer_page.h"

#include "core/cloud/cloud_service.h"
#include "core/platform/titled_file_picker.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ViewerPageEnv::Env;
using ViewerPageEnv::loadedPage;
using ViewerPageEnv::project;

// Writes a PDF of one page and returns its path, so a test can create the file and keep its name
// in one line.
QString writePlan(const QString& path)
{
    const auto draw = [](QPainter& p) { p.drawRect(QRectF(40, 40, 400, 300)); };
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 842), draw}}));
    return path;
}

// Replaces what the file held. It is closed when out goes out of scope, so the bytes can be read
// as soon as this returns. A failed ASSERT leaves only this helper; the calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// A file that is not there yet reads as empty, which lets the print test poll its log before
// anything has been written.
QByteArray readBytes(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Empty when there is no snack bar and also when it is hidden, so an empty result means the user
// sees no message. A widget counts as visible only while its parents are, so the page has to be
// shown.
QString snackText(PlanViewerPage& page)
{
    auto* snack = page.findChild<ZarnSnackBar*>(QStringLiteral("pv.snack"));
    return snack && snack->isVisible() ? snack->text() : QString();
}

// Null when the area shows no card. The search is limited to `within`, which keeps the second
// pane's card apart from the main one. Look it up again after a change of plan or state, as the
// page may have built a new card.
QWidget* card(QWidget* within)
{
    return within->findChild<QWidget*>(QStringLiteral("pv.pdfArea.unavailable"));
}

// part is the last piece of the label's object name, such as "title" or "path". A missing card or
// label gives an empty string, so the comparison fails without a crash.
QString cardText(QWidget* card, const char* part)
{
    auto* label =
        card ? card->findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.") + QLatin1String(part)) : nullptr;
    return label ? label->text() : QString();
}

// A save dialog that answers a given location and remembers what it was asked.
class FakeSaveDialog : public FileDialogService {
public:
    // Unset stands for a cancelled dialog.
    std::optional<QString> answer;
    // Stays unset until a save dialog is requested; resetting it lets a test show that none was.
    std::optional<FileDialogRequest> asked;
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        asked = request;
        return answer;
    }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }
};

// Installs the fake dialog for its lifetime. before is filled while the members are built, ahead
// of the constructor's body, so it holds the former service and not the fake. The test keeps its
// own pointer to set answers while the service is in use.
struct DialogScope {
    std::shared_ptr<FakeSaveDialog> dialog = std::make_shared<FakeSaveDialog>();
    std::shared_ptr<FileDialogService> before = FileDialogService::instance();
    DialogScope() { FileDialogService::setInstance(dialog); }
    ~DialogScope() { FileDialogService::setInstance(before); }
};

// PATH with a folder of its own in front, put back afterwards.
struct PathScope {
    QByteArray before = qgetenv("PATH");
    // With keepRest the folder stands in front of the old PATH and its programs are found first.
    // Without it the folder is the whole PATH, and nothing else can be started by name.
    explicit PathScope(const QString& dir, bool keepRest = true)
    {
        qputenv("PATH",
                (dir + (keepRest ? QStringLiteral(":") + QString::fromLocal8Bit(before) : QString())).toLocal8Bit());
    }
    ~PathScope() { qputenv("PATH", before); }
};

} // namespace

TEST(PlanViewerFilesTest, DownloadFileNameAddsTheExtensionAndReplacesPathCharacters)
{
    // An extension in any case is kept as written, but only at the very end of the name, so
    // "plan.pdf.bak" gets another one. Each replaced character becomes one underscore: the seven
    // in the fifth name give seven.
    const QList<std::pair<QString, QString>> cases = {
        {"Plan", "Plan.pdf"},
        {"X.PDF", "X.PDF"},
        {"a:b/c", "a_b_c.pdf"},
        {"EG · Grundriss.Pdf", "EG · Grundriss.Pdf"},
        {"1\\2*3?4\"5<6>7|8", "1_2_3_4_5_6_7_8.pdf"},
        {"plan.pdf.bak", "plan.pdf.bak.pdf"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(PlanExportController::downloadFileName(name), expected) << name.toStdString();
}

TEST(PlanViewerFilesTest, TabDragMovesOnePlacePerShareOfTheWidthAndKeepsTheActivePlan)
{
    Env env;
    auto page = loadedPage();
    // A reference to the live document, so each check sees the order after the latest move.
    const auto& doc = page->session().document().data();
    for (const QString name : {"A", "B", "C"})
        page->session().openPdfFromPath(QStringLiteral("/nirgends/") + name + QStringLiteral(".pdf"), name);
    // With B active in the middle, A has to pass the active tab, and the active index has to
    // follow B and not stay at 1.
    page->session().activatePdfIndex(1); // B
    // Opening the tabs asks for a save; once it is done, savePending() tells whether a drag has
    // changed anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->session().savePending(); }, 10000));
    ASSERT_FALSE(page->session().savePending());

    page->session().navigation().startTabDrag(QStringLiteral("/nirgends/A.pdf"));
    page->session().navigation().updateTabDrag(20, 100);
    page->session().navigation().updateTabDrag(11.9, 100); // 31.9 of 32: nothing yet
    EXPECT_EQ(doc.openPdfNames, QStringList({"A", "B", "C"}));
    EXPECT_FALSE(page->session().savePending());
    // The distances add up: 20 + 11.9 + 0.1 reaches 32, the limit for a tab 100 wide, and reaching
    // it is enough. The sum then returns to 0, so the next place needs a full 32 again.
    page->session().navigation().updateTabDrag(0.1, 100); // A passes the active B
    EXPECT_EQ(doc.openPdfNames, QStringList({"B", "A", "C"}));
    EXPECT_EQ(doc.openPdfPaths.at(1), QStringLiteral("/nirgends/A.pdf"));
    // B went from index 1 to 0 and is still the active plan.
    EXPECT_EQ(page->session().document().activePlanPath(), QStringLiteral("/nirgends/B.pdf"));
    EXPECT_EQ(page->session().state().tabDragDistance, 0);
    EXPECT_TRUE(page->session().savePending());
    page->session().navigation().updateTabDrag(32, 100);
    EXPECT_EQ(doc.openPdfNames, QStringList({"B", "C", "A"}));
    // There is no place further right, so the 40 are dropped and not kept for a later move.
    page->session().navigation().updateTabDrag(40, 100); // already last: restarts
    EXPECT_EQ(doc.openPdfNames, QStringList({"B", "C", "A"}));
    EXPECT_EQ(page->session().state().tabDragDistance, 0);
    page->session().navigation().endTabDrag();
    // The distance would be enough for a move to the left, but endTabDrag() has let go of the tab.
    page->session().navigation().updateTabDrag(-100, 100); // no drag any more
    EXPECT_EQ(doc.openPdfNames, QStringList({"B", "C", "A"}));

    // The first tab to the left does nothing and starts counting again.
    page->session().navigation().startTabDrag(QStringLiteral("/nirgends/B.pdf"));
    page->session().navigation().updateTabDrag(-50, 100);
    EXPECT_EQ(doc.openPdfNames, QStringList({"B", "C", "A"}));
    EXPECT_EQ(page->session().state().tabDragDistance, 0);
    page->session().navigation().updateTabDrag(-20, 100);
    // The 50 dropped at the left edge no longer count: -20 + 50 gives 30, still short of 32, and
    // the 2 that follow complete the step.
    page->session().navigation().updateTabDrag(50, 100); // 30 to the right since the restart
    EXPECT_EQ(doc.openPdfNames, QStringList({"B", "C", "A"}));
    page->session().navigation().updateTabDrag(2, 100);
    EXPECT_EQ(doc.openPdfNames, QStringList({"C", "B", "A"}));
    // B gave up index 0 to C, so the active index went along to 1.
    EXPECT_EQ(doc.activePdfIndex, 1);
    EXPECT_EQ(page->session().document().activePlanPath(), QStringLiteral("/nirgends/B.pdf"));
    page->session().navigation().endTabDrag();
    EXPECT_FALSE(page->session().state().draggedTabPath);
}

TEST(PlanViewerFilesTest, CardsNameTheReasonAndRecheckFetchesFromTheCloudOnlyOnce)
{
    Env env;
    const QString dir = ZarnTestEnv::freshDir();
    const QString locked = dir + QStringLiteral("/geschuetzt.pdf");
    // Not a complete document, but the header and the /Encrypt entry are enough for it to be
    // reported as protected by a password.
    writeBytes(locked, QByteArray("%PDF-1.6\n1 0 obj << /Encrypt 2 0 R >>\n%%EOF\n"));
    const QString missing = dir + QStringLiteral("/spaeter.pdf");
    auto page = loadedPage();
    // The fetches from the cloud the page has started, one per path at most.
    const auto fetches = [&] { return page->session().state().cloudFetchStarted.size(); };

    page->session().openPdfFromPath(locked);
    QWidget* shown = card(page->pdfArea());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(cardText(shown, "title"), "Passwortgeschützte PDF");
    EXPECT_EQ(cardText(shown, "path"), locked);
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.icon"))->property("pvIcon"), "lock");
    EXPECT_EQ(fetches(), 0); // the file is there: nothing to fetch

    page->session().openPdfFromPath(missing);
    // Looked up again, because the card belongs to the plan now active and the former pointer may
    // be stale.
    shown = card(page->pdfArea());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(cardText(shown, "title"), "PDF-Datei nicht gefunden");
    EXPECT_EQ(cardText(shown, "path"), missing);
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("pv.pdfArea.unavailable.icon"))->property("pvIcon"),
              "picture_as_pdf");
    auto* close = shown->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.closeTab"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isEnabled());
    // Opening the missing plan has started this one fetch; the rechecks below must not add
    // another.
    EXPECT_EQ(fetches(), 1);

    // Still missing: the card again, no second fetch.
    QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.recheck")), Qt::LeftButton);
    // An entry for the path means that the file has been judged; the answer may arrive some time
    // after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->session().state().availabilityByPath.contains(missing); }, 10000));
    // Runs what is still queued, so the checks below see the card as it is afterwards and not the
    // one from before the click.
    QCoreApplication::processEvents();
    ASSERT_NE(card(page->pdfArea()), nullptr);
    EXPECT_TRUE(page->session().state().availabilityByPath.contains(missing));
    EXPECT_EQ(cardText(card(page->pdfArea()), "title"), "PDF-Datei nicht gefunden");
    EXPECT_EQ(fetches(), 1);

    // Copied back: the plan shows, still without a second fetch.
    writePlan(missing);
    QTest::mouseClick(card(page->pdfArea())->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.recheck")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->pdfArea()->viewer() != nullptr; }, 10000));
    EXPECT_EQ(card(page->pdfArea()), nullptr);
    // The viewer widget is there before its document has finished loading, so readiness is waited
    // for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->session().pdfController().isReady(); }, 10000));
    // An answer of the cloud still on its way would come now.
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches(), 1);

    // "Tab schließen" closes the active tab.
    page->session().activatePdfIndex(0);
    // Index 0 is the locked plan, which still shows a card and so has the button. Closing it
    // leaves one tab, and the plan that was missing at first becomes active.
    QTest::mouseClick(card(page->pdfArea())->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.closeTab")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session().document().data().openPdfPaths.size() == 1; }, 2000));
    EXPECT_EQ(page->session().document().activePlanPath(), missing);
}

TEST(PlanViewerFilesTest, FileFoundByTheCloudFetchIsTestedAgainAndShown)
{
    Env env;
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/geladen.pdf");
    auto page = loadedPage();
    page->session().openPdfFromPath(path);
    ASSERT_NE(card(page->pdfArea()), nullptr);
    QCoreApplication::processEvents(); // the first fetch answered false: the card stays
    ASSERT_NE(card(page->pdfArea()), nullptr);
    // As if a fetch had just brought the file: it answers true and the plan shows.
    writePlan(path);
    // A path in cloudFetchStarted is not fetched again. Opening the plan has put it there, so it
    // has to be taken out for the first call below to do anything; that call enters it again, and
    // the second is ignored.
    arrangeState(page->session()).cloudFetchStarted.remove(path);
    page->session().exports().fetchFromCloud(path);
    page->session().exports().fetchFromCloud(path); // one fetch per path
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->pdfArea()->viewer() != nullptr; }, 2000));
    EXPECT_FALSE(page->session().state().availabilityByPath.isEmpty());
}

TEST(PlanViewerFilesTest, SecondPaneCardHasNoCloseAndWithoutActiveTabCloseIsDisabled)
{
    Env env;
    const QString dir = ZarnTestEnv::freshDir();
    const QString present = writePlan(dir + QStringLiteral("/da.pdf"));
    const QString missing = dir + QStringLiteral("/fehlt.pdf");
    auto page = loadedPage();
    page->session().openPdfFromPath(missing);
    page->session().openPdfFromPath(present);
    // The missing plan has index 0 and goes to the second pane, while the plan opened last is the
    // active one. The state is set directly, so refresh() is what brings the pane up.
    arrangeState(page->session()).splitViewEnabled = true;
    arrangeState(page->session()).splitViewIndex = 0;
    page->session().refresh();
    auto* pane = page->findChild<QWidget*>(QStringLiteral("pv.secondaryArea"));
    ASSERT_NE(pane, nullptr);
    QWidget* paneCard = card(pane);
    ASSERT_NE(paneCard, nullptr);
    EXPECT_EQ(cardText(paneCard, "title"), "PDF-Datei nicht gefunden");
    // The button closes the active tab, which is not the plan shown in this pane.
    EXPECT_EQ(paneCard->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.closeTab")), nullptr);
    ASSERT_NE(paneCard->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.recheck")), nullptr);
    // Found again from the pane's own button: the pane shows a viewer.
    writePlan(missing);
    QTest::mouseClick(paneCard->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.recheck")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card(pane) == nullptr; }, 2000));
    EXPECT_NE(pane->findChild<PdfViewerWidget*>(), nullptr);

    // The card is built directly here, with the close button asked for but no tab that it could
    // close: it is there and disabled.
    arrangeDocument(page->session()).activePdfIndex = -1;
    // No page takes this card in, so the test owns it and deletes it at the end.
    std::unique_ptr<QWidget> built(
        PdfArea::buildUnavailablePdfState(page->session(), missing, PdfAvailability::unreadable, true, nullptr));
    EXPECT_EQ(cardText(built.get(), "title"), "PDF-Datei kann nicht gelesen werden");
    EXPECT_EQ(cardText(built.get(), "text"), "Bitte prüfe die Datei und die Zugriffsrechte.");
    auto* close = built->findChild<QPushButton*>(QStringLiteral("pv.pdfArea.closeTab"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
}

TEST(PlanViewerFilesTest, SecondPaneFollowsTheStateWhileThePageIsHidden)
{
    Env env;
    const QString dir = ZarnTestEnv::freshDir();
    const QString first = writePlan(dir + QStringLiteral("/eins.pdf"));
    const QString second = dir + QStringLiteral("/zwei_fehlt.pdf");
    auto page = loadedPage();
    page->session().openPdfFromPath(first);
    page->session().openPdfFromPath(second);
    arrangeState(page->session()).splitViewEnabled = true;
    arrangeState(page->session()).splitViewIndex = 0;
    page->session().refresh();
    auto* pane = page->findChild<QWidget*>(QStringLiteral("pv.secondaryArea"));
    ASSERT_NE(pane, nullptr);
    // Index 0 is the plan that exists, so the pane starts without a card; one found later must
    // come from the change made while hidden.
    EXPECT_EQ(card(pane), nullptr);

    // If the refresh were skipped on a hidden page, the pane would still show the first plan after
    // show().
    page->hide();
    arrangeState(page->session()).splitViewIndex = 1;
    page->session().refresh();
    page->show();
    ASSERT_NE(card(pane), nullptr);
    EXPECT_EQ(cardText(card(pane), "title"), "PDF-Datei nicht gefunden");
}

TEST(PlanViewerFilesTest, PrintHandsTheWholePathAsOneArgumentToLp)
{
    Env env;
    const QString bin = ZarnTestEnv::freshDir(QStringLiteral("bin"));
    const QString log = bin + QStringLiteral("/args.log");
    const QString ended = bin + QStringLiteral("/ended");
    const QString lp = bin + QStringLiteral("/lp");
    // This lp writes each argument on a line of its own and creates the second file at the very
    // end. It names its shell by full path and needs nothing but built-in commands, since PATH
    // will hold only this folder. arg() fills in %1 and %2 and leaves the %s to printf.
    writeBytes(lp, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n: > '%2'\n")
                       .arg(log, ended)
                       .toUtf8());
    // Without the right to execute it, the script could not be started.
    QFile::setPermissions(lp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Blanks, both kinds of apostrophe and the $(x) in the file name would be split or expanded if
    // a shell read the path. The log has to show them unchanged, on a single line.
    const QString folder = ZarnTestEnv::freshDir() + QStringLiteral("/O'Brien’s Pläne");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString plan = writePlan(folder + QStringLiteral("/EG 'Süd’ $(x).pdf"));
    // PATH is set before the page starts its worker threads: changing the environment while other
    // threads read it is not safe. Only the fake lp's folder is on it, so no real printer is used.
    PathScope path(bin, false);
    {
        // The page lives in a block of its own, so it is gone before PATH is put back.
        auto page = loadedPage();
        page->session().openPdfFromPath(plan);
        page->session().exports().printActivePlan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return readBytes(log).endsWith('\n'); }, 10000));
        // A line break at the end of the log proves only that one argument is complete. The second
        // file appears after the last one, so the log is final from then on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ended); }, 10000)) << "every argument written";
        EXPECT_EQ(QString::fromUtf8(readBytes(log)), plan + QLatin1Char('\n'));
        // A print job that was handed over is not announced.
        EXPECT_EQ(snackText(*page), QString());

        // Without lp the user is told why.
        ASSERT_TRUE(QFile::remove(lp));
        page->session().exports().printActivePlan();
        EXPECT_EQ(snackText(*page), "Druckdialog konnte nicht geöffnet werden: Der Druckbefehl „lp“ ist auf diesem "
                                    "System nicht vorhanden.");
    }
    // Declared outside the block, `path` restores the environment after this wait, when the worker
    // is idle.
    ZarnAsync::waitForIdle();
}

TEST(PlanViewerFilesTest, TheOriginalWithoutAProgramForItSaysWhy)
{
    Env env;
    const QString plan = writePlan(ZarnTestEnv::freshDir() + QStringLiteral("/original.pdf"));
    auto page = loadedPage();
    page->session().openPdfFromPath(plan);
    // The test platform has no program to open files with.
    page->session().exports().openActivePlanOriginal();
    EXPECT_EQ(snackText(*page), "Original konnte nicht geöffnet werden: kein Programm zum Öffnen gefunden");
    ZarnAsync::waitForIdle();
}

TEST(PlanViewerFilesTest, DownloadWritesTheCopyWhereTheDialogSays)
{
    Env env;
    DialogScope dialogs;
    const QString dir = ZarnTestEnv::freshDir();
    const QString plan = writePlan(dir + QStringLiteral("/quelle.pdf"));
    auto page = loadedPage();
    page->session().openPdfFromPath(plan, QStringLiteral("EG: Süd"));

    // Cancelling is neither success nor failure, so no message appears, although the dialog was
    // asked.
    dialogs.dialog->answer = std::nullopt; // cancelled
    page->session().exports().downloadActivePlan();
    ASSERT_TRUE(dialogs.dialog->asked);
    EXPECT_EQ(dialogs.dialog->asked->title, "Aktuellen Plan herunterladen");
    // The suggestion comes from the tab's name, not from quelle.pdf: the colon in "EG: Süd"
    // becomes an underscore and the extension is added.
    EXPECT_EQ(dialogs.dialog->asked->fileName, "EG_ Süd.pdf");
    EXPECT_EQ(snackText(*page), QString());

    const QString target = dir + QStringLiteral("/kopie.pdf");
    dialogs.dialog->answer = target;
    page->session().exports().downloadActivePlan();
    EXPECT_EQ(readBytes(target), readBytes(plan));
    EXPECT_EQ(snackText(*page), QStringLiteral("Plan gespeichert: ") + target);

    // A location that cannot be written is no success.
    page->hideSnack();
    // The folder does not exist, so the copy cannot be created. The earlier message was hidden
    // first, so the text checked below belongs to this attempt.
    dialogs.dialog->answer = dir + QStringLiteral("/fehlt/kopie.pdf");
    page->session().exports().downloadActivePlan();
    EXPECT_TRUE(snackText(*page).startsWith(QStringLiteral("Plan konnte nicht gespeichert werden: ")))
        << snackText(*page).toStdString();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/fehlt/kopie.pdf")));

    // A vanished file: the actions stop with the snack bar and ask no dialog.
    ASSERT_TRUE(QFile::remove(plan));
    // Cleared because the earlier downloads have filled it; otherwise the check for no dialog
    // would say nothing.
    dialogs.dialog->asked.reset();
    page->hideSnack();
    page->session().exports().downloadActivePlan();
    EXPECT_FALSE(dialogs.dialog->asked);
    EXPECT_EQ(snackText(*page), "Die aktuelle Plan-PDF wurde nicht gefunden.");
    page->hideSnack();
    page->session().exports().printActivePlan();
    EXPECT_EQ(snackText(*page), "Die aktuelle Plan-PDF wurde nicht gefunden.");
    // With no active tab and then no plan at all, activePlanFile() returns nothing and stays
    // silent, unlike the case of a vanished file above.
    page->session().activatePdfIndex(-1);
    page->session().closePlan(0);
    page->hideSnack();
    EXPECT_EQ(page->session().exports().activePlanFile(), std::nullopt);
    EXPECT_EQ(snackText(*page), QString());
}

TEST(PlanViewerFilesTest, MovedRevisionTakesItsDataToTheNewPathAndSaysSoOnce)
{
    Env env;
    const QString dir = ZarnTestEnv::freshDir();
    // Neither this file nor its folder is ever created, as if the plan had been moved away.
    const QString oldPath = dir + QStringLiteral("/alt/EG.pdf");
    const QString newPath = writePlan(dir + QStringLiteral("/EG neu.pdf"));
    auto page = loadedPage();
    // The later call gives the same plan and revision ids with another path, and that is how the
    // page recognises the moved file.
    page->session().openPdfFromPath(oldPath, QStringLiteral("EG"), QStringLiteral("plan-1"), project,
                                    QStringLiteral("B"), QStringLiteral("rev-1"));
    // A second tab is active when the move is noticed, so the moved plan has to keep its place and
    // also become active.
    page->session().openPdfFromPath(dir + QStringLiteral("/anderer.pdf"));
    PlanMarkup markup;
    markup.id = QStringLiteral("m1");
    // Relies on oldPath already having a list, since the entry is dereferenced at once.
    arrangeDocument(page->session()).markupsByPlan[oldPath]->push_back(markup);
    EXPECT_EQ(snackText(*page), QString());

    page->session().openPdfFromPath(newPath, QStringLiteral("EG"), QStringLiteral("plan-1"), project,
                                    QStringLiteral("B"), QStringLiteral("rev-1"));
    const auto& doc = page->session().document().data();
    // The new path takes over the tab at index 0; no third tab is added.
    EXPECT_EQ(doc.openPdfPaths, QStringList({newPath, dir + QStringLiteral("/anderer.pdf")}));
    EXPECT_EQ(page->session().document().activePlanPath(), newPath);
    ASSERT_EQ(page->session().document().activeMarkups()->size(), 1u);
    EXPECT_EQ(page->session().document().activeMarkups()->front().id, "m1");
    // The data is moved and not copied: nothing stays under the old path.
    EXPECT_FALSE(doc.markupsByPlan.contains(oldPath));
    EXPECT_EQ(snackText(*page),
              "Plan wurde an einem neuen Ort gefunden – Messungen, Räume, Markups und Vorgänge wurden übernommen.");

    page->hideSnack();
    // Another tab is activated first, so that opening the plan again has something to change. Its
    // path is known by now, so it is just brought forward, without the message.
    page->session().activatePdfIndex(1);
    page->session().openPdfFromPath(newPath, QStringLiteral("EG"), QStringLiteral("plan-1"), project,
                                    QStringLiteral("B"), QStringLiteral("rev-1"));
    EXPECT_EQ(page->session().document().activePlanPath(), newPath);
    EXPECT_EQ(snackText(*page), QString());
}
