#include "core/domain/system_document_folders.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/document_manager_page.h"
#include "modules.h"
#include "shell/shell_documents.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/database_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

const QString pageProject = QStringLiteral("p1");

ManagedDocument pageDocument(const QString& id, const QString& folderId)
{
    return ManagedDocument(id, pageProject, folderId, id, {});
}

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

    DocumentManagerPage page(
        pageInputs(pageFolders(), {},
                   {pagePlan(QStringLiteral("A1")), pagePlan(QStringLiteral("A2")), pagePlan(QStringLiteral("A3"))}));
    const QStringList texts = itemTexts(page);
    EXPECT_EQ(texts.value(0), QStringLiteral("PLÄNE AUS DEM PLANMANAGER · 3"));
    EXPECT_EQ(texts.size(), 4); // no documents' label
    auto* add = page.findChild<QPushButton*>(QStringLiteral("documents.addFiles"));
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
    DocumentFolder own;
    own.id = QStringLiteral("folder_1");
    own.projectId = pageProject;
    own.name = QStringLiteral("Eigene");
    own.sortOrder = 150;
    folders << own;
    QStringList messages;
    DocumentManagerInputs inputs = pageInputs(folders, {pageDocument(QStringLiteral("d"), own.id)});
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
    emit tree->clicked(first);
    EXPECT_EQ(page.state().selectedFolderId, QStringLiteral("system:p1:01"));
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("documents.title"))->text(),
              QStringLiteral("01 Projektgrundlagen"));

    page.deleteFolder(own.id);
    EXPECT_EQ(messages, QStringList{DocumentFolders::notEmpty});
    EXPECT_FALSE(deleted);
}

class DocumentModuleTest : public ZarnDatabaseFixture {};

TEST_F(DocumentModuleTest, ModuleEightShowsThePageAndANewFolderOutlivesARestart)
{
    QString createdId;
    {
        ZarnovaShellState state(ShellModules::standard());
        ShellDocuments::install(state);
        bool loaded = false;
        state.loadWorkspace([&] { loaded = true; });
        ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
        std::unique_ptr<QWidget> widget(state.modules().page(state, 8));
        auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->state().projectId(), state.workspace().activeProjectId());
        page->createFolderNamed(QStringLiteral("Nachträge Bauherr"));
        ASSERT_TRUE(ShellTest::settle([&] { return page->state().selectedFolderId.has_value(); }));
        createdId = *page->state().selectedFolderId;
        EXPECT_EQ(page->state().title(), QStringLiteral("Nachträge Bauherr"));
        ZarnAsync::waitForIdle();
    }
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
