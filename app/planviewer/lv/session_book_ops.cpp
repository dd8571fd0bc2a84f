/*
 * Reads performance books from files into the plan document and copies single book positions into
 * the LV. Imports go through a queue: importPerformanceBook() appends the chosen file,
 * runNextBookImport() starts a background read, and its completion applies the result and starts
 * the next one. m_bookImportRunning keeps this to one read at a time. Document changes are
 * followed by a refresh and a scheduled save.
 */
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/plan/performance_book_browser.h"
#include "core/platform/file_dialog_service.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_task.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/lv/plan_lv_controller.h"

#include <QPointer>

void PlanLvController::showPerformanceBookManager()
{
    if (m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    m_parts.viewer.host()->showPerformanceBookManager();
}

void PlanLvController::importPerformanceBook(const std::function<void()>& rebuildManager)
{
    if (m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    FileDialogRequest request;
    request.allowedExtensions = {"json", "csv", "tsv", "txt", "x80",  "x81",  "x82", "x83",
                                 "x84",  "x85", "x86", "x87", "onlv", "onlb", "xml", "crbx"};
    // The picker can stay open for a while, so the viewer's closed state is tested again once it
    // returns.
    const std::optional<QString> chosen = m_parts.viewer.host()->pickFile(request);
    if (!chosen || chosen->isEmpty() || m_parts.viewer.closed())
        return;
    // The country is read when the file is queued, so a later change of the project standard does
    // not affect this import.
    m_bookImports.push_back({*chosen, m_parts.document.data().projectStandardProfile.country, rebuildManager});
    // With an import under way the entry just waits: the completion handler calls
    // runNextBookImport() and picks it up.
    if (!m_bookImportRunning)
        runNextBookImport();
}

void PlanLvController::runNextBookImport()
{
    if (m_parts.viewer.closed() || m_bookImports.empty()) {
        m_bookImports.clear();
        return;
    }
    // Moved out before the erase, which destroys the front element.
    PendingBookImport next = std::move(m_bookImports.front());
    m_bookImports.erase(m_bookImports.begin());
    m_bookImportRunning = true;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    // Shared end of success and failure. The lifetime object is tested before any member is
    // touched, because the controller may be gone when the worker finishes. The running flag drops
    // even if the viewer has closed, and the next call then clears the queue.
    const auto done = [self, this, rebuildManager = next.rebuildManager](const PerformanceBookImportResult& result) {
        if (!self)
            return;
        m_bookImportRunning = false;
        if (!m_parts.viewer.closed())
            applyBookImport(result, rebuildManager);
        runNextBookImport();
    };
    // A large book takes seconds: it is read on a worker from copies, the importer keeps no state.
    ZarnTask::run(
        m_parts.viewer.lifetime(),
        [path = next.path, country = next.country] { return PerformanceBookImporter::importFile(country, path); }, done,
        [done](std::exception_ptr error) {
            const QString reason = ZarnFailure::message(error);
            ErrorLog::info(QStringLiteral("Leistungsbuch-Import fehlgeschlagen: ") + reason);
            done(PerformanceBookImportResult::failure(QStringLiteral("Import fehlgeschlagen: ") + reason));
        });
}

void PlanLvController::applyBookImport(const PerformanceBookImportResult& result,
                                       const std::function<void()>& rebuildManager)
{
    if (result.book) {
        // The selection of an open manager stays as it was.
        m_parts.document.edit().performanceBooks.push_back(*result.book);
        m_parts.viewer.refresh();
        if (rebuildManager)
            rebuildManager();
        m_parts.viewer.scheduleSave();
    }
    // Shown for a failed import too, where the document stays unchanged and no save is scheduled.
    m_parts.viewer.showSnack(result.message());
}

void PlanLvController::takePerformancePositionIntoLv(const PerformanceBook& book,
                                                     const PerformanceBookPosition& position)
{
    if (m_parts.viewer.closed())
        return;
    const LvPosition lv =
        PerformanceBookTakeOver::lvPosition(book, position, QString::number(ZarnIdFactory::uniqueMicros()));
    m_parts.document.edit().lvPositions.push_back(lv);
    syncLvQuantityTool(lv);
    // Set before the refresh, so that the LV tab is already the chosen one when the page is
    // redrawn.
    state().leftSidebarTab = PlanViewerPageState::lvSidebarTab;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

std::optional<QString> PlanLvController::measurementRuleForImportedUnit(const QString& unit)
{
    return PerformanceBookTakeOver::measurementRuleForImportedUnit(unit);
}
