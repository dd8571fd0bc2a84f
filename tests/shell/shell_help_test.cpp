/*
 * Sends F1 and Ctrl+K to different widgets and checks which help page or question panel opens,
 * what the help menu shows and how the training videos link is handled. Most tests use KeyShell, a
 * bare widget with the key handler installed, and set the state directly; the last one types into
 * a full ShellMainWindow. Open pages are looked up application-wide, so a dialog left over from
 * one test would disturb the next, and KeyShell therefore closes modal widgets when it ends.
 * Service answers are replaced through helpStub(), and the website address comes from the app
 * setting help.website.
 */
#include "assistant/project_ask_panel.h"
#include "help/help_center_page.h"
#include "modules.h"
#include "shell/service_stubs.h"
#include "shell/shell_help.h"
#include "shell/shell_main_window.h"
#include "shell/shell_menu_row.h"
#include "shell/zarnova_shell.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/help/help_context.h"
#include "core/help/help_library.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Counts the key presses that reach it.
class KeyProbe : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int presses = 0;

protected:
    // Counting here shows whether the shell took a key first: a press it handled leaves the count
    // unchanged.
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

// A shell window with the key handler, without loading a workspace.
struct KeyShell {
    // Declared before shell and so destroyed after it: the widgets are gone before the state they
    // work with.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget shell;
    KeyProbe* field = nullptr;

    KeyShell()
    {
        state.setShellWidget(&shell);
        field = new KeyProbe(&shell);
        // Giving the layout its parent installs it, so shell.layout() is not null on the next
        // line.
        new QVBoxLayout(&shell);
        shell.layout()->addWidget(field);
        shell.resize(800, 600);
        shell.show();
        ShellHelp::install(state, &shell);
    }
    ~KeyShell() { closeAll(); }

    // Hidden pages are left out, so the size of the list is the number of pages the user would
    // see.
    static QList<QWidget*> pages(const char* name)
    {
        QList<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                found << w;
        return found;
    }
    static void closeAll()
    {
        // Asks again after each delete instead of collecting a list, because deleting a dialog
        // also deletes the pages parented to it.
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        QCoreApplication::processEvents();
    }
};

// Delivers the event synchronously, so its direct effects can be checked on return. Unlike
// QTest::keyClick it can mark the event as an auto-repeat, as from a key held down.
void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
    QApplication::sendEvent(target, &event);
}

TEST(ShellHelp, EveryModuleKeepsTheArticleOfTheContextHelpTable)
{
    const ShellModuleRegistry modules = ShellModules::standard();
    // Runs past both ends of the range 0 to 21 used below, so the answers for unknown indexes must
    // agree too.
    for (int index = -2; index <= 40; ++index)
        EXPECT_EQ(modules.helpArticle(index), HelpContext::forModule(index)) << index;
    // Every article of the table is in the manual.
    for (int index = 0; index <= 21; ++index)
        EXPECT_TRUE(HelpLibrary::builtIn().byId(HelpContext::forModule(index))) << index;
}

// Null if the widget is of another type, which callers can assert on.
HelpCenterPage* centre(QWidget* page)
{
    return qobject_cast<HelpCenterPage*>(page);
}

TEST(ShellHelp, F1OpensOneContextHelpPageAlsoOverADialog)
{
    freshStart();
    KeyShell s;
    s.state.moduleIndex = 5;
    press(s.field, Qt::Key_F1);
    ASSERT_EQ(KeyShell::pages("help.center").size(), 1);
    HelpCenterPage* page = centre(KeyShell::pages("help.center").first());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->state().article().id, "maengel");
    EXPECT_EQ(page->page(), "Mängel");
    // The flag follows the life of the page: set when F1 opens it, and cleared below by deleting
    // the page directly.
    EXPECT_TRUE(s.state.contextHelpOpen);
    EXPECT_EQ(s.field->presses, 0);

    // Again, and held down: still one page.
    press(page, Qt::Key_F1);
    press(s.field, Qt::Key_F1, Qt::NoModifier, true);
    EXPECT_EQ(KeyShell::pages("help.center").size(), 1);
    delete page;
    EXPECT_FALSE(s.state.contextHelpOpen);
    // A repeated key event alone opens nothing.
    press(s.field, Qt::Key_F1, Qt::NoModifier, true);
    EXPECT_TRUE(KeyShell::pages("help.center").isEmpty());

    // Over a dialog the page opens above that dialog, as large as the window below.
    auto* dialog = new QDialog(&s.shell);
    auto* inDialog = new QLineEdit(dialog);
    dialog->resize(300, 200);
    // open() makes the dialog modal but returns at once, where exec() would block the test.
    dialog->open();
    s.state.moduleIndex = 2;
    press(inDialog, Qt::Key_F1);
    ASSERT_EQ(KeyShell::pages("help.center").size(), 1);
    page = centre(KeyShell::pages("help.center").first());
    ASSERT_TRUE(page);
    // The parent is the dialog, but the size comes from the shell: 800 by 600, not the dialog's
    // 300 by 200.
    EXPECT_EQ(page->parentWidget(), dialog);
    EXPECT_EQ(page->size(), s.shell.size());
    EXPECT_EQ(page->state().article().id, "plaene-importieren");
}

TEST(ShellHelp, F1OverAHelpCentrePageOpenedFromTheMenuOpensTheContextHelp)
{
    freshStart();
    KeyShell s;
    auto* button = ShellHelp::buildHelpMenu(s.state, &s.shell);
    QMenu* menu = button->menu();
    menu->findChild<QAction*>("help.menu.center")->trigger();
    ASSERT_EQ(KeyShell::pages("help.center").size(), 1);
    EXPECT_EQ(centre(KeyShell::pages("help.center").first())->state().article().id, "erste-schritte");
    // A page from the menu does not count as context help, so the F1 that follows is not taken for
    // a repeat and a second page opens.
    EXPECT_FALSE(s.state.contextHelpOpen);
    press(KeyShell::pages("help.center").first(), Qt::Key_F1);
    EXPECT_EQ(KeyShell::pages("help.center").size(), 2);
    EXPECT_TRUE(s.state.contextHelpOpen);
}

TEST(ShellHelp, CtrlKOpensTheQuestionPanelOnlyWhenNothingLiesOverTheShell)
{
    freshStart();
    KeyShell s;
    // The trailing space is deliberate: the panel must receive the question trimmed.
    s.state.searchQuery = "Was ist diese Woche fällig? ";
    // Also from a text field of the page, which then does not see the key.
    press(s.field, Qt::Key_K, Qt::ControlModifier);
    ProjectAskPanel* panel = nullptr;
    // The assignment inside the condition keeps the panel pointer once the wait succeeds.
    ASSERT_TRUE(settle([&] { return (panel = qobject_cast<ProjectAskPanel*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(panel->question(), "Was ist diese Woche fällig?");
    EXPECT_EQ(s.field->presses, 0);

    // With the panel (a dialog) open the key goes to the focused control and opens nothing more.
    auto* probe = new KeyProbe(panel);
    // Here the count must rise: the shell has to let the key through, not swallow it without
    // effect.
    press(probe, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(probe->presses, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), panel);
    // Removed so that the next F1 starts from a shell with nothing over it.
    delete panel;

    // Same over a help page.
    press(s.field, Qt::Key_F1);
    QWidget* help = QApplication::activeModalWidget();
    ASSERT_TRUE(help);
    auto* inHelp = new KeyProbe(help);
    press(inHelp, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(inHelp->presses, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), help);
    delete help;

    // Other combinations are not the shell's.
    for (Qt::KeyboardModifiers mods : {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier,
                                       Qt::KeyboardModifiers(Qt::NoModifier)}) {
        // The counter carries on from round to round, so each round compares with its own starting
        // value.
        const int before = s.field->presses;
        press(s.field, Qt::Key_K, mods);
        EXPECT_EQ(s.field->presses, before + 1);
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
}

TEST(ShellHelp, MenuEntriesKeysAndTexts)
{
    freshStart();
    KeyShell s;
    // Stub, address and module index are set before the menu is built, because the page subtitle
    // is checked without aboutToShow having been emitted.
    helpStub(s.state.services()).onArticleTitle = [](const QString& id) -> std::optional<QString> {
        if (id == "maengel")
            return QString("Mängel erfassen");
        return std::nullopt;
    };
    WorkspaceRepository(ZarnDatabase::instance()).writeAppSetting("help.website", "https://hilfe.example.org");
    s.state.moduleIndex = 5;
    auto* button = ShellHelp::buildHelpMenu(s.state, &s.shell);
    EXPECT_EQ(button->objectName(), "shell.help");
    EXPECT_EQ(button->toolTip(), "Hilfe & Support");
    QMenu* menu = button->menu();
    QStringList keys, titles;
    for (QAction* action : menu->actions()) {
        // The dash stands for the separator, so its position is compared as well. titles gets an
        // entry for it too, which keeps both lists in step: index 3 is help.menu.news in each.
        keys << (action->isSeparator() ? QString("—") : action->objectName());
        titles << action->text();
    }
    EXPECT_EQ(keys, (QStringList{"help.menu.page", "help.menu.center", "help.menu.videos", "help.menu.news", "—",
                                 "help.menu.report"}));
    EXPECT_EQ(titles.first(), "Hilfe zu dieser Seite  (F1)");
    EXPECT_EQ(titles.at(3), "Neu in V22.2.0");
    auto subtitle = [&](const char* key) { return menu->findChild<ShellMenuRow*>(key)->subtitle(); };
    EXPECT_EQ(subtitle("help.menu.page"), "Mängel erfassen");
    EXPECT_EQ(subtitle("help.menu.center"), "Alle Anleitungen durchsuchen");
    EXPECT_EQ(subtitle("help.menu.report"), "Support-Paket an ZARNOVA");
    // This subtitle is filled in later, so it is awaited. It shows only the host of the address,
    // without the scheme.
    EXPECT_TRUE(settle([&] { return subtitle("help.menu.videos") == "Alle Videos auf hilfe.example.org"; }));

    // Without an article for the page the entry has no subtitle.
    s.state.moduleIndex = 2;
    // Emitted by hand to refresh the entries as opening the menu would, without showing a popup.
    // The stub knows no article for module 2, so the earlier subtitle must disappear.
    emit menu->aboutToShow();
    EXPECT_EQ(subtitle("help.menu.page"), "");
}

TEST(ShellHelp, TrainingVideosOpenTheWebsitesTrainingPageOrLogWhyNot)
{
    freshStart();
    KeyShell s;
    QStringList opened;
    helpStub(s.state.services()).onOpenLink = [&](const QString& address) {
        opened << address;
        return true;
    };
    ShellHelp::openTrainingVideos(s.state);
    // Waiting for the log line first proves the attempt has ended; only then does an empty list
    // mean that no link was opened.
    EXPECT_TRUE(settle([] { return logText().contains("Schulungsvideos nicht geöffnet: "); }));
    EXPECT_TRUE(opened.isEmpty());

    WorkspaceRepository(ZarnDatabase::instance()).writeAppSetting("help.website", "https://www.example.org");
    // The same state is used again, so the address must be read on each call and not remembered
    // from the failed one.
    ShellHelp::openTrainingVideos(s.state);
    ASSERT_TRUE(settle([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{"https://www.example.org/schulung/"});
}

TEST(ShellHelp, TrainingVideosThatCannotOpenSayWhy)
{
    freshStart();
    KeyShell s;
    QStringList snacks;
    QObject::connect(&s.state, &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    // False stands for a browser that did not start. Only the second call gets that far; the first
    // stops at the missing address.
    helpStub(s.state.services()).onOpenLink = [](const QString&) { return false; };
    ShellHelp::openTrainingVideos(s.state);
    // The first message must be there before the address is written, or the first call might
    // already find it. This also fixes the order of the two texts.
    ASSERT_TRUE(settle([&] { return snacks.size() == 1; }));
    WorkspaceRepository(ZarnDatabase::instance()).writeAppSetting("help.website", "https://www.example.org");
    ShellHelp::openTrainingVideos(s.state);
    ASSERT_TRUE(settle([&] { return snacks.size() == 2; }));
    EXPECT_EQ(snacks, (QStringList{"Die Schulungsvideos können nicht geöffnet werden: Es ist keine Adresse der "
                                   "Website eingestellt.",
                                   "Die Schulungsvideos können nicht geöffnet werden: Der Browser ließ sich nicht "
                                   "starten."}));
}

TEST(ShellHelpUi, F1OpensHelpAndCtrlKTheQuestionPanelButNotWhileADialogIsOpen)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    auto* search = window.find<QLineEdit>("shell.search");
    ASSERT_TRUE(search);
    // Typed into the real search field, so this also covers the way from the field to the panel's
    // question; the text must stay in the field.
    QTest::keyClicks(search, "Haus C");
    QTest::keyClick(search, Qt::Key_K, Qt::ControlModifier);
    ProjectAskPanel* panel = nullptr;
    ASSERT_TRUE(settle([&] { return (panel = qobject_cast<ProjectAskPanel*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(panel->question(), "Haus C");
    EXPECT_EQ(search->text(), "Haus C");

    // The panel is a dialog over the shell: Ctrl+K now opens nothing, F1 opens help over it.
    QTest::keyClick(panel, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), panel);
    QTest::keyClick(panel, Qt::Key_F1);
    QWidget* help = QApplication::activeModalWidget();
    ASSERT_TRUE(help);
    ASSERT_TRUE(centre(help));
    // No module was chosen, so the help belongs to the page the window starts on.
    EXPECT_EQ(centre(help)->state().article().id, "erste-schritte");
    EXPECT_EQ(centre(help)->page(), "Heute");
    // The help page goes before the panel: a page opened over a dialog is its child, and deleting
    // the panel first would leave this pointer dangling.
    delete help;
    delete panel;
}

} // namespace
