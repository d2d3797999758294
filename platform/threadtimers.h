#pragma once
// How closely the calling thread's timed waits keep their time.

namespace platform {

// The calling thread's sleeps and timed waits end as soon after their time
// as the system can, rather than up to 50 µs later so that the system may
// wake several threads at once: for a thread that paces a line, whose
// waits are the line's gaps.
void useExactTimers();

} // namespace platform
