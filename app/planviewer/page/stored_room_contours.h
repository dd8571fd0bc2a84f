#pragma once

#include "planviewer/page/plan_viewer_session.h"

// The room contours that plan reading stored for a project, merged into the viewer's stored
// state as proposed rooms. Both calls run on the database worker.
class StoredRoomContours : public PlanRoomContourSource {
public:
    QList<Contours> contoursOf(const QString& projectId) override;
    // scale stands in when the document names none.
    MergeCounts merge(ordered_json& document, const ordered_json& contours, double scale) override;
};
