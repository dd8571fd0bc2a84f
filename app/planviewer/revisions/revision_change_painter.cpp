/*
 * Draws the regions of a change detection one after the other, leaving the painter as it was
 * found, and decides by list identity and mapping whether a new paint is due.
 */
#include "planviewer/revisions/revision_change_painter.h"

#include <QPainter>
#include <QPen>

RevisionChangePainter::RevisionChangePainter(QList<RevisionChangeRegion> changes, const QTransform& toCanvas)
    : m_changes(std::move(changes)), m_toCanvas(toCanvas)
{
}

void RevisionChangePainter::paint(QPainter& painter, const QSizeF&) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const RevisionChangeRegion& change : m_changes) {
        const QColor color = QColor::fromRgba(change.added ? 0xFF00A85A : 0xFFE53935);
        // mapRect gives the upright bounding box, so a rotating mapping enlarges the box instead
        // of turning it. Mapping the box rather than the painter keeps the outline equally wide at
        // every zoom.
        const QRectF rect = m_toCanvas.mapRect(change.rect);
        QColor faint = color;
        faint.setAlphaF(0.1f);
        painter.fillRect(rect, faint);
        painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
    painter.restore();
}

bool RevisionChangePainter::shouldRepaint(const RevisionChangePainter& previous) const
{
    return !(m_changes.isSharedWith(previous.m_changes) && m_toCanvas == previous.m_toCanvas);
}
