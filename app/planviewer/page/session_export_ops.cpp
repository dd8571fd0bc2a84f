/*
 * Writes the active plan as a PDF with the chosen overlay layers drawn on it. The page's side
 * checks that a plan is shown, asks for the options, copies the records and hands plain values to
 * a background task. The task draws with an engine it opens itself and gives back the finished
 * bytes; only then is a save location asked for and the file written. Each dialog can outlast the
 * page, so both are followed by a check that the page still exists. Errors from the task and from
 * writing end in the same report.
 */
#include "planviewer/page/plan_export_controller.h"

#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "core/plan/project_object_service.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/plan_export.h"

#include <QPointer>

namespace {

// Logged always; shown while the page is open.
void reportExportFailure(PlanViewerServices& viewer, const QString& error)
{
    // The progress message is put up for a long time, so it has to go before the error can take
    // its place.
    viewer.hideSnack();
    ErrorLog::error(QStringLiteral("ZARNOVA PDF-Export fehlgeschlagen: ") + error);
    if (!viewer.closed())
        viewer.showSnack(QStringLiteral("PDF-Export fehlgeschlagen: ") + error);
}

// Copies of the active plan's records in the chosen layers, for the worker.
PlanExportLayers exportLayers(PlanDocument& document, const PlanExportOptions& options)
{
    PlanExportLayers layers;
    layers.markups = options.markups;
    layers.measurements = options.measurements;
    layers.rooms = options.rooms;
    layers.projectObjects = options.projectObjects;
    // The list of a layer that was not chosen stays empty, while its flag above still records the
    // choice.
    if (options.markups)
        for (const PlanMarkup& markup : *document.activeMarkups())
            layers.markupList.append(markup);
    // The entries are pointers: appending them as they are would leave the worker reading records
    // the page may edit meanwhile. Null entries are passed over.
    if (options.measurements)
        for (const PlanMeasurementPtr& measurement : *document.activeMeasurements())
            if (measurement)
                layers.measurementList.append(measurement->copy());
    if (options.rooms)
        for (const ZarnRoom& room : *document.activeRooms())
            layers.roomList.append(room);
    // The display id is worked out against all project objects, not just those of the active plan,
    // and stored by object id, so the worker needs no access to the document.
    if (options.projectObjects) {
        const std::vector<PlanProjectObject> all = document.allProjectObjects();
        for (const PlanProjectObject& object : *document.activeProjectObjects()) {
            layers.projectObjectList.append(object);
            layers.displayIds.insert(object.id, ProjectObjectService::displayId(object, all));
        }
    }
    return layers;
}

} // namespace

void PlanExportController::exportPlanPdfWithMarkups()
{
    const std::optional<QString> planPath = m_parts.document.activePlanPath();
    const PdfEngine* document = m_parts.viewer.pdfController().document();
    // Without an active plan, an open document and a ready viewer the call ends silently, before
    // any dialog.
    if (!planPath || !document || !m_parts.viewer.pdfController().isReady())
        return;
    // Page rectangles and file path are taken as values, because the worker must not reach into
    // the viewer.
    const QList<QRectF> pageRects = m_parts.viewer.pdfController().pageRects();
    const QString file = document->path();
    const QPointer<QObject> alive(m_parts.viewer.lifetime());
    // A missing host counts the same as a cancelled dialog.
    const std::optional<PlanExportOptions> options =
        m_parts.viewer.host() ? m_parts.viewer.host()->askPlanExportOptions(PlanExportOptions()) : std::nullopt;
    // The pointer is tested before m_parts is used again, since the page may have been destroyed
    // while the dialog was open.
    if (!options || !alive || m_parts.viewer.closed())
        return;

    // Copied after the dialog, so edits made up to this point are in the export and later ones are
    // not.
    PlanExportLayers layers = exportLayers(m_parts.document, *options);
    // The pins' glyph font is registered here: the worker only draws with it.
    ZarnIcons::available();
    m_parts.viewer.showSnack(QStringLiteral("PDF wird erstellt …"), 30000);
    const double dpi = options->dpi;
    // Built now from the exported plan's path: a change of tab while the worker runs does not
    // alter the suggested name.
    const QString name = planExportFileName(*planPath);
    ZarnTask::run(
        m_parts.viewer.lifetime(),
        [file, pageRects, layers = std::move(layers), dpi](const ZarnTask::Token& token) {
            // An engine of its own: the viewer keeps drawing from its document meanwhile.
            const std::unique_ptr<PdfEngine> engine = PdfEngine::open(file, PdfEngine::Use::viewer);
            PlanExportSource source = PlanExportSource::fromPdf(*engine);
            // The capture takes the original render function before the assignment replaces it;
            // calling source.render inside would call itself. The token is checked ahead of each
            // rendering, so a cancelled export stops between renderings, not in the middle of one.
            source.render = [render = source.render, token](int page, int width, int height) {
                if (token.cancelled())
                    throw ZarnError(QStringLiteral("Der Export wurde abgebrochen."));
                return render(page, width, height);
            };
            return exportPlanWithOverlays(source, pageRects, planExportLayerPaint(layers), dpi);
        },
        [this, name](const PlanExportResult& result) {
            m_parts.viewer.hideSnack();
            FileDialogRequest request;
            request.title = QStringLiteral("Plan mit Markups speichern");
            request.fileName = name;
            request.allowedExtensions = {QStringLiteral("pdf")};
            request.fileType = QStringLiteral("PDF-Dateien");
            const QPointer<QObject> alive(m_parts.viewer.lifetime());
            const std::optional<QString> location =
                m_parts.viewer.host() ? m_parts.viewer.host()->saveFile(request) : std::nullopt;
            // Checked again for the second dialog. A cancelled or empty location drops the
            // finished PDF without a message.
            if (!location || location->isEmpty() || !alive || m_parts.viewer.closed())
                return;
            QString error;
            if (!ZarnPlatform::writeFileAtomically(*location, result.pdf, &error)) {
                reportExportFailure(m_parts.viewer, error);
                return;
            }
            // Skipped pages do not stop the export: the file is written and their numbers go into
            // the message.
            m_parts.viewer.showSnack(planExportSavedMessage(result.skippedPageNumbers), 4000);
        },
        [this](std::exception_ptr error) { reportExportFailure(m_parts.viewer, ErrorLog::describe(error)); });
}
