#pragma once

#include "core/plan/revision_change_detector.h"

#include <QList>
#include <QSizeF>
#include <QTransform>

class QPainter;

// Marks the areas in which two revisions of a plan differ: green boxes for added ink, red ones for
// removed ink, each filled faintly and outlined. The region rectangles are mapped through toCanvas
// (page points of the new revision → canvas); the outline width is canvas units.
class RevisionChangePainter {
public:
    explicit RevisionChangePainter(QList<RevisionChangeRegion> changes, const QTransform& toCanvas = QTransform());

    // Draws every region in order; size is not used.
    void paint(QPainter& painter, const QSizeF& size = QSizeF()) const;
    // True unless previous holds the very same changes list (shared, not merely equal) and mapping.
    bool shouldRepaint(const RevisionChangePainter& previous) const;

    const QList<RevisionChangeRegion>& changes() const { return m_changes; }

private:
    QList<RevisionChangeRegion> m_changes;
    QTransform m_toCanvas;
};
