/*
 * Checks the detached document window and the tabbed preview workspace inside it. A JSON payload
 * is turned into an app description, build() makes the root widget from it, and the root opens a
 * workspace when a document is selected or sent in later. The tests reach this through the
 * payload, through the shell's create and invoke calls, or by building the dialog directly.
 * Opening and closing partly happen in later turns of the event loop, so several checks poll or
 * pump events before they look at the result.
 */
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/util/zarn_error.h"
#include "documents/detached_document_workspace_app.h"
#include "documents/document_manager_page.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "main.h"
#include "shell/shell_windows.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A missing title falls back to the id, so windowDocument("A") is titled "A" and has one revision
// "A-r1" with the file name "A.txt". Giving two documents the same id but different titles is how
// a replacement is told from an addition.
ManagedDocument windowDocument(const QString& id, const QString& title = {})
{
    return ManagedDocument(id, QStringLiteral("p1"), QStringLiteral("f"), title.isEmpty() ? id : title,
                           {DocumentRevision{id + QStringLiteral("-r1"), 1, id + QStringLiteral(".txt"), {}, 0, {}}});
}

// The list is filled through toJson(), so the payload has the same form that fromPayload() reads.
// An empty `selected` is still written, as an empty string.
ordered_json payloadWith(const QString& selected, const QList<ManagedDocument>& documents)
{
    ordered_json payload = {{"type", "documentWorkspace"},
                            {"projectId", "p1"},
                            {"projectLabel", "P-1 · Haus"},
                            {"selectedDocumentId", selected.toStdString()}};
    ordered_json list = ordered_json::array();
    for (const ManagedDocument& document : documents)
        list.push_back(document.toJson());
    payload["documents"] = list;
    return payload;
}

// Sends a tab drag of `draggedId` onto `target`; answers whether the target took it.
bool dropTabOn(QWidget* target, const QString& draggedId)
{
    // The mime data lives on the stack, which works because sendEvent() delivers both events
    // before it returns. Both events must carry the same data.
    QMimeData data;
    data.setData(QLatin1String(PreviewWorkspaceDialog::tabMimeType), draggedId.toUtf8());
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A real drag delivers no drop to a widget that refused the enter event, so the helper stops
    // here too.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

QStringList tabOrder(const PreviewWorkspaceDialog& dialog)
{
    QStringList ids;
    for (const ManagedDocument& document : dialog.state().openDocuments())
        ids << document.id;
    return ids;
}

} // namespace

TEST(DetachedDocumentWorkspace, ThePayloadsDefaultsAndItsRefusals)
{
    const DetachedDocumentWorkspaceApp bare =
        DetachedDocumentWorkspaceApp::fromPayload({{"type", "documentWorkspace"}});
    EXPECT_EQ(bare.projectId, "detached");
    EXPECT_EQ(bare.projectLabel, "ZARNOVA Dokumente");
    EXPECT_TRUE(bare.selectedDocumentId.isEmpty());
    EXPECT_TRUE(bare.documents.isEmpty());
    // Each text breaks one rule: a list entry that is no object, a list that is no array, a
    // document with nothing but an id, and a project id that is a number. Missing keys get
    // defaults, but a key of the wrong type throws.
    for (const char* text :
         {R"({"documents":[1]})", R"({"documents":{}})", R"({"documents":[{"id":"d"}]})", R"({"projectId":5})"})
        EXPECT_THROW(DetachedDocumentWorkspaceApp::fromPayload(ZarnJson::parse(QByteArray(text))), ZarnError) << text;
}

TEST(DetachedDocumentWorkspace, UnreadableArgumentsOpenNoWindowAndTheShellIsTold)
{
    EXPECT_THROW(ShellWindows::create(QStringLiteral(R"({"type":"documentWorkspace","documents":[7]})"), true),
                 ZarnError);
    EXPECT_THROW(ShellWindows::create(QStringLiteral("kein json"), true), ZarnError);
}

TEST(DetachedDocumentWorkspace, AnUnknownSelectedIdOpensNoPreview)
{
    ZarnTestEnv::freshAppData();
    std::unique_ptr<QWidget> root(
        DetachedDocumentWorkspaceApp::fromPayload(payloadWith("fehlt", {windowDocument("A")})).build());
    root->resize(1100, 700);
    root->show();
    // The condition never holds, so this runs the full 150 ms. That gives a delayed opening time
    // to happen before the workspace is checked for null.
    ZarnSettle::until([] { return false; }, 150);
    EXPECT_EQ(static_cast<DetachedDocumentWorkspaceApp::Root*>(root.get())->workspace(), nullptr);
}

TEST(DetachedDocumentWorkspace, OpenDocumentReplacesByIdAndOpensOrFeedsTheWorkspace)
{
    ZarnTestEnv::freshAppData();
    ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
    QWidget* window = ShellWindows::create(
        QString::fromStdString(ZarnJson::write(payloadWith({}, {windowDocument("A"), windowDocument("B")}))), true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "ZARNOVA · Dokumente");
    auto* root = window->findChild<DetachedDocumentWorkspaceApp::Root*>();
    ASSERT_NE(root, nullptr);

    // An unknown method name answers false and leaves the two documents alone, even with a valid
    // document as argument. A known method with an unusable argument throws instead.
    EXPECT_EQ(ShellWindows::invoke(window, QStringLiteral("schliessen"), windowDocument("A").toJson()), false);
    EXPECT_EQ(root->documents().size(), 2);
    EXPECT_THROW(ShellWindows::invoke(window, QStringLiteral("openDocument"), 3), ZarnError);

    ManagedDocument first = windowDocument("A", "Erste Fassung");
    ManagedDocument second = windowDocument("A", "Zweite Fassung");
    EXPECT_EQ(ShellWindows::invoke(window, QStringLiteral("openDocument"), first.toJson()), true);
    // No workspace was open: the document opens in one.
    ASSERT_NE(root->workspace(), nullptr);
    EXPECT_EQ(root->workspace()->state().selectedId(), "A");
    // The workspace is already open, so this call feeds it. Document A is replaced in place: the
    // list stays at two entries, and index 0 now has the second title.
    EXPECT_EQ(ShellWindows::invoke(window, QStringLiteral("openDocument"), second.toJson()), true);
    ASSERT_EQ(root->documents().size(), 2);
    EXPECT_EQ(root->documents()[0].title, "Zweite Fassung");

    EXPECT_EQ(ShellWindows::invoke(window, QStringLiteral("openDocument"), windowDocument("C").toJson()), true);
    // B is known to the root but was never opened, so it has no tab. The root therefore counts
    // three documents while the workspace shows two.
    EXPECT_EQ(tabOrder(*root->workspace()), (QStringList{"A", "C"}));
    EXPECT_EQ(root->documents().size(), 3);
    delete window;
}

TEST(DetachedDocumentWorkspace, TheSelectedDocumentOpensAfterTheFirstFrame)
{
    ZarnTestEnv::freshAppData();
    std::unique_ptr<QWidget> root(
        DetachedDocumentWorkspaceApp::fromPayload(payloadWith("B", {windowDocument("A"), windowDocument("B")}))
            .build());
    root->resize(1100, 700);
    root->show();
    auto* app = static_cast<DetachedDocumentWorkspaceApp::Root*>(root.get());
    // The selected document opens after show() has returned, so the test polls for the workspace
    // for up to two seconds.
    ASSERT_TRUE(ZarnSettle::until([app] { return app->workspace() != nullptr; }, 2000));
    EXPECT_EQ(app->workspace()->state().selectedId(), "B");
}

TEST(PreviewWorkspaceDialog, TabsDragAndTheWorkAreaFollowItsWidth)
{
    DocumentWorkspaceStore store(ZarnTestEnv::freshDir());
    DocumentWorkspaceController controller;
    const QList<ManagedDocument> documents{windowDocument("A"), windowDocument("B"), windowDocument("C"),
                                           windowDocument("D")};
    PreviewWorkspaceInputs inputs;
    inputs.document = documents[0];
    inputs.projectLabel = QStringLiteral("P-1 · Haus");
    inputs.documents = documents;
    inputs.controller = &controller;
    inputs.store = &store;
    // The dialog holds pointers to the controller and the store, so both are declared before it.
    // The QPointer turns null when the dialog is deleted, which the end of the test waits for.
    QPointer<PreviewWorkspaceDialog> dialog = new PreviewWorkspaceDialog(inputs);
    dialog->resize(1300, 700);
    dialog->show();
    for (int i = 1; i < 4; ++i)
        dialog->state().addDocument(documents[i]);
    QCoreApplication::processEvents();
    // All four documents are open as tabs by now, so there is nothing left to add.
    EXPECT_FALSE(dialog->findChild<QToolButton*>("documents.workspace.addTab")->isEnabled());

    QWidget* tabC = dialog->findChild<QWidget*>("document-tab-C");
    ASSERT_NE(tabC, nullptr);
    EXPECT_FALSE(dropTabOn(tabC, "C"));
    // The dragged tab lands in front of the target. A, B, C, D without A is B, C, D, and putting A
    // before C gives B, A, C, D. Dropping a tab on itself is refused above.
    EXPECT_TRUE(dropTabOn(tabC, "A"));
    EXPECT_EQ(tabOrder(*dialog), (QStringList{"B", "A", "C", "D"}));

    EXPECT_TRUE(dialog->findChild<QWidget*>("documents.workspace.sidebar")->isVisible());
    EXPECT_EQ(dialog->findChild<QWidget*>("documents.workspace.dock")->width(), 336);
    dialog->resize(400, 700);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog->workAreaWidth(), 400);
    EXPECT_FALSE(dialog->findChild<QWidget*>("documents.workspace.sidebar")->isVisible());
    EXPECT_EQ(dialog->findChild<QWidget*>("documents.workspace.dock")->width(), 232);

    // Closing the tabs down to the last one closes the workspace.
    while (dialog && dialog->state().openDocuments().size() > 1)
        dialog->state().closeDocument(dialog->state().openDocuments().first());
    ASSERT_TRUE(dialog);
    dialog->state().closeDocument(dialog->state().openDocuments().first());
    EXPECT_TRUE(ZarnSettle::until([&dialog] { return dialog.isNull(); }, 2000));
}
