/*
 * Checks how a DocumentManagerState turns folders, documents and plans into what the document page
 * shows: the filtered and sorted list, counts, titles, breadcrumb and folder tree. The tests feed
 * a state through setRecords and setPlans, drive it with calls such as tapFolder, chooseSection or
 * chooseSort, and read the results back. Folder operations are checked in two steps, because the
 * state returns a proposed record and is told separately once the folder has been created or
 * deleted. The small builders share one project id, so a test states just the values that matter
 * to it. The last test feeds broken parent links to show that the tree walks still end.
 */
#include "core/documents/document_manager_state.h"
#include "core/domain/system_document_folders.h"
#include "core/util/zarn_clock.h"

#include <gtest/gtest.h>

namespace {

const QString project = QStringLiteral("p1");

// An empty name falls back to the id, so tests that look at structure can leave it out. A parent
// of std::nullopt puts the folder at the top level.
DocumentFolder listingFolder(const QString& id, const std::optional<QString>& parent, qint64 sortOrder = 0,
                             const QString& name = {}, bool system = false)
{
    DocumentFolder folder;
    folder.id = id;
    folder.projectId = project;
    folder.parentId = parent;
    folder.name = name.isEmpty() ? id : name;
    folder.isSystem = system;
    folder.sortOrder = sortOrder;
    return folder;
}

// The title falls back to the id, which makes title order equal id order wherever a test gives no
// title. The single revision names its file after the id: "b" gets "b.pdf", and the search test
// relies on that.
ManagedDocument listingDocument(const QString& id, const QString& folderId, const QString& title = {})
{
    ManagedDocument document(id, project, folderId, title.isEmpty() ? id : title,
                             {DocumentRevision{id + QStringLiteral("-r"), 1, id + QStringLiteral(".pdf"), {}, 10, {}}});
    return document;
}

// The fields are filled by position, so the order here must follow the struct. Only id, building
// and level vary. The plan folder test ties them to folder ids by suffix: building "b" belongs to
// "plan-building:b" and level "l" to "plan-level:l".
DocumentPlanReference listingPlan(const QString& id, const QString& building, const QString& level)
{
    return {id,          QStringLiteral("A-") + id, QStringLiteral("Grundriss"), building,
            level,       QStringLiteral("Haus"),    QStringLiteral("EG"),        QStringLiteral("A"),
            std::nullopt};
}

// The project's 54 fixed system folders (no buildings).
QList<DocumentFolder> systemFolders()
{
    // Goes through the real JSON reader and folder generator, so ids such as "system:p1:01" come
    // from the production code and are not repeated as fixtures here.
    return DocumentRecords::foldersFromJson(SystemDocumentFolders::forProject(project, nullptr));
}

// Keeps the order of the list, so a comparison with the result checks sorting as well as
// filtering.
QStringList visibleIds(const DocumentManagerState& state)
{
    QStringList ids;
    for (const ManagedDocument* document : state.visibleDocuments())
        ids << document->id;
    return ids;
}

} // namespace

// The 54 system folders are loaded but do not count: allCount stays 0 because it adds up documents
// and plans.
TEST(DocumentListing, AnEmptyProjectShowsTheEmptyStateAndCountsNothing)
{
    DocumentManagerState state(project, QStringLiteral("P-1 · Haus"));
    state.setRecords(systemFolders(), {});
    EXPECT_EQ(state.allCount(), 0);
    EXPECT_TRUE(state.visibleDocuments().isEmpty());
    EXPECT_EQ(state.emptyTitle(), QStringLiteral("Noch keine Dokumente."));
    EXPECT_EQ(state.emptyHint(), QStringLiteral("Wähle links einen Ordner und füge dort Dateien hinzu. Pläne findest "
                                                "du unter 03 Pläne und in der Planübersicht."));
    // Once a folder is selected, the empty text speaks of that folder and no longer of the whole
    // project.
    state.tapFolder(QStringLiteral("system:p1:01"));
    EXPECT_EQ(state.emptyTitle(), QStringLiteral("Dieser Ordner ist noch leer."));
}

// Five documents each differ in one property that decides where they show up: trashed, favourite
// and recent, just too old, without a stamp, or from another project. The same state then runs
// through the sections, so switching from one to the next is covered too.
TEST(DocumentListing, SectionsFilterDocumentsAndPlans)
{
    const ZarnDateTime now = ZarnDateTime::local(2026, 6, 20, 12, 0, 0);
    // Must stay in scope until the last check, so the recent section measures from the same moment
    // the stamps below were built from.
    const ZarnClock::Override clock(now);
    ManagedDocument trashed = listingDocument(QStringLiteral("trashed"), QStringLiteral("system:p1:01"));
    trashed.deletedAt = DocumentStamp::of(now);
    ManagedDocument favourite = listingDocument(QStringLiteral("favourite"), QStringLiteral("system:p1:01"));
    favourite.isFavorite = true;
    // 14 days are 14 * 86400 = 1209600 seconds. The cast to qint64 comes before the multiplication
    // because the count of microseconds does not fit in 32 bits.
    favourite.modifiedAt = DocumentStamp::of(now.addMicros(-qint64(1209600) * 1000000)); // exactly 14 days
    ManagedDocument old = listingDocument(QStringLiteral("old"), QStringLiteral("system:p1:01"));
    // One second past the limit. Together with favourite this pins the edge: exactly 14 days is
    // still recent, 1209601 seconds is not.
    old.modifiedAt = DocumentStamp::of(now.addMicros(-qint64(1209601) * 1000000));
    ManagedDocument blank = listingDocument(QStringLiteral("blank"), QStringLiteral("system:p1:01"));
    // A document without a stamp must still be listed under all, but it may not pass for recent.
    blank.modifiedAt.clear();
    ManagedDocument other = listingDocument(QStringLiteral("other"), QStringLiteral("system:p1:01"));
    // Set afterwards because the builder fixes the project id. A document of another project must
    // be left out of the counts and of the sections checked below.
    other.projectId = QStringLiteral("p2");

    DocumentManagerState state(project, {});
    state.setRecords(systemFolders(), {trashed, favourite, old, blank, other});
    state.setPlans({listingPlan(QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("l")),
                    listingPlan(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("l")),
                    listingPlan(QStringLiteral("3"), QStringLiteral("b"), QStringLiteral("m"))});
    // Three documents (favourite, old, blank) plus three plans. The trashed one is counted by
    // trashCount alone, and the one from "p2" by neither.
    EXPECT_EQ(state.allCount(), 3 + 3);
    EXPECT_EQ(state.trashCount(), 1);
    EXPECT_EQ(state.visiblePlans().size(), 3);

    struct Case {
        DocumentSection section;
        QStringList ids;
        int plans;
    };
    // Plans appear under all and in none of the other three sections. The documents under all come
    // back in title order, which here is the order of their ids.
    const Case cases[] = {
        {DocumentSection::all, {QStringLiteral("blank"), QStringLiteral("favourite"), QStringLiteral("old")}, 3},
        {DocumentSection::trash, {QStringLiteral("trashed")}, 0},
        {DocumentSection::favorites, {QStringLiteral("favourite")}, 0},
        {DocumentSection::recent, {QStringLiteral("favourite")}, 0},
    };
    for (const Case& c : cases) {
        state.chooseSection(c.section);
        EXPECT_EQ(visibleIds(state), c.ids) << int(c.section);
        EXPECT_EQ(state.visiblePlans().size(), c.plans) << int(c.section);
        // The title does not follow the section, and files cannot be added as long as no folder is
        // selected, since an import needs a folder to put them in.
        EXPECT_EQ(state.title(), QStringLiteral("Alle Dokumente"));
        EXPECT_FALSE(state.canAddFiles());
    }
}

// Two search texts compete: the shell's query and the page's own field. The shell's query applies
// while the page's field is blank; otherwise the page's field decides alone.
TEST(DocumentListing, TheShellsSearchWordFiltersWhileThePageFieldIsBlank)
{
    DocumentManagerState state(project, {});
    state.setRecords(systemFolders(),
                     {listingDocument(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("Vertrag")),
                      listingDocument(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("Protokoll"))});
    // Spaces around the word and its upper case must not matter: " VERTRAG " has to find the title
    // "Vertrag".
    state.setShellQuery(QStringLiteral(" VERTRAG "));
    // A null string and a lone space both count as blank, so in both rounds the shell's query
    // still filters.
    for (const QString& own : {QString(), QStringLiteral(" ")}) {
        state.searchText = own;
        EXPECT_EQ(visibleIds(state), QStringList{QStringLiteral("a")}) << own.toStdString();
    }
    // The shell's query is still set and would give "a". Getting "b" shows that the page's field
    // replaces it and is not combined with it.
    state.searchText = QStringLiteral("b.pdf"); // the current file's name counts
    EXPECT_EQ(visibleIds(state), QStringList{QStringLiteral("b")});
}

// Selecting "01" also lists the document stored in its sub-folder "01:2", while the one in "02"
// stays out. A selected folder is also what makes adding files possible.
TEST(DocumentListing, AParentFolderListsItsSubFoldersDocuments)
{
    DocumentManagerState state(project, {});
    state.setRecords(systemFolders(), {listingDocument(QStringLiteral("in-sub"), QStringLiteral("system:p1:01:2")),
                                       listingDocument(QStringLiteral("in-top"), QStringLiteral("system:p1:01")),
                                       listingDocument(QStringLiteral("elsewhere"), QStringLiteral("system:p1:02"))});
    state.tapFolder(QStringLiteral("system:p1:01"));
    EXPECT_EQ(visibleIds(state), (QStringList{QStringLiteral("in-sub"), QStringLiteral("in-top")}));
    EXPECT_TRUE(state.canAddFiles());
    EXPECT_TRUE(state.visiblePlans().isEmpty());
}

// The three documents are built so that each order gives a different sequence. Their titles "c",
// "B" and "a" show that names compare without regard to case: by character code "B" would come
// before "a".
TEST(DocumentListing, SortsPutTheirKeysInOrder)
{
    ManagedDocument none = listingDocument(QStringLiteral("none"), QStringLiteral("x"), QStringLiteral("c"));
    // Without a revision there is no version and no file type, so this document has to sort last
    // by version and first by type.
    none.revisions.clear();
    ManagedDocument two = listingDocument(QStringLiteral("two"), QStringLiteral("x"), QStringLiteral("B"));
    // The newest revision decides: "two" counts as version 2 and as a DWG file, although its first
    // revision is a PDF.
    two.revisions.append({QStringLiteral("r2"), 2, QStringLiteral("plan.DWG"), {}, 0, {}});
    two.status = QStringLiteral("Entwurf");
    two.modifiedAt = QStringLiteral("2026-01-01T00:00:00.000");
    ManagedDocument one = listingDocument(QStringLiteral("one"), QStringLiteral("x"), QStringLiteral("a"));
    one.modifiedAt = QStringLiteral("2026-02-01T00:00:00.000");
    DocumentManagerState state(project, {});
    state.setRecords({}, {none, two, one});
    none.modifiedAt = QStringLiteral("2025-01-01T00:00:00.000");
    struct Case {
        QString order;
        QStringList ids;
    };
    // Version runs from high to low: 2, 1, none. For Dateityp the keys are none, dwg, pdf. For
    // Status, "none" and "one" share the default status, which sorts before "Entwurf"; between the
    // two the title does not decide, or "one" with its title "a" would come first.
    const Case cases[] = {
        {QStringLiteral("Name"), {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("none")}},
        {QStringLiteral("Version"), {QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("none")}},
        {QStringLiteral("Dateityp"), {QStringLiteral("none"), QStringLiteral("two"), QStringLiteral("one")}},
        {QStringLiteral("Status"), {QStringLiteral("none"), QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const Case& c : cases) {
        state.chooseSort(c.order);
        EXPECT_EQ(visibleIds(state), c.ids) << c.order.toStdString();
    }
    // An unknown order is ignored, so the last one chosen in the loop stays in force.
    state.chooseSort(QStringLiteral("Unsinn"));
    EXPECT_EQ(state.sortOrder, QStringLiteral("Status"));
}

// The selected id matches no loaded folder. The title and the breadcrumb then fall back to the
// root label and do not fail.
TEST(DocumentListing, AChosenFolderThatIsGoneTitlesDokumente)
{
    DocumentManagerState state(project, {});
    state.setRecords(systemFolders(), {});
    state.tapFolder(QStringLiteral("folder_gone"));
    EXPECT_EQ(state.title(), QStringLiteral("Dokumente"));
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(state.breadcrumb().size(), 1);
    EXPECT_EQ(state.breadcrumb()[0].label, QStringLiteral("Dokumente"));
}

// newFolder only builds the record. The caller stores it, hands the longer list back through
// setRecords and then reports it with folderCreated, which selects it.
TEST(DocumentFolders, ANewTopLevelFolderStandsBetweenTheFirstTwoSystemFolders)
{
    DocumentManagerState state(project, {});
    const QList<DocumentFolder> folders = systemFolders();
    ASSERT_EQ(folders.size(), 54);
    state.setRecords(folders, {});
    const std::optional<DocumentFolder> created = state.newFolder(QStringLiteral("  Eigene  "));
    ASSERT_TRUE(created);
    // 154 equals 100 plus the 54 folders loaded, which is why their number is asserted above. A
    // changed set of system folders changes this value too.
    EXPECT_EQ(created->sortOrder, 154);
    EXPECT_EQ(created->name, QStringLiteral("Eigene"));
    EXPECT_FALSE(created->parentId);
    EXPECT_TRUE(created->id.startsWith(QStringLiteral("folder_")));
    // The tree is built from the records, so the new folder has to be in the list before treeRows
    // can show it.
    state.setRecords(folders + QList<DocumentFolder>{*created}, {});
    state.folderCreated(*created);
    const QList<DocumentTreeRow> rows = state.treeRows();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("01 Projektgrundlagen"));
    EXPECT_EQ(rows[1].id, created->id);
    EXPECT_EQ(rows[2].name, QStringLiteral("02 Planung"));
    EXPECT_EQ(state.selectedFolderId, created->id);

    // A name that is empty after trimming gives no record at all, for creating and renaming alike.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(state.newFolder(blank));
        EXPECT_FALSE(state.renamedFolder(created->id, blank));
    }
}

// The trash is no folder, so a folder created there gets no parent. Reporting it selects it but
// leaves showTrash on.
TEST(DocumentFolders, CreatingInTheTrashGoesToTheTopAndKeepsTheFlag)
{
    DocumentManagerState state(project, {});
    state.setRecords(systemFolders(), {});
    state.chooseSection(DocumentSection::trash);
    const std::optional<DocumentFolder> created = state.newFolder(QStringLiteral("Neu"));
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->parentId);
    state.folderCreated(*created);
    EXPECT_TRUE(state.showTrash);
    EXPECT_EQ(state.selectedFolderId, created->id);
}

// A folder may not move into itself or below itself, because that would cut the branch off from
// the top in a cycle.
TEST(DocumentFolders, MoveTargetsLeaveOutTheFolderAndEverythingBelowIt)
{
    QList<DocumentFolder> folders = systemFolders();
    folders << listingFolder(QStringLiteral("own"), std::nullopt, 500)
            << listingFolder(QStringLiteral("own-a"), QStringLiteral("own"))
            << listingFolder(QStringLiteral("own-b"), QStringLiteral("own"));
    DocumentManagerState state(project, {});
    state.setRecords(folders, {});
    const QList<DocumentFolder> targets = state.moveTargets(QStringLiteral("own"));
    QStringList ids;
    for (const DocumentFolder& f : targets)
        ids << f.id;
    // 54 system folders plus three own ones make 57. Leaving out "own" and its two children brings
    // it back to 54.
    EXPECT_EQ(ids.size(), 54);
    EXPECT_FALSE(ids.contains(QStringLiteral("own")) || ids.contains(QStringLiteral("own-a")) ||
                 ids.contains(QStringLiteral("own-b")));
    // movedFolder checks the target itself and returns nothing for a descendant, so it does not
    // depend on the caller having used moveTargets.
    EXPECT_FALSE(state.movedFolder(QStringLiteral("own"), QStringLiteral("own-b")));
    // A target of std::nullopt means the top level.
    EXPECT_EQ(state.movedFolder(QStringLiteral("own-a"), std::nullopt)->parentId, std::nullopt);
    EXPECT_EQ(state.movedFolder(QStringLiteral("own"), QStringLiteral("system:p1:03"))->parentId,
              QStringLiteral("system:p1:03"));
}

// A folder counts as not empty if it holds a sub-folder or any document, even one in the trash.
// The trashed document still carries the folder's id, which restoring it would need.
TEST(DocumentFolders, AFolderWithATrashedDocumentIsNotDeleted)
{
    QList<DocumentFolder> folders{listingFolder(QStringLiteral("own"), std::nullopt),
                                  listingFolder(QStringLiteral("empty"), std::nullopt),
                                  listingFolder(QStringLiteral("parent"), std::nullopt),
                                  listingFolder(QStringLiteral("child"), QStringLiteral("parent"))};
    ManagedDocument trashed = listingDocument(QStringLiteral("d"), QStringLiteral("own"));
    trashed.deletedAt = QStringLiteral("2026-01-01T00:00:00.000");
    DocumentManagerState state(project, {});
    state.setRecords(folders, {trashed});
    EXPECT_EQ(state.deleteRefusal(QStringLiteral("own")),
              QStringLiteral("Der Ordner ist nicht leer und kann deshalb nicht gelöscht werden."));
    EXPECT_FALSE(state.deleteRefusal(QStringLiteral("parent")).isEmpty());
    // An empty refusal text means the folder may be deleted.
    EXPECT_TRUE(state.deleteRefusal(QStringLiteral("empty")).isEmpty());
    state.tapFolder(QStringLiteral("empty"));
    // Deleting the selected folder has to clear the selection as well. Otherwise the id would
    // linger and the title would be "Dokumente", as for a folder that is gone.
    state.folderDeleted(QStringLiteral("empty"));
    EXPECT_EQ(state.title(), QStringLiteral("Alle Dokumente"));
}

// A folder's count adds the plans that belong to it and the documents in it or below it. The one
// document sits in the level folder, so it raises the count of all three folders by one.
TEST(DocumentFolders, PlanFoldersCountTheirPlansAndTheDocumentsBelowThem)
{
    QList<DocumentFolder> folders = systemFolders();
    folders << listingFolder(QStringLiteral("plan-building:b"), QStringLiteral("system:p1:03"), 0, {}, true)
            << listingFolder(QStringLiteral("plan-level:l"), QStringLiteral("plan-building:b"), 0, {}, true);
    DocumentManagerState state(project, {});
    state.setRecords(folders, {listingDocument(QStringLiteral("d"), QStringLiteral("plan-level:l"))});
    state.setPlans({listingPlan(QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("l")),
                    listingPlan(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("m")),
                    listingPlan(QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("n"))});
    const QHash<QString, int> counts = state.folderCounts();
    // The folder "03" counts all three plans, even plan 3, whose building "c" has no folder here.
    // Building "b" has plans 1 and 2, level "l" only plan 1.
    EXPECT_EQ(counts.value(QStringLiteral("system:p1:03")), 3 + 1);
    EXPECT_EQ(counts.value(QStringLiteral("plan-building:b")), 2 + 1);
    EXPECT_EQ(counts.value(QStringLiteral("plan-level:l")), 1 + 1);
    state.tapFolder(QStringLiteral("plan-building:b"));
    EXPECT_EQ(state.visiblePlans().size(), 2);
}

// Tapping selects and opens but never closes, so a second tap on the open folder leaves it open.
// Only toggleExpanded closes it.
TEST(DocumentFolders, ATapExpandsASecondKeepsItTheChevronCloses)
{
    DocumentManagerState state(project, {});
    state.setRecords(systemFolders(), {});
    const QString first = QStringLiteral("system:p1:01");
    state.tapFolder(first);
    EXPECT_TRUE(state.expandedFolderIds.contains(first));
    state.tapFolder(first);
    EXPECT_TRUE(state.expandedFolderIds.contains(first));
    // Row 1 directly follows the opened folder, so depth 1 shows that its first child has
    // appeared.
    EXPECT_EQ(state.treeRows()[1].depth, 1);
    state.toggleExpanded(first);
    EXPECT_FALSE(state.expandedFolderIds.contains(first));
    state.tapFolder(QStringLiteral("system:p1:03")); // no children: nothing to expand
    EXPECT_FALSE(state.expandedFolderIds.contains(QStringLiteral("system:p1:03")));
}

// Stored parent links may be wrong, so each walk up or down must remember the ids it has visited.
// Without that these calls would loop or recurse without end.
TEST(DocumentFolders, WalksEndOnAParentCycle)
{
    const QList<DocumentFolder> folders{
        listingFolder(QStringLiteral("cycle-a"), QStringLiteral("cycle-b")),
        listingFolder(QStringLiteral("cycle-b"), QStringLiteral("cycle-a")),
        listingFolder(QStringLiteral("self"), QStringLiteral("self")),
        listingFolder(QStringLiteral("top"), std::nullopt),
        listingFolder(QStringLiteral("top"), QStringLiteral("top")), // a second entry of one id
    };
    DocumentManagerState state(project, {});
    state.setRecords(folders, {listingDocument(QStringLiteral("d"), QStringLiteral("cycle-b"))});
    state.tapFolder(QStringLiteral("cycle-a"));
    const QList<DocumentCrumb> crumbs = state.breadcrumb();
    // The root label, then "cycle-b", then "cycle-a". The walk up from "cycle-a" stops when it
    // would reach "cycle-a" again.
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(crumbs[1].label, QStringLiteral("cycle-b"));
    EXPECT_EQ(crumbs[2].label, QStringLiteral("cycle-a"));
    EXPECT_EQ(visibleIds(state), QStringList{QStringLiteral("d")});
    // The document is counted once, although the loop leads past its folder again and again.
    EXPECT_EQ(state.folderCounts().value(QStringLiteral("cycle-a")), 1);
    EXPECT_FALSE(state.folders().isDescendant(QStringLiteral("self"), QStringLiteral("other")));
    EXPECT_EQ(state.moveTargets(QStringLiteral("cycle-a")).size(), 3); // "self" and both entries of "top"
    // Opened so that the walk looks for children. The second "top" is a child of the first but
    // repeats its id, so it is skipped. The cycle and "self" have no top-level ancestor and never
    // appear, which leaves one row.
    state.expandedFolderIds = {QStringLiteral("top")};
    EXPECT_EQ(state.treeRows().size(), 1);
}
