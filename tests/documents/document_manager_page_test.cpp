/*
 * Exercises the document manager page at two levels: built directly from in-memory callbacks, and
 * created as module 8 of a shell state on the database fixture. The direct tests change the page's
 * state or emit a view signal, then look up child widgets by object name and compare texts and
 * enabled flags. The module tests load the workspace first and wait with ShellTest::settle
 * wherever a result arrives later. The window factory is shared by the whole process, so the last
 * test sets it for each phase and ends with the normal opener installed.
 */
#include "core/domain/system_document_folders.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/detached_document_workspace_app.h"
#include "documents/document_manager_page.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "main.h"
#include "modules.h"
#include "shell/shell_documents.h"
#include "shell/shell_support.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"
#include "support/database_fixture.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

const QString pageProject = QStringLiteral("p1");

// The id also fills the fourth argument, so a caller gives a single string, and the revision list
// stays empty.
ManagedDocument pageDocument(const QString& id, const QString& folderId)
{
    return ManagedDocument(id, pageProject, folderId, id, {});
}

// The values are positional and must follow the member order of the struct. Plans made here differ
// only in their first two values.
DocumentPlanReference pagePlan(const QString& id)
{
    return {id,
            id,
            QStringLiteral("Grundriss"),
            QStringLiteral("b"),
            QStringLiteral("l"),
            QStringLiteral("Haus"),
            QStringLiteral("EG"),
            QStringLiteral("A"),
            std::nullopt};
}

// Each callback captures its list by value, so the inputs stay valid after this function returns
// and give the same data on every call. Callbacks not set here keep their defaults; a test adds
// the ones it wants to observe.
DocumentManagerInputs pageInputs(QList<DocumentFolder> folders, QList<ManagedDocument> documents,
                                 QList<DocumentPlanReference> plans = {})
{
    DocumentManagerInputs inputs;
    inputs.projectId = pageProject;
    inputs.folders = [folders] { return folders; };
    inputs.documents = [documents] { return documents; };
    inputs.plans = [plans] { return plans; };
    return inputs;
}

QList<DocumentFolder> pageFolders()
{
    return DocumentRecords::foldersFromJson(SystemDocumentFolders::forProject(pageProject, nullptr));
}

// Walks the top-level rows in display order and reads column 0, so section labels are counted
// along with the entries. The view must exist under this object name.
QStringList itemTexts(DocumentManagerPage& page)
{
    auto* view = page.findChild<QAbstractItemView*>(QStringLiteral("documents.items"));
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, 0).data().toString();
    return texts;
}

} // namespace

TEST(DocumentManagerPage, EmptyStatePlanLabelAndTheAddButtonFollowTheChoice)
{
    DocumentManagerPage empty(pageInputs(pageFolders(), {}));
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("documents.emptyTitle"))->text(),
              QStringLiteral("Noch keine Dokumente."));
    EXPECT_TRUE(
        empty.findChild<QPushButton*>(QStringLiteral("documents.section.0"))->text().endsWith(QStringLiteral("· 0")));

    // Three plans and no documents give one label row plus three plan rows, hence the label's
    // count of 3 and the total of 4 below.
    DocumentManagerPage page(
        pageInputs(pageFolders(), {},
                   {pagePlan(QStringLiteral("A1")), pagePlan(QStringLiteral("A2")), pagePlan(QStringLiteral("A3"))}));
    const QStringList texts = itemTexts(page);
    EXPECT_EQ(texts.value(0), QStringLiteral("PLÄNE AUS DEM PLANMANAGER · 3"));
    EXPECT_EQ(texts.size(), 4); // no documents' label
    auto* add = page.findChild<QPushButton*>(QStringLiteral("documents.addFiles"));
    // The button pointer is fetched once and reused, so rebuild() has to keep the same button
    // object. The state is changed directly here, and rebuild() comes before the check so that the
    // button reflects the new choice.
    for (const DocumentSection section :
         {DocumentSection::all, DocumentSection::favorites, DocumentSection::recent, DocumentSection::trash}) {
        page.state().chooseSection(section);
        page.rebuild();
        EXPECT_FALSE(add->isEnabled()) << int(section);
    }
    for (const QString& folder : {QStringLiteral("system:p1:01"), QStringLiteral("system:p1:03")}) {
        page.state().tapFolder(folder);
        page.rebuild();
        EXPECT_TRUE(add->isEnabled()) << folder.toStdString();
    }
}

TEST(DocumentManagerPage, ATreeTapChoosesAndExpandsAndTheRefusalIsSaid)
{
    QList<DocumentFolder> folders = pageFolders();
    // This folder is added beside the system folders and holds the document "d", which makes it
    // non-empty for the deletion attempt below.
    DocumentFolder own;
    own.id = QStringLiteral("folder_1");
    own.projectId = pageProject;
    own.name = QStringLiteral("Eigene");
    own.sortOrder = 150;
    folders << own;
    QStringList messages;
    DocumentManagerInputs inputs = pageInputs(folders, {pageDocument(QStringLiteral("d"), own.id)});
    // The lambdas hold references to messages and deleted, so both are declared before the page
    // and outlive it.
    inputs.showMessage = [&messages](const QString& text, int) { messages << text; };
    bool deleted = false;
    inputs.onFolderDeleted = [&deleted](const QString&, DocumentManagerInputs::Done done) {
        deleted = true;
        done(true);
    };
    DocumentManagerPage page(std::move(inputs));
    auto* tree = page.findChild<QTreeView*>(QStringLiteral("documents.tree"));
    const QModelIndex first = tree->model()->index(0, 0);
    ASSERT_EQ(first.data().toString(), QStringLiteral("01 Projektgrundlagen"));
    // Emitting the signal directly replaces a mouse click, so the tree needs no visible window or
    // click position.
    emit tree->clicked(first);
    EXPECT_EQ(page.state().selectedFolderId, QStringLiteral("system:p1:01"));
    // The index is fetched again because a plain QModelIndex must not be kept across a model
    // change, which the tap may cause.
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("documents.title"))->text(),
              QStringLiteral("01 Projektgrundlagen"));

    // Deleting the filled folder must stop at the refusal: exactly one message, and the deletion
    // callback is not reached.
    page.deleteFolder(own.id);
    EXPECT_EQ(messages, QStringList{DocumentFolders::notEmpty});
    EXPECT_FALSE(deleted);
}

class DocumentModuleTest : public ZarnDatabaseFixture {};

TEST_F(DocumentModuleTest, ModuleEightShowsThePageAndANewFolderOutlivesARestart)
{
    // Declared outside the block because the id has to survive the first shell state.
    QString createdId;
    {
        ZarnovaShellState state(ShellModules::standard());
        ShellDocuments::install(state);
        bool loaded = false;
        state.loadWorkspace([&] { loaded = true; });
        ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
        // The widget is declared after the state, so it is destroyed first and does not outlive
        // the state it was built from.
        std::unique_ptr<QWidget> widget(state.modules().page(state, 8));
        auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->state().projectId(), state.workspace().activeProjectId());
        page->createFolderNamed(QStringLiteral("Nachträge Bauherr"));
        // The selection marks the end of the creation, so the id is read only after it appears.
        ASSERT_TRUE(ShellTest::settle([&] { return page->state().selectedFolderId.has_value(); }));
        createdId = *page->state().selectedFolderId;
        EXPECT_EQ(page->state().title(), QStringLiteral("Nachträge Bauherr"));
        // Lets outstanding work finish before the page and state are destroyed and a second state
        // loads.
        ZarnAsync::waitForIdle();
    }
    // The second state shares no objects with the first, so the folder can only be found if it was
    // stored.
    ZarnovaShellState again(ShellModules::standard());
    ShellDocuments::install(again);
    bool loaded = false;
    again.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
    bool found = false;
    for (const DocumentFolder& folder : again.workspace().foldersOf(again.workspace().activeProjectId()))
        found = found || (folder.id == createdId && folder.name == QStringLiteral("Nachträge Bauherr"));
    EXPECT_TRUE(found);
}

TEST_F(DocumentModuleTest, ViewingGoesToOneDetachedWindowAndInPlaceOnlyWhenNoneOpens)
{
    ZarnovaShellState state(ShellModules::standard());
    ShellDocuments::install(state);
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
    const QString projectId = state.workspace().activeProjectId();
    const QString pdf = ZarnTestEnv::freshDir(QStringLiteral("module-view")) + QStringLiteral("/plan.pdf");
    ZarnPdfFixture::write(pdf, {{QSizeF(400, 300), {}}});
    // For "a" this builds the title "Plan a" and the revision id "a-r1". Both documents point to
    // the same PDF on disk.
    const auto stored = [&](const QString& id) {
        ManagedDocument document(id, projectId, QStringLiteral("system:") + projectId + QStringLiteral(":01"),
                                 QStringLiteral("Plan ") + id,
                                 {DocumentRevision{id + QStringLiteral("-r1"), 1, QStringLiteral("plan.pdf"), pdf, 100,
                                                   QStringLiteral("2024-05-06T14:03:00.000")}});
        // A fixed past time serves as the yardstick: the later checks compare against it to see
        // whether viewing stored a new one.
        document.modifiedAt = QStringLiteral("2024-05-06T14:03:00.000");
        return document;
    };
    state.workspace().addDocuments({stored(QStringLiteral("a")), stored(QStringLiteral("b"))});
    std::unique_ptr<QWidget> widget(state.modules().page(state, 8));
    auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
    ASSERT_NE(page, nullptr);
    widget->resize(1100, 700);
    widget->show();
    // Searches the workspace's documents on each call rather than the page's state, and returns an
    // empty string if the id is absent.
    const auto modifiedOf = [&](const QString& id) {
        for (const ManagedDocument& document : state.workspace().documentsOf(projectId))
            if (document.id == id)
                return document.modifiedAt;
        return QString();
    };

    ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
    page->runDocumentMenu(QStringLiteral("a"), QStringLiteral("preview"));
    // QPointer turns null once the window is destroyed, so it can be tested without dangling.
    QPointer<QWidget> window = state.documentWindow;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ZARNOVA · Dokumente"));
    auto* root = window->findChild<DetachedDocumentWorkspaceApp::Root*>();
    ASSERT_NE(root, nullptr);
    // The detached window's workspace may not exist yet when the window does, so wait before
    // reading its state.
    ASSERT_TRUE(ShellTest::settle([&] { return root->workspace() != nullptr; }));
    EXPECT_EQ(root->workspace()->state().selectedId(), QStringLiteral("a"));
    // A second preview must reuse the window: the pointer is unchanged and the tabs read "a", "b"
    // in opening order.
    page->previewDocument(*page->state().findDocument(QStringLiteral("b")));
    EXPECT_EQ(state.documentWindow.data(), window.data());
    QStringList tabs;
    for (const ManagedDocument& open : root->workspace()->state().openDocuments())
        tabs << open.id;
    EXPECT_EQ(tabs, (QStringList{"a", "b"}));
    EXPECT_EQ(modifiedOf(QStringLiteral("a")), QStringLiteral("2024-05-06T14:03:00.000"));
    EXPECT_EQ(page->workspace(), nullptr);
    // Removing the open window forces the next preview to ask the factory for a new one.
    delete window.data();

    // No window can be made: the message, then the viewed time stored, then the workspace here.
    ShellWindows::factory() = [](const QString&) -> QWidget* { throw ZarnError(QStringLiteral("kein Platz")); };
    page->previewDocument(*page->state().findDocument(QStringLiteral("a")));
    ASSERT_TRUE(ShellTest::settle([&] { return page->workspace() != nullptr; }));
    EXPECT_NE(modifiedOf(QStringLiteral("a")), QStringLiteral("2024-05-06T14:03:00.000"));
    // The opened copy must carry the newly stored time, not the one it had before viewing.
    EXPECT_EQ(page->workspace()->state().selected()->modifiedAt, modifiedOf(QStringLiteral("a")));
    delete page->workspace();
    ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
    ZarnAsync::waitForIdle();
}
