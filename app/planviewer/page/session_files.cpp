/*
 * Reorders plan tabs by dragging, fetches plans from the cloud, and opens, prints or saves a copy
 * of the active plan's file. A drag runs through start, update and end, which share the dragged
 * path and the distance gathered so far in m_state. The file actions first go through
 * activePlanFile, which yields a path only if the file is on disk and otherwise tells the user.
 * Work that waits on a callback or a dialog checks afterwards that the session still exists.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/cloud/cloud_files.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/file_opener.h"
#include "core/platform/file_printer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

namespace {

// Share of a tab's width the pointer has to travel before the tab moves one place.
constexpr double tabMoveShare = 0.32;

} // namespace

// ---- Tab dragging ----

void PlanViewerSession::startTabDrag(const QString& path)
{
    // The path identifies the tab, not its index, because the index changes with each move during
    // the drag.
    m_state.draggedTabPath = path;
    m_state.tabDragDistance = 0;
}

// Small movements add up until they reach the threshold. With a tab width of 200 it lies at 64:
// steps of 30 and 30 give 60 and move nothing, a further 10 gives 70 and moves the tab one place
// to the right, and counting starts again at 0.
void PlanViewerSession::updateTabDrag(double delta, double tabWidth)
{
    if (!m_state.draggedTabPath)
        return;
    m_state.tabDragDistance += delta;
    if (std::abs(m_state.tabDragDistance) < tabMoveShare * tabWidth)
        return;
    PlanStateDocument& doc = m_state.document;
    const int index = int(doc.openPdfPaths.indexOf(*m_state.draggedTabPath));
    // The dragged plan may no longer be among the open tabs.
    if (index < 0)
        return;
    const int target = index + (m_state.tabDragDistance > 0 ? 1 : -1);
    // Reset before the range check, so pulling against the first or last place builds up no
    // distance that would have to be undone on the way back.
    m_state.tabDragDistance = 0;
    if (target < 0 || target >= doc.openPdfPaths.size())
        return;
    captureActiveViewState();
    // Noted before the move, as activePdfIndex may point at another tab afterwards. With A, B, C
    // open and B active, dragging C left gives A, C, B, and the index goes from 1 to 2.
    const std::optional<QString> active = activePlanPath();
    doc.openPdfPaths.move(index, target);
    // The names run parallel to the paths but may be fewer, and QList::move needs both positions
    // to exist.
    if (index < doc.openPdfNames.size() && target < doc.openPdfNames.size())
        doc.openPdfNames.move(index, target);
    doc.activePdfIndex = active ? int(doc.openPdfPaths.indexOf(*active)) : -1;
    refresh();
    // The active plan is the same one, so its view is not applied again.
    scheduleSave();
}

void PlanViewerSession::endTabDrag()
{
    m_state.draggedTabPath.reset();
    m_state.tabDragDistance = 0;
}

// ---- Cloud fetch ----

void PlanViewerSession::fetchFromCloud(const QString& path)
{
    if (m_state.cloudFetchStarted.contains(path))
        return;
    // Marked before the request starts, so a repeated call for the same path does not start a
    // second fetch.
    m_state.cloudFetchStarted.insert(path);
    const QPointer<PlanViewerSession> self(this);
    CloudFiles().ensureLocal(path, [self, path](bool local) {
        if (!local || !self || self->m_closed)
            return;
        // The remembered availability is dropped first, so that the refresh does not show the
        // state from before the fetch.
        self->m_state.availabilityByPath.remove(path);
        self->refresh();
    });
}

// ---- File actions on the active plan ----

std::optional<QString> PlanViewerSession::activePlanFile()
{
    const std::optional<QString> path = activePlanPath();
    // No active plan is no error, so there is no message, unlike for a file that is missing.
    if (!path || path->isEmpty())
        return std::nullopt;
    if (QFileInfo(*path).isFile())
        return path;
    if (!m_closed)
        showSnack(QStringLiteral("Die aktuelle Plan-PDF wurde nicht gefunden."), 4000);
    return std::nullopt;
}

void PlanViewerSession::openActivePlanOriginal()
{
    const std::optional<QString> file = activePlanFile();
    if (!file)
        return;
    // Here an empty text means success, whereas the printer below signals it by returning no
    // value.
    const QString error = FileOpener::open(*file);
    if (!error.isEmpty() && !m_closed)
        showSnack(QStringLiteral("Original konnte nicht geöffnet werden: ") + error);
}

void PlanViewerSession::printActivePlan()
{
    const std::optional<QString> file = activePlanFile();
    if (!file)
        return;
    const std::optional<QString> error = FilePrinter::print(*file);
    if (error && !m_closed)
        showSnack(QStringLiteral("Druckdialog konnte nicht geöffnet werden: ") + *error);
}

void PlanViewerSession::downloadActivePlan()
{
    const std::optional<QString> file = activePlanFile();
    if (!file)
        return;
    const int index = m_state.document.activePdfIndex;
    const QStringList& names = m_state.document.openPdfNames;
    // The tab's name is preferred; if the index does not fit the names, the last part of the path
    // serves, split at both kinds of slash: "C:\plans\eg.pdf" gives "eg.pdf".
    const QString name = index >= 0 && index < names.size()
                             ? names.at(index)
                             : file->split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
    QFile source(*file);
    if (!source.open(QIODevice::ReadOnly)) {
        showSnack(QStringLiteral("Plan konnte nicht gespeichert werden: ") + source.errorString());
        return;
    }
    // Read in full before the dialog, so the copy does not depend on what happens to the source
    // while the user chooses.
    const QByteArray bytes = source.readAll();
    source.close();

    FileDialogRequest request;
    request.title = QStringLiteral("Aktuellen Plan herunterladen");
    request.fileName = downloadFileName(name);
    const QPointer<PlanViewerSession> self(this);
    const std::optional<QString> location = m_host ? m_host->saveFile(request) : std::nullopt;
    if (!location || location->isEmpty() || !self || m_closed)
        return;
    // The dialog only answers the location; the copy is written here, on the disk before the name
    // appears.
    QString error;
    if (!ZarnPlatform::writeFileAtomically(*location, bytes, &error)) {
        showSnack(QStringLiteral("Plan konnte nicht gespeichert werden: ") + error);
        return;
    }
    showSnack(QStringLiteral("Plan gespeichert: ") + *location);
}

// Adds the ending unless it is there in any case, then replaces characters that Windows forbids in
// file names: "EG 1:50" becomes "EG 1_50.pdf", and "EG.PDF" stays as it is.
QString PlanViewerSession::downloadFileName(const QString& name)
{
    QString suggested = name;
    if (!suggested.toLower().endsWith(QStringLiteral(".pdf")))
        suggested += QStringLiteral(".pdf");
    for (QChar& c : suggested)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return suggested;
}
