/*
 * Configures a QListView handed in by the caller, keeping no state and leaving its model and
 * delegate untouched.
 */
#include "core/ui/zarn_painted_list.h"

#include <QListView>

namespace ZarnPaintedList {

void setUp(QListView* view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows of different kinds have different heights.
    view->setUniformItemSizes(false);
    // Without tracking, move events arrive only while a mouse button is held, so hovers would go
    // unnoticed.
    view->setMouseTracking(true);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

} // namespace ZarnPaintedList
