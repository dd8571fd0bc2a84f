/*
 * Exercises the document page twice over: on an in-memory record list, and inside a full shell
 * state with a database and a file store on disk. In the first case the page reads a shared list
 * through a callback, and its change and delete callbacks update that list and reload the page
 * before they report success. Dialogs are looked up by object name among the top-level windows and
 * answered by button text. The store tests put scripted answers in place of the file dialog
 * service, load the workspace, open the page and import. They wait for the page's running count
 * and for the async layer before comparing records, paths and hashes.
 */
#include "core/documents/document_operations.h"
#include "core/domain/system_document_folders.h"
#include "core/platform/file_dialog_service.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/document_manager_page.h"
#include "modules.h"
#include "shell/shell_documents.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Must agree with the folder id "system:p1:01" used for the test documents, since the folders are
// generated for this project.
const QString opsPageProject = QStringLiteral("p1");

// Visibility is part of the match, so a dialog that was closed but still exists is not returned. A
// visible widget of that name that is no QDialog also gives null.
QDialog* openDialog(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == objectName && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

// Compares the complete button text. A missing button is a non-fatal failure, so the calling test
// goes on; the dialog itself must not be null.
void pressButton(QDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) {
            button->click();
            // The click may close the dialog, so the loop must not go on to its other buttons.
            return;
        }
    ADD_FAILURE() << "kein Knopf " << text.toStdString();
}

// The callbacks capture this, so an instance has to stay where it was constructed. The page is
// declared last and therefore destroyed first, while the two recording lists still exist.
struct OpsPage {
    QList<ManagedDocument> changed;
    QList<ManagedDocument> deleted;
    std::unique_ptr<DocumentManagerPage> page;

    explicit OpsPage(QList<ManagedDocument> documents)
    {
        DocumentManagerInputs inputs;
        inputs.projectId = opsPageProject;
        // Built once and captured by value, so each folder request returns the same list.
        const QList<DocumentFolder> folders =
            DocumentRecords::foldersFromJson(SystemDocumentFolders::forProject(opsPageProject, nullptr));
        inputs.folders = [folders] { return folders; };
        // Shared by the reading, changing and deleting callbacks, which outlive the constructor
        // and its parameter. The list lives as long as one of them does.
        auto shared = std::make_shared<QList<ManagedDocument>>(std::move(documents));
        inputs.documents = [shared] { return *shared; };
        // Records the call, then replaces the stored record with the same id; an unknown id
        // changes nothing in the list.
        inputs.onDocumentChanged = [this, shared](const ManagedDocument& document, DocumentManagerInputs::Done done) {
            changed << document;
            for (ManagedDocument& stored : *shared)
                if (stored.id == document.id)
                    stored = document;
            // The reload comes before done(true), so whatever the page does on success already
            // finds the new record in its state.
            page->reloadRecords();
            done(true);
        };
        // Same order as for a change: the record leaves the list, the page reloads, and only then
        // is success reported.
        inputs.onDocumentDeleted = [this, shared](const ManagedDocument& document, DocumentManagerInputs::Done done) {
            deleted << document;
            shared->removeIf([&](const ManagedDocument& stored) { return stored.id == document.id; });
            page->reloadRecords();
            done(true);
        };
        page = std::make_unique<DocumentManagerPage>(std::move(inputs));
        page->resize(1024, 700);
        page->show();
    }
    // Dereferences the lookup without a check, so the id must exist. The reference points into the
    // page's state and should not be kept across a reload.
    const ManagedDocument& document(const QString& id) const { return *page->state().findDocument(id); }
};

// The empty last argument is the revision list: these documents have records but no files.
ManagedDocument opsPageDocument(const QString& id, const QString& title)
{
    return ManagedDocument(id, opsPageProject, QStringLiteral("system:p1:01"), title, {});
}

// Reads the file through the hash in one go and returns 64 hex characters. An unreadable file
// gives an empty array, whereas an empty file still has a digest.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every pick of several files answers with the next list; saves are cancelled.
class PickedFiles : public FileDialogService {
public:
    QList<QStringList> answers;
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override
    {
        // Taking from the front answers the calls in the order the lists were appended. With none
        // left the result is nullopt, as for a cancelled pick.
        return answers.isEmpty() ? std::nullopt : std::optional(answers.takeFirst());
    }
};

} // namespace

TEST(DocumentOperationsPage, TheEditDialogKeepsAStatusOutsideItsListAndTrimsTheTexts)
{
    ManagedDocument document = opsPageDocument(QStringLiteral("d"), QStringLiteral("Bauvertrag"));
    // This value is not among the five entries of the status box, which is why the box shows no
    // selection (index -1) below. Saving must then keep the stored status and not replace it with
    // an empty text.
    document.status = QStringLiteral("Genehmigt");
    document.description = QStringLiteral("alt");
    OpsPage ops({document});
    ops.page->state().editDocument(ops.document(QStringLiteral("d")));
    QDialog* dialog = openDialog(QStringLiteral("documents.edit.dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Dokument bearbeiten"));
    EXPECT_EQ(dialog->width(), 520);
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Bezeichnung"), QStringLiteral("Status"),
                           QStringLiteral("Zugriffsstufe (für spätere Rollen)"), QStringLiteral("Beschreibung")}));
    auto* status = dialog->findChild<QComboBox*>(QStringLiteral("documents.edit.status"));
    auto* access = dialog->findChild<QComboBox*>(QStringLiteral("documents.edit.access"));
    ASSERT_TRUE(status && access);
    EXPECT_EQ(status->count(), 5);
    EXPECT_EQ(status->currentIndex(), -1);
    EXPECT_EQ(access->currentText(), QStringLiteral("Bearbeiten"));
    // Surrounding blanks and line breaks are expected to go when saving: "  Vertrag  " becomes
    // "Vertrag" and "\n Neu " becomes "Neu".
    dialog->findChild<QLineEdit*>(QStringLiteral("documents.edit.title"))->setText(QStringLiteral("  Vertrag  "));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("documents.edit.description"))
        ->setPlainText(QStringLiteral("\n Neu "));
    access->setCurrentIndex(0);
    pressButton(dialog, QStringLiteral("Speichern"));
    // Exactly one change for the whole dialog, although title, description and access level were
    // all edited.
    ASSERT_EQ(ops.changed.size(), 1);
    EXPECT_EQ(ops.changed[0].title, QStringLiteral("Vertrag"));
    EXPECT_EQ(ops.changed[0].description, QStringLiteral("Neu"));
    EXPECT_EQ(ops.changed[0].status, QStringLiteral("Genehmigt"));
    EXPECT_EQ(ops.changed[0].accessLevel, QStringLiteral("Nur ansehen"));

    // An emptied title is stored empty; "Abbrechen" changes nothing.
    ops.page->state().editDocument(ops.document(QStringLiteral("d")));
    dialog = openDialog(QStringLiteral("documents.edit.dialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("documents.edit.title"))->clear();
    pressButton(dialog, QStringLiteral("Abbrechen"));
    EXPECT_EQ(ops.changed.size(), 1);
    // The record is looked up again because the earlier save replaced it in the list and reloaded
    // the page.
    ops.page->state().editDocument(ops.document(QStringLiteral("d")));
    dialog = openDialog(QStringLiteral("documents.edit.dialog"));
    dialog->findChild<QLineEdit*>(QStringLiteral("documents.edit.title"))->clear();
    pressButton(dialog, QStringLiteral("Speichern"));
    ASSERT_EQ(ops.changed.size(), 2);
    // QString compares a null and an empty string as equal, so this accepts either form.
    EXPECT_EQ(ops.changed[1].title, QString());
}

TEST(DocumentOperationsPage, TheBatchBarFollowsTheSelectionAndRemovalAsksFirst)
{
    OpsPage ops({opsPageDocument(QStringLiteral("a"), QStringLiteral("A")),
                 opsPageDocument(QStringLiteral("b"), QStringLiteral("B"))});
    auto* bar = ops.page->findChild<QWidget*>(QStringLiteral("documents.batchBar"));
    auto* count = ops.page->findChild<QLabel*>(QStringLiteral("documents.batchCount"));
    ASSERT_TRUE(bar && count);
    EXPECT_FALSE(bar->isVisible());
    ops.page->state().toggleSelected(QStringLiteral("a"));
    ops.page->state().toggleSelected(QStringLiteral("b"));
    // The selection was changed directly on the state; the rebuild brings the bar and its count up
    // to date.
    ops.page->rebuild();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("2 ausgewählt"));
    // Gives the button the focus first, so that the click hides the bar while its own button is
    // focused.
    ops.page->findChild<QWidget*>(QStringLiteral("documents.batch.close"))->setFocus();
    qobject_cast<QAbstractButton*>(ops.page->findChild<QWidget*>(QStringLiteral("documents.batch.close")))->click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(ops.page->state().batchSelection.isEmpty());

    ops.page->state().toggleSelected(QStringLiteral("a"));
    ops.page->rebuild();
    // Putting a document in the trash asks nothing and empties the bar without an explicit
    // rebuild. It is a change of the record, not a deletion, so the deleted list stays empty.
    ops.page->state().moveToTrash(ops.document(QStringLiteral("a")));
    EXPECT_FALSE(bar->isVisible());

    // Deleting only opens the question. The delete callback runs after "Entfernen", and
    // "Abbrechen" leaves the document in the trash.
    ops.page->state().deleteDocument(ops.document(QStringLiteral("a")));
    QDialog* ask = openDialog(QStringLiteral("documents.remove.dialog"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("Dokument entfernen?"));
    pressButton(ask, QStringLiteral("Abbrechen"));
    EXPECT_TRUE(ops.deleted.isEmpty());
    EXPECT_TRUE(ops.document(QStringLiteral("a")).inTrash());
    ops.page->state().deleteDocument(ops.document(QStringLiteral("a")));
    pressButton(openDialog(QStringLiteral("documents.remove.dialog")), QStringLiteral("Entfernen"));
    ASSERT_EQ(ops.deleted.size(), 1);
    // Null because the callback took the record out of the shared list and reloaded the page.
    EXPECT_EQ(ops.page->state().findDocument(QStringLiteral("a")), nullptr);
}

class DocumentStoreTest : public ZarnDatabaseFixture {};

TEST_F(DocumentStoreTest, ImportedFilesAreCopiedIntoTheStoreAndRemovalKeepsEveryFile)
{
    QTemporaryDir chosen;
    QStringList paths;
    // An ordinary name, an upper-case extension and no extension at all; each must keep its exact
    // name in the store.
    for (const QString& name :
         {QStringLiteral("Vertrag.pdf"), QStringLiteral("Foto.JPG"), QStringLiteral("LIESMICH")}) {
        paths << chosen.filePath(name);
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The list already holds the current path, so the factors are 101, 102 and 103. That gives
        // 1111, 816 and 824 bytes, and three different hashes.
        file.write(name.toUtf8().repeated(100 + int(paths.size())));
    }
    // Taken before the import, so they can show later that neither the originals nor the copies
    // differ.
    QList<QByteArray> hashes;
    for (const QString& path : paths)
        hashes << sha256Of(path);
    auto picks = std::make_shared<PickedFiles>();
    picks->answers << paths;
    // Kept so that the replaced service can be put back once the import is through.
    const std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
    FileDialogService::setInstance(picks);

    ZarnovaShellState state(ShellModules::standard());
    ShellDocuments::install(state);
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    // Loading reports through a callback, and the active project is read only after it has run.
    ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
    // The unique_ptr takes over the page. It is declared after the state the page works on, so the
    // page is destroyed first.
    std::unique_ptr<QWidget> widget(state.modules().page(state, 8));
    auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
    ASSERT_NE(page, nullptr);
    const QString projectId = state.workspace().activeProjectId();
    // Opens the folder that receives the import; it stays open, so the visible documents can be
    // counted at the end.
    page->state().tapFolder(QStringLiteral("system:") + projectId + QStringLiteral(":05:1"));
    page->state().importDocuments();
    // The running count covers the page's own operations; waitForIdle then drains the async work
    // that is still pending before the records are read.
    ASSERT_TRUE(ShellTest::settle([&] { return page->state().running() == 0; }));
    ZarnAsync::waitForIdle();
    FileDialogService::setInstance(previous);

    const QList<ManagedDocument> stored = state.workspace().documentsOf(projectId);
    ASSERT_EQ(stored.size(), 3);
    const QString store = ShellDocuments::managedDocumentsDirectory();
    // Pairs record and path by index, so this also requires that the import keeps the order in
    // which the files were chosen.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const DocumentRevision& revision = stored[i].revisions.value(0);
        // Each copy lies under project, document id and version, for example .../v1/Foto.JPG, so
        // equal file names in two documents cannot collide.
        const QString copy = store + QLatin1Char('/') + projectId + QLatin1Char('/') + stored[i].id +
                             QStringLiteral("/v1/") + QFileInfo(paths[i]).fileName();
        EXPECT_EQ(QFileInfo(revision.localPath).absoluteFilePath(), QFileInfo(copy).absoluteFilePath());
        EXPECT_EQ(revision.sizeBytes, QFileInfo(paths[i]).size());
        EXPECT_EQ(sha256Of(copy), hashes[i]);
        EXPECT_EQ(sha256Of(paths[i]), hashes[i]); // the chosen file is untouched
    }
    EXPECT_EQ(page->state().visibleDocuments().size(), 3);

    // Removed for good: the record goes, the chosen file and the stored copy stay.
    const ManagedDocument first = stored[0];
    page->state().deleteDocument(first);
    QDialog* ask = openDialog(QStringLiteral("documents.remove.dialog"));
    ASSERT_NE(ask, nullptr);
    pressButton(ask, QStringLiteral("Entfernen"));
    // The record disappears some time after the click, so the test waits for the count to fall
    // from three to two.
    ASSERT_TRUE(ShellTest::settle([&] { return state.workspace().documentsOf(projectId).size() == 2; }));
    ZarnAsync::waitForIdle();
    EXPECT_EQ(sha256Of(paths[0]), hashes[0]);
    EXPECT_EQ(sha256Of(first.revisions[0].localPath), hashes[0]);
}

// Two imports given at once go through the module's store queue one after the other: each copies
// its files on the worker, the records arrive in the order chosen and are saved.
TEST_F(DocumentStoreTest, ImportsGivenAtOnceAreStoredInTurnAndSaved)
{
    QTemporaryDir chosen;
    // Fills the file with the first letter of its name. The lambda returns a value, so it uses
    // EXPECT_TRUE; ASSERT_TRUE works only in functions returning void.
    const auto file = [&](const QString& name, int size) {
        const QString path = chosen.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, name.at(0).toLatin1()));
        return path;
    };
    QStringList first;
    for (int i = 0; i < 6; ++i)
        first << file(QStringLiteral("Plan%1.pdf").arg(i), 2000 + i);
    // The middle file is never written. The second batch must stop there: "Bericht" before it is
    // stored, "Nachtrag" after it is not.
    const QStringList second = {file(QStringLiteral("Bericht.docx"), 300), chosen.filePath(QStringLiteral("weg.pdf")),
                                file(QStringLiteral("Nachtrag.pdf"), 400)};
    auto picks = std::make_shared<PickedFiles>();
    // One list for each importDocuments call, in that order.
    picks->answers << first << second;
    const std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
    FileDialogService::setInstance(picks);

    ZarnovaShellState state(ShellModules::standard());
    ShellDocuments::install(state);
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return loaded; }));
    std::unique_ptr<QWidget> widget(state.modules().page(state, 8));
    auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
    ASSERT_NE(page, nullptr);
    const QString projectId = state.workspace().activeProjectId();
    page->state().tapFolder(QStringLiteral("system:") + projectId + QStringLiteral(":05:1"));
    page->state().importDocuments();
    page->state().importDocuments(); // while the first batch is still on the worker
    // Zero is reached only when both imports are finished.
    ASSERT_TRUE(ShellTest::settle([&] { return page->state().running() == 0; }));
    ZarnAsync::waitForIdle();
    FileDialogService::setInstance(previous);

    QStringList titles;
    for (const ManagedDocument& document : state.workspace().documentsOf(projectId)) {
        titles << document.title;
        ASSERT_EQ(document.revisions.size(), 1);
        EXPECT_EQ(QFileInfo(document.revisions[0].localPath).size(), document.revisions[0].sizeBytes);
        EXPECT_TRUE(document.revisions[0].localPath.startsWith(ShellDocuments::managedDocumentsDirectory()));
    }
    // Six plans and one report, in the order chosen and without their extensions. A mix of the two
    // batches would change this order.
    EXPECT_EQ(titles, (QStringList{"Plan0", "Plan1", "Plan2", "Plan3", "Plan4", "Plan5", "Bericht"}));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), DocumentOperations::importStopped(QStringLiteral("weg.pdf")));
    EXPECT_EQ(page->state().visibleDocuments().size(), 7);

    // Counts the rows in the database itself, since the workspace could hold records that were
    // never saved.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE project_id = ?"), {projectId}).toInt(), 7);
}
