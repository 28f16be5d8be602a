#include <malloc.h>

#include "base/Job.h"
#include "base/LargeBlocks.h"
#include "platform/Services.h"
#include "platform/linux/HeapTrimmer.h"

namespace quest {

void setUpHeap() {
    // Left to itself, the C library raises its threshold for mapping a block to the size of each
    // mapped block that is freed, up to 32 MiB, and so serves every later block of a scene's or a
    // page's size from its heaps, where the gap that one leaves is only partly filled by the next
    // and the process holds ever more. A fixed threshold maps each such block on its own and gives
    // it back whole when it is freed, as the large blocks are.
    mallopt(M_MMAP_THRESHOLD, int(mrd::kLargeBlockBytes));
    // A small block that is freed is otherwise kept apart, unmerged with its neighbours, until a
    // larger allocation or a trim merges them all at once under the heap's lock: after a scene's
    // hundreds of thousands of small blocks, that took the frame thread's next such allocation
    // milliseconds, and tens of them while a trim walked the heap. Each free now merges its own.
    mallopt(M_MXFAST, 0);
}

void returnFreeMemory() {
    // Made at the first request, so that a run without a gallery scene has no such thread. A
    // thread that can't be started leaves the pages where they are.
    mrd::runGuarded(
        [] {
            static HeapTrimmer trimmer;
            trimmer.request();
        },
        nullptr);
}

} // namespace quest
