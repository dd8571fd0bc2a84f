// Copies of the active plan: the cloud fetch, opening the original, printing, downloading.
#include "planviewer/page/plan_export_controller.h"

#include "core/cloud/cloud_files.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/file_opener.h"
#include "core/platform/file_printer.h"
#include "core/util/zarn_path.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

// ---- Cloud fetch ----

void PlanExportController::fetchFromCloud(const QString& path)
{
    // Asks at most once per path while it stays in the set; this method does not take it out
    // again, even when the fetch fails.
    if (state().cloudFetchStarted.contains(path))
        return;
    state().cloudFetchStarted.insert(path);
    // The answer may come after the viewer is gone.
    const QPointer<QObject> alive(m_parts.viewer.lifetime());
    // The callback holds the viewer as a plain pointer, so the guard must be tested before
    // closed() is called on it.
    CloudFiles().ensureLocal(path, [alive, viewer = &m_parts.viewer, path](bool local) {
        if (!local || !alive || viewer->closed())
            return;
        viewer->recheckPdf(path);
    });
}

// ---- File actions on the active plan ----

std::optional<QString> PlanExportController::activePlanFile()
{
    // Shared entry check of open, print and download. Without an active plan it returns nothing
    // silently; a path that is not an existing regular file also shows a message, so callers just
    // return.
    const std::optional<QString> path = m_parts.document.activePlanPath();
    if (!path || path->isEmpty())
        return std::nullopt;
    if (QFileInfo(*path).isFile())
        return path;
    if (!m_parts.viewer.closed())
        m_parts.viewer.showSnack(QStringLiteral("Die aktuelle Plan-PDF wurde nicht gefunden."), 4000);
    return std::nullopt;
}

void PlanExportController::openActivePlanOriginal()
{
    const std::optional<QString> file = activePlanFile();
    if (!file)
        return;
    // An empty string means success here, whereas the printer below reports success as an empty
    // optional.
    const QString error = FileOpener::open(*file);
    if (!error.isEmpty() && !m_parts.viewer.closed())
        m_parts.viewer.showSnack(QStringLiteral("Original konnte nicht geöffnet werden: ") + error);
}

void PlanExportController::printActivePlan()
{
    const std::optional<QString> file = activePlanFile();
    if (!file)
        return;
    const std::optional<QString> error = FilePrinter::print(*file);
    if (error && !m_parts.viewer.closed())
        m_parts.viewer.showSnack(QStringLiteral("Druckdialog konnte nicht geöffnet werden: ") + *error);
}

void PlanExportController::downloadActivePlan()
{
    const std::optional<QString> file = activePlanFile();
    if (!file)
        return;
    // Prefers the name the plan is listed under; an index outside the list, such as -1, falls back
    // to the last part of the path.
    const int index = m_parts.document.data().activePdfIndex;
    const QStringList& names = m_parts.document.data().openPdfNames;
    const QString name = index >= 0 && index < names.size()
                             ? names.at(index)
                             : file->split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
    QFile source(*file);
    if (!source.open(QIODevice::ReadOnly)) {
        m_parts.viewer.showSnack(QStringLiteral("Plan konnte nicht gespeichert werden: ") + source.errorString());
        return;
    }
    // The whole file is in memory and closed before the dialog opens, so what is saved is the
    // content read at this point, even if the source changes while the user chooses a location.
    const QByteArray bytes = source.readAll();
    source.close();

    FileDialogRequest request;
    request.title = QStringLiteral("Aktuellen Plan herunterladen");
    request.fileName = downloadFileName(name);
    const QPointer<QObject> alive(m_parts.viewer.lifetime());
    // Without a host there is no dialog, and the download ends quietly like a cancelled one.
    const std::optional<QString> location =
        m_parts.viewer.host() ? m_parts.viewer.host()->saveFile(request) : std::nullopt;
    // The viewer may have gone or closed while the dialog was up, so the guard is checked before
    // the viewer is used again.
    if (!location || location->isEmpty() || !alive || m_parts.viewer.closed())
        return;
    // The dialog only answers the location; the copy is written here, on the disk before the name
    // appears.
    QString error;
    if (!ZarnPlatform::writeFileAtomically(*location, bytes, &error)) {
        m_parts.viewer.showSnack(QStringLiteral("Plan konnte nicht gespeichert werden: ") + error);
        return;
    }
    m_parts.viewer.showSnack(QStringLiteral("Plan gespeichert: ") + *location);
}

// Also used for the export's file name. The ending is compared without regard to case: "EG.PDF"
// stays, "EG" becomes "EG.pdf". It is added before the reserved-name step, so that step sees the
// complete name.
QString PlanExportController::downloadFileName(const QString& name)
{
    QString suggested = name;
    if (!suggested.toLower().endsWith(QStringLiteral(".pdf")))
        suggested += QStringLiteral(".pdf");
    return ZarnPath::withoutReserved(suggested);
}

PlanExportController::PlanExportController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanExportController::state()
{
    return m_parts.state;
}
