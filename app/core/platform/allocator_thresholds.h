#pragma once

namespace ZarnPlatform {

// glibc gives freed memory at the top of its heap back to the system once more than the trim
// threshold is free there, and raises that threshold (and the size from which blocks are mapped
// on their own) only after a large mapped block has been freed. Until then a large read, such as
// the positions of a project's 40,000 LV rows, takes its pages fresh from the system and faults
// each one in, and gives them all back when its rows are dropped, on every read. This starts both
// at the ceiling glibc's own adjustment climbs to, so the first large read behaves like the later
// ones. Elsewhere it does nothing. Call first thing in main().
void pinAllocatorThresholds();

} // namespace ZarnPlatform
