#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/plan/performance_book_browser.h"
#include "core/platform/file_dialog_service.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_task.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QPointer>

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
    m_bookImports.push_back({*chosen, m_state.document.projectStandardProfile.country, rebuildManager});
    if (!m_bookImportRunning)
        runNextBookImport();
}

void PlanViewerSession::runNextBookImport()
{
    if (m_closed || m_bookImports.empty()) {
        m_bookImports.clear();
        return;
    }
    PendingBookImport next = std::move(m_bookImports.front());
    m_bookImports.erase(m_bookImports.begin());
    m_bookImportRunning = true;
    const QPointer<PlanViewerSession> self(this);
    const auto done = [self, rebuildManager = next.rebuildManager](const PerformanceBookImportResult& result) {
        if (!self)
            return;
        self->m_bookImportRunning = false;
        if (!self->m_closed)
            self->applyBookImport(result, rebuildManager);
        self->runNextBookImport();
    };
    // A large book takes seconds: it is read on a worker from copies, the importer keeps no state.
    ZarnTask::run(
        this, [path = next.path, country = next.country] { return PerformanceBookImporter::importFile(country, path); },
        done,
        [done](std::exception_ptr error) {
            const QString reason = ZarnFailure::message(error);
            ErrorLog::info(QStringLiteral("Leistungsbuch-Import fehlgeschlagen: ") + reason);
            done(PerformanceBookImportResult::failure(QStringLiteral("Import fehlgeschlagen: ") + reason));
        });
}

void PlanViewerSession::applyBookImport(const PerformanceBookImportResult& result,
                                        const std::function<void()>& rebuildManager)
{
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
