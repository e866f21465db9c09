#include "MemoryTuning.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tp::sys {

void TuneMemoryForLargeData() {
#if defined(__GLIBC__)
    // A fixed threshold: the C library would otherwise raise it to the size of freed blocks and keep them.
    // Below half a megabyte blocks come from the heap, so that the buffers of every row batch are not
    // mapped and unmapped again.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
}

} // namespace tp::sys
