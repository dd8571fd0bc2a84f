// The menu row on a page: its titles, and each menu filled from the state as it opens.
#include "planviewer/page/plan_menu_row.h"
#include "planviewer/support/viewer_page_env.h"

#include <QMenu>

using namespace ViewerPageEnv;

namespace {

// Turns a menu into one comparable list: separators become "-" and disabled entries get " [aus]",
// so a single check covers text, order and enabled state.
QStringList shownEntries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator()
                      ? QStringLiteral("-")
                      : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" [aus]")));
    return texts;
}

} // namespace

TEST(PlanMenuRow, OpensEachMenuWithThePresentEntriesAndShowsAmpersandsAsText)
{
    Env env;
    auto page = loadedPage();
    auto* row = page->findChild<PlanMenuRow*>();
    ASSERT_TRUE(row);
    QStringList titles;
    for (QAction* action : row->actions())
        titles << action->text();
    EXPECT_EQ(titles,
              (QStringList{"Datei", "Bearbeiten", "Ansicht", "Markup", "Messen", "Räume", "Planinhalt", "Vergleich"}));

    QMenu* file = row->menu(QStringLiteral("Datei"));
    ASSERT_TRUE(file);
    // Activating the title opens its menu without a mouse. The entries are read after the menu is
    // visible, because opening is what fills it.
    row->setActiveAction(file->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    EXPECT_EQ(shownEntries(file),
              (QStringList{"Plan herunterladen [aus]", "Drucken [aus]", "Im Standardprogramm öffnen [aus]",
                           "PDF mit Markups exportieren … [aus]"}));
    file->close();

    // Filled again when it opens: the label follows the flag the entry just changed.
    QMenu* view = row->menu(QStringLiteral("Ansicht"));
    ASSERT_TRUE(view);
    row->setActiveAction(view->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
    // Qt takes a single ampersand in an action text as a shortcut mark, so a literal one has to be
    // doubled.
    EXPECT_TRUE(shownEntries(view).contains("Pläne && Revisionen ein/aus"));
    // The test relies on the tool label entry being the last one in this menu.
    QAction* labels = view->actions().last();
    EXPECT_EQ(labels->text(), "Beschriftung der Werkzeuge anzeigen");
    labels->trigger();
    view->close();
    EXPECT_TRUE(page->session().document().data().showToolbarLabels);
    row->setActiveAction(view->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
    // Fetches the last action anew instead of reusing the earlier pointer, since refilling the
    // menu may have replaced its actions.
    EXPECT_EQ(view->actions().last()->text(), "Beschriftung der Werkzeuge ausblenden");
    view->close();
}
