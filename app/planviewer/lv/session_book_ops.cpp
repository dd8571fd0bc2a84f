#include "core/domain/id_factory.h"
#include "core/plan/performance_book_browser.h"
#include "core/platform/file_dialog_service.h"
#include "core/standards/performance_book_importer.h"
#include "planviewer/page/plan_viewer_session.h"

void PlanViewerSession::showPerformanceBookManager()
{
    if (m_closed || !m_host)
        return;
    m_host->showPerformanceBookManager();
}

void PlanViewerSession::importPerformanceBook(const std::function<void()>& rebuildManager)
{
    if (m_closed || !m_host)
        return;
    FileDialogRequest request;
    request.allowedExtensions = {"json", "csv", "tsv", "txt", "x80",  "x81",  "x82", "x83",
                                 "x84",  "x85", "x86", "x87", "onlv", "onlb", "xml", "crbx"};
    const std::optional<QString> chosen = m_host->pickFile(request);
    if (!chosen || chosen->isEmpty() || m_closed)
        return;
    const PerformanceBookImportResult result =
        PerformanceBookImporter::importFile(m_state.document.projectStandardProfile.country, *chosen);
    if (m_closed)
        return;
    if (result.book) {
        // The selection of an open manager stays as it was.
        m_state.document.performanceBooks.push_back(*result.book);
        refresh();
        if (rebuildManager)
            rebuildManager();
        scheduleSave();
    }
    showSnack(result.message());
}

void PlanViewerSession::takePerformancePositionIntoLv(const PerformanceBook& book,
                                                      const PerformanceBookPosition& position)
{
    if (m_closed)
        return;
    const LvPosition lv =
        PerformanceBookTakeOver::lvPosition(book, position, QString::number(ZarnIdFactory::uniqueMicros()));
    m_state.document.lvPositions.push_back(lv);
    syncLvQuantityTool(lv);
    m_state.leftSidebarTab = PlanViewerPageState::lvSidebarTab;
    refresh();
    scheduleSave();
}

std::optional<QString> PlanViewerSession::measurementRuleForImportedUnit(const QString& unit)
{
    return PerformanceBookTakeOver::measurementRuleForImportedUnit(unit);
}
