#pragma once
// How the program asks the C library for memory: blocks from half a megabyte up (the text arenas of row
// stores) are mapped one by one and given back to the system when freed, so a long import does not keep
// the peak of every chunk it has read; smaller ones (pipe buffers, row batches) are reused from the heap.

namespace tp::sys {

// Call once at the start of a program, before large allocations.
void TuneMemoryForLargeData();

} // namespace tp::sys
