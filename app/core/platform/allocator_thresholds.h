#pragma once

namespace ZarnPlatform {

// glibc gives freed memory at the top of its heap back to the system once more than the trim
// threshold is free there. It raises the size from which blocks are mapped on their own only to the
// largest mapped block freed so far, and the trim threshold to twice that. So a large read, such as the
// positions of a project's 40,000 LV rows, takes its pages fresh from the system, faults each one
// in, and gives them all back when its rows are dropped, on every read. This starts both at the
// ceiling glibc's own adjustment can climb to, so that a read reuses what the one before gave up.
// The price is memory: blocks under 32 MiB come from the heap, and what is freed there stays
// with the process for its next use (up to 64 MiB at the top of each heap) instead of going back.
// Pinning the trim threshold alone would fix the mapping threshold at 128 KiB and map every larger
// buffer afresh, which slows the views' frames. Elsewhere it does nothing. Call first thing in
// main().
void pinAllocatorThresholds();

} // namespace ZarnPlatform
