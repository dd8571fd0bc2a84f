/*
 * Indexes a project's folders and decides which documents and plans a listing shows, in which
 * order. DocumentFolderIndex maps ids to positions and parents to children once, and its walks up
 * and down rely on those maps and remember visited ids, so parent cycles in the data cannot trap
 * them. visibleDocuments and visiblePlans filter the lists in the input and return pointers into
 * them, so those lists must outlive the result unchanged. The query they compare is expected in
 * the form effectiveQuery gives.
 */
#include "core/documents/document_listing.h"

#include <algorithm>

DocumentFolderIndex::DocumentFolderIndex(QList<DocumentFolder> projectFolders) : m_folders(std::move(projectFolders))
{
    m_byId.reserve(m_folders.size());
    // The first folder with an id wins, and later ones stay in m_folders but cannot be found by
    // id.
    for (int i = 0; i < m_folders.size(); ++i)
        if (!m_byId.contains(m_folders[i].id))
            m_byId.insert(m_folders[i].id, i);
    // Children by the first folder of each id, so every walk sees one parent per id.
    for (int i = 0; i < m_folders.size(); ++i) {
        const DocumentFolder& folder = m_folders[i];
        // Passes over the later duplicates: with the ids a, b, a the folder at position 2 is
        // skipped, because a maps to position 0. Otherwise a could hang below two parents.
        if (m_byId.value(folder.id) != i)
            continue;
        if (folder.parentId)
            m_children[*folder.parentId].append(folder.id);
        else
            m_topLevel.append(folder.id);
    }
}

const DocumentFolder* DocumentFolderIndex::find(const QString& id) const
{
    const auto it = m_byId.constFind(id);
    // The pointer leads into the index's own list and is valid only as long as the index is.
    return it == m_byId.constEnd() ? nullptr : &m_folders[*it];
}

std::optional<QString> DocumentFolderIndex::parentOf(const QString& id) const
{
    const DocumentFolder* folder = find(id);
    // nullopt stands for a top-level folder as well as for an unknown id; use find to tell them
    // apart.
    return folder ? folder->parentId : std::nullopt;
}

const QList<QString>& DocumentFolderIndex::childrenOf(const std::optional<QString>& parentId) const
{
    // Static, so that a reference can be returned for a folder without children too.
    static const QList<QString> none;
    if (!parentId)
        return m_topLevel;
    const auto it = m_children.constFind(*parentId);
    return it == m_children.constEnd() ? none : *it;
}

QSet<QString> DocumentFolderIndex::subtree(const QString& id) const
{
    // The set holds the starting id even if the index does not know it, so documents filed under
    // such an id still match. It also serves as the visited mark that ends a cycle.
    QSet<QString> set{id};
    QList<QString> pending{id};
    while (!pending.isEmpty()) {
        const QString next = pending.takeLast();
        for (const QString& child : childrenOf(next))
            if (!set.contains(child)) {
                set.insert(child);
                pending.append(child);
            }
    }
    return set;
}

bool DocumentFolderIndex::isWithin(const QString& folderId, const QString& targetId) const
{
    return folderId == targetId || isDescendant(folderId, targetId);
}

bool DocumentFolderIndex::isDescendant(const QString& candidateId, const QString& folderId) const
{
    // Climbs from the candidate towards the top instead of searching the subtree, so the cost
    // depends on the depth alone. A folder is not its own descendant unless the data has a cycle.
    QSet<QString> passed{candidateId};
    std::optional<QString> parent = parentOf(candidateId);
    while (parent) {
        // Compared before the cycle check and before the parent is looked up, so a parent id that
        // has no folder of its own still counts as an ancestor.
        if (*parent == folderId)
            return true;
        if (passed.contains(*parent))
            return false;
        passed.insert(*parent);
        parent = parentOf(*parent);
    }
    return false;
}

QList<const DocumentFolder*> DocumentFolderIndex::path(const QString& id) const
{
    QList<const DocumentFolder*> path;
    QSet<QString> passed;
    std::optional<QString> next = id;
    // Climbs from the folder and prepends, so the result starts at the top and ends with the
    // folder itself. An unknown id gives an empty path, and a missing parent ends it at the last
    // folder found.
    while (next && !passed.contains(*next)) {
        const DocumentFolder* folder = find(*next);
        if (!folder)
            break;
        passed.insert(*next);
        path.prepend(folder);
        next = folder->parentId;
    }
    return path;
}

// ---------------------------------------------------------------------------------------------

QStringList DocumentListing::sortOrders()
{
    // visibleDocuments compares these texts literally, and one it does not recognise sorts by
    // title as "Name" does. A text changed here has to change there too.
    return {QStringLiteral("Name"), QStringLiteral("Änderungsdatum"), QStringLiteral("Dateityp"),
            QStringLiteral("Status"), QStringLiteral("Version")};
}

QStringList DocumentListing::statusFilters()
{
    // Apart from allStatus, which switches the filter off, each entry must equal the stored
    // document status exactly.
    return {allStatus,
            QStringLiteral("Entwurf"),
            QStringLiteral("Zur Prüfung"),
            QStringLiteral("Freigegeben"),
            QStringLiteral("Aktuell"),
            QStringLiteral("Archiv")};
}

QStringList DocumentListing::viewModes()
{
    return {QStringLiteral("Liste"), QStringLiteral("Tabelle"), QStringLiteral("Kacheln")};
}

QList<DocumentFolder> DocumentListing::projectFolders(const QList<DocumentFolder>& folders, const QString& projectId)
{
    QList<DocumentFolder> own;
    for (const DocumentFolder& folder : folders)
        if (folder.projectId == projectId)
            own.append(folder);
    // The index keeps this order for the top level and for children, so it is also the order of
    // the tree. Names only decide between equal sort orders, by character code, which puts "Z"
    // before "a".
    std::stable_sort(own.begin(), own.end(), [](const DocumentFolder& a, const DocumentFolder& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return own;
}

QString DocumentListing::effectiveQuery(const QString& searchText, const QString& shellQuery)
{
    const QString own = searchText.trimmed();
    // The listing's own search text wins, and a blank one falls back to the shell's. "  Plan "
    // becomes "plan".
    return (own.isEmpty() ? shellQuery.trimmed() : own).toLower();
}

QString DocumentListing::plansFolderId(const QString& projectId)
{
    // For the project p1 this gives "system:p1:03". The counts and the plan filter compare against
    // this id, so it must match the stored folder's.
    return QStringLiteral("system:") + projectId + QStringLiteral(":03");
}

QString DocumentListing::extensionOf(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    if (!current)
        return {};
    // Only the part after the last dot counts: "plan.tar.GZ" gives "gz". A name without a dot, or
    // with nothing after it, gives an empty text.
    const qsizetype dot = current->fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : current->fileName.mid(dot + 1).toLower();
}

bool DocumentListing::isRecent(const ManagedDocument& document, const ZarnDateTime& now)
{
    const std::optional<ZarnDateTime> modified = DocumentStamp::parse(document.modifiedAt);
    // The limit itself still counts as recent, and so does a date in the future. A date that
    // cannot be parsed does not.
    return modified && *modified >= now.addMicros(-recentSeconds * 1000000);
}

namespace {

// `query` is lower-cased already; the text is compared without a lower-cased copy of its own.
bool contains(const QString& text, const QString& query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

bool matchesQuery(const ManagedDocument& document, const QString& query)
{
    if (query.isEmpty())
        return true;
    const DocumentRevision* current = document.currentRevision();
    // A hit in one field is enough. The file name is that of the current revision, and a document
    // without one is matched on its other fields.
    return contains(document.title, query) || contains(document.description, query) ||
           (current && contains(current->fileName, query)) || contains(document.status, query);
}

} // namespace

QList<const ManagedDocument*> DocumentListing::visibleDocuments(const DocumentListingInput& input)
{
    QList<const ManagedDocument*> visible;
    if (!input.documents)
        return visible;
    QSet<QString> within;
    // Collected once before the loop, so the test for each document is a set lookup. Without a
    // folder index only documents directly in the selected folder match.
    if (input.selectedFolderId)
        within =
            input.folders ? input.folders->subtree(*input.selectedFolderId) : QSet<QString>{*input.selectedFolderId};
    for (const ManagedDocument& document : *input.documents) {
        // Filters add up, and a document must pass each of them. showTrash swaps the two sets
        // rather than joining them: on, only trashed documents are left, and off, only the others.
        if (document.projectId != input.projectId || document.inTrash() != input.showTrash)
            continue;
        if (input.showFavorites && !document.isFavorite)
            continue;
        if (input.showRecent && !isRecent(document, input.now))
            continue;
        if (input.statusFilter != allStatus && document.status != input.statusFilter)
            continue;
        if (input.selectedFolderId && !within.contains(document.folderId))
            continue;
        if (!matchesQuery(document, input.query))
            continue;
        visible.append(&document);
    }

    auto version = [](const ManagedDocument* d) {
        const DocumentRevision* current = d->currentRevision();
        // A document without a revision counts as version 0, so it comes after those with higher
        // versions.
        return current ? current->version : 0;
    };
    const QString& order = input.sortOrder;
    if (order == QStringLiteral("Änderungsdatum")) {
        std::stable_sort(visible.begin(), visible.end(), [](const ManagedDocument* a, const ManagedDocument* b) {
            // Newest first, comparing the stored values as they are, while isRecent parses them.
            // Like the other orders this sort is stable, so ties keep the order of the input.
            return a->modifiedAt > b->modifiedAt;
        });
    } else if (order == QStringLiteral("Dateityp")) {
        // The extensions are worked out once per document and not at every comparison. Documents
        // without an extension have an empty key and come first.
        QHash<const ManagedDocument*, QString> keys;
        for (const ManagedDocument* d : visible)
            keys.insert(d, extensionOf(*d));
        std::stable_sort(visible.begin(), visible.end(),
                         [&keys](const ManagedDocument* a, const ManagedDocument* b) { return keys[a] < keys[b]; });
    } else if (order == QStringLiteral("Status")) {
        std::stable_sort(visible.begin(), visible.end(),
                         [](const ManagedDocument* a, const ManagedDocument* b) { return a->status < b->status; });
    } else if (order == QStringLiteral("Version")) {
        std::stable_sort(
            visible.begin(), visible.end(),
            [&version](const ManagedDocument* a, const ManagedDocument* b) { return version(a) > version(b); });
    } else {
        // Lower-cased once: a sort compares each title many times.
        std::vector<std::pair<QString, const ManagedDocument*>> keyed;
        keyed.reserve(static_cast<size_t>(visible.size()));
        for (const ManagedDocument* d : visible)
            keyed.emplace_back(d->title.toLower(), d);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Puts the sorted pointers back in place; keyed was filled from visible, so both have the
        // same length.
        for (qsizetype i = 0; i < visible.size(); ++i)
            visible[i] = keyed[static_cast<size_t>(i)].second;
    }
    return visible;
}

QList<const DocumentPlanReference*> DocumentListing::visiblePlans(const DocumentListingInput& input)
{
    QList<const DocumentPlanReference*> visible;
    if (!input.plans)
        return visible;
    const bool section = input.showFavorites || input.showRecent || input.showTrash;
    // Favourites, recent and trash hold no plans on their own, but a selected folder takes
    // precedence and the three switches are then ignored.
    if (!input.selectedFolderId && section)
        return visible;
    static const QString building = QStringLiteral("plan-building:");
    static const QString level = QStringLiteral("plan-level:");
    const QString folder = input.selectedFolderId.value_or(QString());
    // Plans show up in the plans folder and the building and level folders; another selected
    // folder has none. Without a selection the folder text is empty, no prefix matches, and the
    // query alone decides.
    if (input.selectedFolderId && folder != plansFolderId(input.projectId) && !folder.startsWith(building) &&
        !folder.startsWith(level))
        return visible;
    for (const DocumentPlanReference& plan : *input.plans) {
        // The rest of the folder id after the prefix is the building's id: "plan-building:b1"
        // keeps the plans with buildingId "b1". Levels work the same way below.
        if (folder.startsWith(building) && plan.buildingId != folder.mid(building.size()))
            continue;
        if (folder.startsWith(level) && plan.levelId != folder.mid(level.size()))
            continue;
        if (!input.query.isEmpty() && !contains(plan.number, input.query) && !contains(plan.title, input.query) &&
            !contains(plan.building, input.query) && !contains(plan.floor, input.query))
            continue;
        visible.append(&plan);
    }
    return visible;
}

int DocumentListing::allCount(const QList<ManagedDocument>& documents, const QString& projectId, int planCount)
{
    // Starts from the caller's number of plans and ignores the listing's filters, so the total
    // stays the same while the user searches.
    int count = planCount;
    for (const ManagedDocument& document : documents)
        if (document.projectId == projectId && !document.inTrash())
            ++count;
    return count;
}

int DocumentListing::trashCount(const QList<ManagedDocument>& documents, const QString& projectId)
{
    int count = 0;
    // Counts exactly the project's documents that allCount leaves out, so each document falls into
    // one of the two totals.
    for (const ManagedDocument& document : documents)
        if (document.projectId == projectId && document.inTrash())
            ++count;
    return count;
}
