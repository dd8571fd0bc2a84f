#pragma once

namespace ZarnPlatform {

// Without TZ the C library checks the zone file again on every local-time conversion (a file
// status call each, thousands in a plan viewer save or a long list); naming the same file lets
// it read it once. A zone changed while the program runs then counts from its next start. Call
// first thing in main(), before any thread starts.
void pinLocalTimeZone();

} // namespace ZarnPlatform
