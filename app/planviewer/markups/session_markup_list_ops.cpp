// The markup list of the active plan: its rows, their CSV export and the jump from a row to its
// record on the plan.
#include "core/plan/markup_list.h"
#include "core/plan/plan_geometry.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/markups/plan_markup_controller.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

using PlanInput::findById;

QList<MarkupListEntry> PlanMarkupController::markupListEntries()
{
    QList<MarkupListEntry> entries;
    // Without an active plan the result is an empty list, not an error.
    if (!m_parts.document.activePlanPath())
        return entries;
    const MarkupList markups = m_parts.document.activeMarkups();
    const MeasurementList measurements = m_parts.document.activeMeasurements();
    // Either list may be null and then counts as 0. The sum is an upper bound, because null
    // measurement pointers are skipped below. Markups come first, then measurements.
    entries.reserve(qsizetype((markups ? markups->size() : 0) + (measurements ? measurements->size() : 0)));
    if (markups)
        for (const PlanMarkup& markup : *markups)
            entries.push_back(MarkupListEntry::fromMarkup(markup, lvLabelFor(markup.lvPositionId)));
    if (measurements)
        for (const PlanMeasurementPtr& measurement : *measurements)
            if (measurement)
                entries.push_back(
                    MarkupListEntry::fromMeasurement(*measurement, lvLabelFor(measurement->lvPositionId)));
    return entries;
}

QString PlanMarkupController::lvLabelFor(const std::optional<QString>& lvPositionId) const
{
    // No id, an empty id and an id that matches no position all end in an empty label.
    if (!lvPositionId || lvPositionId->isEmpty())
        return {};
    for (const LvPosition& position : m_parts.document.data().lvPositions) {
        if (position.id != *lvPositionId)
            continue;
        QStringList parts;
        // A blank part leaves no stray separator: "01.02" and "Wand" give "01.02 · Wand", while a
        // blank title gives just "01.02". Trimming serves the test only, and the part is joined as
        // stored.
        for (const QString& part : {position.number, position.title})
            if (!part.trimmed().isEmpty())
                parts << part;
        return parts.join(QStringLiteral(" · "));
    }
    return {};
}

void PlanMarkupController::setMarkupStatusFromList(const MarkupListEntry& entry, MarkupReviewStatus status)
{
    // The same status again records nothing, so nothing is redrawn or saved.
    setMarkupStatus(entry.id, status);
}

void PlanMarkupController::exportMarkupList(const QList<MarkupListEntry>& entries)
{
    const PlanStateDocument& document = m_parts.document.data();
    const int index = document.activePdfIndex;
    // An index outside the list, such as -1, gives an empty path. The export still goes on and
    // leaves the naming to the helpers.
    const QString planPath =
        index >= 0 && index < document.openPdfPaths.size() ? document.openPdfPaths.at(index) : QString();
    const QString planFile = MarkupListLogic::planFileName(planPath);
    // U+FEFF is encoded as the bytes EF BB BF, the mark by which spreadsheet programs recognise
    // UTF-8 and show umlauts correctly. The text is built before the dialog opens, so the file
    // holds the rows as they were then.
    const QByteArray content = (QChar(0xFEFF) + MarkupListLogic::toCsv(entries, planFile)).toUtf8();

    FileDialogRequest request;
    request.title = QStringLiteral("Markup-Liste exportieren");
    request.fileName = MarkupListLogic::exportFileName(planFile);
    request.allowedExtensions = {QStringLiteral("csv")};
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> location =
        m_parts.viewer.host() ? m_parts.viewer.host()->saveFile(request) : std::nullopt;
    // The session can end while the dialog is open. The lifetime pointer is therefore tested
    // before the viewer is asked anything. A cancelled dialog ends here without a message.
    if (!location || location->isEmpty() || !self || m_parts.viewer.closed())
        return;
    QString error;
    if (!ZarnPlatform::writeFileAtomically(*location, content, &error)) {
        m_parts.viewer.showSnack(QStringLiteral("Export fehlgeschlagen: ") + error);
        return;
    }
    m_parts.viewer.showSnack(QString::number(entries.size()) + QStringLiteral(" Markups wurden exportiert."));
}

void PlanMarkupController::selectFromMarkupList(const MarkupListEntry& entry)
{
    // Clears the other kinds of selection first, then sets one of the measurement and markup ids
    // and resets the other, so a single thing stays selected.
    selection().selectedRoomId.reset();
    selection().selectedObjectId.reset();
    selection().selectedOpeningId.reset();
    selection().selectedOpeningRoomId.reset();
    if (entry.isMeasurement) {
        selection().selectedMeasurementId = entry.id;
        selection().selectedMarkupId.reset();
    } else {
        selection().selectedMarkupId = entry.id;
        selection().selectedMeasurementId.reset();
    }
    m_parts.viewer.notify(PlanChange::selection);

    // The selection above stands even if the record has no centre or is gone. Only the jump is
    // skipped.
    const std::optional<QPointF> target = markupListCenter(entry);
    if (!target)
        return;
    // After the frame that shows the selection.
    PdfViewerController* view = &m_parts.viewer.pdfController();
    PlanViewerServices* viewer = &m_parts.viewer;
    // The lifetime object is the timer's context, so the call is dropped if that object is
    // destroyed first. The point is copied, because target is a local.
    QTimer::singleShot(0, m_parts.viewer.lifetime(), [viewer, view, point = *target] {
        if (viewer->closed() || !view->isReady())
            return;
        // Zooms in to at least 2 but never out: a zoom of 1.2 becomes 2, and 3.5 stays.
        view->showPoint(point, std::max(view->zoom(), 2.0));
    });
}

std::optional<QPointF> PlanMarkupController::markupListCenter(const MarkupListEntry& entry)
{
    const auto mean = [](const QList<QPointF>& points) -> std::optional<QPointF> {
        // Without points there is no mean, and the empty result tells the caller to leave the view
        // where it is.
        if (points.isEmpty())
            return std::nullopt;
        return PlanGeometry::meanPoint(points);
    };
    if (entry.isMeasurement) {
        const PlanMeasurementPtr* found = findById(m_parts.document.activeMeasurements(), entry.id);
        // A dynamic_cast of a null pointer gives null, so an entry whose measurement is gone
        // passes all four casts and ends in the empty result.
        const PlanMeasurement* measurement = found ? found->get() : nullptr;
        if (const auto* count = dynamic_cast<const CountMeasurement*>(measurement))
            return count->position;
        if (const auto* outline = dynamic_cast<const PerimeterMeasurement*>(measurement))
            return mean(outline->points);
        if (const auto* area = dynamic_cast<const AreaMeasurement*>(measurement))
            return mean(area->points);
        // The midpoint of the line: (0, 0) and (10, 4) give (5, 2).
        if (const auto* line = dynamic_cast<const LengthMeasurement*>(measurement))
            return (line->start + line->end) / 2;
        return std::nullopt;
    }
    const PlanMarkup* markup = findById(m_parts.document.activeMarkups(), entry.id);
    if (!markup)
        return std::nullopt;
    // A point list takes precedence over start and end. A markup with neither points nor an end is
    // centred on its start.
    if (!markup->points.isEmpty())
        return mean(markup->points);
    if (!markup->end)
        return markup->start;
    return (markup->start + *markup->end) / 2;
}
