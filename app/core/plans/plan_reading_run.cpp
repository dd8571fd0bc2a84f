/*
 * Picks a project's PDF plans, has them read and turns the room stamps on floor plans into
 * contours in the viewer state. The steps build on each other: planReadFiles lists the files,
 * readAll stores their scales and stamps, roomContourTodo selects from those stored readings,
 * traceRoomContours stores contour JSON and mergeRoomContours folds that JSON into the state. They
 * pass these results on through the database, not through members, so a file without a stored
 * reading never reaches the tracing. Stored rows are looked up by storage key, so slashes and case
 * in a path don't matter.
 */
#include "core/plans/plan_reading_run.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/planviewer_state_store.h"
#include "core/plans/plan_room_contours.h"
#include "core/plans/plan_room_import.h"
#include "core/plans/plan_title_block_reader.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace {

// The pointer leads into the given list and is valid only while that list lives unchanged. With
// duplicate ids the first plan wins.
const ProjectPlan* planOf(const QList<ProjectPlan>& plans, const QString& planId)
{
    for (const ProjectPlan& plan : plans)
        if (plan.planId == planId)
            return &plan;
    return nullptr;
}

} // namespace

QString PlanContourTrace::text(const PlanContourMerge& merge) const
{
    // The linked pins are left out of this sum: they are a standing total, so on their own they
    // don't show that this run did anything.
    if (todo == 0 && merge.added + merge.contoured + merge.windows == 0)
        return {};
    QString text = QStringLiteral("Räume: %1").arg(traced);
    if (traced < todo)
        text += QStringLiteral(" von %1").arg(todo);
    // Each arg call fills the lowest marker still open, so the calls must keep the order of the
    // markers.
    text += QStringLiteral(" Grundrisse umfahren, %1 von %2 Räumen mit Kontur · %3 Räume neu im Planviewer · "
                           "%4 Fenster · %5 Mängel mit Raum")
                .arg(outlined)
                .arg(stamps)
                .arg(merge.added)
                .arg(merge.windows)
                .arg(merge.linked);
    if (failed > 0)
        text += QStringLiteral(" · %1 nicht lesbar").arg(failed);
    return text;
}

PlanReadingRun::PlanReadingRun(ZarnDatabase& database) : m_database(database) {}

PlanReadingRun::PlanReadingRun() : m_database(ZarnDatabase::instance()) {}

QList<PlanFileRef> PlanReadingRun::planReadFiles(const QList<ProjectPlan>& plans, const QString& projectId)
{
    QList<PlanFileRef> files;
    for (const ProjectPlan& plan : plans) {
        if (plan.projectId != projectId || plan.revisions.isEmpty())
            continue;
        // When no revision is marked current, the first in the list stands in; the list can't be
        // empty here because of the check above.
        const auto current = std::find_if(plan.revisions.begin(), plan.revisions.end(),
                                          [](const PlanRevision& revision) { return revision.isCurrent; });
        const PlanRevision& revision = current == plan.revisions.end() ? plan.revisions.first() : *current;
        // A revision without a local path becomes an empty string, which fails the suffix test, so
        // its plan is left out.
        const QString path = revision.localPath.value_or(QString()).trimmed();
        if (path.toLower().endsWith(QStringLiteral(".pdf")))
            files.append({plan.planId, path, plan.number + QStringLiteral(" · ") + plan.title});
    }
    return files;
}

// Searches type, title and number together for parts of words, so "Querschnitt" in any of the
// three rules a plan out.
bool PlanReadingRun::isFloorPlan(const QList<ProjectPlan>& plans, const QString& planId)
{
    const ProjectPlan* plan = planOf(plans, planId);
    // An id without a plan counts as a floor plan, which also keeps its path out of
    // nonFloorPlanPaths and so out of the clearing in mergeRoomContours.
    if (!plan)
        return true;
    const QString text = (plan->planType + QLatin1Char(' ') + plan->title + QLatin1Char(' ') + plan->number).toLower();
    for (const char* word : {"schnitt", "ansicht", "detail", "fassade", "abwicklung"})
        if (text.contains(QLatin1String(word)))
            return false;
    return true;
}

QSet<QString> PlanReadingRun::nonFloorPlanPaths(const QList<ProjectPlan>& plans, const QList<PlanFileRef>& files)
{
    QSet<QString> paths;
    for (const PlanFileRef& file : files)
        if (!isFloorPlan(plans, file.planId))
            paths.insert(file.path);
    return paths;
}

std::optional<double> PlanReadingRun::contourScale(const ordered_json& viewerState,
                                                   const std::optional<PlanReading>& reading, const QString& path)
{
    const QString key = PlanReadingRepository::storageKey(path);
    const auto chosen = viewerState.is_object() ? viewerState.find("selectedScaleByPlan") : viewerState.end();
    if (chosen != viewerState.end() && chosen->is_object()) {
        // Compares every key in its normalised form, since a direct lookup would miss a path
        // written with other slashes or case.
        for (const auto& [entryPath, value] : chosen->items()) {
            if (PlanReadingRepository::storageKey(QString::fromStdString(entryPath)) != key)
                continue;
            // The choice has the form "1:50": the split gives "1" and "50", and 50 is the scale.
            // An entry of another form is passed over and the search goes on.
            const QStringList parts = ZarnJson::textForm(value).split(QLatin1Char(':'));
            if (parts.size() != 2)
                continue;
            bool ok = false;
            const double scale = parts[1].trimmed().toDouble(&ok);
            if (ok && scale > 0)
                return scale;
        }
    }
    // Only these two sources are accepted; a scale of another source gives none, and
    // roomContourTodo then leaves the plan out.
    if (reading && (reading->scaleReading.source == PlanScaleSource::titleBlock ||
                    reading->scaleReading.source == PlanScaleSource::viewLabel)) {
        const std::optional<int> scale = reading->scaleReading.scale;
        if (scale && *scale > 0)
            return double(*scale);
    }
    return std::nullopt;
}

PlanReadingSummary PlanReadingRun::readAll(const QList<PlanFileRef>& files, bool force, const std::atomic<bool>& stop,
                                           const Progress& progress, const QString& projectId)
{
    PlanReadingRepository repository(m_database, PlanTitleBlockReader::readPage);
    // The lambda holds the flag by reference, which is enough because the call returns only when
    // the run is over.
    return repository.readAll(
        files, force, [&stop] { return stop.load(); }, progress, projectId);
}

PlanReadingRepository::Readings PlanReadingRun::readings(const QString& projectId)
{
    return PlanReadingRepository(m_database, PlanTitleBlockReader::readPage).ofProject(projectId);
}

ordered_json PlanReadingRun::viewerState(const QString& projectId)
{
    ordered_json state = PlanviewerStateStore(m_database).load(projectId);
    // Anything but an object is replaced by an empty one, so callers can rely on having an object.
    return state.is_object() ? state : ordered_json::object();
}

QList<PlanContourTodo> PlanReadingRun::roomContourTodo(const QList<ProjectPlan>& plans, const QString& projectId,
                                                       const QList<PlanFileRef>& files, bool force)
{
    PlanReadingRepository repository(m_database, PlanTitleBlockReader::readPage);
    const PlanReadingRepository::Readings readings = repository.ofProject(projectId);
    const QMap<QString, PlanStoredContours> contours = repository.contoursOf(projectId);
    const ordered_json state = viewerState(projectId);
    QList<PlanContourTodo> todo;
    for (const PlanFileRef& file : files) {
        if (!isFloorPlan(plans, file.planId))
            continue;
        const std::optional<PlanReading> reading = PlanReadingRepository::lookup(readings, file.path);
        if (!reading || reading->rooms.isEmpty())
            continue;
        const std::optional<double> scale = contourScale(state, reading, file.path);
        if (!scale)
            continue;
        const auto stored = contours.constFind(PlanReadingRepository::storageKey(file.path));
        // saveContours adds the same 0.002, so contours traced at 50 are stored with 50.002 and
        // skipped here, while a stored 50 differs by 0.002 and is traced again. Both places must
        // change together.
        if (!force && stored != contours.constEnd() && std::abs(stored->scale - (*scale + 0.002)) < 0.0001)
            continue;
        todo.append({file, *scale});
    }
    return todo;
}

PlanContourTrace PlanReadingRun::traceRoomContours(const QList<PlanContourTodo>& todo, const std::atomic<bool>& stop,
                                                   const Progress& progress)
{
    PlanReadingRepository repository(m_database, PlanTitleBlockReader::readPage);
    PlanContourTrace trace;
    trace.todo = int(todo.size());
    // The flag is checked before each file, so a file in work is finished. Files left over count
    // neither as traced nor as failed.
    for (int k = 0; k < trace.todo && !stop.load(); ++k) {
        const PlanContourTodo& entry = todo[k];
        if (progress)
            progress(k, trace.todo, entry.file);
        // Each file is saved as soon as it is traced, so a stop or a later failure keeps what is
        // done. The progress call stands outside the try: an exception from it ends the run.
        try {
            const PlanRoomContours contours = PlanRoomContours::readFile(entry.file.path, entry.scale);
            repository.saveContours(entry.file.path, entry.scale, ZarnJson::writeString(contours.toJson()));
            ++trace.traced;
            trace.stamps += int(contours.rooms.size());
            trace.outlined += int(contours.withContour().size());
        } catch (...) {
            ErrorLog::info(QStringLiteral("Räume umfahren: %1: %2")
                               .arg(entry.file.label, ErrorLog::describe(std::current_exception())));
            ++trace.failed;
        }
    }
    return trace;
}

PlanContourMerge PlanReadingRun::mergeRoomContours(const QList<ProjectPlan>& plans, const QString& projectId,
                                                   const QSet<QString>& nonFloorPlanPaths)
{
    PlanReadingRepository repository(m_database, PlanTitleBlockReader::readPage);
    QMap<QString, PlanStoredContours> contours = repository.contoursOf(projectId);
    ordered_json state = viewerState(projectId);

    // Sections and elevations give no rooms: what an earlier run took from them goes again.
    int removed = 0;
    // Must come before the merge below. Only paths that still have stored contours are handled, so
    // a path cleared earlier costs no second removal.
    for (const QString& path : nonFloorPlanPaths) {
        if (!contours.contains(PlanReadingRepository::storageKey(path)))
            continue;
        repository.clearContours(path);
        removed += PlanRoomImport::remove(state, path);
    }
    if (removed > 0)
        ErrorLog::info(QStringLiteral("Räume umfahren: %1 Räume aus Schnitten/Ansichten entfernt").arg(removed));
    // Reads the rows again after the clearing; with the earlier copy the loop below would put the
    // removed rooms straight back.
    if (!nonFloorPlanPaths.isEmpty())
        contours = repository.contoursOf(projectId);

    // Covers every revision, not just the current one, because stored contours may belong to an
    // older file. If two revisions share a file, the later label wins.
    QHash<QString, QString> revisionLabels;
    for (const ProjectPlan& plan : plans)
        if (plan.projectId == projectId)
            for (const PlanRevision& revision : plan.revisions)
                if (revision.localPath)
                    revisionLabels.insert(PlanReadingRepository::storageKey(*revision.localPath), revision.revision);

    PlanContourMerge merge;
    for (auto it = contours.constBegin(); it != contours.constEnd(); ++it) {
        // An entry that can't be parsed or merged is logged, and the remaining entries still get
        // their turn.
        try {
            const PlanRoomContours found = PlanRoomContours::fromJson(ZarnJson::parse(it->json));
            const PlanRoomImportCounts counts = PlanRoomImport::merge(
                state, found, revisionLabels.value(PlanReadingRepository::storageKey(found.path)));
            merge.added += counts.added;
            merge.contoured += counts.contoured;
            merge.windows += counts.windows;
        } catch (...) {
            ErrorLog::info(QStringLiteral("Konturen nicht übernommen: ") +
                           ErrorLog::describe(std::current_exception()));
        }
    }
    // Removals count as a change too; without them a run that only took rooms out would not be
    // saved.
    if (merge.added + merge.contoured + removed + merge.windows > 0)
        PlanviewerStateStore(m_database).save(projectId, state);

    // Counts the pins with a room as they stand after the save, including those linked in earlier
    // runs.
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT COUNT(*) AS n FROM project_issue_locations l JOIN project_issues i ON i.id = l.issue_id "
                       "WHERE i.project_id = ? AND l.source_type = 'plan' AND l.room_id IS NOT NULL"),
        {projectId});
    merge.linked = rows.isEmpty() ? 0 : int(rows.first().int64(QStringLiteral("n")));
    return merge;
}
