#pragma once
// How the program asks the C library for memory: large blocks (the rows of a table read a chunk at a time,
// text arenas) are mapped one by one and given back to the system when freed, so a long import does not
// keep the peak of every chunk it has read.

namespace tp::sys {

// Call once at the start of a program, before large allocations.
void TuneMemoryForLargeData();

} // namespace tp::sys
