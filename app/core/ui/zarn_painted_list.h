#pragma once

class QListView;

// A list whose delegate paints whole rows and whose view takes the clicks on their parts: no
// frame, selection or editor of its own, per-pixel scrolling, the pointer followed for hovers,
// and the surface below showing through.
namespace ZarnPaintedList {

void setUp(QListView* view);

} // namespace ZarnPaintedList
