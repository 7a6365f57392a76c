// Work handed to the GTK main loop, to run once the current event is done.
#pragma once

#include <functional>

namespace quarrow::host {

// Runs action on the main loop at idle priority, as a message posted to the
// window would.
void Defer(std::function<void()> action);

// Removes the main-loop source (a timer) if one is set, and clears its id.
void StopTimer(unsigned int& source);

}  // namespace quarrow::host
