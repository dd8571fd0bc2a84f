// Rooms taken from the room stamps of the plan's text layer: the stamp under a press, checked in
// the room dialog and then traced by hand, or every stamp of every page at once with the contour
// found around it, chosen in a review dialog.
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_format.h"
#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "core/plans/plan_room_contours.h"
#include "core/plans/plan_title_block_reader.h"
#include "core/plans/room_stamp_recognizer.h"
#include "core/plans/room_stamp_scanner.h"
#include "core/quantities/room_quantity_service.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"
#include "planviewer/rooms/room_stamp_review.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

using PlanInput::findById;

namespace {

// One page of the document with the stamps of its text and, per stamp, the contour found.
struct PageReading {
    // Zero-based PDF page number. It is not the position in the list of readings, because pages
    // without text or stamps are left out of that list.
    int index = 0;
    // The page's rectangle in the viewer's document layout.
    QRectF layout;
    // In page points. Together with the layout rectangle it gives the factors that PageToDocument
    // uses.
    QSizeF size;
    QList<PlanRoomStamp> stamps;
    // Runs parallel to the stamps: entry j belongs to stamp j and is empty when no contour was
    // found around it.
    QList<std::optional<PlanRoomContourFound>> contours;
};

// Page points (y downwards) into the document points of the page's layout rectangle.
struct PageToDocument {
    QRectF layout;
    QSizeF size;

    // Scales each axis by its share of the page, so the page size must not be zero. With a layout
    // that starts at x 20 and is 1190 wide, x 100 on a page 595 wide becomes 20 + 100 / 595 * 1190
    // = 220.
    QPointF operator()(const QPointF& point) const
    {
        return {layout.left() + point.x() / size.width() * layout.width(),
                layout.top() + point.y() / size.height() * layout.height()};
    }
    QList<QPointF> operator()(const QList<QPointF>& points) const
    {
        QList<QPointF> converted;
        converted.reserve(points.size());
        for (const QPointF& point : points)
            converted.append((*this)(point));
        return converted;
    }
};

// On a worker with a reader document of its own: the stamps of every page with text, and the
// contours around them at the scale.
QList<PageReading> readPages(const QString& file, double scale, const ZarnTask::Token& token)
{
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(file, PdfEngine::Use::reader);
    const QList<QRectF> layout = PdfPageLayout::pageRects(pdf->pageSizes());
    QList<PageReading> pages;
    // The token is asked once per page, so cancelling takes effect between pages and the pages
    // read so far are still returned.
    for (int i = 0; i < pdf->pageCount() && !token.cancelled(); ++i) {
        const PdfPageText text = pdf->pageText(i);
        if (text.text.trimmed().isEmpty() || text.boxes.isEmpty())
            continue;
        const QSizeF size = pdf->pageSize(i);
        // The character boxes are turned to y downwards with the page height. Scanner and contour
        // search both get these boxes, and PageToDocument expects the same direction.
        const QList<PlanPageBox> boxes = PlanTitleBlockReader::charRectsDown(text.boxes, size.height());
        QList<PlanRoomStamp> stamps = RoomStampScanner::scanChars(text.text, boxes, size.width(), size.height());
        // Leaves before the contour search, so a page with text but no stamps costs only the scan.
        if (stamps.isEmpty())
            continue;
        QElapsedTimer watch;
        watch.start();
        QList<std::optional<PlanRoomContourFound>> contours =
            PlanRoomContours::findContours(*pdf, i, boxes, stamps, scale);
        const auto found =
            std::count_if(contours.begin(), contours.end(), [](const auto& contour) { return contour.has_value(); });
        ErrorLog::tempo(
            QStringLiteral("Raumkonturen: %1 von %2 in %3 ms").arg(found).arg(stamps.size()).arg(watch.elapsed()));
        // The layout rectangle is taken with value(), which gives an empty rectangle instead of
        // failing if the layout list is shorter than the page count.
        pages.append({i, layout.value(i), size, std::move(stamps), std::move(contours)});
    }
    return pages;
}

// Number, name and area (two decimals, a point) trimmed and lower-cased: a room already
// captured, or a stamp already taken in this run.
QString roomKey(const QString& number, const QString& name, std::optional<double> area)
{
    // Number "1.01", name "Büro " and area 12.5 give "1.01|büro|12.50". A missing area leaves the
    // last part empty, so it differs from an area of zero, which gives "0.00".
    return number.trimmed().toLower() + QLatin1Char('|') + name.trimmed().toLower() + QLatin1Char('|') +
           (area ? QString::number(*area, 'f', 2) : QString());
}

// Rebuilds a stamp text from the parsed fields, one per line. The name and the area always go in,
// while number, clear height and finishes appear only when they are set.
QString stampRawText(const PlanRoomStamp& stamp)
{
    QStringList lines{stamp.name};
    if (!stamp.number.trimmed().isEmpty())
        lines << QStringLiteral("Nr: ") + stamp.number;
    lines << QStringLiteral("NGF ") + ZarnFormat::number(stamp.area) + QStringLiteral(" m²");
    if (stamp.clearHeight)
        lines << QStringLiteral("l.Rh ") + ZarnFormat::number(stamp.clearHeight) + QStringLiteral(" m");
    for (const auto& [label, finish] :
         {std::pair{QStringLiteral("W: "), stamp.wallFinish}, std::pair{QStringLiteral("D: "), stamp.ceilingFinish},
          std::pair{QStringLiteral("B: "), stamp.floorFinish}})
        if (!finish.isEmpty())
            lines << label + finish;
    // The other lines carry a label, so in effect this drops the first line when the stamp has no
    // name.
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.join(QLatin1Char('\n'));
}

// Turns the gaps found in a contour into window openings. Only width and position come from the
// plan; the heights are fixed assumptions, which the remark asks the user to check.
QList<RoomOpening> windowsOf(const QList<PlanWindowGap>& gaps, const PageToDocument& toDocument)
{
    QList<RoomOpening> openings;
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        RoomOpening opening;
        // The index suffix keeps the ids of one room's windows apart even if the time part were
        // the same.
        opening.id = QString::number(ZarnIdFactory::uniqueMicros()) + QStringLiteral("_w") + QString::number(i);
        opening.kind = QStringLiteral("Fenster");
        // Rounded to whole centimetres: 1.234 m becomes 123 and then 1.23 m.
        opening.widthMeters = std::round(gaps[i].widthMeters * 100) / 100;
        opening.heightMeters = 1.5;
        opening.sillHeightMeters = 0.9;
        opening.remark = QStringLiteral("Aus dem Grundriss erkannt – Höhe und Brüstung prüfen");
        opening.count = 1;
        // Converted like the room's boundary, so that the window lies on the contour in the same
        // document points.
        opening.boundaryStart = toDocument(gaps[i].start);
        opening.boundaryEnd = toDocument(gaps[i].end);
        openings.append(opening);
    }
    return openings;
}

// One run of the recognition of all stamps, kept on the UI thread.
struct RecognitionRun {
    // Path, revision and scale are taken when the run starts. Results go to this plan even if
    // another one is open by the time they arrive.
    QString planPath;
    QString planRevision;
    double scale = 100;
    std::vector<ZarnRoom> candidates;
    // Keyed by candidate id and filled only for candidates with a contour. The review dialog gets
    // it along with the candidates.
    QHash<QString, double> contourRatios;
    // Captured rooms of the plan without contour that get the one found around their stamp.
    std::vector<std::pair<QString, QList<QPointF>>> contourUpdates;
    // Starts with the keys of the captured rooms and grows with each new candidate, so a stamp
    // repeated on a later page is proposed once.
    QSet<QString> knownKeys;
    // Trimmed lower-cased number → the id of the plan's last room with that number.
    QHash<QString, QString> existingByNumber;
};

// The plan's room list as it is now (a reload may have replaced the list the run began with).
RoomList roomsOf(PlanStateDocument& document, const QString& planPath)
{
    // The reference matters: operator[] creates a missing entry, and a list made below is stored
    // in the document's map rather than in a local copy.
    RoomList& rooms = document.roomsByPlan[planPath];
    if (!rooms)
        rooms = makePlanList<ZarnRoom>();
    return rooms;
}

// A room read from a stamp, proposed now.
ZarnRoom proposedRoom(const QString& id, const QString& planPath, const QString& planRevision)
{
    ZarnRoom room;
    room.id = id;
    room.planPath = planPath;
    room.planRevision = planRevision;
    room.createdAt = ZarnClock::nowLocal();
    room.captureSource = RoomCaptureSource::ai;
    room.reviewStatus = RoomReviewStatus::proposed;
    return room;
}

// Fills a proposed room from the stamp alone. Perimeter and contour stay empty until collect()
// finds a contour for it.
ZarnRoom candidateRoom(const RecognitionRun& run, const PlanRoomStamp& stamp, const QString& id)
{
    ZarnRoom room = proposedRoom(id, run.planPath, run.planRevision);
    room.number = stamp.number;
    room.name = stamp.name;
    room.areaSquareMeters = stamp.area;
    room.perimeterMeters = 0;
    // The captured rooms' keys are built from the declared area, so keeping the stamp's value here
    // lets a later run recognize an accepted room.
    room.declaredAreaSquareMeters = stamp.area;
    room.heightMeters = stamp.clearHeight;
    room.wallFinish = stamp.wallFinish;
    room.ceilingFinish = stamp.ceilingFinish;
    room.floorFinish = stamp.floorFinish;
    room.stampRawText = stampRawText(stamp);
    // The value for a stamp without a contour; collect() raises it to 0.9 when there is one.
    room.recognitionConfidence = 0.7;
    return room;
}

// Each stamp of the page becomes a contour for a captured room of its number, a new candidate,
// or nothing when it was taken before.
void collect(RecognitionRun& run, const RoomList& rooms, const PageReading& page)
{
    const PageToDocument toDocument{page.layout, page.size};
    for (qsizetype j = 0; j < page.stamps.size(); ++j) {
        const PlanRoomStamp& stamp = page.stamps[j];
        // value() gives an empty optional if the contour list is shorter than the stamp list,
        // which then counts as no contour.
        const std::optional<PlanRoomContourFound> found = page.contours.value(j);
        const std::optional<QList<QPointF>> contour = found ? std::optional(toDocument(found->contour)) : std::nullopt;
        const QString number = stamp.number.trimmed();
        // The number is checked before the key. A stamp whose number belongs to a captured room
        // never becomes a candidate, even if its name or area differs from that room's.
        if (!number.isEmpty()) {
            const auto existing = run.existingByNumber.constFind(number.toLower());
            if (existing != run.existingByNumber.constEnd()) {
                const ZarnRoom* room = findById(rooms, *existing);
                // Fewer than three points enclose no area, so such a room counts as having no
                // contour. A room that already has one keeps it.
                if (contour && room && room->boundary.size() < 3)
                    run.contourUpdates.emplace_back(*existing, *contour);
                continue;
            }
        }
        // Reached by stamps without a number and by those whose number no captured room has. Two
        // stamps with the same new number but different names or areas both become candidates.
        const QString key = roomKey(stamp.number, stamp.name, stamp.area);
        if (run.knownKeys.contains(key))
            continue;
        run.knownKeys.insert(key);
        // Page index and candidate count are part of the id, so ids within a run differ even if
        // the time part repeated. The dialog's answer is matched against these ids.
        ZarnRoom room =
            candidateRoom(run, stamp,
                          QString::number(ZarnIdFactory::uniqueMicros()) + QLatin1Char('_') +
                              QString::number(page.index) + QLatin1Char('_') + QString::number(run.candidates.size()));
        // The centre of the stamp's box in document points; without a box the position stays
        // unset.
        if (stamp.box)
            room.stampPosition = toDocument(QPointF(stamp.box->centreX(), stamp.box->centreY()));
        // The boundary has to be in place before the recalculation, which works on the room it is
        // given.
        if (contour) {
            room.boundary = *contour;
            RoomQuantityService::recalculate(room, run.scale);
            room.openings = windowsOf(found->windows, toDocument);
            room.recognitionConfidence = 0.9;
            run.contourRatios.insert(room.id, found->ratio);
        }
        run.candidates.push_back(std::move(room));
    }
}

void applyContourUpdates(const RecognitionRun& run, const RoomList& rooms)
{
    for (const auto& [id, contour] : run.contourUpdates) {
        // The room is looked up by id on each call, because the user may have deleted it since its
        // stamp was read. A missing room is skipped.
        if (ZarnRoom* room = findById(rooms, id)) {
            room->boundary = contour;
            RoomQuantityService::recalculate(*room, run.scale);
        }
    }
}

// Rethrows the stored exception to tell the types apart. A refusal by the recognizer is shown in
// its own words; everything else leaves the empty handler and gets the general prefix below.
QString stampFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RoomStampRecognitionException& refused) {
        return refused.message();
    } catch (...) {
    }
    return QStringLiteral("Raumstempel konnte nicht übernommen werden: ") + ZarnFailure::message(error);
}

} // namespace

QString PlanRoomController::contourDeviation(double ratio)
{
    // std::round takes halves away from zero.
    const auto percent = static_cast<long long>(std::round((ratio - 1) * 100));
    return (percent >= 1 ? QStringLiteral("+") : QString()) + QString::number(percent) + QStringLiteral(" %");
}

// ---- All stamps of every page ----

void PlanRoomController::recognizeAllRoomStamps()
{
    PlanViewerPageState& s = state();
    // A run of either kind blocks the start, since both report through the same page state and may
    // open a dialog.
    if (s.recognizingRoom || s.recognizingAllRooms)
        return;
    const std::optional<QString> path = m_parts.document.activePlanPath();
    const PdfEngine* document = m_parts.viewer.pdfController().document();
    if (!path || !m_parts.viewer.pdfController().isReady() || !document) {
        m_parts.viewer.showSnack(QStringLiteral("Bitte zuerst einen vollständig geladenen PDF-Plan öffnen."));
        return;
    }
    // From here on each path that leaves the viewer open has to go through end(), otherwise the
    // flag stays set and no further run can start.
    s.recognizingAllRooms = true;
    // Taking and tracing a single room are switched off together with their points, so that no
    // half-drawn contour is left over during the run.
    s.roomAutoDetect = false;
    s.roomTracing = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    m_parts.viewer.refresh();

    auto run = std::make_shared<RecognitionRun>();
    run->planPath = *path;
    const std::optional<PlanRecord> record = m_parts.document.activePlanRecord();
    run->planRevision = record ? record->revision : QString();
    // Fixed for the whole run: the contour search and the later recalculations must use the same
    // scale even if the user changes it meanwhile.
    run->scale = m_parts.viewer.scale().scaleFactor();
    for (const ZarnRoom& room : *m_parts.document.activeRooms()) {
        run->knownKeys.insert(roomKey(room.number, room.name, room.declaredAreaSquareMeters));
        if (!room.number.trimmed().isEmpty())
            run->existingByNumber.insert(room.number.trimmed().toLower(), room.id);
    }

    // Ends the run; the review of the candidates comes a turn later, outside the delivery.
    const auto end = [this](const std::optional<QString>& message) {
        // After closing, neither the state nor the viewer is touched.
        if (m_parts.viewer.closed())
            return;
        state().recognizingAllRooms = false;
        m_parts.viewer.refresh();
        if (message)
            m_parts.viewer.showSnack(*message);
    };
    const auto failed = [end](std::exception_ptr error) {
        end(QStringLiteral("Automatische Raumerkennung konnte nicht abgeschlossen werden: ") +
            ZarnFailure::message(error));
    };
    const auto review = [this, run, end, failed] {
        if (m_parts.viewer.closed())
            return;
        const RoomStampReview content{run->candidates, run->contourRatios, int(run->contourUpdates.size())};
        // The dialog may run its own event loop, in which the viewer can be destroyed. The guard
        // has to be checked before m_parts is used again.
        const QPointer<QObject> self(m_parts.viewer.lifetime());
        const std::optional<QStringList> chosen =
            m_parts.viewer.host() ? m_parts.viewer.host()->askRoomStampReview(content) : std::nullopt;
        if (!self || m_parts.viewer.closed())
            return;
        // Without a host, after cancelling or with nothing chosen, the run ends without a message.
        // The contours for captured rooms are dropped as well.
        if (!chosen || chosen->isEmpty()) {
            end(std::nullopt);
            return;
        }
        try {
            // Fetched again after the dialog, because the list may have been replaced while it was
            // open.
            const RoomList rooms = roomsOf(m_parts.document.edit(), run->planPath);
            applyContourUpdates(*run, rooms);
            int taken = 0;
            // Counts both kinds: with 2 contours for captured rooms and 3 accepted candidates, one
            // of them with a contour, the message says 3.
            int withContour = int(run->contourUpdates.size());
            std::optional<QString> first;
            for (const ZarnRoom& candidate : run->candidates) {
                if (!chosen->contains(candidate.id))
                    continue;
                rooms->push_back(candidate);
                ++taken;
                withContour += candidate.boundary.size() >= 3 ? 1 : 0;
                if (!first)
                    first = candidate.id;
            }
            // The rooms go into the plan of the run in any case, but one is selected only if that
            // plan is still the open one.
            if (first && m_parts.document.activePlanPath() == run->planPath)
                selection().selectedRoomId = first;
            m_parts.viewer.scheduleSave();
            end(QString::number(taken) + QStringLiteral(" von ") + QString::number(run->candidates.size()) +
                QStringLiteral(" erkannten Raumstempeln übernommen · ") + QString::number(withContour) +
                QStringLiteral(" mit Kontur. Räume ohne Kontur können mit „Raum“ umfahren werden."));
        } catch (...) {
            failed(std::current_exception());
        }
    };

    // Path and scale are copied, so that the worker needs neither the viewer nor its PDF document.
    const QString file = document->path();
    const double scale = run->scale;
    ZarnTask::run(
        m_parts.viewer.lifetime(),
        [file, scale](const ZarnTask::Token& token) { return readPages(file, scale, token); },
        [this, run, end, failed, review](const QList<PageReading>& pages) {
            if (m_parts.viewer.closed())
                return;
            try {
                // Fetched only now, on delivery, so rooms added or removed during the reading are
                // seen when contours are assigned.
                const RoomList rooms = roomsOf(m_parts.document.edit(), run->planPath);
                for (const PageReading& page : pages)
                    collect(*run, rooms, page);
                if (!run->candidates.empty()) {
                    // The flag stays set until the review ends the run, so no second run over all
                    // stamps starts in between. Bound to the lifetime object, the timer does not
                    // fire after that object is gone.
                    QTimer::singleShot(0, m_parts.viewer.lifetime(), review);
                    return;
                }
                if (run->contourUpdates.empty()) {
                    end(QStringLiteral("Keine neuen sicheren Raumstempel in der PDF-Textebene gefunden. Vorhandene "
                                       "Räume bleiben unverändert."));
                    return;
                }
                // With no candidates there is nothing to choose, so the contours for captured
                // rooms are applied without the dialog.
                applyContourUpdates(*run, rooms);
                m_parts.viewer.scheduleSave();
                end(QStringLiteral("Keine neuen Raumstempel · ") + QString::number(run->contourUpdates.size()) +
                    QStringLiteral(" vorhandene Räume haben jetzt eine Kontur."));
            } catch (...) {
                failed(std::current_exception());
            }
        },
        failed);
}

// ---- The stamp under a press ----

void PlanRoomController::recognizeRoomAt(const QPointF& point)
{
    if (state().recognizingRoom || !m_parts.viewer.pdfController().isReady())
        return;
    const PdfEngine* document = m_parts.viewer.pdfController().document();
    const QList<QRectF> pages = m_parts.viewer.pdfController().pageRects();
    int page = -1;
    for (int i = 0; i < pages.size(); ++i) {
        const QRectF& r = pages[i];
        // Left and top edges count, right and bottom edges do not, so a press on an edge shared by
        // two pages belongs to just one of them.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) {
            page = i;
            break;
        }
    }
    if (page < 0 || !document || page >= document->pageCount()) {
        m_parts.viewer.showSnack(QStringLiteral("Der Klick liegt nicht auf einer PDF-Seite."));
        return;
    }
    // Layout and page size together convert the press. On a layout of 1190 × 1684 at the origin
    // and a page of 595 × 842, the press (595, 421) becomes x 297.5 and y 842 - 210.5 = 631.5.
    const QRectF layout = pages[page];
    const QSizeF size = document->pageSize(page);
    const std::optional<QString> plan = m_parts.document.activePlanPath();
    // An empty layout would mean a division by zero in the conversion below.
    if (size.isEmpty() || layout.isEmpty() || !plan) {
        m_parts.viewer.showSnack(QStringLiteral("Der Raumstempel konnte nicht der PDF-Seite zugeordnet werden."));
        return;
    }
    // The recognizer takes page points with y upwards.
    const QPointF onPage((point.x() - layout.left()) / layout.width() * size.width(),
                         size.height() - (point.y() - layout.top()) / layout.height() * size.height());
    state().recognizingRoom = true;
    m_parts.viewer.refresh();

    const auto end = [this] {
        state().recognizingRoom = false;
        m_parts.viewer.refresh();
    };
    // Asks a turn after the delivery, so that the dialog's own loop runs outside it.
    const auto take = [this, plan, point, end](const RoomStampRecognitionResult& stamp) {
        if (m_parts.viewer.closed())
            return;
        // The stamp belongs to the plan that was pressed. If another plan is open by now, the
        // result is dropped without a message.
        if (m_parts.document.activePlanPath() != plan) {
            end();
            return;
        }
        const std::optional<PlanRecord> record = m_parts.document.activePlanRecord();
        ZarnRoom room = proposedRoom(SessionOps::newId(), *plan, record ? record->revision : QString());
        room.number = stamp.number;
        room.name = stamp.name;
        room.heightMeters = stamp.clearHeight;
        room.wallFinish = stamp.wallFinish;
        room.ceilingFinish = stamp.ceilingFinish;
        room.floorFinish = stamp.floorFinish;
        room.stampRawText = stamp.rawText;
        room.recognitionConfidence = stamp.confidence;
        // The area needs a number, so a missing one becomes 0, while the declared area stays unset
        // and still shows that the stamp gave none.
        room.areaSquareMeters = stamp.area.value_or(0);
        room.declaredAreaSquareMeters = stamp.area;
        room.stampPosition = point;

        // Same guard as in the review: the viewer may be gone when the dialog returns.
        const QPointer<QObject> self(m_parts.viewer.lifetime());
        const bool saved = editRoomDialog(room, true);
        if (!self || m_parts.viewer.closed())
            return;
        // Not saved: nothing is added and taking a room from its stamp stays armed.
        if (!saved || m_parts.document.activePlanPath() != plan) {
            end();
            return;
        }
        room.reviewStatus = RoomReviewStatus::confirmed;
        room.confirmedAt = ZarnClock::nowLocal();
        // The list is asked for only after the dialog, and the check above ensures that it is
        // still the list of the pressed plan.
        m_parts.document.activeRooms()->push_back(room);
        PlanViewerPageState& s = state();
        PlanSelection& sel = selection();
        sel.selectedRoomId = room.id;
        // Switches from taking a stamp to tracing by hand, with the new room as the target of the
        // contour. Old points and the last tap are cleared so that tracing starts fresh.
        s.roomAutoDetect = false;
        s.roomTracing = true;
        s.retraceRoomId = room.id;
        s.tracePoints.clear();
        s.lastTraceTapTime.reset();
        s.lastTraceTapPosition.reset();
        end();
        m_parts.viewer.scheduleSave();
        QString message = QStringLiteral("Raumstempel übernommen");
        if (!room.number.isEmpty())
            message += QStringLiteral(" · ") + room.number;
        if (!room.name.isEmpty())
            message += QStringLiteral(" · ") + room.name;
        m_parts.viewer.showSnack(
            message + QStringLiteral(" · jetzt Raumkontur anklicken. Beim Abschließen berechnet ZARNOVA Fläche "
                                     "und Umfang gemeinsam."));
    };

    const QString file = document->path();
    ZarnTask::run(
        m_parts.viewer.lifetime(),
        [file, page, onPage] {
            const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(file, PdfEngine::Use::reader);
            return RoomStampRecognizer::recognize(*pdf, page, onPage);
        },
        [this, take, end](const RoomStampRecognitionResult& stamp) {
            if (m_parts.viewer.closed())
                return;
            // The timer fires after the delivery has returned, so the task's failure handler no
            // longer covers take(). It therefore needs its own try block, as exceptions must not
            // pass through Qt's event loop.
            QTimer::singleShot(0, m_parts.viewer.lifetime(), [this, take, end, stamp] {
                try {
                    take(stamp);
                } catch (...) {
                    if (m_parts.viewer.closed())
                        return;
                    end();
                    m_parts.viewer.showSnack(stampFailure(std::current_exception()));
                }
            });
        },
        [this, end](std::exception_ptr error) {
            if (m_parts.viewer.closed())
                return;
            end();
            m_parts.viewer.showSnack(stampFailure(error));
        });
}
