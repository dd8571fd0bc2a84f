// The performance book manager: importing a book file, taking a position over into the LV list,
// and the dialog over two books.
#include "core/data/zarn_async.h"
#include "core/platform/file_dialog_service.h"
#include "core/standards/performance_book_importer.h"
#include "planviewer/lv/performance_book_manager_dialog.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString bookProject = QStringLiteral("p-books");

// Stands in for the window: it answers the file question from a preset value, records what was
// asked and told, and treats the other questions as cancelled.
class Host : public PlanViewerSessionHost {
public:
    // The answer to the next file question; empty means the user cancelled.
    std::optional<QString> file;
    // Stays empty until a file is asked for, so a test can tell that the dialog was opened and
    // with which extensions.
    std::optional<FileDialogRequest> asked;
    QStringList snacks;
    int managers = 0;
    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    void focusPlanArea() override {}
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        asked = request;
        return file;
    }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString&, const QString&, const QString&) override { return false; }
    void showPerformanceBookManager() override { ++managers; }
};

// The host is declared first because the session receives its address: members are destroyed in
// reverse order, so the host outlives the session.
struct BookManagerEnv {
    Host host;
    LoadedSession loaded{bookProject, &host};
    std::unique_ptr<PlanViewerSession>& session = loaded.session;

    // Picks the host's file and waits until the import and those waiting behind it are told.
    void import(const std::function<void()>& rebuild = {})
    {
        // Returns before the book is read; the callback runs later, from the event loop that
        // settle() turns.
        session->lv().importPerformanceBook(rebuild);
        settle();
    }
    void settle()
    {
        // qWaitFor processes events while it waits, which lets the results in. The flag drops only
        // when the queued imports are finished too, so one call covers several imports.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session->lv().importingPerformanceBook(); }, 10000));
    }
};

// The caller's file name matters as well as the content: the extension goes with the format, and a
// CSV book takes its title from the base name.
QString bookFile(const QString& name, const QByteArray& content)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("book"))).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The data reaches the disk at the latest when the local QFile is destroyed on return, so the
    // import finds a complete file.
    file.write(content);
    return path;
}

// The three positions differ on purpose: "m²" leads to the area rule, "Stück" to the count rule,
// and the last one to no rule. "Beton" occurs only in the long text of the second, which the
// search test relies on.
const QByteArray jsonBook = R"({"title":"Hochbau","positions":[
    {"code":"01.01","shortText":"Mauerwerk","unit":"m²","chapterCode":"01"},
    {"code":"02.01","shortText":"Decke","longText":"Beton C25/30","unit":"Stück","chapterCode":"02"},
    {"code":"03.01","shortText":"Baustelle","unit":"Stk.","chapterCode":"03"}]})";

// Finds the tool generated for a position by its id, "lv_" followed by the position's id, or
// returns null. The pointer leads into the session's own list, so use it before that list changes.
const QuantityTool* toolOf(const PlanViewerSession& session, const LvPosition& position)
{
    for (const QuantityTool& tool : session.document().data().quantityTools)
        if (tool.id == QStringLiteral("lv_") + position.id)
            return &tool;
    return nullptr;
}

} // namespace

TEST(PerformanceBookSession, ImportsABookAndTellsTheOutcome)
{
    BookManagerEnv env;
    env.session->lv().importPerformanceBook(); // cancelled: nothing
    EXPECT_TRUE(env.host.snacks.isEmpty());
    // Proves that the file question was asked at all; the silence above would otherwise also fit
    // an import that never began.
    ASSERT_TRUE(env.host.asked);
    EXPECT_EQ(env.host.asked->allowedExtensions.size(), 16);
    EXPECT_TRUE(env.host.asked->allowedExtensions.contains("x87"));

    env.host.file = bookFile("hochbau.json", jsonBook);
    int rebuilt = 0;
    env.import([&] { ++rebuilt; });
    EXPECT_EQ(env.host.snacks.value(0), "3 Positionen aus Hochbau eingelesen.");
    // The callback runs once for the successful import. The repeat below passes none, so the count
    // is still 1 at the end unless a failed import calls it.
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(env.session->savePending());
    env.import(); // the same file again is another book
    const auto& books = env.session->document().data().performanceBooks;
    ASSERT_EQ(books.size(), 2u);
    // Identical content still gets a new id, so the two books can be told apart.
    EXPECT_NE(books[0].id, books[1].id);

    // The format is recognised but the file holds no readable positions: the user gets a message
    // that says so, no book is added and the callback is not run.
    env.host.file = bookFile("PLAN.X83", "<GAEB/>");
    env.import([&] { ++rebuilt; });
    EXPECT_EQ(env.host.snacks.last(), "GAEB erkannt, aber kein Leistungsverzeichnis (BoQ) gefunden.");
    env.host.file = bookFile("lb.onlb", "<x/>");
    env.import([&] { ++rebuilt; });
    EXPECT_TRUE(env.host.snacks.last().startsWith("ÖNORM A 2063 erkannt, aber keine sicher lesbaren"));
    EXPECT_EQ(env.session->document().data().performanceBooks.size(), 2u);
    EXPECT_EQ(rebuilt, 1);

    // Stored and read back with the state.
    const ordered_json stored = env.session->persistence().currentProjectStateData();
    // Comparing whole books after the round trip through JSON covers their positions as well as
    // their titles.
    EXPECT_EQ(PlanStateDocument::fromJson(stored).performanceBooks, env.session->document().data().performanceBooks);

    env.session->lv().showPerformanceBookManager();
    // The controller leaves the opening to the host, which here merely counts.
    EXPECT_EQ(env.host.managers, 1);
}

TEST(PerformanceBookSession, ImportsOffTheUiThreadOneAfterTheOther)
{
    BookManagerEnv env;
    // A book large enough to take a while; the small one picked after it must wait for it.
    QByteArray csv = "Position;Kurztext;Einheit\n";
    // Gives 60000 rows, from "01.0" to "01.59999", whose count is checked below.
    for (int i = 0; i < 60000; ++i)
        csv += "01." + QByteArray::number(i) + ";Mauerwerk Ziegel " + QByteArray::number(i) + ";m2\n";
    env.host.file = bookFile("gross.csv", csv);
    env.session->lv().importPerformanceBook();
    // Back at once: the book is read on a worker and told through the event loop.
    EXPECT_TRUE(env.session->lv().importingPerformanceBook());
    // Holds however fast the worker is, because the result comes in through the event loop and
    // nothing has turned it since the call.
    EXPECT_TRUE(env.session->document().data().performanceBooks.empty());
    EXPECT_TRUE(env.host.snacks.isEmpty());

    // The host's answer is replaced while the first import is under way, so each import has to
    // keep the path it was given when it was asked for.
    env.host.file = bookFile("klein.json", jsonBook);
    env.session->lv().importPerformanceBook();
    env.settle();
    const auto& books = env.session->document().data().performanceBooks;
    ASSERT_EQ(books.size(), 2u);
    // The order of the books shows that the small file did not overtake the large one.
    EXPECT_EQ(books[0].title, "gross");
    EXPECT_EQ(books[0].positions.size(), 60000u);
    EXPECT_EQ(books[1].title, "Hochbau");
    // The CSV message names no book, whereas the JSON message uses the title found in the file.
    EXPECT_EQ(env.host.snacks, QStringList({"60000 Positionen eingelesen.", "3 Positionen aus Hochbau eingelesen."}));
}

TEST(PerformanceBookSession, AClosedSessionTakesNoResult)
{
    BookManagerEnv env;
    env.host.file = bookFile("hochbau.json", jsonBook);
    env.session->lv().importPerformanceBook();
    // One import is running and a second is waiting behind it when the session closes.
    env.session->lv().importPerformanceBook();
    env.session->closeDown();
    env.settle();
    EXPECT_TRUE(env.session->document().data().performanceBooks.empty());
    EXPECT_TRUE(env.host.snacks.isEmpty());
    // Dropping the results must still clear the flag; otherwise settle() would run into its time
    // limit.
    EXPECT_FALSE(env.session->lv().importingPerformanceBook());
}

TEST(PerformanceBookSession, TakesAPositionOverWithItsRuleAndTool)
{
    BookManagerEnv env;
    env.host.file = bookFile("hochbau.json", jsonBook);
    env.import();
    const PerformanceBook book = env.session->document().data().performanceBooks.at(0);
    // A live reference to the document's list, so lv.back() is the newest position after each
    // take-over.
    const auto& lv = env.session->document().data().lvPositions;
    const size_t before = lv.size();

    env.session->lv().takePerformancePositionIntoLv(book, book.positions[0]);
    ASSERT_EQ(lv.size(), before + 1);
    // The rule is derived from the book's unit, here "m²".
    EXPECT_EQ(lv.back().measurementRuleId, "mr_area_m2");
    EXPECT_EQ(lv.back().sourceFormat, "zarnJson");
    EXPECT_EQ(lv.back().sourceBookTitle, "Hochbau");
    // Taking a position over also switches the left sidebar to tab 3.
    EXPECT_EQ(env.session->state().leftSidebarTab, 3);
    EXPECT_TRUE(toolOf(*env.session, lv.back()));

    env.session->lv().takePerformancePositionIntoLv(book, book.positions[1]);
    EXPECT_EQ(lv.back().measurementRuleId, "mr_count_pc");
    env.session->lv().takePerformancePositionIntoLv(book, book.positions[2]);
    // Without a rule no tool is generated, though the position itself is added.
    EXPECT_FALSE(lv.back().measurementRuleId);
    EXPECT_FALSE(toolOf(*env.session, lv.back()));
    // Three take-overs have left no undo entry, so the undo history cannot bring them back.
    EXPECT_TRUE(env.session->history().undoEntries().empty());
}

TEST(PerformanceBookManagerDialog, BrowsesTwoBooksAndTakesAPositionOver)
{
    BookManagerEnv env;
    PlanViewerSession& session = *env.session;

    PerformanceBookManagerDialog empty(session.lv(), session.document());
    EXPECT_TRUE(empty.showsEmptyView());

    for (const char* title : {"Hochbau", "Tiefbau"}) {
        // Calls the importer directly, which returns the book at once, without session, host or
        // event loop.
        const auto r = PerformanceBookImporter::importFile(
            ProjectCountry::austria,
            bookFile(QString::fromLatin1(title) + ".json", QByteArray(jsonBook).replace("Hochbau", QByteArray(title))));
        ASSERT_TRUE(r.book);
        // Placed straight into the document before the dialog is built, which reads its list of
        // books from there.
        arrangeDocument(session).performanceBooks.push_back(*r.book);
    }
    const size_t before = session.document().data().lvPositions.size();

    PerformanceBookManagerDialog dialog(session.lv(), session.document());
    dialog.show();
    EXPECT_FALSE(dialog.showsEmptyView());
    ASSERT_EQ(dialog.bookList()->count(), 2);
    EXPECT_TRUE(dialog.bookList()->item(0)->isSelected());
    EXPECT_TRUE(dialog.bookList()->item(0)->text().startsWith("AT"));
    EXPECT_EQ(dialog.chapterList()->count(), 4); // "Alle Kapitel" and three chapters
    // Three, not six: only the positions of the selected first book are listed.
    EXPECT_EQ(dialog.positionList()->count(), 3);
    EXPECT_FALSE(dialog.takeOverButton()->isEnabled());

    // Lower-case "beton" finds "Beton C25/30" in the long text of 02.01, so the search ignores
    // case and looks beyond code and short text.
    dialog.searchField()->setText("beton");
    ASSERT_EQ(dialog.positionList()->count(), 1);
    EXPECT_TRUE(dialog.positionList()->item(0)->text().startsWith("02.01"));
    QListWidget* positions = dialog.positionList();
    // Item views receive mouse events on their viewport, and visualItemRect gives the row's place
    // in the viewport's coordinates.
    QTest::mouseClick(positions->viewport(), Qt::LeftButton, {},
                      positions->visualItemRect(positions->item(0)).center());
    // Gives the selection up to two seconds to reach the button instead of expecting it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.takeOverButton()->isEnabled(); }, 2000));
    EXPECT_FALSE(dialog.detailBox()->isHidden());
    EXPECT_TRUE(dialog.detailBox()->text().contains("Beton C25/30"));

    // One click both adds the position to the LV and closes the dialog as accepted.
    QTest::mouseClick(dialog.takeOverButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(session.document().data().lvPositions.size(), before + 1);
    EXPECT_EQ(session.document().data().lvPositions.back().number, "02.01");
    EXPECT_EQ(session.state().leftSidebarTab, 3);
}
