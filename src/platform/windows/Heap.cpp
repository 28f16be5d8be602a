#include "platform/Services.h"

namespace quest {

// The system's heap maps each large block on its own and gives it back whole when it is freed,
// whatever came before: there is nothing to set.
void setUpHeap() {}

// Nor anything to give back: the system's heap gives back its free pages itself.
void returnFreeMemory() {}

} // namespace quest
