/*
 * Fetches a project's stored room contours and merges one set at a time into a viewer document.
 * The first call's entries carry the JSON and scale that the second one takes.
 */
#include "planviewer/page/stored_room_contours.h"

#include "core/data/zarn_database.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/plan_room_contours.h"
#include "core/plans/plan_room_import.h"

QList<PlanRoomContourSource::Contours> StoredRoomContours::contoursOf(const QString& projectId)
{
    // Only stored rows are read: the page reader is never called.
    PlanReadingRepository repository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage);
    QList<Contours> list;
    const QMap<QString, PlanStoredContours> stored = repository.contoursOf(projectId);
    // A QMap is walked in key order, so the list comes out sorted by key.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        list.append({it.key(), it->json, it->scale});
    return list;
}

PlanRoomContourSource::MergeCounts StoredRoomContours::merge(ordered_json& document, const ordered_json& contours,
                                                             double scale)
{
    PlanRoomContours decoded = PlanRoomContours::fromJson(contours);
    // Written as a negation so that NaN is caught along with zero and negative scales. A decoded
    // scale of 0 with a passed scale of 100 becomes 100; a decoded 50 stays.
    if (!(decoded.scale > 0))
        decoded.scale = scale;
    const PlanRoomImportCounts counts = PlanRoomImport::merge(document, decoded);
    return {counts.added, counts.contoured, counts.windows};
}
