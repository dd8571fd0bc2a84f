/*
 * Exercises the document side of ZarnWorkspace: adding, updating and removing documents and
 * folders, adding a whole list at once, and reading back entries given as JSON. A fresh workspace
 * supplies the project id through activeProjectId(), because a document that names a project the
 * workspace lacks is refused with ZarnError. Where announcements are counted, the test connects to
 * changed() before its first edit, so none is missed.
 */
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"

#include <gtest/gtest.h>

namespace {

// The id doubles as the name, so a test that renames a folder has to set the name afterwards.
DocumentFolder workspaceFolder(const QString& projectId, const QString& id, bool system = false)
{
    DocumentFolder folder;
    folder.id = id;
    folder.projectId = projectId;
    folder.name = id;
    folder.isSystem = system;
    return folder;
}

} // namespace

TEST(DocumentWorkspace, OperationsKeepIdsUniqueAndAnnounceTheProject)
{
    ZarnWorkspace workspace;
    const QString project = workspace.activeProjectId();
    QList<WorkspaceChanges> changes;
    QObject::connect(&workspace, &ZarnWorkspace::changed, [&changes](const WorkspaceChanges& c) { changes << c; });

    ManagedDocument document(QStringLiteral("document_1"), project, QStringLiteral("f"), QStringLiteral("Vertrag"), {});
    workspace.addDocument(document);
    // Stops the test if nothing was announced, since takeFirst() must not be called on an empty
    // list.
    ASSERT_EQ(changes.size(), 1);
    const WorkspaceChanges announced = changes.takeFirst();
    EXPECT_TRUE(announced.has(WorkspaceChange::documents));
    EXPECT_TRUE(announced.projectIds.contains(project));
    EXPECT_THROW(workspace.addDocument(document), ZarnError);
    ManagedDocument stranger = document;
    // The new id keeps the duplicate check out of play, so only the unknown project can cause the
    // refusal.
    stranger.id = QStringLiteral("document_2");
    stranger.projectId = QStringLiteral("gibt-es-nicht");
    EXPECT_THROW(workspace.addDocument(stranger), ZarnError);

    document.title = QStringLiteral("Vertrag, unterschrieben");
    workspace.updateDocument(document);
    // value(0) gives a default document if the list is empty, so a lost entry shows as a wrong
    // title and not as a crash.
    EXPECT_EQ(workspace.documentsOf(project).value(0).title, QStringLiteral("Vertrag, unterschrieben"));
    EXPECT_EQ(workspace.documents().value(0), document.toJson()); // stored in the one JSON form
    ManagedDocument missing = document;
    missing.id = QStringLiteral("document_9");
    EXPECT_THROW(workspace.updateDocument(missing), ZarnError);
    workspace.removeDocument(document.id);
    EXPECT_TRUE(workspace.documentsOf(project).isEmpty());

    workspace.addDocumentFolder(workspaceFolder(project, QStringLiteral("folder_1")));
    EXPECT_THROW(workspace.addDocumentFolder(workspaceFolder(project, QStringLiteral("folder_1"))), ZarnError);
    DocumentFolder renamed = workspaceFolder(project, QStringLiteral("folder_1"));
    renamed.name = QStringLiteral("Neu");
    workspace.updateDocumentFolder(renamed);
    workspace.syncSystemDocumentFolders();
    const QString system = QStringLiteral("system:") + project + QStringLiteral(":01");
    // The folder passed in has isSystem false and is refused all the same, so the refusal does not
    // depend on the caller setting that flag.
    EXPECT_THROW(workspace.updateDocumentFolder(workspaceFolder(project, system)), ZarnError);
    workspace.removeDocumentFolder(QStringLiteral("folder_1"));
    // Searches for the id and does not expect an empty list, because system folders may be there
    // after the sync above.
    for (const DocumentFolder& folder : workspace.foldersOf(project))
        EXPECT_NE(folder.id, QStringLiteral("folder_1"));
}

TEST(DocumentWorkspace, SeveralDocumentsComeInOrderAsOneChangeOrNotAtAll)
{
    ZarnWorkspace workspace;
    const QString project = workspace.activeProjectId();
    int announced = 0;
    QObject::connect(&workspace, &ZarnWorkspace::changed, [&announced](const WorkspaceChanges&) { ++announced; });
    const auto made = [&](const QString& id) { return ManagedDocument(id, project, {}, id, {}); };

    // The ids are out of alphabetical order on purpose: sorting by id would give a, b, c and fail
    // the check below.
    workspace.addDocuments({made(QStringLiteral("b")), made(QStringLiteral("a")), made(QStringLiteral("c"))});
    EXPECT_EQ(announced, 1);
    QStringList ids;
    for (const ManagedDocument& document : workspace.documentsOf(project))
        ids << document.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));

    // A known id, one twice in the list or another project's: none of the list is added.
    for (const QList<ManagedDocument>& refused :
         {QList<ManagedDocument>{made(QStringLiteral("d")), made(QStringLiteral("a"))},
          QList<ManagedDocument>{made(QStringLiteral("d")), made(QStringLiteral("d"))},
          QList<ManagedDocument>{made(QStringLiteral("d")),
                                 ManagedDocument(QStringLiteral("e"), QStringLiteral("fremd"), {}, {}, {})}}) {
        // Each list begins with the acceptable d. Adding one by one would leave four documents
        // before the refusal, so a size of 3 shows that the list is checked before anything is
        // stored.
        EXPECT_THROW(workspace.addDocuments(refused), ZarnError);
        EXPECT_EQ(workspace.documents().size(), 3);
    }
    EXPECT_EQ(announced, 1);
}

TEST(DocumentWorkspace, AnUnreadableEntryIsLeftOutButKept)
{
    ZarnWorkspace workspace;
    const QString project = workspace.activeProjectId();
    // The second entry has an id and the right project but text under isFavorite. documentsOf()
    // drops it and returns 1, while documents() still holds both, so an entry that cannot be read
    // is not lost.
    const QList<ordered_json> documents{
        ManagedDocument(QStringLiteral("good"), project, {}, QStringLiteral("gut"), {}).toJson(),
        ordered_json{{"id", "bad"}, {"projectId", ZarnJson::toStd(project)}, {"isFavorite", "ja"}}};
    workspace.setDocuments({}, documents);
    const QList<ManagedDocument> read = workspace.documentsOf(project);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, QStringLiteral("good"));
    EXPECT_EQ(workspace.documents().size(), 2);
}
