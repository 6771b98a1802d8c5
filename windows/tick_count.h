// The millisecond tick count that the programs' thread library uses on Windows in place of
// KERNEL32's GetTickCount64 (see tick_count.cpp).
#ifndef WINDOWS_TICK_COUNT_H
#define WINDOWS_TICK_COUNT_H

namespace windows_runtime {

// Milliseconds from a fixed point in the past: never decreases, never wraps.
unsigned long long tick_count_64();

}  // namespace windows_runtime

#endif
