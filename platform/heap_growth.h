// How this process's heap grows.
#pragma once

namespace quarrow::platform {

// For a process that builds one large answer on many threads and then
// ends: every thread's heap starts with room to spare instead of growing
// a few pages at a time. Each growth changes the address space, which
// holds up the page faults of every other thread meanwhile. The room is
// only reserved: pages cost memory once they are written.
void GrowHeapInLargeSteps();

}  // namespace quarrow::platform
