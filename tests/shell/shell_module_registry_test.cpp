/*
 * Checks that a shell module is described completely by its descriptor: the registry answers
 * labels, sections and help articles from it, and the shell builds the sidebar entry and page from
 * it. Most tests query registries or bare states. The last one adds a made-up module to the
 * standard ones and clicks through to its page in a real window. Adding under an index or key that
 * is already taken replaces the earlier entry.
 */
#include "modules.h"
#include "shell/issues/shell_issue_center.h"
#include "shell/plans/shell_plans.h"
#include "shell/service_stubs.h"
#include "shell/shell_help.h"
#include "shell/shell_main_window.h"
#include "shell/zarnova_shell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace ShellTest;

namespace {

// Counts the pages built for the check module. The counter lives in the shell's module state, so
// it outlasts a single page.
struct CheckState : ShellModuleState {
    static constexpr int moduleIndex = 30;
    int pagesBuilt = 0;
};

// A module that is not part of the program: one descriptor with its page and its state.
ShellModuleDescriptor checkModule()
{
    ShellModuleDescriptor descriptor;
    descriptor.index = CheckState::moduleIndex;
    descriptor.label = QStringLiteral("Prüfmodul");
    descriptor.icon = QStringLiteral("science");
    // Area, section key, entry text and icon. The entry text differs from the label above, so a
    // test can tell which of the two is shown.
    descriptor.sidebar = {ShellSidebarArea::section, QStringLiteral("costs"), QStringLiteral("Prüfstand"),
                          QStringLiteral("science")};
    descriptor.helpArticle = QStringLiteral("pruefmodul");
    descriptor.makeState = ShellModuleDescriptor::stateOf<CheckState>();
    descriptor.page = [](ShellContext& state, int index) -> QWidget* {
        // Raises the counter while building the text, so the first page reads "Prüfseite 1" and a
        // needless rebuild would show as 2.
        auto* page = new QLabel(QStringLiteral("Prüfseite %1").arg(++state.moduleState<CheckState>().pagesBuilt));
        page->setObjectName(QStringLiteral("check.page"));
        // ShellMainWindow::shownModule() reads this property to tell which module a page belongs
        // to.
        page->setProperty("moduleIndex", index);
        return page;
    };
    return descriptor;
}

QList<int> indexes(const QList<const ShellModuleDescriptor*>& descriptors)
{
    QList<int> list;
    for (const ShellModuleDescriptor* descriptor : descriptors)
        list << descriptor->index;
    return list;
}

TEST(ShellModuleRegistry, AnsweringLabelsArticlesSectionsAndEntriesFromTheDescriptors)
{
    ShellModuleRegistry modules = ShellModules::standard();
    modules.add(checkModule());
    EXPECT_EQ(modules.label(30), "Prüfmodul");
    EXPECT_EQ(modules.helpArticle(30), "pruefmodul");
    EXPECT_EQ(modules.sectionOf(30), QString("costs"));
    // Index 30 comes after the five standard entries of the costs section.
    EXPECT_EQ(indexes(modules.sidebarEntries(ShellSidebarArea::section, "costs")), (QList<int>{9, 10, 11, 12, 21, 30}));
    EXPECT_EQ(modules.moduleItems().last().index, 30);

    // A second descriptor for an index takes the place of the first.
    ShellModuleDescriptor renamed = checkModule();
    renamed.label = QStringLiteral("Prüfmodul 2");
    // An empty sidebar place takes the module out of its section, so sectionOf(30) has no value
    // below.
    renamed.sidebar = {};
    modules.add(renamed);
    EXPECT_EQ(modules.label(30), "Prüfmodul 2");
    EXPECT_FALSE(modules.sectionOf(30));
    // Index 30 was added twice but counts once: one more than the standard modules, not two.
    EXPECT_EQ(modules.modules().size(), ShellModules::standard().modules().size() + 1);
}

TEST(ShellModuleRegistry, TheStandardModulesOfferTheirAdministrationSectionsAndALaterOneTakesTheKey)
{
    ShellModuleRegistry modules = ShellModules::standard();
    QStringList keys;
    for (const ShellAdminSection& section : modules.adminSections())
        keys << section.key;
    EXPECT_EQ(keys, (QStringList{"leistungstest", "firma", "vorlagen", "darstellung", "sicherung", "konto",
                                 "verwaltung", "klassifikation"}));
    for (const QString& key : keys)
        EXPECT_TRUE(modules.adminSection(key)->page) << key.toStdString();
    EXPECT_FALSE(modules.adminSection("gibtsnicht"));
    // Reuses the key "firma" with a new title and no page. The count stays at 8, and the missing
    // page shows that the old section is replaced as a whole, not merged with the new one.
    modules.addAdminSection({"firma", "Meine Firma", {}, "business", {}});
    EXPECT_EQ(modules.adminSections().size(), 8);
    EXPECT_EQ(modules.adminSection("firma")->label, "Meine Firma");
    EXPECT_FALSE(modules.adminSection("firma")->page);
}

TEST(ShellModuleRegistry, ModulesOfOneRoomShareItsStateAndEachShellHasItsOwn)
{
    freshStart();
    ZarnovaShellState first{ShellModules::standard()};
    ZarnovaShellState second{ShellModules::standard()};
    // Compares addresses: modules 4 and 6 must hand out the same object, not two equal ones.
    EXPECT_EQ(&first.moduleState<ShellIssueCenterState>(4), &first.moduleState<ShellIssueCenterState>(6));
    EXPECT_NE(&first.moduleState<ShellIssueCenterState>(), &second.moduleState<ShellIssueCenterState>());
    first.moduleState<ShellPlansState>().planViewerOpen = true;
    EXPECT_FALSE(second.moduleState<ShellPlansState>().planViewerOpen);
    // A module without that state is a programming error, not a silent fresh copy.
    EXPECT_THROW(first.moduleState<ShellPlansState>(4), std::logic_error);
    // Neither module 4, whose state is of another type, nor index 3 has a plans state, so both
    // requests throw.
    EXPECT_THROW(first.moduleState<ShellPlansState>(3), std::logic_error);
}

TEST(ShellModuleRegistryUi, AModuleAddedByOneDescriptorHasItsSidebarEntryPageLabelAndHelp)
{
    freshStart();
    ZarnovaApp app;
    ZarnovaShell* shell = nullptr;
    app.createWindow([&](ZarnThemeController& theme) -> QWidget* {
        // The window is built by hand because ShellMainWindow takes the standard modules and
        // leaves no way to add one.
        ShellModuleRegistry modules = ShellModules::standard();
        modules.add(checkModule());
        shell = new ZarnovaShell(theme, std::move(modules));
        return shell;
    });
    app.window()->resize(1600, 1000);
    app.window()->show();
    ZarnovaShellState& state = shell->state();
    QStringList articles;
    // Records what the shell asks the help center for and returns no widget, so no help window
    // opens.
    helpStub(state.services()).onOpenHelpCenter = [&](QWidget*, const QString& articleId,
                                                      const QString& pageLabel) -> QWidget* {
        articles << articleId + " / " + pageLabel;
        return nullptr;
    };
    ASSERT_TRUE(settle([&] { return state.workspaceLoaded && shell->modulePage(); }));

    auto* entry = shell->findChild<QAbstractButton*>("sidebar.module.30");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), "Prüfstand");
    EXPECT_EQ(entry->parentWidget()->objectName(), "sidebar.entries.costs");
    QTest::mouseClick(shell->findChild<QAbstractButton*>("sidebar.section.costs"), Qt::LeftButton);
    // Unfolding takes a moment; the entry is clicked once it is visible at its full height of 40.
    ASSERT_TRUE(settle([&] { return entry->isVisible() && entry->height() == 40; }));
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return shell->modulePage() && shell->modulePage()->objectName() == "check.page"; }));
    EXPECT_EQ(state.moduleIndex, 30);
    EXPECT_EQ(qobject_cast<QLabel*>(shell->modulePage())->text(), "Prüfseite 1");
    EXPECT_EQ(state.moduleState<CheckState>().pagesBuilt, 1);
    EXPECT_EQ(shell->findChild<QLabel*>("shell.moduleLabel")->text(), "Prüfmodul");
    ShellHelp::openContextHelp(state);
    // The article id comes from the descriptor's helpArticle and the second part from its label,
    // not from the sidebar text.
    EXPECT_EQ(articles, QStringList{"pruefmodul / Prüfmodul"});
    // The window is deleted while app and the captured article list still exist.
    delete app.window();
    ZarnThemeContext::instance().clear();
}

} // namespace
