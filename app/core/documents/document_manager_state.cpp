#include "core/documents/document_manager_state.h"

#include "core/util/zarn_clock.h"

DocumentManagerState::DocumentManagerState(QString projectId, QString projectLabel)
    : m_projectId(std::move(projectId)), m_projectLabel(std::move(projectLabel))
{
}

void DocumentManagerState::setRecords(const QList<DocumentFolder>& folders, QList<ManagedDocument> documents)
{
    m_folders = DocumentFolderIndex(DocumentListing::projectFolders(folders, m_projectId));
    m_documents = std::move(documents);
    if (selectedDocument) {
        const ManagedDocument* current = nullptr;
        for (const ManagedDocument& document : m_documents)
            if (document.id == selectedDocument->id)
                current = &document;
        if (current)
            selectedDocument = *current;
        else
            selectedDocument.reset();
    }
}

void DocumentManagerState::chooseSection(DocumentSection section)
{
    selectedFolderId.reset();
    showFavorites = section == DocumentSection::favorites;
    showRecent = section == DocumentSection::recent;
    showTrash = section == DocumentSection::trash;
}

DocumentSection DocumentManagerState::section() const
{
    if (showFavorites)
        return DocumentSection::favorites;
    if (showRecent)
        return DocumentSection::recent;
    if (showTrash)
        return DocumentSection::trash;
    return DocumentSection::all;
}

void DocumentManagerState::tapFolder(const QString& folderId)
{
    selectedFolderId = folderId;
    showFavorites = showRecent = showTrash = false;
    if (m_folders.hasChildren(folderId))
        expandedFolderIds.insert(folderId);
}

void DocumentManagerState::toggleExpanded(const QString& folderId)
{
    if (!expandedFolderIds.remove(folderId))
        expandedFolderIds.insert(folderId);
}

void DocumentManagerState::chooseSort(const QString& order)
{
    if (DocumentListing::sortOrders().contains(order))
        sortOrder = order;
}

void DocumentManagerState::chooseStatus(const QString& status)
{
    if (DocumentListing::statusFilters().contains(status))
        statusFilter = status;
}

void DocumentManagerState::chooseView(const QString& mode)
{
    if (DocumentListing::viewModes().contains(mode))
        viewMode = mode;
}

QString DocumentManagerState::title() const
{
    if (!selectedFolderId)
        return QStringLiteral("Alle Dokumente");
    const DocumentFolder* folder = m_folders.find(*selectedFolderId);
    return folder ? folder->name : QStringLiteral("Dokumente");
}

QList<DocumentCrumb> DocumentManagerState::breadcrumb() const
{
    QList<DocumentCrumb> crumbs{{std::nullopt, QStringLiteral("Dokumente")}};
    if (selectedFolderId)
        for (const DocumentFolder* folder : m_folders.path(*selectedFolderId))
            crumbs.append({folder->id, folder->name});
    return crumbs;
}

DocumentListingInput DocumentManagerState::listingInput() const
{
    DocumentListingInput input;
    input.projectId = m_projectId;
    input.documents = &m_documents;
    input.plans = &m_plans;
    input.folders = &m_folders;
    input.selectedFolderId = selectedFolderId;
    input.query = query();
    input.sortOrder = sortOrder;
    input.statusFilter = statusFilter;
    input.showTrash = showTrash;
    input.showFavorites = showFavorites;
    input.showRecent = showRecent;
    input.now = ZarnClock::nowLocal();
    return input;
}

QList<const ManagedDocument*> DocumentManagerState::visibleDocuments() const
{
    return DocumentListing::visibleDocuments(listingInput());
}

QList<const DocumentPlanReference*> DocumentManagerState::visiblePlans() const
{
    return DocumentListing::visiblePlans(listingInput());
}

int DocumentManagerState::allCount() const
{
    return DocumentListing::allCount(m_documents, m_projectId, static_cast<int>(m_plans.size()));
}

int DocumentManagerState::trashCount() const
{
    return DocumentListing::trashCount(m_documents, m_projectId);
}

QHash<QString, int> DocumentManagerState::folderCounts() const
{
    return DocumentFolders::counts(m_folders, m_documents, m_projectId, m_plans);
}

QList<DocumentTreeRow> DocumentManagerState::treeRows() const
{
    return DocumentFolders::treeRows(m_folders, expandedFolderIds, folderCounts());
}

QString DocumentManagerState::emptyTitle() const
{
    return selectedFolderId ? QStringLiteral("Dieser Ordner ist noch leer.") : QStringLiteral("Noch keine Dokumente.");
}

QString DocumentManagerState::emptyHint() const
{
    return selectedFolderId ? QStringLiteral("Füge Dateien hinzu oder erstelle einen eigenen Unterordner.")
                            : QStringLiteral("Wähle links einen Ordner und füge dort Dateien hinzu. Pläne findest du "
                                             "unter 03 Pläne und in der Planübersicht.");
}

std::optional<DocumentFolder> DocumentManagerState::newFolder(const QString& name) const
{
    return DocumentFolders::create(m_projectId, name, selectedFolderId, static_cast<int>(m_folders.folders().size()));
}

std::optional<DocumentFolder> DocumentManagerState::renamedFolder(const QString& folderId, const QString& name) const
{
    const DocumentFolder* folder = m_folders.find(folderId);
    return folder ? DocumentFolders::rename(*folder, name) : std::nullopt;
}

QList<DocumentFolder> DocumentManagerState::moveTargets(const QString& folderId) const
{
    return DocumentFolders::moveTargets(m_folders, folderId);
}

std::optional<DocumentFolder> DocumentManagerState::movedFolder(const QString& folderId,
                                                                const std::optional<QString>& targetId) const
{
    const DocumentFolder* folder = m_folders.find(folderId);
    return folder ? DocumentFolders::move(m_folders, *folder, targetId) : std::nullopt;
}

QString DocumentManagerState::deleteRefusal(const QString& folderId) const
{
    return DocumentFolders::deleteRefusal(m_folders, m_documents, m_projectId, folderId);
}

void DocumentManagerState::folderDeleted(const QString& folderId)
{
    if (selectedFolderId == folderId)
        selectedFolderId.reset();
    expandedFolderIds.remove(folderId);
}

namespace {

const char* sectionName(DocumentSection section)
{
    switch (section) {
    case DocumentSection::favorites:
        return "favorites";
    case DocumentSection::recent:
        return "recent";
    case DocumentSection::trash:
        return "trash";
    case DocumentSection::all:
        break;
    }
    return "all";
}

} // namespace

ordered_json DocumentManagerState::describe() const
{
    ordered_json json = ordered_json::object();
    json["projectId"] = ZarnJson::str(m_projectId);
    json["projectLabel"] = ZarnJson::str(m_projectLabel);
    json["title"] = ZarnJson::str(title());
    ordered_json crumbs = ordered_json::array();
    for (const DocumentCrumb& crumb : breadcrumb())
        crumbs.push_back(ZarnJson::str(crumb.label));
    json["breadcrumb"] = std::move(crumbs);
    json["counts"] = {{"all", allCount()}, {"trash", trashCount()}};
    const QList<const ManagedDocument*> documents = visibleDocuments();
    const QList<const DocumentPlanReference*> plans = visiblePlans();
    ordered_json ids = ordered_json::array();
    for (const ManagedDocument* document : documents)
        ids.push_back(ZarnJson::str(document->id));
    json["visible"] = std::move(ids);
    ordered_json planIds = ordered_json::array();
    for (const DocumentPlanReference* plan : plans)
        planIds.push_back(ZarnJson::str(plan->planId));
    json["plans"] = std::move(planIds);
    json["selectedFolder"] = ZarnJson::orNull(selectedFolderId);
    json["section"] = sectionName(section());
    json["sortOrder"] = ZarnJson::str(sortOrder);
    json["statusFilter"] = ZarnJson::str(statusFilter);
    json["viewMode"] = ZarnJson::str(viewMode);
    json["canAddFiles"] = canAddFiles();
    ordered_json tree = ordered_json::array();
    for (const DocumentTreeRow& row : treeRows())
        tree.push_back({{"id", ZarnJson::toStd(row.id)},
                        {"name", ZarnJson::toStd(row.name)},
                        {"depth", row.depth},
                        {"count", row.count},
                        {"expanded", row.expanded}});
    json["tree"] = std::move(tree);
    const bool empty = documents.isEmpty() && plans.isEmpty();
    json["emptyText"] =
        empty ? ordered_json(ZarnJson::toStd(emptyTitle() + QLatin1Char('\n') + emptyHint())) : ordered_json(nullptr);
    return json;
}
