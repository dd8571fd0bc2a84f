#include "core/documents/preview_workspace_state.h"

#include "core/diagnostics/error_log.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_error.h"

#include <QColor>
#include <algorithm>
#include <cmath>

PreviewWorkspaceLayout PreviewWorkspaceLayout::forWidth(int width, bool showDock)
{
    PreviewWorkspaceLayout layout;
    if (width < 850) {
        layout.overlay = true;
        layout.dockWidth = showDock ? std::min(static_cast<int>(std::lround(0.58 * width)), 336) : 0;
        return layout;
    }
    layout.sidebar = width >= 1200;
    layout.dockWidth = showDock ? (width >= 1100 ? 336 : 290) : 0;
    return layout;
}

QString PreviewWorkspaceLayout::name() const
{
    if (overlay)
        return QStringLiteral("overlay");
    return sidebar ? QStringLiteral("row+sidebar") : QStringLiteral("row");
}

PreviewWorkspaceState::PreviewWorkspaceState(ManagedDocument document, QString projectLabel,
                                             QList<ManagedDocument> documents, DocumentWorkspaceController* controller,
                                             DocumentWorkspaceStore* store, QObject* parent)
    : QObject(parent), m_projectLabel(std::move(projectLabel)), m_documents(std::move(documents)),
      m_controller(controller), m_store(store)
{
    m_openDocuments.append(document);
    m_selectedId = document.id;
    m_timer.setInterval(reloadIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PreviewWorkspaceState::tick);
    m_loader = [this](QObject* receiver, std::function<void(bool)> done) {
        if (m_store)
            m_store->reload(receiver, std::move(done));
        else if (done)
            done(true);
    };
    if (m_store)
        connect(m_store, &DocumentWorkspaceStore::changed, this, [this] {
            if (m_open)
                emit changed();
        });
}

PreviewWorkspaceState::~PreviewWorkspaceState()
{
    m_open = false;
    m_timer.stop();
    disconnect(m_listening);
}

void PreviewWorkspaceState::start()
{
    if (m_open)
        return;
    m_open = true;
    if (m_controller)
        m_listening =
            connect(m_controller, &DocumentWorkspaceController::changed, this, &PreviewWorkspaceState::receiveDocument);
    firstLoad();
    m_timer.start();
}

void PreviewWorkspaceState::close()
{
    if (!m_open)
        return;
    m_open = false;
    disconnect(m_listening);
    m_timer.stop();
    emit closed();
}

void PreviewWorkspaceState::firstLoad()
{
    // Not guarded by the reload flag: whichever read ends last sets the lists.
    QPointer<PreviewWorkspaceState> self(this);
    m_loader(this, [self](bool) {
        if (self && self->m_open)
            emit self->changed();
    });
}

void PreviewWorkspaceState::tick()
{
    if (m_refreshing || !m_open)
        return;
    m_refreshing = true;
    ++m_reloadsStarted;
    QPointer<PreviewWorkspaceState> self(this);
    m_loader(this, [self](bool ok) {
        if (!self)
            return;
        self->m_refreshing = false;
        if (!ok)
            ErrorLog::info(QStringLiteral("Dokument-Arbeitsbereich: Neuladen fehlgeschlagen."));
    });
}

void PreviewWorkspaceState::receiveDocument()
{
    if (!m_controller)
        return;
    const std::optional<ManagedDocument> document = m_controller->takePendingDocument();
    if (document && m_open)
        addDocument(*document);
}

const ManagedDocument* PreviewWorkspaceState::selected() const
{
    for (const ManagedDocument& document : m_openDocuments)
        if (document.id == m_selectedId)
            return &document;
    return nullptr;
}

void PreviewWorkspaceState::select(const QString& documentId)
{
    if (documentId == m_selectedId)
        return;
    for (const ManagedDocument& document : std::as_const(m_openDocuments))
        if (document.id == documentId) {
            m_selectedId = documentId;
            emit changed();
            return;
        }
}

void PreviewWorkspaceState::addDocument(const ManagedDocument& document)
{
    const bool open = std::any_of(m_openDocuments.cbegin(), m_openDocuments.cend(),
                                  [&document](const ManagedDocument& tab) { return tab.id == document.id; });
    if (!open)
        m_openDocuments.append(document);
    m_selectedId = document.id;
    emit changed();
}

void PreviewWorkspaceState::closeDocument(const ManagedDocument& document)
{
    if (m_openDocuments.size() == 1) {
        close();
        return;
    }
    const auto found = std::find_if(m_openDocuments.cbegin(), m_openDocuments.cend(),
                                    [&document](const ManagedDocument& tab) { return tab.id == document.id; });
    if (found == m_openDocuments.cend())
        return;
    const qsizetype index = found - m_openDocuments.cbegin();
    m_openDocuments.removeAt(index);
    if (document.id == m_selectedId)
        m_selectedId = m_openDocuments.at(std::min(index, m_openDocuments.size() - 1)).id;
    emit changed();
}

bool PreviewWorkspaceState::acceptsDrop(const QString& draggedId, const QString& targetId) const
{
    return draggedId != targetId;
}

bool PreviewWorkspaceState::moveDocumentTab(const ManagedDocument& dragged, const ManagedDocument& target)
{
    if (!acceptsDrop(dragged.id, target.id))
        return false;
    qsizetype from = -1;
    qsizetype to = -1;
    for (qsizetype i = 0; i < m_openDocuments.size(); ++i) {
        if (m_openDocuments.at(i).id == dragged.id && from < 0)
            from = i;
        if (m_openDocuments.at(i).id == target.id && to < 0)
            to = i;
    }
    if (from < 0 || to < 0)
        return false;
    const ManagedDocument moved = m_openDocuments.takeAt(from);
    m_openDocuments.insert(from < to ? to - 1 : to, moved);
    emit changed();
    return true;
}

QList<ManagedDocument> PreviewWorkspaceState::addableDocuments() const
{
    QList<ManagedDocument> addable;
    for (const ManagedDocument& document : m_documents) {
        const bool open = std::any_of(m_openDocuments.cbegin(), m_openDocuments.cend(),
                                      [&document](const ManagedDocument& tab) { return tab.id == document.id; });
        if (!open)
            addable.append(document);
    }
    return addable;
}

const ManagedDocument* PreviewWorkspaceState::findDocument(const QString& documentId) const
{
    for (const ManagedDocument& document : m_documents)
        if (document.id == documentId)
            return &document;
    return nullptr;
}

void PreviewWorkspaceState::setSidebarQuery(const QString& query)
{
    if (query == m_sidebarQuery)
        return;
    m_sidebarQuery = query;
    emit changed();
}

bool PreviewWorkspaceState::matchesQuery(const ManagedDocument& document, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || document.title.toLower().contains(q))
        return true;
    const DocumentRevision* current = document.currentRevision();
    return current && current->fileName.toLower().contains(q);
}

QList<ManagedDocument> PreviewWorkspaceState::sidebarDocuments() const
{
    QList<ManagedDocument> shown;
    for (const ManagedDocument& document : m_documents)
        if (matchesQuery(document, m_sidebarQuery))
            shown.append(document);
    return shown;
}

QString PreviewWorkspaceState::iconKind(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    const QString name = current ? current->fileName.toLower() : QString();
    const auto endsWithAny = [&name](std::initializer_list<const char*> endings) {
        return std::any_of(endings.begin(), endings.end(),
                           [&name](const char* ending) { return name.endsWith(QLatin1String(ending)); });
    };
    if (endsWithAny({".pdf"}))
        return QStringLiteral("pdf");
    if (endsWithAny({".doc", ".docx"}))
        return QStringLiteral("text");
    if (endsWithAny({".xls", ".xlsx", ".csv"}))
        return QStringLiteral("table");
    if (endsWithAny({".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp"}))
        return QStringLiteral("image");
    return QStringLiteral("file");
}

void PreviewWorkspaceState::setShowProjectDock(bool shown)
{
    if (shown == m_showProjectDock)
        return;
    m_showProjectDock = shown;
    emit changed();
}

QList<DocumentMarkup> PreviewWorkspaceState::visibleMarkups() const
{
    const ManagedDocument* document = selected();
    if (!document || !m_store)
        return {};
    return DocumentMarkups::visibleMarkups(m_store->markups(), *document);
}

QSet<QString> PreviewWorkspaceState::completedRecordIds() const
{
    return m_store ? m_store->completedRecordIds() : QSet<QString>{};
}

void PreviewWorkspaceState::activateMarkupTool(const QString& tool, const QString& section)
{
    activeTool = tool;
    if (tool != QLatin1String("select"))
        selectedMarkupId.reset();
    draftPoints.clear();
    if (!section.isEmpty()) {
        m_showProjectDock = true;
        dockSection = section;
    }
    emit changed();
}

void PreviewWorkspaceState::setToolsDrawerOpen(bool open)
{
    toolsDrawerOpen = open;
    if (open)
        m_showProjectDock = false;
    emit changed();
}

void PreviewWorkspaceState::setMarkupColor(quint32 color)
{
    markupColorValue = color;
    emit changed();
}

QPointF PreviewWorkspaceState::normalizedMarkupPoint(const QPointF& position) const
{
    return PreviewWorkspaceTools::normalizedPoint(previewSize, position);
}

DocumentMarkup PreviewWorkspaceState::newMarkup(const QString& type, int page, QList<QPointF> points) const
{
    DocumentMarkup markup;
    if (const ManagedDocument* document = selected()) {
        markup.projectId = document->projectId;
        markup.documentId = document->id;
        if (const DocumentRevision* current = document->currentRevision())
            markup.revisionId = current->id;
    }
    markup.type = type;
    markup.pageNumber = page;
    markup.points = std::move(points);
    markup.colorValue = DocumentMarkups::colorFor(type, markupColorValue);
    return markup;
}

std::optional<DocumentMarkup> PreviewWorkspaceState::draftMarkup() const
{
    if (draftPoints.isEmpty())
        return std::nullopt;
    DocumentMarkup draft = newMarkup(activeTool, int(draftPage), draftPoints);
    draft.id = QStringLiteral("draft");
    return draft;
}

void PreviewWorkspaceState::storeMarkup(const DocumentMarkup& markup)
{
    if (!m_store)
        return;
    m_store->addMarkup(markup);
    try {
        m_store->save();
    } catch (const ZarnError& error) {
        // The change stays in memory and goes with the next save.
        ErrorLog::info(QStringLiteral("Markups nicht gespeichert: ") + error.message());
    }
}

void PreviewWorkspaceState::startMarkup(const QPointF& position)
{
    if (!PreviewWorkspaceTools::isDrawingTool(activeTool))
        return;
    draftPage = 1;
    draftPoints = {normalizedMarkupPoint(position)};
    emit markupViewChanged();
}

void PreviewWorkspaceState::updateMarkup(const QPointF& position)
{
    if (draftPoints.isEmpty())
        return;
    PreviewWorkspaceTools::addDraftPoint(activeTool, draftPoints, normalizedMarkupPoint(position));
    emit markupViewChanged();
}

void PreviewWorkspaceState::finishMarkup()
{
    if (draftPoints.size() < 2) {
        draftPoints.clear();
        emit markupViewChanged();
        return;
    }
    DocumentMarkup markup = newMarkup(activeTool, int(draftPage), draftPoints);
    markup.id = QStringLiteral("markup-") + QString::number(ZarnIdFactory::uniqueMicros());
    draftPoints.clear();
    storeMarkup(markup);
    emit markupViewChanged();
}

void PreviewWorkspaceState::startPdfMarkup(const std::optional<PdfMarkupPoint>& at)
{
    if (!at || !PreviewWorkspaceTools::isDrawingTool(activeTool))
        return;
    draftPage = at->page;
    draftPoints = {at->point};
    emit markupViewChanged();
}

void PreviewWorkspaceState::updatePdfMarkup(const std::optional<PdfMarkupPoint>& at)
{
    if (draftPoints.isEmpty() || !at || at->page != draftPage)
        return;
    PreviewWorkspaceTools::addDraftPoint(activeTool, draftPoints, at->point);
    emit markupViewChanged();
}

void PreviewWorkspaceState::finishPdfMarkup()
{
    finishMarkup();
}

void PreviewWorkspaceState::selectMarkupAt(const QPointF& position)
{
    const QList<DocumentMarkup> shown = visibleMarkups();
    const std::optional<qsizetype> hit = PreviewWorkspaceTools::markupAt(shown, normalizedMarkupPoint(position));
    selectedMarkupId = hit ? std::optional<QString>(shown.at(*hit).id) : std::nullopt;
    emit markupViewChanged();
}

void PreviewWorkspaceState::selectPdfMarkupAt(int page, const QPointF& point)
{
    const QList<DocumentMarkup> shown = pageMarkups(page);
    const std::optional<qsizetype> hit = PreviewWorkspaceTools::markupAt(shown, point);
    selectedMarkupId = hit ? std::optional<QString>(shown.at(*hit).id) : std::nullopt;
    emit markupViewChanged();
}

void PreviewWorkspaceState::removeMarkupAt(const QList<DocumentMarkup>& markups, const QPointF& point)
{
    const std::optional<qsizetype> hit =
        PreviewWorkspaceTools::markupAt(markups, point, PreviewWorkspaceTools::deleteMargin);
    if (!hit || !m_store)
        return;
    m_store->removeMarkups({markups.at(*hit).id});
    try {
        m_store->save();
    } catch (const ZarnError& error) {
        ErrorLog::info(QStringLiteral("Markups nicht gespeichert: ") + error.message());
    }
}

void PreviewWorkspaceState::deleteMarkupAt(const QPointF& position)
{
    removeMarkupAt(visibleMarkups(), normalizedMarkupPoint(position));
}

void PreviewWorkspaceState::deletePdfMarkupAt(int page, const QPointF& point)
{
    removeMarkupAt(pageMarkups(page), point);
}

bool PreviewWorkspaceState::placeTextMarkup(const QString& type, const QPointF& point, int page, const QString& text)
{
    const QString label = text.trimmed();
    if (label.isEmpty() || !m_open)
        return false;
    DocumentMarkup markup = newMarkup(type, page, {point});
    markup.id = QStringLiteral("markup-") + QString::number(ZarnIdFactory::uniqueMicros());
    markup.label = label;
    storeMarkup(markup);
    return true;
}

QList<DocumentMarkup> PreviewWorkspaceState::pageMarkups(int page) const
{
    QList<DocumentMarkup> onPage;
    for (const DocumentMarkup& markup : visibleMarkups())
        if (markup.pageNumber == page)
            onPage.append(markup);
    return onPage;
}

void PreviewWorkspaceState::showRevisionCompare(const ManagedDocument& document)
{
    if (document.revisions.size() >= 2)
        emit compareRequested(document);
}

void PreviewWorkspaceState::createComment()
{
    m_showProjectDock = true;
    dockSection = QStringLiteral("Kommentare");
    emit changed();
    if (const ManagedDocument* document = selected())
        emit commentRequested(*document);
}

void PreviewWorkspaceState::placePin(const QString& tool, int page, const QPointF& point)
{
    emit pinRequested(tool, page, point);
}

ordered_json PreviewWorkspaceState::describe(int width) const
{
    ordered_json out = ordered_json::object();
    out["open"] = m_open;
    ordered_json tabs = ordered_json::array();
    for (const ManagedDocument& document : m_openDocuments)
        tabs.push_back(document.id.toStdString());
    out["tabs"] = std::move(tabs);
    out["selected"] = m_selectedId.toStdString();
    out["sidebarQuery"] = m_sidebarQuery.toStdString();
    out["sidebarTotal"] = m_documents.size();
    ordered_json rows = ordered_json::array();
    for (const ManagedDocument& document : sidebarDocuments())
        rows.push_back(document.title.toStdString());
    out["sidebarRows"] = std::move(rows);
    out["addTabEnabled"] = canAddTab();
    const PreviewWorkspaceLayout layout = layoutFor(width);
    out["width"] = width;
    out["layout"] = layout.name().toStdString();
    out["dockWidth"] = layout.dockWidth;
    ordered_json shown = ordered_json::array();
    for (const DocumentMarkup& markup : visibleMarkups())
        shown.push_back(markup.id.toStdString());
    out["markupsShown"] = std::move(shown);
    out["markupsTotal"] = m_store ? m_store->markups().size() : 0;
    out["activeTool"] = activeTool.toStdString();
    out["selectedMarkupId"] = selectedMarkupId ? ordered_json(selectedMarkupId->toStdString()) : ordered_json(nullptr);
    ordered_json draft = ordered_json::array();
    for (const QPointF& point : draftPoints)
        draft.push_back({point.x(), point.y()});
    out["draft"] = {{"page", draftPage}, {"points", std::move(draft)}};
    const QColor colour = QColor::fromRgba(markupColorValue);
    out["colour"] = {{"argb", markupColorValue}, {"rgb", {colour.red(), colour.green(), colour.blue()}}};
    const std::optional<int> tick = PreviewWorkspaceTools::paletteIndex(markupColorValue);
    out["paletteTick"] = tick ? ordered_json(*tick) : ordered_json(nullptr);
    out["drawerOpen"] = toolsDrawerOpen;
    out["dockShown"] = m_showProjectDock;
    out["dockSection"] = dockSection.toStdString();
    const auto buttons = [](const QList<WorkspaceToolButton>& list) {
        ordered_json rows = ordered_json::array();
        for (const WorkspaceToolButton& button : list)
            rows.push_back({{"key", button.key.toStdString()},
                            {"enabled", button.enabled},
                            {"selected", button.selected},
                            {"tooltip", button.tooltip.toStdString()}});
        return rows;
    };
    out["toolbar"] = buttons(PreviewWorkspaceTools::toolbar(*this, detachable));
    if (toolsDrawerOpen)
        out["drawer"] = buttons(PreviewWorkspaceTools::drawer(*this));
    return out;
}
